// Half-precision conversions: round to nearest even, overflow to infinity,
// subnormals, and conversion straight from double without double rounding.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/device.h"

namespace {

// Each case pairs a double input with the half bit pattern that both conversions must produce, and
// `what` labels the failure message.
struct HalfCase {
    double value;
    unsigned short bits;
    const char* what;
};

const HalfCase kCases[] = {
    {1.0, 0x3C00, "one"},
    {-2.0, 0xC000, "minus two"},
    {0.5, 0x3800, "a half"},
    {-0.25, 0xB400, "minus a quarter"},
    {static_cast<double>(0.1f), 0x2E66, "0.1 rounds down"},
    {65504.0, 0x7BFF, "largest finite"},
    {65519.0, 0x7BFF, "just below the overflow midpoint"},
    {65520.0, 0x7C00, "the overflow midpoint rounds to infinity"},
    {70000.0, 0x7C00, "overflow"},
    {-1e9, 0xFC00, "negative overflow"},
    {1.0 + std::ldexp(1.0, -11), 0x3C00, "tie between 1 and its successor goes to even"},
    {1.0 + 3 * std::ldexp(1.0, -11), 0x3C02, "tie goes up to the even neighbour"},
    {std::ldexp(1.0, -14), 0x0400, "smallest normal"},
    {std::ldexp(1.0, -24), 0x0001, "smallest subnormal"},
    {std::ldexp(1.0, -25), 0x0000, "half the smallest subnormal ties to zero"},
    {1.5 * std::ldexp(1.0, -25), 0x0001, "above the tie rounds up"},
    {3 * std::ldexp(1.0, -25), 0x0002, "subnormal tie goes to even"},
    {std::ldexp(1023.0, -24), 0x03FF, "largest subnormal"},
    {std::ldexp(2047.0, -25), 0x0400, "rounding carries into the normal range"},
    {0.0, 0x0000, "zero"},
    {-0.0, 0x8000, "negative zero"},
    {std::numeric_limits<double>::infinity(), 0x7C00, "infinity"},
    {-std::numeric_limits<double>::infinity(), 0xFC00, "minus infinity"},
    {std::numeric_limits<double>::quiet_NaN(), 0x7FFF, "NaN becomes the canonical NaN"},
};

// Every case goes through __float2half_rn and __double2half, and both must give the same bits.
TEST(Half, FloatConversionsRoundToNearestEven)
{
    for (const auto& c : kCases) {
        const float f = static_cast<float>(c.value);
        // The float check makes sure both paths start from the same value, so any disagreement
        // comes from the conversion itself. NaN skips it because NaN never compares equal, even to
        // itself.
        if (!std::isnan(c.value)) {
            ASSERT_EQ(static_cast<double>(f), c.value) << "case must be exact in float: " << c.what;
        }
        EXPECT_EQ(__half_as_ushort(__float2half_rn(f)), c.bits) << c.what;
        EXPECT_EQ(__half_as_ushort(__double2half(c.value)), c.bits) << c.what;
    }
}

TEST(Half, DoubleConvertsDirectlyWithoutRoundingTwice)
{
    // Through float, 1 + 2^-11 + 2^-40 would first become the tie 1 + 2^-11 and
    // then round down to 1; the exact value lies above the tie.
    const double v = 1.0 + std::ldexp(1.0, -11) + std::ldexp(1.0, -40);
    // The double path keeps the 2^-40 bit, so it lands one step above the pattern for one. In
    // float that bit lies below precision, so the float path ties and goes to even.
    EXPECT_EQ(__half_as_ushort(__double2half(v)), 0x3C01);
    EXPECT_EQ(__half_as_ushort(__float2half_rn(static_cast<float>(v))), 0x3C00);
}

// This walks all 65536 patterns. A pattern whose exponent bits are all set and whose fraction is
// nonzero is a NaN, and it only has to decode to a float NaN, since the canonical NaN case shows
// that its bits do not come back. Every other pattern, including infinities, subnormals and both
// zeros, must come back bit for bit through float and through double.
TEST(Half, EveryHalfRoundTripsThroughFloat)
{
    // The counter is unsigned rather than unsigned short so the loop can pass 0xFFFF and stop. A
    // 16-bit counter would wrap to zero and never end.
    for (unsigned bits = 0; bits <= 0xFFFF; ++bits) {
        const float f = __half2float(__ushort_as_half(static_cast<unsigned short>(bits)));
        const bool nan = (bits & 0x7C00) == 0x7C00 && (bits & 0x03FF) != 0;
        if (nan) {
            ASSERT_TRUE(std::isnan(f)) << std::hex << bits;
            continue;
        }
        ASSERT_EQ(__half_as_ushort(__float2half_rn(f)), bits) << std::hex << bits;
        ASSERT_EQ(__half_as_ushort(__double2half(static_cast<double>(f))), bits) << std::hex << bits;
    }
    // These spot-check decoding: 2^-24 for the smallest subnormal and 65504 for the largest finite
    // value.
    EXPECT_EQ(__half2float(__ushort_as_half(0x0001)), std::ldexp(1.0f, -24));
    EXPECT_EQ(__half2float(__ushort_as_half(0x7BFF)), 65504.0f);
}

TEST(BitCasts, MatchTheIeeeLayouts)
{
    EXPECT_EQ(__int_as_float(0x3F800000), 1.0f);
    EXPECT_EQ(__float_as_int(-2.0f), static_cast<int>(0xC0000000u));
    EXPECT_EQ(__longlong_as_double(0x3FF0000000000000ll), 1.0);
    EXPECT_TRUE(std::isnan(__int_as_float(0x7FC00000)));
    // 2^-30 is below half a float ulp at one (2^-24), so the result must round back to exactly 1.
    EXPECT_EQ(__double2float_rn(1.0 + std::ldexp(1.0, -30)), 1.0f);
}

}  // namespace
