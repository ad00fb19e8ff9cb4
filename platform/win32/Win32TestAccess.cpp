/*
 * Small Win32 helpers that make files and folders and report how opens and writes end as plain
 * values. Both file writers create the file anew, write it in one call and close the handle before
 * returning, so it can be opened again at once.
 */
#include "platform/win32/Win32TestAccess.h"

#include "platform/win32/Win32Files.h"

#include <winioctl.h>

namespace Win32Access {

// For process 1234 and name "a" the folder is tolvane-files-1234-a. An existing folder makes
// CreateDirectoryA fail, so repeating a name within a process gives an empty string.
std::string NewTemporaryFolder(const std::string& name)
{
    char folder[MAX_PATH];
    if (::GetTempPathA(MAX_PATH, folder) == 0)
        return {};
    const std::string path = std::string(folder) + "tolvane-files-" +
                             std::to_string(::GetCurrentProcessId()) + "-" + name;
    return ::CreateDirectoryA(path.c_str(), nullptr) ? path : std::string();
}

namespace {

HANDLE CreateAnew(const std::string& path)
{
    return ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
}

// No bytes count as written without a call; a short write counts as a failure.
bool WriteAll(HANDLE file, const std::vector<unsigned char>& bytes)
{
    DWORD wrote = 0;
    return bytes.empty() ||
           (::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &wrote, nullptr) &&
            wrote == bytes.size());
}

} // namespace

bool WriteWholeFile(const std::string& path, const std::vector<unsigned char>& bytes)
{
    const HANDLE file = CreateAnew(path);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const bool written = WriteAll(file, bytes);
    ::CloseHandle(file);
    return written;
}

bool WriteSparseFile(const std::string& path, std::int64_t offset,
                     const std::vector<unsigned char>& bytes)
{
    const HANDLE file = CreateAnew(path);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    // The result is ignored: without sparse support the write still works, but the gap may take up
    // disk space.
    DWORD ignored = 0;
    ::DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &ignored, nullptr);
    LARGE_INTEGER at;
    at.QuadPart = offset;
    // Offset 1000 and 4 bytes give a file of 1004 bytes; with no bytes it stays empty, as moving
    // the pointer alone does not extend it.
    const bool written = ::SetFilePointerEx(file, at, nullptr, FILE_BEGIN) && WriteAll(file, bytes);
    ::CloseHandle(file);
    return written;
}

TOtherOpen OpenAsAnotherProgram(const std::string& path, bool forWriting)
{
    const HANDLE other = ::CreateFileA(path.c_str(), forWriting ? GENERIC_WRITE : GENERIC_READ,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
    if (other != INVALID_HANDLE_VALUE) {
        ::CloseHandle(other);
        return TOtherOpen::Opened;
    }
    return ::GetLastError() == ERROR_SHARING_VIOLATION ? TOtherOpen::SharingViolation
                                                       : TOtherOpen::OtherError;
}

// Writes a real byte, 9, at the handle's position, so success changes the file.
bool CanWriteThrough(THandle handle)
{
    DWORD wrote = 0;
    const unsigned char byte = 9;
    return ::WriteFile(Win32FileHandle(handle), &byte, 1, &wrote, nullptr) != FALSE;
}

unsigned AnsiCodePage()
{
    return ::GetACP();
}

} // namespace Win32Access
