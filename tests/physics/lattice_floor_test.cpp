// The cold floor of D2Q49. Populations f >= 0 with mean velocity u have, per
// axis, a second moment about u of at least rho f (1 - f), f the fractional part
// of that component, so a state has an equilibrium only above
// T = (fx (1 - fx) + fy (1 - fy)) / 2. At the velocities below (their floors
// written out by hand) both constant-weight solvers end in NaN multipliers just
// below the floor, from the Maxwellian (the start and the restart) and from
// zero, and just above it end on the state's moments; the state check's bounds
// put each state on its side.

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#include "lattice_state.h"
#include "physics/model/equilibrium/equilibrium_function.h"
#include "physics/model/equilibrium/equilibrium_fused.h"
#include "physics/model/equilibrium/equilibrium_generic.h"
#include "physics/model/equilibrium/maxwellian_restart.h"
#include "physics/model/generics/cell_fault.h"
#include "physics/model/generics/multipliers.h"

namespace {

using physics_test::CellPlanes;
using physics_test::Start;
using physics_test::State;
using physics_test::startFrom;
using physics_test::equilibriumMoments;
using physics_test::propertiesOf;

struct FloorCase {
    double ux, uy;
    double floor;  // (fx (1 - fx) + fy (1 - fy)) / 2, by hand
};

const FloorCase floor_cases[] = {
    {0.5, 0.0, 0.125},
    {0.5, 0.5, 0.25},
    {1.5, 0.5, 0.25},
    {1.3, 0.4, (0.3 * 0.7 + 0.4 * 0.6) / 2},  // 0.225
};

// How far from the floor the rows sit.
constexpr double kOffset = 0.005;

template <class T>
std::string describe(const FloorCase& c, double temperature, Start start)
{
    std::ostringstream os;
    os << (sizeof(T) == 4 ? "float" : "double") << " u (" << c.ux << ", " << c.uy << ") T " << temperature
       << (start == Start::Zero ? " from zero" : " from the Maxwellian");
    return os.str();
}

// Relative agreement of the moments above the floor: what every other state
// the solvers reach holds to.
template <class T>
double momentTolerance()
{
    return std::is_same_v<T, float> ? 1e-5 : 1e-12;
}

template <class T>
void expectMoments(const T (&feq)[49], const State& s)
{
    const auto m = equilibriumMoments(feq, s.T);
    const double tol = momentTolerance<T>();
    const double E = s.rho * (s.ux * s.ux + s.uy * s.uy) + 2 * CV_DEVICE * s.rho * s.T;
    const double jscale = s.rho * std::sqrt(s.T + s.ux * s.ux + s.uy * s.uy);
    EXPECT_NEAR(static_cast<double>(m.rho), s.rho, tol * s.rho);
    EXPECT_NEAR(static_cast<double>(m.jx), s.rho * s.ux, tol * jscale);
    EXPECT_NEAR(static_cast<double>(m.jy), s.rho * s.uy, tol * jscale);
    EXPECT_NEAR(static_cast<double>(m.E), E, tol * E);
}

template <class T>
class LatticeFloor : public ::testing::Test {};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(LatticeFloor, Precisions);

TYPED_TEST(LatticeFloor, TheFormulaGivesTheFloorsByHand)
{
    for (const FloorCase& c : floor_cases) {
        EXPECT_NEAR(Pipeline2D::latticeTemperatureFloor(c.ux, c.uy), c.floor, 1e-12) << c.ux << ", " << c.uy;
        // Whole velocities, either sign, hold every positive temperature.
        EXPECT_EQ(Pipeline2D::latticeTemperatureFloor(std::floor(c.ux), -std::ceil(c.uy)), 0.0);
    }
    EXPECT_NEAR(Pipeline2D::latticeTemperatureFloor(-0.5, 2.5), 0.25, 1e-12);
}

TYPED_TEST(LatticeFloor, SolvesFailBelowAndHoldTheMomentsAbove)
{
    using T = TypeParam;
    using T4 = std::conditional_t<sizeof(T) == 4, float4, double4>;
    for (const FloorCase& c : floor_cases) {
        for (bool above : {false, true}) {
            // The state as the cell holds it, in the run's precision.
            const State s{1.0, static_cast<double>(static_cast<T>(c.ux)), static_cast<double>(static_cast<T>(c.uy)),
                          static_cast<double>(static_cast<T>(c.floor + (above ? kOffset : -kOffset)))};
            EXPECT_EQ(Pipeline2D::latticeLimit(s.ux, s.uy, s.T),
                      above ? Pipeline2D::LatticeLimit::None : Pipeline2D::LatticeLimit::Cold);
            for (Start start : {Start::Maxwellian, Start::Zero}) {
                SCOPED_TRACE(describe<T>(c, s.T, start));
                const auto p = propertiesOf<T>(s);
                CellPlanes<T> cell;
                for (int i = 0; i < 49; ++i) cell.values[i] = static_cast<T>(Pipeline2D::FP64::ws[i]);
                T l[4], f[49], feq[49];
                startFrom(start, s, l);
                Pipeline2D::equilibriumGenericDualFused<T, T, T4, 49, 8, false>(l, p, cell.planes, 0, f, feq);
                bool failed = false;
                for (T v : l) failed = failed || std::isnan(v);
                EXPECT_EQ(failed, !above) << "fused";
                if (above) expectMoments(feq, s);

                startFrom(start, s, l);
                Pipeline2D::equilibriumGenericDual<T, T, 49, false>(l, p, 0);
                failed = false;
                for (T v : l) failed = failed || std::isnan(v);
                EXPECT_EQ(failed, !above) << "plain";
                if (above) {
                    for (int i = 0; i < 49; ++i) feq[i] = Pipeline2D::_equilibriumFunction(l, p, i);
                    expectMoments(feq, s);
                }
            }
        }
    }
}

// The other bounds of the lattice: |u|^2 + 2T below 18, each component below 3.
TEST(LatticeLimit, NamesTheBoundAStatePasses)
{
    using Pipeline2D::LatticeLimit;
    EXPECT_EQ(Pipeline2D::latticeLimit(0.0, 0.0, 8.95), LatticeLimit::None);
    EXPECT_EQ(Pipeline2D::latticeLimit(0.0, 0.0, 9.0), LatticeLimit::Energy);
    EXPECT_EQ(Pipeline2D::latticeLimit(2.0, 1.0, 6.6), LatticeLimit::Energy);
    EXPECT_EQ(Pipeline2D::latticeLimit(2.0, 1.0, 6.4), LatticeLimit::None);
    EXPECT_EQ(Pipeline2D::latticeLimit(-3.0, 0.0, 0.5), LatticeLimit::Speed);
    EXPECT_EQ(Pipeline2D::latticeLimit(0.2, 3.2, 0.5), LatticeLimit::Speed);
    EXPECT_EQ(Pipeline2D::latticeLimit(2.9, 0.0, 0.2), LatticeLimit::None);
    EXPECT_EQ(Pipeline2D::latticeLimit(0.5, 0.0, 0.125), LatticeLimit::Cold);  // at the floor: none either
    EXPECT_EQ(Pipeline2D::latticeLimit(1.0, -2.0, 0.001), LatticeLimit::None);
}

// The stored multipliers' NaN test reads the half-precision bits as stored:
// NaN stays NaN, infinities (values beyond the half range) are no failure.
TEST(StoredMultipliers, NaNOnlyWhereASolveFailed)
{
    const auto halves = [](unsigned h0, unsigned h1, unsigned h2, unsigned h3) {
        return static_cast<unsigned long long>(h0) | static_cast<unsigned long long>(h1) << 16 |
               static_cast<unsigned long long>(h2) << 32 | static_cast<unsigned long long>(h3) << 48;
    };
    EXPECT_FALSE(Pipeline2D::storedMultipliersNaN(halves(0x3C00u, 0xBC00u, 0x0000u, 0x8001u)));
    EXPECT_FALSE(Pipeline2D::storedMultipliersNaN(halves(0x7C00u, 0xFC00u, 0x7BFFu, 0x0400u)));  // +-inf, max
    for (int k = 0; k < 4; ++k) {
        unsigned h[4] = {0x3C00u, 0x3C00u, 0x3C00u, 0x3C00u};
        h[k] = k % 2 ? 0xFE00u : 0x7E00u;
        EXPECT_TRUE(Pipeline2D::storedMultipliersNaN(halves(h[0], h[1], h[2], h[3]))) << k;
    }
    // Through the stores the kernels make: float planes 0 and 1, the double word.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int k = 0; k < 5; ++k) {
        float lf[4] = {-3.5f, 1.25f, 0.0f, 70000.0f};  // the last beyond the half range
        double ld[4] = {-3.5, 1.25, 0.0, -70000.0};
        if (k < 4) lf[k] = nan, ld[k] = nan;
        float planes_f[2];
        double plane_d[1];
        setMultipliers(planes_f, lf, 0, 1);
        setMultipliers(plane_d, ld, 0, 1);
        std::uint32_t w[2];
        std::memcpy(w, planes_f, sizeof w);
        unsigned long long word = 0;
        std::memcpy(&word, plane_d, sizeof word);
        EXPECT_EQ(Pipeline2D::storedMultipliersNaN(w[0] | static_cast<unsigned long long>(w[1]) << 32), k < 4) << k;
        EXPECT_EQ(Pipeline2D::storedMultipliersNaN(word), k < 4) << k;
    }
}

}  // namespace
