#pragma once
// Windows-only additions to the file routines, for code that lives on Windows.
#include <windows.h>

#include "platform/FileRoutines.h"

// The Win32 handle behind a handle of FileOpen (or a C runtime descriptor
// such as 0 for standard input); INVALID_HANDLE_VALUE for none.
HANDLE Win32FileHandle(THandle handle);
