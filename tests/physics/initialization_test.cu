// Initial conditions of the two-dimensional runs and the staged initialisation:
// which state each cell starts in, and that after the initialisation and its
// completion every population is the equilibrium of its upstream cell.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "device_params.h"
#include "lattice_state.h"
#include "physics/kernels/initialization.h"
#include "physics/model/equilibrium/equilibrium_function.h"
#include "physics/model/equilibrium/equilibrium_generic.h"
#include "physics/model/generics/multipliers.h"
#include "physics/model/initial/constant_flow.h"
#include "physics/model/streaming/staged_writers.h"
#include "staged_lattice.h"

namespace {

using physics_test::ConstantsGuard;
using physics_test::cx;
using physics_test::cy;
using physics_test::StagedLattice;
using physics_test::wrap;

struct Expected {
    double rho, ux, T;
};

struct FlowCase {
    const char* name;
    bool riemann;
    std::int64_t location;
    double scale;  // scale_of_bc
    unsigned x, y, ny;
    Expected state;
};

// T_MAX = 1.2, v_inf_x = 0.5, P_RATIO = 4, T_RATIO = 2: the high state is
// (1, 0.5, 1.2), the low states (0.25, 0 or 0.5, 0.6).
std::vector<FlowCase> flowCases()
{
    return {
        {"riemann_high_left_of_location", true, 50, 1.0, 49, 3, 8, {1.0, 0.5, 1.2}},
        {"riemann_low_at_location", true, 50, 1.0, 50, 3, 8, {0.25, 0.0, 0.6}},
        {"riemann_ignores_rows", true, 50, 0.0, 10, 0, 8, {1.0, 0.5, 1.2}},
        {"jet_never_at_column_105", false, 400, 1.0, 105, 500, 1000, {0.25, 0.5, 0.6}},
        {"jet_from_column_106", false, 400, 1.0, 106, 500, 1000, {1.0, 0.5, 1.2}},
        {"jet_ends_before_location", false, 400, 1.0, 400, 500, 1000, {0.25, 0.5, 0.6}},
        {"jet_first_row_201", false, 400, 1.0, 200, 201, 1000, {1.0, 0.5, 1.2}},
        {"jet_not_row_200", false, 400, 1.0, 200, 200, 1000, {0.25, 0.5, 0.6}},
        {"jet_last_row_799", false, 400, 1.0, 200, 799, 1000, {1.0, 0.5, 1.2}},
        {"jet_not_row_800", false, 400, 1.0, 200, 800, 1000, {0.25, 0.5, 0.6}},
        {"jet_closed_at_scale_0", false, 400, 0.0, 200, 500, 1000, {0.25, 0.5, 0.6}},
    };
}

class ConstantFlow : public ::testing::TestWithParam<FlowCase> {};

TEST_P(ConstantFlow, StateOfTheCell)
{
    const FlowCase c = GetParam();
    ConstantsGuard constants;
    constants.set(T_MAX, 1.2);
    constants.set(v_inf_x, 0.5);
    constants.set(scale_of_bc, c.scale);
    SolverParams params;
    params.riemann = c.riemann;
    params.location = c.location;
    params.P_RATIO = 4.0;
    params.T_RATIO = 2.0;
    Properties<double> s{};
    InitialConditions::constant_flow(s, c.x, c.y, dim3(1000, c.ny, 1), &params);
    EXPECT_EQ(s.density, c.state.rho);
    EXPECT_EQ(s.ux, c.state.ux);
    EXPECT_EQ(s.uy, 0.0);
    EXPECT_DOUBLE_EQ(s.temperature, c.state.T);
    EXPECT_DOUBLE_EQ(s.energy, c.state.rho * c.state.ux * c.state.ux + 2 * 2.5 * c.state.rho * c.state.T);
}

INSTANTIATE_TEST_SUITE_P(Cases, ConstantFlow, ::testing::ValuesIn(flowCases()),
                         [](const auto& info) { return std::string(info.param.name); });

struct NozzleCase {
    const char* name;
    bool nozzle_flow;
    unsigned x;
    unsigned word;
    bool takes_nozzle_state;
};

class NozzleStart : public ::testing::TestWithParam<NozzleCase> {};

TEST_P(NozzleStart, OnlyIndexedKind2CellsUpToColumn359)
{
    const NozzleCase c = GetParam();
    ConstantsGuard constants;
    constants.set(T_MAX, 1.2);
    constants.set(nozzle_flow, c.nozzle_flow);
    Properties<float> s{0.25f, 0.5f, 0.0f, 0.6f, 0.0f};
    const bool taken = InitialConditions::nozzle_start(s, c.x, static_cast<int>(c.word));
    EXPECT_EQ(taken, c.takes_nozzle_state);
    if (c.takes_nozzle_state) {
        EXPECT_EQ(s.density, 1.0f);
        EXPECT_EQ(s.ux, 0.0f);
        EXPECT_EQ(s.temperature, 1.2f);
    } else {
        EXPECT_EQ(s.density, 0.25f);
        EXPECT_EQ(s.ux, 0.5f);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, NozzleStart,
                         ::testing::Values(NozzleCase{"kind2_at_359", true, 359, (2u << 29) | 7u, true},
                                           NozzleCase{"kind2_at_360", true, 360, (2u << 29) | 7u, false},
                                           NozzleCase{"kind2_without_index", true, 10, (2u << 29) | 0xFFFFFFu, false},
                                           NozzleCase{"kind1_with_index", true, 10, (1u << 29) | 7u, false},
                                           NozzleCase{"switch_off", false, 10, (2u << 29) | 7u, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- staged initialisation -------------------------------------------------

template <class T>
class StagedInitialisation : public ::testing::Test {};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(StagedInitialisation, Precisions);

// A shock tube split at column `location`.
SolverParams shockTube(std::int64_t location, double p_ratio, double t_ratio)
{
    SolverParams p;
    p.riemann = true;
    p.location = location;
    p.P_RATIO = p_ratio;
    p.T_RATIO = t_ratio;
    return p;
}

template <class T>
struct InitRun {
    StagedLattice<T> lattice;
    physics_test::DeviceParams params;

    InitRun(unsigned nx, unsigned ny, const SolverParams& p) : lattice(nx, ny), params(p) {}

    void run()
    {
        const LaunchConfig shape = lattice.launch();
        platform::launch(Pipeline2D::init_kernel_dual<T, T, typename StagedLattice<T>::T4, 49, 8, false>, shape.block,
                         shape.thread, lattice.dims, lattice.device, params.get());
        ASSERT_EQ(cudaDeviceSynchronize(), cudaSuccess);
        lattice.completeStep();
    }
};

// The equilibrium populations of a state, solved from the multipliers of its
// Maxwellian.
template <class T>
void equilibriumOf(const Properties<T>& s, T (&f)[49], T (&g)[49])
{
    T l[4];
    Pipeline2D::maxwellianRestart(l, s);
    Pipeline2D::equilibriumGenericDual<T, T, 49, false>(l, s, 0);
    for (int i = 0; i < 49; ++i) {
        f[i] = Pipeline2D::_equilibriumFunction(l, s, i);
        g[i] = f[i] * Pipeline2D::gEquilibriumFactor(s.temperature);
    }
}

// A shock tube split at x = 3 on a 7 x 5 lattice: every population of every
// cell is the equilibrium of the cell upstream along its velocity.
TYPED_TEST(StagedInitialisation, EveryPopulationIsItsUpstreamCellsEquilibrium)
{
    using T = TypeParam;
    ConstantsGuard constants;
    constants.set(T_MAX, 1.0);
    constants.set(v_inf_x, 0.3);
    const SolverParams p = shockTube(3, 2.0, 1.5);
    InitRun<T> run(7, 5, p);
    run.run();

    T high_f[49], high_g[49], low_f[49], low_g[49];
    Properties<T> s;
    InitialConditions::constant_flow(s, 0, 0, run.lattice.dims, &p);
    equilibriumOf(s, high_f, high_g);
    InitialConditions::constant_flow(s, 6, 0, run.lattice.dims, &p);
    equilibriumOf(s, low_f, low_g);

    for (int i = 0; i < 49; ++i) {
        for (int y = 0; y < 5; ++y) {
            for (int x = 0; x < 7; ++x) {
                const int ux = wrap(x - cx(i), 7);
                const bool high = ux < 3;
                const std::int64_t c = run.lattice.cell(x, y);
                EXPECT_EQ(run.lattice.f(i)[c], high ? high_f[i] : low_f[i]) << "f" << i << " at " << x << "," << y;
                EXPECT_EQ(run.lattice.g(i)[c], high ? high_g[i] : low_g[i]) << "g" << i << " at " << x << "," << y;
            }
        }
    }
    // The moments of the upstream populations of a cell deep in the high
    // state reproduce that state (independent check of the equilibrium).
    const auto m = physics_test::equilibriumMoments(high_f, 1.0);
    const double tol = sizeof(T) == 4 ? 1e-5 : 1e-12;
    EXPECT_NEAR(double(m.rho), 1.0, tol);
    EXPECT_NEAR(double(m.jx), 0.3, tol);
}

// Fresh device memory is NaN; after the initialisation no field word of either
// buffer is: both hold the starting multipliers, the state and a zero plane 6.
// The multipliers are those of the cell's equilibrium, the first step's warm
// start: their f_eq carries the cell's state within the half precision they are
// stored in.
TYPED_TEST(StagedInitialisation, NoFreshMemoryReachesAFieldPlane)
{
    using T = TypeParam;
    ConstantsGuard constants;
    constants.set(v_inf_x, 0.2);
    InitRun<T> run(8, 6, shockTube(4, 2.0, 2.0));
    run.run();
    const std::int64_t N = run.lattice.N;
    for (T* buffer : {run.lattice.fields(), run.lattice.fieldBuffer()}) {
        for (std::int64_t c = 0; c < N; ++c) {
            T l[4];
            getMultipliers(buffer, l, c, N);
            const double rho = buffer[2 * N + c], ux = buffer[3 * N + c], temperature = buffer[5 * N + c];
            const Properties<T> state = physics_test::propertiesOf<T>({rho, ux, 0.0, temperature});
            T feq[49];
            for (int i = 0; i < 49; ++i) feq[i] = Pipeline2D::_equilibriumFunction(l, state, i);
            const auto m = physics_test::equilibriumMoments(feq, temperature);
            EXPECT_NEAR(double(m.rho) / rho, 1.0, 0.01) << "cell " << c;
            EXPECT_NEAR(double(m.jx) / rho, ux, 0.01) << "cell " << c;
            EXPECT_NEAR(double(m.E) / double(state.energy), 1.0, 0.01) << "cell " << c;
            for (int plane = 2; plane < physics_test::FIELD_PLANES; ++plane) {
                EXPECT_FALSE(std::isnan(buffer[plane * N + c])) << "plane " << plane << " of cell " << c;
            }
        }
    }
    // The state itself: density 1 left of x = 4, 1/2 from there.
    for (std::int64_t c = 0; c < N; ++c) {
        EXPECT_EQ(run.lattice.fields()[2 * N + c], c % 8 < 4 ? T(1) : T(0.5)) << "cell " << c;
    }
}

// A uniform state (no discontinuity inside the lattice) stays exactly uniform.
TYPED_TEST(StagedInitialisation, UniformStateStaysExactlyUniform)
{
    using T = TypeParam;
    ConstantsGuard constants;
    constants.set(v_inf_x, 0.4);
    InitRun<T> run(7, 5, shockTube(100, 2.0, 2.0));
    run.run();
    for (int i = 0; i < 49; ++i) {
        for (std::int64_t c = 1; c < run.lattice.N; ++c) {
            ASSERT_EQ(run.lattice.f(i)[c], run.lattice.f(i)[0]) << "f" << i << " cell " << c;
            ASSERT_EQ(run.lattice.g(i)[c], run.lattice.g(i)[0]) << "g" << i << " cell " << c;
        }
    }
}

// The nozzle start replaces the state of indexed kind-2 cells.
TEST(StagedInitialisationNozzle, IndexedKind2CellsStartAtRest)
{
    using T = double;
    ConstantsGuard constants;
    constants.set(nozzle_flow, true);
    constants.set(T_MAX, 0.9);
    InitRun<T> run(7, 5, shockTube(100, 2.0, 2.0));
    const std::int64_t nozzle = run.lattice.cell(2, 3);
    run.lattice.host.boundary_mask.data[nozzle] = static_cast<int>((2u << 29) | 5u);
    run.run();
    const std::int64_t N = run.lattice.N;
    EXPECT_EQ(run.lattice.fields()[3 * N + nozzle], 0.0);
    EXPECT_EQ(run.lattice.fields()[3 * N + run.lattice.cell(3, 3)], 1.4);  // v_inf_x at its default
    EXPECT_EQ(run.lattice.fields()[5 * N + nozzle], 0.9);
}

}  // namespace
