// File routines on the Win32 API. A handle is a C runtime descriptor that
// wraps the Win32 file handle, so that descriptor 0 is standard input here as
// it is on Linux; every read and seek goes straight to ReadFile and
// SetFilePointerEx, never through the runtime's text translation.
#include "platform/FileRoutines.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>

#include "platform/win32/Win32Files.h"

namespace {

HANDLE SystemHandle(THandle handle)
{
    if (handle < 0)
        return INVALID_HANDLE_VALUE;
    return reinterpret_cast<HANDLE>(::_get_osfhandle(handle));
}

} // namespace

HANDLE Win32FileHandle(THandle handle)
{
    return SystemHandle(handle);
}

THandle FileOpen(const std::string& path, unsigned /*mode*/)
{
    // The name is handed over whole, as the ANSI code page's bytes; a name
    // with a zero byte in it names no file.
    if (path.empty() || path.find('\0') != std::string::npos)
        return -1;
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return -1;
    // Read-only and with no sharing: while the file is analysed, nobody else
    // opens it, for reading or writing.
    const HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return -1;
    // Names such as "CON", "NUL" or a pipe's open something that is not a
    // file on a disk: refuse it, as on Linux a device or FIFO is refused.
    if (::GetFileType(file) != FILE_TYPE_DISK) {
        ::CloseHandle(file);
        return -1;
    }
    const int descriptor =
        ::_open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDONLY | _O_BINARY);
    if (descriptor < 0) {
        ::CloseHandle(file);
        return -1;
    }
    return descriptor;
}

std::int64_t FileSeek(THandle handle, std::int64_t offset, int origin)
{
    DWORD method = FILE_BEGIN;
    if (origin == soFromCurrent)
        method = FILE_CURRENT;
    else if (origin == soFromEnd)
        method = FILE_END;
    else if (origin != soFromBeginning)
        return -1;
    const HANDLE file = SystemHandle(handle);
    if (file == INVALID_HANDLE_VALUE)
        return -1;
    LARGE_INTEGER distance;
    distance.QuadPart = offset;
    LARGE_INTEGER position;
    if (!::SetFilePointerEx(file, distance, &position, method))
        return -1;
    return position.QuadPart;
}

std::int64_t FileRead(THandle handle, void* buffer, std::size_t count)
{
    const HANDLE file = SystemHandle(handle);
    if (file == INVALID_HANDLE_VALUE)
        return -1;
    // ReadFile takes a 32-bit count; a larger request reads in parts as a
    // short read would.
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(count, 0x40000000u));
    DWORD got = 0;
    if (!::ReadFile(file, buffer, wanted, &got, nullptr)) {
        // The writer of a pipe (standard input) has gone: that is its end.
        const DWORD error = ::GetLastError();
        if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF)
            return 0;
        return -1;
    }
    return static_cast<std::int64_t>(got);
}

void FileClose(THandle handle)
{
    if (handle >= 0)
        ::_close(handle);
}

const char PathDelim = '\\';

bool IsPathDelimiterInCodePage(std::string_view text, std::size_t index, unsigned codePage)
{
    if (index >= text.size())
        return false;
    // Walk the characters from the start, as CharNextA does: a lead byte of
    // the code page takes the byte after it along, so that byte (which may be
    // 0x5C) is the trailing half of a character and no delimiter.
    std::size_t at = 0;
    while (at < index) {
        const bool lead = ::IsDBCSLeadByteEx(codePage, static_cast<BYTE>(text[at]));
        at += (lead && at + 1 < text.size() && text[at + 1] != '\0') ? 2 : 1;
    }
    return at == index && text[index] == PathDelim;
}

bool IsPathDelimiter(std::string_view text, std::size_t index)
{
    return IsPathDelimiterInCodePage(text, index, CP_ACP);
}
