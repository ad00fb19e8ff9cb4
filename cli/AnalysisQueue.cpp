#include "cli/AnalysisQueue.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <sys/stat.h>

#include "sys/Limits.h"
#include "sys/Processors.h"

namespace {

// What may be analysed ahead: anything that cannot wait and is quick. A
// missing file or a folder only gives its reason.
bool ForWorker(const std::string& path)
{
    if (path == "-")
        return false;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode))
        return true;
    return S_ISREG(info.st_mode) &&
           static_cast<std::uint64_t>(info.st_size) <= TAnalysisQueue::SmallFileLimit;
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
    return std::min<unsigned>(UsableProcessors(), static_cast<unsigned>(paths));
}

TAnalysisQueue::TAnalysisQueue(const std::vector<std::string>& paths, int progressFd,
                               unsigned readers, unsigned workers, TFinish finish)
    : Paths_(paths), ProgressFd_(progressFd), Readers_(readers), Finish_(std::move(finish)),
      Ahead_(workers > 0), Slots_(workers ? Ahead : 0), Handles_(FreeHandles())
{
    if (Ahead_)
        PostAhead();
}

TAnalysisQueue::~TAnalysisQueue()
{
    // Work not started is dropped; work running ends first.
    TReaderPool& pool = TReaderPool::Shared();
    for (TSlot& slot : Slots_) {
        if (slot.Work) {
            pool.Withdraw(slot.Work);
            pool.Wait(slot.Work, std::chrono::milliseconds(-1));
        }
    }
}

void TAnalysisQueue::PostAhead()
{
    TReaderPool& pool = TReaderPool::Shared();
    while (Posted_ < Paths_.size() && Posted_ < Taken_ + Ahead) {
        const std::size_t index = Posted_++;
        TSlot& slot = Slots_[index % Ahead];
        slot.State = ssPending;
        slot.Work = pool.Post([this, index] { Work(index); }, 1);
    }
}

bool TAnalysisQueue::TryTakeHandle()
{
    const std::lock_guard lock(Mutex_);
    if (Handles_ == 0)
        return false;
    --Handles_;
    return true;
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
                             TByteStatistics& stats, std::string& text) const
{
    try {
        analysis = AnalysePath(path, path == "-", progressFd, stats, Readers_);
        text = Finish_(path, analysis, stats);
    } catch (const std::bad_alloc&) {
        // Reported for this file; the others go on.
        analysis = {arOutOfMemory, ENOMEM};
        text.clear();
    }
    return analysis.Error == ENOMEM;
}

void TAnalysisQueue::Work(std::size_t index)
{
    TSlot& slot = Slots_[index % Ahead];
    const std::string& path = Paths_[index];
    // Memory that ran out while several threads held buffers may well
    // suffice for the caller alone, and a file that cannot be opened now
    // may be once the others are closed: the caller tries such a file again.
    bool mine = false;
    if (ForWorker(path) && TryTakeHandle()) {
        mine = !Analyse(path, -1, slot.Analysis, slot.Stats, slot.Text) &&
               slot.Analysis.Error != EMFILE && slot.Analysis.Error != ENFILE;
        GiveHandle();
    }
    const std::lock_guard lock(Mutex_);
    slot.State = mine ? ssDone : ssForCaller;
    SlotDone_.notify_all(); // only the caller waits for a slot
}

bool TAnalysisQueue::Next(TAnalysis& analysis, TByteStatistics& stats, std::string& text)
{
    if (Taken_ >= Paths_.size())
        return false;
    const std::string& path = Paths_[Taken_];
    if (!Ahead_) {
        Analyse(path, ProgressFd_, analysis, stats, text);
        ++Taken_;
        return true;
    }
    TSlot& slot = Slots_[Taken_ % Ahead];
    std::unique_lock lock(Mutex_);
    SlotDone_.wait(lock, [&slot] { return slot.State != ssPending; });
    const TSlotState state = slot.State;
    lock.unlock();
    TReaderPool::Shared().Wait(slot.Work, std::chrono::milliseconds(-1));
    slot.Work.reset();
    if (state == ssForCaller) {
        TakeHandle();
        Analyse(path, ProgressFd_, analysis, stats, text);
        GiveHandle();
    } else {
        analysis = slot.Analysis;
        stats = slot.Stats;
        text = std::move(slot.Text);
    }
    ++Taken_;
    PostAhead(); // one slot freed: one more path may be taken up
    return true;
}
