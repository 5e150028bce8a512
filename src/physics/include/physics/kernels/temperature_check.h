#pragma once
// The per-frame check of the cell states on the staged record:
//   check_temperature_range(dims, sys, params, cellWeights, first_cell)
// reads density, velocity and temperature of `fields` (the last step's output)
// and lowers *first_cell to the index of every cell whose state the model cannot
// go on from (model/generics/cell_fault.h): a non-finite value or a density or
// temperature that is not positive; on the temperature-dependent path
// (cellWeights) also a temperature outside the positive-weight range
// (model/constants/positive_weights.h); on the constant-weight path also a
// finite state whose stored multipliers are NaN (its equilibrium solve failed,
// CellFault::FailedSolve). On the constant-weight path it lowers
// first_cell[1] to the index of every other cell outside the region where that
// model stays within 3 % of the ideal gas (constantWeightLimit: hotter than
// CONSTANT_WEIGHT_T_MAX, colder than CONSTANT_WEIGHT_T_MIN, or too fast for its
// temperature). The caller sets both words to NO_CELL before the launch;
// NO_CELL after it means every cell passed. Cells whose
// field words the step does not write as a state are skipped: solid obstacle
// cells (NaN by design) and, on the temperature-dependent path, its open edge
// columns.
//
// Launch: one thread per cell, any grid and block covering the lattice.
// Instances: <float, float4, 49, 8> and <double, double4, 49, 8>.

#include "config/solver_typedefs.h"
#include "platform/device.h"

namespace Pipeline2D {

inline constexpr unsigned NO_CELL = 0xFFFFFFFFu;
// The field planes of the state the check reads.
inline constexpr int DENSITY_PLANE = 2, UX_PLANE = 3, UY_PLANE = 4, TEMPERATURE_PLANE = 5;

template <class T, class T4, int Q, int K>
__global__ void check_temperature_range(dim3 dims, SystemVariables<T4, Q, K>* sys, SolverParams* params,
                                        bool cellWeights, unsigned* first_cell);

extern template __global__ void check_temperature_range<float, float4, 49, 8>(dim3, SystemVariables<float4, 49, 8>*,
                                                                             SolverParams*, bool, unsigned*);
extern template __global__ void check_temperature_range<double, double4, 49, 8>(dim3,
                                                                               SystemVariables<double4, 49, 8>*,
                                                                               SolverParams*, bool, unsigned*);

}  // namespace Pipeline2D
