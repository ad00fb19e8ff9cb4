#pragma once
// The scan of one file, shared by the window and tolvane-stats: small files
// are counted on the calling thread, larger ones by several readers that
// take stripes of the file in order, each into its own page-aligned buffer
// and its own counts, summed before the one DeriveStatistics.
#include <array>
#include <cstdint>
#include <string>

#include "stats/ByteStatistics.h"

struct TScanOptions {
    // Readers: 0 chooses from the file's size (see ReadersFor); 1 counts on
    // the calling thread alone, as CountBytes does.
    unsigned Threads = 0;
    TScanObserver* Observer = nullptr;
};

// Opens path read only (FileOpen), takes its size at opening from the seek
// to its end, counts its bytes from the start and derives the other figures.
// Clears the tables first, and again on every failure, so that no partial
// figures are left; FileSize is then as it was.
//
// What is counted: the bytes the file delivers up to its size at opening. A
// file that grows meanwhile is cut there; one that delivers fewer bytes
// without an error (it shrank, or a pseudo-file that promises more than it
// has) is described as what was read; one that says its size is 0 is read to
// its end (pseudo-files such as /proc/self/environ). No read waits for data
// that is not there: a pseudo-file that would block fails as a read.
TScanResult ScanFile(const std::string& path, TByteStatistics& stats,
                     const std::array<std::uint8_t, 8>& bitMasks, std::int16_t barMaxLength,
                     const TScanOptions& options = {});

// Counts the first stats.FileSize bytes of source (which must not be
// UnknownFileSize) with readers threads; the stripes of stripeLength bytes
// (a multiple of the page size) go out in file order to whichever reader is
// free. With an observer, worker threads read while the calling thread
// tells it (so that it is told even while every read waits), and the
// calling thread counts only when no thread can be started; without one,
// the calling thread is one of the readers. The counts are exactly
// those of CountBytes on the same bytes. When a stripe ends short (the file
// shrank) the reading starts again from the beginning with one sequential
// reader, so that the figures are always those of one reader going from the
// start to the first end it meets. A failed read anywhere is ssCannotRead.
// Sets FileSize to the bytes counted; derives nothing.
TScanResult CountStripes(TPositionalSource& source, TByteStatistics& stats, unsigned readers,
                         std::uint64_t stripeLength, TScanObserver* observer = nullptr);

// The readers ScanFile uses for a file of this size: 1 (the calling thread)
// for files too small for threads to pay, else more as the size grows, up to
// MaxReaders and the processors this process may run on.
unsigned ReadersFor(std::uint64_t size);
// The stripe length ScanFile uses for a file of this size and readers: a
// multiple of what each of their reads asks for (ReadSizeFor their share).
std::uint64_t StripeLengthFor(std::uint64_t size, unsigned readers);
// Processors this process may run on (its affinity mask), at least 1.
unsigned UsableProcessors();

constexpr unsigned MaxReaders = 16;
