// The system layer on POSIX (Linux): the table of real calls, and the
// services that need no seam.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#if __has_include(<malloc.h>)
#include <malloc.h>
#endif
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <spawn.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "sys/Interrupts.h"
#include "sys/Limits.h"
#include "sys/Memory.h"
#include "sys/Process.h"
#include "sys/Processors.h"
#include "sys/SysCalls.h"
#include "sys/Terminal.h"
#include "sys/Threads.h"

extern char** environ;

namespace {

THandle OpenRegular(const char* path)
{
    // Refuse what is not a regular file before opening it, so that opening a
    // device has no side effect; O_NONBLOCK keeps a FIFO swapped in meanwhile
    // from blocking, and the fstat below decides on what was really opened.
    struct stat before {};
    if (::stat(path, &before) != 0)
        return -1;
    if (!S_ISREG(before.st_mode)) {
        errno = 0;
        return -1;
    }
    // O_NONBLOCK stays: it changes nothing for a file on disk, and a
    // pseudo-file with nothing to give yet (/proc/kmsg) then fails its read
    // at once instead of waiting for ever.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const int error = S_ISREG(info.st_mode) ? errno : 0;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

// What sits on descriptor 0 when it was closed at start: a pipe of our own
// that nothing writes, which nothing named can be but that descriptor seen
// again (/dev/stdin, /proc/self/fd/0).
bool InputClosed = false;
bool OutputClosed = false;
struct stat ReservedInput {};

THandle OpenNamed(const char* path, TNamedFile& named)
{
    // O_NONBLOCK: a FIFO opens at once, with or without a writer, and a
    // regular file's reads never wait (FileAwaitStream takes it off streams).
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat info {};
    int error = 0;
    if (::fstat(fd, &info) != 0)
        error = errno;
    else if (S_ISDIR(info.st_mode))
        error = EISDIR;
    else if (InputClosed && info.st_dev == ReservedInput.st_dev &&
             info.st_ino == ReservedInput.st_ino)
        error = ENOENT;
    if (error != 0) {
        ::close(fd);
        errno = error;
        return -1;
    }
    named.Regular = S_ISREG(info.st_mode);
    named.Size = named.Regular && info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
    return fd;
}

THandle OpenSystemFile(const char* path)
{
    return ::open(path, O_RDONLY | O_CLOEXEC);
}

std::int64_t Read(THandle handle, void* buffer, std::size_t count)
{
    return ::read(handle, buffer, count);
}

std::int64_t ReadAt(THandle handle, void* buffer, std::size_t count, std::uint64_t offset)
{
    // pread leaves the handle's own position alone, so several threads can read different parts
    // through one handle.
    return ::pread(handle, buffer, count, static_cast<off_t>(offset));
}

std::int64_t Seek(THandle handle, std::int64_t offset, int origin)
{
    const int whence = origin == soFromEnd       ? SEEK_END
                       : origin == soFromCurrent ? SEEK_CUR
                                                 : SEEK_SET;
    const off_t position = ::lseek(handle, static_cast<off_t>(offset), whence);
    return position < 0 ? -1 : static_cast<std::int64_t>(position);
}

int Close(THandle handle)
{
    return ::close(handle);
}

void* MapPages(std::size_t bytes)
{
    void* data = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return data == MAP_FAILED ? nullptr : data;
}

void UnmapPages(void* data, std::size_t bytes)
{
    if (data)
        ::munmap(data, bytes);
}

void* RunThread(void* argument)
{
    const TThreadId& thread = *static_cast<TThreadId*>(argument);
    thread.Body(thread.Argument);
    return nullptr;
}

bool StartThread(TThreadId& thread, void (*body)(void*), void* argument, std::size_t stackBytes)
{
    pthread_attr_t attributes;
    // The pthread calls return their error instead of setting errno, so it is copied there for the
    // callers.
    if (int error = ::pthread_attr_init(&attributes); error != 0) {
        errno = error;
        return false;
    }
    ::pthread_attr_setstacksize(&attributes, std::max<std::size_t>(stackBytes, PTHREAD_STACK_MIN));
    // Filled in before pthread_create, since the new thread may read both through RunThread at
    // once.
    thread.Body = body;
    thread.Argument = argument;
    pthread_t id;
    const int error = ::pthread_create(&id, &attributes, RunThread, &thread);
    ::pthread_attr_destroy(&attributes);
    if (error != 0) {
        errno = error;
        return false;
    }
    // body may already be running before this store, so it cannot count on Value being set.
    thread.Value = static_cast<std::uintptr_t>(id);
    return true;
}

// The first bytes of a small file (a pseudo-file of the kernel), empty
// when it cannot be read; through the table of calls, so that tests can
// count and fail these reads. (No streams: they would bring the whole
// locale machinery into a statically linked program.)
std::string SmallFile(const std::string& path)
{
    const THandle fd = SysCalls.OpenSystemFile(path.c_str());
    if (fd < 0)
        return {};
    char buffer[4096];
    std::string text;
    for (;;) {
        const std::int64_t got = SysCalls.Read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0 || text.size() >= 65536)
            break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    SysCalls.Close(fd);
    return text;
}

// Lines of a small text.
std::vector<std::string> LinesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// Whether the comma-separated list holds name.
bool Lists(const std::string& list, const std::string& name)
{
    // The added commas make only whole names match: "cpu" is found in "cpu,cpuacct" but not in
    // "cpuset,cpuacct".
    return ("," + list + ",").find("," + name + ",") != std::string::npos;
}

// The fewest processors that the quota of the cgroup at root + group, or of
// one above it, allows; quota(folder) reads one cgroup's.
template <typename TQuota>
std::optional<unsigned> FewestUp(const std::string& root, std::string group, TQuota quota)
{
    std::optional<unsigned> fewest;
    // A limit binds the groups below it too, so every level up to the root is asked. With group
    // "/a/b" these are root/a/b, root/a and root itself; 4, 2 and nothing give 2. A folder whose
    // files cannot be read counts as no limit, and the walk goes on.
    for (;;) {
        if (const auto allowed = quota(root + (group == "/" ? std::string() : group)))
            fewest = fewest ? std::min(*fewest, *allowed) : *allowed;
        if (group.empty() || group == "/")
            return fewest;
        const std::size_t slash = group.find_last_of('/');
        group = slash == 0 || slash == std::string::npos ? "/" : group.substr(0, slash);
    }
}

// Whether folder lies on a filesystem of this type (statfs's f_type).
bool OnFilesystem(const char* folder, unsigned long type)
{
    struct statfs info {};
    return ::statfs(folder, &info) == 0 && static_cast<unsigned long>(info.f_type) == type;
}

// Where the cgroup hierarchies that a quota could come from are mounted:
// the unified one (cgroup v2) and the cpu controller's where that is
// mounted apart (v1). Empty for one not mounted.
struct TCgroupRoots {
    std::string Unified, Cpu;
};

// The roots of the hierarchies asked for: at their usual places when the
// filesystem there is of their type (a statfs each, where reading the mount
// table costs half of the whole lookup), else as the mount table says.
TCgroupRoots CgroupRoots(bool unified, bool cpu)
{
    constexpr unsigned long UnifiedType = 0x63677270, ControllerType = 0x27e0eb;
    TCgroupRoots roots;
    if (unified) {
        for (const char* usual : {"/sys/fs/cgroup", "/sys/fs/cgroup/unified"})
            if (roots.Unified.empty() && OnFilesystem(usual, UnifiedType))
                roots.Unified = usual;
    }
    if (cpu && OnFilesystem("/sys/fs/cgroup/cpu", ControllerType))
        roots.Cpu = "/sys/fs/cgroup/cpu";
    if ((!unified || !roots.Unified.empty()) && (!cpu || !roots.Cpu.empty()))
        return roots;
    TCgroupRoots mounted;
    for (const std::string& line : LinesOf(SmallFile("/proc/self/mountinfo"))) {
        // ID PARENT MAJOR:MINOR ROOT MOUNTPOINT OPTIONS... - TYPE SOURCE SUPER
        const std::size_t dash = line.find(" - ");
        std::vector<std::string> fields;
        for (std::size_t at = 0; at < line.size() && fields.size() < 5;) {
            const std::size_t end = std::min(line.find(' ', at), line.size());
            fields.push_back(line.substr(at, end - at));
            at = end + 1;
        }
        if (dash == std::string::npos || fields.size() < 5)
            continue;
        const std::string tail = line.substr(dash + 3);
        if (tail.rfind("cgroup2 ", 0) == 0)
            mounted.Unified = fields[4];
        else if (tail.rfind("cgroup ", 0) == 0 && Lists(tail.substr(tail.rfind(' ') + 1), "cpu"))
            mounted.Cpu = fields[4];
    }
    if (unified && roots.Unified.empty())
        roots.Unified = mounted.Unified;
    if (cpu && roots.Cpu.empty())
        roots.Cpu = mounted.Cpu;
    return roots;
}

// The processors this process's CPU quota allows: cgroup v2's cpu.max, or
// the cpu controller's cfs quota and period where that is mounted apart;
// nothing when none sets a limit.
std::optional<unsigned> QuotaProcessors()
{
    // ID:CONTROLLERS:PATH, where no controllers names the unified hierarchy.
    struct TMembership {
        std::string Controllers, Group;
    };
    std::vector<TMembership> memberships;
    bool unified = false, cpu = false;
    for (const std::string& line : LinesOf(SmallFile("/proc/self/cgroup"))) {
        const std::size_t first = line.find(':'), second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos)
            continue;
        TMembership& m = memberships.emplace_back(
            TMembership{line.substr(first + 1, second - first - 1), line.substr(second + 1)});
        unified = unified || m.Controllers.empty();
        cpu = cpu || Lists(m.Controllers, "cpu");
    }
    // A controller belongs to one hierarchy only: where the cpu controller's
    // is mounted apart, the unified one has no cpu.max.
    unified = unified && !cpu;
    if (!unified && !cpu)
        return std::nullopt;
    const TCgroupRoots roots = CgroupRoots(unified, cpu);
    std::optional<unsigned> fewest;
    const auto take = [&fewest](std::optional<unsigned> allowed) {
        if (allowed)
            fewest = fewest ? std::min(*fewest, *allowed) : *allowed;
    };
    for (const TMembership& m : memberships) {
        if (m.Controllers.empty() && !roots.Unified.empty())
            take(FewestUp(roots.Unified, m.Group, [](const std::string& folder) {
                return ProcessorsOfCpuMax(SmallFile(folder + "/cpu.max"));
            }));
        else if (Lists(m.Controllers, "cpu") && !roots.Cpu.empty())
            take(FewestUp(roots.Cpu, m.Group, [](const std::string& folder) {
                std::string quota = SmallFile(folder + "/cpu.cfs_quota_us");
                while (!quota.empty() && quota.back() == '\n')
                    quota.pop_back();
                // No quota (-1), or no file: the period does not matter.
                if (quota.empty() || quota == "-1")
                    return std::optional<unsigned>{};
                return ProcessorsOfCpuMax(quota + " " + SmallFile(folder + "/cpu.cfs_period_us"));
            }));
    }
    return fewest;
}

} // namespace

TSysCalls SysCalls = {OpenRegular, OpenNamed, OpenSystemFile, Read,       ReadAt,
                      Seek,        Close,     MapPages,       UnmapPages, StartThread};

// Only a hint, so its result is dropped; a length of 0 means up to the end of the file.
void FileAdviseSequential(THandle handle)
{
    ::posix_fadvise(handle, 0, 0, POSIX_FADV_SEQUENTIAL);
}

bool FileAwaitStream(THandle handle)
{
    struct stat info {};
    if (::fstat(handle, &info) != 0)
        return false;
    // A FIFO opened without waiting tells neither data nor an end until a
    // writer has come: then it has data, or its writer has gone again.
    if (S_ISFIFO(info.st_mode)) {
        pollfd ready{handle, POLLIN, 0};
        while (::poll(&ready, 1, -1) < 0)
            if (errno != EINTR)
                return false;
    }
    const int flags = ::fcntl(handle, F_GETFL);
    return flags >= 0 && ::fcntl(handle, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

std::optional<std::uint64_t> FileBytesLeft(THandle handle)
{
    struct stat info {};
    if (::fstat(handle, &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    const off_t at = ::lseek(handle, 0, SEEK_CUR);
    if (at < 0 || at > info.st_size)
        return std::nullopt;
    return static_cast<std::uint64_t>(info.st_size - at);
}

void ReserveStandardDescriptors()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
            continue;
        InputClosed = InputClosed || fd == 0;
        OutputClosed = OutputClosed || fd == 1;
        // The lowest free number: this one, since those below it are open.
        int opened = -1;
        if (fd == 0) {
            int ends[2];
            if (::pipe(ends) == 0) {
                ::close(ends[1]);
                opened = ends[0];
                ::fstat(opened, &ReservedInput);
            }
        } else {
            opened = ::open("/dev/null", O_WRONLY);
        }
        if (opened >= 0 && opened != fd)
            ::close(opened); // not ours to place: leave things as they were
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
    return static_cast<unsigned long>(::getpid());
}

std::string ProgramFile()
{
    char path[4096];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof path)
        return {};
    return std::string(path, static_cast<std::size_t>(length));
}

TProcessOutcome ProcessRun(const std::string& program, const std::vector<std::string>& arguments,
                           const std::string& input, THandle output)
{
    TProcessOutcome outcome;
    int in[2], err[2];
    if (::pipe2(in, O_CLOEXEC) != 0) {
        outcome.Error = errno;
        return outcome;
    }
    if (::pipe2(err, O_CLOEXEC) != 0) {
        outcome.Error = errno;
        ::close(in[0]);
        ::close(in[1]);
        return outcome;
    }
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    ::posix_spawn_file_actions_adddup2(&actions, output, 1);
    ::posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attributes;
    ::posix_spawnattr_init(&attributes);
    sigset_t none, piped;
    sigemptyset(&none);
    sigemptyset(&piped);
    sigaddset(&piped, SIGPIPE);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    ::posix_spawnattr_setsigdefault(&attributes, &piped);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int failed =
        ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
    ::close(in[0]);
    ::close(err[1]);
    if (failed == 0)
        WriteAll(in[1], input.data(), input.size()); // short when the program ended early
    ::close(in[1]);
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(err[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        outcome.Errors.append(buffer, std::min<std::size_t>(static_cast<std::size_t>(got),
                                                            (64u << 10) - outcome.Errors.size()));
    }
    ::close(err[0]);
    if (failed != 0) {
        outcome.Error = failed;
        return outcome;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            outcome.Error = errno;
            return outcome;
        }
    }
    outcome.Ran = true;
    outcome.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

// A Value of 0 means no thread, so a second join, or one after a failed start of a fresh
// TThreadId, does nothing.
void ThreadJoin(TThreadId& thread)
{
    if (thread.Value != 0)
        ::pthread_join(static_cast<pthread_t>(thread.Value), nullptr);
    thread.Value = 0;
}

void ThreadYield()
{
    ::sched_yield();
}

// Each further malloc arena of glibc reserves address space of its own, which counts against
// RLIMIT_AS; with a limit of one, the threads share an arena. Arenas that exist already stay, so
// this belongs before the threads start.
void ShareHeapsUnderAnAddressSpaceLimit()
{
#ifdef M_ARENA_MAX
    rlimit space{};
    if (::getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur != RLIM_INFINITY)
        ::mallopt(M_ARENA_MAX, 1);
#endif
}

std::size_t PageSize()
{
    static const std::size_t page = [] {
        const long size = ::sysconf(_SC_PAGESIZE);
        return size > 0 ? static_cast<std::size_t>(size) : std::size_t{4096};
    }();
    return page;
}

unsigned UsableProcessors()
{
    // Worked out once, so a later change of affinity or quota is not seen. The quota can only
    // lower the count: 8 processors in the mask and a quota of "150000 100000" give 2.
    static const unsigned usable = [] {
        unsigned processors = 1;
        cpu_set_t set;
        if (::sched_getaffinity(0, sizeof set, &set) == 0)
            processors = static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
        else if (const long online = ::sysconf(_SC_NPROCESSORS_ONLN); online > 0)
            processors = static_cast<unsigned>(online);
        if (const auto quota = QuotaProcessors())
            processors = std::min(processors, *quota);
        return std::max(processors, 1u);
    }();
    return usable;
}

bool IsTerminal(int fd)
{
    return ::isatty(fd) == 1;
}

int TerminalWidth(int fd)
{
    struct winsize size {};
    if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 0;
}

THandle FileCreate(const std::string& path)
{
    if (path.find('\0') != std::string::npos) {
        errno = ENOENT;
        return -1;
    }
    int fd;
    do
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    return fd;
}

bool WriteAll(int fd, const char* text, std::size_t size)
{
    while (size > 0) {
        const ssize_t wrote = ::write(fd, text, size);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        text += wrote;
        size -= static_cast<std::size_t>(wrote);
    }
    return true;
}

void IgnoreBrokenPipes()
{
    // A write to a closed pipe then fails with EPIPE, and WriteAll returns false instead of the
    // process dying.
    std::signal(SIGPIPE, SIG_IGN);
}

// An estimate for the moment of the call: with a limit of 1024 and 5 entries in the folder, one of
// them the handle that reads it, 4 are open and 1020 free. The result is at least 1 and at most
// 65536.
unsigned FreeHandles()
{
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 1u << 16;
    unsigned open = 0;
    if (DIR* folder = ::opendir("/proc/self/fd")) {
        while (const dirent* entry = ::readdir(folder))
            if (entry->d_name[0] != '.')
                ++open;
        ::closedir(folder);
        if (open > 0)
            --open; // the folder's own
    } else {
        open = 3;
    }
    const rlim_t cap = std::min<rlim_t>(limit.rlim_cur, 1u << 16);
    return cap > open ? static_cast<unsigned>(cap - open) : 1u;
}

std::uint64_t AddressSpaceLeft()
{
    std::uint64_t left = UINT64_MAX;
    std::string statm;
    // The pages of the whole address space and of data and stack, which is
    // what RLIMIT_AS and RLIMIT_DATA count (or a little more).
    std::uint64_t pages[2] = {};
    const int resources[2] = {RLIMIT_AS, RLIMIT_DATA};
    for (int k = 0; k < 2; ++k) {
        struct rlimit limit {};
        if (::getrlimit(resources[k], &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
            continue;
        if (statm.empty()) {
            statm = SmallFile("/proc/self/statm");
            unsigned long long size = 0, resident = 0, shared = 0, text = 0, library = 0, data = 0;
            if (std::sscanf(statm.c_str(), "%llu %llu %llu %llu %llu %llu", &size, &resident,
                            &shared, &text, &library, &data) != 6)
                return 0;
            pages[0] = size;
            pages[1] = data;
        }
        const std::uint64_t used = pages[k] * PageSize();
        left = std::min<std::uint64_t>(left, limit.rlim_cur > used ? limit.rlim_cur - used : 0);
    }
    return left;
}

// Looks at the soft limits; one equal to bytes is not below it. On Linux RLIMIT_DATA counts
// private writable mappings too, such as those of MapPages.
bool AddressSpaceBelow(std::uint64_t bytes)
{
    for (const int resource : {RLIMIT_AS, RLIMIT_DATA}) {
        struct rlimit limit {};
        if (::getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
            limit.rlim_cur < bytes)
            return true;
    }
    return false;
}
