#pragma once
#include <optional>
#include <string_view>

// Processors this process may use at once, at least 1: those of its
// affinity mask, and no more than its CPU quota allows (a cgroup's cpu.max,
// rounded up to whole processors), whichever is fewer.
unsigned UsableProcessors();

// Processors of this process's affinity mask, at least 1: the CPU quota is
// not looked up (which takes a dozen reads of /proc and the cgroup files,
// 0.1 to 0.2 ms).
unsigned AffinityProcessors();

// Up to this many threads count only against the affinity mask: a quota
// cannot slow them enough to repay its lookup (under a quota of two, a
// 1 MiB file took 1.92 ms with four readers, 2.06 ms with the lookup and two).
constexpr unsigned QuotaFreeThreads = 4;

// The processors that threads threads may use at once, at most threads and
// at least 1: up to QuotaFreeThreads, the affinity mask's; beyond, also no
// more than the CPU quota allows.
unsigned ProcessorsFor(unsigned threads);

// The processors a cgroup v2 cpu.max text ("QUOTA PERIOD" or "max PERIOD")
// allows, rounded up; nothing when it sets no limit or cannot be read.
std::optional<unsigned> ProcessorsOfCpuMax(std::string_view text);
