#pragma once
// The scan of one file, shared by the window and tolvane-stats: the file's
// stripes go to the process's pool of reader threads (sys/Pool.h), each
// reader with its own page-aligned buffer and counts, summed before the one
// DeriveStatistics.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "stats/ByteStatistics.h"

class TBlocks;
class TOpenFile;
class TReaderPool;

struct TScanOptions {
    // Readers: 0 chooses from the file's size (see ReadersFor).
    unsigned Threads = 0;
    // Told on the calling thread; with one, the calling thread reads
    // nothing itself (unless the pool has no thread at all), so that it is
    // told even while every read waits, and a cancel returns at once.
    TScanObserver* Observer = nullptr;
    // The pool to read on: null for the process's own.
    TReaderPool* Pool = nullptr;
    // Also counts stats.Serial, the sums behind the figures that depend on
    // the order of the bytes (see SerialSums.h).
    bool SerialSums = false;
    // The region counted: Length bytes from Offset (UnknownFileSize: to the
    // end), or what the file has of them; FileSize is then the bytes counted.
    std::uint64_t Offset = 0;
    std::uint64_t Length = UINT64_MAX;
    // Each block of the region counted on its own too, in the same scan.
    TBlocks* Blocks = nullptr;
    // Told whether the region asks for bytes past the file's end, and the
    // file's size at opening (UnknownFileSize when it has none).
    bool* PastTheEnd = nullptr;
    std::uint64_t* SizeAtOpening = nullptr;
};

// Opens path read only (FileOpen), takes its size at opening from the seek
// to its end, counts its bytes from the start and derives the other figures.
// Clears the tables first, and again on every failure, so that no partial
// figures are left; FileSize is then as it was.
//
// What is counted: the bytes the file delivers up to its size at opening. A
// file that grows meanwhile is cut there; one that delivers fewer bytes
// without an error (it shrank, or a pseudo-file that promises more than it
// has) is described as what was read; one that says its size is 0, or whose
// size cannot be had (a seek to its end fails, as for many pseudo-files), is
// read to its end. No read waits for data that is not there: a pseudo-file
// that would block fails as a read. After a cancel the scan returns at once;
// a reader still in a read keeps the file open until it comes back.
TScanResult ScanFile(const std::string& path, TByteStatistics& stats,
                     const std::array<std::uint8_t, 8>& bitMasks, std::int16_t barMaxLength,
                     const TScanOptions& options = {});
// The same on a file opened already: the scan takes its handle over and
// closes it when done; its size at opening is file.Size().
TScanResult ScanOpenFile(TOpenFile& file, TByteStatistics& stats,
                         const std::array<std::uint8_t, 8>& bitMasks, std::int16_t barMaxLength,
                         const TScanOptions& options = {});

// Counts the first stats.FileSize bytes of source (which must not be
// UnknownFileSize) with up to readers readers of the pool; the stripes of
// stripeLength bytes (a multiple of the page size) go out in file order to
// whichever reader is free. The counts are exactly those of CountBytes on
// the same bytes. When a stripe ends short (the file shrank) the reading
// starts again from the beginning with one sequential reader, so that the
// figures are always those of one reader going from the start to the first
// end it meets. A failed read anywhere is ssCannotRead. Sets FileSize to the
// bytes counted; derives nothing. Returns only once no reader uses source
// any more, also after a cancel. With serialSums, also sets stats.Serial,
// each stripe's sums joined to the next's in file order.
TScanResult CountStripes(TPositionalSource& source, TByteStatistics& stats, unsigned readers,
                         std::uint64_t stripeLength, TScanObserver* observer = nullptr,
                         TReaderPool* pool = nullptr, bool serialSums = false);

// The readers ScanFile asks for on a file of this size: 1 for files too small
// for several to pay, else more as the size grows, up to MaxReaders and the
// processors this process may use (UsableProcessors: its affinity mask and
// CPU quota, looked up only here, where more than one reader could read).
unsigned ReadersFor(std::uint64_t size);
// The stripe length ScanFile uses for a file of this size and readers: a
// multiple of what each of their reads asks for (ReadSizeFor their share).
std::uint64_t StripeLengthFor(std::uint64_t size, unsigned readers);

constexpr unsigned MaxReaders = 16;
