// The non-equilibrium part a band cell gives the populations it rebuilds,
// against the non-equilibrium the bulk kernel itself carries into collision.
//
// A periodic lattice holds smooth waves (sound waves along x and y, a shear
// wave, an entropy wave, a uniform drift) that compress and expand the gas, so
// dux/dx, duy/dy, the shear and the temperature gradient are all non-zero and
// differ from one another. After a few steps the populations each cell
// receives carry the kernel's own first-order non-equilibrium. At every cell
// its moments (the stress sum c_a c_b (f - f_eq), the third moments, and the
// zeroth, first and second moments of g - (2 CV - SPACE) T f_eq) are compared
// with those of the populations the band rebuild produces for the same local
// state and the central differences of the fields around the cell.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "physics/kernels/model_constw_mb.h"
#include "physics/kernels/model_dynamicw_mb.h"
#include "physics/model/boundaries/band_reconstruction.h"
#include "physics/model/constants/device_constants.h"
#include "physics/model/constants/reference_temperatures.h"
#include "physics/model/equilibrium/lattice_weights.h"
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
constexpr double T0 = Pipeline2D::REFERENCE_TEMPERATURE;

// Moments of a non-equilibrium part df (of f) and dg (of g).
enum Moment { PXX, PYY, PXY, QXXX, QXXY, QXYY, QYYY, G0, GX, GY, GXX, GXY, GYY, MOMENTS };
const char* const MOMENT_NAMES[MOMENTS] = {"Pxx",   "Pyy",   "Pxy", "Qxxx", "Qxxy", "Qxyy", "Qyyy",
                                           "g0",    "gx",    "gy",  "gxx",  "gxy",  "gyy"};

// Moments that share a scale: the stress, the third moments, and the zeroth,
// first and second moments of g.
// The first-order form leaves out terms of the next order in the gradients,
// which both the kernel's non-equilibrium and the central differences carry:
// with 64 cells a wavelength they are up to 6 % of the scale of a group for the
// stress and the moments of g, and up to 15 % for the third moments at beta
// 0.6; both halve on 128 cells.
struct MomentGroup {
    int first, last;
    double tolerance;
};
const MomentGroup MOMENT_GROUPS[] = {
    {PXX, PXY, 0.1}, {QXXX, QYYY, 0.2}, {G0, G0, 0.1}, {GX, GY, 0.1}, {GXX, GYY, 0.1},
};

void accumulate(double (&m)[MOMENTS], int i, long double df, long double dg)
{
    const long double x = cx(i), y = cy(i);
    m[PXX] += double(df * x * x);
    m[PYY] += double(df * y * y);
    m[PXY] += double(df * x * y);
    m[QXXX] += double(df * x * x * x);
    m[QXXY] += double(df * x * x * y);
    m[QXYY] += double(df * x * y * y);
    m[QYYY] += double(df * y * y * y);
    m[G0] += double(dg);
    m[GX] += double(dg * x);
    m[GY] += double(dg * y);
    m[GXX] += double(dg * x * x);
    m[GXY] += double(dg * x * y);
    m[GYY] += double(dg * y * y);
}

enum class Weights { Constant, Cell };

struct WaveField {
    const char* name;
    Weights weights;          // constant weights (kernel and rebuild) or those of the cell's temperature
    double temperature;       // of the gas at rest
    double x_sound, y_sound;  // amplitudes of sound waves running along +x and +y
    double shear;             // ux += shear sin(k y)
    double entropy;           // T *= 1 + entropy sin(k (ex x + y)), rho /= the same
    int ex;
    double drift_x, drift_y;  // uniform flow
    double beta;
};

constexpr int NX = 64, NY = 64;

State waveState(const WaveField& w, int x, int y)
{
    const double gamma = 1 + 1 / CV_DEVICE, c = std::sqrt(gamma * w.temperature);
    const double sx = w.x_sound * std::sin(2 * kPi * x / NX), sy = w.y_sound * std::sin(2 * kPi * y / NY + 1.0);
    const double e = w.entropy * std::sin(2 * kPi * (double(w.ex * x) / NX + double(y) / NY) + 2.0);
    const double rho = (1 + sx + sy) / (1 + e);
    const double temperature = w.temperature * (1 + (gamma - 1) * (sx + sy)) * (1 + e);
    const double ux = w.drift_x + c * sx + w.shear * std::sin(2 * kPi * y / NY);
    const double uy = w.drift_y + c * sy;
    return {rho, ux, uy, temperature};
}

// Root-mean-square over the measured cells of each moment: of the kernel's
// non-equilibrium, and of the difference rebuild - kernel.
struct Comparison {
    double kernel[MOMENTS] = {}, difference[MOMENTS] = {};
};

// Runs the field through `settle` steps of the kernel of its weight path and
// compares, cell by cell, the rebuilt non-equilibrium with the kernel's.
template <class T>
Comparison compare(const WaveField& w)
{
    using T4 = typename StepLattice<T>::T4;
    constexpr int settle = 12;
    const bool cell_weights = w.weights == Weights::Cell;
    ConstantsGuard constants;
    step_test::periodicWithoutObstacle(constants, w.beta);
    StepLattice<T> lattice(NX, NY);
    lattice.params.beta = w.beta;
    lattice.params.trigger = 1.0;
    lattice.fill([&](int x, int y) { return waveState(w, x, y); }, cell_weights);
    lattice.step(cell_weights ? Pipeline2D::main_kernel_dynw_mb<T, T, T4, 49, 8, false>
                              : Pipeline2D::main_kernel_dual<T, T, T4, 49, 8, false>,
                 settle);

    // The state of every cell from the populations it received.
    std::vector<State> state(NX * NY);
    for (int y = 0; y < NY; ++y) {
        for (int x = 0; x < NX; ++x) {
            const step_test::Totals m = lattice.cellMoments(lattice.cell(x, y));
            const long double ux = m.jx / m.mass, uy = m.jy / m.mass;
            const long double t = (m.energy - m.mass * (ux * ux + uy * uy)) / (2 * CV_DEVICE * m.mass);
            state[y * NX + x] = {double(m.mass), double(ux), double(uy), double(t)};
        }
    }
    auto at = [&](int x, int y) -> const State& { return state[wrap(y, NY) * NX + wrap(x, NX)]; };
    // The temperature-dependent kernel's x edges are open (copies of inner
    // columns): its field is uniform in x and only the middle columns count.
    const int x_first = cell_weights ? NX / 4 : 0, x_last = cell_weights ? 3 * NX / 4 : NX;
    Comparison result;
    int cells = 0;
    // Every second cell in x and y is enough.
    for (int y = 0; y < NY; y += 2) {
        for (int x = x_first; x < x_last; x += 2, ++cells) {
            const State& s = at(x, y);
            double l[4], feq[49];
            step_test::equilibrium(s, cell_weights, l, feq);
            const double kappa = (2 * CV_DEVICE - SPACE) * s.T;
            const std::int64_t c = lattice.cell(x, y);
            double kernel[MOMENTS] = {}, rebuilt[MOMENTS] = {};
            for (int i = 0; i < 49; ++i) {
                accumulate(kernel, i, (long double)lattice.f(i)[c] - feq[i],
                           (long double)lattice.g(i)[c] - kappa * feq[i]);
            }
            using V = Vec10<T>;
            Vec10<T> sample{};
            sample.v[V::RHO] = T(s.rho);
            sample.v[V::UX] = T(s.ux);
            sample.v[V::UY] = T(s.uy);
            sample.v[V::TEMP] = T(s.T);
            sample.v[V::DUX_DX] = T((at(x + 1, y).ux - at(x - 1, y).ux) / 2);
            sample.v[V::DUY_DY] = T((at(x, y + 1).uy - at(x, y - 1).uy) / 2);
            sample.v[V::SHEAR] = T((at(x + 1, y).uy - at(x - 1, y).uy + at(x, y + 1).ux - at(x, y - 1).ux) / 2);
            sample.v[V::DT_DX] = T((at(x + 1, y).T - at(x - 1, y).T) / 2);
            sample.v[V::DT_DY] = T((at(x, y + 1).T - at(x, y - 1).T) / 2);
            // Every population missing: the rebuild's own equilibrium is f_eq.
            T f[49], g[49], feq_t[49];
            for (int i = 0; i < 49; ++i) {
                f[i] = g[i] = std::numeric_limits<T>::quiet_NaN();
                feq_t[i] = T(feq[i]);
            }
            const Vec2<T> u{T(s.ux), T(s.uy)};
            if (cell_weights) {
                const physics_test::WeightRows<T> rows(T(s.T), 3);
                Pipeline2D::reconstructMissing(sample, u, T(w.beta),
                                               Pipeline2D::CellWeights<T>{rows.w, rows.w_inverse, rows.slot}, feq_t,
                                               f, g);
            } else {
                Pipeline2D::reconstructMissing(sample, u, T(w.beta), Pipeline2D::ConstantWeights<T>{}, feq_t, f, g);
            }
            for (int i = 0; i < 49; ++i) {
                accumulate(rebuilt, i, (long double)f[i] - feq_t[i], (long double)g[i] - kappa * feq_t[i]);
            }
            for (int m = 0; m < MOMENTS; ++m) {
                result.difference[m] += (rebuilt[m] - kernel[m]) * (rebuilt[m] - kernel[m]);
                result.kernel[m] += kernel[m] * kernel[m];
            }
        }
    }
    for (int m = 0; m < MOMENTS; ++m) {
        result.difference[m] = std::sqrt(result.difference[m] / cells);
        result.kernel[m] = std::sqrt(result.kernel[m] / cells);
    }
    return result;
}

template <class T>
class BandNonEquilibrium : public ::testing::Test {
protected:
    BandNonEquilibrium() { platform::cpu::set_workers(1); }
    ~BandNonEquilibrium() override { platform::cpu::set_workers(0); }
};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(BandNonEquilibrium, Precisions);

TYPED_TEST(BandNonEquilibrium, RebuildCarriesTheNonEquilibriumOfTheBulkKernel)
{
    using T = TypeParam;
    const WaveField fields[] = {
        {"sound_along_x", Weights::Constant, T0, 0.01, 0.0, 0.0, 0.0, 1, 0.0, 0.0, 0.8},
        {"two_sounds_drifting", Weights::Constant, T0, 0.01, -0.007, 0.0, 0.0, 1, 0.1, -0.05, 0.8},
        {"sounds_shear_entropy_drifting", Weights::Constant, T0, 0.008, 0.004, 0.006, 0.01, 1, 0.05, 0.08, 0.8},
        {"two_sounds_beta_0_6", Weights::Constant, T0, 0.01, 0.006, 0.0, 0.0, 1, -0.08, 0.04, 0.6},
        {"cell_weights_warm", Weights::Cell, 0.76, 0.0, 0.01, 0.006, 0.01, 0, 0.1, 0.03, 0.8},
        {"cell_weights_cool", Weights::Cell, 0.6, 0.0, -0.01, 0.004, -0.008, 0, -0.05, 0.06, 0.7},
    };
    for (const WaveField& w : fields) {
        SCOPED_TRACE(w.name);
        const Comparison r = compare<T>(w);
        for (const MomentGroup& group : MOMENT_GROUPS) {
            double scale = 0;
            for (int m = group.first; m <= group.last; ++m) scale = std::max(scale, r.kernel[m]);
            for (int m = group.first; m <= group.last; ++m) {
                EXPECT_LT(r.difference[m], group.tolerance * scale)
                    << MOMENT_NAMES[m] << ": rms of the kernel's " << r.kernel[m] << ", of rebuild - kernel "
                    << r.difference[m] << " (scale " << scale << ")";
            }
        }
    }
}

}  // namespace
