#pragma once
// Piecewise-constant starting states of the two-dimensional runs.
//
// Riemann (shock tube, SolverParams::riemann): x < location takes the high state
// (1, v_inf_x, T_MAX), every other cell the low state (1/P_RATIO, 0, T_MAX/T_RATIO).
// Jet: cells with 105 < x < location and |y - ny/2| < 300 scale_of_bc take the
// high state, every other cell (1/P_RATIO, v_inf_x, T_MAX/T_RATIO): the gas around
// the jet moves with it. uy = 0; the energy target is rho ux^2 + 2 CV rho T.
//
// Nozzle start (staged initialisation only): with nozzle_flow set, a cell whose
// mask word has an index and kind 2 and that lies at x <= 359 starts at rest at
// (1, 0, 0, T_MAX).

#include <cstdint>

#include "config/solver_typedefs.h"
#include "physics/model/constants/device_constants.h"
#include "physics/model/generics/properties.h"
#include "platform/device.h"

namespace InitialConditions {

// Columns of the jet start beyond this one; the same bound opens the nozzle
// inflow band of the step.
inline constexpr int JET_FIRST_COLUMN_EXCLUSIVE = 105;
// Half-width of the jet band at scale_of_bc = 1, in cells.
inline constexpr double JET_HALF_WIDTH = 300.0;
// Last column of the nozzle start region.
inline constexpr unsigned NOZZLE_START_LAST_COLUMN = 359;
inline constexpr unsigned MASK_NO_INDEX = 0xFFFFFFu;
inline constexpr unsigned MASK_KIND_NOZZLE = 2;

template <class T>
__device__ __forceinline__ void setState(Properties<T>& state, double rho, double ux, double temperature)
{
    state.density = static_cast<T>(rho);
    state.ux = static_cast<T>(ux);
    state.uy = T(0);
    state.temperature = static_cast<T>(temperature);
    state.energy = state.density * state.ux * state.ux + T(2) * static_cast<T>(CV_DEVICE) * state.density * state.temperature;
}

// True when (x, y) lies in the jet band: x > 105, x < location and
// |y - floor(ny/2)| < 300 scale_of_bc (strict, in double).
__device__ __forceinline__ bool inJetBand(unsigned x, unsigned y, dim3 dims, std::int64_t location)
{
    const long long centre = dims.y / 2;
    const long long distance = y >= centre ? y - centre : centre - y;
    return x > JET_FIRST_COLUMN_EXCLUSIVE && static_cast<std::int64_t>(x) < location &&
           static_cast<double>(distance) < JET_HALF_WIDTH * scale_of_bc;
}

template <class T>
__device__ __forceinline__ void constant_flow(Properties<T>& state, unsigned x, unsigned y, dim3 dims,
                                                       const SolverParams* params)
{
    const double low_rho = 1.0 / params->P_RATIO;
    const double low_t = T_MAX / params->T_RATIO;
    if (params->riemann) {
        if (static_cast<std::int64_t>(x) < params->location) {
            setState(state, 1.0, v_inf_x, T_MAX);
        } else {
            setState(state, low_rho, 0.0, low_t);
        }
        return;
    }
    if (inJetBand(x, y, dims, params->location)) {
        setState(state, 1.0, v_inf_x, T_MAX);
    } else {
        setState(state, low_rho, v_inf_x, low_t);
    }
}

// Replaces the state by the nozzle start when the cell's mask word asks for it.
template <class T>
__device__ __forceinline__ bool nozzle_start(Properties<T>& state, unsigned x, int mask_word)
{
    if (!nozzle_flow) return false;
    const unsigned word = static_cast<unsigned>(mask_word);
    const bool indexed = (word & MASK_NO_INDEX) != MASK_NO_INDEX;
    if (!indexed || (word >> 29) != MASK_KIND_NOZZLE || x > NOZZLE_START_LAST_COLUMN) return false;
    setState(state, 1.0, 0.0, T_MAX);
    return true;
}

}  // namespace InitialConditions
