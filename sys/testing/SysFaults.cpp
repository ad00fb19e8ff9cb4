#include "sys/testing/SysFaults.h"

#include <cassert>

#include "sys/Threads.h"

namespace {

struct TState {
    TSysCalls Real;
    std::vector<TSysFault> Faults;
    std::atomic<std::uint64_t> Uses[scCount]{};
    std::atomic<std::uint64_t> Hits[scCount]{};
};

TState* State = nullptr;

// The fault this use of call meets, if any.
const TSysFault* Meet(TSysCall call)
{
    const std::uint64_t use = State->Uses[call].fetch_add(1) + 1;
    for (const TSysFault& fault : State->Faults) {
        if (fault.Call != call || use < fault.At)
            continue;
        if (use == fault.At || (fault.Every > 0 && (use - fault.At) % fault.Every == 0)) {
            State->Hits[call].fetch_add(1);
            return &fault;
        }
    }
    return nullptr;
}

// -1 with errno for a failure or interruption; 0 to go on.
template <typename T> bool Refused(const TSysFault* fault, T& result, T failed)
{
    if (!fault || fault->Kind == fkShort)
        return false;
    errno = fault->Kind == fkInterrupt ? EINTR : fault->Error;
    result = failed;
    return true;
}

std::size_t Shorter(const TSysFault* fault, std::size_t count)
{
    if (fault && fault->Kind == fkShort && count > 1)
        return count / 2;
    return count;
}

THandle Open(const char* path)
{
    THandle result;
    if (Refused(Meet(scOpen), result, THandle{-1}))
        return result;
    return State->Real.Open(path);
}

std::int64_t Read(THandle handle, void* buffer, std::size_t count)
{
    const TSysFault* fault = Meet(scRead);
    std::int64_t result;
    if (Refused(fault, result, std::int64_t{-1}))
        return result;
    return State->Real.Read(handle, buffer, Shorter(fault, count));
}

std::int64_t ReadAt(THandle handle, void* buffer, std::size_t count, std::uint64_t offset)
{
    const TSysFault* fault = Meet(scReadAt);
    std::int64_t result;
    if (Refused(fault, result, std::int64_t{-1}))
        return result;
    return State->Real.ReadAt(handle, buffer, Shorter(fault, count), offset);
}

std::int64_t Seek(THandle handle, std::int64_t offset, int origin)
{
    std::int64_t result;
    if (Refused(Meet(scSeek), result, std::int64_t{-1}))
        return result;
    return State->Real.Seek(handle, offset, origin);
}

int Close(THandle handle)
{
    // The handle is closed all the same, as the system does.
    const TSysFault* fault = Meet(scClose);
    const int result = State->Real.Close(handle);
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
    return State->Real.MapPages(bytes);
}

bool StartThread(TThreadId& thread, void (*body)(void*), void* argument, std::size_t stackBytes)
{
    bool result;
    if (Refused(Meet(scStartThread), result, false))
        return result;
    return State->Real.StartThread(thread, body, argument, stackBytes);
}

} // namespace

TSysFaults::TSysFaults(std::vector<TSysFault> faults)
{
    assert(!State && "one TSysFaults at a time");
    State = new TState;
    State->Real = SysCalls;
    State->Faults = std::move(faults);
    SysCalls = {Open, Read, ReadAt, Seek, Close, MapPages, State->Real.UnmapPages, StartThread};
}

TSysFaults::~TSysFaults()
{
    SysCalls = State->Real;
    delete State;
    State = nullptr;
}

std::uint64_t TSysFaults::Uses(TSysCall call) const
{
    return State->Uses[call].load();
}

std::uint64_t TSysFaults::Hits(TSysCall call) const
{
    return State->Hits[call].load();
}
