#pragma once
// winpthreads' sched.h, plus the affinity mask of the process (see README.md).
#include_next <sched.h>

#include <sys/types.h>

typedef struct {
    unsigned long long Mask;
} cpu_set_t;

#define CPU_COUNT(set) __builtin_popcountll((set)->Mask)
#define CPU_ZERO(set) ((set)->Mask = 0)
#define CPU_ISSET(cpu, set) (((set)->Mask >> (cpu)) & 1u)

#ifdef __cplusplus
extern "C" {
#endif
// Only the calling process (pid 0) is known.
int sched_getaffinity(pid_t pid, size_t size, cpu_set_t* set);
#ifdef __cplusplus
}
#endif
