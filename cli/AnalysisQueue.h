#pragma once
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cli/FileAnalysis.h"

// Analyses the paths of one command line in their order. With many small
// files, the time goes into opening and reading one after the other, so
// worker threads analyse small regular files ahead of the caller, at most
// Ahead of them. Everything that could wait or needs the progress bar (a
// stream, standard input, a large file) is analysed by the caller itself,
// in its turn, as before.
class TAnalysisQueue {
public:
    // Regular files up to this size are left to the workers: they are read
    // in a few milliseconds, so no progress bar is missed.
    static constexpr std::uint64_t SmallFileLimit = 16ull << 20;
    static constexpr std::size_t Ahead = 256;
    // Below this limit of address space no workers are started.
    static constexpr std::uint64_t MinAddressSpace = 4ull << 30;

    // What is made of each analysis (the report's text, say), on the thread
    // that analysed it; it must not depend on the other paths.
    using TFinish = std::function<std::string(const std::string& path, const TAnalysis& analysis,
                                              const TByteStatistics& stats)>;

    // readers: threads per file (0: chosen from its size, see AnalysePath);
    // workers: threads working ahead (0: the caller does everything).
    TAnalysisQueue(const std::vector<std::string>& paths, int progressFd, unsigned readers,
                   unsigned workers, TFinish finish);
    ~TAnalysisQueue();
    TAnalysisQueue(const TAnalysisQueue&) = delete;
    TAnalysisQueue& operator=(const TAnalysisQueue&) = delete;

    // The analysis of the next path, in order; false once every path was
    // given.
    // text: what finish made of it.
    bool Next(TAnalysis& analysis, TByteStatistics& stats, std::string& text);

    // Threads worth working ahead on this machine for this many paths.
    static unsigned WorkersFor(std::size_t paths);

private:
    enum TSlotState { ssPending, ssDone, ssForCaller };
    struct TSlot {
        TSlotState State = ssPending;
        TAnalysis Analysis;
        TByteStatistics Stats;
        std::string Text;
    };

    void Work();
    // One path analysed and finished; running out of memory is a failure of
    // that path (ENOMEM), and the result is true then.
    bool Analyse(const std::string& path, int progressFd, TAnalysis& analysis,
                 TByteStatistics& stats, std::string& text) const;

    const std::vector<std::string>& Paths_;
    int ProgressFd_;
    unsigned Readers_;
    TFinish Finish_;
    std::vector<TSlot> Slots_;
    std::mutex Mutex_;
    std::condition_variable WorkWaiting_, SlotDone_;
    std::size_t Claimed_ = 0; // paths a worker took up
    std::size_t Taken_ = 0;   // paths given to the caller
    bool Stopping_ = false;
    std::vector<std::thread> Workers_;
};
