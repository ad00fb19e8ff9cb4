#include "sys/Pool.h"

#include <algorithm>
#include <utility>

#include "sys/Processors.h"

namespace {

constexpr std::size_t ReaderStackBytes = 512 << 10; // the readers need little
thread_local bool ThisIsAPoolThread = false;

} // namespace

TReaderPool::TReaderPool(unsigned limit) : Limit_(std::max(limit, 1u))
{
}

TReaderPool::~TReaderPool()
{
    Shutdown(true);
}

TReaderPool& TReaderPool::Shared()
{
    // Not deleted while a thread it left behind may still come back to it:
    // the process's exit ends such a thread.
    struct TOwner {
        TReaderPool* Pool = new TReaderPool(UsableProcessors());
        ~TOwner()
        {
            if (Pool->Shutdown())
                delete Pool;
        }
    };
    static TOwner owner;
    return *owner.Pool;
}

void TReaderPool::SetLimit(unsigned limit)
{
    const std::lock_guard lock(Mutex_);
    Limit_ = std::max(limit, 1u);
}

unsigned TReaderPool::Limit() const
{
    const std::lock_guard lock(Mutex_);
    return Limit_;
}

unsigned TReaderPool::Threads() const
{
    const std::lock_guard lock(Mutex_);
    return Running_;
}

bool TReaderPool::OnPoolThread()
{
    return ThisIsAPoolThread;
}

TReaderPool::TBatchRef TReaderPool::Post(std::function<void()> body, unsigned copies)
{
    auto batch = std::make_shared<TBatch>(std::move(body), copies);
    std::vector<TWorker*> starting;
    {
        const std::lock_guard lock(Mutex_);
        Queue_.push_back(batch);
        // Threads for the copies queued that no idle thread takes, up to the
        // limit; threads held by abandoned batches (reads that may never
        // come back) leave their places to new ones.
        std::size_t unserved = 0;
        for (const TBatchRef& queued : Queue_)
            unserved += queued->Pending;
        unsigned busy = Running_;
        for (const auto& worker : Workers_)
            busy -= worker->Running && worker->Current && worker->Current->Abandoned;
        for (; unserved > Idle_ && busy < Limit_ && !Stopping_; ++busy) {
            Workers_.push_back(std::make_unique<TWorker>(TWorker{this}));
            starting.push_back(Workers_.back().get());
            ++Running_;
            ++Idle_; // a thread starting takes work as soon as it runs
        }
    }
    for (unsigned k = 0; k < copies; ++k)
        WorkWaiting_.notify_one();
    // Started outside the lock, so that the threads started first are at
    // work meanwhile. One that cannot start leaves its work to the others.
    for (TWorker* worker : starting) {
        const auto body = [](void* w) {
            static_cast<TWorker*>(w)->Pool->Work(*static_cast<TWorker*>(w));
        };
        if (!ThreadStart(worker->Id, body, worker, ReaderStackBytes)) {
            const std::lock_guard lock(Mutex_);
            worker->Running = false;
            --Running_;
            --Idle_;
        }
    }
    return batch;
}

void TReaderPool::Run(const TBatchRef& batch, std::unique_lock<std::mutex>& lock)
{
    // With the lock held, a copy of batch still pending.
    if (--batch->Pending == 0)
        Queue_.erase(std::find(Queue_.begin(), Queue_.end(), batch));
    ++batch->Running;
    lock.unlock();
    batch->Body();
    lock.lock();
    if (batch->Running == 1 && batch->Pending == 0) {
        // The last copy lets go of what the work holds (a scan's file)
        // before anyone sees the batch done.
        std::function<void()> body = std::move(batch->Body);
        lock.unlock();
        body = nullptr;
        lock.lock();
    }
    if (--batch->Running == 0 && batch->Pending == 0)
        BatchDone_.notify_all();
}

void TReaderPool::Work(TWorker& worker)
{
    ThisIsAPoolThread = true;
    std::unique_lock lock(Mutex_);
    for (;;) {
        WorkWaiting_.wait(lock, [this] { return Stopping_ || !Queue_.empty(); });
        if (Stopping_)
            break;
        --Idle_;
        worker.Current = Queue_.front();
        Run(worker.Current, lock);
        worker.Current.reset();
        ++Idle_;
    }
    --Idle_;
    worker.Running = false;
    --Running_;
}

bool TReaderPool::Help(const TBatchRef& batch)
{
    std::unique_lock lock(Mutex_);
    if (batch->Pending == 0)
        return false;
    Run(batch, lock);
    return true;
}

void TReaderPool::Withdraw(const TBatchRef& batch)
{
    const std::lock_guard lock(Mutex_);
    if (std::exchange(batch->Pending, 0) > 0)
        Queue_.erase(std::find(Queue_.begin(), Queue_.end(), batch));
    if (batch->Running == 0)
        BatchDone_.notify_all();
}

bool TReaderPool::Wait(const TBatchRef& batch, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(Mutex_);
    const auto done = [&batch] { return batch->Pending == 0 && batch->Running == 0; };
    if (timeout.count() >= 0)
        return BatchDone_.wait_for(lock, timeout, done);
    BatchDone_.wait(lock, done);
    return true;
}

void TReaderPool::Abandon(const TBatchRef& batch)
{
    const std::lock_guard lock(Mutex_);
    batch->Abandoned = true;
}

bool TReaderPool::Shutdown(bool joinAbandoned)
{
    std::vector<TWorker*> joining;
    bool allJoined = true;
    {
        const std::lock_guard lock(Mutex_);
        Stopping_ = true;
        WorkWaiting_.notify_all();
        for (const auto& worker : Workers_) {
            const bool stuck = worker->Current && worker->Current->Abandoned;
            allJoined = allJoined && (joinAbandoned || !stuck);
            if (joinAbandoned || !stuck)
                joining.push_back(worker.get());
        }
    }
    for (TWorker* worker : joining)
        ThreadJoin(worker->Id); // one that never started has no thread to join
    return allJoined;
}
