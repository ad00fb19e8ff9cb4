#pragma once
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "cli/FileAnalysis.h"
#include "sys/Pool.h"

// Analyses the paths of one command line in their order. With many small
// files, the time goes into opening and reading one after the other, so up
// to Workers workers on the reader pool go through the list of paths ahead
// of the caller, at most Ahead of them: each opens the next path, analyses
// it when it is a small regular file, and otherwise leaves it open for the
// caller, which analyses in its turn everything that could wait or needs
// the progress bar (a stream, a large file; standard input it opens
// itself). A path that no worker has taken when the caller comes to it, the
// caller takes itself: nothing waits for a worker that never started.
//
// Descriptors: those the process may still open are counted at the start.
// One is kept for the caller; the workers share the others: a worker takes
// a path only together with a free one, and the path holds it from its open
// to its close, also while it waits open for the caller. Nobody waits for a
// descriptor, and no more files are open at once than may be. The stripes
// of every file go to the same pool.
class TAnalysisQueue {
public:
    // Regular files up to this size are analysed ahead: they are read in a
    // few milliseconds, so no progress bar is missed.
    static constexpr std::uint64_t SmallFileLimit = 16ull << 20;
    static constexpr std::size_t Ahead = 256;
    // Below this limit of address space nothing is analysed ahead.
    static constexpr std::uint64_t MinAddressSpace = 4ull << 30;

    // What is made of each analysis (the report's text, say), on the thread
    // that analysed it; it must not depend on the other paths.
    using TFinish = std::function<std::string(const std::string& path, const TAnalysis& analysis,
                                              const TByteStatistics& stats)>;

    // scan: what AnalyseInput is to do with each file (its Threads: readers
    // per file, 0 chosen from its size); workers: threads of the pool going
    // through the paths ahead of the caller (0: the caller does everything);
    // scope: what of each file is analysed.
    TAnalysisQueue(const std::vector<std::string>& paths, int progressFd, const TScanOptions& scan,
                   unsigned workers, TFinish finish, const TAnalysisScope& scope = {});
    ~TAnalysisQueue();
    TAnalysisQueue(const TAnalysisQueue&) = delete;
    TAnalysisQueue& operator=(const TAnalysisQueue&) = delete;

    // The analysis of the next path, in order; false once every path was
    // given. text: what finish made of it.
    bool Next(TAnalysis& analysis, TByteStatistics& stats, std::string& text);

    // Workers worth having ahead of the caller for this many paths.
    static unsigned WorkersFor(std::size_t paths);

private:
    enum TSlotState {
        slPending,   // not done yet
        slAnalysed,  // Analysis, Stats and Text are the path's
        slOpened,    // Input is open for the caller to analyse
        slForCaller, // the caller opens and analyses the path itself
    };
    struct TSlot {
        TSlotState State = slPending;
        TInput Input;
        TAnalysis Analysis;
        TByteStatistics Stats;
        std::string Text;
    };

    // Puts workers on the pool up to Workers_, while there is work for them.
    void PostWorkers();
    // Takes paths until none is left within Ahead of the caller's, or no
    // descriptor is free.
    void Work();
    // One input analysed and finished; running out of memory is a failure of
    // that path (ENOMEM).
    void Analyse(TInput& input, const std::string& path, int progressFd, TAnalysis& analysis,
                 TByteStatistics& stats, std::string& text) const;

    const std::vector<std::string>& Paths_;
    int ProgressFd_;
    TScanOptions Scan_;
    TFinish Finish_;
    TAnalysisScope Scope_;
    unsigned Workers_;
    std::vector<TSlot> Slots_;
    std::mutex Mutex_;
    std::condition_variable SlotDone_;
    std::size_t Claimed_ = 0; // paths taken, by a worker or the caller
    std::size_t Taken_ = 0;   // paths given by Next
    unsigned Working_ = 0;    // workers on the pool
    unsigned Descriptors_;    // that a path may still take
    std::vector<TReaderPool::TBatchRef> Batches_;
};
