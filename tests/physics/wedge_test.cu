// The free-slip obstacles: classification of wedge cells, image points, the
// free-slip projection, what solid cells send, how band cells rebuild their
// missing populations, and the cell kinds of the boundary mask.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "physics/model/boundaries/wedge_freeslip.h"
#include "physics/model/boundaries/wedge_geometry.h"
#include "physics/model/constants/reference_temperatures.h"
#include "physics/model/streaming/staged_writers.h"
#include "staged_lattice.h"

namespace {

using physics_test::ConstantsGuard;
using physics_test::cx;
using physics_test::cy;
using physics_test::StagedLattice;
using physics_test::wrap;

// Nose at (20, 30) of a 100 x 60 lattice, width 40, height 40: faces of slope 1/2.
SolverParams wedgeParams()
{
    SolverParams p;
    p.noseX = 0.2;
    p.noseY = 0.5;
    p.width = 40;
    p.height = 40;
    p.beta = 0.8;
    return p;
}
const dim3 DIMS(100, 60, 1);

struct ClassCase {
    const char* name;
    int x, y;
    bool inside, band;
};

class WedgeCells : public ::testing::TestWithParam<ClassCase> {};

TEST_P(WedgeCells, InsideBandOrOutside)
{
    const ClassCase c = GetParam();
    const SolverParams p = wedgeParams();
    for (bool as_float : {true, false}) {
        const Vec2<bool> flags = as_float ? Pipeline2D::classifyWedge(Pipeline2D::wedgeFrame<float>(c.x, c.y, DIMS, &p), 5)
                                          : Pipeline2D::classifyWedge(Pipeline2D::wedgeFrame<double>(c.x, c.y, DIMS, &p), 5);
        EXPECT_EQ(flags.x, c.inside) << c.name;
        EXPECT_EQ(flags.y, c.band) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Cells, WedgeCells,
                         ::testing::Values(ClassCase{"before_the_nose", 19, 30, false, false},
                                           ClassCase{"nose", 20, 30, true, true},
                                           ClassCase{"core", 40, 30, true, false},
                                           ClassCase{"under_upper_face", 40, 38, true, true},
                                           ClassCase{"on_upper_face", 40, 40, true, true},
                                           ClassCase{"above_upper_face", 40, 41, false, false},
                                           ClassCase{"over_lower_face", 40, 22, true, true},
                                           ClassCase{"deep_below_face", 40, 35, true, false},
                                           ClassCase{"near_base", 56, 30, true, true},
                                           ClassCase{"base", 60, 30, true, true},
                                           ClassCase{"behind_base", 61, 30, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct OffsetCase {
    const char* name;
    int x, y;
    double ox, oy;
};

class ImageOffsets : public ::testing::TestWithParam<OffsetCase> {};

TEST_P(ImageOffsets, FixedOffsetsAtTheNoseAndTheBase)
{
    const OffsetCase c = GetParam();
    const SolverParams p = wedgeParams();
    const Vec2<double> o = Pipeline2D::wedgeImageOffset(Pipeline2D::wedgeFrame<double>(c.x, c.y, DIMS, &p));
    EXPECT_DOUBLE_EQ(o.x, c.ox) << c.name;
    EXPECT_DOUBLE_EQ(o.y, c.oy) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cells, ImageOffsets,
                         ::testing::Values(OffsetCase{"next_to_the_nose", 21, 30, -2.0, 0.0},
                                           OffsetCase{"nose", 20, 30, -1.0, 0.0},
                                           OffsetCase{"one_before_the_base", 59, 30, 2.0, 0.0},
                                           OffsetCase{"base", 60, 30, 1.0, 0.0},
                                           OffsetCase{"upper_rear_corner", 58, 48, 3.0, 0.0},
                                           // Three columns of the band send gas across the base:
                                           // beside both faces they look behind it too.
                                           OffsetCase{"lower_rear_corner", 58, 12, 3.0, 0.0},
                                           OffsetCase{"beside_the_upper_face_before_the_base", 58, 46, 3.0, 0.0},
                                           OffsetCase{"beside_the_lower_face_before_the_base", 58, 14, 3.0, 0.0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Along the faces the image point lies one cell outside the face, on the
// perpendicular through the (truncated) cell position.
TEST(ImageOffsets, FaceCellsLookOneCellOutsideAlongTheNormal)
{
    const SolverParams p = wedgeParams();
    for (int x = 30; x <= 50; x += 5) {
        for (int sign : {1, -1}) {
            const int y = 30 + sign * ((x - 20) / 2 - 2);  // two cells inside the face
            const auto w = Pipeline2D::wedgeFrame<double>(x, y, DIMS, &p);
            ASSERT_TRUE(Pipeline2D::classifyWedge(w, 5).y);
            const Vec2<double> o = Pipeline2D::wedgeImageOffset(w);
            const double X = w.X + o.x, Y = w.Y + o.y;
            // Signed distance from the face y = sign x / 2, positive outside.
            const double distance = (sign * Y - 0.5 * X) / std::sqrt(1.25);
            EXPECT_NEAR(distance, 1.0, 1e-12) << x << "," << y;
            // The offset is normal to the face (its part along the face is the
            // step from the cell to the foot of its perpendicular, zero here).
            const double along = (o.x + sign * 0.5 * o.y) / std::sqrt(1.25);
            EXPECT_NEAR(along, 0.0, 1e-12) << x << "," << y;
        }
    }
}

TEST(ImagePoints, AreClampedToTheLattice)
{
    const dim3 dims(10, 8, 1);
    const auto p = Pipeline2D::imagePoint<double>(0, 7, Vec2<double>{-1.5, 2.25}, dims);
    EXPECT_EQ(p.xm, 0);
    EXPECT_EQ(p.xp, 0);
    EXPECT_EQ(p.ym, 7);
    EXPECT_EQ(p.yp, 7);
    const auto q = Pipeline2D::imagePoint<double>(5, 3, Vec2<double>{0.25, -0.5}, dims);
    EXPECT_EQ(q.xm, 5);
    EXPECT_EQ(q.xp, 6);
    EXPECT_DOUBLE_EQ(q.a, 0.25);
    EXPECT_DOUBLE_EQ(q.b, 0.75);
    EXPECT_EQ(q.ym, 2);
    EXPECT_EQ(q.yp, 3);
    EXPECT_DOUBLE_EQ(q.c, 0.5);
}

TEST(FreeSlip, RemovesTheComponentAlongTheOffsetAndLeavesAZeroOffsetAlone)
{
    const Vec2<double> u{0.3, -0.2};
    const Vec2<double> o{-0.8, 1.7};
    const Vec2<double> s = Pipeline2D::freeSlip(u, o);
    EXPECT_NEAR(s.x * o.x + s.y * o.y, 0.0, 1e-15);
    EXPECT_NEAR(s.x * -o.y + s.y * o.x, u.x * -o.y + u.y * o.x, 1e-15);  // tangential part kept
    const Vec2<double> z = Pipeline2D::freeSlip(u, Vec2<double>{0.0, 0.0});
    EXPECT_EQ(z.x, u.x);
    EXPECT_EQ(z.y, u.y);
}

// --- cells on a lattice ---------------------------------------------------------

template <class T>
class WedgeLattice : public ::testing::Test {};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(WedgeLattice, Precisions);

// A solid cell sends NaN in every outgoing population: velocities 0 and 9..48
// in place, 1..8 into the staging words of its neighbours; nothing else changes.
TYPED_TEST(WedgeLattice, SolidCellsSendNaNInEveryOutgoingPopulation)
{
    using T = TypeParam;
    StagedLattice<T> lattice(7, 5);
    lattice.fillPopulations(T(1));
    lattice.fillStaging(T(1));
    const int x = 0, y = 4;  // a corner: pushes crossing the x edge are dropped
    const std::int64_t idx = lattice.cell(x, y);
    T feq[49];
    for (T& v : feq) v = std::numeric_limits<T>::quiet_NaN();
    Properties<T> cell{T(1), T(0), T(0), T(1), T(0)};
    Pipeline2D::collide_basic_slipBoundary(feq, cell, &lattice.host, x, y, lattice.dims, idx);
    for (int i = 0; i < 49; ++i) {
        if (i >= 1 && i <= 8) {
            const int xn = x + cx(i);
            for (std::int64_t c = 0; c < lattice.N; ++c) {
                const bool target = xn >= 0 && c == lattice.cell(xn, wrap(y + cy(i), 5));
                EXPECT_EQ(std::isnan(lattice.fStaging(i - 1)[c]), target);
                EXPECT_EQ(std::isnan(lattice.gStaging(i - 1)[c]), target);
            }
        } else {
            EXPECT_TRUE(std::isnan(lattice.f(i)[idx])) << i;
            EXPECT_TRUE(std::isnan(lattice.g(i)[idx])) << i;
            EXPECT_EQ(lattice.f(i)[idx + 1], T(1)) << i;
        }
    }
}

// A band cell rebuilds exactly its NaN populations. With a uniform flow around
// it (no gradients) the rebuilt f are the equilibrium of the band state and the
// rebuilt g its energy partner T (2 CV - SPACE) f_eq; the band state keeps the
// density and temperature and has no velocity through the wall.
TYPED_TEST(WedgeLattice, BandCellsRebuildExactlyTheirNaNPopulations)
{
    using T = TypeParam;
    const SolverParams p = wedgeParams();
    StagedLattice<T> lattice(DIMS.x, DIMS.y);
    const std::int64_t N = lattice.N;
    const double rho = 1.2, ux = 0.25, uy = 0.1, temperature = 0.7;
    for (std::int64_t c = 0; c < N; ++c) lattice.setFields(c, {rho, ux, uy, temperature});
    const int x = 40, y = 38;  // under the upper face
    const std::int64_t idx = lattice.cell(x, y);
    std::vector<int> missing = {3, 5, 8, 15, 19, 33, 37, 41};  // velocities with cy > 0 among others
    for (int i = 0; i < 49; ++i) {
        lattice.f(i)[idx] = T(0.01 * (i + 1));
        lattice.g(i)[idx] = T(0.02 * (i + 1));
    }
    for (int i : missing) lattice.f(i)[idx] = std::numeric_limits<T>::quiet_NaN();

    T f[49], g[49], feq[49], l[4];
    Properties<T> cell{};
    Vec3<T> bounds{};
    const Vec2<bool> flags =
        Pipeline2D::wedge_freeslip_bc(bounds, f, g, feq, l, cell, &lattice.host, x, y, idx, N, DIMS, &p);
    ASSERT_FALSE(!flags.x || !flags.y);

    const Vec2<T> o = Pipeline2D::wedgeImageOffset(Pipeline2D::wedgeFrame<T>(x, y, DIMS, &p));
    const double tol = sizeof(T) == 4 ? 1e-6 : 1e-14;
    EXPECT_NEAR(double(cell.density), rho, tol);
    EXPECT_NEAR(double(cell.temperature), temperature, tol);
    EXPECT_NEAR(double(cell.ux * o.x + cell.uy * o.y), 0.0, tol);
    EXPECT_EQ(lattice.fieldBuffer()[2 * N + idx], cell.density);
    EXPECT_EQ(lattice.fieldBuffer()[3 * N + idx], cell.ux);

    const T kappa = Pipeline2D::gEquilibriumFactor(cell.temperature);
    for (int i = 0; i < 49; ++i) {
        const bool was_missing = std::find(missing.begin(), missing.end(), i) != missing.end();
        if (was_missing) {
            EXPECT_NEAR(double(f[i]), double(feq[i]), 1e-6 * double(feq[i])) << i;
            EXPECT_NEAR(double(g[i]), double(kappa * feq[i]), 1e-6 * double(feq[i])) << i;
        } else {
            EXPECT_EQ(f[i], T(0.01 * (i + 1))) << i;
            EXPECT_EQ(g[i], T(0.02 * (i + 1))) << i;
        }
    }
    // The equilibrium is that of the band state: its moments reproduce it.
    double m0 = 0, mx = 0, my = 0;
    for (int i = 0; i < 49; ++i) {
        m0 += double(feq[i]);
        mx += double(feq[i]) * cx(i);
        my += double(feq[i]) * cy(i);
    }
    const double mtol = sizeof(T) == 4 ? 1e-5 : 1e-12;
    EXPECT_NEAR(m0, double(cell.density), mtol);
    EXPECT_NEAR(mx, double(cell.density * cell.ux), mtol);
    EXPECT_NEAR(my, double(cell.density * cell.uy), mtol);
}

// With gradients around it the rebuilt populations carry the non-equilibrium
// part: still finite, never negative, and the numeric ones untouched.
TYPED_TEST(WedgeLattice, RebuiltPopulationsAreFiniteAndNonNegativeUnderGradients)
{
    using T = TypeParam;
    const SolverParams p = wedgeParams();
    StagedLattice<T> lattice(DIMS.x, DIMS.y);
    const std::int64_t N = lattice.N;
    for (int y = 0; y < int(DIMS.y); ++y) {
        for (int x = 0; x < int(DIMS.x); ++x) {
            lattice.setFields(lattice.cell(x, y), {1 + 0.01 * x, 0.2 + 0.003 * y, 0.002 * x, 0.7 + 0.002 * y});
        }
    }
    const int x = 40, y = 22;  // over the lower face
    const std::int64_t idx = lattice.cell(x, y);
    for (int i = 0; i < 49; ++i) {
        lattice.f(i)[idx] = i % 3 == 0 ? std::numeric_limits<T>::quiet_NaN() : T(0.02);
        lattice.g(i)[idx] = T(0.05);
    }
    T f[49], g[49], feq[49], l[4];
    Properties<T> cell{};
    Vec3<T> bounds{};
    Pipeline2D::wedge_freeslip_bc(bounds, f, g, feq, l, cell, &lattice.host, x, y, idx, N, DIMS, &p);
    for (int i = 0; i < 49; ++i) {
        EXPECT_TRUE(std::isfinite(f[i]) && f[i] >= T(0)) << i;
        EXPECT_TRUE(std::isfinite(g[i]) && g[i] >= T(0)) << i;
        if (i % 3 != 0) {
            EXPECT_EQ(f[i], T(0.02));
            EXPECT_EQ(g[i], T(0.05));
        }
    }
}

// The per-cell-weight form projects onto the face like the constant-weight form
// (same band state), writes the weights of the band temperature into its column
// of the shared rows and returns defined bounds.
TYPED_TEST(WedgeLattice, CellWeightFormUsesTheFaceProjectionAndItsOwnWeights)
{
    using T = TypeParam;
    const SolverParams p = wedgeParams();
    StagedLattice<T> lattice(DIMS.x, DIMS.y);
    const std::int64_t N = lattice.N;
    for (std::int64_t c = 0; c < N; ++c) lattice.setFields(c, {1.1, 0.3, 0.0, 0.75});
    const int x = 44, y = 40;
    const std::int64_t idx = lattice.cell(x, y);
    for (int i = 0; i < 49; ++i) {
        lattice.f(i)[idx] = i == 5 ? std::numeric_limits<T>::quiet_NaN() : T(0.02);
        lattice.g(i)[idx] = T(0.05);
    }
    T f[49], g[49], feq[49], l[4];
    Properties<T> constant_cell{}, cell{};
    Vec3<T> bounds{};
    Pipeline2D::wedge_freeslip_bc(bounds, f, g, feq, l, constant_cell, &lattice.host, x, y, idx, N, DIMS, &p);

    T ws[4][Pipeline2D::WEIGHT_ROW_LENGTH], ws_inv[4][Pipeline2D::WEIGHT_ROW_LENGTH];
    const int t = 17;
    const Vec2<bool> flags =
        Pipeline2D::wedge_freeslip_bc(ws, ws_inv, bounds, f, g, feq, l, cell, &lattice.host, x, y, idx, N, DIMS, &p, t);
    EXPECT_TRUE(flags.x && flags.y);
    EXPECT_EQ(cell.ux, constant_cell.ux);
    EXPECT_EQ(cell.uy, constant_cell.uy);
    const Vec4<T> W = Pipeline2D::_getWeights(cell.temperature);
    EXPECT_EQ(ws[1][t], W.y);
    EXPECT_EQ(ws_inv[3][t], T(1) / W.w);
    EXPECT_TRUE(std::isfinite(bounds.x) && bounds.x > T(0));
    EXPECT_TRUE(std::isfinite(f[5]) && f[5] >= T(0));
    double m0 = 0;
    for (int i = 0; i < 49; ++i) m0 += double(feq[i]);
    EXPECT_NEAR(m0, 1.1, sizeof(T) == 4 ? 1e-5 : 1e-12);
}

// --- the mask-driven obstacle ------------------------------------------------

struct MaskCase {
    const char* name;
    unsigned word;
    bool solid, band;
};

class MaskWords : public ::testing::TestWithParam<MaskCase> {};

TEST_P(MaskWords, CellKind)
{
    const MaskCase c = GetParam();
    using T = double;
    StagedLattice<T> lattice(8, 8, /*normals=*/2);
    const std::int64_t N = lattice.N;
    for (std::int64_t k = 0; k < 7 * N; ++k) lattice.fields()[k] = T(0);
    for (std::int64_t k = 0; k < N; ++k) {
        lattice.fields()[2 * N + k] = T(1);
        lattice.fields()[5 * N + k] = T(0.7);
    }
    for (int i = 0; i < 49; ++i) {
        for (std::int64_t k = 0; k < N; ++k) lattice.f(i)[k] = lattice.g(i)[k] = T(0.01);
    }
    lattice.host.normals.data[0] = Vec2<float>{1.0f, 0.0f};
    lattice.host.normals.data[1] = Vec2<float>{0.0f, 0.0f};
    const std::int64_t idx = lattice.cell(4, 4);
    lattice.host.boundary_mask.data[idx] = static_cast<int>(c.word);
    SolverParams p;
    p.beta = 0.8;
    T f[49], g[49], feq[49], l[4];
    Properties<T> cell{};
    Vec3<T> bounds{};
    const Vec2<bool> flags = Pipeline2D::wedge_freeslip_frommask(bounds, f, g, feq, l, cell, &lattice.host, 4, 4, idx,
                                                                 N, lattice.dims, &p);
    EXPECT_EQ(flags.x, c.solid) << c.name;
    EXPECT_EQ(flags.y, c.band) << c.name;
    if (c.band) {
        EXPECT_EQ(lattice.fieldBuffer()[2 * N + idx], T(1));
        EXPECT_FALSE(std::isnan(cell.ux)) << "a zero normal leaves the velocity alone";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Words, MaskWords,
    ::testing::Values(MaskCase{"all_zero_is_bulk", 0x00000000u, false, false},
                      MaskCase{"no_index_is_solid", 0x00FFFFFFu, true, false},
                      MaskCase{"kind7_no_index_is_solid", 0xFFFFFFFFu, true, false},
                      MaskCase{"kind1_with_index_is_band", (1u << 29) | 0u, false, true},
                      MaskCase{"kind1_zero_normal_is_band", (1u << 29) | 1u, false, true},
                      MaskCase{"kind1_index_without_normal_is_solid", (1u << 29) | 2u, true, false},
                      MaskCase{"kind2_with_index_is_bulk", (2u << 29) | 0u, false, false},
                      MaskCase{"kind3_with_index_is_solid", (3u << 29) | 0u, true, false},
                      MaskCase{"kind5_with_index_is_solid", (5u << 29) | 1u, true, false},
                      MaskCase{"bits_24_to_28_are_not_read", (1u << 24) | 0u, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
