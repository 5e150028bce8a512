#pragma once
// The lattice a run asks for, checked against what its kernels can stream on
// before the Controller allocates anything.

class Config;

// `dimension` 1: the D1Q7 lattice, whose fastest populations move three cells
// a step, needs Nx >= 3 (one wrap reaches every neighbour). `dimension` 2: the
// D2Q49 rules of the case's edges, weights and wedge (lattice_setup.h).
// Throws std::runtime_error naming simulation.domain (or the wedge keys) and
// the minimum.
void checkRunLattice(const Config& config, int dimension);
