// The system layer on the Win32 API: the table of real calls, and the
// services that need no seam. A handle is a C runtime descriptor that wraps
// the Win32 file handle, so that descriptor 0 is standard input here as it
// is on Linux; every read and seek goes straight to ReadFile and
// SetFilePointerEx, never through the runtime's text translation.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>

#include "sys/Interrupts.h"
#include "sys/Limits.h"
#include "sys/Memory.h"
#include "sys/Processors.h"
#include "sys/SysCalls.h"
#include "sys/Terminal.h"
#include "sys/Threads.h"

namespace {

HANDLE SystemHandle(THandle handle)
{
    if (handle < 0)
        return INVALID_HANDLE_VALUE;
    return reinterpret_cast<HANDLE>(::_get_osfhandle(handle));
}

int ErrnoOf(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return EACCES;
    case ERROR_TOO_MANY_OPEN_FILES:
        return EMFILE;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    case ERROR_INVALID_HANDLE:
        return EBADF;
    case ERROR_NEGATIVE_SEEK:
    case ERROR_INVALID_PARAMETER:
        return EINVAL;
    default:
        return EIO;
    }
}

THandle OpenRegular(const char* path)
{
    const DWORD attributes = ::GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        errno = ErrnoOf(::GetLastError());
        return -1;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        errno = 0;
        return -1;
    }
    // Read-only and with no sharing: while the file is analysed, nobody else
    // opens it, for reading or writing.
    const HANDLE file = ::CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        errno = ErrnoOf(::GetLastError());
        return -1;
    }
    // Names such as "CON", "NUL" or a pipe's open something that is not a
    // file on a disk: refuse it, as on Linux a device or FIFO is refused.
    if (::GetFileType(file) != FILE_TYPE_DISK) {
        ::CloseHandle(file);
        errno = 0;
        return -1;
    }
    const int descriptor =
        ::_open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDONLY | _O_BINARY);
    if (descriptor < 0) {
        ::CloseHandle(file);
        errno = EMFILE;
        return -1;
    }
    return descriptor;
}

// ReadFile takes a 32-bit count; a larger request reads in parts as a short
// read would.
DWORD Wanted(std::size_t count)
{
    return static_cast<DWORD>(std::min<std::size_t>(count, 0x40000000u));
}

std::int64_t Read(THandle handle, void* buffer, std::size_t count)
{
    const HANDLE file = SystemHandle(handle);
    if (file == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return -1;
    }
    DWORD got = 0;
    if (!::ReadFile(file, buffer, Wanted(count), &got, nullptr)) {
        // The writer of a pipe (standard input) has gone: that is its end.
        const DWORD error = ::GetLastError();
        if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF)
            return 0;
        errno = ErrnoOf(error);
        return -1;
    }
    return static_cast<std::int64_t>(got);
}

std::int64_t ReadAt(THandle handle, void* buffer, std::size_t count, std::uint64_t offset)
{
    const HANDLE file = SystemHandle(handle);
    if (file == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return -1;
    }
    // On a handle opened for synchronous reads, the OVERLAPPED offset makes
    // ReadFile read there and wait for the data.
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    if (!::ReadFile(file, buffer, Wanted(count), &got, &at)) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_HANDLE_EOF)
            return 0;
        errno = ErrnoOf(error);
        return -1;
    }
    return static_cast<std::int64_t>(got);
}

std::int64_t Seek(THandle handle, std::int64_t offset, int origin)
{
    const HANDLE file = SystemHandle(handle);
    if (file == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return -1;
    }
    const DWORD method = origin == soFromEnd       ? FILE_END
                         : origin == soFromCurrent ? FILE_CURRENT
                                                   : FILE_BEGIN;
    LARGE_INTEGER distance;
    distance.QuadPart = offset;
    LARGE_INTEGER position;
    if (!::SetFilePointerEx(file, distance, &position, method)) {
        errno = ErrnoOf(::GetLastError());
        return -1;
    }
    return position.QuadPart;
}

int Close(THandle handle)
{
    return ::_close(handle);
}

void* MapPages(std::size_t bytes)
{
    void* data = ::VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (!data)
        errno = ENOMEM;
    return data;
}

void UnmapPages(void* data, std::size_t /*bytes*/)
{
    // The whole allocation goes at once, as every mapping here is unmapped whole.
    if (data)
        ::VirtualFree(data, 0, MEM_RELEASE);
}

DWORD WINAPI RunThread(void* argument)
{
    const TThreadId& thread = *static_cast<TThreadId*>(argument);
    thread.Body(thread.Argument);
    return 0;
}

bool StartThread(TThreadId& thread, void (*body)(void*), void* argument, std::size_t stackBytes)
{
    thread.Body = body;
    thread.Argument = argument;
    const HANDLE handle = ::CreateThread(nullptr, stackBytes, RunThread, &thread,
                                         STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (!handle) {
        errno = ErrnoOf(::GetLastError());
        return false;
    }
    thread.Value = reinterpret_cast<std::uintptr_t>(handle);
    return true;
}

// Windows has no such files: what the processors allow is asked of the
// system directly.
THandle OpenSystemFile(const char*)
{
    errno = ENOENT;
    return -1;
}

} // namespace

TSysCalls SysCalls = {OpenRegular, OpenSystemFile, Read,       ReadAt,     Seek,
                      Close,       MapPages,       UnmapPages, StartThread};

void FileAdviseSequential(THandle)
{
    // The file is opened for a sequential scan already.
}

void ThreadJoin(TThreadId& thread)
{
    if (thread.Value != 0) {
        const HANDLE handle = reinterpret_cast<HANDLE>(thread.Value);
        ::WaitForSingleObject(handle, INFINITE);
        ::CloseHandle(handle);
    }
    thread.Value = 0;
}

void ThreadYield()
{
    ::SwitchToThread();
}

void ShareHeapsUnderAnAddressSpaceLimit()
{
    // The process heap is shared by every thread already.
}

std::size_t PageSize()
{
    static const std::size_t page = [] {
        SYSTEM_INFO info;
        ::GetSystemInfo(&info);
        return static_cast<std::size_t>(info.dwPageSize);
    }();
    return page;
}

unsigned UsableProcessors()
{
    static const unsigned usable = [] {
        DWORD_PTR process = 0, system = 0;
        unsigned count = 0;
        if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system))
            for (; process != 0; process &= process - 1)
                ++count;
        if (count == 0) {
            SYSTEM_INFO info;
            ::GetSystemInfo(&info);
            count = info.dwNumberOfProcessors;
        }
        return std::max(count, 1u);
    }();
    return usable;
}

bool IsTerminal(int fd)
{
    DWORD mode = 0;
    const HANDLE handle = SystemHandle(fd);
    return handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) != 0;
}

int TerminalWidth(int fd)
{
    CONSOLE_SCREEN_BUFFER_INFO console;
    const HANDLE handle = SystemHandle(fd);
    if (handle == INVALID_HANDLE_VALUE || !::GetConsoleScreenBufferInfo(handle, &console))
        return 0;
    return console.srWindow.Right - console.srWindow.Left + 1;
}

bool WriteAll(int fd, const char* text, std::size_t size)
{
    const HANDLE handle = SystemHandle(fd);
    while (size > 0) {
        DWORD wrote = 0;
        if (handle == INVALID_HANDLE_VALUE ||
            !::WriteFile(handle, text, Wanted(size), &wrote, nullptr) || wrote == 0) {
            errno = ::GetLastError() == ERROR_NO_DATA ? EPIPE : EIO;
            return false;
        }
        text += wrote;
        size -= wrote;
    }
    return true;
}

void InterruptsInstall(void (*handler)(int signal))
{
    // The C runtime turns the console's Ctrl+C into SIGINT.
    for (const int signal : {SIGINT, SIGTERM})
        if (std::signal(signal, handler) == SIG_IGN)
            std::signal(signal, SIG_IGN);
}

void InterruptsResume(int signal)
{
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void IgnoreBrokenPipes()
{
    // A write to a closed pipe fails with an error on Windows already.
}

unsigned FreeHandles()
{
    // The C runtime's own limit of descriptors.
    const int most = ::_getmaxstdio();
    return most > 16 ? static_cast<unsigned>(most - 16) : 1u;
}

std::uint64_t AddressSpaceLeft()
{
    // A process here has no such limit of its own to look at.
    return UINT64_MAX;
}

bool AddressSpaceBelow(std::uint64_t)
{
    // A process here has no such limit of its own to look at.
    return false;
}
