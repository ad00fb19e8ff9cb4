#pragma once
#include <optional>
#include <string_view>

// Processors this process may use at once, at least 1: those of its
// affinity mask, and no more than its CPU quota allows (a cgroup's cpu.max,
// rounded up to whole processors), whichever is fewer.
unsigned UsableProcessors();

// The processors a cgroup v2 cpu.max text ("QUOTA PERIOD" or "max PERIOD")
// allows, rounded up; nothing when it sets no limit or cannot be read.
std::optional<unsigned> ProcessorsOfCpuMax(std::string_view text);
