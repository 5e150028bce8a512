// The two staged D2Q49 step kernels, run through full steps (step kernel,
// staging swaps, stream_sync batches, field exchange) on small lattices and
// checked against independent truth: uniform states are fixed points, a
// periodic lattice conserves mass, momentum and energy, a pressure pulse
// travels at sqrt(1.4 T), the field planes each instance writes, and results
// that do not depend on the worker count or the thread block.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "physics/kernels/block_plane_tables.h"
#include "physics/kernels/model_constw_mb.h"
#include "physics/kernels/model_dynamicw_mb.h"
#include "physics/kernels/step_block.h"
#include "physics/model/boundaries/wedge_geometry.h"
#include "physics/model/constants/reference_temperatures.h"
#include "physics/model/equilibrium/equilibrium_function.h"
#include "physics/model/equilibrium/equilibrium_generic.h"
#include "physics/model/generics/multipliers.h"
#include "platform/cpu/executor.h"
#include "lattice_state.h"
#include "step_lattice.h"

namespace {

using physics_test::ConstantsGuard;
using physics_test::State;
using step_test::StepLattice;
using step_test::Totals;

constexpr double T0 = Pipeline2D::REFERENCE_TEMPERATURE;
constexpr double BETA = 0.8;

enum class Model { ConstantWeights, DynamicWeights };

template <class T>
struct Instance {
    const char* name;
    Model model;
    bool variant;  // DEBUG_SYMBOLS (constant weights) or mode (dynamic weights)
    typename StepLattice<T>::Kernel kernel;
};

template <class T>
std::vector<Instance<T>> instances()
{
    using T4 = typename StepLattice<T>::T4;
    return {
        {"constw", Model::ConstantWeights, false, Pipeline2D::main_kernel_dual<T, T, T4, 49, 8, false>},
        {"constw_debug", Model::ConstantWeights, true, Pipeline2D::main_kernel_dual<T, T, T4, 49, 8, true>},
        {"dynw", Model::DynamicWeights, false, Pipeline2D::main_kernel_dynw_mb<T, T, T4, 49, 8, false>},
        {"dynw_bisection", Model::DynamicWeights, true, Pipeline2D::main_kernel_dynw_mb<T, T, T4, 49, 8, true>},
    };
}

template <class T>
class StepKernels : public ::testing::Test {
protected:
    StepKernels()
    {
        constants.setRelaxation(BETA);
        constants.set(boundary_enable, false);
        constants.set(nozzle_flow, false);
        constants.set(boundary_id_x, 0u);
        constants.set(boundary_id_y, 0u);
        // The lattices are a few blocks large: one worker runs them as fast and
        // does not spin at the end of every launch when the machine is busy.
        platform::cpu::set_workers(1);
    }
    ~StepKernels() override { platform::cpu::set_workers(0); }

    static constexpr bool is_double = std::is_same_v<T, double>;
    ConstantsGuard constants;
};

using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(StepKernels, Precisions);

// A smooth bump of density, temperature and velocity around (cx, cy).
State bump(int x, int y, double cx, double cy)
{
    const double r2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
    const double b = std::exp(-r2 / 8.0);
    return {1.0 + 0.1 * b, 0.05 * b, -0.03 * b, T0 * (1.0 + 0.05 * b)};
}

TYPED_TEST(StepKernels, UniformStatesStayUniform)
{
    using T = TypeParam;
    const State states[] = {{1.0, 0.0, 0.0, T0}, {0.9, 0.2, -0.1, 0.8}};
    const double tolerance = this->is_double ? 1e-12 : 1e-5;
    for (const Instance<T>& kernel : instances<T>()) {
        for (const State& s : states) {
            SCOPED_TRACE(std::string(kernel.name) + " ux=" + std::to_string(s.ux));
            StepLattice<T> lattice(12, 10);
            lattice.fill([&](int, int) { return s; }, kernel.model == Model::DynamicWeights);
            lattice.step(kernel.kernel, 4);

            // Every cell holds the same populations: word for word with constant
            // weights; with the open edge columns, which send the uncollided
            // populations of their source cells, to the equilibrium's tolerance.
            const double spread = kernel.model == Model::ConstantWeights ? 0.0 : (this->is_double ? 1e-12 : 1e-4);
            const std::vector<T> all = lattice.populations();
            double largest = 0;
            for (int p = 0; p < 2 * 49; ++p) {
                const double first = all[p * lattice.N];
                for (std::int64_t c = 1; c < lattice.N; ++c) {
                    largest = std::max(largest, std::fabs(double(all[p * lattice.N + c]) - first) / std::fabs(first));
                }
            }
            EXPECT_LE(largest, spread) << "largest relative difference between cells";
            const Totals m = lattice.cellMoments(0);
            const double energy = s.rho * (s.ux * s.ux + s.uy * s.uy) + 2 * CV_DEVICE * s.rho * s.T;
            EXPECT_NEAR(double(m.mass), s.rho, tolerance);
            EXPECT_NEAR(double(m.jx), s.rho * s.ux, tolerance);
            EXPECT_NEAR(double(m.jy), s.rho * s.uy, tolerance);
            EXPECT_NEAR(double(m.energy), energy, tolerance * energy);
        }
    }
}

// Mass, momentum and energy of the whole lattice after `steps` steps, relative
// to the initial mass and energy.
template <class T>
void expectConserved(StepLattice<T>& lattice, typename StepLattice<T>::Kernel kernel, int steps, double tolerance)
{
    const Totals before = lattice.totals();
    lattice.step(kernel, steps);
    const Totals after = lattice.totals();
    EXPECT_NEAR(double((after.mass - before.mass) / before.mass), 0.0, tolerance);
    EXPECT_NEAR(double((after.jx - before.jx) / before.mass), 0.0, tolerance);
    EXPECT_NEAR(double((after.jy - before.jy) / before.mass), 0.0, tolerance);
    EXPECT_NEAR(double((after.energy - before.energy) / before.energy), 0.0, tolerance);
}

TYPED_TEST(StepKernels, PeriodicLatticeConservesMassMomentumAndEnergy)
{
    using T = TypeParam;
    const double tolerance = this->is_double ? 1e-12 : 2e-5;
    for (const Instance<T>& kernel : instances<T>()) {
        if (kernel.model != Model::ConstantWeights) continue;
        SCOPED_TRACE(kernel.name);
        StepLattice<T> lattice(20, 16);
        lattice.fill([](int x, int y) { return bump(x, y, 9.5, 7.0); });
        expectConserved(lattice, kernel.kernel, 200, tolerance);
    }
}

// The temperature-dependent kernel's edge columns are open; while a bump has not
// reached them they send what uniform interior cells would, so the lattice
// conserves as a periodic one would.
TYPED_TEST(StepKernels, DynamicWeightsConserveAwayFromTheOpenEdges)
{
    using T = TypeParam;
    const double tolerance = this->is_double ? 1e-12 : 2e-5;
    for (const Instance<T>& kernel : instances<T>()) {
        if (kernel.model != Model::DynamicWeights) continue;
        SCOPED_TRACE(kernel.name);
        StepLattice<T> lattice(64, 16);
        lattice.fill([](int x, int y) { return bump(x, y, 31.5, 7.0); }, true);
        expectConserved(lattice, kernel.kernel, 5, tolerance);
    }
}

// The crest of the right-going wave of a pulse centred at `centre`: the centroid
// of its part above half height, over the level the pulse left at the centre.
template <class T>
double rightCrest(const StepLattice<T>& lattice, int centre)
{
    const int nx = static_cast<int>(lattice.dims.x);
    auto rho = [&](int x) { return lattice.density(lattice.cell(x, 1)); };
    int peak = centre + 8;
    for (int x = peak; x < nx - 4; ++x) {
        if (rho(x) > rho(peak)) peak = x;
    }
    const double half = 0.5 * (rho(peak) + rho(centre));
    double moment = 0, weight = 0;
    for (int x = peak; x < nx && rho(x) > half; ++x) {
        moment += x * (rho(x) - half);
        weight += rho(x) - half;
    }
    for (int x = peak - 1; x >= 0 && rho(x) > half; --x) {
        moment += x * (rho(x) - half);
        weight += rho(x) - half;
    }
    return moment / weight;
}

// An isentropic pulse uniform in y splits into two sound waves; once split, the
// right-going one moves sqrt(1.4 T0) cells per step. Its populations deviate
// from equilibrium by less than the trigger, so every cell relaxes with the
// plain factor (the single-precision entropy search of the constant-weight
// kernel would add cell-to-cell noise of about a percent to the crest).
TYPED_TEST(StepKernels, PressurePulseTravelsAtTheSoundSpeed)
{
    using T = TypeParam;
    constexpr int nx = 120, centre = 60, split = 10, steps = 30;
    const double c = std::sqrt(1.4 * T0);
    for (const Instance<T>& kernel : instances<T>()) {
        SCOPED_TRACE(kernel.name);
        StepLattice<T> lattice(nx, 3);
        lattice.params.trigger = 0.01;
        lattice.fill(
            [&](int x, int) {
                const double rho = 1.0 + 4e-3 * std::exp(-(x - centre) * (x - centre) / 18.0);
                return State{rho, 0.0, 0.0, T0 * std::pow(rho, 0.4)};
            },
            kernel.model == Model::DynamicWeights);
        lattice.step(kernel.kernel, split);
        const double start = rightCrest(lattice, centre);
        lattice.step(kernel.kernel, steps);
        EXPECT_NEAR((rightCrest(lattice, centre) - start) / steps, c, 0.01 * c);
    }
}

double halfValue(unsigned bits)
{
    return static_cast<double>(__half2float(__ushort_as_half(static_cast<unsigned short>(bits & 0xFFFFu))));
}

// What each instance writes into fieldBuffer for a bulk cell and a solid cell
// of the wedge, seen right after the step kernel.
TYPED_TEST(StepKernels, FieldPlanesOfEachInstance)
{
    using T = TypeParam;
    const T sentinel = T(12345);
    const State flow{1.0, 0.1, 0.05, 0.75};
    this->constants.set(boundary_enable, true);
    this->constants.set(default_boundary, true);
    for (const Instance<T>& kernel : instances<T>()) {
        SCOPED_TRACE(kernel.name);
        StepLattice<T> lattice(40, 24);
        // Nose at (10, 12), base 20 cells downstream, 16 cells high.
        lattice.params.noseX = 0.25;
        lattice.params.noseY = 0.5;
        lattice.params.width = 20;
        lattice.params.height = 16;
        lattice.fill([&](int, int) { return flow; }, kernel.model == Model::DynamicWeights);
        for (std::int64_t w = 0; w < 7 * lattice.N; ++w) lattice.fieldBuffer()[w] = sentinel;
        lattice.launchKernel(kernel.kernel);
        ASSERT_EQ(cudaDeviceSynchronize(), cudaSuccess);

        const T* out = lattice.fieldBuffer();
        auto plane = [&](int p, std::int64_t c) { return out[p * lattice.N + c]; };
        const std::int64_t bulk = lattice.cell(5, 3);
        const std::int64_t solid = lattice.cell(24, 12);

        // Plane 6: the equilibrium's iteration count, in the debug instance only.
        if (kernel.model == Model::ConstantWeights && kernel.variant) {
            EXPECT_GE(plane(6, bulk), T(0));
            EXPECT_LT(plane(6, bulk), T(200));
            EXPECT_EQ(plane(6, bulk), std::floor(plane(6, bulk)));
        } else {
            EXPECT_EQ(plane(6, bulk), sentinel);
        }

        // Planes 2..5: the state of the bulk cell.
        EXPECT_NEAR(double(plane(2, bulk)), flow.rho, 1e-5);
        EXPECT_NEAR(double(plane(3, bulk)), flow.ux, 1e-5);
        EXPECT_NEAR(double(plane(5, bulk)), flow.T, 1e-5);

        // Plane 1: l2|l3 in float; untouched (constant weights) or the relaxation
        // factor (dynamic weights) in double. A cell at equilibrium relaxes with 2.
        double l[4], feq[49];
        step_test::equilibrium(flow, kernel.model == Model::DynamicWeights, l, feq);
        if constexpr (std::is_same_v<T, float>) {
            unsigned bits;
            const float word = plane(1, bulk);
            std::memcpy(&bits, &word, sizeof(bits));
            EXPECT_NEAR(halfValue(bits), l[2], 2e-3 * std::fabs(l[2]) + 1e-4);
            EXPECT_NEAR(halfValue(bits >> 16), l[3], 2e-3 * std::fabs(l[3]) + 1e-4);
        } else if (kernel.model == Model::ConstantWeights) {
            EXPECT_EQ(plane(1, bulk), sentinel);
        } else {
            EXPECT_EQ(plane(1, bulk), T(2));
        }

        // Solid cell: NaN in planes 2..5 (constant weights, 0 and 1 untouched) or
        // 0..5 (dynamic weights), and NaN in its outgoing populations.
        const int first_nan_plane = kernel.model == Model::ConstantWeights ? 2 : 0;
        for (int p = 0; p < 6; ++p) {
            SCOPED_TRACE(p);
            if (p < first_nan_plane) {
                EXPECT_EQ(plane(p, solid), sentinel);
            } else {
                EXPECT_TRUE(std::isnan(plane(p, solid)));
            }
        }
        EXPECT_TRUE(std::isnan(lattice.f(0)[solid]));
        EXPECT_TRUE(std::isnan(lattice.g(30)[solid]));
    }
}

// What an export shows: after a step every cell's planes 2..5 hold the moments
// of the populations it sent. A colliding cell sends its start-of-step moments
// (the collision keeps them); an edge line sends the start-of-step populations
// of its source cell: the kind-4 rows of the constant-weight kernel, rows 0..2
// those of rows 4..6 and rows ny-3..ny-1 those of ny-6..ny-4; the open columns
// of the temperature-dependent kernel, columns 0..2 those of 3..5 and
// nx-3..nx-1 those of nx-7..nx-5. The moments are summed here from the
// populations held before the step, while a bump moves through the lattice.
TYPED_TEST(StepKernels, EveryCellExportsTheMomentsOfWhatItSends)
{
    using T = TypeParam;
    this->constants.set(boundary_id_y, 4u);
    const double tolerance = this->is_double ? 1e-12 : 2e-6;
    for (const Instance<T>& kernel : instances<T>()) {
        SCOPED_TRACE(kernel.name);
        const bool dynamic = kernel.model == Model::DynamicWeights;
        constexpr int nx = 18, ny = 16;
        StepLattice<T> lattice(nx, ny);
        lattice.fill([](int x, int y) { return bump(x, y, 8.5, 7.5); }, dynamic);
        lattice.step(kernel.kernel, 3);
        auto source = [&](int x, int y) {
            if (dynamic) return lattice.cell(x < 3 ? x + 3 : x > nx - 4 ? x - 4 : x, y);
            return lattice.cell(x, y < 3 ? y + 4 : y > ny - 4 ? y - 3 : y);
        };
        std::vector<Totals> sent(lattice.N);
        for (int y = 0; y < ny; ++y) {
            for (int x = 0; x < nx; ++x) sent[lattice.cell(x, y)] = lattice.cellMoments(source(x, y));
        }
        lattice.step(kernel.kernel);

        const T* fields = lattice.fields();
        for (int y = 0; y < ny; ++y) {
            for (int x = 0; x < nx; ++x) {
                const std::int64_t c = lattice.cell(x, y);
                const Totals& m = sent[c];
                const double rho = double(m.mass), ux = double(m.jx / m.mass), uy = double(m.jy / m.mass);
                const double t = double((m.energy - (m.jx * m.jx + m.jy * m.jy) / m.mass) / (2 * CV_DEVICE * m.mass));
                const std::string at = "cell (" + std::to_string(x) + ", " + std::to_string(y) + ")";
                EXPECT_NEAR(double(fields[2 * lattice.N + c]), rho, tolerance * rho) << at;
                EXPECT_NEAR(double(fields[3 * lattice.N + c]), ux, tolerance) << at;
                EXPECT_NEAR(double(fields[4 * lattice.N + c]), uy, tolerance) << at;
                EXPECT_NEAR(double(fields[5 * lattice.N + c]), t, tolerance * t) << at;
            }
        }
    }
}

// A band cell of the temperature-dependent kernel samples its image point, and
// the neighbours of its differences, clear of the open edge columns, wherever
// the wedge meets an edge: with NaN in those columns' planes 2..5 before its
// second step (the first in which band cells rebuild populations from the
// differences), no band cell takes one, and every colliding cell outside the
// wedge receives numbers (the edge columns drop what they receive, the NaN of
// solid cells across the periodic x edge among it). Lattice 40 x 32, nose on
// row 16.
TYPED_TEST(StepKernels, BandCellsSampleClearOfTheOpenEdgeColumns)
{
    using T = TypeParam;
    struct Case {
        const char* name;
        int nose, width, height;
    };
    const Case cases[] = {
        {"faces_through_the_left_edge", -20, 30, 16},  // the nose off the lattice
        {"faces_through_the_right_edge", 16, 40, 30},  // the base off the lattice
        {"base_at_the_right_edge", 15, 20, 16},        // base column 35, one cell beyond it 36
    };
    this->constants.set(boundary_enable, true);
    this->constants.set(default_boundary, true);
    const State flow{1.0, 0.3, 0.0, T0};
    for (const Instance<T>& kernel : instances<T>()) {
        if (kernel.model != Model::DynamicWeights) continue;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(kernel.name) + " " + c.name);
            constexpr int nx = 40, ny = 32;
            StepLattice<T> lattice(nx, ny);
            lattice.params.noseX = double(c.nose) / nx;
            lattice.params.noseY = 0.5;
            lattice.params.width = c.width;
            lattice.params.height = c.height;
            lattice.fill([&](int, int) { return flow; }, true);
            lattice.step(kernel.kernel);
            const T nan = std::numeric_limits<T>::quiet_NaN();
            for (int y = 0; y < ny; ++y) {
                for (int x : {0, 1, 2, nx - 3, nx - 2, nx - 1}) {
                    for (int p = 2; p <= 5; ++p) lattice.fields()[p * lattice.N + lattice.cell(x, y)] = nan;
                }
            }
            lattice.step(kernel.kernel);

            int band = 0, nan_cells = 0;
            int first_x = -1, first_y = -1;
            for (int y = 0; y < ny; ++y) {
                for (int x = 0; x < nx; ++x) {
                    const std::int64_t cell = lattice.cell(x, y);
                    const Vec2<bool> kind =
                        Pipeline2D::classifyWedge(Pipeline2D::wedgeFrame<T>(x, y, lattice.dims, &lattice.params),
                                                  Pipeline2D::WEDGE_BAND_WIDTH);
                    bool numbers = true;
                    if (kind.y) {
                        ++band;
                        for (int p = 2; p <= 5; ++p) {
                            numbers = numbers && std::isfinite(lattice.fields()[p * lattice.N + cell]);
                        }
                    } else if (!kind.x && x >= 3 && x < nx - 3) {
                        const Totals m = lattice.cellMoments(cell);
                        numbers = std::isfinite(double(m.mass)) && std::isfinite(double(m.energy));
                    }
                    if (!numbers && nan_cells++ == 0) {
                        first_x = x;
                        first_y = y;
                    }
                }
            }
            EXPECT_EQ(nan_cells, 0) << "first at (" << first_x << ", " << first_y << ")";
            EXPECT_GT(band, 0);
        }
    }
}

// The constant-weight kernel's obstacle switches: the mask word 0x00FFFFFF (no
// normal index) marks a solid cell only when the obstacle is on and taken from
// the mask; the all-zero word is always a bulk cell.
TYPED_TEST(StepKernels, ObstacleFromTheBoundaryMask)
{
    using T = TypeParam;
    using T4 = typename StepLattice<T>::T4;
    struct Case {
        const char* name;
        bool enable, analytic;
        bool solid;  // the cell with the word 0x00FFFFFF
    };
    const Case cases[] = {
        {"mask_obstacle", true, false, true},
        {"obstacle_off", false, false, false},
        {"analytic_wedge_elsewhere", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        this->constants.set(boundary_enable, c.enable);
        this->constants.set(default_boundary, c.analytic);
        StepLattice<T> lattice(12, 10);
        lattice.fill([](int, int) { return State{1.0, 0.1, 0.0, T0}; });
        const std::int64_t marked = lattice.cell(5, 4), plain = lattice.cell(8, 6);
        lattice.record().boundary_mask.data[marked] = 0x00FFFFFF;
        lattice.launchKernel(Pipeline2D::main_kernel_dual<T, T, T4, 49, 8, false>);
        ASSERT_EQ(cudaDeviceSynchronize(), cudaSuccess);
        const T* out = lattice.fieldBuffer();
        for (int p = 2; p <= 5; ++p) {
            EXPECT_EQ(std::isnan(out[p * lattice.N + marked]), c.solid) << p;
            EXPECT_FALSE(std::isnan(out[p * lattice.N + plain])) << p;
        }
        EXPECT_EQ(std::isnan(lattice.f(20)[marked]), c.solid);
        EXPECT_NEAR(double(out[2 * lattice.N + plain]), 1.0, 1e-5);
    }
}

// A cell whose equilibrium solve runs away (a discrete Gaussian of temperature
// 6, solved from zero multipliers: full Newton steps wander for most of the
// cap, then overflow) starts once more from its Maxwellian and ends on its
// equilibrium: the debug
// instance reports the restart and writes the iterations of both solves to
// plane 6, the multipliers it stores carry the cell's density (within their
// half precision), and its fields and populations are numbers.
TEST(StepKernelCap, SolveThatRunsAwayRestartsFromTheMaxwellian)
{
    using T = double;
    ConstantsGuard constants;
    constants.setRelaxation(BETA);
    constants.set(boundary_enable, false);
    StepLattice<T> lattice(12, 10);
    lattice.fill([](int, int) { return State{1.0, 0.0, 0.0, T0}; });
    const std::int64_t hot = lattice.cell(6, 5);
    double f[49], rho = 0, kinetic = 0;
    for (int i = 0; i < 49; ++i) {
        const double cx = Pipeline2D::FP64::e[i][0], cy = Pipeline2D::FP64::e[i][1];
        f[i] = std::exp(-(cx * cx + cy * cy) / 12.0);
        rho += f[i];
    }
    for (int i = 0; i < 49; ++i) {
        const double cx = Pipeline2D::FP64::e[i][0], cy = Pipeline2D::FP64::e[i][1];
        f[i] /= rho;
        kinetic += f[i] * (cx * cx + cy * cy);
    }
    const double temperature = kinetic / 2;  // Ef = 2 rho T at rest
    for (int i = 0; i < 49; ++i) {
        lattice.f(i)[hot] = f[i];
        lattice.g(i)[hot] = (2 * CV_DEVICE - SPACE) * temperature * f[i];
    }
    for (std::int64_t c = 0; c < lattice.N; ++c) lattice.fieldBuffer()[6 * lattice.N + c] = -1;

    ::testing::internal::CaptureStdout();
    lattice.launchKernel(Pipeline2D::main_kernel_dual<T, T, double4, 49, 8, true>);
    ASSERT_EQ(cudaDeviceSynchronize(), cudaSuccess);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("INFO : Newton solver ran away after "), std::string::npos) << printed;
    EXPECT_NE(printed.find("restarting from the Maxwellian"), std::string::npos) << printed;

    const double iterations = lattice.fieldBuffer()[6 * lattice.N + hot];
    EXPECT_GT(iterations, 100.0);
    EXPECT_LT(iterations, 400.0);
    EXPECT_LT(lattice.fieldBuffer()[6 * lattice.N + lattice.cell(2, 2)], 200.0);
    double l[4];
    getMultipliers(lattice.fieldBuffer(), l, hot, lattice.N);
    const Properties<double> state = physics_test::propertiesOf<double>({1.0, 0.0, 0.0, temperature});
    double rho_eq = 0;
    for (int i = 0; i < 49; ++i) rho_eq += Pipeline2D::_equilibriumFunction(l, state, i);
    EXPECT_NEAR(rho_eq, 1.0, 0.01);
    for (int p = 2; p <= 5; ++p) EXPECT_TRUE(std::isfinite(lattice.fieldBuffer()[p * lattice.N + hot])) << p;
    for (int i : {0, 9, 48}) EXPECT_TRUE(std::isfinite(lattice.f(i)[hot])) << i;
}

// One worker or all, any thread block (also blocks of fewer than 49 threads):
// the same lattice, word for word.
TYPED_TEST(StepKernels, ResultsDoNotDependOnWorkersOrBlocks)
{
    using T = TypeParam;
    struct Run {
        const char* name;
        int workers;  // 0: all cores
        dim3 block;
    };
    const Run runs[] = {
        {"one_worker", 1, dim3(8, 8, 1)},
        {"all_workers", 0, dim3(8, 8, 1)},
        {"8_threads", 0, dim3(4, 2, 1)},
        {"128_threads", 0, dim3(16, 8, 1)},
    };
    for (const Instance<T>& kernel : instances<T>()) {
        SCOPED_TRACE(kernel.name);
        std::vector<T> reference;
        for (const Run& run : runs) {
            SCOPED_TRACE(run.name);
            platform::cpu::set_workers(run.workers);
            StepLattice<T> lattice(20, 14);
            lattice.fill([](int x, int y) { return bump(x, y, 9.0, 6.5); });
            lattice.step(kernel.kernel, 3, run.block);
            std::vector<T> result = lattice.populations();
            result.insert(result.end(), lattice.fields(), lattice.fields() + 6 * lattice.N);
            if (reference.empty()) {
                reference = result;
            } else {
                ASSERT_EQ(result.size(), reference.size());
                EXPECT_EQ(std::memcmp(result.data(), reference.data(), result.size() * sizeof(T)), 0);
            }
        }
    }
}

// Failed device checks end the launch with the device layer's sticky error; the
// process goes on.
TYPED_TEST(StepKernels, DeviceChecksEndTheLaunch)
{
    using T = TypeParam;
    using T4 = typename StepLattice<T>::T4;
    struct Case {
        const char* name;
        typename StepLattice<T>::Kernel kernel;
        bool nan_population;
        dim3 block;
        cudaError_t expected;
    };
    const Case cases[] = {
        {"debug_on_nan", Pipeline2D::main_kernel_dual<T, T, T4, 49, 8, true>, true, dim3(8, 8, 1), cudaErrorAssert},
        {"production_on_nan", Pipeline2D::main_kernel_dual<T, T, T4, 49, 8, false>, true, dim3(8, 8, 1), cudaSuccess},
        {"dynw_256_threads", Pipeline2D::main_kernel_dynw_mb<T, T, T4, 49, 8, false>, false, dim3(16, 16, 1),
         cudaErrorAssert},
        {"dynw_128_threads", Pipeline2D::main_kernel_dynw_mb<T, T, T4, 49, 8, false>, false, dim3(16, 8, 1),
         cudaSuccess},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StepLattice<T> lattice(24, 20);
        lattice.fill([](int, int) { return State{1.0, 0.0, 0.0, T0}; });
        if (c.nan_population) lattice.f(12)[lattice.cell(10, 10)] = std::numeric_limits<T>::quiet_NaN();
        lattice.launchKernel(c.kernel, c.block);
        EXPECT_EQ(cudaDeviceSynchronize(), c.expected);
        cudaDeviceReset();
    }
}

// The block-stride fill of the shared plane tables, as the GPU runs it (every
// thread its share, then the barrier): every thread of blocks of any size then
// sees all entries.
template <class T, class T4>
__global__ void planeTableProbe(SystemVariables<T4, 49, 8>* sys, int* wrong)
{
    __shared__ T* f_dram[49];
    __shared__ T* g_dram[49];
    __shared__ T* f_dram_buffer[8];
    __shared__ T* g_dram_buffer[8];
    const unsigned t = Pipeline2D::blockThreadIndex(), threads = Pipeline2D::blockThreadCount();
    Pipeline2D::fillPopulationTables<T>(sys, f_dram, g_dram, t, threads);
    Pipeline2D::fillStagingTables<T>(sys, f_dram_buffer, g_dram_buffer, t, threads);
    __syncthreads();
    for (int i = 0; i < 49; ++i) {
        if (f_dram[i] != Pipeline2D::fPlane<T>(sys, i) || g_dram[i] != Pipeline2D::gPlane<T>(sys, i)) atomicAdd(wrong, 1);
    }
    for (int k = 0; k < 8; ++k) {
        if (f_dram_buffer[k] != Pipeline2D::fStaging<T>(sys, k) || g_dram_buffer[k] != Pipeline2D::gStaging<T>(sys, k)) {
            atomicAdd(wrong, 1);
        }
    }
}

TEST(StepKernelBlock, EveryThreadSeesTheFullPlaneTables)
{
    using Record = SystemVariables<double4, 49, 8>;
    Record host{};
    std::vector<double> planes(2 * 49 + 16);
    for (int p = 0; p < 2 * 49; ++p) host.dist[p].data = reinterpret_cast<double4*>(&planes[p]);
    for (int k = 0; k < 16; ++k) host.distBuffer[k].data = reinterpret_cast<double4*>(&planes[98 + k]);
    Record* device = nullptr;
    int* wrong = nullptr;
    ASSERT_EQ(cudaMalloc(reinterpret_cast<void**>(&device), sizeof(Record)), cudaSuccess);
    ASSERT_EQ(cudaMalloc(reinterpret_cast<void**>(&wrong), sizeof(int)), cudaSuccess);
    ASSERT_EQ(cudaMemcpy(device, &host, sizeof(Record), cudaMemcpyHostToDevice), cudaSuccess);
    for (dim3 block : {dim3(1, 1, 1), dim3(4, 2, 1), dim3(7, 7, 1), dim3(16, 8, 1), dim3(4, 4, 4)}) {
        SCOPED_TRACE(block.x * block.y * block.z);
        *wrong = 0;
        platform::launch(planeTableProbe<double, double4>, dim3(3, 2, 1), block, device, wrong);
        ASSERT_EQ(cudaDeviceSynchronize(), cudaSuccess);
        EXPECT_EQ(*wrong, 0);
    }
    cudaFree(device);
    cudaFree(wrong);
}

TEST(StepKernelBlock, LimitsOfTheConfiguredThreadBlock)
{
    struct Case {
        dim3 threads;
        bool dynamic_weights;
        bool accepted;
    };
    const Case cases[] = {
        {dim3(8, 8, 1), false, true},    {dim3(8, 8, 1), true, true},   {dim3(7, 7, 1), false, true},
        {dim3(8, 6, 1), false, false},   {dim3(16, 16, 1), false, true}, {dim3(16, 16, 1), true, false},
        {dim3(16, 8, 1), true, true},    {dim3(64, 2, 1), true, true},  {dim3(16, 8, 2), true, false},
        {dim3(16, 16, 2), false, false}, {dim3(32, 32, 1), false, false},  // beyond the register file
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.threads.x) + "x" + std::to_string(c.threads.y) + "x" +
                     std::to_string(c.threads.z));
        if (c.accepted) {
            EXPECT_NO_THROW(Pipeline2D::checkStepKernelBlock(c.threads, c.dynamic_weights));
        } else {
            try {
                Pipeline2D::checkStepKernelBlock(c.threads, c.dynamic_weights);
                ADD_FAILURE() << "accepted";
            } catch (const std::invalid_argument& e) {
                EXPECT_NE(std::string(e.what()).find("runtime.thread_config"), std::string::npos);
            }
        }
    }
}

}  // namespace
