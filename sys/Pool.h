#pragma once
// One pool of reader threads for the whole process, shared by every scan:
// the stripes of a file, and the files of a corpus that each take stripes
// in turn, all run on it, so that the threads reading at any moment never
// outnumber its limit (the processors this process may use, or what the
// program sets). Threads start when work first needs them and stay until
// the process ends, when they are joined.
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

    explicit TReaderPool(unsigned limit);
    // Joins every thread, also one of an abandoned batch.
    ~TReaderPool();
    TReaderPool(const TReaderPool&) = delete;
    TReaderPool& operator=(const TReaderPool&) = delete;

    // The process's pool, made at first use; its threads are joined when the
    // process ends normally.
    static TReaderPool& Shared();

    // At most this many threads (at least 1); set before the work starts.
    void SetLimit(unsigned limit);
    unsigned Limit() const;
    // Threads started and not ended.
    unsigned Threads() const;
    // True on one of the pool's threads.
    static bool OnPoolThread();

    // Queues copies runs of body, behind what was posted before, and starts
    // threads for them up to the limit. When no thread can be had, nothing
    // runs the batch until the caller does (Help).
    TBatchRef Post(std::function<void()> body, unsigned copies);
    // Runs one copy of batch that no thread has taken yet on the calling
    // thread; false when there is none left.
    bool Help(const TBatchRef& batch);
    // Copies not taken yet are dropped.
    void Withdraw(const TBatchRef& batch);
    // Waits until every copy of batch has run or been dropped, or until
    // timeout has passed (a negative timeout waits without bound); true when
    // it is done.
    bool Wait(const TBatchRef& batch, std::chrono::milliseconds timeout);
    // The caller stops waiting for batch and returns: threads still running
    // one of its copies (a read that hangs in the kernel) are not waited for
    // when the process ends.
    void Abandon(const TBatchRef& batch);

    // Stops taking work and joins every thread, except one still running an
    // abandoned batch: that one may never come back, and the process ends
    // without it. False when such a thread was left.
    bool Shutdown(bool joinAbandoned = false);

private:
    struct TWorker {
        TReaderPool* Pool;
        TThreadId Id{};
        TBatchRef Current{};
        bool Running = true;
    };
    void Work(TWorker& worker);
    // Runs one pending copy of batch on this thread; the lock is held on
    // entry and on return.
    void Run(const TBatchRef& batch, std::unique_lock<std::mutex>& lock);

    mutable std::mutex Mutex_;
    std::condition_variable WorkWaiting_;
    std::condition_variable BatchDone_;
    std::deque<TBatchRef> Queue_;
    std::vector<std::unique_ptr<TWorker>> Workers_;
    unsigned Limit_;
    unsigned Running_ = 0; // threads started (or starting) and not ended
    unsigned Idle_ = 0;    // threads waiting for work, or starting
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
