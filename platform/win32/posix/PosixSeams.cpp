// The POSIX calls of posix/*.h on the Win32 API (see README.md).
#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <sched.h>
#include <stdarg.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>
#include <windows.h>
// after windows.h, which it builds on
#include <psapi.h>

// Carries out a handful of POSIX calls through the Win32 API, so that callers keep POSIX
// conventions: a result or 0 on success, -1 or MAP_FAILED on failure. Descriptors are turned into
// system handles by _get_osfhandle before Windows is asked about them. The functions share no
// state and need no set-up, but memory from mmap must go back through munmap.
extern "C" ssize_t pread(int fd, void* buffer, size_t count, off64_t offset)
{
    const HANDLE file = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    if (file == INVALID_HANDLE_VALUE || offset < 0) {
        errno = EBADF;
        return -1;
    }
    // On a handle opened for synchronous reads, the OVERLAPPED offset makes
    // ReadFile read there and wait for the data; the file position is of no
    // concern to callers of pread.
    OVERLAPPED at{};
    // The 64-bit offset travels in two 32-bit halves: 0x100000010 becomes Offset 0x10 and
    // OffsetHigh 1.
    at.Offset = static_cast<DWORD>(static_cast<unsigned long long>(offset) & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(static_cast<unsigned long long>(offset) >> 32);
    // ReadFile takes a 32-bit length, to which a count of 4 GiB would be cut down as 0, a false
    // end of file. Larger requests stop at 1 GiB, so a caller must accept a short read and go on
    // from there.
    const DWORD wanted = count > 0x40000000u ? 0x40000000u : static_cast<DWORD>(count);
    DWORD got = 0;
    if (!::ReadFile(file, buffer, wanted, &got, &at)) {
        // With an OVERLAPPED offset, a read starting at or past the end fails with this error;
        // POSIX callers expect 0 bytes instead.
        if (::GetLastError() == ERROR_HANDLE_EOF)
            return 0;
        errno = EIO;
        return -1;
    }
    return static_cast<ssize_t>(got);
}

extern "C" int posix_fadvise(int /*fd*/, off64_t /*offset*/, off64_t /*length*/, int /*advice*/)
{
    // Advice never changes what a read returns, so ignoring it still counts as success.
    return 0;
}

extern "C" int sched_getaffinity(pid_t pid, size_t size, cpu_set_t* set)
{
    if (pid != 0 || size < sizeof(cpu_set_t) || !set) {
        errno = EINVAL;
        return -1;
    }
    DWORD_PTR process = 0, system = 0;
    if (!::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system)) {
        errno = EINVAL;
        return -1;
    }
    // One bit per processor, as CPU_COUNT and CPU_ISSET expect: a mask of 0xF counts as 4.
    set->Mask = process;
    return 0;
}

extern "C" int ioctl(int fd, unsigned long request, ...)
{
    if (request != TIOCGWINSZ) {
        errno = ENOTTY;
        return -1;
    }
    va_list arguments;
    va_start(arguments, request);
    winsize* size = va_arg(arguments, winsize*);
    va_end(arguments);
    CONSOLE_SCREEN_BUFFER_INFO console;
    const HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    if (!size || handle == INVALID_HANDLE_VALUE ||
        !::GetConsoleScreenBufferInfo(handle, &console)) {
        errno = ENOTTY;
        return -1;
    }
    // Both edges of the window are inclusive, hence the 1: Left 0 and Right 119 make 120 columns.
    size->ws_col = static_cast<unsigned short>(console.srWindow.Right - console.srWindow.Left + 1);
    size->ws_row = static_cast<unsigned short>(console.srWindow.Bottom - console.srWindow.Top + 1);
    size->ws_xpixel = 0;
    size->ws_ypixel = 0;
    return 0;
}

extern "C" int getrusage(int who, struct rusage* usage)
{
    if (who != RUSAGE_SELF || !usage) {
        errno = EINVAL;
        return -1;
    }
    *usage = {};
    FILETIME created, exited, kernel, user;
    if (::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user)) {
        // FILETIME counts units of 100 ns, ten to a microsecond: 15,000,000 units give 1,500,000,
        // stored as 1 s and 500,000 µs.
        const auto micro = [](const FILETIME& t) {
            return ((static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime) /
                   10;
        };
        usage->ru_utime.tv_sec = static_cast<long>(micro(user) / 1000000);
        usage->ru_utime.tv_usec = static_cast<long>(micro(user) % 1000000);
        usage->ru_stime.tv_sec = static_cast<long>(micro(kernel) / 1000000);
        usage->ru_stime.tv_usec = static_cast<long>(micro(kernel) % 1000000);
    }
    PROCESS_MEMORY_COUNTERS memory{};
    memory.cb = sizeof memory;
    // When this query fails, the peak stays 0 from the clearing above and the call still succeeds.
    if (::GetProcessMemoryInfo(::GetCurrentProcess(), &memory, sizeof memory))
        usage->ru_maxrss = static_cast<long>(memory.PeakWorkingSetSize / 1024);
    return 0;
}

extern "C" int fcntl(int fd, int command, ...)
{
    if (::_get_osfhandle(fd) == -1) {
        errno = EBADF;
        return -1;
    }
    if (command == F_GETFL)
        return 0;
    if (command == F_SETFL)
        return 0;
    errno = EINVAL;
    return -1;
}

extern "C" long sysconf(int name)
{
    if (name != _SC_PAGESIZE) {
        errno = EINVAL;
        return -1;
    }
    SYSTEM_INFO info;
    ::GetSystemInfo(&info);
    return static_cast<long>(info.dwPageSize);
}

extern "C" void* mmap(void* address, size_t length, int protection, int flags, int fd,
                      off64_t offset)
{
    // Only new anonymous memory at an address the system picks is offered; anything else is
    // refused before allocating.
    if (address || fd != -1 || offset != 0 || !(flags & MAP_ANONYMOUS) || length == 0) {
        errno = EINVAL;
        return MAP_FAILED;
    }
    const DWORD access = (protection & PROT_WRITE) ? PAGE_READWRITE : PAGE_READONLY;
    // Reserved and committed in one step, rounded up to whole pages: 5000 bytes take 8192 with 4
    // KiB pages.
    void* data = ::VirtualAlloc(nullptr, length, MEM_RESERVE | MEM_COMMIT, access);
    if (!data) {
        errno = ENOMEM;
        return MAP_FAILED;
    }
    return data;
}

// The address must be the one mmap returned, since MEM_RELEASE takes only the base of an
// allocation and a size of 0.
extern "C" int munmap(void* address, size_t /*length*/)
{
    // The whole allocation goes at once, as every mapping here is unmapped whole.
    return ::VirtualFree(address, 0, MEM_RELEASE) ? 0 : -1;
}
