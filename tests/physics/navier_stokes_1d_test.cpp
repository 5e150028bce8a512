// The 1-D Navier-Stokes reference against linear theory: a travelling sound
// wave's speed sqrt(gamma T) and damping rate k^2 (nu_L + (gamma - 1) chi) / 2
// (nu_L the normal stress's coefficient over rho, chi = nu / Pr = k / (rho
// cp)), and a shear wave's decay
// nu k^2; and conservation of mass, momentum and energy in a strong shear.

#include "navier_stokes_1d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>

namespace {

using navier_stokes_1d::Column;
using navier_stokes_1d::Gas;
using navier_stokes_1d::Primitive;

constexpr double kPi = 3.14159265358979323846;
constexpr double kLength = 64, kT = 0.698, kBeta = 0.9;

// The Fourier coefficient of mode 1 of a field over the column.
template <class F>
std::complex<double> mode(const Column& column, F field)
{
    std::complex<double> a = 0;
    const double k = 2 * kPi / kLength;
    for (int i = 0; i < column.points(); ++i) {
        const double y = (i + 0.5) * column.dy();
        a += field(column.at(i)) * std::exp(std::complex<double>(0, -k * y));
    }
    return a * 2.0 / double(column.points());
}

struct WaveCase {
    const char* name;
    double longitudinal, prandtl;
};

class LinearWaves : public ::testing::TestWithParam<WaveCase> {};

TEST_P(LinearWaves, TravelAndDecayAsLinearTheorySays)
{
    const WaveCase c = GetParam();
    Gas gas;
    gas.longitudinal = c.longitudinal;
    gas.prandtl = c.prandtl;
    gas.viscosityOverPressure = 1 / (2 * kBeta) - 0.5;
    const double gamma = 1 + 1 / gas.cv, sound = std::sqrt(gamma * kT), k = 2 * kPi / kLength;
    const double nu = kT * gas.viscosityOverPressure;
    constexpr double eps = 1e-4, U = 1e-4;
    // A sound wave running towards +y (isentropic) and a shear wave in u.
    Column column(gas, kLength, 256, [&](double y) {
        const double d = eps * std::cos(k * y);
        return Primitive{1 + d, U * std::sin(k * y), sound * d, kT * (1 + (gamma - 1) * d)};
    });
    const double time = 1000;
    column.advanceTo(time);
    // The wave running towards +y: the velocity and the pressure over rho c
    // in phase (the heat's entropy mode holds no pressure or velocity; the
    // part of the start that runs back is of order the damping over c k).
    const std::complex<double> v = mode(column, [&](const Primitive& s) {
        return (s.v + (s.rho * s.T / kT - 1) / gamma * sound) / 2;
    });
    const std::complex<double> u = mode(column, [](const Primitive& s) { return s.u; });

    // The crest's place against where it left from (y 0), modulo the column.
    const double travelled = std::fmod(-std::arg(v) / k + kLength, kLength);
    const double miss = std::remainder(travelled - sound * time, kLength);
    const double sound_rate = k * k * (c.longitudinal * nu + (gamma - 1) * nu / c.prandtl) / 2;
    EXPECT_LT(std::fabs(miss), 1e-3 * sound * time);
    EXPECT_NEAR(-std::log(std::abs(v) / (sound * eps)) / time / sound_rate, 1.0, 0.01);
    EXPECT_NEAR(-std::log(std::abs(u) / U) / time / (nu * k * k), 1.0, 0.01);
}

INSTANTIATE_TEST_SUITE_P(Gases, LinearWaves,
                         ::testing::Values(WaveCase{"five_degrees_of_freedom", 1.6, 1.0},
                                           WaveCase{"normal_stress_2", 2.0, 1.0},
                                           WaveCase{"prandtl_0_5", 1.6, 0.5}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NavierStokesColumn, ConservesMassMomentumAndEnergyInAStrongShear)
{
    Gas gas;
    gas.viscosityOverPressure = 1 / (2 * kBeta) - 0.5;
    Column column(gas, kLength, 512, [](double y) {
        const double core = std::fabs(y - 32) < 16 ? 1.0 : 0.0;
        return Primitive{1.0 + core, 2.47 * (1 - core), 0.0, 0.698 + 0.9 * core};
    });
    const auto before = column.totals();
    column.advanceTo(100);
    const auto after = column.totals();
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(after[k], before[k], 1e-11 * std::fabs(before[k]) + 1e-11) << k;
}

}  // namespace
