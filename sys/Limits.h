#pragma once
#include <cstdint>

// Handles this process may still open: its limit (RLIMIT_NOFILE) less those
// open now, at least 1.
unsigned FreeHandles();
// True when the process may use less address space (or data) than bytes.
bool AddressSpaceBelow(std::uint64_t bytes);
// The most memory the process has held at once, in KiB (0 when unknown).
std::uint64_t PeakMemoryKiB();
