#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "config/LaunchConfig.h"

namespace {

struct LaunchCase {
    dim3 size;
    dim3 threads;
    dim3 blocks_expected;
    dim3 threads_expected;
};

void expect_dim3(const dim3& got, const dim3& want, const char* what)
{
    EXPECT_EQ(got.x, want.x) << what << ".x";
    EXPECT_EQ(got.y, want.y) << what << ".y";
    EXPECT_EQ(got.z, want.z) << what << ".z";
}

class LaunchShape : public ::testing::TestWithParam<LaunchCase> {};

TEST_P(LaunchShape, BothOverloadsAgreeWithTheRule)
{
    const LaunchCase& c = GetParam();
    const LaunchConfig from_dim3 = getLaunchConfig(c.size, c.threads);
    expect_dim3(from_dim3.block, c.blocks_expected, "block");
    expect_dim3(from_dim3.thread, c.threads_expected, "thread");

    const LaunchConfig from_counts = getLaunchConfig(c.size, c.threads.x, c.threads.y, c.threads.z);
    expect_dim3(from_counts.block, c.blocks_expected, "block (counts)");
    expect_dim3(from_counts.thread, c.threads_expected, "thread (counts)");
}

INSTANTIATE_TEST_SUITE_P(
    Table, LaunchShape,
    ::testing::Values(
        // an exact multiple still gets one extra block
        LaunchCase{{800, 400, 1}, {16, 16, 1}, {51, 26, 1}, {16, 16, 1}},
        // threads larger than the extent: one block of `size` threads
        LaunchCase{{10, 1, 1}, {32, 8, 4}, {1, 1, 1}, {10, 1, 1}},
        // threads equal to the extent: no extra block
        LaunchCase{{64, 64, 1}, {64, 64, 1}, {1, 1, 1}, {64, 64, 1}},
        LaunchCase{{1920, 1080, 1}, {16, 16, 1}, {121, 68, 1}, {16, 16, 1}},
        LaunchCase{{17, 3, 5}, {16, 2, 2}, {2, 2, 3}, {16, 2, 2}},
        // an empty axis yields one block of zero threads
        LaunchCase{{0, 8, 1}, {16, 4, 1}, {1, 3, 1}, {0, 4, 1}}),
    [](const ::testing::TestParamInfo<LaunchCase>& info) {
        const dim3& s = info.param.size;
        const dim3& t = info.param.threads;
        return "size" + std::to_string(s.x) + "x" + std::to_string(s.y) + "x" + std::to_string(s.z) + "_threads" +
               std::to_string(t.x) + "x" + std::to_string(t.y) + "x" + std::to_string(t.z);
    });

TEST(LaunchShape, CountOverloadDividesInSixtyFourBits)
{
    // A request above 2^32 threads on an axis is larger than any extent.
    const LaunchConfig c = getLaunchConfig(dim3{100, 1, 1}, (std::uint64_t{1} << 32) + 7, 1, 1);
    expect_dim3(c.block, {1, 1, 1}, "block");
    expect_dim3(c.thread, {100, 1, 1}, "thread");
}

TEST(LaunchShape, DefaultShapeIsOneByOne)
{
    const LaunchConfig c;
    expect_dim3(c.block, {1, 1, 1}, "block");
    expect_dim3(c.thread, {1, 1, 1}, "thread");
}

}  // namespace
