// The processors a cgroup's cpu.max allows, and the count the process uses.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <vector>
#if defined(__linux__)
#include <sched.h>
#endif

#include "sys/Processors.h"

TEST(Processors, CpuMaxGivesWholeProcessorsRoundedUp)
{
    struct TCase {
        const char* Text;
        std::optional<unsigned> Expected;
    };
    const TCase cases[] = {
        {"max 100000\n", std::nullopt},
        {"200000 100000\n", 2u},
        {"150000 100000", 2u},
        {"50000 100000\n", 1u},
        {"100000 100000", 1u},
        {"1600000 100000\n", 16u},
        {"", std::nullopt},
        {"garbage", std::nullopt},
        {"100000", std::nullopt},
        {"0 100000", std::nullopt},
        {"100000 0", std::nullopt},
        {"12x 100000", std::nullopt},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(ProcessorsOfCpuMax(c.Text), c.Expected) << '"' << c.Text << '"';
}

#if defined(__linux__)
// The count follows the affinity mask the process runs with, set here
// before the count is first taken, in a process of its own: one processor
// gives 1, two give at most 2 (a quota could allow fewer).
TEST(Processors, TheAffinityMaskSetsTheCount)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    cpu_set_t allowed;
    ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
    std::vector<int> cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &allowed))
            cpus.push_back(cpu);
    for (const std::size_t count : {std::size_t{1}, std::size_t{2}}) {
        if (count > cpus.size())
            continue;
        SCOPED_TRACE(count);
        EXPECT_EXIT(
            {
                cpu_set_t set;
                CPU_ZERO(&set);
                for (std::size_t k = 0; k < count; ++k)
                    CPU_SET(cpus[k], &set);
                if (::sched_setaffinity(0, sizeof set, &set) != 0)
                    std::exit(2);
                const unsigned usable = UsableProcessors();
                std::fprintf(stderr, "usable: %u\n", usable);
                std::exit(usable >= 1 && usable <= count && (count > 1 || usable == 1) ? 0 : 1);
            },
            testing::ExitedWithCode(0), "");
    }
}
#endif
