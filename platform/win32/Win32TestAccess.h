#pragma once
// For tests only: what the Windows tests of the file routines ask of the
// system, so that no test includes windows.h.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/FileRoutines.h"

namespace Win32Access {
// A new folder in the user's temporary folder, named after the process and
// name; empty when it cannot be made.
std::string NewTemporaryFolder(const std::string& name);
// The file made anew with these bytes; false when that fails.
bool WriteWholeFile(const std::string& path, const std::vector<unsigned char>& bytes);
// A sparse file holding bytes at offset and nothing before them.
bool WriteSparseFile(const std::string& path, std::int64_t offset,
                     const std::vector<unsigned char>& bytes);

// How another program's open of a file (sharing everything) ends.
enum class TOtherOpen { Opened, SharingViolation, OtherError };
TOtherOpen OpenAsAnotherProgram(const std::string& path, bool forWriting);
// True when a byte can be written through a handle of FileOpen.
bool CanWriteThrough(THandle handle);
// The system's ANSI code page.
unsigned AnsiCodePage();
} // namespace Win32Access
