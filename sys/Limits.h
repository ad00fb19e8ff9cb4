#pragma once
#include <cstdint>

// Handles this process may still open: its limit (RLIMIT_NOFILE) less those
// open now, at least 1.
unsigned FreeHandles();
// True when the process may use less address space (or data) than bytes.
bool AddressSpaceBelow(std::uint64_t bytes);
