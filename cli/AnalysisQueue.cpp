#include "cli/AnalysisQueue.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <system_error>

namespace {

// What a worker may analyse: anything that cannot wait and is quick. A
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
        // Under a limit of address space (or data), every worker's stack and
        // buffers take what one file after the other would not need: the caller
        // then reads alone, as it would without workers. (Where the system has
        // no such limits, there is nothing to look at.)
#if defined(RLIMIT_AS) && defined(RLIMIT_DATA)
    for (const int resource : {RLIMIT_AS, RLIMIT_DATA}) {
        struct rlimit limit {};
        if (::getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
            limit.rlim_cur < MinAddressSpace)
            return 0;
    }
#endif
    unsigned processors = std::max(1u, std::thread::hardware_concurrency());
    cpu_set_t set;
    if (::sched_getaffinity(0, sizeof set, &set) == 0)
        processors = static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
    // Beyond a few threads the file system, not the counting, sets the pace.
    return std::min<unsigned>({processors, 8u, static_cast<unsigned>(paths)});
}

TAnalysisQueue::TAnalysisQueue(const std::vector<std::string>& paths, int progressFd,
                               unsigned readers, unsigned workers, TFinish finish)
    : Paths_(paths), ProgressFd_(progressFd), Readers_(readers), Finish_(std::move(finish)),
      Slots_(workers ? Ahead : 0)
{
    for (unsigned k = 0; k < workers; ++k) {
        try {
            Workers_.emplace_back([this] { Work(); });
        } catch (const std::system_error&) {
            break; // out of threads: fewer workers, or the caller alone
        }
    }
}

TAnalysisQueue::~TAnalysisQueue()
{
    {
        const std::lock_guard lock(Mutex_);
        Stopping_ = true;
    }
    WorkWaiting_.notify_all();
    for (std::thread& worker : Workers_)
        worker.join();
}

bool TAnalysisQueue::Analyse(const std::string& path, int progressFd, TAnalysis& analysis,
                             TByteStatistics& stats, std::string& text) const
{
    try {
        // Only the caller draws a bar, for the path it is at.
        const TFilesPlace place{progressFd >= 0 ? Taken_ : 0, Paths_.size()};
        analysis = AnalysePath(path, path == "-", progressFd, stats, Readers_, place);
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
    for (;;) {
        WorkWaiting_.wait(lock, [this] {
            return Stopping_ || Claimed_ >= Paths_.size() || Claimed_ < Taken_ + Ahead;
        });
        if (Stopping_ || Claimed_ >= Paths_.size())
            return;
        const std::size_t index = Claimed_++;
        TSlot& slot = Slots_[index % Ahead];
        lock.unlock();
        const std::string& path = Paths_[index];
        // Memory that ran out while several threads held buffers may well
        // suffice for the caller alone: it tries such a file again.
        const bool mine =
            ForWorker(path) && !Analyse(path, -1, slot.Analysis, slot.Stats, slot.Text);
        lock.lock();
        slot.State = mine ? ssDone : ssForCaller;
        SlotDone_.notify_one(); // only the caller waits for a slot
    }
}

bool TAnalysisQueue::Next(TAnalysis& analysis, TByteStatistics& stats, std::string& text)
{
    if (Taken_ >= Paths_.size())
        return false;
    const std::string& path = Paths_[Taken_];
    if (Workers_.empty()) {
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
        Analyse(path, ProgressFd_, analysis, stats, text);
    } else {
        analysis = slot.Analysis;
        stats = slot.Stats;
        text = std::move(slot.Text);
    }
    lock.lock();
    slot.State = ssPending;
    ++Taken_;
    lock.unlock();
    WorkWaiting_.notify_one(); // one slot freed: one more path may be taken up
    return true;
}
