#pragma once
// The Controller's kernel launches, kept in device-code files of their own so
// that the Controller itself is plain host code. Every launch goes to the
// legacy default stream and returns at once.

#include "config/LaunchConfig.h"
#include "config/solver_typedefs.h"

// D2Q49 on the staged record with eight staging planes.
template <class T, class T4>
struct StagedLaunches {
    using Record = SystemVariables<T4, 49, 8>;

    // `cellWeights`: the starting equilibrium of the temperature-dependent path.
    static void init(const LaunchConfig& shape, dim3 dims, Record* record, SolverParams* params, bool cellWeights);
    // The start-of-step copies of the edge lines, then the constant-weight step
    // (`debug`: the DEBUG_SYMBOLS variant).
    static void stepConstantWeights(const LaunchConfig& shape, dim3 dims, Record* record, SolverParams* params,
                                    bool debug);
    // The same with the temperature-dependent step (`bisection`: the `mode` variant).
    static void stepDynamicWeights(const LaunchConfig& shape, dim3 dims, Record* record, SolverParams* params,
                                   bool bisection);
    static void streamSync(const LaunchConfig& shape, dim3 dims, Record* record, int start);
    // Lowers first_cell[0] to the index of every cell whose state the model cannot
    // go on from, first_cell[1] to that of every cell hotter than the
    // constant-weight model's range (check_temperature_range).
    static void checkTemperatures(const LaunchConfig& shape, dim3 dims, Record* record, SolverParams* params,
                                  bool cellWeights, unsigned* first_cell);
};

// D2Q49 on the population-array record (full buffering; no run takes this path).
template <class T, class T4>
struct ArrayLaunches2D {
    using Record = Variables<T4, T4>;

    static void init(const LaunchConfig& shape, dim3 dims, Record* record, SolverParams* params);
    static void step(const LaunchConfig& shape, dim3 dims, Record* record, SolverParams* params);
};

// D1Q7 on the population-array record.
struct LatticeLaunches1D {
    using Record = Variables<double4, double4>;

    static void init(const LaunchConfig& shape, dim3 dims, Record* record, const SolverParams& params);
    static void step(const LaunchConfig& shape, dim3 dims, Record* record, const SolverParams& params, bool debug);
};
