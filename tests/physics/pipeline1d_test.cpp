// The D1Q7 pipelines (two populations, and f alone) on the CPU device layer:
// initialisation and steps through platform::launch, checked against uniform
// states, conservation on the periodic lattice and the speed of sound.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "config/LaunchConfig.h"
#include "config/physics_typedefs.h"
#include "config/solver_typedefs.h"
#include "constants_guard.h"
#include "lattice1d.h"
#include "physics/kernels/pipeline1d.h"
#include "physics/kernels/pipeline1d_cell.h"
#include "physics/model/constants/device_constants.h"
#include "physics/model/constants/lattice_tables.h"
#include "physics/model/constants/reference_temperatures.h"
#include "platform/device.h"

namespace {

using physics_test::acousticParams;
using physics_test::kT0;
using physics_test::Lattice1D;
using physics_test::Populations;
using physics_test::Totals;

TEST(Pipeline1D, UniformStateStaysExactlyUniform)
{
    physics_test::ConstantsGuard constants;
    constants.set(T_MAX, 1.0);
    Lattice1D lattice(40);
    const auto params = acousticParams(lattice.nx(), 0.0);
    lattice.init(params);
    auto fields = lattice.fields();
    // Without a pulse: rho = 1, u = 0, T = P / (T_ref R rho_ref) / T_MAX = 1.
    // (The equilibrium reproduces the moments to the Newton tolerance.)
    EXPECT_NEAR(fields[0], 1.0, 1e-13);
    EXPECT_NEAR(fields[lattice.nx()], 0.0, 1e-13);
    EXPECT_NEAR(fields[2 * lattice.nx()], 1.0, 1e-13);
    const auto initial = lattice.populations();
    for (int n = 0; n < 10; ++n) lattice.step(params);
    const auto d = lattice.populations();
    fields = lattice.fields();
    for (int plane = 0; plane < 14; ++plane) {
        for (std::int64_t x = 1; x < lattice.nx(); ++x) {
            ASSERT_EQ(d[plane * lattice.nx() + x], d[plane * lattice.nx()]) << "plane " << plane << " x " << x;
        }
        EXPECT_NEAR(d[plane * lattice.nx()], initial[plane * lattice.nx()], 1e-13) << "plane " << plane;
    }
    for (int plane = 0; plane < 4; ++plane) {
        for (std::int64_t x = 1; x < lattice.nx(); ++x) {
            ASSERT_EQ(fields[plane * lattice.nx() + x], fields[plane * lattice.nx()]) << "plane " << plane;
        }
    }
}

TEST(Pipeline1D, PeriodicLatticeConservesMassMomentumAndEnergy)
{
    // f alone is isothermal: its collision keeps mass and momentum, not energy.
    // Its edge columns are open: they hold only while nothing reaches them, and
    // its pulse sheds a weak left-running wave, so its lattice is wider (the
    // pulse starts at nx / 4 with half width nx / 32).
    struct Case {
        const char* name;
        Populations kind;
        std::int64_t nx;
        bool energy;
    };
    const Case cases[] = {{"f and g", Populations::Two, 200, true}, {"f alone", Populations::One, 800, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        physics_test::ConstantsGuard constants;
        constants.set(T_MAX, 1.0 / kT0);
        Lattice1D lattice(c.nx, c.kind);
        const auto params = acousticParams(lattice.nx(), 2000.0);
        constants.set(beta_relaxation, params.beta);  // the single-population step's factor
        lattice.init(params);
        const Totals before = lattice.totals();
        EXPECT_GT(before.momentum, 1e-3);  // the pulse moves
        for (int n = 0; n < 60; ++n) lattice.step(params);
        const Totals after = lattice.totals();
        EXPECT_NEAR(after.mass, before.mass, 1e-12 * before.mass);
        // Momentum on the scale of mass times the sound speed.
        EXPECT_NEAR(after.momentum, before.momentum, 1e-12 * before.mass);
        if (c.energy) {
            EXPECT_NEAR(after.energy, before.energy, 1e-12 * before.energy);
        }
    }
}

// Centroid of the density excess in [lo, hi).
double pulseCentroid(const std::vector<double>& fields, std::int64_t lo, std::int64_t hi)
{
    double m = 0, mx = 0;
    for (std::int64_t x = lo; x < hi; ++x) {
        const double excess = fields[x] - 1.0;
        m += excess;
        mx += excess * x;
    }
    return mx / m;
}

TEST(Pipeline1D, PulseTravelsAtTheLatticeSoundSpeed)
{
    // At the reference temperature the initial pulse is a right-running wave,
    // starting at x = 100 on 400 columns, of speed sqrt(1.4 T0) cells per step
    // with f and g (adiabatic), sqrt(T0) with f alone (isothermal).
    struct Case {
        const char* name;
        Populations kind;
        double speed;
    };
    const Case cases[] = {{"f and g", Populations::Two, std::sqrt(1.4 * kT0)},
                          {"f alone", Populations::One, std::sqrt(kT0)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        physics_test::ConstantsGuard constants;
        constants.set(T_MAX, 1.0 / kT0);
        Lattice1D lattice(400, c.kind);
        const auto params = acousticParams(lattice.nx(), 100.0);
        constants.set(beta_relaxation, params.beta);
        lattice.init(params);
        const double start = pulseCentroid(lattice.fields(), 50, 150);
        EXPECT_NEAR(start, 100.0, 0.5);
        const int steps = 150;
        for (int n = 0; n < steps; ++n) lattice.step(params);
        // The fields of the last step hold the state before it.
        const double end = pulseCentroid(lattice.fields(), 150, 350);
        const double speed = (end - start) / (steps - 1);
        RecordProperty(std::string("speed ") + c.name, std::to_string(speed));
        // The lattice delivers both speeds to better than 0.06 %.
        EXPECT_NEAR(speed, c.speed, 0.002 * c.speed);
    }
}

TEST(Pipeline1D, DebugAndProductionStepsAgree)
{
    physics_test::ConstantsGuard constants;
    constants.set(T_MAX, 1.0 / kT0);
    Lattice1D a(64), b(64);
    const auto params = acousticParams(64, 500.0);
    a.init(params);
    b.init(params);
    for (int n = 0; n < 5; ++n) {
        a.step<false>(params);
        b.step<true>(params);
    }
    EXPECT_EQ(a.populations(), b.populations());
    EXPECT_EQ(a.fields(), b.fields());
}

TEST(Pipeline1D, StreamingWrapsAroundThePeriodicEdges)
{
    // With f = f_eq and g = g_eq the populations are unchanged by the collision
    // and land at x + c modulo nx.
    const std::int64_t nx = 10, N = nx;
    std::vector<double> buffer(14 * N, -1.0);
    Properties<double> cell{1.0, 0.0, 0.0, 0.5, 0.0};
    double f[7], g[7], feq[7];
    for (int i = 0; i < 7; ++i) {
        feq[i] = f[i] = 0.1 * (i + 1);
        g[i] = cell.temperature * (feq[i] * (2 * CV_DEVICE - 1));
    }
    Pipeline1D::stream1D(f, g, feq, cell, nx - 1, nx, N, buffer.data(), 0.9);
    EXPECT_EQ(buffer[6 * N + 2], f[6]);       // c = +3 from x = nx - 1 to x = 2
    EXPECT_EQ(buffer[(7 + 6) * N + 2], g[6]);
    EXPECT_EQ(buffer[3 * N + nx - 1], f[3]);  // rest population stays
    Pipeline1D::stream1D(f, g, feq, cell, 0, nx, N, buffer.data(), 0.9);
    EXPECT_EQ(buffer[0 * N + nx - 3], f[0]);  // c = -3 from x = 0 to x = nx - 3
}

TEST(Pipeline1D, SinglePopulationEdgeColumnsCollideTheirSourceColumn)
{
    // Columns 0-3 take the populations of column 4, the columns above nx - 4
    // those of column nx - 4; a lattice too short for a source keeps its own.
    const std::int64_t N = 10;
    std::vector<double> dist(7 * N);
    for (int i = 0; i < 7; ++i) {
        for (std::int64_t x = 0; x < N; ++x) dist[i * N + x] = 100.0 * x + i;
    }
    struct Case {
        std::int64_t nx, x, source;
    };
    const Case cases[] = {{10, 0, 4}, {10, 3, 4}, {10, 4, 4}, {10, 5, 5}, {10, 6, 6},
                          {10, 7, 6}, {10, 9, 6}, {3, 0, 0},  {3, 2, 2}};
    for (const Case& c : cases) {
        double f[7];
        Pipeline1D::recnstruct_boundaries(dist.data(), c.x, c.nx, N, f);
        for (int i = 0; i < 7; ++i) {
            ASSERT_EQ(f[i], 100.0 * c.source + i) << "nx " << c.nx << " x " << c.x << " velocity " << i;
        }
    }
}

TEST(Pipeline1D, InitialisationPeaksAtThePulseCentreAndPrintsNothing)
{
    // The acoustic pulse peaks at CENTER + N_PULSE with rho = 1 + p' / (c^2
    // rho_ref) = 1 + 2000 / (1.4 P) for f and g; f alone has the relative
    // amplitude 1e-3 at nx / 4. The threads print nothing.
    struct Case {
        const char* name;
        Populations kind;
        std::int64_t nx;
        std::int64_t center, offset;
        std::int64_t peak;
        double density;
    };
    const double acoustic = 1.0 + 2000.0 / (1.4 * 1e5);
    const Case cases[] = {
        {"f and g, no offset", Populations::Two, 64, 20, 0, 20, acoustic},
        {"f and g, offset", Populations::Two, 40, 20, -10, 10, acoustic},
        {"f alone, 64 columns", Populations::One, 64, 0, 0, 16, 1.001},
        {"f alone, 40 columns", Populations::One, 40, 0, 0, 10, 1.001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        physics_test::ConstantsGuard constants;
        constants.set(T_MAX, 1.0 / kT0);
        Lattice1D lattice(c.nx, c.kind);
        auto params = acousticParams(lattice.nx(), 2000.0);
        params.CENTER = c.center;
        params.N_PULSE = c.offset;
        testing::internal::CaptureStdout();
        lattice.init(params);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        const std::vector<double> fields = lattice.fields();
        EXPECT_NEAR(fields[c.peak], c.density, 1e-6);
        EXPECT_LT(fields[c.peak - 1], fields[c.peak]);
        EXPECT_LT(fields[c.peak + 1], fields[c.peak]);
    }
}

TEST(Pipeline1D, GaugePressureOfTheReferenceGas)
{
    // The gas at rest is 0 Pa (but for the rounding of the constants, 0.039 Pa)
    // at its lattice temperature 1 / T_MAX; a relative excess of rho T is that
    // excess of 1e5 Pa.
    for (const double t_max : {1.0, 1.0 / kT0}) {
        SCOPED_TRACE(t_max);
        physics_test::ConstantsGuard constants;
        constants.set(T_MAX, t_max);
        EXPECT_NEAR(Pipeline1D::gaugePressure(1.0, 1.0 / t_max), 0.0390621, 1e-6);
        EXPECT_NEAR(Pipeline1D::gaugePressure(1.0 + 1e-4, 1.0 / t_max), 10.0390621, 1e-5);
        EXPECT_EQ(Pipeline1D::gaugePressure(0.0, 1.0 / t_max), -100000.0);
    }
}

}  // namespace
