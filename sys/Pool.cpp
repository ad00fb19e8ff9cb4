#include "sys/Pool.h"

#include <algorithm>
#include <utility>

#include "sys/Processors.h"

namespace {

constexpr std::size_t ReaderStackBytes = 512 << 10; // the readers need little
thread_local bool OnAPoolThread = false;

} // namespace

TReaderPool::TReaderPool(unsigned limit) : Limit_(limit)
{
}

TReaderPool::~TReaderPool()
{
    Shutdown(true);
}

TReaderPool& TReaderPool::Shared()
{
    // Never deleted, and its threads never joined: they wait for work on
    // the pool alone (a thread left behind in a read that hangs may still
    // come back to it), and the process's exit ends them all at once, where
    // waking and joining each would cost more than a small file's scan.
    static TReaderPool* const pool = new TReaderPool(0);
    return *pool;
}

void TReaderPool::SetLimit(unsigned limit)
{
    Limit_ = limit;
}

unsigned TReaderPool::Limit() const
{
    // The processors are looked up only here, when work could use more
    // than one thread.
    if (Limit_ == 0)
        Limit_ = UsableProcessors();
    return std::max(Limit_.load(), 1u);
}

unsigned TReaderPool::Threads() const
{
    const std::lock_guard lock(Mutex_);
    return static_cast<unsigned>(
        std::count_if(Workers_.begin(), Workers_.end(), [](const auto& w) { return w->Running; }));
}

bool TReaderPool::OnPoolThread()
{
    return OnAPoolThread;
}

TReaderPool::TBatchRef TReaderPool::Post(std::function<void()> body, unsigned copies,
                                         std::shared_ptr<const void> holds)
{
    auto batch = std::make_shared<TBatch>(std::move(body), copies, std::move(holds));
    const unsigned limit = Limit();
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
        for (; unserved > idle && counted < limit && !Stopping_; ++idle, ++counted)
            starting.push_back(Workers_.emplace_back(std::make_unique<TWorker>(this)).get());
    }
    for (unsigned k = 0; k < copies; ++k)
        WorkWaiting_.notify_one();
    // The new threads start under the lock, which holds each of them back
    // until the last has started: a thread at work faults in the pages of
    // its buffer, which holds the process's memory map, and the stack of the
    // next thread waits for every such hold to be mapped (with 15 readers,
    // threads started while the first ones read took a 256 MiB scan from 6
    // to 10 ms). One that cannot start leaves its work to the others.
    const auto work = [](void* w) {
        static_cast<TWorker*>(w)->Pool->Work(*static_cast<TWorker*>(w));
    };
    if (!starting.empty()) {
        const std::lock_guard gate(Mutex_);
        for (TWorker* worker : starting)
            if (!ThreadStart(worker->Id, work, worker, ReaderStackBytes))
                worker->Running = false;
    }
    return batch;
}

void TReaderPool::Work(TWorker& worker)
{
    OnAPoolThread = true;
    std::unique_lock lock(Mutex_);
    for (;;) {
        WorkWaiting_.wait(lock, [this] { return Stopping_ || EndIdle_ || !Queue_.empty(); });
        if (Stopping_ || Queue_.empty())
            break;
        const TBatchRef batch = worker.Current = Queue_.front();
        if (--batch->Pending == 0)
            Queue_.pop_front();
        ++batch->Running;
        lock.unlock();
        batch->Body();
        lock.lock();
        if (batch->Running == 1 && batch->Pending == 0 && batch->Holds) {
            // The last copy lets go of what the work holds (a scan's file)
            // before anyone sees the batch done.
            std::shared_ptr<const void> holds = std::move(batch->Holds);
            lock.unlock();
            holds.reset();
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

void TReaderPool::EndIdleThreads()
{
    const std::lock_guard lock(Mutex_);
    EndIdle_ = true;
    WorkWaiting_.notify_all();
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
