// Band cells of the free-slip obstacles under a linear flow field. Bilinear
// interpolation reproduces a linear field exactly, so the band state follows by
// hand from the geometry: the flow at the image point (one cell outside the
// wall, on the perpendicular through the cell; beyond the base or in front of
// the nose along x), with the velocity component normal to the wall removed.
// Populations a band cell did not receive are rebuilt around the equilibrium of
// the band state; their non-equilibrium part carries the viscous stress of the
// interpolated velocity gradients, Pi_ab = -rho T (d_a u_b + d_b u_a - delta_ab
// div u / CV) / (2 beta), which the moments of f - f_eq over the full set of 49
// velocities show (the Hermite terms of the rebuild are orthogonal under the
// weights of T).

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "lattice_state.h"
#include "physics/model/boundaries/wedge_freeslip.h"
#include "physics/model/constants/reference_temperatures.h"
#include "staged_lattice.h"

namespace {

using physics_test::cx;
using physics_test::cy;
using physics_test::StagedLattice;

// Nose at (20, 30) of a 100 x 60 lattice, base 40 cells downstream, 40 cells
// high: faces of slope 1/2.
constexpr unsigned NX = 100, NY = 60;
constexpr double NOSE_X = 20, NOSE_Y = 30, WIDTH = 40, HEIGHT = 40;
constexpr double BETA = 0.8;

SolverParams wedgeParams()
{
    SolverParams p;
    p.noseX = NOSE_X / NX;
    p.noseY = NOSE_Y / NY;
    p.width = WIDTH;
    p.height = HEIGHT;
    p.beta = BETA;
    return p;
}

// A linear flow field: value = a + bx x + by y.
struct Linear {
    double a, bx, by;
    double at(double x, double y) const { return a + bx * x + by * y; }
};
struct Field {
    Linear rho, ux, uy, T;
};

struct Point {
    double x, y;
};

enum class Wall { UpperFace, LowerFace, Base, Nose, MaskNormal };

struct BandCase {
    const char* name;
    int x, y;
    Wall wall;
};

// Where the image point of a band cell lies, and the unit normal of its wall,
// from the geometry of the wedge (or from the mask normal n).
void imageOf(const BandCase& c, Point mask_normal, Point& image, Point& normal)
{
    const double s = (HEIGHT / 2) / WIDTH;
    const double X = c.x - NOSE_X, Y = c.y - NOSE_Y;
    const double len = std::sqrt(1 + s * s);
    switch (c.wall) {
    case Wall::UpperFace: {  // the face Y = s X, outward normal (-s, 1)
        const double t = (X + s * Y) / (1 + s * s);
        normal = {-s / len, 1 / len};
        image = {NOSE_X + t + normal.x, NOSE_Y + s * t + normal.y};
        return;
    }
    case Wall::LowerFace: {  // the face Y = -s X, outward normal (-s, -1)
        const double t = (X - s * Y) / (1 + s * s);
        normal = {-s / len, -1 / len};
        image = {NOSE_X + t + normal.x, NOSE_Y - s * t + normal.y};
        return;
    }
    case Wall::Base:  // one cell behind the base
        normal = {1, 0};
        image = {NOSE_X + WIDTH + 1, double(c.y)};
        return;
    case Wall::Nose:  // one cell in front of the nose
        normal = {-1, 0};
        image = {NOSE_X - 1, NOSE_Y};
        return;
    case Wall::MaskNormal: {
        const double n = std::hypot(mask_normal.x, mask_normal.y);
        normal = {mask_normal.x / n, mask_normal.y / n};
        image = {c.x + mask_normal.x, c.y + mask_normal.y};
        return;
    }
    }
}

const BandCase BAND_CASES[] = {
    {"upper_face", 40, 38, Wall::UpperFace},   {"upper_face_deeper", 47, 40, Wall::UpperFace},
    {"lower_face", 40, 22, Wall::LowerFace},   {"lower_face_deeper", 33, 25, Wall::LowerFace},
    {"before_the_base", 58, 31, Wall::Base},   {"base", 60, 27, Wall::Base},
    {"nose", 20, 30, Wall::Nose},              {"mask_normal", 50, 20, Wall::MaskNormal},
};
const Point MASK_NORMAL{-1.5, 2.25};

enum class Weights { Constant, Cell };

template <class T>
class WedgeBand : public ::testing::Test {};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(WedgeBand, Precisions);

struct BandResult {
    Properties<double> cell;
    double f[49], g[49], feq[49];
};

// Runs the band routine of the case (analytic wedge with either weight path,
// or the mask obstacle) on a lattice holding `field` in its previous-step
// fields, with the cell's own populations `own_f` / `own_g`.
template <class T>
BandResult runBand(const BandCase& c, Weights weights, const Field& field, T own_f, T own_g)
{
    const SolverParams p = wedgeParams();
    StagedLattice<T> lattice(NX, NY, /*normals=*/1);
    for (unsigned y = 0; y < NY; ++y) {
        for (unsigned x = 0; x < NX; ++x) {
            lattice.setFields(lattice.cell(x, y),
                              {field.rho.at(x, y), field.ux.at(x, y), field.uy.at(x, y), field.T.at(x, y)});
        }
    }
    const std::int64_t idx = lattice.cell(c.x, c.y);
    for (int i = 0; i < 49; ++i) {
        lattice.f(i)[idx] = own_f;
        lattice.g(i)[idx] = own_g;
    }
    T f[49], g[49], feq[49], l[4];
    Properties<T> cell{};
    Vec3<T> bounds{};
    Vec2<bool> flags{};
    T ws[4][Pipeline2D::WEIGHT_ROW_LENGTH], ws_inv[4][Pipeline2D::WEIGHT_ROW_LENGTH];
    constexpr int slot = 5;
    if (c.wall == Wall::MaskNormal) {
        lattice.host.normals.data[0] = Vec2<float>{float(MASK_NORMAL.x), float(MASK_NORMAL.y)};
        lattice.host.boundary_mask.data[idx] = static_cast<int>(1u << 29);  // kind 1, normal 0
        flags = Pipeline2D::wedge_freeslip_frommask(bounds, f, g, feq, l, cell, &lattice.host, c.x, c.y, idx,
                                                    lattice.N, lattice.dims, &p);
    } else if (weights == Weights::Constant) {
        flags = Pipeline2D::wedge_freeslip_bc(bounds, f, g, feq, l, cell, &lattice.host, c.x, c.y, idx, lattice.N,
                                              lattice.dims, &p);
    } else {
        flags = Pipeline2D::wedge_freeslip_bc(ws, ws_inv, bounds, f, g, feq, l, cell, &lattice.host, c.x, c.y, idx,
                                              lattice.N, lattice.dims, &p, slot);
    }
    EXPECT_TRUE(flags.y) << "not a band cell";
    BandResult r;
    r.cell = {double(cell.density), double(cell.ux), double(cell.uy), double(cell.temperature), double(cell.energy)};
    for (int i = 0; i < 49; ++i) {
        r.f[i] = f[i];
        r.g[i] = g[i];
        r.feq[i] = feq[i];
    }
    // The fields the band cell leaves for the step are its band state.
    const std::int64_t N = lattice.N;
    EXPECT_EQ(lattice.fieldBuffer()[2 * N + idx], cell.density);
    EXPECT_EQ(lattice.fieldBuffer()[3 * N + idx], cell.ux);
    EXPECT_EQ(lattice.fieldBuffer()[4 * N + idx], cell.uy);
    EXPECT_EQ(lattice.fieldBuffer()[5 * N + idx], cell.temperature);
    return r;
}

// Density and temperature are those of the image point; the velocity keeps its
// part along the wall and loses its part through it.
TYPED_TEST(WedgeBand, BandStateIsTheFlowAtTheImagePointWithoutNormalVelocity)
{
    using T = TypeParam;
    const Field field{{1.0, 0.004, -0.003}, {0.2, 0.001, 0.002}, {0.05, 0.003, -0.001}, {0.7, -0.002, -0.0025}};
    const double tol = std::is_same_v<T, float> ? 2e-6 : 1e-12;
    for (Weights weights : {Weights::Constant, Weights::Cell}) {
        for (const BandCase& c : BAND_CASES) {
            if (c.wall == Wall::MaskNormal && weights == Weights::Cell) continue;
            SCOPED_TRACE(std::string(c.name) + (weights == Weights::Constant ? " constant weights" : " cell weights"));
            Point image, n;
            imageOf(c, MASK_NORMAL, image, n);
            const BandResult r = runBand<T>(c, weights, field, T(0.02), T(0.05));
            EXPECT_NEAR(r.cell.density, field.rho.at(image.x, image.y), tol);
            EXPECT_NEAR(r.cell.temperature, field.T.at(image.x, image.y), tol);
            const double ux = field.ux.at(image.x, image.y), uy = field.uy.at(image.x, image.y);
            EXPECT_NEAR(r.cell.ux * n.x + r.cell.uy * n.y, 0.0, tol) << "velocity through the wall";
            EXPECT_NEAR(r.cell.uy * n.x - r.cell.ux * n.y, uy * n.x - ux * n.y, tol) << "velocity along the wall";
        }
    }
}

// Every population missing: the rebuilt set is f_eq of the band state plus a
// non-equilibrium part with no mass and no momentum and the Chapman-Enskog
// stress of the velocity gradients, Pi_ab = -rho T (d_a u_b + d_b u_a - delta_ab
// div u / CV) / (2 beta); the energy population carries the energy that leaves
// the stress trace, sum (g - K T f_eq) = rho T K div u / (CV 2 beta) with
// K = 2 CV - SPACE, and its shear moment the shear stress times K T, less
// rho T K ux uy div u / (CV 2 beta). Table of gradient fields: pure shear, a
// compression along x with an expansion along y, and both at once. Uniform
// temperature: T0 for the constant weights, which belong to T0, and another
// one for the weights of the cell's temperature.
TYPED_TEST(WedgeBand, RebuiltPopulationsCarryTheViscousStressOfTheGradients)
{
    using T = TypeParam;
    struct Gradients {
        const char* name;
        double dux_dx, dux_dy, duy_dx, duy_dy;
    };
    const Gradients gradients[] = {
        {"shear", 0.0, 0.004, 0.003, 0.0},
        {"compression_and_expansion", -0.003, 0.0, 0.0, 0.0015},
        {"strain_and_shear", 0.002, -0.001, 0.0025, 0.003},
    };
    const T nan = std::numeric_limits<T>::quiet_NaN();
    const double tol = std::is_same_v<T, float> ? 2e-3 : 1e-9;  // relative to the stress
    for (const Gradients& d : gradients) {
        for (Weights weights : {Weights::Constant, Weights::Cell}) {
            const double temperature = weights == Weights::Constant ? Pipeline2D::REFERENCE_TEMPERATURE : 0.76;
            const Field field{
                {1.0, 0.002, -0.001}, {0.15, d.dux_dx, d.dux_dy}, {0.04, d.duy_dx, d.duy_dy}, {temperature, 0.0, 0.0}};
            for (const BandCase& c : BAND_CASES) {
                if (c.wall == Wall::MaskNormal && weights == Weights::Cell) continue;
                SCOPED_TRACE(std::string(d.name) + " " + c.name +
                             (weights == Weights::Constant ? " constant weights" : " cell weights"));
                Point image, n;
                imageOf(c, MASK_NORMAL, image, n);
                const BandResult r = runBand<T>(c, weights, field, nan, nan);
                const double rho = field.rho.at(image.x, image.y);
                const double k = rho * temperature / (2 * BETA);
                const double div = (d.dux_dx + d.duy_dy) / CV_DEVICE;
                const double pxy_expected = -k * (d.dux_dy + d.duy_dx);
                const double pxx_expected = -k * (2 * d.dux_dx - div);
                const double pyy_expected = -k * (2 * d.duy_dy - div);
                const double K = 2 * CV_DEVICE - SPACE, kappa = K * temperature;
                const double g0_expected = k * K * div;
                const double gxy_expected = kappa * pxy_expected + k * K * r.cell.ux * r.cell.uy * div;
                long double m0 = 0, mx = 0, my = 0, pxx = 0, pyy = 0, pxy = 0, g0 = 0, gxy = 0;
                for (int i = 0; i < 49; ++i) {
                    ASSERT_TRUE(std::isfinite(r.f[i]) && r.f[i] > 0) << i;
                    const long double df = r.f[i] - r.feq[i], dg = r.g[i] - kappa * r.feq[i];
                    m0 += df;
                    mx += df * cx(i);
                    my += df * cy(i);
                    pxx += df * cx(i) * cx(i);
                    pyy += df * cy(i) * cy(i);
                    pxy += df * cx(i) * cy(i);
                    g0 += dg;
                    gxy += dg * cx(i) * cy(i);
                }
                const double scale = k * 0.005;
                EXPECT_NEAR(double(pxx), pxx_expected, tol * scale);
                EXPECT_NEAR(double(pyy), pyy_expected, tol * scale);
                EXPECT_NEAR(double(pxy), pxy_expected, tol * scale);
                EXPECT_NEAR(double(g0), g0_expected, tol * kappa * scale);
                EXPECT_NEAR(double(gxy), gxy_expected, tol * kappa * scale);
                for (long double zero : {m0, mx, my}) EXPECT_NEAR(double(zero), 0.0, tol * scale);
            }
        }
    }
}

}  // namespace
