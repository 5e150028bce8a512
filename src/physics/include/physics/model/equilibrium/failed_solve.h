#pragma once
// A constant-weight equilibrium solve that ends in NaN multipliers (its state
// has no equilibrium on the lattice, or the solve lost it) sets the run's
// failed-solve word (SolverParams::failed_solve). The host reads the word
// after every step and stops the run at that step, while the cell's field
// planes still hold the moments the solve failed on (its populations are NaN
// from then on). Only a failing cell does any work here.

#include "config/solver_typedefs.h"
#include "platform/device.h"

namespace Pipeline2D {

template <class T>
__device__ __forceinline__ void noteFailedSolve(const T (&l)[4], const SolverParams* params)
{
    if (isnan(l[0]) || isnan(l[1]) || isnan(l[2]) || isnan(l[3])) {
        unsigned int* word = params->failed_solve;
        if (word != nullptr) atomicExch(word, 1u);
    }
}

}  // namespace Pipeline2D
