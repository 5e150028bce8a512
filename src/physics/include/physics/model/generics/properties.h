#pragma once
// Macroscopic state of one cell, kept in registers and passed between the
// moment, equilibrium and relaxation functions.

template <class T>
struct Properties {
    T density;      // rho = sum f
    T ux;           // x velocity
    T uy;           // y velocity (unused in one dimension)
    T temperature;  // lattice temperature
    T energy;       // E = sum f |c|^2 + sum g = rho |u|^2 + 2 CV rho T
};
