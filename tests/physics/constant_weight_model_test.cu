// The constant-weight model against the ideal gas (gamma 1.4, h0 = 3.5 T +
// |u|^2 / 2) over temperature. Its weights are those of the reference
// temperature 0.698 whatever a cell holds, so away from it the equilibrium's
// moments beyond the conserved ones leave a Maxwellian's. Measured here
// against independent truth: the equilibrium's own fluxes; shocks started on
// their exact Rankine-Hugoniot states; a shear layer without walls, whose
// total enthalpy a gas of Prandtl number 1 keeps uniform. The temperature-
// dependent kernel (its weights taken at the cell's temperature) is the
// control where its weights reach. Also: the starting equilibrium of hot states;
// the region in temperature and speed where the model stays within 3 % of the
// ideal gas (the per-frame check warns outside it); and the wake's shear layer
// (a fast stream beside dead air at one h0) against a Navier-Stokes reference
// of the same gas and viscosity.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>

#include "constants_guard.h"
#include "navier_stokes_1d.h"
#include "lattice_state.h"
#include "physics/kernels/model_constw_mb.h"
#include "physics/kernels/model_dynamicw_mb.h"
#include "physics/model/constants/reference_temperatures.h"
#include "physics/model/equilibrium/equilibrium_generic.h"
#include "physics/model/generics/cell_fault.h"
#include "step_lattice.h"

namespace {

using physics_test::ConstantsGuard;
using physics_test::State;
using step_test::StepLattice;

constexpr double kGamma = 1.4;
constexpr double kPi = 3.14159265358979323846;
constexpr double T0 = Pipeline2D::REFERENCE_TEMPERATURE;

// Moments of a cell from its populations: density, velocity, temperature.
struct CellState {
    double rho, ux, uy, T;
    double h0() const { return 3.5 * T + (ux * ux + uy * uy) / 2; }
};

template <class T>
CellState cellState(const StepLattice<T>& lattice, int x, int y)
{
    const step_test::Totals m = lattice.cellMoments(lattice.cell(x, y));
    const double rho = double(m.mass), ux = double(m.jx / m.mass), uy = double(m.jy / m.mass);
    return {rho, ux, uy, (double(m.energy) - rho * (ux * ux + uy * uy)) / (2 * CV_DEVICE * rho)};
}

// The highest h0 of the column x = 0 of an x-uniform lattice.
template <class T>
double highestH0(const StepLattice<T>& lattice)
{
    double h0 = 0;
    for (unsigned y = 0; y < lattice.dims.y; ++y) h0 = std::max(h0, cellState(lattice, 0, y).h0());
    return h0;
}

// The share of the core at height y of a periodic column whose core lies
// between rows `lower` and `upper`: 1 at its centre, 0 far outside, joined at
// both edges by a tanh of the given width.
double coreShare(double y, double lower, double upper, double width)
{
    const double d = std::min(std::fabs(y - lower), std::fabs(y - upper));
    return (y >= lower && y < upper) ? 0.5 + 0.5 * std::tanh(d / width) : 0.5 - 0.5 * std::tanh(d / width);
}

// --- the starting equilibrium ---------------------------------------------------

// The populations a run starts from carry the state's density, momentum and
// energy. These hot states at rest are ones where the solve from zero stopped
// at its cap with multipliers far off (density ~1e171 in double).
template <class T>
class StartingEquilibrium : public ::testing::Test {};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(StartingEquilibrium, Precisions);

TYPED_TEST(StartingEquilibrium, CarriesTheMomentsOfHotStates)
{
    using T = TypeParam;
    const double tolerance = sizeof(T) == 8 ? 1e-10 : 2e-4;
    const State states[] = {{0.5, 0.0, 0.0, 1.826}, {0.5, 0.0, 0.0, 1.9114}, {0.5, 0.0, 0.0, 1.9394},
                            {0.5, 0.3, -0.2, 2.2},  {1.0, 1.8, 0.0, 1.5},    {2.0, 1.8, 0.0, 0.44}};
    for (const State& s : states) {
        SCOPED_TRACE("rho " + std::to_string(s.rho) + " ux " + std::to_string(s.ux) + " T " + std::to_string(s.T));
        const Properties<T> p = physics_test::propertiesOf<T>(s);
        T l[4], f[49], g[49];
        Pipeline2D::startingEquilibrium<T, 49>(p, l, f, g);
        long double rho = 0, jx = 0, jy = 0, E = 0;
        for (int i = 0; i < 49; ++i) {
            const long double cx = Pipeline2D::FP64::e[i][0], cy = Pipeline2D::FP64::e[i][1];
            rho += f[i];
            jx += f[i] * cx;
            jy += f[i] * cy;
            E += f[i] * (cx * cx + cy * cy) + g[i];
        }
        const double energy = s.rho * (s.ux * s.ux + s.uy * s.uy) + 2 * CV_DEVICE * s.rho * s.T;
        EXPECT_NEAR(double(rho) / s.rho, 1.0, tolerance);
        EXPECT_NEAR(double(jx) / s.rho, s.ux, tolerance);
        EXPECT_NEAR(double(jy) / s.rho, s.uy, tolerance);
        EXPECT_NEAR(double(E) / energy, 1.0, tolerance);
    }
}

// --- the mass of a uniform float gas -------------------------------------------

// A uniform float gas on a periodic lattice keeps its mass over 400 steps next
// to the lattice's limits (|u|^2 + 2T at 17.9 and 17.98, T 0.002 above the
// cold floor at ux 1.5), where most of its solves stall on float's round-off
// and end at their cap, as well as it keeps it inside the region (at rest at T
// 0.6 to 3). Every cell does the same arithmetic, so round-off that is
// harmless in a flow adds up here step after step. Measured on 4 x 4 cells,
// beta 0.99: within 6e-6 in every row (4e-6 inside the region), where the
// equilibrium solves, ending up to their tolerance off the cell's density
// (up to 1e-3 when stalled), lost 4e-3 (T 8.95), 9e-3 (T 8.99), 7e-4 (ux 1.5)
// and 1.3e-3 (ux 1) and, inside, 3.6e-4 at T 0.7, and a plain float sum of the
// cell's density, biased alike at every step, gained 1.2e-4 at T 0.9.
// (Stalled solves are slow: the sanitizer builds run the row at T 0.7 only,
// scripts/sanitize.sh.)
struct MassCase {
    double ux, T;
};

class UniformFloatGas : public ::testing::TestWithParam<MassCase> {};

TEST_P(UniformFloatGas, KeepsItsMassNextToTheLatticesLimitsAsInsideTheRegion)
{
    const MassCase& c = GetParam();
    using T4 = typename StepLattice<float>::T4;
    constexpr double beta = 0.99;
    ConstantsGuard constants;
    step_test::periodicWithoutObstacle(constants, beta);
    StepLattice<float> lattice(4, 4);  // every cell alike: 16 x 4 gives the same
    lattice.params.beta = beta;
    lattice.fill([&](int, int) { return State{1.0, c.ux, 0.0, c.T}; });
    const long double start = lattice.totals().mass;
    lattice.step(Pipeline2D::main_kernel_dual<float, float, T4, 49, 8, false>, 400);
    EXPECT_LT(std::fabs(static_cast<double>(lattice.totals().mass / start - 1)), 1e-5);
}

INSTANTIATE_TEST_SUITE_P(
    Float, UniformFloatGas,
    ::testing::Values(MassCase{0.0, 8.95}, MassCase{0.0, 8.99}, MassCase{1.5, 0.127}, MassCase{1.0, 8.45},
                      MassCase{0.0, 0.6}, MassCase{0.0, 0.7}, MassCase{0.0, 0.9}, MassCase{0.0, 1.5},
                      MassCase{0.0, 3.0}),
    [](const ::testing::TestParamInfo<MassCase>& info) {
        std::string name = "ux_" + std::to_string(info.param.ux) + "_T_" + std::to_string(info.param.T);
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

// --- what float keeps of momentum and energy ------------------------------------

// The scale that brings a float equilibrium to the cell's density keeps mass;
// momentum and energy are kept only as far as the solve ends on them, within
// its tolerance, and that round-off adds up over a run. Periodic flows, beta
// 0.9, 2000 steps of the constant-weight kernel in float and in double: the
// change of the lattice's total mass and energy over their start, and of its
// momentum over the start's sum of rho sqrt(T + |u|^2) (signed, largest over
// the run, sampled every 100 steps). scripts/figures.sh conservation prints
// the table of docs/constant-weight-model.md from these runs. Float measured
// (mass, momentum x / y, energy): sound wave +2.2e-5, +7.3e-7 / -1.5e-7,
// -1.6e-4; moving gas +5.1e-6, +6.0e-5 / -1.1e-5, +2.6e-5; shear wave
// +8.3e-6, -9.7e-6 / +8.5e-6, -1.1e-4; pulse +7.9e-7, +4.0e-5 / +1.5e-5,
// -9.1e-6. The bounds lie 1.5 to 2.7 times above (the clang build's rounding
// differs: its sound wave moves momentum x by 1.05e-6); double keeps all four
// to 1e-12. A plain sum of f_eq in the scale fails every row; a Newton tolerance
// 200 times looser fails the sound wave's momentum and the pulse's mass and
// energy.
// (The sanitizer builds run the sound wave only, scripts/sanitize.sh.)
struct ConservationCase {
    const char* name;
    unsigned nx, ny;
    State (*state)(int x, int y);
    double mass, momentum, energy;  // bounds on float's drift
};

void PrintTo(const ConservationCase& c, std::ostream* os) { *os << c.name; }

// Largest drifts of a run (signed, of the largest size over the samples).
struct Drift {
    double mass = 0, jx = 0, jy = 0, energy = 0;
};

void keepLargest(double& worst, double value)
{
    if (std::fabs(value) > std::fabs(worst)) worst = value;
}

template <class T>
Drift conservationDrift(const ConservationCase& c)
{
    using T4 = typename StepLattice<T>::T4;
    constexpr double beta = 0.9;
    constexpr int steps = 2000, every = 100;
    ConstantsGuard constants;
    step_test::periodicWithoutObstacle(constants, beta);
    StepLattice<T> lattice(c.nx, c.ny);
    lattice.params.beta = beta;
    lattice.fill([&](int x, int y) { return c.state(x, y); });
    long double scale = 0;
    for (unsigned y = 0; y < c.ny; ++y) {
        for (unsigned x = 0; x < c.nx; ++x) {
            const State s = c.state(int(x), int(y));
            scale += s.rho * std::sqrt(s.T + s.ux * s.ux + s.uy * s.uy);
        }
    }
    const step_test::Totals start = lattice.totals();
    Drift d;
    for (int step = every; step <= steps; step += every) {
        lattice.step(Pipeline2D::main_kernel_dual<T, T, T4, 49, 8, false>, every);
        const step_test::Totals now = lattice.totals();
        keepLargest(d.mass, double(now.mass / start.mass - 1));
        keepLargest(d.jx, double((now.jx - start.jx) / scale));
        keepLargest(d.jy, double((now.jy - start.jy) / scale));
        keepLargest(d.energy, double(now.energy / start.energy - 1));
    }
    return d;
}

std::string driftRecord(const Drift& d)
{
    char text[128];
    std::snprintf(text, sizeof(text), "%.3e %.3e %.3e %.3e", d.mass, d.jx, d.jy, d.energy);
    return text;
}

class FloatConservation : public ::testing::TestWithParam<ConservationCase> {};

TEST_P(FloatConservation, DriftsNoMoreThanTodayInMassMomentumAndEnergy)
{
    const ConservationCase& c = GetParam();
    const Drift single = conservationDrift<float>(c);
    const Drift twice = conservationDrift<double>(c);
    RecordProperty("float", driftRecord(single));
    RecordProperty("double", driftRecord(twice));
    EXPECT_LT(std::fabs(single.mass), c.mass);
    EXPECT_LT(std::fabs(single.jx), c.momentum);
    EXPECT_LT(std::fabs(single.jy), c.momentum);
    EXPECT_LT(std::fabs(single.energy), c.energy);
    for (double v : {twice.mass, twice.jx, twice.jy, twice.energy}) EXPECT_LT(std::fabs(v), 1e-12);
}

// A sound wave along x (density 1e-3 above and below 1, isentropic, at T
// 0.7), 32 x 4 cells.
State soundWave(int x, int)
{
    const double d = 1e-3 * std::sin(2 * kPi * (x + 0.5) / 32);
    const double T = 0.7;
    return State{1 + d, d * std::sqrt(kGamma * T), 0.0, T * std::pow(1 + d, kGamma - 1)};
}

// A uniform gas moving obliquely, 4 x 4 cells.
State movingGas(int, int) { return State{1.0, 0.4, -0.25, 0.5}; }

// A shear wave: ux 0.05 sin(2 pi y / 32) on a stream (0.3, 0.1) at T 0.7,
// 4 x 32 cells.
State shearWave(int, int y) { return State{1.0, 0.3 + 0.05 * std::sin(2 * kPi * (y + 0.5) / 32), 0.1, 0.7}; }

// A Gaussian pulse (1 % in density, width 3 cells, isentropic) in a stream
// (0.5, 0.2) at T 0.6, 16 x 16 cells.
State streamPulse(int x, int y)
{
    const double dx = x + 0.5 - 8, dy = y + 0.5 - 8;
    const double d = 0.01 * std::exp(-(dx * dx + dy * dy) / (2 * 3.0 * 3.0));
    return State{1 + d, 0.5, 0.2, 0.6 * std::pow(1 + d, kGamma - 1)};
}

INSTANTIATE_TEST_SUITE_P(Periodic, FloatConservation,
                         ::testing::Values(ConservationCase{"sound_wave", 32, 4, soundWave, 4e-5, 2e-6, 3e-4},
                                           ConservationCase{"moving_gas", 4, 4, movingGas, 1e-5, 1e-4, 5e-5},
                                           ConservationCase{"shear_wave", 4, 32, shearWave, 1.5e-5, 1.8e-5, 2e-4},
                                           ConservationCase{"stream_pulse", 16, 16, streamPulse, 1.5e-6, 7e-5, 1.8e-5}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- the equilibrium's fluxes ---------------------------------------------------

struct Fluxes {
    double pxx, pyy, qx, m4;  // sum f cx^2, sum f cy^2, sum f cx (|c|^2 + 3T), sum f cx^2 |c|^2
};

Fluxes equilibriumFluxes(const State& s, bool cellWeights)
{
    double l[4], feq[49];
    step_test::equilibrium(s, cellWeights, l, feq);
    Fluxes r{0, 0, 0, 0};
    for (int i = 0; i < 49; ++i) {
        const double cx = Pipeline2D::FP64::e[i][0], cy = Pipeline2D::FP64::e[i][1], c2 = cx * cx + cy * cy;
        r.pxx += feq[i] * cx * cx;
        r.pyy += feq[i] * cy * cy;
        r.qx += feq[i] * cx * (c2 + (2 * CV_DEVICE - SPACE) * s.T);
        r.m4 += feq[i] * cx * cx * c2;
    }
    return r;
}

// At rest the pressure is rho T at every temperature (the trace is fixed and
// the set is symmetric). The sound speed of the equilibrium's Euler fluxes at
// rest is c^2 = (1/5) d(energy flux)/d(momentum) = (m4 / (rho T) + 3 T) / 5,
// against sqrt(1.4 T) for the ideal gas; the energy flux at Mach 0.5 against
// 2 rho u h0. Measured with the constant weights (sound speed / energy flux):
// T 0.5: +0.2 % / +0.05 %; 1.0: -0.2 % / -0.7 %; 1.4: -1.2 % / -3.2 %;
// 2.0: -3.3 % / -7.8 %. With the weights of the state's own temperature both
// stay within 0.4 %.
struct FluxCase {
    double T;
    bool sound_within_3, flux_within_3;
};

class EquilibriumFluxes : public ::testing::TestWithParam<FluxCase> {};

TEST_P(EquilibriumFluxes, DepartFromTheIdealGasAwayFromTheReferenceTemperature)
{
    const FluxCase c = GetParam();
    for (bool cellWeights : {false, true}) {
        SCOPED_TRACE(cellWeights ? "weights of the state's temperature" : "constant weights");
        const Fluxes rest = equilibriumFluxes(State{1.0, 0.0, 0.0, c.T}, cellWeights);
        EXPECT_NEAR(rest.pxx / c.T, 1.0, 1e-12);
        EXPECT_NEAR(rest.pyy / c.T, 1.0, 1e-12);
        const double sound = std::sqrt((rest.m4 / c.T + 3 * c.T) / 5) / std::sqrt(kGamma * c.T) - 1;
        const double u = 0.5 * std::sqrt(kGamma * c.T);
        const Fluxes moving = equilibriumFluxes(State{1.0, u, 0.0, c.T}, cellWeights);
        const double flux = moving.qx / (2 * u * (3.5 * c.T + u * u / 2)) - 1;
        RecordProperty(cellWeights ? "cell_weights" : "constant_weights",
                       std::to_string(sound) + " " + std::to_string(flux));
        if (cellWeights) {
            EXPECT_LT(std::fabs(sound), 0.004);
            EXPECT_LT(std::fabs(flux), 0.004);
            continue;
        }
        EXPECT_EQ(std::fabs(sound) < 0.03, c.sound_within_3) << sound;
        EXPECT_EQ(std::fabs(flux) < 0.03, c.flux_within_3) << flux;
    }
}

INSTANTIATE_TEST_SUITE_P(Temperatures, EquilibriumFluxes,
                         ::testing::Values(FluxCase{0.5, true, true}, FluxCase{T0, true, true},
                                           FluxCase{0.98, true, true}, FluxCase{1.3, true, true},
                                           FluxCase{1.45, true, false}, FluxCase{2.0, false, false}),
                         [](const auto& info) {
                             return "T_" + std::to_string(int(std::lround(info.param.T * 1000)));
                         });

// --- shocks from their exact states ---------------------------------------------

// A Mach 2 shock into gas at rest at T1: the exact states behind it.
struct ExactShock {
    double rho2, u2, T2, speed;
};

ExactShock machTwoShock(double T1)
{
    constexpr double M = 2.0;
    const double pressure = 1 + 2 * kGamma / (kGamma + 1) * (M * M - 1);
    const double density = (kGamma + 1) * M * M / ((kGamma - 1) * M * M + 2);
    const double speed = M * std::sqrt(kGamma * T1);
    return {density, speed * (1 - 1 / density), T1 * pressure / density, speed};
}

struct ShockRun {
    double speed, rho2, hottest, h0_ratio;
};

// nx x 4 cells, periodic: the states behind the shock left of x0, the gas at
// rest right of it. The shock's speed is taken between steps 40 and the end;
// the end comes before the waves from the wrap reach it (the rarefaction into
// the gas behind, at u2 + c2, and the shock into the gas ahead). The density
// behind is the mean between the rarefaction's head and 12 cells short of the
// shock; h0 across the shock is taken in the shock's frame.
template <class T>
ShockRun runShock(double T1, bool dynamic)
{
    using T4 = typename StepLattice<T>::T4;
    constexpr double beta = 0.99;
    constexpr int nx = 1200, first = 40;
    const ExactShock exact = machTwoShock(T1);
    const double c2 = std::sqrt(kGamma * exact.T2);
    const double catch_up = exact.u2 + c2 - exact.speed, closing = 2 * exact.speed;
    const int x0 = int(nx * catch_up / (catch_up + closing)) + 10;
    const int steps = int(0.6 * std::min(x0 / catch_up, (nx - x0) / closing));
    ConstantsGuard constants;
    step_test::periodicWithoutObstacle(constants, beta);
    StepLattice<T> lattice(nx, 4);
    lattice.params.beta = beta;
    lattice.fill([&](int x, int) { return x < x0 ? State{exact.rho2, exact.u2, 0, exact.T2} : State{1.0, 0, 0, T1}; },
                 dynamic);
    const auto kernel = dynamic ? Pipeline2D::main_kernel_dynw_mb<T, T, T4, 49, 8, false>
                                : Pipeline2D::main_kernel_dual<T, T, T4, 49, 8, false>;
    const double middle = 0.5 * (1 + exact.rho2);
    auto front = [&] {
        int x = nx - 1;
        while (x > 0 && cellState(lattice, x, 0).rho < middle) --x;
        const double r = cellState(lattice, x, 0).rho, r_next = cellState(lattice, x + 1, 0).rho;
        return x + (r - middle) / (r - r_next);
    };
    lattice.step(kernel, first);
    const double start = front();
    lattice.step(kernel, steps - first);
    const double end = front();
    ShockRun run{(end - start) / (steps - first), 0, 0, 0};
    const int from = int(std::max(x0 + exact.u2 * steps, (exact.u2 + c2) * steps)) + 10, to = int(end) - 12;
    EXPECT_GT(to - from, 20);
    CellState behind{0, 0, 0, 0};
    for (int x = from; x <= to; ++x) {
        const CellState s = cellState(lattice, x, 0);
        behind.rho += s.rho / (to - from + 1);
        behind.ux += s.ux / (to - from + 1);
        behind.T += s.T / (to - from + 1);
    }
    for (int x = 0; x < nx; ++x) run.hottest = std::max(run.hottest, cellState(lattice, x, 0).T);
    run.rho2 = behind.rho;
    const double h0_ahead = 3.5 * T1 + run.speed * run.speed / 2;
    const double h0_behind = 3.5 * behind.T + (behind.ux - run.speed) * (behind.ux - run.speed) / 2;
    run.h0_ratio = h0_behind / h0_ahead;
    return run;
}

// The constant-weight model's Mach 2 shocks run slow and leave the gas behind
// them too dense, more so the hotter they are; measured here (hottest cell:
// speed, density behind), double:
//   0.906: -1.2 %, +1.9 %;  0.964: -1.7 %, +2.6 %;  1.003: -2.2 %, +3.3 %;
//   1.081: -3.1 %, +4.5 %;  1.155: -4.3 %, +6.2 %.
// Where the hottest cell stays below CONSTANT_WEIGHT_T_MAX (0.98) both are
// within 3 % of the exact shock; beyond it one of them is not, and the run
// warns. The temperature-dependent kernel, on the 1.081 shock, is within 3 %
// (-1.3 %, +2.4 %): what remains is the constant weights'. In the shock's
// frame both models lose total enthalpy across it (1 to 3 %); neither gains it.
struct ShockCase {
    const char* name;
    double T1;
    bool dynamic;
};

class RankineHugoniotShock : public ::testing::TestWithParam<ShockCase> {};

TEST_P(RankineHugoniotShock, IsWithinThreePercentBelowTheWarningTemperature)
{
    const ShockCase c = GetParam();
    const ExactShock exact = machTwoShock(c.T1);
    const ShockRun run = runShock<double>(c.T1, c.dynamic);
    const double speed = run.speed / exact.speed - 1, density = run.rho2 / exact.rho2 - 1;
    RecordProperty("hottest", std::to_string(run.hottest));
    RecordProperty("speed_error", std::to_string(speed));
    RecordProperty("density_error", std::to_string(density));
    RecordProperty("h0_ratio", std::to_string(run.h0_ratio));
    EXPECT_LT(run.h0_ratio, 1.0);
    EXPECT_GT(run.h0_ratio, 0.95);
    const double worst = std::max(std::fabs(speed), std::fabs(density));
    if (c.dynamic || run.hottest < Pipeline2D::CONSTANT_WEIGHT_T_MAX) {
        EXPECT_LT(worst, 0.03) << "hottest " << run.hottest << " speed " << speed << " density " << density;
    } else {
        EXPECT_GT(worst, 0.03) << "hottest " << run.hottest << " speed " << speed << " density " << density;
    }
}

INSTANTIATE_TEST_SUITE_P(MachTwo, RankineHugoniotShock,
                         ::testing::Values(ShockCase{"into_0_53", 0.533, false}, ShockCase{"into_0_57", 0.57, false},
                                           ShockCase{"into_0_60", 0.60, false}, ShockCase{"into_0_65", 0.651, false},
                                           ShockCase{"into_0_71", 0.711, false},
                                           ShockCase{"into_0_65_temperature_dependent", 0.651, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- a shear layer without walls ------------------------------------------------

// Two streams at +U and -U (Mach 1 each) at one temperature, x-uniform, in a
// periodic box of 4 x 64 cells, the layers at rows 16 and 48 spread over a
// tanh of the given width. Both streams hold the same h0, and with Prandtl
// number 1 a parallel flow's h0 diffuses like its velocity: it stays uniform.
// What rises above it comes from the start's non-equilibrium and the pressure
// waves of the heating. Run at the same Mach number, Reynolds number and time
// in flow units at every temperature; the reference temperature, where the
// model is accurate, bounds that part. Measured (double; peak of the highest
// h0 over its start, rows T0 / 1.33 / 2.0): width 1.5: 2.9 / 3.2 / 4.0 %;
// width 4: 1.2 / -0.5 / -0.8 %. So the constant weights add at most 1.1 % at
// T 2 in a sharp layer and nothing in a smooth one: far less than the 6 to 35 %
// the wake behind a wedge's base gains. Float gives the same to 0.1 %.
template <class T>
double shearPeak(double temperature, double width)
{
    using T4 = typename StepLattice<T>::T4;
    constexpr unsigned nx = 4, ny = 64;
    const double U = std::sqrt(kGamma * temperature);
    // nu = T (1/(2 beta) - 1/2) grows as U does, so U L / nu is the same.
    const double nu = T0 * (1 / 1.8 - 0.5) * std::sqrt(temperature / T0);
    const double beta = 1 / (2 * (nu / temperature + 0.5));
    const int periods = int(std::lround(8 * std::sqrt(T0 / temperature)));
    ConstantsGuard constants;
    step_test::periodicWithoutObstacle(constants, beta);
    StepLattice<T> lattice(nx, ny);
    lattice.fill([&](int, int y) {
        const double d = std::min(std::fabs(y + 0.5 - 16.0), std::fabs(y + 0.5 - 48.0));
        const double side = (y >= 16 && y < 48) ? 1.0 : -1.0;
        return State{1.0, U * side * std::tanh(d / width), 0.0, temperature};
    });
    const double start = highestH0(lattice);
    double peak = 0;
    for (int p = 0; p < periods; ++p) {
        lattice.step(Pipeline2D::main_kernel_dual<T, T, T4, 49, 8, false>, 50);
        peak = std::max(peak, highestH0(lattice) / start);
    }
    return peak;
}

template <class T>
class ShearLayer : public ::testing::Test {};
TYPED_TEST_SUITE(ShearLayer, Precisions);

TYPED_TEST(ShearLayer, HotGasGainsNoMoreTotalEnthalpyThanAtTheReferenceTemperature)
{
    for (double width : {1.5, 4.0}) {
        const double bound = shearPeak<TypeParam>(T0, width);
        this->RecordProperty("bound_" + std::to_string(width), std::to_string(bound));
        EXPECT_LT(bound, 1.035) << "width " << width;
        for (double temperature : {1.33, 2.0}) {
            const double peak = shearPeak<TypeParam>(temperature, width);
            this->RecordProperty("peak_" + std::to_string(temperature) + "_" + std::to_string(width), std::to_string(peak));
            EXPECT_LT(peak, bound + 0.015) << "width " << width << " T " << temperature;
        }
    }
}

// The wake's own states: a hot core at rest (T 2) beside fast cold gas (T
// 0.44, |u| 1.84) at one pressure. The core holds the highest h0 (7.0 against
// the cold gas's 3.23); it only spreads: after the first steps, where the
// start's non-equilibrium lifts it by at most 2 %, the highest h0 falls.
TEST(WakeCore, OnlyLosesTotalEnthalpyBesideFastColdGas)
{
    using T = double;
    using T4 = typename StepLattice<T>::T4;
    constexpr unsigned nx = 4, ny = 64;
    ConstantsGuard constants;
    step_test::periodicWithoutObstacle(constants, 0.9);
    StepLattice<T> lattice(nx, ny);
    lattice.fill([&](int, int y) {
        const double core = coreShare(y + 0.5, 16.0, 48.0, 4.0);
        const double temperature = 0.44 + (2.0 - 0.44) * core;
        return State{1.0 / temperature, 1.84 * (1 - core), 0.0, temperature};
    });
    const double start = highestH0(lattice);
    double previous = 2 * start;
    for (int p = 0; p < 8; ++p) {
        lattice.step(Pipeline2D::main_kernel_dual<T, T, T4, 49, 8, false>, 50);
        const double h0 = highestH0(lattice);
        EXPECT_LT(h0 / start, 1.02) << "step " << 50 * (p + 1);
        if (p > 0) {
            EXPECT_LT(h0, previous) << "step " << 50 * (p + 1);
        }
        previous = h0;
    }
    EXPECT_LT(previous / start, 0.9);
}

// --- the region within 3 % ------------------------------------------------------

// The equilibrium of a state moving at |u| along an axis or a diagonal: its
// pressure along and across the motion, its shear stress and its energy flux
// against the ideal gas's: rho (T + u^2), rho T, 0 and 2 rho u h0.
double worstMomentError(double T, double speed, double angle)
{
    const double ex = std::cos(angle), ey = std::sin(angle);
    double l[4], feq[49];
    step_test::equilibrium(State{1.0, speed * ex, speed * ey, T}, false, l, feq);
    double pxx = 0, pyy = 0, pxy = 0, qx = 0, qy = 0;
    for (int i = 0; i < 49; ++i) {
        const double cx = Pipeline2D::FP64::e[i][0], cy = Pipeline2D::FP64::e[i][1];
        const double k = cx * cx + cy * cy + (2 * CV_DEVICE - SPACE) * T;
        pxx += feq[i] * cx * cx;
        pyy += feq[i] * cy * cy;
        pxy += feq[i] * cx * cy;
        qx += feq[i] * cx * k;
        qy += feq[i] * cy * k;
    }
    const double along = ex * ex * pxx + 2 * ex * ey * pxy + ey * ey * pyy;
    const double across = ey * ey * pxx - 2 * ex * ey * pxy + ex * ex * pyy;
    const double shear = ex * ey * (pyy - pxx) + (ex * ex - ey * ey) * pxy;
    double worst = std::max({std::fabs(along / (T + speed * speed) - 1), std::fabs(across / T - 1),
                             std::fabs(shear / T)});
    if (speed > 0) worst = std::max(worst, std::fabs((ex * qx + ey * qy) / (2 * speed * (3.5 * T + speed * speed / 2)) - 1));
    return worst;
}

// Inside the region (0.42 <= T <= 0.98, |u| + 2.5 sqrt(T) <= 3.4) every
// moment above is within 3 % of the ideal gas's, whichever way the gas moves.
// Along an axis, where the Maxwellian first runs off the velocity set, the
// pressure across the motion passes 3 % where |u| + 2.5 sqrt(T) reaches 3.75
// to 3.76 for every T from 0.4 to 1 (|u| 2.17 at 0.4, 1.66 at 0.7, 1.25 at
// 1.0); on a diagonal it stays within 3 % to |u| 3.5 below T 0.76. Colder
// than 0.385 the energy flux of slow gas passes 3 % (9.4 % at 0.3 as u -> 0:
// the 7.7 % at T 0.3, |u| 0.2).
TEST(AccurateRegion, HoldsEveryMomentWithinThreePercent)
{
    constexpr double t_min = Pipeline2D::CONSTANT_WEIGHT_T_MIN, t_max = Pipeline2D::CONSTANT_WEIGHT_T_MAX;
    EXPECT_EQ(t_min, 0.42);
    EXPECT_EQ(t_max, 0.98);
    EXPECT_EQ(Pipeline2D::CONSTANT_WEIGHT_THERMAL_WIDTHS, 2.5);
    EXPECT_EQ(Pipeline2D::CONSTANT_WEIGHT_REACH, 3.4);
    for (int i = 0; i <= 28; ++i) {
        const double T = t_min + (t_max - t_min) * i / 28;
        const double reach = Pipeline2D::CONSTANT_WEIGHT_REACH - Pipeline2D::CONSTANT_WEIGHT_THERMAL_WIDTHS * std::sqrt(T);
        for (double degrees : {0.0, 15.0, 30.0, 45.0}) {
            for (int j = 0; j <= 50; ++j) {
                const double speed = (reach - 1e-9) * j / 50;
                ASSERT_EQ(Pipeline2D::constantWeightLimit(speed, 0.0, T), Pipeline2D::ConstantWeightLimit::None);
                EXPECT_LT(worstMomentError(T, speed, degrees * kPi / 180), 0.03)
                    << "T " << T << " |u| " << speed << " at " << degrees << " degrees";
            }
        }
    }
    // Where they pass 3 % along an axis.
    EXPECT_GT(worstMomentError(0.4, 2.2, 0), 0.03);
    EXPECT_GT(worstMomentError(T0, 1.7, 0), 0.03);
    EXPECT_GT(worstMomentError(0.3, 0.2, 0), 0.03);
}

// A small isentropic pulse in a uniform stream (periodic, 1200 x 4 cells,
// double, beta 0.9): the speed of the front that runs along the stream, from
// its centroid between 60 and 360 cells of travel, against the ideal gas's
// u + c (c = sqrt(1.4 T)), or of the front that runs across it against c.
// Along the stream the error in the gas's own frame (the front's speed less
// u, against c) is (u + c) / c times as large. At rest at 0.698 it is 0.23 %
// slow, at the reference temperature 0.697953 itself 0.36 %: states that
// near each other differ by about 0.1 %.
double pulseSpeedError(double temperature, double speed, bool across)
{
    using T = double;
    using T4 = typename StepLattice<T>::T4;
    constexpr unsigned n = 1200;
    constexpr double start = 100, window = 60;
    ConstantsGuard constants;
    step_test::periodicWithoutObstacle(constants, 0.9);
    StepLattice<T> lattice(across ? 4 : n, across ? n : 4);
    lattice.fill([&](int x, int y) {
        const double s = (across ? y : x) + 0.5 - start;
        const double d = 0.01 * std::exp(-s * s / (2 * 6.0 * 6.0));
        return State{1.0 + d, speed, 0.0, temperature * std::pow(1.0 + d, kGamma - 1)};
    });
    const double c = std::sqrt(kGamma * temperature), v = (across ? 0 : speed) + c;
    auto centroid = [&](int steps) {
        const double expected = start + v * steps;
        double m = 0, mx = 0;
        for (unsigned k = 0; k < n; ++k) {
            const double dx = std::remainder(k + 0.5 - expected, double(n));
            if (std::fabs(dx) > window) continue;
            const double d = (across ? cellState(lattice, 0, int(k)) : cellState(lattice, int(k), 0)).rho - 1;
            m += d;
            mx += d * dx;
        }
        return expected + mx / m;
    };
    const int first = int(window / c), last = int(6 * window / c);
    lattice.step(Pipeline2D::main_kernel_dual<T, T, T4, 49, 8, false>, first);
    const double a = centroid(first);
    lattice.step(Pipeline2D::main_kernel_dual<T, T, T4, 49, 8, false>, last - first);
    return (centroid(last) - a) / (last - first) / v - 1;
}

// The sound speeds of a run leave the ideal gas's before its moments do: the
// region's limits are where they pass 3 %, along the stream against u + c.
// Measured (along against u + c / across, %):
//   T 0.698: |u| 0: -0.2; 1.0: -0.6 / +0.6; 1.3: -1.9 / +1.5; 1.5: -3.2 /
//     +2.7; 1.6: -3.9 / +3.5; 2.47 (Mach 2.5): +3.9 / +14.5
//   T 0.5: |u| 1.6: -0.9 / +2.6; 1.85: -2.5 / +4.2; 2.2: -4.2 / +10.6
//   T 0.9: |u| 1.0: -2.6 / -0.1; 1.25: -4.2 / +1.0
//   at rest: T 0.45: +2.2; 0.4: +3.1; 0.3: +7.8 (and 0.45 at |u| 0.3 and 1.5:
//     +2.4 / +2.5 across; 0.4: +3.5 / +3.4; 0.35: +6.1 / +5.8); across,
//   cold fast gas just inside the line passes 3 % by a little: T 0.45, |u|
//   1.7: +2.9; 0.42, 1.5: +2.9; 0.42, 1.75: +3.3
// Along the stream in the gas's frame the error is larger, and near the
// region's fast edge it passes 3 % inside the region from T 0.5 up: T 0.5,
// |u| 1.6: -2.7; 1.63: -3.2; T 0.698, |u| 1.2: -3.1; 1.3: -4.4; 1.5: -8.1;
// T 0.9, |u| 0.8: -2.95; 1.0: -4.9; T 0.98, |u| 0.9: -5.2.
struct PulseCase {
    const char* name;
    double T, speed;
    bool across;
};

class PulseSpeed : public ::testing::TestWithParam<PulseCase> {};

TEST_P(PulseSpeed, IsWithinThreePercentInsideTheRegionOnly)
{
    const PulseCase c = GetParam();
    const double error = pulseSpeedError(c.T, c.speed, c.across);
    RecordProperty("speed_error", std::to_string(error));
    const double sound = std::sqrt(kGamma * c.T);
    RecordProperty("speed_error_gas_frame", std::to_string(c.across ? error : error * (c.speed + sound) / sound));
    const bool inside = Pipeline2D::constantWeightLimit(c.speed, 0.0, c.T) == Pipeline2D::ConstantWeightLimit::None;
    EXPECT_EQ(std::fabs(error) < 0.03, inside) << "error " << error;
}

INSTANTIATE_TEST_SUITE_P(Sound, PulseSpeed,
                         ::testing::Values(PulseCase{"reference_at_rest", T0, 0.0, false},
                                           PulseCase{"reference_u_1_3", T0, 1.3, false},
                                           PulseCase{"reference_u_1_6", T0, 1.6, false},
                                           PulseCase{"mach_2_5_across", T0, 2.4713, true},
                                           PulseCase{"cold_0_5_u_1_6_across", 0.5, 1.6, true},
                                           PulseCase{"cold_0_5_u_2_2_across", 0.5, 2.2, true},
                                           PulseCase{"at_rest_0_45", 0.45, 0.0, false},
                                           PulseCase{"at_rest_0_4", 0.4, 0.0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace


namespace {

// --- the wake's shear layer against Navier-Stokes --------------------------------

// A stream (density 1, speed u, temperature T) outside rows 16 to 48 of a
// periodic 4 x 64 column, x-uniform; dead air at rest inside, at the stream's
// pressure and total enthalpy (so T = h0 / 3.5 at its centre), the two joined
// by a tanh of width 4 in the stream's speed, the temperature following from
// the uniform h0. So the start's h0 is uniform, and a Navier-Stokes gas of
// Prandtl number 1 changes it only through the pressure's change (rho Dh0/Dt
// = dp/dt + d/dy (mu dh0/dy) + the normal stress's small share): an
// impulsively started layer does gain some. The reference is that gas, with
// the model's viscosity and normal stress, solved on 8 points per cell.
struct StreamState {
    double T, u;
};

State wakeShearState(const StreamState& s, double y, int scale)
{
    const double core = coreShare(y, 16.0 * scale, 48.0 * scale, 4.0 * scale);
    const double h0 = 3.5 * s.T + s.u * s.u / 2;
    const double u = s.u * (1 - core);
    const double T = (h0 - u * u / 2) / 3.5;
    return State{s.T / T, u, 0.0, T};
}

// The highest h0 over the start's after every 50 steps to 400, of the lattice
// (constant weights, double) or of the reference; `scale` 2 runs the same
// flow on twice the cells (twice the length, width, viscosity in cells and
// steps: the same Reynolds number and time in flow units).
double shearBetaAt(int scale) { return 1 / (2 * (scale * (1 / 1.8 - 0.5) + 0.5)); }

double latticeShearPeak(const StreamState& s, int scale)
{
    using T = double;
    using T4 = typename StepLattice<T>::T4;
    const unsigned nx = 4, ny = 64 * scale;
    const double beta = shearBetaAt(scale);
    ConstantsGuard constants;
    step_test::periodicWithoutObstacle(constants, beta);
    StepLattice<T> lattice(nx, ny);
    lattice.params.beta = beta;
    lattice.fill([&](int, int y) { return wakeShearState(s, y + 0.5, scale); });
    const double h0 = 3.5 * s.T + s.u * s.u / 2;
    double peak = 0;
    for (int p = 0; p < 8; ++p) {
        lattice.step(Pipeline2D::main_kernel_dual<T, T, T4, 49, 8, false>, 50 * scale);
        peak = std::max(peak, highestH0(lattice) / h0);
    }
    return peak;
}

double navierStokesShearPeak(const StreamState& s, double longitudinal = 1.6)
{
    constexpr int perCell = 8;
    navier_stokes_1d::Gas gas;
    gas.viscosityOverPressure = 1 / (2 * shearBetaAt(1)) - 0.5;
    gas.longitudinal = longitudinal;
    navier_stokes_1d::Column column(gas, 64, 64 * perCell, [&](double y) {
        const State st = wakeShearState(s, y, 1);
        return navier_stokes_1d::Primitive{st.rho, st.ux, 0.0, st.T};
    });
    const double h0 = 3.5 * s.T + s.u * s.u / 2;
    double peak = 0;
    for (int p = 0; p < 8; ++p) {
        column.advanceTo(50.0 * (p + 1));
        for (int y = 0; y < 64; ++y) {
            const navier_stokes_1d::Primitive m = column.mean(y * perCell, (y + 1) * perCell);
            peak = std::max(peak, (3.5 * m.T + (m.u * m.u + m.v * m.v) / 2) / h0);
        }
    }
    return peak;
}

// The model's h0 over the reference's (the highest over steps 50 to 400;
// lattice / reference / difference):
//   T 0.698, u 2.47 (the wedge's free stream):  1.091 / 1.024 / +6.8 %
//   T 0.556, u 2.21:  1.058 / 1.020 / +3.9 %   T 0.6, u 2.2: 1.053 / 1.019 / +3.4 %
//   T 0.5, u 2.2:     1.058 / 1.021 / +3.7 %   T 0.698, u 2.0: 1.040 / 1.016 / +2.4 %
//   T 0.6, u 2.0:     1.045 / 1.016 / +2.9 %   T 0.5, u 2.0: 1.042 / 1.017 / +2.5 %
//   T 0.698, u 1.8:   1.034 / 1.013 / +2.1 %   T 0.698, u 1.5: 1.017 / 1.010 / +0.8 %
//   T 0.349, u 1.75 (Mach 2.5 at half the temperature): 1.043 / 1.014 / +2.9 %
//   T 0.4, u 1.4:     1.026 / 1.009 / +1.7 %   T 0.349, u 1.0: 1.019 / 1.005 / +1.4 %
//   T 0.698, u 1.0:   1.008 / 1.004 / +0.3 %   T 1.0, u 1.0: 1.008 / 1.004 / +0.4 %
//   T 0.698, u 0.5:   1.0012 / 1.0011
// The reference's h0 stays nearly uniform (at step 200 of the wedge's state:
// 1.0065 in the stream, 1.0145 in the core); the lattice's separates (0.993
// in the stream, 1.091 in the core). The same flow on twice the cells shows
// which part is the lattice's resolution: there the excess falls from 2.9 to
// 1.5 % (T 0.349, u 1.75), 1.7 to 0.6 % (T 0.4, u 1.4), 0.8 to 0.3 % (T
// 0.698, u 1.5), but rises from 6.8 to 7.4 % at the wedge's free stream,
// whose equilibrium is 35 % off the ideal gas's (Pyy) and whose h0 the
// lattice does not approach with resolution. Varying the reference's normal
// stress (4/3 to 2 times mu dv/dy) moves its peaks by less than 0.01 %. With
// the entropic limiter kept out (trigger 1e9) the lattice gives 1.090 at the
// wedge's state, 1.005 and 1.006 at u 1: the limiter is not the cause. The
// temperature-dependent kernel has no control here: its edge columns are
// open, so it cannot run an x-periodic column.
struct WakeShearCase {
    const char* name;
    StreamState stream;
    bool modelExcess;
};

class WakeShearLayer : public ::testing::TestWithParam<WakeShearCase> {};

TEST_P(WakeShearLayer, GainsMoreTotalEnthalpyThanNavierStokesWhereTheEquilibriumIsOff)
{
    const WakeShearCase c = GetParam();
    const double lattice = latticeShearPeak(c.stream, 1);
    const double reference = navierStokesShearPeak(c.stream);
    RecordProperty("lattice", std::to_string(lattice));
    RecordProperty("reference", std::to_string(reference));
    // The reference gains some h0 of its own: the impulsive start's pressure change.
    EXPECT_GT(reference, 1.0);
    EXPECT_NEAR(navierStokesShearPeak(c.stream, 4.0 / 3), reference, 2e-4);
    if (c.modelExcess) {
        // 6.8 % measured; more than twice what the lattice's resolution adds
        // at any accurate state above.
        EXPECT_GT(lattice - reference, 0.04);
    } else {
        // 0.3 to 0.4 % measured.
        EXPECT_LT(std::fabs(lattice - reference), 0.01);
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, WakeShearLayer,
                         ::testing::Values(WakeShearCase{"wedge_free_stream", {T0, 2.4715}, true},
                                           WakeShearCase{"reference_temperature_u_1", {T0, 1.0}, false},
                                           WakeShearCase{"T_1_u_1", {1.0, 1.0}, false},
                                           WakeShearCase{"reference_temperature_u_0_5", {T0, 0.5}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// On twice the cells the excess of an accurate state shrinks (0.8 to 0.3 %
// at T 0.698, u 1.5: the lattice's resolution), that of the wedge's free
// stream does not (6.8 to 7.4 %): it is the equilibrium's.
TEST(WakeShearResolution, ExcessAtTheWedgesFreeStreamDoesNotShrink)
{
    const StreamState wedge{T0, 2.4715}, accurate{T0, 1.5};
    const double wedgeReference = navierStokesShearPeak(wedge), accurateReference = navierStokesShearPeak(accurate);
    const double wedgeExcess[2] = {latticeShearPeak(wedge, 1) - wedgeReference,
                                   latticeShearPeak(wedge, 2) - wedgeReference};
    const double accurateExcess[2] = {latticeShearPeak(accurate, 1) - accurateReference,
                                      latticeShearPeak(accurate, 2) - accurateReference};
    EXPECT_GT(wedgeExcess[1], wedgeExcess[0]);
    EXPECT_GT(accurateExcess[0], 0.0);
    EXPECT_LT(accurateExcess[1], 0.6 * accurateExcess[0]);
}

}  // namespace
