#pragma once
// The physical units of the probes' sample lines: the inverse of the
// conversion by which the one-dimensional initial state is made from the
// case's gas (density in units of the gas's density, velocity in units of its
// speed of sound over the lattice's, temperature in units of T_MAX times its
// temperature).

class Config;

struct ProbeUnits {
    // Of the built-in pulse case: air at 293 K and 100000 Pa, at the lattice's
    // reference temperature.
    ProbeUnits();
    // Of a loaded case.
    explicit ProbeUnits(const Config& config);

    double density;      // kg/m^3 of lattice density 1: the gas's density
    double velocity;     // m/s of lattice velocity 1
    double pressure;     // the gas's (ambient) pressure in Pa
    double temperature;  // T_MAX: a lattice temperature times it is T / T_gas

    double densityOf(double rho) const { return rho * density; }
    double velocityOf(double u) const { return u * velocity; }
    // The pressure relative to the gas's, in Pa: p0 (rho T T_MAX - 1).
    double gaugePressureOf(double rho, double t) const { return pressure * (rho * t * temperature - 1.0); }
};
