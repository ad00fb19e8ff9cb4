#pragma once
// Windows-only additions to the file routines, for code that lives on Windows
// (the POSIX seams of platform/win32/posix, the Windows tests).
#include <windows.h>

#include <string_view>

#include "platform/FileRoutines.h"

// The Win32 handle behind a handle of FileOpen (or a C runtime descriptor
// such as 0 for standard input); INVALID_HANDLE_VALUE for none.
HANDLE Win32FileHandle(THandle handle);

// IsPathDelimiter for the bytes of a given code page (CP_ACP: the system's).
bool IsPathDelimiterInCodePage(std::string_view text, std::size_t index, unsigned codePage);
