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
// files, the time goes into opening and reading one after the other, so
// workers on the reader pool analyse small regular files ahead of the
// caller, at most Ahead of them, and no more at once than the process may
// open files; a worker goes back to the pool when it is that far ahead.
// Everything that could wait or needs the progress bar (a stream, standard
// input, a large file) is analysed by the caller itself, in its turn; the
// stripes of every file go to the same pool.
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

    // readers: threads per file (0: chosen from its size, see AnalysePath);
    // workers: threads of the pool analysing ahead of the caller (0: the
    // caller does everything).
    // scope: what of each file is analysed.
    TAnalysisQueue(const std::vector<std::string>& paths, int progressFd, unsigned readers,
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
    enum TSlotState { ssPending, ssDone, ssForCaller };
    struct TSlot {
        TSlotState State = ssPending;
        TAnalysis Analysis;
        TByteStatistics Stats;
        std::string Text;
    };

    // Puts workers on the pool up to Workers_, while there is work for them.
    void PostWorkers();
    // Analyses paths until none is left within Ahead of the caller's.
    void Work();
    // One path analysed and finished; running out of memory is a failure of
    // that path (ENOMEM), and the result is true then.
    // regular: the path was seen to name a regular file.
    bool Analyse(const std::string& path, int progressFd, TAnalysis& analysis,
                 TByteStatistics& stats, std::string& text, bool regular = false) const;
    // Waits until one more file may be opened, and takes that place.
    void TakeHandle();
    void GiveHandle();

    const std::vector<std::string>& Paths_;
    int ProgressFd_;
    unsigned Readers_;
    TFinish Finish_;
    TAnalysisScope Scope_;
    unsigned Workers_;
    std::vector<TSlot> Slots_;
    std::mutex Mutex_;
    std::condition_variable SlotDone_, HandleFree_;
    std::size_t Claimed_ = 0; // paths a worker took up
    std::size_t Taken_ = 0;   // paths given to the caller
    unsigned Working_ = 0;    // workers on the pool
    unsigned Handles_;        // files that may still be opened
    std::vector<TReaderPool::TBatchRef> Batches_;
};
