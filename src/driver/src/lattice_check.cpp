#include "lattice_check.h"

#include <fmt/format.h>

#include <stdexcept>

#include "config/Config.h"
#include "physics/model/boundaries/lattice_setup.h"

namespace {

// |c| = 3: one wrap of the periodic lattice reaches the neighbour only from Nx = 3 on.
constexpr unsigned kMinCells1D = 3;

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
