#pragma once
// Set-up checks of a two-dimensional case against what the lattice rules can
// serve. A case that fails them is refused before any kernel runs.
//
// Lattice extents: a population with |c| = 3 must reach its neighbour with one
// wrap (nx, ny >= 3); edge rows of kind 1 read the fields four rows inward
// (ny >= 8); edge rows of kind 4 copy cells up to six rows inward (ny >= 7); the
// open edge columns of the temperature-dependent kernel copy cells up to seven
// columns inward (nx >= 7).
//
// Wedge: a solid cell sends NaN up to three cells in x and y in one step. The
// 5-cell band (measured in y from the face) keeps it from bulk cells only while
// the faces' slope (height/2)/width is at most 2/3, a half-angle of 33.69 degrees.

#include <cstdint>

namespace Pipeline2D {

struct LatticeSetup {
    unsigned nx = 0, ny = 0;
    unsigned boundary_id_x = 0, boundary_id_y = 0;
    bool dynamic_weights = false;  // the temperature-dependent kernel runs the case
    bool analytic_wedge = false;   // the analytic wedge is on (always with dynamic weights)
    std::int64_t wedge_width = 0, wedge_height = 0;
};

struct LatticeMinimum {
    unsigned nx, ny;
};

// The smallest lattice the case's rules can serve.
LatticeMinimum minimumLattice(const LatticeSetup& setup);

// Throws std::invalid_argument with a message naming the offending settings.
void checkLatticeSetup(const LatticeSetup& setup);

}  // namespace Pipeline2D
