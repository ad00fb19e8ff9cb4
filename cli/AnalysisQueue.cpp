#include "cli/AnalysisQueue.h"

#include <algorithm>
#include <cerrno>
#include <new>

#include "sys/Limits.h"
#include "sys/Processors.h"

unsigned TAnalysisQueue::WorkersFor(std::size_t paths)
{
    if (paths < 2)
        return 0;
    // Under a limit of address space (or data), the pool's stacks and
    // buffers take what one file after the other would not need: the caller
    // then reads alone.
    if (AddressSpaceBelow(MinAddressSpace))
        return 0;
    // Beyond a few workers the system's opening of files, not the counting,
    // sets the pace; the other threads of the pool take the stripes.
    return std::min<unsigned>(
        {UsableProcessors(), TReaderPool::Shared().Limit(), 8u, static_cast<unsigned>(paths)});
}

TAnalysisQueue::TAnalysisQueue(const std::vector<std::string>& paths, int progressFd,
                               const TScanOptions& scan, unsigned workers, TFinish finish,
                               const TAnalysisScope& scope)
    : Paths_(paths), ProgressFd_(progressFd), Scan_(scan), Finish_(std::move(finish)),
      Scope_(scope), Workers_(workers), Slots_(workers ? Ahead : 0),
      // Counted only where workers open paths: the caller alone needs none reserved.
      Descriptors_(workers ? std::max(FreeHandles(), 1u) - 1 : 0)
{
    const std::lock_guard lock(Mutex_);
    PostWorkers();
}

TAnalysisQueue::~TAnalysisQueue()
{
    {
        const std::lock_guard lock(Mutex_);
        Taken_ = Paths_.size(); // nothing more is taken
        Claimed_ = std::max(Claimed_, Taken_);
    }
    // Workers not started are dropped; those at work end with their path.
    TReaderPool& pool = TReaderPool::Shared();
    for (const auto& batch : Batches_) {
        pool.Withdraw(batch);
        pool.Wait(batch, std::chrono::milliseconds(-1));
    }
}

void TAnalysisQueue::PostWorkers()
{
    // Called with the lock held. Workers go back to the pool when they are
    // Ahead in front or find no descriptor free, and come again only once
    // half of that room is free: each then takes many paths for one
    // hand-off, not one each. No more are at work than descriptors are free
    // for them: one more would find none.
    TReaderPool& pool = TReaderPool::Shared();
    while (Working_ < Workers_ && Working_ < Descriptors_ && Claimed_ < Paths_.size() &&
           Claimed_ <= Taken_ + Ahead / 2) {
        ++Working_;
        Batches_.push_back(pool.Post([this] { Work(); }, 1));
    }
}

void TAnalysisQueue::Analyse(TInput& input, const std::string& path, int progressFd,
                             TAnalysis& analysis, TByteStatistics& stats, std::string& text) const
{
    try {
        // Only the caller draws a bar, for the path it is at.
        const TFilesPlace place{progressFd >= 0 ? Taken_ : 0, Paths_.size()};
        analysis = AnalyseInput(input, path, progressFd, stats, Scan_, place, Scope_);
        text = Finish_(path, analysis, stats);
    } catch (const std::bad_alloc&) {
        // Reported for this file; the others go on.
        analysis = {{ssOutOfMemory, ENOMEM}};
        text.clear();
    }
}

void TAnalysisQueue::Work()
{
    std::unique_lock lock(Mutex_);
    while (Claimed_ < Paths_.size() && Claimed_ < Taken_ + Ahead && Descriptors_ > 0) {
        const std::size_t index = Claimed_++;
        --Descriptors_;
        TSlot& slot = Slots_[index % Ahead];
        lock.unlock();
        const std::string& path = Paths_[index];
        TSlotState state = slForCaller;
        if (path != "-") {
            slot.Input = TInput(path, false);
            // Nothing here waits: a FIFO waits for its writer in the caller's turn.
            const TScanResult opened = slot.Input.Opened();
            if (slot.Input.Regular() && slot.Input.Size() <= SmallFileLimit) {
                Analyse(slot.Input, path, -1, slot.Analysis, slot.Stats, slot.Text);
                // Memory that ran out while several threads held buffers may
                // well suffice for the caller alone: it tries again.
                state = slot.Analysis.Outcome.Status == ssOutOfMemory ? slForCaller : slAnalysed;
            } else if (slot.Input.Handle() >= 0) {
                state = slOpened; // a stream or a large file, with its bar
            } else if (opened.Error != EMFILE && opened.Error != ENFILE) {
                slot.Analysis = {opened};
                state = slAnalysed;
            }
            // Else no descriptor was free after all (another program's, the
            // system's): the caller opens the path once these are closed.
        }
        lock.lock();
        // A path left to the caller keeps its descriptor for it.
        if (state == slAnalysed)
            ++Descriptors_;
        slot.State = state;
        SlotDone_.notify_one(); // only the caller waits for a slot
    }
    // Back to the pool: the caller puts a worker on it again when there is
    // room ahead.
    --Working_;
}

bool TAnalysisQueue::Next(TAnalysis& analysis, TByteStatistics& stats, std::string& text)
{
    if (Taken_ >= Paths_.size())
        return false;
    const std::string& path = Paths_[Taken_];
    const bool standardInput = path == "-";
    if (Workers_ == 0) {
        TInput input(path, standardInput);
        Analyse(input, path, ProgressFd_, analysis, stats, text);
        ++Taken_;
        return true;
    }
    TSlot& slot = Slots_[Taken_ % Ahead];
    std::unique_lock lock(Mutex_);
    TInput input;
    // No worker took it (none may have started): the caller takes it, with
    // the descriptor kept for it.
    const bool mine = Claimed_ == Taken_;
    if (mine) {
        ++Claimed_;
        slot.State = slForCaller;
    } else {
        SlotDone_.wait(lock, [&slot] { return slot.State != slPending; });
        input = std::move(slot.Input);
    }
    const TSlotState state = slot.State;
    lock.unlock();
    if (state == slAnalysed) {
        analysis = slot.Analysis;
        stats = slot.Stats;
        text = std::move(slot.Text);
    } else {
        if (state == slForCaller)
            input = TInput(path, standardInput);
        Analyse(input, path, ProgressFd_, analysis, stats, text);
    }
    lock.lock();
    if (!mine && state != slAnalysed)
        ++Descriptors_; // the worker's, which it left with the path
    slot.State = slPending;
    ++Taken_;
    // Finished workers' batches are let go; one slot more is free ahead.
    if (Batches_.size() > 2 * Workers_) {
        TReaderPool& pool = TReaderPool::Shared();
        std::erase_if(Batches_, [&pool](const TReaderPool::TBatchRef& batch) {
            return pool.Wait(batch, std::chrono::milliseconds(0));
        });
    }
    PostWorkers();
    return true;
}
