/*
 * Reports the process's peak working set, so memory that was committed but never resident is not
 * counted.
 */
#include "sys/testing/PeakMemory.h"

#include <windows.h>
// after windows.h, which it builds on
#include <psapi.h>

std::uint64_t PeakMemoryKiB()
{
    PROCESS_MEMORY_COUNTERS memory{};
    memory.cb = sizeof memory;
    if (!::GetProcessMemoryInfo(::GetCurrentProcess(), &memory, sizeof memory))
        return 0;
    return memory.PeakWorkingSetSize / 1024;
}
