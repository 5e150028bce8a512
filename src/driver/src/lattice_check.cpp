#include "lattice_check.h"

#include <fmt/format.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "config/Config.h"
#include "config/SettingsConfig.h"
#include "physics/model/boundaries/lattice_setup.h"

namespace {

// |c| = 3: one wrap of the periodic lattice reaches the neighbour only from Nx = 3 on.
constexpr unsigned kMinCells1D = 3;

// Planes of a cell the full-buffering kernels write and read.
struct ArrayPlanes {
    std::int64_t distributions;
    std::int64_t fields;
    const char* lattice;
};
constexpr ArrayPlanes kPlanes1D{2 * 7, 4, "one-dimensional D1Q7"};
constexpr ArrayPlanes kPlanes2D{2 * 49, 6, "two-dimensional D2Q49"};

}  // namespace

void checkRunLattice(const Config& config, int dimension)
{
    const dim3 sim = config.dims.sim;
    if (dimension == 1) {
        if (sim.x < kMinCells1D)
            throw std::runtime_error(fmt::format(
                "simulation.domain Nx = {} is smaller than the {} cells the one-dimensional lattice needs", sim.x,
                kMinCells1D));
        return;
    }
    Pipeline2D::LatticeSetup setup;
    setup.nx = sim.x;
    setup.ny = sim.y;
    setup.boundary_id_x = static_cast<unsigned>(config.params.boundary_px_id);
    setup.boundary_id_y = static_cast<unsigned>(config.params.boundary_py_id);
    setup.dynamic_weights = config.dynamicWeights;
    // The temperature-dependent kernel always evaluates the analytic wedge; the
    // constant-weight kernel when the obstacle is on and not read from a mask.
    setup.analytic_wedge = config.dynamicWeights || (config.boundary_enable && config.default_boundary);
    setup.wedge_width = config.params.width;
    setup.wedge_height = config.params.height;
    try {
        Pipeline2D::checkLatticeSetup(setup);
    } catch (const std::invalid_argument& e) {
        throw std::runtime_error(e.what());
    }
}

void checkPopulationArrays(const SettingsConfig& settings, int dimension)
{
    const ArrayPlanes& needed = dimension == 1 ? kPlanes1D : kPlanes2D;
    std::string problem;
    const auto check = [&](const char* key, std::int64_t given, std::int64_t planes, const char* what) {
        if (given >= planes) return;
        if (!problem.empty()) problem += "; ";
        problem += fmt::format("{} = {} is smaller than the {} {} planes per cell", key, given, planes, what);
    };
    check("lattice.distributions", settings.n_dist, needed.distributions, "population");
    check("lattice.fields", settings.n_fields, needed.fields, "field");
    if (problem.empty()) return;
    throw std::runtime_error(
        fmt::format("{} that the full-buffering run on the {} lattice needs", problem, needed.lattice));
}
