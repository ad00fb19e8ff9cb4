#include "sys/Pool.h"

#include <algorithm>
#include <utility>

#include "sys/Processors.h"

namespace {

constexpr std::size_t ReaderStackBytes = 512 << 10; // the readers need little
thread_local TReaderPool::TThreadMemory* ThisThreadsMemory = nullptr;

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
    // Never deleted: a thread it left behind may still come back to it, and
    // the process's exit ends such a thread.
    struct TOwner {
        TReaderPool* Pool = new TReaderPool(UsableProcessors());
        ~TOwner() { Pool->Shutdown(); }
    };
    static TOwner owner;
    return *owner.Pool;
}

void TReaderPool::SetLimit(unsigned limit)
{
    Limit_ = std::max(limit, 1u);
}

unsigned TReaderPool::Limit() const
{
    return Limit_;
}

unsigned TReaderPool::Threads() const
{
    const std::lock_guard lock(Mutex_);
    return static_cast<unsigned>(
        std::count_if(Workers_.begin(), Workers_.end(), [](const auto& w) { return w->Running; }));
}

TReaderPool::TThreadMemory* TReaderPool::ThreadMemory()
{
    return ThisThreadsMemory;
}

TReaderPool::TBatchRef TReaderPool::Post(std::function<void()> body, unsigned copies,
                                         std::size_t threadMemory, std::size_t keepFree)
{
    auto batch = std::make_shared<TBatch>(std::move(body), copies);
    std::vector<TWorker*> starting;
    {
        const std::lock_guard lock(Mutex_);
        if (copies > 0)
            Queue_.push_back(batch);
        // Threads for the copies queued that no idle (or starting) thread
        // takes, up to the limit; threads held by abandoned batches (reads
        // that may never come back) leave their places to new ones.
        std::size_t unserved = 0;
        for (const TBatchRef& queued : Queue_)
            unserved += queued->Pending;
        unsigned idle = 0, counted = 0;
        for (const auto& worker : Workers_) {
            idle += worker->Running && !worker->Current;
            counted += worker->Running && !(worker->Current && worker->Current->Abandoned);
        }
        for (; unserved > idle && counted < Limit_ && !Stopping_; ++idle, ++counted)
            starting.push_back(Workers_.emplace_back(std::make_unique<TWorker>(this)).get());
    }
    for (unsigned k = 0; k < copies; ++k)
        WorkWaiting_.notify_one();
    // Every thread's memory first: mapping waits for the page faults of the
    // threads at work. The threads start outside the lock, so that the
    // first ones are at work meanwhile; one that cannot start leaves its
    // work to the others.
    for (TWorker* worker : starting)
        if (threadMemory == 0 || !MapPageBuffer(worker->Memory, threadMemory, keepFree))
            break;
    const auto work = [](void* w) {
        static_cast<TWorker*>(w)->Pool->Work(*static_cast<TWorker*>(w));
    };
    for (TWorker* worker : starting) {
        if (!ThreadStart(worker->Id, work, worker, ReaderStackBytes)) {
            const std::lock_guard lock(Mutex_);
            worker->Running = false;
            worker->Memory.reset();
        }
    }
    return batch;
}

void TReaderPool::Work(TWorker& worker)
{
    ThisThreadsMemory = &worker.Memory;
    std::unique_lock lock(Mutex_);
    for (;;) {
        WorkWaiting_.wait(lock, [this] { return Stopping_ || !Queue_.empty(); });
        if (Stopping_)
            break;
        const TBatchRef batch = worker.Current = Queue_.front();
        if (--batch->Pending == 0)
            Queue_.pop_front();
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
        worker.Current.reset();
    }
    worker.Running = false;
}

void TReaderPool::Withdraw(const TBatchRef& batch, bool abandon)
{
    const std::lock_guard lock(Mutex_);
    if (std::exchange(batch->Pending, 0) > 0)
        Queue_.erase(std::find(Queue_.begin(), Queue_.end(), batch));
    batch->Abandoned = batch->Abandoned || abandon;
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

bool TReaderPool::Shutdown(bool joinAbandoned)
{
    std::unique_lock lock(Mutex_);
    Stopping_ = true;
    WorkWaiting_.notify_all();
    std::vector<TWorker*> joining;
    for (const auto& worker : Workers_)
        if (joinAbandoned || !(worker->Current && worker->Current->Abandoned))
            joining.push_back(worker.get());
    const bool all = joining.size() == Workers_.size();
    lock.unlock();
    for (TWorker* worker : joining)
        ThreadJoin(worker->Id); // one that never started has no thread to join
    return all;
}
