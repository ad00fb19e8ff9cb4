// The system layer on the Win32 API: the table of real calls, and the
// services that need no seam. A handle is a C runtime descriptor that wraps
// the Win32 file handle, so that descriptor 0 is standard input here as it
// is on Linux; every read and seek goes straight to the system (ReadFile,
// NtReadFile at an offset, SetFilePointerEx), never through the runtime's
// text translation.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "sys/Interrupts.h"
#include "sys/Limits.h"
#include "sys/Memory.h"
#include "sys/Process.h"
#include "sys/Processors.h"
#include "sys/SysCalls.h"
#include "sys/Terminal.h"
#include "sys/Threads.h"
#include "sys/win32/WideText.h"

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

// The C runtime's descriptor for an open file handle, which then owns it;
// -1 with EMFILE (and the handle closed) when the runtime has none free.
THandle DescriptorOf(HANDLE file)
{
    const int descriptor =
        ::_open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDONLY | _O_BINARY);
    if (descriptor < 0) {
        ::CloseHandle(file);
        errno = EMFILE;
        return -1;
    }
    return descriptor;
}

THandle OpenRegular(const char* path)
{
    // The name is UTF-8; the system takes it as UTF-16.
    const std::wstring name = WideFromUtf8(path);
    const DWORD attributes = ::GetFileAttributesW(name.c_str());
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
    const HANDLE file = ::CreateFileW(name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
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
    return DescriptorOf(file);
}

THandle OpenNamed(const char* path, TNamedFile& named)
{
    // Backup semantics let a folder open too, so that what it is comes from
    // the handle; with no sharing, as the window opens a file.
    const HANDLE file = ::CreateFileW(WideFromUtf8(path).c_str(), GENERIC_READ, 0, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        errno = ErrnoOf(::GetLastError());
        return -1;
    }
    named.Regular = ::GetFileType(file) == FILE_TYPE_DISK;
    if (named.Regular) {
        BY_HANDLE_FILE_INFORMATION info{};
        LARGE_INTEGER size{};
        if (!::GetFileInformationByHandle(file, &info) ||
            (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !::GetFileSizeEx(file, &size)) {
            const DWORD error = ::GetLastError();
            ::CloseHandle(file);
            errno = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? EISDIR : ErrnoOf(error);
            return -1;
        }
        named.Size = static_cast<std::uint64_t>(size.QuadPart);
    }
    return DescriptorOf(file);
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

// NtReadFile, the call under ReadFile: the readers read at their offsets
// through it, without the completion that ReadFile asks for as soon as it is
// given an OVERLAPPED (its address becomes the completion's key). Posting
// one costs nothing on Windows, where no port is bound to the handle, but
// under Wine it is a round trip to the session's one server for every read,
// and the server answers the readers one at a time. Both calls are null
// where the system lacks them; ReadFile reads then.
struct TIoStatus {
    LONG Status;
    ULONG_PTR Information; // the bytes read
};
using TNtReadFile = LONG(WINAPI*)(HANDLE file, HANDLE event, void* apc, void* apcContext,
                                  TIoStatus* status, void* buffer, ULONG count,
                                  LARGE_INTEGER* offset, ULONG* key);
using TNtStatusToError = ULONG(WINAPI*)(LONG status);
struct TNativeRead {
    TNtReadFile Read = nullptr;
    TNtStatusToError Error = nullptr;
};

const TNativeRead& NativeRead()
{
    static const TNativeRead native = [] {
        TNativeRead found;
        if (const HMODULE ntdll = ::GetModuleHandleA("ntdll.dll")) {
            found.Read = reinterpret_cast<TNtReadFile>(
                reinterpret_cast<void*>(::GetProcAddress(ntdll, "NtReadFile")));
            found.Error = reinterpret_cast<TNtStatusToError>(
                reinterpret_cast<void*>(::GetProcAddress(ntdll, "RtlNtStatusToDosError")));
        }
        if (!found.Read || !found.Error)
            found = {};
        return found;
    }();
    return native;
}

constexpr LONG StatusEndOfFile = static_cast<LONG>(0xC0000011);

std::int64_t ReadAt(THandle handle, void* buffer, std::size_t count, std::uint64_t offset)
{
    const HANDLE file = SystemHandle(handle);
    if (file == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return -1;
    }
    // On a handle opened for synchronous reads, both read at the offset and
    // wait for the data.
    if (const TNativeRead& native = NativeRead(); native.Read) {
        TIoStatus done{};
        LARGE_INTEGER at;
        at.QuadPart = static_cast<LONGLONG>(offset);
        const LONG status = native.Read(file, nullptr, nullptr, nullptr, &done, buffer,
                                        Wanted(count), &at, nullptr);
        if (status == StatusEndOfFile)
            return 0;
        if (status < 0) {
            errno = ErrnoOf(native.Error(status));
            return -1;
        }
        return static_cast<std::int64_t>(done.Information);
    }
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

TSysCalls SysCalls = {OpenRegular, OpenNamed, OpenSystemFile, Read,       ReadAt,
                      Seek,        Close,     MapPages,       UnmapPages, StartThread};

void FileAdviseSequential(THandle)
{
    // The file is opened for a sequential scan already.
}

bool FileAwaitStream(THandle)
{
    // A pipe's or console's reads wait for data already.
    return true;
}

std::optional<std::uint64_t> FileBytesLeft(THandle handle)
{
    const HANDLE file = SystemHandle(handle);
    LARGE_INTEGER size{}, at{}, none{};
    if (file == INVALID_HANDLE_VALUE || ::GetFileType(file) != FILE_TYPE_DISK ||
        !::GetFileSizeEx(file, &size) || !::SetFilePointerEx(file, none, &at, FILE_CURRENT) ||
        at.QuadPart > size.QuadPart)
        return std::nullopt;
    return static_cast<std::uint64_t>(size.QuadPart - at.QuadPart);
}

namespace {

bool InputClosed = false;
bool OutputClosed = false;

} // namespace

void ReserveStandardDescriptors()
{
    for (int fd = 0; fd <= 2; ++fd) {
        struct _stat64 info {};
        if (::_fstat64(fd, &info) == 0 || errno != EBADF)
            continue;
        InputClosed = InputClosed || fd == 0;
        OutputClosed = OutputClosed || fd == 1;
        // The lowest free number: this one, since those below it are open.
        const int opened = ::_open("NUL", fd == 0 ? _O_RDONLY : _O_WRONLY);
        if (opened >= 0 && opened != fd)
            ::_close(opened); // not ours to place: leave things as they were
    }
}

bool StandardInputWasClosed()
{
    return InputClosed;
}

bool StandardOutputWasClosed()
{
    return OutputClosed;
}

unsigned long ProcessId()
{
    return ::GetCurrentProcessId();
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

THandle FileCreate(const std::string& path)
{
    if (path.find('\0') != std::string::npos) {
        errno = ENOENT;
        return -1;
    }
    return ::_wopen(WideFromUtf8(path).c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY,
                    _S_IREAD | _S_IWRITE);
}

namespace {

// A console shows UTF-16 written with WriteConsoleW; the bytes WriteFile
// gives it would be read in its own code page. The text is converted piece
// by piece on the stack, since WriteAll may run in a signal's handler.
bool WriteConsole(HANDLE console, const char* text, std::size_t size)
{
    const std::string_view utf8(text, size);
    wchar_t units[512];
    std::size_t at = 0;
    while (at < utf8.size()) {
        std::size_t count = 0;
        while (at < utf8.size() && count + 2 <= std::size(units))
            count += WideUnits(NextCodePoint(utf8, at), units + count);
        for (std::size_t done = 0; done < count;) {
            DWORD wrote = 0;
            if (!::WriteConsoleW(console, units + done, static_cast<DWORD>(count - done), &wrote,
                                 nullptr) ||
                wrote == 0) {
                errno = EIO;
                return false;
            }
            done += wrote;
        }
    }
    return true;
}

} // namespace

bool WriteAll(int fd, const char* text, std::size_t size)
{
    const HANDLE handle = SystemHandle(fd);
    if (DWORD mode = 0; handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode))
        return WriteConsole(handle, text, size);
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

namespace {

void (*InterruptHandler)(int signal) = nullptr;

// Ctrl+C and Ctrl+Break in the console, on a thread the system starts for
// them. A process started with Ctrl+C ignored (its parent's choice, which it
// inherits) is never called here for it.
BOOL WINAPI OnConsoleControl(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        return FALSE;
    InterruptHandler(SIGINT);
    return TRUE;
}

} // namespace

void InterruptsInstall(void (*handler)(int signal))
{
    InterruptHandler = handler;
    ::SetConsoleCtrlHandler(OnConsoleControl, TRUE);
    // Nothing but raise() sends this one here.
    if (std::signal(SIGTERM, handler) == SIG_IGN)
        std::signal(SIGTERM, SIG_IGN);
}

void InterruptsResume(int signal)
{
    // What the console's own handling of Ctrl+C does: the process ends at
    // once with the status that tells the shell it was interrupted
    // (STATUS_CONTROL_C_EXIT), and a batch file asks whether to go on.
    if (signal == SIGINT)
        ::TerminateProcess(::GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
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
