// The path delimiter of Windows, and the Win32 handle behind a handle of the
// system layer's files (a C runtime descriptor).
#include "platform/FileRoutines.h"

#include <io.h>
#include <windows.h>

#include "platform/win32/Win32Files.h"

HANDLE Win32FileHandle(THandle handle)
{
    if (handle < 0)
        return INVALID_HANDLE_VALUE;
    return reinterpret_cast<HANDLE>(::_get_osfhandle(handle));
}

const char PathDelim = '\\';

bool IsPathDelimiter(std::string_view text, std::size_t index)
{
    // Names are UTF-8 here too, where no byte of a multi-byte character
    // equals '\\', so a plain byte test is exact.
    return index < text.size() && text[index] == PathDelim;
}
