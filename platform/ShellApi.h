#pragma once
#include <cstdint>
#include <string>
#include <vector>

class TForm;

// A drop of files on a form, as its WM_DROPFILES message carries it in WParam.
using HDROP = std::uintptr_t;

// Lets the form take files dropped from a file manager (or stops it).
void DragAcceptFiles(TForm* form, bool accept);
// With index 0xFFFFFFFF: the number of files dropped. Otherwise, with no
// buffer (or size 0): the length of the index-th name, without the zero, so
// that a caller can size its buffer. With a buffer: copies up to size - 1
// characters of the name and a terminating zero, and returns the number of
// characters copied (the name's length unless it was cut short). Returns 0,
// with an empty string in a given buffer, for an index past the end or a drop
// that is unknown or already released.
unsigned DragQueryFile(HDROP drop, unsigned index, char* buffer, unsigned size);
// Releases the drop; releasing it again, or an unknown one, does nothing.
void DragFinish(HDROP drop);
// Makes a drop of these local paths, in this order; the backend's drop events
// and tests use it. The backend releases a drop it made once the form's
// Dispatch returns, so a handler reads it there and then.
HDROP MakeDrop(const std::vector<std::string>& paths);
