#pragma once
// Domain edges and the nozzle inflow band of the constant-weight kernel.
// The first matching rule handles the cell ("right": the last three columns,
// "left": the first three, "top": the last three rows):
//    1  nozzle band (nozzle_flow, 106 <= x < location, |y - ny/2| < 300 scale_of_bc,
//       not riemann)                         state (1, 0.6, 0, T_MAX)
//    2  x kind 1, right / 3  x kind 1, left  low state
//    4  y kind 1, top                        state of fields planes 2..5 four rows below
//    5  y kind 1, bottom (y < 4)             the same, four rows above
//    6  x kind 2, right                      low state
//    7  x kind 2, left                       (1, v_inf_x, 0, T_MAX)
//    8  y kind 2, top / 9  bottom (y < 3)    (rho2, v_inf_x, 0, T0), rho2 = 1 for x < 3, else 1/P_RATIO
//   10  x kind 3, right / 11 left            low state
//   12  y kind 3, top / 13 bottom (y < 3)    (1, v_inf_x, 0, T0)
//   14  y kind 4, top                        copy of the cell three rows below
//   15  y kind 4, bottom (y <= 2)            copy of the cell four rows above
//   16  x kind 4, right                      low state
//   17  x kind 4, left                       (1, v_inf_x, 0, T_MAX/T_RATIO)
// with the low state (1/P_RATIO, v_inf_x, 0, T_MAX/T_RATIO) and T0 = 0.697954.
// A state cell leaves the step at the maximum-entropy equilibrium of its state,
// solved from the multipliers it stored last step (multipliers and planes 2..5
// written to fieldBuffer); a copy cell sends the
// start-of-step populations of its source cell unchanged (edge_snapshot.h) and
// writes their moments to planes 2..5 (it solves no equilibrium: planes 0 and
// 1 are left alone).

#include <cstdint>

#include "config/solver_typedefs.h"
#include "physics/model/boundaries/edge_snapshot.h"
#include "physics/model/constants/device_constants.h"
#include "physics/model/constants/reference_temperatures.h"
#include "physics/model/equilibrium/equilibrium_fused.h"
#include "physics/model/equilibrium/failed_solve.h"
#include "physics/model/generics/addressing.h"
#include "physics/model/generics/cell_state.h"
#include "physics/model/generics/moments.h"
#include "physics/model/generics/multipliers.h"
#include "physics/model/generics/properties.h"
#include "physics/model/initial/constant_flow.h"
#include "physics/model/streaming/record_planes.h"
#include "physics/model/streaming/staged_writers.h"
#include "platform/device.h"

namespace Pipeline2D {

// Velocity of the nozzle inflow band.
inline constexpr double NOZZLE_INFLOW_VELOCITY = 0.6;
inline constexpr int NOZZLE_FIRST_COLUMN = 106;

enum class WallAction { None, State, FieldsBelow, FieldsAbove, CopyBelow, CopyAbove };

struct WallRule {
    WallAction action = WallAction::None;
    double rho = 0, ux = 0, temperature = 0;
};

// Which rule handles cell (x, y), from the edge kinds and the nozzle switch given.
__device__ __forceinline__ WallRule wallRule(int x, int y, dim3 dims, const SolverParams* params,
                                                      unsigned bx, unsigned by, bool nozzle)
{
    const int nx = static_cast<int>(dims.x), ny = static_cast<int>(dims.y);
    const bool right = x > nx - 4, left = x < 3, top = y > ny - 4;
    const double t0 = REFERENCE_TEMPERATURE;
    auto state = [](double rho, double ux, double t) { return WallRule{WallAction::State, rho, ux, t}; };
    // The low-pressure state is formed only for the cells that take it: every
    // other cell, the bulk above all, does no double division here.
    auto low = [params] {
        return WallRule{WallAction::State, 1.0 / params->P_RATIO, v_inf_x, T_MAX / params->T_RATIO};
    };

    if (nozzle && x >= NOZZLE_FIRST_COLUMN && static_cast<std::int64_t>(x) < params->location &&
        static_cast<double>(y >= ny / 2 ? y - ny / 2 : ny / 2 - y) < InitialConditions::JET_HALF_WIDTH * scale_of_bc && !params->riemann) {
        return state(1.0, NOZZLE_INFLOW_VELOCITY, T_MAX);
    }
    if (bx == 1 && (right || left)) return low();
    if (by == 1 && top) return WallRule{WallAction::FieldsBelow};
    if (by == 1 && y < 4) return WallRule{WallAction::FieldsAbove};
    if (bx == 2 && right) return low();
    if (bx == 2 && left) return state(1.0, v_inf_x, T_MAX);
    if (by == 2 && (top || y < 3)) return x < 3 ? state(1.0, v_inf_x, t0) : state(1.0 / params->P_RATIO, v_inf_x, t0);
    if (bx == 3 && (right || left)) return low();
    if (by == 3 && (top || y < 3)) return state(1.0, v_inf_x, t0);
    if (by == 4 && top) return WallRule{WallAction::CopyBelow};
    if (by == 4 && y <= 2) return WallRule{WallAction::CopyAbove};
    if (bx == 4 && right) return low();
    if (bx == 4 && left) return state(1.0, v_inf_x, T_MAX / params->T_RATIO);
    return WallRule{};
}

// The rule of cell (x, y) under the run constants. A caller that reads only the
// action leaves the states' double arithmetic to the compiler to drop.
__device__ __forceinline__ WallRule wallRule(int x, int y, dim3 dims, const SolverParams* params)
{
    return wallRule(x, y, dims, params, boundary_id_x, boundary_id_y, nozzle_flow);
}

// fieldBuffer plane of the debug instances' equilibrium iteration count (the
// step kernel's bulk cells and, through the flag debug here, its state cells).
inline constexpr int DEBUG_ITERATION_PLANE = 6;

template <class T, class T4, int Q, int K, bool debug = false>
__device__ __forceinline__ bool wall_boundaries(T (&f)[Q], T (&g)[Q], T (&feq)[Q], T* const* f_dram, T* const* g_dram,
                                                T (&l)[4], const SolverParams* params,
                                                const SystemVariables<T4, Q, K>* sys, Properties<T>& cell, int x, int y,
                                                std::int64_t idx, std::int64_t N, dim3 dims)
{
    const WallRule rule = wallRule(x, y, dims, params);
    switch (rule.action) {
    case WallAction::None:
        return false;
    case WallAction::CopyBelow:
    case WallAction::CopyAbove:
        loadRowSnapshot<T>(sys, x, y, dims, f, g);
        stage_nocollision(f, g, sys, idx, x, y, dims);
        getCellPropertiesDual(f, g, cell);
        stage_fields(sys, cell, idx, N);
        return true;
    case WallAction::State:
        setState(cell, static_cast<T>(rule.rho), static_cast<T>(rule.ux), T(0), static_cast<T>(rule.temperature));
        break;
    case WallAction::FieldsBelow:
    case WallAction::FieldsAbove: {
        const T* fields = scalars<T>(sys->fields);
        const std::int64_t source = rule.action == WallAction::FieldsBelow ? idx - 4LL * dims.x : idx + 4LL * dims.x;
        setState(cell, fields[address64(source, 2, N)], fields[address64(source, 3, N)],
                 fields[address64(source, 4, N)], fields[address64(source, 5, N)]);
        break;
    }
    }
    // The cell's state is the one it had last step, or next to it: its stored
    // multipliers start the solve a few iterations from the answer (the solver
    // restarts from the state's Maxwellian should they be far off).
    getMultipliers(scalars<T>(sys->fields), l, idx, N);
    const Vec3<T> bounds = equilibriumGenericDualFused<T, T, T4, Q, K, false>(l, cell, f_dram, idx, f, feq);
    if constexpr (debug) scalars<T>(sys->fieldBuffer)[address64(idx, DEBUG_ITERATION_PLANE, N)] = bounds.z;
    noteFailedSolve(l, params);
    setMultipliers(scalars<T>(sys->fieldBuffer), l, idx, N);
    stage_fields(sys, cell, idx, N);
    collideAndStageNOCOLLISION(f_dram, g_dram, l, cell, sys, idx, x, y, dims);
    return true;
}

}  // namespace Pipeline2D
