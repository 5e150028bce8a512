#pragma once
// Indices of the gas properties; SolverParams::variables holds the first eight.

enum GasProperties : int {
    Pressure = 0,
    Density = 1,
    Temperature = 2,
    GasConstant = 3,
    Gamma = 4,
    Csound = 5,
    Viscosity = 6,
    Beta = 7,
    Mach = 8,
    vx = 9,
    vy = 10,
};
