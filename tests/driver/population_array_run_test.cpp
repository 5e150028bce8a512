// The population-array pipeline end to end: Solver::initialize() builds the
// full-buffering Controller and its initial state, Solver::update() steps the
// population-array kernel. A slab of gas, isentropically denser than the gas
// around it, splits into two sound waves; the right-going one moves at the
// speed of sound of the surrounding gas, and the lattice keeps its mass and
// energy while the waves stay clear of the open edge columns.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "config/CommandBuffer.h"
#include "config/Config.h"
#include "driver/Solver.h"
#include "memory/MemoryManager.h"
#include "physics/model/constants/lattice_tables.h"
#include "platform/cpu/executor.h"
#include "run_constants.h"
#include "run_fixture.h"

namespace {

constexpr unsigned nx = 240, ny = 4;
constexpr int slab_begin = 106, slab_end = 126;  // cells 106..125 start in the dense state
constexpr double t_max = 0.697954;
constexpr double pressure_ratio = 1.0002;  // the surrounding gas has density 1/1.0002 ...
const double temperature_ratio = std::pow(pressure_ratio, 0.4);  // ... on the same isentrope

struct LatticeView {
    std::vector<double> density;  // per column, averaged over the rows
    long double mass = 0, energy = 0;
};

// Moments of the population array the step has just written.
template <class SolverT>
LatticeView view(SolverT& solver)
{
    auto& manager = dynamic_cast<MemoryManager<double, double4>&>(*solver.controller->memManager);
    const double* dist = reinterpret_cast<const double*>(manager.hostPtr.dist.data);
    const std::int64_t N = std::int64_t(nx) * ny;
    LatticeView v;
    v.density.assign(nx, 0.0);
    for (unsigned y = 0; y < ny; ++y) {
        for (unsigned x = 0; x < nx; ++x) {
            const std::int64_t c = std::int64_t(nx) * y + x;
            for (int i = 0; i < 49; ++i) {
                const double f = dist[i * N + c], g = dist[(49 + i) * N + c];
                const double cx = Pipeline2D::FP64::e[i][0], cy = Pipeline2D::FP64::e[i][1];
                v.density[x] += f / ny;
                v.mass += f;
                v.energy += f * (cx * cx + cy * cy) + g;
            }
        }
    }
    return v;
}

// Centroid of the density excess over the surrounding gas, right of `from`.
double excessCentroid(const LatticeView& v, double background, int from)
{
    double m = 0, mx = 0;
    for (int x = from; x < int(nx); ++x) {
        m += v.density[x] - background;
        mx += (v.density[x] - background) * x;
    }
    return mx / m;
}

TEST(PopulationArrayRun, SlabSplitsIntoSoundWavesAndTheLatticeConserves)
{
    platform::cpu::set_workers(1);
    TempDir dir;
    RunState run(dir);
    run.load(SettingsText{8, 4, "double4_32a", "double", 10}, shockTubeCaseYaml(nx, ny, slab_end));
    run.commands.settings->n_dist = 98;  // the D2Q49 population array and its field planes
    run.commands.settings->n_fields = 7;
    Config& config = *run.commands.config;
    config.params.riemann = false;  // the dense slab: 105 < x < location, every row
    config.params.bc_scale = 1.0;
    config.params.P_RATIO = pressure_ratio;
    config.params.T_RATIO = temperature_ratio;
    config.params.beta = 0.6;  // w = 1.2: the sharp slab edges ring little
    config.params.trigger = 0.01;  // near equilibrium: relaxation factor 2
    config.params.trigger3 = 1.0;
    config.params.noseX = 0.9;  // the wedge lies above the lattice
    config.params.noseY = 5.0;
    config.v_inf_x = 0.0;
    config.T_MAX = t_max;
    const RunConstants constants(config);

    Solver<double, double, double4, 2, 8> solver(&run.commands);
    solver.initialize();
    const double background = 1.0 / pressure_ratio;
    const double c = std::sqrt(1.4 * t_max / temperature_ratio);
    const LatticeView initial = view(solver);
    EXPECT_NEAR(initial.density[slab_begin], 1.0, 1e-12);
    EXPECT_NEAR(initial.density[slab_begin - 1], background, 1e-12);

    // Two frames of ten steps: the halves have separated (the slab is 20 cells wide).
    run.commands.runs_per_frame = 10;
    for (int frame = 0; frame < 2; ++frame) solver.update();
    const int middle = (slab_begin + slab_end) / 2;
    const LatticeView split = view(solver);
    const double start = excessCentroid(split, background, middle);
    // Nothing has reached the open edge columns yet.
    EXPECT_NEAR(double(split.mass / initial.mass), 1.0, 1e-12);
    EXPECT_NEAR(double(split.energy / initial.energy), 1.0, 1e-12);

    run.commands.runs_per_frame = 50;
    solver.update();
    ASSERT_FALSE(run.commands.end.load());
    const LatticeView later = view(solver);
    const double speed = (excessCentroid(later, background, middle) - start) / 50;
    RecordProperty("speed_over_sound_speed", std::to_string(speed / c));
    // A weak wave (the halves carry 1e-4 of the density): its own speed differs
    // from the sound speed by about that fraction.
    EXPECT_NEAR(speed, c, 5e-4 * c);
    platform::cpu::set_workers(0);
}

}  // namespace
