#pragma once
// One pool of reader threads for the whole process, shared by every scan:
// the stripes of a file, and the files of a corpus that each take stripes
// in turn, all run on it, so that the threads reading at any moment never
// outnumber its limit (the processors this process may use, or what the
// program sets). Threads start when work first needs them and stay until
// the process ends, when they are joined.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "sys/Memory.h"
#include "sys/Threads.h"

class TReaderPool {
public:
    // Work posted to the pool: Body runs once for each copy asked for, each
    // on whichever thread takes it.
    class TBatch;
    using TBatchRef = std::shared_ptr<TBatch>;

    // Memory a pool thread keeps for the work it runs, from one piece of work
    // to the next: mapped before the thread starts, or by the work itself,
    // and unmapped when the pool goes.
    using TThreadMemory = std::optional<TPageBuffer>;

    explicit TReaderPool(unsigned limit);
    // Joins every thread, also one of an abandoned batch, and unmaps their
    // memory.
    ~TReaderPool();
    TReaderPool(const TReaderPool&) = delete;
    TReaderPool& operator=(const TReaderPool&) = delete;

    // The process's pool, made at first use; its threads are joined when the
    // process ends normally, and the end of the process gives back the rest.
    static TReaderPool& Shared();

    // At most this many threads (at least 1); set before the work starts.
    void SetLimit(unsigned limit);
    unsigned Limit() const;
    // Threads started and not ended.
    unsigned Threads() const;
    // The memory of the pool thread this is called on; null off the pool.
    static TThreadMemory* ThreadMemory();
    static bool OnPoolThread() { return ThreadMemory() != nullptr; }

    // Queues copies runs of body, behind what was posted before, and starts
    // threads for them up to the limit, each with threadMemory bytes mapped
    // for it on the calling thread, so that no thread waits for the others'
    // page faults to map its own; none where that cannot be had, or would
    // leave less than keepFree of address space. Where no thread can be had,
    // nothing runs them.
    TBatchRef Post(std::function<void()> body, unsigned copies, std::size_t threadMemory = 0,
                   std::size_t keepFree = 0);
    // Copies not taken yet are dropped. With abandon, the caller will not
    // wait for the copies still running (a read that hangs in the kernel):
    // their threads are not waited for when the process ends, and others
    // start in their place.
    void Withdraw(const TBatchRef& batch, bool abandon = false);
    // Waits until every copy of batch has run or been dropped, or until
    // timeout has passed (a negative timeout waits without bound); true when
    // it is done.
    bool Wait(const TBatchRef& batch, std::chrono::milliseconds timeout);

    // Stops taking work and joins every thread, except one still running an
    // abandoned batch (unless joinAbandoned): that one may never come back,
    // and the process ends without it. False when such a thread was left.
    bool Shutdown(bool joinAbandoned = false);

private:
    struct TWorker {
        explicit TWorker(TReaderPool* pool) : Pool(pool) {}
        TReaderPool* Pool;
        TThreadId Id{};
        TBatchRef Current{}; // the batch it runs a copy of
        bool Running = true; // started, or starting, and not ended
        TThreadMemory Memory{};
    };
    void Work(TWorker& worker);

    mutable std::mutex Mutex_;
    std::condition_variable WorkWaiting_;
    std::condition_variable BatchDone_;
    std::deque<TBatchRef> Queue_;
    std::vector<std::unique_ptr<TWorker>> Workers_;
    std::atomic<unsigned> Limit_;
    bool Stopping_ = false;
};

class TReaderPool::TBatch {
public:
    explicit TBatch(std::function<void()> body, unsigned copies)
        : Body(std::move(body)), Pending(copies)
    {
    }

private:
    friend class TReaderPool;
    std::function<void()> Body;
    unsigned Pending;     // copies not taken yet
    unsigned Running = 0; // copies running
    bool Abandoned = false;
};
