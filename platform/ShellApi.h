#pragma once
#include <cstdint>
#include <string>
#include <vector>

class TForm;

// A drop of files on a form, as its WM_DROPFILES message carries it in WParam.
using HDROP = std::uintptr_t;

// Lets the form take files dropped from a file manager (or stops it).
void DragAcceptFiles(TForm* form, bool accept);
// With index 0xFFFFFFFF: the number of files dropped. Otherwise the length of
// the index-th name; with a buffer, also copies up to size - 1 characters of it
// and a terminating zero. Returns 0 for an index past the end.
unsigned DragQueryFile(HDROP drop, unsigned index, char* buffer, unsigned size);
// Releases the drop.
void DragFinish(HDROP drop);
// Makes a drop of these local paths, in this order; the backend's drop events
// and tests use it.
HDROP MakeDrop(const std::vector<std::string>& paths);
