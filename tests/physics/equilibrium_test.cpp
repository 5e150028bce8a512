// The maximum-entropy equilibrium of D2Q49: Newton solvers with constant and
// per-cell weights, against the moments they must reproduce.

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "lattice_state.h"
#include "physics/model/constants/reference_temperatures.h"
#include "physics/model/constants/weight_rule.h"
#include "physics/model/equilibrium/cell_weight_temperature.h"
#include "physics/model/equilibrium/equilibrium_function.h"
#include "physics/model/equilibrium/equilibrium_fused.h"
#include "physics/model/equilibrium/equilibrium_generic.h"
#include "physics/model/equilibrium/maxwellian_restart.h"
#include "physics/model/equilibrium/newton_system.h"
#include "physics/model/generics/multipliers.h"
#include "physics/model/linalg/step_norm.h"
#include "platform/cpu/executor.h"

namespace {

using physics_test::CellPlanes;
using physics_test::Start;
using physics_test::State;
using physics_test::startFrom;
using physics_test::WeightRows;
using physics_test::equilibriumMoments;
using physics_test::propertiesOf;

constexpr double kT0 = Pipeline2D::REFERENCE_TEMPERATURE;

template <class T>
struct Tolerance;
// Relative agreement of the equilibrium moments with their targets.
template <>
struct Tolerance<float> {
    static constexpr double moments = 1e-5;
};
template <>
struct Tolerance<double> {
    static constexpr double moments = 1e-12;
};

std::string describe(const State& s)
{
    std::ostringstream os;
    os << "rho " << s.rho << " u (" << s.ux << ", " << s.uy << ") T " << s.T;
    return os.str();
}

// rho in {0.125, 1, 8}, |u| in {0, 0.5, 1} along a direction with both
// components, T in {0.5, T0, 1}.
std::vector<State> stateTable()
{
    std::vector<State> states;
    const double cs = std::cos(0.5), sn = std::sin(0.5);
    for (double rho : {0.125, 1.0, 8.0}) {
        for (double speed : {0.0, 0.5, 1.0}) {
            for (double T : {0.5, kT0, 1.0}) states.push_back({rho, speed * cs, speed * sn, T});
        }
    }
    return states;
}

template <class T>
void expectMomentsMatch(const T (&feq)[49], const State& s)
{
    const auto m = equilibriumMoments(feq, s.T);
    const double tol = Tolerance<T>::moments;
    const double E = s.rho * (s.ux * s.ux + s.uy * s.uy) + 2 * CV_DEVICE * s.rho * s.T;
    // Momentum is compared on the scale of rho times the thermal speed.
    const double jscale = s.rho * std::sqrt(s.T + s.ux * s.ux + s.uy * s.uy);
    EXPECT_NEAR(static_cast<double>(m.rho), s.rho, tol * s.rho) << describe(s);
    EXPECT_NEAR(static_cast<double>(m.jx), s.rho * s.ux, tol * jscale) << describe(s);
    EXPECT_NEAR(static_cast<double>(m.jy), s.rho * s.uy, tol * jscale) << describe(s);
    EXPECT_NEAR(static_cast<double>(m.E), E, tol * E) << describe(s);
}

// Populations of a cell that is not at equilibrium: the reference weights times
// the density.
template <class T>
void fillNonEquilibrium(CellPlanes<T>& cell, double rho)
{
    for (int i = 0; i < 49; ++i) cell.values[i] = static_cast<T>(rho * Pipeline2D::FP64::ws[i]);
}

template <class T>
Vec3<T> solveFused(T (&l)[4], const State& s, T (&f)[49], T (&feq)[49], CellPlanes<T>& cell)
{
    const auto p = propertiesOf<T>(s);
    using T4 = std::conditional_t<sizeof(T) == 4, float4, double4>;
    return Pipeline2D::equilibriumGenericDualFused<T, T, T4, 49, 8, false>(l, p, cell.planes, 0, f, feq);
}

template <class T>
class Equilibrium : public ::testing::Test {};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(Equilibrium, Precisions);

TYPED_TEST(Equilibrium, FusedSolverReproducesTheMomentsOfEveryState)
{
    using T = TypeParam;
    for (const State& s : stateTable()) {
        CellPlanes<T> cell;
        fillNonEquilibrium(cell, s.rho);
        T l[4] = {0, 0, 0, 0}, f[49], feq[49];
        const auto result = solveFused(l, s, f, feq, cell);
        EXPECT_LT(result.z, T(Pipeline2D::FUSED_CAP_CONSTANT_WEIGHTS)) << describe(s);
        expectMomentsMatch(feq, s);
    }
}

TYPED_TEST(Equilibrium, PlainSolverReproducesTheMomentsOfEveryState)
{
    using T = TypeParam;
    for (const State& s : stateTable()) {
        T l[4] = {0, 0, 0, 0};
        const auto p = propertiesOf<T>(s);
        const int it = Pipeline2D::equilibriumGenericDual<T, T, 49, false>(l, p, 0);
        EXPECT_LT(it, Pipeline2D::GENERIC_CAP_CONSTANT_WEIGHTS) << describe(s);
        T feq[49];
        for (int i = 0; i < 49; ++i) feq[i] = Pipeline2D::_equilibriumFunction(l, p, i);
        expectMomentsMatch(feq, s);
    }
}

TYPED_TEST(Equilibrium, ReferenceStateHasZeroMultipliers)
{
    using T = TypeParam;
    const State s{1.0, 0.0, 0.0, kT0};
    CellPlanes<T> cell;
    fillNonEquilibrium(cell, 1.0);
    T l[4] = {0, 0, 0, 0}, f[49], feq[49];
    // The fused solver applies the step that passes the tolerance: the
    // multipliers are zero up to that one step (the table's moments are exact
    // only to rounding).
    const auto result = solveFused(l, s, f, feq, cell);
    EXPECT_EQ(result.z, T(0));
    for (int k = 0; k < 4; ++k) EXPECT_LT(std::fabs(l[k]), PrecisionTraits<T>::equilibrium_tolerance) << k;

    // The plain solver does not apply the converging step: l1..l3 exactly
    // zero; l0 carries the rounding of the table's weights, whose sum is 1
    // only to that rounding, so that the equilibrium's density is the cell's.
    T lp[4] = {0, 0, 0, 0};
    EXPECT_EQ((Pipeline2D::equilibriumGenericDual<T, T, 49, false>(lp, propertiesOf<T>(s), 0)), 0);
    EXPECT_LE(std::fabs(lp[0]), 4 * std::numeric_limits<T>::epsilon());
    for (int k = 1; k < 4; ++k) EXPECT_EQ(lp[k], T(0)) << "multiplier " << k;
}

TYPED_TEST(Equilibrium, ReversingTheVelocityFlipsTheVelocityMultipliers)
{
    using T = TypeParam;
    const State s{1.3, 0.4, -0.2, 0.8};
    const State r{1.3, -0.4, 0.2, 0.8};
    T ls[4] = {0, 0, 0, 0}, lr[4] = {0, 0, 0, 0};
    Pipeline2D::equilibriumGenericDual<T, T, 49, false>(ls, propertiesOf<T>(s), 0);
    Pipeline2D::equilibriumGenericDual<T, T, 49, false>(lr, propertiesOf<T>(r), 0);
    const T tol = T(100) * std::numeric_limits<T>::epsilon();
    EXPECT_GT(std::fabs(ls[1]), T(0.1));
    EXPECT_NEAR(lr[1], -ls[1], tol);
    EXPECT_NEAR(lr[2], -ls[2], tol);
    EXPECT_NEAR(lr[0], ls[0], tol);
    EXPECT_NEAR(lr[3], ls[3], tol);
}

TYPED_TEST(Equilibrium, WarmStartFromStoredMultipliersNeedsFewerIterations)
{
    using T = TypeParam;
    // A cell after one step: the state moved slightly, the previous multipliers
    // come back from their half-precision storage.
    const State before{1.2, 0.3, 0.1, 0.75};
    const State after{1.201, 0.302, 0.099, 0.751};
    CellPlanes<T> cell;
    fillNonEquilibrium(cell, after.rho);
    T l_prev[4] = {0, 0, 0, 0}, f[49], feq[49];
    solveFused(l_prev, before, f, feq, cell);

    std::vector<T> fields(2, T(0));
    setMultipliers(fields.data(), l_prev, 0, 1);
    T warm[4];
    getMultipliers(fields.data(), warm, 0, 1);
    const auto warm_result = solveFused(warm, after, f, feq, cell);
    expectMomentsMatch(feq, after);

    T cold[4] = {0, 0, 0, 0};
    const auto cold_result = solveFused(cold, after, f, feq, cell);
    EXPECT_LT(warm_result.z, cold_result.z);
}

TYPED_TEST(Equilibrium, FusedSolverRecoversFromANaNStep)
{
    using T = TypeParam;
    const State s{2.0, 0.6, -0.3, 0.9};
    CellPlanes<T> cell;
    fillNonEquilibrium(cell, s.rho);
    // A warm start far outside the range of exp: the first step is NaN.
    T l[4] = {0, 0, 0, T(60)}, f[49], feq[49];
    const auto result = solveFused(l, s, f, feq, cell);
    EXPECT_LT(result.z, T(Pipeline2D::FUSED_CAP_CONSTANT_WEIGHTS));
    expectMomentsMatch(feq, s);
}

TYPED_TEST(Equilibrium, MaxwellianRestartStartsNextToTheAnswer)
{
    using T = TypeParam;
    // The Maxwellian of the state, relative to the reference weights: its
    // moments are close to the targets, and exactly zero at the reference.
    for (const State& s : {State{1.0, 0.0, 0.0, kT0}, State{0.5, 0.3, -0.2, 0.6}, State{4.0, -0.5, 0.4, 0.9}}) {
        T l[4];
        Pipeline2D::maxwellianRestart(l, propertiesOf<T>(s));
        T feq[49];
        const auto p = propertiesOf<T>(s);
        for (int i = 0; i < 49; ++i) feq[i] = Pipeline2D::_equilibriumFunction(l, p, i);
        const auto m = equilibriumMoments(feq, s.T);
        const double E = s.rho * (s.ux * s.ux + s.uy * s.uy) + 2 * CV_DEVICE * s.rho * s.T;
        EXPECT_NEAR(static_cast<double>(m.rho), s.rho, 0.02 * s.rho) << describe(s);
        EXPECT_NEAR(static_cast<double>(m.jx), s.rho * s.ux, 0.02 * s.rho) << describe(s);
        EXPECT_NEAR(static_cast<double>(m.jy), s.rho * s.uy, 0.02 * s.rho) << describe(s);
        EXPECT_NEAR(static_cast<double>(m.E), E, 0.02 * E) << describe(s);
    }
    T l[4];
    Pipeline2D::maxwellianRestart(l, propertiesOf<T>(State{1.0, 0.0, 0.0, kT0}));
    for (int k = 0; k < 4; ++k) EXPECT_EQ(l[k], T(0)) << "multiplier " << k;
}

TYPED_TEST(Equilibrium, FusedSolverBoundsTheRelaxation)
{
    using T = TypeParam;
    const State s{1.0, 0.2, 0.1, 0.7};
    CellPlanes<T> cell;
    // Populations off equilibrium in both directions.
    for (int i = 0; i < 49; ++i) {
        cell.values[i] = static_cast<T>(Pipeline2D::FP64::ws[i] * (1.0 + 0.3 * std::sin(1.7 * i)));
    }
    T l[4] = {0, 0, 0, 0}, f[49], feq[49];
    const auto result = solveFused(l, s, f, feq, cell);
    // Independent bound: the largest alpha with f + alpha (f_eq - f) >= 0, and the
    // largest |f / f_eq - 1|.
    double alpha_max = 1e9, deviation = 0;
    for (int i = 0; i < 49; ++i) {
        EXPECT_EQ(f[i], cell.values[i]);
        const double fi = f[i], fe = feq[i];
        if (fe < fi) alpha_max = std::min(alpha_max, fi / (fi - fe));
        deviation = std::max(deviation, std::fabs(fi / fe - 1));
    }
    const double rel = sizeof(T) == 4 ? 1e-3 : 1e-6;  // the reciprocal is single precision
    EXPECT_NEAR(static_cast<double>(result.x), 0.999 * alpha_max, rel * alpha_max);
    EXPECT_NEAR(static_cast<double>(result.y), deviation, rel * deviation);
}

TYPED_TEST(Equilibrium, FusedSolverThatFailsLeavesNaNAndDefinedBounds)
{
    using T = TypeParam;
    // A negative density has no equilibrium: the solve and its restart fail.
    const State s{-1.0, 0.0, 0.0, 0.7};
    CellPlanes<T> cell;
    fillNonEquilibrium(cell, 1.0);
    T l[4] = {0, 0, 0, 0}, f[49], feq[49];
    for (auto& v : feq) v = T(12345);
    const auto result = solveFused(l, s, f, feq, cell);
    EXPECT_LT(result.z, T(2 * Pipeline2D::FUSED_CAP_CONSTANT_WEIGHTS));
    for (int k = 0; k < 4; ++k) EXPECT_TRUE(std::isnan(l[k])) << "multiplier " << k;
    for (int i = 0; i < 49; ++i) EXPECT_TRUE(std::isnan(feq[i])) << "velocity " << i;
    EXPECT_EQ(result.x, static_cast<T>(0.999f) * T(1e9));
    EXPECT_EQ(result.y, T(0));
}

// Hot states, from the zero multipliers and from the Maxwellian. From zero the
// double solve of (0.5, 0, 1.826) wanders to the cap without producing NaN,
// and full steps from the Maxwellian overshoot for states hotter than about 4
// (to NaN); both solvers must still end on the moments. Every state has
// |u|^2 + 2T below 18, the largest |c|^2 of the lattice.
template <class T>
int solvePlain(T (&l)[4], const State& s, T (&feq)[49])
{
    const auto p = propertiesOf<T>(s);
    const int it = Pipeline2D::equilibriumGenericDual<T, T, 49, false>(l, p, 0);
    for (int i = 0; i < 49; ++i) feq[i] = Pipeline2D::_equilibriumFunction(l, p, i);
    return it;
}

TYPED_TEST(Equilibrium, ConstantWeightSolversReachHotStatesFromEitherStart)
{
    using T = TypeParam;
    const State states[] = {{0.5, 0.0, 0.0, 1.826}, {1.0, 0.0, 0.0, 1.6}, {0.5, 0.0, 0.0, 2.2},
                            {1.0, 1.0, 0.0, 4.0},   {1.0, 0.0, 0.0, 5.0}, {1.0, 0.5, 0.3, 6.0},
                            {1.0, 2.0, 0.0, 6.0},   {1.0, 1.0, 0.0, 8.0}, {1.0, 0.0, 0.0, 8.5}};
    for (const State& s : states) {
        for (Start start : {Start::Zero, Start::Maxwellian}) {
            SCOPED_TRACE(describe(s) + (start == Start::Zero ? " from zero" : " from the Maxwellian"));
            CellPlanes<T> cell;
            fillNonEquilibrium(cell, s.rho);
            T l[4], f[49], feq[49];
            startFrom(start, s, l);
            const auto result = solveFused(l, s, f, feq, cell);
            EXPECT_LT(result.z, T(2 * Pipeline2D::FUSED_CAP_CONSTANT_WEIGHTS));
            expectMomentsMatch(feq, s);
            startFrom(start, s, l);
            EXPECT_LT(solvePlain(l, s, feq), 2 * Pipeline2D::GENERIC_CAP_CONSTANT_WEIGHTS);
            expectMomentsMatch(feq, s);
        }
    }
}

// No populations f >= 0 on the lattice have sum f |c|^2 >= 18 sum f, so a state
// with |u|^2 + 2T >= 18 has no equilibrium: both solvers leave NaN multipliers
// rather than any they did not converge to.
TYPED_TEST(Equilibrium, ConstantWeightSolversLeaveNaNBeyondTheLattice)
{
    using T = TypeParam;
    const State states[] = {{1.0, 0.0, 0.0, 9.2}, {1.0, 2.0, 0.0, 7.2}, {0.5, 0.0, 3.0, 4.6}};
    for (const State& s : states) {
        for (Start start : {Start::Zero, Start::Maxwellian}) {
            SCOPED_TRACE(describe(s) + (start == Start::Zero ? " from zero" : " from the Maxwellian"));
            CellPlanes<T> cell;
            fillNonEquilibrium(cell, s.rho);
            T l[4], f[49], feq[49];
            startFrom(start, s, l);
            solveFused(l, s, f, feq, cell);
            for (int k = 0; k < 4; ++k) EXPECT_TRUE(std::isnan(l[k])) << "fused, multiplier " << k;
            startFrom(start, s, l);
            solvePlain(l, s, feq);
            for (int k = 0; k < 4; ++k) EXPECT_TRUE(std::isnan(l[k])) << "plain, multiplier " << k;
        }
    }
}

// Very cold states at whole lattice velocities: their Maxwellian is narrower
// than the lattice's spacing, so the restart from it meets a singular Newton
// matrix and ends in NaN within a few steps; the try from zero after it
// reaches them, or, where its unit steps stall in float above the round-off
// floor through the cap (density 0.3 at (0, -2) and 1 at (2, 1), both at T
// 0.005), the try from the density with full steps. Each solve starts from
// multipliers whose first step is not finite, so that the warm start runs away.
TYPED_TEST(Equilibrium, ConstantWeightSolversReachVeryColdStatesAtWholeVelocities)
{
    using T = TypeParam;
    const State states[] = {{1.0, 0.0, 0.0, 0.01},  {1.0, 1.0, 0.0, 0.03},  {1.0, 1.0, 0.0, 0.01},
                            {1.0, 2.0, 0.0, 0.03},  {1.0, 2.0, 0.0, 0.01},  {1.0, 1.0, 1.0, 0.01},
                            {0.5, 0.0, -1.0, 0.02}, {2.0, -2.0, 1.0, 0.02}, {0.3, 0.0, -2.0, 0.005},
                            {1.0, 2.0, 1.0, 0.005}};
    for (const State& s : states) {
        SCOPED_TRACE(describe(s));
        CellPlanes<T> cell;
        fillNonEquilibrium(cell, s.rho);
        T l[4] = {0, 0, 0, T(60)}, f[49], feq[49];
        solveFused(l, s, f, feq, cell);
        for (int k = 0; k < 4; ++k) ASSERT_FALSE(std::isnan(l[k])) << "fused, multiplier " << k;
        expectMomentsMatch(feq, s);
        T lp[4] = {0, 0, 0, T(60)};
        solvePlain(lp, s, feq);
        for (int k = 0; k < 4; ++k) ASSERT_FALSE(std::isnan(lp[k])) << "plain, multiplier " << k;
        expectMomentsMatch(feq, s);
    }
}

// The restart of a solve that has run away starts from the state's Maxwellian,
// with steps held to unit length: from there hot states at rest (T 4 to 8) take
// about half the iterations they take from zero. The reference is such a solve
// done here; the fused solve may add only the few iterations of its runaway.
template <class T>
int unitStepsFromTheMaxwellian(const State& s)
{
    const auto p = propertiesOf<T>(s);
    const Pipeline2D::ConstantWeights<T> weights{};
    T l[4];
    Pipeline2D::maxwellianRestart(l, p);
    for (int it = 0; it < Pipeline2D::FUSED_CAP_CONSTANT_WEIGHTS; ++it) {
        T J[4][4], r[4], delta[4];
        Pipeline2D::newtonSystem<T, false>(l, p, weights, J, r);
        Pipeline2D::newtonStepSolve<T, false>(J, r, delta);
        const T norm = stepNorm(delta);
        const T step = norm > T(1) ? T(1) / norm : T(1);
        for (int k = 0; k < 4; ++k) l[k] += step * delta[k];
        if (norm < PrecisionTraits<T>::equilibrium_tolerance) return it;
    }
    return Pipeline2D::FUSED_CAP_CONSTANT_WEIGHTS;
}

TYPED_TEST(Equilibrium, FusedSolverRestartsAHotStateFromItsMaxwellian)
{
    using T = TypeParam;
    for (double t : {4.0, 5.0, 6.0, 7.0, 8.0}) {
        const State s{1.0, 0.0, 0.0, t};
        const int reference = unitStepsFromTheMaxwellian<T>(s);
        ASSERT_LT(reference, 60) << describe(s);
        for (T l3 : {T(0), T(60)}) {  // from zero (full steps overflow), from a start whose first step is NaN
            SCOPED_TRACE(describe(s) + " from l3 = " + std::to_string(static_cast<double>(l3)));
            CellPlanes<T> cell;
            fillNonEquilibrium(cell, s.rho);
            T l[4] = {0, 0, 0, l3}, f[49], feq[49];
            const auto result = solveFused(l, s, f, feq, cell);
            expectMomentsMatch(feq, s);
            EXPECT_LE(result.z, T(reference + 5)) << "the Maxwellian's own solve takes " << reference;
        }
    }
}

// The decision at the cap: a try whose smallest step is 19 tolerances has
// stalled on round-off (it counts as converged), one whose smallest is 21
// tolerances has not (it restarts).
TYPED_TEST(Equilibrium, CapDecisionTakesStallsBelowTwentyTolerances)
{
    using T = TypeParam;
    const T tolerance = PrecisionTraits<T>::equilibrium_tolerance;
    EXPECT_TRUE(Pipeline2D::stalledOnRoundOff(T(19) * tolerance));
    EXPECT_FALSE(Pipeline2D::stalledOnRoundOff(T(21) * tolerance));
    EXPECT_FALSE(Pipeline2D::stalledOnRoundOff(std::numeric_limits<T>::infinity()));
    EXPECT_FALSE(Pipeline2D::stalledOnRoundOff(std::numeric_limits<T>::quiet_NaN()));
}

// At the cap, a try that stalled on round-off ends on the multipliers from
// which it took its smallest step, with their density, wherever that step
// fell among its steps; its last step's multipliers are another point of the
// band it wandered over.
TYPED_TEST(Equilibrium, StalledTryEndsOnTheMultipliersOfItsSmallestStep)
{
    using T = TypeParam;
    const T floor = PrecisionTraits<T>::equilibrium_round_off_floor;
    struct Steps {
        T norms[3];  // in units of the floor
        int smallest;
    };
    const Steps table[] = {{{0.4, 0.8, 0.9}, 0}, {{0.9, 0.3, 0.8}, 1}, {{0.9, 0.8, 0.5}, 2}};
    const auto cell = propertiesOf<T>(State{1.0, 0.0, 0.0, 0.7});
    for (const Steps& steps : table) {
        SCOPED_TRACE("smallest step " + std::to_string(steps.smallest));
        T l[4] = {0, 0, 0, 0};
        Pipeline2D::ConstantWeightTries<T> tries(l, 3);
        for (int k = 0; k < 3; ++k) {
            for (int m = 0; m < 4; ++m) l[m] = T(10 * (m + 1) + k);  // where step k starts
            tries.note(steps.norms[k] * floor, l, T(100 + k));
            for (T& v : l) v += T(0.5);  // the step
            const auto outcome = tries.afterStep(steps.norms[k] * floor, l, cell);
            ASSERT_EQ(outcome == Pipeline2D::TryOutcome::Done, k == 2) << "step " << k;
        }
        for (int m = 0; m < 4; ++m) EXPECT_EQ(l[m], T(10 * (m + 1) + steps.smallest)) << "multiplier " << m;
        EXPECT_EQ(tries.best_density, T(100 + steps.smallest));
    }
}

// Float near the lattice's limits, hot (|u|^2 + 2T from 17.6 to 17.94) and
// cold (within 0.005 of the coldest state the lattice holds at the velocity):
// the steps of a solve stall in a band reaching past the round-off floor, so
// that the last step at the cap lands above it as often as not. Solved as a
// run solves a cell, from its last multipliers stored as halves, with its
// state moving slightly from step to step, every solve ends on the cell's
// density to float's round-off, and on its momentum and energy within 5e-6 of
// their scale. (The stalled solves themselves end up to 3e-4 off, nearly all
// of it along l0, which keeping the density takes out. Measured: density
// 1.3e-7 fused, which scales f_eq, and 1.4e-6 plain, whose l0 of about -12
// at T 8.8 holds the density only to its own rounding, 5e-7; momentum and
// energy 1.6e-6.)
TEST(FloatEquilibrium, SolvesNearTheLatticesLimitsHoldTheMoments)
{
    const State states[] = {{1.0, 0.0, 0.0, 8.8},   {1.0, 0.0, 0.0, 8.9},  {1.0, 0.0, 0.0, 8.95},
                            {1.0, 0.0, 0.0, 8.97},  {1.0, 1.0, 0.0, 8.45}, {1.0, 1.5, 0.0, 0.13},
                            {1.0, 1.5, 0.0, 0.126}, {1.0, 1.5, 0.5, 0.251}};
    for (const State& s : states) {
        for (bool fused : {true, false}) {
            SCOPED_TRACE(describe(s) + (fused ? " fused" : " plain"));
            float l[4];
            Pipeline2D::maxwellianRestart(l, propertiesOf<float>(s));
            std::vector<float> stored(2, 0.0f);
            double worst_density = 0, worst = 0;
            for (int step = 0; step < 30; ++step) {
                State now = s;
                now.T *= 1 + 1e-6 * ((7 * step) % 5 - 2);
                setMultipliers(stored.data(), l, 0, 1);
                getMultipliers(stored.data(), l, 0, 1);
                float feq[49];
                if (fused) {
                    CellPlanes<float> cell;
                    fillNonEquilibrium(cell, now.rho);
                    float f[49];
                    solveFused(l, now, f, feq, cell);
                } else {
                    solvePlain(l, now, feq);
                }
                ASSERT_FALSE(std::isnan(l[0])) << "solve " << step;
                const auto m = equilibriumMoments(feq, now.T);
                const double E = now.rho * (now.ux * now.ux + now.uy * now.uy) + 2 * CV_DEVICE * now.rho * now.T;
                const double jscale = now.rho * std::sqrt(now.T + now.ux * now.ux + now.uy * now.uy);
                worst_density = std::max(worst_density, std::fabs(static_cast<double>(m.rho) / now.rho - 1));
                worst = std::max({worst, std::fabs(static_cast<double>(m.jx) - now.rho * now.ux) / jscale,
                                  std::fabs(static_cast<double>(m.jy) - now.rho * now.uy) / jscale,
                                  std::fabs(static_cast<double>(m.E) / E - 1)});
            }
            EXPECT_LT(worst_density, 2e-6);
            EXPECT_LT(worst, 5e-6) << "momentum, energy";
        }
    }
}

TYPED_TEST(Equilibrium, DebugInstanceAgreesAndStopsOnNaNMultipliers)
{
    using T = TypeParam;
    using T4 = std::conditional_t<sizeof(T) == 4, float4, double4>;
    const State s{1.1, 0.2, -0.1, 0.8};
    CellPlanes<T> cell;
    fillNonEquilibrium(cell, s.rho);
    T l[4] = {0, 0, 0, 0}, ld[4] = {0, 0, 0, 0}, f[49], feq[49], feqd[49];
    const auto p = propertiesOf<T>(s);
    const auto r = Pipeline2D::equilibriumGenericDualFused<T, T, T4, 49, 8, false>(l, p, cell.planes, 0, f, feq);
    const auto rd = Pipeline2D::equilibriumGenericDualFused<T, T, T4, 49, 8, true>(ld, p, cell.planes, 0, f, feqd);
    EXPECT_EQ(r.x, rd.x);
    EXPECT_EQ(r.z, rd.z);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(l[k], ld[k]);

    // No equilibrium for a negative density: the multipliers end as NaN.
    T bad[4] = {0, 0, 0, 0};
    EXPECT_THROW((Pipeline2D::equilibriumGenericDualFused<T, T, T4, 49, 8, true>(
                     bad, propertiesOf<T>(State{-1.0, 0.0, 0.0, 0.7}), cell.planes, 0, f, feqd)),
                 platform::cpu::DeviceTrap);
}

// The start of the per-cell-weight solvers, as the previous step of a kernel
// would leave it: the Maxwellian relative to the weights of the cell's own
// temperature (these solvers have no NaN recovery, so no cold start at rho = 8).
template <class T>
void maxwellianForCellWeights(T (&l)[4], const State& s)
{
    l[0] = static_cast<T>(std::log(s.rho) - (s.ux * s.ux + s.uy * s.uy) / (2 * s.T));
    l[1] = static_cast<T>(s.ux / s.T);
    l[2] = static_cast<T>(s.uy / s.T);
    l[3] = T(0);
}

TYPED_TEST(Equilibrium, CellWeightsFollowTheRule)
{
    using T = TypeParam;
    for (double t : {0.4, kT0, 1.0}) {
        const auto W = Pipeline2D::_getWeights(static_cast<T>(t));
        const auto ref = lattice::weightRule(t);
        const double tol = 4 * std::numeric_limits<T>::epsilon();
        EXPECT_NEAR(W.x, ref.w0, tol);
        EXPECT_NEAR(W.y, ref.w1, tol);
        EXPECT_NEAR(W.z, ref.w2, tol);
        EXPECT_NEAR(W.w, ref.w3, tol);
    }
}

TYPED_TEST(Equilibrium, CellWeightSolversReproduceTheMoments)
{
    using T = TypeParam;
    for (const State& s : stateTable()) {
        const WeightRows<T> rows(static_cast<T>(s.T), 5);
        CellPlanes<T> cell;
        fillNonEquilibrium(cell, s.rho);
        T l[4], f[49], feq[49];
        maxwellianForCellWeights(l, s);
        const auto p = propertiesOf<T>(s);
        using T4 = std::conditional_t<sizeof(T) == 4, float4, double4>;
        Pipeline2D::equilibriumGenericDualFused<T, T, T4, 49, 8, false>(l, p, cell.planes, 0, rows.w, rows.slot, f, feq);
        expectMomentsMatch(feq, s);
        if (s.ux == 0.0) {
            // At rest the weights of the cell's temperature are the equilibrium.
            EXPECT_NEAR(l[0], std::log(s.rho), 10 * Tolerance<T>::moments) << describe(s);
            EXPECT_NEAR(l[3], T(0), 10 * Tolerance<T>::moments) << describe(s);
        }
    }
}

// Only the populations that the move lowers bound the factor: with populations
// off equilibrium both ways, counting the rising ones too would put the bound
// below the largest factor that keeps every population non-negative.
TYPED_TEST(Equilibrium, CellWeightSolverBoundsTheRelaxationByTheFallingPopulations)
{
    using T = TypeParam;
    using T4 = std::conditional_t<sizeof(T) == 4, float4, double4>;
    for (double t : {0.5, kT0, 1.2}) {
        const State s{1.0, 0.2, 0.1, t};
        const WeightRows<T> rows(static_cast<T>(s.T), 5);
        const auto W = lattice::weightRule(t);
        CellPlanes<T> cell;
        for (int i = 0; i < 49; ++i) {
            const double w = W[static_cast<int>(std::fabs(Pipeline2D::FP64::e[i][0]))] *
                             W[static_cast<int>(std::fabs(Pipeline2D::FP64::e[i][1]))];
            cell.values[i] = static_cast<T>(w * (1.0 + 0.3 * std::sin(1.7 * i)));
        }
        T l[4], f[49], feq[49];
        maxwellianForCellWeights(l, s);
        const auto result = Pipeline2D::equilibriumGenericDualFused<T, T, T4, 49, 8, false>(
            l, propertiesOf<T>(s), cell.planes, 0, rows.w, rows.slot, f, feq);
        double alpha_max = 1e9, rising_limit = 1e9;
        for (int i = 0; i < 49; ++i) {
            const double fi = f[i], fe = feq[i];
            if (fe < fi) alpha_max = std::min(alpha_max, fi / (fi - fe));
            if (fe > fi) rising_limit = std::min(rising_limit, fi / (fe - fi));
        }
        ASSERT_LT(rising_limit, alpha_max) << "the case must tell the two rules apart";
        // Every population stays non-negative up to the bound.
        for (int i = 0; i < 49; ++i) {
            EXPECT_GE(static_cast<double>(f[i]) + static_cast<double>(result.x) * (feq[i] - f[i]), 0.0) << i;
        }
        const double rel = sizeof(T) == 4 ? 1e-3 : 1e-6;  // the reciprocal is single precision
        EXPECT_NEAR(static_cast<double>(result.x), 0.999 * alpha_max, rel * alpha_max) << "T " << t;
    }
}

// Next to a discontinuity in the first step a cell's state lies far from the
// multipliers its last state left (here the light side of a 20:1 tube, whose
// stored multipliers are those of rho 0.05 at rest, now carrying the state a
// step of the dense gas streamed in). Full Newton steps from there run away
// (NaN in float, the cap in double); the solve must still end on the moments.
TYPED_TEST(Equilibrium, CellWeightSolverRecoversFromAFarWarmStart)
{
    using T = TypeParam;
    using T4 = std::conditional_t<sizeof(T) == 4, float4, double4>;
    const State s{0.29858, 0.92342, 0.0, 0.63327};
    const WeightRows<T> rows(static_cast<T>(s.T), 5);
    CellPlanes<T> cell;
    fillNonEquilibrium(cell, s.rho);
    T l[4] = {static_cast<T>(std::log(0.05)), T(0), T(0), T(0)};
    T f[49], feq[49];
    Pipeline2D::equilibriumGenericDualFused<T, T, T4, 49, 8, false>(l, propertiesOf<T>(s), cell.planes, 0, rows.w,
                                                                    rows.slot, f, feq);
    expectMomentsMatch(feq, s);
}

// The kernel's weight rows hold the weights of the cell's temperature inside
// the band where the rule keeps the Gaussian's shape, and those of the band's
// nearer end outside it (also past the positive-weight range, where the rule's
// own weights turn negative). Inside the band the Maxwellian relative to the
// rows is the equilibrium of a cell at rest; everywhere the solver started
// from it matches the cell's moments, at rest and moving.
TYPED_TEST(Equilibrium, CellWeightRowsStayInTheBandAndTheEquilibriumMatchesTheCell)
{
    using T = TypeParam;
    using T4 = std::conditional_t<sizeof(T) == 4, float4, double4>;
    const double low = lattice::CELL_WEIGHTS_T_LOW, high = lattice::CELL_WEIGHTS_T_HIGH;
    for (double t : {0.3, 0.45, low, kT0, high, 1.4, 1.7}) {
        T ws[4][Pipeline2D::WEIGHT_ROW_LENGTH], ws_inv[4][Pipeline2D::WEIGHT_ROW_LENGTH];
        const int slot = 7;
        Pipeline2D::setCellWeights(ws, ws_inv, slot, static_cast<T>(t));
        const auto W = lattice::weightRule(std::min(std::max(t, low), high));
        const double tol = 4 * std::numeric_limits<T>::epsilon();
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(static_cast<double>(ws[k][slot]), W[k], tol) << "T " << t << " W" << k;
            EXPECT_GT(ws[k][slot], T(0)) << "T " << t << " W" << k;
        }
        for (double speed : {0.0, 0.8}) {
            const State s{0.4, speed, 0.0, t};
            CellPlanes<T> cell;
            fillNonEquilibrium(cell, s.rho);
            T l[4], f[49], feq[49];
            Pipeline2D::cellWeightMaxwellian(propertiesOf<T>(s), l);
            if (speed == 0.0 && t >= low && t <= high) {
                const Pipeline2D::CellWeights<T> weights{ws, ws_inv, slot};
                T start[49];
                for (int i = 0; i < 49; ++i) start[i] = Pipeline2D::equilibriumValue(l, weights, i);
                expectMomentsMatch(start, s);
            }
            Pipeline2D::equilibriumGenericDualFused<T, T, T4, 49, 8, false>(l, propertiesOf<T>(s), cell.planes, 0,
                                                                            ws, slot, f, feq);
            expectMomentsMatch(feq, s);
        }
    }
}

// The temperature at which a cell takes its weights: its own inside
// [0.6, 1.2], the nearer end outside, and the low end for NaN.
TYPED_TEST(Equilibrium, CellWeightTemperatureIsHeldInTheBand)
{
    using T = TypeParam;
    const T nan = std::numeric_limits<T>::quiet_NaN();
    const T inf = std::numeric_limits<T>::infinity();
    const struct {
        T temperature, expected;
    } cases[] = {
        {T(0.3), T(0.6)}, {T(0.45), T(0.6)}, {T(0.59), T(0.6)}, {T(0.6), T(0.6)}, {T(0.9), T(0.9)},
        {T(1.2), T(1.2)}, {T(1.3), T(1.2)},  {nan, T(0.6)},     {-inf, T(0.6)},   {inf, T(1.2)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Pipeline2D::cellWeightTemperature(c.temperature), c.expected) << "T " << c.temperature;
    }
}

// A cell at rest outside the band takes the weights of the band's end Tw,
// which carry a Gaussian of variance Tw: its Maxwellian relative to them tilts
// them by exp(l3 |c|^2) with l3 = 1/(2 Tw) - 1/(2 T), and l0 normalises the
// tilted Gaussian of variance T to rho: e^l0 (T / Tw) = rho. The equilibrium it
// starts from, before any Newton step, then holds the cell's density and
// energy to the seven-velocity rule's truncation (2e-4 and 2.4e-3 at T 0.45;
// the weights of the end with l3 = 0 would carry 2 rho Tw, a third too much).
TYPED_TEST(Equilibrium, CellWeightMaxwellianOutsideTheBandUsesTheBandsEnd)
{
    using T = TypeParam;
    const double rho = 0.4;
    const struct {
        double temperature, band_end;
    } cases[] = {{0.45, 0.6}, {1.4, 1.2}};
    for (const auto& c : cases) {
        SCOPED_TRACE("T " + std::to_string(c.temperature));
        const double t = c.temperature, tw = c.band_end;
        T l[4];
        Pipeline2D::cellWeightMaxwellian(propertiesOf<T>(State{rho, 0.0, 0.0, t}), l);
        const double l0 = std::log(rho) - std::log(t / tw), l3 = 1 / (2 * tw) - 1 / (2 * t);
        const double tol = 8 * std::numeric_limits<T>::epsilon();
        EXPECT_NEAR(static_cast<double>(l[0]), l0, tol * (1 + std::fabs(l0)));
        EXPECT_EQ(l[1], T(0));
        EXPECT_EQ(l[2], T(0));
        EXPECT_NEAR(static_cast<double>(l[3]), l3, tol);

        const auto W = lattice::weightRule(tw);
        long double density = 0, energy = 0;
        for (int i = 0; i < 49; ++i) {
            const double cx = Pipeline2D::FP64::e[i][0], cy = Pipeline2D::FP64::e[i][1];
            const double c2 = cx * cx + cy * cy;
            const long double f = W[std::abs(int(cx))] * W[std::abs(int(cy))] *
                                  std::exp(static_cast<double>(l[0]) + static_cast<double>(l[3]) * c2);
            density += f;
            energy += f * c2;
        }
        EXPECT_NEAR(static_cast<double>(density), rho, 1e-3 * rho);
        EXPECT_NEAR(static_cast<double>(energy), 2 * rho * t, 5e-3 * 2 * rho * t);
    }
}

TYPED_TEST(Equilibrium, PlainCellWeightSolverReproducesTheMoments)
{
    using T = TypeParam;
    for (const State& s : stateTable()) {
        const WeightRows<T> rows(static_cast<T>(s.T), 5);
        T l[4];
        maxwellianForCellWeights(l, s);
        const auto p = propertiesOf<T>(s);
        const int it = Pipeline2D::equilibriumGenericDual<T, T, 49, false>(l, rows.w, rows.slot, p, 0);
        EXPECT_LT(it, Pipeline2D::GENERIC_CAP_CELL_WEIGHTS) << describe(s);
        T feq[49];
        for (int i = 0; i < 49; ++i) feq[i] = Pipeline2D::_equilibriumFunction(l, rows.w, p, i, rows.slot);
        // The float boundary solver stops at a step norm of 2e-6.
        const auto m = equilibriumMoments(feq, s.T);
        const double tol = sizeof(T) == 4 ? 2e-5 : 1e-12;
        EXPECT_NEAR(static_cast<double>(m.rho), s.rho, tol * s.rho) << describe(s);
    }
}

}  // namespace
