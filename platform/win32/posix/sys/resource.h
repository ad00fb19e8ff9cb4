#pragma once
// getrusage, for the peak memory the scan benchmark reports (see README.md).
#include <sys/time.h>

#define RUSAGE_SELF 0

struct rusage {
    struct timeval ru_utime;
    struct timeval ru_stime;
    long ru_maxrss; // peak working set, KiB
};

#ifdef __cplusplus
extern "C" {
#endif
int getrusage(int who, struct rusage* usage);
#ifdef __cplusplus
}
#endif
