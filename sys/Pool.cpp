#include "sys/Pool.h"

#include <algorithm>

#include "sys/Processors.h"

namespace {

// The readers need little stack.
constexpr std::size_t ReaderStackBytes = 512 << 10;

thread_local bool ThisIsAPoolThread = false;

struct TStart {
    TReaderPool* Pool;
    void* Worker;
};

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
    // Never deleted while a thread it left behind may still come back to it;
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
    WorkWaiting_.notify_all();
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

void TReaderPool::ThreadBody(void* argument)
{
    const TStart start = *static_cast<TStart*>(argument);
    delete static_cast<TStart*>(argument);
    ThisIsAPoolThread = true;
    start.Pool->Work(*static_cast<TWorker*>(start.Worker));
}

bool TReaderPool::StartThread()
{
    // Called without the lock, its place in Running_ taken already: the
    // threads started before it are at work meanwhile.
    auto worker = std::make_unique<TWorker>();
    auto* start = new TStart{this, worker.get()};
    TWorker* const started = worker.get();
    {
        const std::lock_guard lock(Mutex_);
        Workers_.push_back(std::move(worker));
    }
    if (!ThreadStart(started->Id, &ThreadBody, start, ReaderStackBytes)) {
        delete start;
        const std::lock_guard lock(Mutex_);
        started->Ended = true;
        --Running_;
        return false;
    }
    return true;
}

TReaderPool::TBatchRef TReaderPool::Post(std::function<void()> body, unsigned copies)
{
    auto batch = std::make_shared<TBatch>(std::move(body), copies);
    if (copies == 0)
        return batch;
    unsigned starting = 0;
    {
        const std::lock_guard lock(Mutex_);
        Queue_.push_back(batch);
        // Threads to start: for the copies queued that no idle thread takes,
        // up to the limit. Threads held by abandoned batches (reads that may
        // never come back) leave their places to new ones.
        std::size_t waiting = 0;
        for (const TBatchRef& queued : Queue_)
            waiting += queued->Pending;
        unsigned held = 0;
        for (const auto& worker : Workers_)
            if (!worker->Ended && worker->Current && worker->Current->Abandoned)
                ++held;
        const std::size_t unserved = waiting > Idle_ + Starting_ ? waiting - Idle_ - Starting_ : 0;
        const unsigned room = Running_ - held < Limit_ ? Limit_ - (Running_ - held) : 0;
        starting = Stopping_ ? 0 : static_cast<unsigned>(std::min<std::size_t>(unserved, room));
        Running_ += starting;
        Starting_ += starting;
    }
    for (unsigned k = 0; k < copies; ++k)
        WorkWaiting_.notify_one();
    for (unsigned k = 0; k < starting; ++k)
        if (!StartThread()) {
            // Fewer threads: those there are do the work.
            const std::lock_guard lock(Mutex_);
            Starting_ -= starting - k;
            Running_ -= starting - k - 1;
            break;
        }
    return batch;
}

TReaderPool::TBatchRef TReaderPool::TakeLocked()
{
    TBatchRef batch = Queue_.front();
    if (--batch->Pending == 0)
        Queue_.pop_front();
    ++batch->Running;
    return batch;
}

void TReaderPool::FinishLocked(const TBatchRef& batch)
{
    if (--batch->Running == 0 && batch->Pending == 0)
        BatchDone_.notify_all();
}

void TReaderPool::Work(TWorker& worker)
{
    std::unique_lock lock(Mutex_);
    --Starting_;
    for (;;) {
        ++Idle_;
        WorkWaiting_.wait(lock,
                          [this] { return Stopping_ || !Queue_.empty() || Running_ > Limit_; });
        --Idle_;
        if (Stopping_ || (Queue_.empty() && Running_ > Limit_))
            break;
        worker.Current = TakeLocked();
        lock.unlock();
        worker.Current->Body();
        lock.lock();
        FinishLocked(worker.Current);
        worker.Current.reset();
    }
    --Running_;
    worker.Ended = true;
}

bool TReaderPool::Help(const TBatchRef& batch)
{
    std::unique_lock lock(Mutex_);
    if (batch->Pending == 0)
        return false;
    if (--batch->Pending == 0)
        Queue_.erase(std::find(Queue_.begin(), Queue_.end(), batch));
    ++batch->Running;
    lock.unlock();
    batch->Body();
    lock.lock();
    FinishLocked(batch);
    return true;
}

void TReaderPool::Withdraw(const TBatchRef& batch)
{
    const std::lock_guard lock(Mutex_);
    if (batch->Pending == 0)
        return;
    batch->Pending = 0;
    Queue_.erase(std::find(Queue_.begin(), Queue_.end(), batch));
    if (batch->Running == 0)
        BatchDone_.notify_all();
}

bool TReaderPool::Wait(const TBatchRef& batch, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(Mutex_);
    const auto done = [&batch] { return batch->Pending == 0 && batch->Running == 0; };
    if (timeout.count() < 0) {
        BatchDone_.wait(lock, done);
        return true;
    }
    return BatchDone_.wait_for(lock, timeout, done);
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
        std::unique_lock lock(Mutex_);
        Stopping_ = true;
        WorkWaiting_.notify_all();
        for (const auto& worker : Workers_) {
            if (!joinAbandoned && worker->Current && worker->Current->Abandoned)
                allJoined = false;
            else
                joining.push_back(worker.get());
        }
    }
    for (TWorker* worker : joining) {
        if (worker->Id.Value != 0) {
            ThreadJoin(worker->Id);
            worker->Id = {};
        }
    }
    return allJoined;
}
