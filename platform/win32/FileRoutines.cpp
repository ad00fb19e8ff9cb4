// The path delimiter of Windows, and the Win32 handle behind a handle of the
// system layer's files (a C runtime descriptor).
#include "platform/FileRoutines.h"

#include <io.h>
#include <windows.h>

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
