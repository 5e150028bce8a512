// Moments of a D2Q49 cell from its populations, in the population-array and
// the staged layouts.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "config/solver_typedefs.h"
#include "physics/model/constants/device_constants.h"
#include "physics/model/constants/lattice_tables.h"
#include "physics/model/constants/reference_temperatures.h"
#include "physics/model/generics/moments.h"
#include "physics/model/generics/moments_single.h"
#include "platform/cpu/executor.h"

namespace {

// Plane i, cell x lives at index i * kN + x. Cell 0 stays zero throughout.
constexpr std::int64_t kN = 3;     // cells per plane
constexpr std::int64_t kCell = 1;  // the cell under test
// This cell holds twice the weights, so a read from the wrong cell changes the moments visibly.
constexpr std::int64_t kOther = 2;

template <class T>
class Moments : public ::testing::Test {
protected:
    using T4 = std::conditional_t<sizeof(T) == 4, float4, double4>;
    // 98 planes: f_i = w_i (cell kCell), 2 w_i (cell kOther); g = 0.
    std::vector<T> planes = std::vector<T>(98 * kN, T(0));
    // dist points at the same storage as the plane pointers, so the array-layout and staged
    // getters read identical values.
    Variables<T4, T4> vars;
    const T* f_planes[49];
    const T* g_planes[49];

    void SetUp() override
    {
        // The FP32 or FP64 weight table is chosen by T.
        const auto& ws = PrecisionTraits<T>::ws();
        for (int i = 0; i < 49; ++i) {
            planes[i * kN + kCell] = ws[i];
            planes[i * kN + kOther] = 2 * ws[i];
            f_planes[i] = &planes[i * kN];
            // The g planes are 49 to 97, all zero.
            g_planes[i] = &planes[(49 + i) * kN];
        }
        vars.dist.data = reinterpret_cast<T4*>(planes.data());
    }
};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(Moments, Precisions);

// With f = w and g = 0: rho = 1, u = 0, T = sum w |c|^2 / (2 CV) = 2 T0 / (2 CV).
TYPED_TEST(Moments, WeightsGiveTheReferenceMomentsInBothLayouts)
{
    using T = TypeParam;
    // The sum of w |c|^2 is 2 T0, which is also E for rho = 1 and u = 0. With CV_DEVICE = 2.5 this
    // gives T = 2 T0 / 5.
    const double T_expected = 2 * Pipeline2D::REFERENCE_TEMPERATURE / (2 * CV_DEVICE);
    // The float table holds the weights rounded to float: about 1e-6 in the moments.
    const double tol = sizeof(T) == 4 ? 4e-6 : 8 * std::numeric_limits<T>::epsilon();
    Properties<T> a{}, b{};
    Pipeline2D::getCellPropertiesDual(&this->vars, a, kCell, kN);
    // This is the staged getter with explicit template arguments. With the last argument true it
    // also traps on NaN, as DebugStagedMomentsStopOnNaN checks.
    Pipeline2D::getCellPropertiesDual<T, typename TestFixture::T4, 49, 8, true>(this->f_planes, this->g_planes,
                                                                               nullptr, b, kCell);
    for (const auto& p : {a, b}) {
        EXPECT_NEAR(p.density, 1.0, tol);
        EXPECT_NEAR(p.ux, 0.0, tol);
        EXPECT_NEAR(p.uy, 0.0, tol);
        EXPECT_NEAR(p.temperature, T_expected, tol);
        EXPECT_NEAR(p.energy, 2 * Pipeline2D::REFERENCE_TEMPERATURE, tol);
    }
}

TYPED_TEST(Moments, ShiftedCopyLeavesTheMomentsAlone)
{
    using T = TypeParam;
    // p starts from arbitrary values. The shifted dual copy must copy f and g for cell kOther and
    // leave p as it was.
    Properties<T> p{T(5), T(6), T(7), T(8), T(9)};
    T f[49], g[49];
    Pipeline2D::getCellProperties_shiftedDual(&this->vars, p, kOther, kN, f, g);
    for (int i = 0; i < 49; ++i) {
        // The comparison is exact: the populations are copied, not recomputed.
        EXPECT_EQ(f[i], 2 * PrecisionTraits<T>::ws()[i]);
        EXPECT_EQ(g[i], T(0));
    }
    EXPECT_EQ(p.density, T(5));
    EXPECT_EQ(p.energy, T(9));
}

TYPED_TEST(Moments, DebugStagedMomentsStopOnNaN)
{
    using T = TypeParam;
    // Plane 7 of the cell under test becomes NaN. Both the staged debug getter and the
    // array-layout getter must raise DeviceTrap from the CPU executor.
    this->planes[7 * kN + kCell] = std::numeric_limits<T>::quiet_NaN();
    Properties<T> p{};
    EXPECT_THROW((Pipeline2D::getCellPropertiesDual<T, typename TestFixture::T4, 49, 8, true>(
                     this->f_planes, this->g_planes, nullptr, p, kCell)),
                 platform::cpu::DeviceTrap);
    T f[49];
    EXPECT_THROW(Pipeline2D::getCellProperties(f, this->vars.dist, p, kCell, kN), platform::cpu::DeviceTrap);
}

TYPED_TEST(Moments, SinglePopulationMomentsCopyThePopulations)
{
    using T = TypeParam;
    Properties<T> p{};
    T f[49];
    // The single-population shifted getter both fills p and copies f. With populations 2w the
    // density is 2 and the energy is 4 T0. The tolerance is double the earlier one, because the
    // values are twice as large.
    Pipeline2D::getCellProperties_shifted(f, this->vars.dist, p, kOther, kN);
    const double tol = sizeof(T) == 4 ? 8e-6 : 16 * std::numeric_limits<T>::epsilon();
    EXPECT_NEAR(p.density, 2.0, tol);
    EXPECT_NEAR(p.energy, 4 * Pipeline2D::REFERENCE_TEMPERATURE, tol);
    for (int i = 0; i < 49; ++i) EXPECT_EQ(f[i], 2 * PrecisionTraits<T>::ws()[i]);
}

}  // namespace
