// Modules of the CPU build ask OpenMP for passive waits before its runtime
// starts, unless the user has chosen a policy: idle workers then sleep between
// parallel regions instead of spinning. The CPU the workers burn is compared
// with a thread that spins in the same window, so a loaded machine, which
// gives every spinning thread less, does not decide the outcome.

#include <gtest/gtest.h>
#include <sched.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>

namespace {

// CPU seconds of the module's workers over the probe's window, and of a thread
// that spun beside them over the same window.
struct IdleCpu {
    double workers = -1, spinner = -1;
};

IdleCpu idleCpuSeconds(const std::string& environment)
{
    const std::string command = "env " + environment + " " + WAIT_POLICY_PROBE + " " + WAIT_POLICY_MODULE;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return {};
    std::array<char, 256> line{};
    std::string out;
    while (fgets(line.data(), line.size(), pipe.get())) out += line.data();
    IdleCpu cpu;
    if (std::sscanf(out.c_str(), "%lf %lf", &cpu.workers, &cpu.spinner) != 2) {
        ADD_FAILURE() << "probe printed: " << out;
        return {};
    }
    return cpu;
}

TEST(WaitPolicy, IdleWorkersOfAModuleSleepUnlessTheUserChoseToSpin)
{
    // Ten gaps of 20 ms: sleeping workers burn next to nothing of the 0.2 s.
    const IdleCpu passive = idleCpuSeconds("-u OMP_WAIT_POLICY");
    EXPECT_LT(passive.workers, 0.05);
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    ASSERT_EQ(sched_getaffinity(0, sizeof cpus, &cpus), 0);
    if (CPU_COUNT(&cpus) < 2) GTEST_SKIP() << "one processor: no worker beside the caller to spin";
    // Spinning workers burn, together, at least half of what a thread that
    // never sleeps got over the same window: 0.1 s on an idle machine, less in
    // proportion on a loaded one.
    const IdleCpu active = idleCpuSeconds("OMP_WAIT_POLICY=ACTIVE");
    EXPECT_GT(active.spinner, 0.0);
    EXPECT_GT(active.workers, 0.5 * active.spinner) << "spinner " << active.spinner;
}

}  // namespace
