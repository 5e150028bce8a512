// Relaxation rates against the viscosity the relaxation parameter implies.
//
// With the collision f' = f + w (f_eq - f) and w = 2 beta (alpha = 2 near
// equilibrium), the kinematic viscosity in lattice units is nu = T (1/w - 1/2).
// A shear wave u_x = U sin(k y) decays as exp(-nu k^2 t); a plane sound wave
// decays as exp(-k^2 (nu_L + (gamma - 1) chi) t / 2), which for this model
// (five degrees of freedom, nu_L = (2 - 2/5) nu, Prandtl number 1, chi = nu) is
// exp(-nu k^2 t) as well. Near w = 2 the viscosity is very sensitive to w
// (dnu/nu = -dw/w / (1 - w/2)), so with beta = 0.9 an error of 0.1 % in w
// moves the decay rate by 1 %: the tolerances below are a fraction of that.
// The one-cell checks compare what a cell off equilibrium sends with
// f + 2 beta (f_eq - f), f_eq solved here from the cell's own moments.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "array_lattice.h"
#include "constants_guard.h"
#include "lattice1d.h"
#include "physics/kernels/model_constw_mb.h"
#include "physics/kernels/model_dynamicw_mb.h"
#include "physics/kernels/pipeline1d_cell.h"
#include "physics/model/constants/device_constants.h"
#include "physics/model/constants/reference_temperatures.h"
#include "physics/model/equilibrium/equilibrium1d.h"
#include "physics/model/equilibrium/equilibrium_single.h"
#include "physics/model/generics/multipliers.h"
#include "platform/cpu/executor.h"
#include "step_lattice.h"

namespace {

using physics_test::ConstantsGuard;
using physics_test::cx;
using physics_test::cy;
using physics_test::State;
using physics_test::wrap;
using step_test::StepLattice;

constexpr double kPi = 3.14159265358979323846;
constexpr double kGamma = 1.4;
constexpr double BETA = 0.9;
constexpr double T0_2D = Pipeline2D::REFERENCE_TEMPERATURE;
constexpr double T0_1D = physics_test::kT0;

// nu k^2 for the relaxation parameter beta.
double viscousRate(double temperature, double k, double beta)
{
    return temperature * (1.0 / (2.0 * beta) - 0.5) * k * k;
}

// --- the shear wave (2-D, staged constant-weight kernel) -------------------

template <class T>
class ShearWave : public ::testing::Test {
protected:
    ShearWave() { platform::cpu::set_workers(1); }
    ~ShearWave() override { platform::cpu::set_workers(0); }
};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(ShearWave, Precisions);

// |mode-1 Fourier coefficient in y| of the x-averaged ux.
template <class T>
double shearAmplitude(const StepLattice<T>& lattice)
{
    const unsigned nx = lattice.dims.x, ny = lattice.dims.y;
    std::complex<double> sum = 0;
    for (unsigned y = 0; y < ny; ++y) {
        double ux = 0;
        for (unsigned x = 0; x < nx; ++x) {
            const step_test::Totals m = lattice.cellMoments(lattice.cell(x, y));
            ux += double(m.jx / m.mass);
        }
        sum += ux / nx * std::polar(1.0, -2 * kPi * y / ny);
    }
    return std::abs(sum) * 2 / ny;
}

// A small shear wave on a periodic lattice, relaxing with w = 2 beta (the
// deviation from equilibrium stays below the trigger). The measurement starts
// after the first steps, when the non-equilibrium part has built up
// ((1 - w)^20 ~ 1e-2). On 48 rows the lattice's own k^2 correction is about
// 0.3 %; a 0.1 % error in w moves the rate by 1 %.
TYPED_TEST(ShearWave, DecaysAtTheViscosityOfTheRelaxationParameter)
{
    using T = TypeParam;
    using T4 = typename StepLattice<T>::T4;
    ConstantsGuard constants;
    step_test::periodicWithoutObstacle(constants, BETA);
    constexpr unsigned nx = 8, ny = 48;
    constexpr int settle = 20, steps = 500;
    constexpr double U = 0.01;
    StepLattice<T> lattice(nx, ny);
    lattice.params.trigger = 1.0;
    lattice.fill([&](int, int y) { return State{1.0, U * std::sin(2 * kPi * y / ny), 0.0, T0_2D}; });
    const auto kernel = Pipeline2D::main_kernel_dual<T, T, T4, 49, 8, false>;
    lattice.step(kernel, settle);
    const double start = shearAmplitude(lattice);
    lattice.step(kernel, steps);
    const double rate = std::log(start / shearAmplitude(lattice)) / steps;
    const double expected = viscousRate(T0_2D, 2 * kPi / ny, BETA);
    this->RecordProperty("rate_over_theory", std::to_string(rate / expected));
    EXPECT_NEAR(rate / expected, 1.0, 0.006);
}

// --- the sound wave (1-D, D1Q7 pipeline) ----------------------------------------

// Populations of a right-running sound wave: rho = 1 + a cos(k x),
// u = c a cos(k x), T = T0 (1 + (gamma - 1) a cos(k x)), each cell at its equilibrium.
std::vector<double> soundWave(std::int64_t nx, double a)
{
    std::vector<double> d(14 * nx);
    const double k = 2 * kPi / nx, c = std::sqrt(kGamma * T0_1D);
    for (std::int64_t x = 0; x < nx; ++x) {
        const double s = a * std::cos(k * x);
        Properties<double> p{};
        p.density = 1 + s;
        p.ux = c * s;
        p.temperature = T0_1D * (1 + (kGamma - 1) * s);
        p.energy = p.density * p.ux * p.ux + 2 * CV_DEVICE * p.density * p.temperature;
        double l[3];
        Pipeline1D::equilibriumDual(l, p);
        for (int i = 0; i < 7; ++i) {
            const double f = Pipeline1D::_equilibriumFunction1D(l, p, i);
            d[i * nx + x] = f;
            d[(7 + i) * nx + x] = (2 * CV_DEVICE - 1) * p.temperature * f;
        }
    }
    return d;
}

// |mode-1 Fourier coefficient| of the right-running wave (p'/(rho0 c) + u')/2,
// p = rho T: free of the left-running wave and of the entropy mode (p' = 0, u' = 0).
double rightRunningAmplitude(const std::vector<double>& d, std::int64_t nx)
{
    const double c = std::sqrt(kGamma * T0_1D);
    std::complex<double> sum = 0;
    for (std::int64_t x = 0; x < nx; ++x) {
        double rho = 0, j = 0, e = 0;
        for (int i = 0; i < 7; ++i) {
            const double f = d[i * nx + x], g = d[(7 + i) * nx + x], ci = i - 3;
            rho += f;
            j += f * ci;
            e += f * ci * ci + g;
        }
        const double u = j / rho;
        const double temperature = (e - rho * u * u) / (2 * CV_DEVICE * rho);
        const double wave = ((rho * temperature - T0_1D) / c + u) / 2;
        sum += wave * std::polar(1.0, -2 * kPi * x / nx);
    }
    return std::abs(sum) * 2 / nx;
}

// On 128 cells the lattice's own correction to the rate is below 0.1 %.
TEST(SoundWave1D, DecaysAtTheViscosityOfTheRelaxationParameter)
{
    ConstantsGuard constants;
    constants.set(T_MAX, 1.0 / T0_1D);
    constexpr std::int64_t nx = 128;
    constexpr int settle = 20, steps = 500;
    physics_test::Lattice1D lattice(nx);
    SolverParams params = physics_test::acousticParams(nx, 0.0);
    params.beta = BETA;
    lattice.setPopulations(soundWave(nx, 1e-4));
    for (int n = 0; n < settle; ++n) lattice.step(params);
    const double start = rightRunningAmplitude(lattice.populations(), nx);
    for (int n = 0; n < steps; ++n) lattice.step(params);
    const double rate = std::log(start / rightRunningAmplitude(lattice.populations(), nx)) / steps;
    const double expected = viscousRate(T0_1D, 2 * kPi / nx, BETA);
    RecordProperty("rate_over_theory", std::to_string(rate / expected));
    EXPECT_NEAR(rate / expected, 1.0, 0.003);
}

// --- one cell off equilibrium --------------------------------------------------

// The D1Q7 step kernels, f and g together and f alone (its equilibrium that of
// the cell's density and momentum): one cell of a uniform lattice carries
// populations off equilibrium; after the step its population i sits at
// x + c_i with the value f + 2 beta (f_eq - f), f_eq the equilibrium of the
// cell's moments.
TEST(OneCellCollision, D1Q7RelaxesWithTwiceBeta)
{
    struct Case {
        const char* name;
        physics_test::Populations kind;
    };
    const Case cases[] = {{"f and g", physics_test::Populations::Two}, {"f alone", physics_test::Populations::One}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool both = c.kind == physics_test::Populations::Two;
        ConstantsGuard constants;
        constants.set(T_MAX, 1.0 / T0_1D);
        constexpr std::int64_t nx = 12, x0 = 5;  // x0 and its neighbours lie clear of the open edge columns
        physics_test::Lattice1D lattice(nx, c.kind);
        const SolverParams params = physics_test::acousticParams(nx, 0.0);
        constants.set(beta_relaxation, params.beta);  // the single-population step's factor
        std::vector<double> d = soundWave(nx, 0.0);
        double f[7], g[7];
        for (int i = 0; i < 7; ++i) {
            f[i] = d[i * nx + x0] * (1 + 0.2 * std::sin(i + 1.0));
            g[i] = d[(7 + i) * nx + x0] * (1 - 0.15 * std::cos(i + 1.0));
            d[i * nx + x0] = f[i];
            d[(7 + i) * nx + x0] = g[i];
        }
        lattice.setPopulations(d);
        Properties<double> p{};
        for (int i = 0; i < 7; ++i) {
            const double ci = i - 3;
            p.density += f[i];
            p.ux += f[i] * ci;
            p.energy += f[i] * ci * ci + g[i];
        }
        p.ux /= p.density;
        p.temperature = (p.energy - p.density * p.ux * p.ux) / (2 * CV_DEVICE * p.density);
        double l[3], feq[7];
        if (both) {
            Pipeline1D::equilibriumDual(l, p);
            Pipeline1D::evalEquilibriumDual(l, p, feq);
        } else {
            Pipeline1D::equilibriumSinglet(l, p);
            Pipeline1D::evalEquilibrium(l, p, feq);
        }
        lattice.step(params);
        const std::vector<double> after = lattice.populations();
        const double w = 2 * params.beta;
        for (int i = 0; i < 7; ++i) {
            const std::int64_t xd = (x0 + i - 3 + nx) % nx;
            EXPECT_NEAR(after[i * nx + xd], f[i] + w * (feq[i] - f[i]), 1e-13) << i;
            if (!both) continue;
            const double geq = (2 * CV_DEVICE - 1) * p.temperature * feq[i];
            EXPECT_NEAR(after[(7 + i) * nx + xd], g[i] + w * (geq - g[i]), 1e-13) << i;
        }
    }
}

enum class Pipeline { StagedConstantWeights, StagedCellWeights, PopulationArray };

struct CollisionCase {
    const char* name;
    Pipeline pipeline;
};

template <class T>
class OneCellCollision2D : public ::testing::Test {};
TYPED_TEST_SUITE(OneCellCollision2D, Precisions);

// The three D2Q49 step kernels: one cell 2 % off the equilibrium of a flow
// (below the trigger, so alpha = 2); what it sends is f + 2 beta (f_eq - f) for
// f and g, f_eq (constant weights, or the weights of the cell's temperature)
// solved here from the cell's moments. A 0.1 % error in w moves these values by
// about 4e-5 of the deviation's own size; the tolerances are the equilibrium solver's.
TYPED_TEST(OneCellCollision2D, CellSendsItsPopulationsRelaxedWithTwiceBeta)
{
    using T = TypeParam;
    using T4 = typename StepLattice<T>::T4;
    const CollisionCase cases[] = {
        {"staged_constant_weights", Pipeline::StagedConstantWeights},
        {"staged_cell_weights", Pipeline::StagedCellWeights},
        {"population_array", Pipeline::PopulationArray},
    };
    constexpr unsigned nx = 12, ny = 10;
    constexpr int x0 = 6, y0 = 4;
    const State flow{1.05, 0.12, -0.07, 0.75};
    const double tolerance = std::is_same_v<T, float> ? 1e-5 : 1e-11;
    for (const CollisionCase& c : cases) {
        SCOPED_TRACE(c.name);
        const bool cell_weights = c.pipeline == Pipeline::StagedCellWeights;
        double l[4], base[49];
        step_test::equilibrium(flow, cell_weights, l, base);
        const double kappa = (2 * CV_DEVICE - SPACE) * flow.T;
        T f[49], g[49];
        for (int i = 0; i < 49; ++i) {
            f[i] = T(base[i] * (1 + 0.02 * std::sin(3.0 * i + 1)));
            g[i] = T(kappa * base[i] * (1 + 0.02 * std::cos(2.0 * i)));
        }
        // The cell's moments and their equilibrium.
        long double rho = 0, jx = 0, jy = 0, e = 0;
        for (int i = 0; i < 49; ++i) {
            rho += f[i];
            jx += f[i] * cx(i);
            jy += f[i] * cy(i);
            e += f[i] * (cx(i) * cx(i) + cy(i) * cy(i)) + g[i];
        }
        const State s{double(rho), double(jx / rho), double(jy / rho),
                      double((e - (jx * jx + jy * jy) / rho) / (2 * CV_DEVICE * rho))};
        double lc[4], feq[49];
        step_test::equilibrium(s, cell_weights, lc, feq);
        const double kappa_cell = (2 * CV_DEVICE - SPACE) * s.T;
        const double w = 2 * BETA;

        std::function<T(int, int, int)> received;  // population p at (x, y) after the step
        std::unique_ptr<StepLattice<T>> staged;
        std::unique_ptr<physics_test::ArrayLattice<T>> array;
        ConstantsGuard constants;
        step_test::periodicWithoutObstacle(constants, BETA);
        if (c.pipeline == Pipeline::PopulationArray) {
            SolverParams p;
            p.beta = BETA;
            p.trigger = 1.0;
            p.trigger3 = 1.0;
            physics_test::wedgeOffTheLattice(p);
            array = std::make_unique<physics_test::ArrayLattice<T>>(nx, ny, p);
            const std::int64_t N = array->N;
            for (unsigned y = 0; y < ny; ++y) {
                for (unsigned x = 0; x < nx; ++x) {
                    const std::int64_t k = std::int64_t(nx) * y + x;
                    const bool off = int(x) == x0 && int(y) == y0;
                    for (int i = 0; i < 49; ++i) {
                        array->dist()[i * N + k] = off ? f[i] : T(base[i]);
                        array->dist()[(49 + i) * N + k] = off ? g[i] : T(kappa * base[i]);
                    }
                    const T lt[4] = {T(l[0]), T(l[1]), T(l[2]), T(l[3])};
                    setMultipliers(array->fields(), lt, k, N);
                }
            }
            array->step();
            received = [&](int p, int x, int y) { return array->dist()[p * array->N + std::int64_t(nx) * y + x]; };
        } else {
            staged = std::make_unique<StepLattice<T>>(nx, ny);
            staged->params.beta = BETA;
            staged->params.trigger = 1.0;
            staged->fill([&](int, int) { return flow; }, cell_weights);
            const std::int64_t k = staged->cell(x0, y0);
            for (int i = 0; i < 49; ++i) {
                staged->f(i)[k] = f[i];
                staged->g(i)[k] = g[i];
            }
            staged->step(cell_weights ? Pipeline2D::main_kernel_dynw_mb<T, T, T4, 49, 8, false>
                                      : Pipeline2D::main_kernel_dual<T, T, T4, 49, 8, false>);
            received = [&](int p, int x, int y) {
                return p < 49 ? staged->f(p)[staged->cell(x, y)] : staged->g(p - 49)[staged->cell(x, y)];
            };
        }
        for (int i = 0; i < 49; ++i) {
            const int x = wrap(x0 + cx(i), nx), y = wrap(y0 + cy(i), ny);
            const double f_expected = f[i] + w * (feq[i] - f[i]);
            const double g_expected = g[i] + w * (kappa_cell * feq[i] - g[i]);
            EXPECT_NEAR(double(received(i, x, y)), f_expected, tolerance * base[i] + 1e-300) << "f " << i;
            EXPECT_NEAR(double(received(49 + i, x, y)), g_expected, tolerance * kappa * base[i]) << "g " << i;
        }
    }
}

}  // namespace
