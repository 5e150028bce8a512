// Set-up checks of two-dimensional cases.

#include "physics/model/boundaries/lattice_setup.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include <fmt/format.h>

namespace Pipeline2D {

namespace {
// Floors of the domain size in cells: both axes start at ONE_WRAP, and the other three only raise
// one axis when their setting is on.
constexpr unsigned ONE_WRAP = 3;
constexpr unsigned KIND1_ROWS = 8;
constexpr unsigned KIND4_ROWS = 7;
constexpr unsigned OPEN_COLUMNS = 7;
}  // namespace

LatticeMinimum minimumLattice(const LatticeSetup& setup)
{
    // Each setting can only raise a floor through std::max; e.g. boundary_id_y 1 with dynamic
    // weights gives nx 7, ny 8.
    LatticeMinimum m{ONE_WRAP, ONE_WRAP};
    if (setup.boundary_id_y == 1) m.ny = std::max(m.ny, KIND1_ROWS);
    if (setup.boundary_id_y == 4) m.ny = std::max(m.ny, KIND4_ROWS);
    if (setup.dynamic_weights) m.nx = std::max(m.nx, OPEN_COLUMNS);
    return m;
}

void checkLatticeSetup(const LatticeSetup& setup)
{
    const LatticeMinimum m = minimumLattice(setup);
    // Either axis under its floor rejects the case; e.g. a 10 x 5 domain with boundary_id_y 4
    // fails on 5 < 7.
    if (setup.nx < m.nx || setup.ny < m.ny) {
        throw std::invalid_argument(fmt::format(
            "simulation.domain {} x {} is smaller than the {} x {} cells its boundaries need "
            "(wall_boundaries x = {}, y = {}{})",
            setup.nx, setup.ny, m.nx, m.ny, setup.boundary_id_x, setup.boundary_id_y,
            setup.dynamic_weights ? ", temperature-dependent weights" : ""));
    }
    // The integer test 3 * height > 4 * width is height / 2 > 2/3 width without division; e.g.
    // height 8, width 6 gives 24 = 24 and passes, height 9 gives 27 > 24 and throws, with a
    // half-angle of about 36.87 degrees from atan2(4.5, 6).
    if (setup.analytic_wedge && 3 * setup.wedge_height > 4 * setup.wedge_width) {
        const double half_angle =
            std::atan2(0.5 * double(setup.wedge_height), double(setup.wedge_width)) * 180.0 / 3.14159265358979323846;
        throw std::invalid_argument(fmt::format(
            "wedge.height = {} and wedge.width = {} give a half-angle of {:.2f} degrees; the wedge's 5-cell "
            "boundary band holds at most 33.69 degrees (wedge.height / 2 <= 2/3 wedge.width)",
            setup.wedge_height, setup.wedge_width, half_angle));
    }
}

}  // namespace Pipeline2D
