/*
 * Asks getrusage for the process's peak resident memory, giving 0 when that fails.
 */
#include "sys/testing/PeakMemory.h"

#include <sys/resource.h>

std::uint64_t PeakMemoryKiB()
{
    struct rusage usage {};
    if (::getrusage(RUSAGE_SELF, &usage) != 0)
        return 0;
    return static_cast<std::uint64_t>(usage.ru_maxrss); // KiB on Linux
}
