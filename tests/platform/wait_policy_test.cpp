// Modules of the CPU build ask OpenMP for passive waits before its runtime
// starts, unless the user has chosen a policy: idle workers then sleep between
// parallel regions instead of spinning.

#include <gtest/gtest.h>
#include <sched.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>

namespace {

double idleCpuSeconds(const std::string& environment)
{
    const std::string command = "env " + environment + " " + WAIT_POLICY_PROBE + " " + WAIT_POLICY_MODULE;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return -1;
    std::array<char, 256> line{};
    std::string out;
    while (fgets(line.data(), line.size(), pipe.get())) out += line.data();
    try {
        return std::stod(out);
    } catch (...) {
        ADD_FAILURE() << "probe printed: " << out;
        return -1;
    }
}

TEST(WaitPolicy, IdleWorkersOfAModuleSleepUnlessTheUserChoseToSpin)
{
    // Ten gaps of 20 ms: each spinning worker burns a good part of 0.2 s.
    EXPECT_LT(idleCpuSeconds("-u OMP_WAIT_POLICY"), 0.05);
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    ASSERT_EQ(sched_getaffinity(0, sizeof cpus, &cpus), 0);
    if (CPU_COUNT(&cpus) < 2) GTEST_SKIP() << "one processor: no worker beside the caller to spin";
    EXPECT_GT(idleCpuSeconds("OMP_WAIT_POLICY=ACTIVE"), 0.1);
}

}  // namespace
