// The processors a cgroup's cpu.max allows, and the count the process uses:
// its affinity mask, and a quota on its cgroup.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#if defined(__linux__)
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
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

#if defined(__linux__)
namespace {

bool WriteText(const std::string& path, const std::string& text)
{
    std::ofstream file(path);
    file << text;
    file.close();
    return !file.fail();
}

// A cgroup of the test's own, below the one this process is in, that a
// quota of half a processor's time is set on: under the cpu
// controller where that is mounted apart (cgroup v1), else in the unified
// hierarchy. Found from the mount table, as an administrator would; empty
// where this process may not make one.
std::string MakeQuotaGroup(std::string& why)
{
    std::string cpuGroup, unifiedGroup, cpuRoot, unifiedRoot;
    std::ifstream cgroups("/proc/self/cgroup");
    for (std::string line; std::getline(cgroups, line);) {
        const auto first = line.find(':'), second = line.find(':', first + 1);
        const std::string controllers = line.substr(first + 1, second - first - 1);
        if (controllers.empty())
            unifiedGroup = line.substr(second + 1);
        else if (("," + controllers + ",").find(",cpu,") != std::string::npos)
            cpuGroup = line.substr(second + 1);
    }
    std::ifstream mounts("/proc/self/mountinfo");
    for (std::string line; std::getline(mounts, line);) {
        std::istringstream fields(line);
        std::string id, parent, device, root, point, word;
        fields >> id >> parent >> device >> root >> point;
        while (fields >> word && word != "-") {
        }
        std::string type, source, options;
        fields >> type >> source >> options;
        if (type == "cgroup2")
            unifiedRoot = point;
        else if (type == "cgroup" && ("," + options + ",").find(",cpu,") != std::string::npos)
            cpuRoot = point;
    }
    const bool v1 = !cpuGroup.empty() && !cpuRoot.empty();
    if (!v1 && unifiedRoot.empty()) {
        why = "no cgroup hierarchy with the cpu controller is mounted";
        return {};
    }
    const std::string parent = v1 ? cpuRoot + (cpuGroup == "/" ? "" : cpuGroup)
                                  : unifiedRoot + (unifiedGroup == "/" ? "" : unifiedGroup);
    const std::string group = parent + "/tolvane-quota-" + std::to_string(::getpid());
    if (::mkdir(group.c_str(), 0755) != 0) {
        why = "cannot make " + group + " (not allowed here)";
        return {};
    }
    const bool set = v1 ? WriteText(group + "/cpu.cfs_period_us", "100000") &&
                              WriteText(group + "/cpu.cfs_quota_us", "50000")
                        : WriteText(group + "/cpu.max", "50000 100000");
    if (!set) {
        ::rmdir(group.c_str());
        why = "cannot set a quota on " + group;
        return {};
    }
    return group;
}

} // namespace

// The process moves itself into the group in a process of its own, where
// the count is taken for the first time: 2, or fewer where its affinity
// mask allows fewer.
TEST(Processors, ACpuQuotaBoundsTheCount)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The new process runs this test again from its start: it takes the
    // group made here from the environment instead of making its own, and
    // counts the processors only once it has joined the group.
    constexpr const char* Handed = "TOLVANE_TEST_QUOTA_GROUP";
    const bool child = std::getenv(Handed) != nullptr;
    // The quota set here shows only where the process may use more than
    // one processor already (its affinity, a quota above it).
    if (!child && UsableProcessors() < 2)
        GTEST_SKIP() << "the process may use one processor only";
    std::string why;
    const std::string group = child ? std::getenv(Handed) : MakeQuotaGroup(why);
    if (group.empty())
        GTEST_SKIP() << why;
    ::setenv(Handed, group.c_str(), 1);
    // The new process ends with the count as its status, or NotJoined when
    // it may not join the group.
    constexpr int NotJoined = 255;
    static int status = -1;
    EXPECT_EXIT(
        {
            if (!WriteText(group + "/cgroup.procs", std::to_string(::getpid())))
                std::exit(NotJoined);
            std::exit(static_cast<int>(std::min(UsableProcessors(), 254u)));
        },
        [](int exit) {
            status = exit;
            return true;
        },
        "");
    ::unsetenv(Handed);
    EXPECT_EQ(::rmdir(group.c_str()), 0) << group;
    ASSERT_TRUE(WIFEXITED(status)) << "the process did not end by itself";
    if (WEXITSTATUS(status) == NotJoined)
        GTEST_SKIP() << "may not move a process into " << group;
    EXPECT_EQ(WEXITSTATUS(status), 1) << "the processors under a quota of half a processor's time";
}
#endif
