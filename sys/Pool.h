#pragma once
// One pool of reader threads for the whole process, shared by every scan:
// the stripes of a file, and the files of a corpus that each take stripes
// in turn, all run on it, so that the threads reading at any moment never
// outnumber its limit (the processors this process may use, or what the
// program sets). Threads start when work first needs them and stay until
// the pool is shut down (the process's own: until the process ends).
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "sys/Threads.h"

class TReaderPool {
public:
    // Work posted to the pool: Body runs once for each copy asked for, each
    // on whichever thread takes it.
    class TBatch;
    using TBatchRef = std::shared_ptr<TBatch>;

    // limit 0: the processors this process may use, looked up when a batch
    // first asks for more than one copy.
    explicit TReaderPool(unsigned limit);
    // Joins every thread, also one of an abandoned batch.
    ~TReaderPool();
    TReaderPool(const TReaderPool&) = delete;
    TReaderPool& operator=(const TReaderPool&) = delete;

    // The process's pool, made at first use; its threads end with the
    // process.
    static TReaderPool& Shared();

    // At most this many threads (at least 1; 0: the processors this process
    // may use); set before the work starts.
    void SetLimit(unsigned limit);
    unsigned Limit() const;
    // Threads started and not ended.
    unsigned Threads() const;
    // Whether the calling thread is a thread of some pool.
    static bool OnPoolThread();

    // Queues copies runs of body, behind what was posted before, and starts
    // threads for them up to the limit. Where no thread can be had, nothing
    // runs them. holds is what the work needs alive (a scan and its file): let
    // go by the last copy to run, before anyone sees the batch done, so that
    // body itself can be a plain pointer's worth that frees nothing on a pool
    // thread (a thread's first free gives it a heap of its own).
    TBatchRef Post(std::function<void()> body, unsigned copies,
                   std::shared_ptr<const void> holds = nullptr);
    // Copies not taken yet are dropped. With abandon, the caller will not
    // wait for the copies still running (a read that hangs in the kernel):
    // their threads are not waited for when the process ends, and others
    // start in their place.
    void Withdraw(const TBatchRef& batch, bool abandon = false);
    // Waits until every copy of batch has run or been dropped, or until
    // timeout has passed (a negative timeout waits without bound); true when
    // it is done.
    bool Wait(const TBatchRef& batch, std::chrono::milliseconds timeout);

    // No more work is coming that threads should stay for: from now on a
    // thread that finds the queue empty ends instead of waiting (those
    // waiting end now). For a program about to post its last work: its
    // exit then has no sleeping thread to wake and wait for (a tenth of a
    // millisecond and more, on a run of one file). Work posted later starts
    // threads again as it needs them.
    void EndIdleThreads();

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
    };
    void Work(TWorker& worker);

    mutable std::mutex Mutex_;
    std::condition_variable WorkWaiting_;
    std::condition_variable BatchDone_;
    std::deque<TBatchRef> Queue_;
    std::vector<std::unique_ptr<TWorker>> Workers_;
    mutable std::atomic<unsigned> Limit_;
    bool Stopping_ = false;
    bool EndIdle_ = false;
};

class TReaderPool::TBatch {
public:
    TBatch(std::function<void()> body, unsigned copies, std::shared_ptr<const void> holds)
        : Body(std::move(body)), Holds(std::move(holds)), Pending(copies)
    {
    }

private:
    friend class TReaderPool;
    std::function<void()> Body;
    std::shared_ptr<const void> Holds;
    unsigned Pending;     // copies not taken yet
    unsigned Running = 0; // copies running
    bool Abandoned = false;
};
