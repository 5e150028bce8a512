// Half-precision storage of the equilibrium multipliers in the field planes.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "physics/model/generics/multipliers.h"

namespace {

constexpr std::int64_t kN = 5;     // cells per plane
constexpr std::int64_t kCell = 3;  // the cell under test

template <class T>
class MultiplierStorage : public ::testing::Test {
protected:
    // These are two planes of kN entries each. Float multipliers use both planes, while double
    // multipliers use plane 0 only.
    std::vector<T> planes = std::vector<T>(2 * kN, T(0));
};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(MultiplierStorage, Precisions);

TYPED_TEST(MultiplierStorage, RepresentableValuesRoundTripExactly)
{
    using T = TypeParam;
    // Each value is exact in half precision, so the round trip must be bitwise equal.
    const T l[4] = {T(0.5), T(-1), T(2), T(-0.25)};
    setMultipliers(this->planes.data(), l, kCell, kN);
    T back[4];
    getMultipliers(this->planes.data(), back, kCell, kN);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(back[k], l[k]) << "multiplier " << k;
}

TYPED_TEST(MultiplierStorage, OutOfRangeBecomesInfinityAndNaNStaysNaN)
{
    using T = TypeParam;
    // 70000 lies beyond the largest half, 65504, so it saturates to infinity with its sign. 65504
    // itself comes back exactly.
    const T l[4] = {T(70000), T(-70000), std::numeric_limits<T>::quiet_NaN(), T(65504)};
    setMultipliers(this->planes.data(), l, kCell, kN);
    T back[4];
    getMultipliers(this->planes.data(), back, kCell, kN);
    EXPECT_EQ(back[0], std::numeric_limits<T>::infinity());
    EXPECT_EQ(back[1], -std::numeric_limits<T>::infinity());
    EXPECT_TRUE(std::isnan(back[2]));
    EXPECT_EQ(back[3], T(65504));  // the largest half
}

TYPED_TEST(MultiplierStorage, RoundsToTheNearestHalf)
{
    using T = TypeParam;
    // 1 + 2^-11 is halfway between 1 and 1 + 2^-10: ties go to the even 1.
    // 1 + 3 * 2^-12 is nearer to 1 + 2^-10.
    const T l[4] = {T(1) + std::ldexp(T(1), -11), T(1) + 3 * std::ldexp(T(1), -12), T(0.1), T(-3.14159)};
    setMultipliers(this->planes.data(), l, kCell, kN);
    T back[4];
    getMultipliers(this->planes.data(), back, kCell, kN);
    EXPECT_EQ(back[0], T(1));
    EXPECT_EQ(back[1], T(1) + std::ldexp(T(1), -10));
    // The tolerance of 2^-11 relative is half the spacing of halves relative to the leading bit,
    // so only nearest rounding passes.
    EXPECT_NEAR(back[2], T(0.1), T(0.1) * T(1.0 / 2048));
    EXPECT_NEAR(back[3], T(-3.14159), T(3.14159) * T(1.0 / 2048));
}

TYPED_TEST(MultiplierStorage, OnlyTheCellsOwnWordsAreWritten)
{
    using T = TypeParam;
    // A sentinel of 7 marks every entry, so any stray write shows up.
    for (auto& v : this->planes) v = T(7);
    const T l[4] = {T(1), T(2), T(3), T(4)};
    setMultipliers(this->planes.data(), l, kCell, kN);
    const int planes_used = sizeof(T) == 4 ? 2 : 1;
    for (std::int64_t i = 0; i < 2 * kN; ++i) {
        // Float owns entries kCell and kN + kCell (3 and 8), while double owns entry 3 only.
        const bool own = i % kN == kCell && i / kN < planes_used;
        if (!own) { EXPECT_EQ(this->planes[i], T(7)) << "entry " << i; }
    }
}

// Bit layout, read on the little-endian host: 0.5 = 0x3800, -1 = 0xBC00,
// 2 = 0x4000, -0.25 = 0xB400.
TEST(MultiplierStorageLayout, FloatHoldsTwoHalvesPerWordInPlanesZeroAndOne)
{
    std::vector<float> planes(2 * kN, 0.0f);
    const float l[4] = {0.5f, -1.0f, 2.0f, -0.25f};
    setMultipliers(planes.data(), l, kCell, kN);
    // Word kCell of plane 0 holds l[0] in its low 16 bits and l[1] in its high 16 bits. Plane 1
    // holds l[2] and l[3] in the same way.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(planes[kCell]), 0xBC003800u);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(planes[kN + kCell]), 0xB4004000u);
}

TEST(MultiplierStorageLayout, DoubleHoldsFourHalvesInOneWordOfPlaneZero)
{
    std::vector<double> planes(2 * kN, 0.0);
    const double l[4] = {0.5, -1.0, 2.0, -0.25};
    setMultipliers(planes.data(), l, kCell, kN);
    // The double word holds l[0] in bits 0-15 through to l[3] in bits 48-63.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(planes[kCell]), 0xB4004000BC003800ull);
    // Plane 1 stays at its initial zero.
    EXPECT_EQ(planes[kN + kCell], 0.0);
}

TEST(MultiplierStorageLayout, DoubleRoundsThroughFloatFirst)
{
    // 1 + 2^-11 + 2^-40 lies above the half tie, but rounds to float as the tie
    // 1 + 2^-11 (float keeps 23 bits), which then rounds to the even 1.
    std::vector<double> planes(2 * kN, 0.0);
    const double l[4] = {1.0 + std::ldexp(1.0, -11) + std::ldexp(1.0, -40), 0.0, 0.0, 0.0};
    setMultipliers(planes.data(), l, kCell, kN);
    double back[4];
    getMultipliers(planes.data(), back, kCell, kN);
    // A direct round to half would give 1 + 2^-10, so getting 1 shows the float step comes first.
    EXPECT_EQ(back[0], 1.0);
}

}  // namespace
