#pragma once
// For tests only: makes calls of the system layer fail at their N-th use,
// come back short, or be interrupted, by putting wrappers into its table of
// calls for as long as a TSysFaults lives. Uses are counted from then on,
// over every thread.
#include <cerrno>
#include <cstdint>
#include <vector>

#include "sys/Files.h"

// scOpen counts every open alike: FileOpen, FileOpenNamed and the kernel's
// own small files (the processors' quota).
enum TSysCall { scOpen, scRead, scReadAt, scSeek, scClose, scMapPages, scStartThread, scCount };

enum TFaultKind {
    fkFail,      // fails with Error
    fkShort,     // a read delivers at most half what was asked (at least 1 byte)
    fkInterrupt, // fails with EINTR before doing anything
    fkHang,      // waits until the faults are released, then goes on, as a
                 // read on a dead mount that comes back at last
};

struct TSysFault {
    TSysCall Call;
    TFaultKind Kind = fkFail;
    // The first use it hits (1: the first), and then every Every-th use
    // after it (0: that one only).
    std::uint64_t At = 1;
    std::uint64_t Every = 0;
    int Error = EIO;
};

class TSysFaults {
public:
    explicit TSysFaults(std::vector<TSysFault> faults);
    // Puts the real calls back.
    ~TSysFaults();
    TSysFaults(const TSysFaults&) = delete;
    TSysFaults& operator=(const TSysFaults&) = delete;

    // Uses of call since this was made.
    std::uint64_t Uses(TSysCall call) const;
    // Faults made of call so far.
    std::uint64_t Hits(TSysCall call) const;
    // Calls waiting in an fkHang now.
    unsigned Hanging() const;
    // Lets every fkHang call go on, now and from now on.
    void Release();
};
