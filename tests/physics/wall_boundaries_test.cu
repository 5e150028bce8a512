// Domain edges and the nozzle band of the constant-weight kernel: which cells
// each edge kind takes and how, the equilibrium a state cell leaves with, the
// start-of-step copy of kind-4 rows, and the set-up checks of lattice size.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "device_params.h"
#include "lattice_state.h"
#include "physics/model/boundaries/lattice_setup.h"
#include "physics/model/boundaries/wall_boundaries.h"
#include "staged_lattice.h"

namespace {

using Pipeline2D::WallAction;
using Pipeline2D::WallRule;
using physics_test::ConstantsGuard;
using physics_test::cx;
using physics_test::cy;
using physics_test::StagedLattice;
using physics_test::wrap;

constexpr unsigned NX = 12, NY = 10;
constexpr double V = 0.3, TMAX = 1.1, P = 4.0, TR = 2.0, T0 = 0.697954;

SolverParams edgeParams()
{
    SolverParams p;
    p.P_RATIO = P;
    p.T_RATIO = TR;
    p.location = 1000;
    return p;
}

struct Expect {
    WallAction action;
    double rho = 0, ux = 0, T = 0;
};
const Expect NONE{WallAction::None};
const Expect LOW{WallAction::State, 1.0 / P, V, TMAX / TR};

struct EdgeCase {
    const char* name;
    unsigned bx, by;
    std::function<Expect(int x, int y)> expected;
};

bool right(int x) { return x >= int(NX) - 3; }
bool left(int x) { return x <= 2; }
bool top(int y) { return y >= int(NY) - 3; }

std::vector<EdgeCase> edgeCases()
{
    return {
        {"x1", 1, 0, [](int x, int) { return left(x) || right(x) ? LOW : NONE; }},
        {"x2", 2, 0,
         [](int x, int) { return right(x) ? LOW : left(x) ? Expect{WallAction::State, 1.0, V, TMAX} : NONE; }},
        {"x3", 3, 0, [](int x, int) { return left(x) || right(x) ? LOW : NONE; }},
        {"x4", 4, 0,
         [](int x, int) {
             return right(x) ? LOW : left(x) ? Expect{WallAction::State, 1.0, V, TMAX / TR} : NONE;
         }},
        {"y1_four_rows_below_three_above", 0, 1,
         [](int, int y) {
             return top(y) ? Expect{WallAction::FieldsBelow} : y <= 3 ? Expect{WallAction::FieldsAbove} : NONE;
         }},
        {"y2", 0, 2,
         [](int x, int y) {
             return top(y) || y <= 2 ? Expect{WallAction::State, x < 3 ? 1.0 : 1.0 / P, V, T0} : NONE;
         }},
        {"y3", 0, 3,
         [](int, int y) { return top(y) || y <= 2 ? Expect{WallAction::State, 1.0, V, T0} : NONE; }},
        {"y4_copies", 0, 4,
         [](int, int y) {
             return top(y) ? Expect{WallAction::CopyBelow} : y <= 2 ? Expect{WallAction::CopyAbove} : NONE;
         }},
        // Corners take the first rule of the order: the x kind 1 columns come
        // before every row rule, the y kind 1 rows before the x kind 2 columns.
        {"corner_x1_over_y1", 1, 1,
         [](int x, int y) {
             if (left(x) || right(x)) return LOW;
             return top(y) ? Expect{WallAction::FieldsBelow} : y <= 3 ? Expect{WallAction::FieldsAbove} : NONE;
         }},
        {"corner_y1_over_x2", 2, 1,
         [](int x, int y) {
             if (top(y)) return Expect{WallAction::FieldsBelow};
             if (y <= 3) return Expect{WallAction::FieldsAbove};
             return right(x) ? LOW : left(x) ? Expect{WallAction::State, 1.0, V, TMAX} : NONE;
         }},
        {"corner_y4_over_x4", 4, 4,
         [](int x, int y) {
             if (top(y)) return Expect{WallAction::CopyBelow};
             if (y <= 2) return Expect{WallAction::CopyAbove};
             return right(x) ? LOW : left(x) ? Expect{WallAction::State, 1.0, V, TMAX / TR} : NONE;
         }},
        {"kind0_none", 0, 0, [](int, int) { return NONE; }},
    };
}

class EdgeKinds : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(EdgeKinds, WhichCellsAndWhichRule)
{
    const EdgeCase c = GetParam();
    ConstantsGuard constants;
    constants.set(v_inf_x, V);
    constants.set(T_MAX, TMAX);
    const SolverParams p = edgeParams();
    for (int y = 0; y < int(NY); ++y) {
        for (int x = 0; x < int(NX); ++x) {
            const WallRule r = Pipeline2D::wallRule(x, y, dim3(NX, NY, 1), &p, c.bx, c.by, false);
            const Expect e = c.expected(x, y);
            ASSERT_EQ(int(r.action), int(e.action)) << c.name << " at (" << x << ", " << y << ")";
            if (e.action == WallAction::State) {
                EXPECT_DOUBLE_EQ(r.rho, e.rho) << x << "," << y;
                EXPECT_DOUBLE_EQ(r.ux, e.ux) << x << "," << y;
                EXPECT_DOUBLE_EQ(r.temperature, e.T) << x << "," << y;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, EdgeKinds, ::testing::ValuesIn(edgeCases()),
                         [](const auto& info) { return std::string(info.param.name); });

struct NozzleCase {
    const char* name;
    int x, y;
    bool riemann;
    std::int64_t location;
    bool nozzle;
};

class NozzleBand : public ::testing::TestWithParam<NozzleCase> {};

// ny = 1000, scale_of_bc = 1: rows 201..799, columns 106 .. location - 1.
TEST_P(NozzleBand, InflowCells)
{
    const NozzleCase c = GetParam();
    ConstantsGuard constants;
    constants.set(scale_of_bc, 1.0);
    constants.set(T_MAX, TMAX);
    SolverParams p = edgeParams();
    p.riemann = c.riemann;
    p.location = c.location;
    const WallRule r = Pipeline2D::wallRule(c.x, c.y, dim3(2000, 1000, 1), &p, 0, 0, true);
    EXPECT_EQ(r.action == WallAction::State, c.nozzle) << c.name;
    if (c.nozzle) {
        EXPECT_EQ(r.rho, 1.0);
        EXPECT_EQ(r.ux, 0.6);
        EXPECT_EQ(r.temperature, TMAX);
    }
}

INSTANTIATE_TEST_SUITE_P(Cells, NozzleBand,
                         ::testing::Values(NozzleCase{"column_105", 105, 500, false, 400, false},
                                           NozzleCase{"column_106", 106, 500, false, 400, true},
                                           NozzleCase{"last_before_location", 399, 500, false, 400, true},
                                           NozzleCase{"at_location", 400, 500, false, 400, false},
                                           NozzleCase{"row_201", 200, 201, false, 400, true},
                                           NozzleCase{"row_200", 200, 200, false, 400, false},
                                           NozzleCase{"riemann_switches_it_off", 200, 500, true, 400, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- whole edge cells on a lattice -------------------------------------------

template <class T, class T4>
__global__ void applyWallBoundaries(dim3 dims, SystemVariables<T4, 49, 8>* sys, SolverParams* params, int* handled)
{
    const int x = blockIdx.x * blockDim.x + threadIdx.x;
    const int y = blockIdx.y * blockDim.y + threadIdx.y;
    if (x >= int(dims.x) || y >= int(dims.y)) return;
    T* f_dram[49];
    T* g_dram[49];
    for (int i = 0; i < 49; ++i) {
        f_dram[i] = Pipeline2D::fPlane<T>(sys, i);
        g_dram[i] = Pipeline2D::gPlane<T>(sys, i);
    }
    const std::int64_t N = std::int64_t(dims.x) * dims.y, idx = std::int64_t(dims.x) * y + x;
    T f[49], g[49], feq[49], l[4];
    Properties<T> cell{};
    handled[idx] = Pipeline2D::wall_boundaries(f, g, feq, f_dram, g_dram, l, params, sys, cell, x, y, idx, N, dims);
}

template <class T>
struct EdgeRun {
    StagedLattice<T> lattice;
    physics_test::DeviceParams params;
    int* handled = nullptr;

    EdgeRun(unsigned nx, unsigned ny, const SolverParams& p) : lattice(nx, ny), params(p)
    {
        EXPECT_EQ(cudaMalloc(reinterpret_cast<void**>(&handled), lattice.N * sizeof(int)), cudaSuccess);
    }
    ~EdgeRun() { cudaFree(handled); }
    void run()
    {
        const LaunchConfig shape = lattice.launch();
        platform::launch(applyWallBoundaries<T, typename StagedLattice<T>::T4>, shape.block, shape.thread,
                         lattice.dims, lattice.device, params.get(), handled);
        ASSERT_EQ(cudaDeviceSynchronize(), cudaSuccess);
    }
};

template <class T>
class EdgeCells : public ::testing::Test {};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(EdgeCells, Precisions);

// x kind 1: the three outer columns on each side leave the step at the
// equilibrium of the low state: its moments are those of the state, and
// fieldBuffer planes 2..5 hold the state.
TYPED_TEST(EdgeCells, Kind1ColumnsLeaveAtTheEquilibriumOfTheLowState)
{
    using T = TypeParam;
    ConstantsGuard constants;
    constants.set(boundary_id_x, 1u);
    constants.set(v_inf_x, V);
    constants.set(T_MAX, TMAX);
    EdgeRun<T> run(NX, 8, edgeParams());
    run.lattice.fillStaging(T(0));
    run.run();
    const std::int64_t N = run.lattice.N;
    const double rho = 1 / P, temperature = TMAX / TR;
    const double tol = sizeof(T) == 4 ? 2e-5 : 1e-12;
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < int(NX); ++x) {
            const std::int64_t c = run.lattice.cell(x, y);
            const bool edge = left(x) || right(x);
            ASSERT_EQ(run.handled[c], int(edge)) << x << "," << y;
            if (!edge) continue;
            EXPECT_EQ(run.lattice.fieldBuffer()[2 * N + c], T(rho));
            EXPECT_EQ(run.lattice.fieldBuffer()[3 * N + c], T(V));
            EXPECT_EQ(run.lattice.fieldBuffer()[4 * N + c], T(0));
            EXPECT_EQ(run.lattice.fieldBuffer()[5 * N + c], T(temperature));
            if (x != 1 && x != int(NX) - 2) continue;  // cells whose pushes all stay inside
            T out_f[49], out_g[49];
            run.lattice.outgoing(x, y, out_f, out_g);
            for (int i = 0; i < 49; ++i) {
                EXPECT_NEAR(double(out_g[i]), 3.0 * temperature * double(out_f[i]), 1e-6 * double(out_f[i]) + 1e-30);
            }
            const auto m = physics_test::equilibriumMoments(out_f, temperature);
            EXPECT_NEAR(double(m.rho), rho, tol * rho);
            EXPECT_NEAR(double(m.jx), rho * V, tol * rho);
            EXPECT_NEAR(double(m.jy), 0.0, tol * rho);
            EXPECT_NEAR(double(m.E), rho * V * V + 5.0 * rho * temperature, tol * rho);
        }
    }
}

// y kind 4: rows 0..2 send the populations rows 4..6 had at the start of the
// step, rows ny-3..ny-1 those of rows ny-6..ny-4, even when the source cells
// rewrite theirs during the step. Planes 2..5 receive the density, velocity and
// temperature of what they send; the multiplier planes 0 and 1 are not written.
TYPED_TEST(EdgeCells, Kind4RowsCopyTheStartOfStepPopulationsOfTheirSources)
{
    using T = TypeParam;
    constexpr unsigned nx = 6, ny = 11;
    ConstantsGuard constants;
    constants.set(boundary_id_y, 4u);
    EdgeRun<T> run(nx, ny, edgeParams());
    auto tag = [](int p, std::int64_t c) { return T(p * 1000 + c + 1); };
    run.lattice.setPopulations(tag);
    run.lattice.snapshotEdges();
    // What the source cells' own threads would write in place during the step.
    run.lattice.fillPopulations(T(-1));
    run.run();
    const std::int64_t N = run.lattice.N;
    for (int y : {0, 1, 2, int(ny) - 3, int(ny) - 2, int(ny) - 1}) {
        const int source_row = y <= 2 ? y + 4 : y - 3;
        for (int x = 0; x < int(nx); ++x) {
            const std::int64_t c = run.lattice.cell(x, y), source = run.lattice.cell(x, source_row);
            ASSERT_EQ(run.handled[c], 1);
            for (int i : {0, 9, 30, 48}) {
                EXPECT_EQ(run.lattice.f(i)[c], tag(i, source)) << "velocity " << i << " at " << x << "," << y;
                EXPECT_EQ(run.lattice.g(i)[c], tag(49 + i, source)) << "velocity " << i << " at " << x << "," << y;
            }
            const std::int64_t target = run.lattice.cell(wrap(x + cx(7), nx), wrap(y + cy(7), ny));
            EXPECT_EQ(run.lattice.fStaging(6)[target], tag(7, source));
            long double rho = 0, jx = 0, jy = 0, e = 0;
            for (int i = 0; i < 49; ++i) {
                const long double f = tag(i, source);
                rho += f;
                jx += f * cx(i);
                jy += f * cy(i);
                e += f * (cx(i) * cx(i) + cy(i) * cy(i)) + tag(49 + i, source);
            }
            const long double t = (e - (jx * jx + jy * jy) / rho) / (2 * CV_DEVICE * rho);
            const double sent[6] = {0, 0, double(rho), double(jx / rho), double(jy / rho), double(t)};
            const double tol = std::is_same_v<T, float> ? 1e-6 : 1e-14;
            for (int plane = 0; plane < 6; ++plane) {
                const double v = run.lattice.fieldBuffer()[plane * N + c];
                if (plane < 2) {
                    EXPECT_TRUE(std::isnan(v)) << "plane " << plane;
                } else {
                    EXPECT_NEAR(v, sent[plane], tol * std::fabs(sent[plane])) << "plane " << plane;
                }
            }
        }
    }
}

// --- set-up checks -------------------------------------------------------------

struct SetupCase {
    const char* name;
    Pipeline2D::LatticeSetup setup;
    const char* refused_for;  // a word the message must contain; null when accepted
};

class LatticeSetupCheck : public ::testing::TestWithParam<SetupCase> {};

TEST_P(LatticeSetupCheck, AcceptsOrRefusesWithAClearMessage)
{
    const SetupCase c = GetParam();
    if (!c.refused_for) {
        EXPECT_NO_THROW(Pipeline2D::checkLatticeSetup(c.setup));
        return;
    }
    try {
        Pipeline2D::checkLatticeSetup(c.setup);
        FAIL() << c.name << " was accepted";
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find(c.refused_for), std::string::npos) << e.what();
    }
}

Pipeline2D::LatticeSetup setup(unsigned nx, unsigned ny, unsigned bx, unsigned by, bool dynamic, bool wedge,
                               std::int64_t width, std::int64_t height)
{
    Pipeline2D::LatticeSetup s;
    s.nx = nx;
    s.ny = ny;
    s.boundary_id_x = bx;
    s.boundary_id_y = by;
    s.dynamic_weights = dynamic;
    s.analytic_wedge = wedge;
    s.wedge_width = width;
    s.wedge_height = height;
    return s;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LatticeSetupCheck,
    ::testing::Values(SetupCase{"periodic_3x3", setup(3, 3, 0, 0, false, false, 0, 0), nullptr},
                      SetupCase{"periodic_2x3", setup(2, 3, 0, 0, false, false, 0, 0), "simulation.domain"},
                      SetupCase{"y1_needs_8_rows", setup(20, 7, 0, 1, false, false, 0, 0), "simulation.domain"},
                      SetupCase{"y1_8_rows", setup(20, 8, 0, 1, false, false, 0, 0), nullptr},
                      SetupCase{"y4_needs_7_rows", setup(20, 6, 0, 4, false, false, 0, 0), "simulation.domain"},
                      SetupCase{"dynamic_needs_7_columns", setup(6, 20, 0, 0, true, true, 0, 0), "simulation.domain"},
                      SetupCase{"wedge_2_to_3", setup(400, 200, 0, 0, false, true, 300, 400), nullptr},
                      SetupCase{"wedge_too_steep", setup(400, 200, 0, 0, false, true, 300, 401), "wedge.height"},
                      SetupCase{"steep_wedge_unused", setup(400, 200, 0, 0, false, false, 300, 900), nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
