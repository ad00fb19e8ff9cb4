// The processors a cgroup's cpu.max allows, and the count the process uses.
#include <gtest/gtest.h>

#include <thread>

#include "sys/Processors.h"

// Fixed quota-and-period texts go through the parser in the first test, while the second bounds
// the count found on the running machine, so its figures vary by host.
TEST(Processors, CpuMaxGivesWholeProcessorsRoundedUp)
{
    struct TCase {
        const char* Text;
        std::optional<unsigned> Expected;
    };
    // A quota of 150000 over a period of 100000 is 1.5 processors and must give 2; "max", a zero
    // or missing number, or trailing letters as in "12x" must give no value.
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

TEST(Processors, NeverMoreThanTheMachineHasAndAtLeastOne)
{
    EXPECT_GE(UsableProcessors(), 1u);
    const unsigned machine = std::thread::hardware_concurrency();
    // The standard library may return 0 when the count is unknown, which would make the upper
    // bound fail.
    if (machine > 0) {
        EXPECT_LE(UsableProcessors(), machine);
    }
}
