#include "cli/AnalysisQueue.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <sys/stat.h>

#include "sys/Limits.h"
#include "sys/Processors.h"
#include "sys/Threads.h"

namespace {

// What may be analysed ahead: anything that cannot wait and is quick. A
// missing file or a folder only gives its reason.
enum TAhead { ahNo, ahRegularFile, ahOther };
TAhead ForWorker(const std::string& path)
{
    if (path == "-")
        return ahNo;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode))
        return ahOther;
    if (!S_ISREG(info.st_mode) ||
        static_cast<std::uint64_t>(info.st_size) > TAnalysisQueue::SmallFileLimit)
        return ahNo;
    return ahRegularFile;
}

} // namespace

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
                               unsigned readers, unsigned workers, TFinish finish)
    : Paths_(paths), ProgressFd_(progressFd), Readers_(readers), Finish_(std::move(finish)),
      Workers_(workers), Slots_(workers ? Ahead : 0),
      Handles_(workers ? FreeHandles() : 1) // the caller alone opens one at a time
{
    const std::lock_guard lock(Mutex_);
    PostWorkers();
}

TAnalysisQueue::~TAnalysisQueue()
{
    {
        const std::lock_guard lock(Mutex_);
        Taken_ = Paths_.size(); // nothing more is claimed
        Claimed_ = std::max(Claimed_, Taken_);
    }
    // Workers not started are dropped; those at work end with their file.
    TReaderPool& pool = TReaderPool::Shared();
    for (const auto& batch : Batches_) {
        pool.Withdraw(batch);
        pool.Wait(batch, std::chrono::milliseconds(-1));
    }
}

void TAnalysisQueue::PostWorkers()
{
    // Called with the lock held. Workers go back to the pool when they are
    // Ahead in front, and come again only once half of that room is free:
    // each then analyses many paths for one hand-off, not one each.
    TReaderPool& pool = TReaderPool::Shared();
    while (Working_ < Workers_ && Claimed_ < Paths_.size() && Claimed_ <= Taken_ + Ahead / 2) {
        ++Working_;
        Batches_.push_back(pool.Post([this] { Work(); }, 1));
    }
}

void TAnalysisQueue::TakeHandle()
{
    std::unique_lock lock(Mutex_);
    HandleFree_.wait(lock, [this] { return Handles_ > 0; });
    --Handles_;
}

void TAnalysisQueue::GiveHandle()
{
    {
        const std::lock_guard lock(Mutex_);
        ++Handles_;
    }
    HandleFree_.notify_one();
}

bool TAnalysisQueue::Analyse(const std::string& path, int progressFd, TAnalysis& analysis,
                             TByteStatistics& stats, std::string& text, bool regular) const
{
    try {
        // Only the caller draws a bar, for the path it is at.
        const TFilesPlace place{progressFd >= 0 ? Taken_ : 0, Paths_.size()};
        analysis = regular ? AnalyseRegularFile(path, stats, Readers_)
                           : AnalysePath(path, path == "-", progressFd, stats, Readers_, place);
        text = Finish_(path, analysis, stats);
    } catch (const std::bad_alloc&) {
        // Reported for this file; the others go on.
        analysis = {arOutOfMemory, ENOMEM};
        text.clear();
    }
    return analysis.Error == ENOMEM;
}

void TAnalysisQueue::Work()
{
    std::unique_lock lock(Mutex_);
    while (Claimed_ < Paths_.size() && Claimed_ < Taken_ + Ahead) {
        const std::size_t index = Claimed_++;
        TSlot& slot = Slots_[index % Ahead];
        // A file that cannot be opened now may be once the others are
        // closed, and memory that ran out while several threads held
        // buffers may well suffice for the caller alone: the caller tries
        // such a file again.
        const bool handle = Handles_ > 0;
        if (handle)
            --Handles_;
        lock.unlock();
        const std::string& path = Paths_[index];
        bool mine = false;
        if (handle) {
            const TAhead ahead = ForWorker(path);
            mine =
                ahead != ahNo &&
                !Analyse(path, -1, slot.Analysis, slot.Stats, slot.Text, ahead == ahRegularFile) &&
                slot.Analysis.Error != EMFILE && slot.Analysis.Error != ENFILE;
        }
        lock.lock();
        if (handle) {
            ++Handles_;
            HandleFree_.notify_one();
        }
        slot.State = mine ? ssDone : ssForCaller;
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
    if (Workers_ == 0) {
        Analyse(path, ProgressFd_, analysis, stats, text);
        ++Taken_;
        return true;
    }
    TSlot& slot = Slots_[Taken_ % Ahead];
    std::unique_lock lock(Mutex_);
    SlotDone_.wait(lock, [&slot] { return slot.State != ssPending; });
    const TSlotState state = slot.State;
    lock.unlock();
    if (state == ssForCaller) {
        TakeHandle();
        // The C library opens a file of its own now and then (the first time
        // a thread allocates, it reads how many processors there are): a
        // file refused for want of a handle gets a few more tries.
        for (int attempt = 0; attempt < 100; ++attempt) {
            Analyse(path, ProgressFd_, analysis, stats, text);
            if (analysis.Result != arCannotOpen ||
                (analysis.Error != EMFILE && analysis.Error != ENFILE))
                break;
            ThreadYield();
        }
        GiveHandle();
    } else {
        analysis = slot.Analysis;
        stats = slot.Stats;
        text = std::move(slot.Text);
    }
    lock.lock();
    slot.State = ssPending;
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
