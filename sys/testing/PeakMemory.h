#pragma once
// For tests and benchmarks only: how much memory the process has held.
#include <cstdint>

// The most memory the process has held at once, in KiB (0 when unknown).
std::uint64_t PeakMemoryKiB();
