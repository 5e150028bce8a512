// A supersonic stream over the analytic wedge, through full steps of both
// staged step kernels, against the oblique-shock relations: the attached shock
// leaves the nose at the angle beta that theta-beta-M gives for the wedge's
// half-angle theta, and the gas behind it has the density ratio of the normal
// Mach number M sin(beta).
//
// Lattice units: p = rho T, gamma = 1.4, sound speed sqrt(1.4 T). Mach 1.8 at
// the reference temperature (the constant weights belong to it, and the
// temperature-dependent weights are positive around it), half-angle 12 degrees:
// beta = 46.7 degrees, density ratio 1.53, pressure ratio 1.83.

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "oblique_shock.h"
#include "physics/kernels/model_constw_mb.h"
#include "physics/kernels/model_dynamicw_mb.h"
#include "physics/model/boundaries/wedge_geometry.h"
#include "physics/model/constants/reference_temperatures.h"
#include "step_lattice.h"

namespace {

using physics_test::ConstantsGuard;
using physics_test::State;
using step_test::StepLattice;
using namespace oblique_shock;

void expectObliqueShock(step_test::StepLattice<float>::Kernel kernel, bool cell_weights, const std::string& name,
                        double width)
{
    using T = float;
    // The temperature-dependent kernel's edge columns copy their inward
    // neighbours instead of holding the free stream, and its rows wrap: the nose
    // keeps 24 columns of free stream ahead of it, and the shocks re-enter
    // behind the measured columns.
    constexpr unsigned nx = 78, ny = 80;
    constexpr int nose_x = 24, nose_y = 40, steps = 100;  // the stream crosses the lattice twice
    const double mach = 1.8, theta = 12 * kPi / 180, temperature = Pipeline2D::REFERENCE_TEMPERATURE;
    const double u = mach * std::sqrt(GAMMA * temperature);
    const double beta = shockAngle(mach, theta);

    ConstantsGuard constants;
    constants.setRelaxation(0.9);
    constants.set(boundary_enable, true);
    constants.set(default_boundary, true);
    constants.set(nozzle_flow, false);
    constants.set(boundary_id_x, 1u);  // both x edges hold the free stream
    constants.set(boundary_id_y, 4u);  // rows copied outwards: the shocks leave
    constants.set(v_inf_x, u);
    constants.set(T_MAX, temperature);
    StepLattice<T> lattice(nx, ny);
    lattice.params.beta = 0.9;
    lattice.params.P_RATIO = 1.0;
    lattice.params.T_RATIO = 1.0;
    lattice.params.noseX = double(nose_x) / nx;
    lattice.params.noseY = double(nose_y) / ny;
    lattice.params.width = width;
    lattice.params.height = 2 * width * std::tan(theta);
    lattice.fill([&](int, int) { return State{1.0, u, 0.0, temperature}; }, cell_weights);
    lattice.step(kernel, steps, dim3(16, 8, 1));

    // Every cell the step writes outside the wedge's solid interior holds a
    // gas state: finite, positive density, and a temperature inside the range
    // where the temperature-dependent weights are positive.
    int bad_cells = 0;
    for (unsigned y = 0; y < ny; ++y) {
        for (unsigned x = 3; x < nx - 3; ++x) {
            const Vec2<bool> flags =
                Pipeline2D::classifyWedge(Pipeline2D::wedgeFrame<T>(x, y, lattice.dims, &lattice.params),
                                          Pipeline2D::WEDGE_BAND_WIDTH);
            if (flags.x && !flags.y) continue;
            const double rho = lattice.fields()[2 * lattice.N + lattice.cell(x, y)];
            const double t = lattice.fields()[5 * lattice.N + lattice.cell(x, y)];
            if (!(rho > 0 && t > 0.3675 && t < 1.6325) && bad_cells++ < 5) {
                ADD_FAILURE() << "cell (" << x << ", " << y << "): density " << rho << ", temperature " << t;
            }
        }
    }
    ASSERT_EQ(bad_cells, 0);

    auto at = [&](int plane, int X, int Y) {
        return double(lattice.fields()[plane * lattice.N + lattice.cell(nose_x + X, nose_y + Y)]);
    };
    // Shock position on the columns X, above and below: where the density,
    // coming in from the free stream, first rises through the middle of the
    // theoretical jump. Behind it, on the four cells outside the wall's band,
    // the pressure (uniform across the entropy layer that the nose leaves along
    // the wall, unlike the density).
    const double middle = 0.5 * (1 + densityRatio(mach, beta));
    std::vector<double> xs, ys;
    double pressure = 0;
    int cells = 0;
    for (int X = 12; X <= 28; X += 4) {
        for (int side : {1, -1}) {
            int Y = side * (int(ny) / 2 - 4);
            while (at(2, X, Y) < middle && side * Y > 0) Y -= side;
            const double r_out = at(2, X, Y + side), r_in = at(2, X, Y);
            xs.push_back(X);
            ys.push_back(side * Y + (middle - r_in) / (r_out - r_in));
            // Near the nose the lattice does not resolve the oblique shock yet (and the
            // centre row takes the upper face, so the lower side settles later).
            if (X < 24) continue;
            const int first = int(std::ceil(X * std::tan(theta) + 2));
            for (int y = first; y <= first + 3; ++y) {
                pressure += at(2, X, side * y) * at(5, X, side * y) / temperature;
                ++cells;
            }
        }
    }
    const double measured_beta = fittedAngleDegrees(xs, ys);
    ASSERT_EQ(cells, 16);
    const double measured_pressure = pressure / cells;
    ::testing::Test::RecordProperty(name + " shock_angle", std::to_string(measured_beta));
    ::testing::Test::RecordProperty(name + " pressure_ratio", std::to_string(measured_pressure));
    // The shock spreads over several cells on a lattice this small; the wall
    // lies within a cell of its nominal face.
    EXPECT_NEAR(measured_beta, beta * 180 / kPi, 2.5) << "theory " << beta * 180 / kPi;
    const double expected_pressure = pressureRatio(mach, beta);
    EXPECT_NEAR(measured_pressure, expected_pressure, 0.05 * expected_pressure);
}

using Kernel = step_test::StepLattice<float>::Kernel;

struct KernelCase {
    const char* name;
    Kernel kernel;
    bool cell_weights;  // the kernel's weights follow the cell's temperature
    double width;       // the base lies this far behind the nose
};

void PrintTo(const KernelCase& c, std::ostream* os) { *os << c.name; }

class WedgeFlow : public ::testing::TestWithParam<KernelCase> {};

TEST_P(WedgeFlow, AttachedShockFollowsTheObliqueShockRelations)
{
    const KernelCase& c = GetParam();
    expectObliqueShock(c.kernel, c.cell_weights, c.name, c.width);
}

// Both step kernels; the temperature-dependent one starts from the equilibrium
// of its own weights. The base of a wedge 44 columns wide ends 10 columns before
// the right edge; one 100 columns wide runs through the edge (its base lies 46
// columns beyond the lattice), where the temperature-dependent kernel's open
// edge columns meet the wedge's band and solid cells.
INSTANTIATE_TEST_SUITE_P(
    Kernels, WedgeFlow,
    ::testing::Values(
        KernelCase{"constant_weights", Pipeline2D::main_kernel_dual<float, float, float4, 49, 8, false>, false, 44},
        KernelCase{"temperature_dependent_weights", Pipeline2D::main_kernel_dynw_mb<float, float, float4, 49, 8, false>,
                   true, 44},
        KernelCase{"temperature_dependent_wedge_through_the_right_edge",
                   Pipeline2D::main_kernel_dynw_mb<float, float, float4, 49, 8, false>, true, 100},
        KernelCase{"temperature_dependent_base_one_column_beyond_the_right_edge",
                   Pipeline2D::main_kernel_dynw_mb<float, float, float4, 49, 8, false>, true, 54}),
    [](const auto& info) { return std::string(info.param.name); });

// The wake runs below: the nearly inviscid gas of the driver's wedge run (beta
// 0.99927: viscosity 1.8e-5 m^2/s on cells of 0.2 mm), both x edges holding the
// free stream (u, temperature), rows copied outwards, the constant-weight kernel.
constexpr double kWakeBeta = 0.99927;

void setWakeConstants(ConstantsGuard& constants, double u, double temperature)
{
    constants.setRelaxation(kWakeBeta);
    constants.set(boundary_enable, true);
    constants.set(default_boundary, true);
    constants.set(nozzle_flow, false);
    constants.set(boundary_id_x, 1u);
    constants.set(boundary_id_y, 4u);
    constants.set(v_inf_x, u);
    constants.set(T_MAX, temperature);
}

// The wedge's nose at column nose_x on the middle row; every cell in the free stream.
void placeWedgeInStream(StepLattice<float>& lattice, int nose_x, int width, int height, double u, double temperature)
{
    lattice.params.beta = kWakeBeta;
    lattice.params.P_RATIO = 1.0;
    lattice.params.T_RATIO = 1.0;
    lattice.params.noseX = double(nose_x) / lattice.dims.x;
    lattice.params.noseY = 0.5;
    lattice.params.width = width;
    lattice.params.height = height;
    lattice.fill([&](int, int) { return State{1.0, u, 0.0, temperature}; });
}

// A wall is no source: over a step, what the wedge's band cells send into the
// gas behind the base (the populations that stream from a band cell into a gas
// cell beyond the base's column) balances what that gas sends back, in mass and
// in total energy (sum |c|^2 f + g over 2). Mach 2.5 at the reference
// temperature, the case of the driver's wedge run and the same scaled by 2:
// the wake behind the base recirculates and gets hot. The net flow through the
// base, averaged over the second half of the run, is measured against what the
// free stream carries through a section as high as the base.
struct BaseCase {
    const char* name;
    int scale;
    int steps;
};

class WedgeBase : public ::testing::TestWithParam<BaseCase> {};

TEST_P(WedgeBase, SendsNoMassOrEnergyIntoTheWake)
{
    using T = float;
    const BaseCase c = GetParam();
    const unsigned nx = 90 * c.scale, ny = 72 * c.scale;
    const int nose_x = 20 * c.scale, width = 40 * c.scale, height = 22 * c.scale;
    const double temperature = Pipeline2D::REFERENCE_TEMPERATURE, u = 2.4713;  // Mach 2.5

    ConstantsGuard constants;
    setWakeConstants(constants, u, temperature);
    StepLattice<T> lattice(nx, ny);
    placeWedgeInStream(lattice, nose_x, width, height, u, temperature);

    const int base = nose_x + width;  // the base's column
    auto band = [&](int x, int y) {
        return Pipeline2D::classifyWedge(Pipeline2D::wedgeFrame<T>(x, y, lattice.dims, &lattice.params),
                                         Pipeline2D::WEDGE_BAND_WIDTH)
            .y;
    };
    // Net mass and energy from band cells into the gas behind the base in the
    // step just done: every population now in a cell came from the cell one
    // velocity behind it.
    auto netIntoWake = [&](long double& mass, long double& energy) {
        for (int x = base - 2; x <= base + 3; ++x) {
            for (int y = 3; y < int(ny) - 3; ++y) {
                const bool gas_here = x > base;
                if (!gas_here && !band(x, y)) continue;
                for (int i = 1; i < 49; ++i) {
                    const int cxi = int(Pipeline2D::FP64::e[i][0]), cyi = int(Pipeline2D::FP64::e[i][1]);
                    const int sx = x - cxi, sy = y - cyi;
                    const bool from_gas = sx > base, from_band = sx <= base && band(sx, sy);
                    if (!(gas_here ? from_band : from_gas)) continue;
                    const std::int64_t cell = lattice.cell(x, y);
                    const long double f = lattice.f(i)[cell], g = lattice.g(i)[cell];
                    const long double sign = gas_here ? 1 : -1;
                    mass += sign * f;
                    energy += sign * 0.5L * (f * (cxi * cxi + cyi * cyi) + g);
                }
            }
        }
    };
    long double mass = 0, energy = 0;
    for (int s = 1; s <= c.steps; ++s) {
        lattice.step(Pipeline2D::main_kernel_dual<T, T, float4, 49, 8, false>, 1, dim3(16, 8, 1));
        if (s > c.steps / 2) netIntoWake(mass, energy);
    }
    const int averaged = c.steps - c.steps / 2;
    // The free stream through a section as high as the base, per step.
    const double stream_mass = 1.0 * u * height;
    const double stream_energy = stream_mass * (3.5 * temperature + 0.5 * u * u);
    const double mass_ratio = double(mass) / averaged / stream_mass;
    const double energy_ratio = double(energy) / averaged / stream_energy;
    ::testing::Test::RecordProperty(std::string(c.name) + " base_mass_ratio", std::to_string(mass_ratio));
    ::testing::Test::RecordProperty(std::string(c.name) + " base_energy_ratio", std::to_string(energy_ratio));
    EXPECT_LT(std::fabs(mass_ratio), 0.03);
    EXPECT_LT(std::fabs(energy_ratio), 0.03);
}

INSTANTIATE_TEST_SUITE_P(Scales, WedgeBase,
                         ::testing::Values(BaseCase{"lattice_90x72", 1, 200}, BaseCase{"lattice_180x144", 2, 300}),
                         [](const auto& info) { return std::string(info.param.name); });

// A free-slip adiabatic wall sends no mass and no energy into the gas. Around
// each rear corner of the wedge, the band cells within six cells of the base's
// end (the face's last columns and the base's outer rows, under the face's and
// the base's image-point rules) exchange populations with the gas beside the
// face and behind the base; their net exchange in a step, averaged over the
// second half of the run, is measured against what the free stream carries
// through a section as high as the base (mass rho u H, energy rho u H h0, with
// h0 = 3.5 T + |u|^2/2):
//  - net mass and net energy into the gas stay below 1 % of the stream's. The
//    corner may take gas from the flow along the face (the band cells of the
//    base's last columns hold the thin state behind it); a corner that feeds
//    the gas is a source no wall is;
//  - the total enthalpy it adds beyond what its mass carries at the free
//    stream's h0 (energy share minus mass share) stays below 0.5 %: spread over
//    the gas that passes the base's section, half a percent of h0. The corner
//    cells of these lattices add 0.1 to 0.4 %; a band state 10 % too hot at the
//    corners adds 0.6 %;
//  - the two corners, mirror images of each other, agree within 0.2 %.
// The wedge of the driver's run at the reference temperature and at half of
// it, and two wedges it was not tuned to (Mach 2 over 18 degrees, Mach 1.8
// over 13 degrees).
struct CornerCase {
    const char* name;
    unsigned nx, ny;
    int nose_x, width, height;
    double mach, temperature;
};

void PrintTo(const CornerCase& c, std::ostream* os) { *os << c.name; }

class WedgeCorners : public ::testing::TestWithParam<CornerCase> {};

TEST_P(WedgeCorners, SendNoMassEnergyOrTotalEnthalpyIntoTheGas)
{
    using T = float;
    const CornerCase c = GetParam();
    const double u = c.mach * std::sqrt(GAMMA * c.temperature);
    constexpr int steps = 200, reach = 6;

    ConstantsGuard constants;
    setWakeConstants(constants, u, c.temperature);
    StepLattice<T> lattice(c.nx, c.ny);
    placeWedgeInStream(lattice, c.nose_x, c.width, c.height, u, c.temperature);

    // Gas cells, and the band cells near the upper (0) and lower (1) corner.
    const int nx = int(c.nx), ny = int(c.ny);
    std::vector<char> gas(lattice.N);
    std::vector<int> corner(lattice.N, -1);
    for (int y = 0; y < ny; ++y) {
        for (int x = 0; x < nx; ++x) {
            const auto w = Pipeline2D::wedgeFrame<T>(x, y, lattice.dims, &lattice.params);
            const Vec2<bool> flags = Pipeline2D::classifyWedge(w, Pipeline2D::WEDGE_BAND_WIDTH);
            gas[lattice.cell(x, y)] = !flags.x;
            if (flags.y && w.X > w.W - reach && std::fabs(w.Y) > w.h0 - reach) {
                corner[lattice.cell(x, y)] = w.Y < 0 ? 1 : 0;
            }
        }
    }
    // Every population now in a cell came from the cell one velocity behind it.
    long double mass[2] = {0, 0}, energy[2] = {0, 0};
    auto exchange = [&] {
        for (int y = 3; y < ny - 3; ++y) {
            for (int x = 3; x < nx - 3; ++x) {
                const std::int64_t band = lattice.cell(x, y);
                if (corner[band] < 0) continue;
                for (int i = 1; i < 49; ++i) {
                    const int cx = int(Pipeline2D::FP64::e[i][0]), cy = int(Pipeline2D::FP64::e[i][1]);
                    const long double c2 = cx * cx + cy * cy;
                    const std::int64_t to = lattice.cell(x + cx, y + cy), from = lattice.cell(x - cx, y - cy);
                    if (gas[to]) {
                        const long double f = lattice.f(i)[to], g = lattice.g(i)[to];
                        mass[corner[band]] += f;
                        energy[corner[band]] += 0.5L * (f * c2 + g);
                    }
                    if (gas[from]) {
                        const long double f = lattice.f(i)[band], g = lattice.g(i)[band];
                        mass[corner[band]] -= f;
                        energy[corner[band]] -= 0.5L * (f * c2 + g);
                    }
                }
            }
        }
    };
    for (int s = 1; s <= steps; ++s) {
        lattice.step(Pipeline2D::main_kernel_dual<T, T, float4, 49, 8, false>, 1, dim3(16, 8, 1));
        if (s > steps / 2) exchange();
    }
    const int averaged = steps - steps / 2;
    const double stream_mass = 1.0 * u * c.height;
    const double stream_energy = stream_mass * (3.5 * c.temperature + 0.5 * u * u);
    double mass_share[2], energy_share[2];
    for (int side = 0; side < 2; ++side) {
        SCOPED_TRACE(side == 0 ? "upper corner" : "lower corner");
        mass_share[side] = double(mass[side]) / averaged / stream_mass;
        energy_share[side] = double(energy[side]) / averaged / stream_energy;
        const double enthalpy_share = energy_share[side] - mass_share[side];
        const std::string key = std::string(c.name) + (side == 0 ? " upper" : " lower");
        ::testing::Test::RecordProperty(key + " mass_share", std::to_string(mass_share[side]));
        ::testing::Test::RecordProperty(key + " energy_share", std::to_string(energy_share[side]));
        ::testing::Test::RecordProperty(key + " enthalpy_share", std::to_string(enthalpy_share));
        EXPECT_LT(mass_share[side], 0.01);
        EXPECT_LT(energy_share[side], 0.01);
        EXPECT_LT(enthalpy_share, 0.005);
    }
    EXPECT_NEAR(mass_share[0], mass_share[1], 0.002);
    EXPECT_NEAR(energy_share[0], energy_share[1], 0.002);
}

INSTANTIATE_TEST_SUITE_P(
    Wedges, WedgeCorners,
    ::testing::Values(
        CornerCase{"mach_2_5_reference_temperature", 90, 72, 20, 40, 22, 2.5, Pipeline2D::REFERENCE_TEMPERATURE},
        CornerCase{"mach_2_5_half_temperature", 90, 72, 20, 40, 22, 2.5, 0.5 * Pipeline2D::REFERENCE_TEMPERATURE},
        CornerCase{"mach_2_18_degrees", 100, 80, 20, 40, 26, 2.0, Pipeline2D::REFERENCE_TEMPERATURE},
        CornerCase{"mach_1_8_13_degrees", 100, 72, 20, 44, 20, 1.8, Pipeline2D::REFERENCE_TEMPERATURE}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
