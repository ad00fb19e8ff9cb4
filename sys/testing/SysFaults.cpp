/*
 * Swaps the system layer's table of calls for wrappers while a TSysFaults lives, and puts the
 * saved table back afterwards. A wrapper asks Meet to number the use and pick a fault, then fails
 * with errno set or forwards to the saved call, with a smaller count for a short read. The
 * wrappers share one state: the counts are atomic and the hang fields are under a mutex, but the
 * fault list is read without a lock.
 */
#include "sys/testing/SysFaults.h"

#include <atomic>
#include <cassert>
#include <condition_variable>
#include <mutex>

#include "sys/SysCalls.h"
#include "sys/Threads.h"

namespace {

struct TState {
    TSysCalls Real;
    std::vector<TSysFault> Faults;
    std::atomic<std::uint64_t> Uses[scCount]{};
    std::atomic<std::uint64_t> Hits[scCount]{};
    std::mutex Mutex;
    std::condition_variable Released;
    bool Free = false;
    unsigned Hanging = 0;
};

// One state for the process, never freed: a call that hung may come back
// after its TSysFaults is gone.
TState TheState;
bool Active = false;

void Hang()
{
    std::unique_lock lock(TheState.Mutex);
    ++TheState.Hanging;
    // Waiting gives up the mutex, so Hanging() can be asked meanwhile. Free stays set once
    // released, so a call that comes later passes straight through.
    TheState.Released.wait(lock, [] { return TheState.Free; });
    --TheState.Hanging;
}

// The fault this use of call meets, if any; a hang has passed when it returns.
const TSysFault* Meet(TSysCall call)
{
    // fetch_add returns the old count, so uses are numbered from 1 and no two threads get the same
    // number.
    const std::uint64_t use = TheState.Uses[call].fetch_add(1) + 1;
    // The first fault in the list that matches wins; later ones for the same use are not looked
    // at.
    for (const TSysFault& fault : TheState.Faults) {
        if (fault.Call != call || use < fault.At)
            continue;
        // With At 3 and Every 2 this hits uses 3, 5 and 7. Uses below At were skipped above, so
        // the unsigned difference cannot wrap.
        if (use == fault.At || (fault.Every > 0 && (use - fault.At) % fault.Every == 0)) {
            TheState.Hits[call].fetch_add(1);
            if (fault.Kind == fkHang) {
                Hang();
                // No fault is reported after a hang, so the wrapper goes on to the real call.
                return nullptr;
            }
            return &fault;
        }
    }
    return nullptr;
}

// -1 with errno for a failure or interruption; 0 to go on.
template <typename T> bool Refused(const TSysFault* fault, T& result, T failed)
{
    // A short read is no failure: the caller goes on and Shorter cuts its count.
    if (!fault || fault->Kind == fkShort)
        return false;
    errno = fault->Kind == fkInterrupt ? EINTR : fault->Error;
    result = failed;
    return true;
}

std::size_t Shorter(const TSysFault* fault, std::size_t count)
{
    // 7 bytes become 3, but 1 stays 1, since a read of 0 bytes would look like the end of the
    // file.
    if (fault && fault->Kind == fkShort && count > 1)
        return count / 2;
    return count;
}

THandle Open(const char* path)
{
    THandle result;
    if (Refused(Meet(scOpen), result, THandle{-1}))
        return result;
    return TheState.Real.Open(path);
}

THandle OpenNamed(const char* path, TNamedFile& named)
{
    THandle result;
    if (Refused(Meet(scOpen), result, THandle{-1}))
        return result;
    return TheState.Real.OpenNamed(path, named);
}

THandle OpenSystemFile(const char* path)
{
    THandle result;
    if (Refused(Meet(scOpen), result, THandle{-1}))
        return result;
    return TheState.Real.OpenSystemFile(path);
}

std::int64_t Read(THandle handle, void* buffer, std::size_t count)
{
    const TSysFault* fault = Meet(scRead);
    std::int64_t result;
    if (Refused(fault, result, std::int64_t{-1}))
        return result;
    return TheState.Real.Read(handle, buffer, Shorter(fault, count));
}

std::int64_t ReadAt(THandle handle, void* buffer, std::size_t count, std::uint64_t offset)
{
    const TSysFault* fault = Meet(scReadAt);
    std::int64_t result;
    if (Refused(fault, result, std::int64_t{-1}))
        return result;
    return TheState.Real.ReadAt(handle, buffer, Shorter(fault, count), offset);
}

std::int64_t Seek(THandle handle, std::int64_t offset, int origin)
{
    std::int64_t result;
    if (Refused(Meet(scSeek), result, std::int64_t{-1}))
        return result;
    return TheState.Real.Seek(handle, offset, origin);
}

int Close(THandle handle)
{
    // The handle is closed all the same, as the system does.
    const TSysFault* fault = Meet(scClose);
    // Closing comes before errno is set, so the real call cannot overwrite the fault's error.
    const int result = TheState.Real.Close(handle);
    if (fault && fault->Kind != fkShort) {
        errno = fault->Kind == fkInterrupt ? EINTR : fault->Error;
        return -1;
    }
    return result;
}

void* MapPages(std::size_t bytes)
{
    void* result;
    if (Refused(Meet(scMapPages), result, static_cast<void*>(nullptr)))
        return result;
    return TheState.Real.MapPages(bytes);
}

bool StartThread(TThreadId& thread, void (*body)(void*), void* argument, std::size_t stackBytes)
{
    bool result;
    if (Refused(Meet(scStartThread), result, false))
        return result;
    return TheState.Real.StartThread(thread, body, argument, stackBytes);
}

} // namespace

TSysFaults::TSysFaults(std::vector<TSysFault> faults)
{
    assert(!Active && "one TSysFaults at a time");
    Active = true;
    // Saved before the table is replaced, or the wrappers would forward to themselves.
    TheState.Real = SysCalls;
    TheState.Faults = std::move(faults);
    for (auto& uses : TheState.Uses)
        uses.store(0);
    for (auto& hits : TheState.Hits)
        hits.store(0);
    TheState.Free = false;
    SysCalls = {Open,  OpenNamed, OpenSystemFile,           Read,       ReadAt, Seek,
                Close, MapPages,  TheState.Real.UnmapPages, StartThread};
}

TSysFaults::~TSysFaults()
{
    // Hung calls are let go here; they still forward through TheState.Real, which stays filled in.
    Release();
    SysCalls = TheState.Real;
    Active = false;
}

std::uint64_t TSysFaults::Uses(TSysCall call) const
{
    return TheState.Uses[call].load();
}

std::uint64_t TSysFaults::Hits(TSysCall call) const
{
    return TheState.Hits[call].load();
}

unsigned TSysFaults::Hanging() const
{
    const std::lock_guard lock(TheState.Mutex);
    return TheState.Hanging;
}

void TSysFaults::Release()
{
    const std::lock_guard lock(TheState.Mutex);
    // Set under the mutex, so a call between its check and its sleep cannot miss the wakeup.
    TheState.Free = true;
    TheState.Released.notify_all();
}
