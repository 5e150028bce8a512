#pragma once
// The lattice a run asks for, checked against what its kernels can stream on
// before the Controller allocates anything.

class Config;
class SettingsConfig;

// `dimension` 1: the D1Q7 lattice, whose fastest populations move three cells
// a step, needs Nx >= 3 (one wrap reaches every neighbour). `dimension` 2: the
// D2Q49 rules of the case's edges, weights and wedge (lattice_setup.h).
// Throws std::runtime_error naming simulation.domain (or the wedge keys) and
// the minimum.
void checkRunLattice(const Config& config, int dimension);

// The full-buffering runs keep their populations and fields in arrays of
// lattice.distributions and lattice.fields scalars per cell, while their
// kernels address fixed planes: `dimension` 1 (D1Q7) needs 14 population
// planes (f and g) and 4 field planes (density, ux, T, pressure); `dimension`
// 2 (D2Q49) needs 98 population planes and 6 field planes (two of packed
// multipliers, then density, ux, uy, T). Larger values only leave planes
// unused. Throws std::runtime_error naming the key, the value and the planes
// needed. (The staged runs size their record from the lattice alone.)
void checkPopulationArrays(const SettingsConfig& settings, int dimension);
