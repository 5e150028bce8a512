#pragma once
// Initial states of the one-dimensional acoustic case.
//  - With the run parameters: a Gaussian pressure pulse on the reference gas,
//    travelling to the right (u = p' / (rho c)), converted to lattice units
//    (density of the reference state 1, velocity scaled by the lattice speed of
//    sound, temperature by T_MAX).
//  - From the lattice alone (the single-population kernels, which get no run
//    parameters): a Gaussian density pulse on gas at rest at the temperature of
//    the lattice weights, travelling to the right.

#include <cmath>
#include <cstdint>

#include "config/physics_typedefs.h"
#include "config/solver_typedefs.h"
#include "physics/model/constants/device_constants.h"
#include "physics/model/constants/reference_temperatures.h"
#include "physics/model/generics/properties.h"
#include "platform/device.h"

namespace InitialConditions {

// The lattice state of column x: density, velocity, temperature and the energy
// target E = T (rho 2 CV) + rho u^2.
template <class T>
__device__ __forceinline__ Properties<T> gaussian_acoustics1D(std::int64_t x, const SolverParams& params)
{
    const double* var = params.variables;
    const double X = params.dx * static_cast<double>(x - params.CENTER - params.N_PULSE);
    const double ln2 = 0.6931471805599453;
    const double p = params.A * exp((X * (X * (-ln2))) / (params.sigma * params.sigma));
    const double c = var[Csound];
    const double P = var[Pressure] + p;
    const double rho_p = var[Density] + p / (c * c);
    const double T_r = P / (var[Temperature] * (var[GasConstant] * rho_p));
    const double u_p = p / (var[Density] * c);

    Properties<T> cell;
    cell.density = static_cast<T>(rho_p / var[Density]);
    cell.ux = static_cast<T>((u_p / c) * Pipeline1D::SOUND_SPEED);
    cell.uy = T(0);
    cell.temperature = static_cast<T>(T_r / T_MAX);
    const T two_cv = T(2) * static_cast<T>(CV_DEVICE);
    cell.energy = fma(cell.temperature, cell.density * two_cv, cell.density * (cell.ux * cell.ux));
    return cell;
}

// Relative density amplitude, centre and half width of the pulse on a lattice
// of nx columns.
inline constexpr double SINGLE_PULSE_AMPLITUDE = 1e-3;
__host__ __device__ inline std::int64_t singlePulseCenter(std::int64_t nx) { return nx / 4; }
__host__ __device__ inline double singlePulseWidth(std::int64_t nx) { return nx >= 64 ? double(nx / 32) : 2.0; }

// The state of column x of a lattice of nx columns: rho = 1 + a exp(-ln 2 X^2 /
// sigma^2) centred at nx / 4, isothermal at the weights' temperature T0 (the
// single population carries no energy of its own), and u = sqrt(T0) ln rho, so
// that the pulse is a simple wave running to the right. E = rho u^2 + rho T0.
template <class T>
__device__ __forceinline__ void gaussian_acoustics1D(Properties<T>& cell, std::int64_t x, std::int64_t nx)
{
    // X in cells: centre nx / 4, no offset, spacing 1.
    const double X = static_cast<double>(x - singlePulseCenter(nx));
    const double sigma = singlePulseWidth(nx);
    const double ln2 = 0.6931471805599453;
    const double rho = 1.0 + SINGLE_PULSE_AMPLITUDE * exp((X * (X * (-ln2))) / (sigma * sigma));
    const double T0 = Pipeline1D::REFERENCE_TEMPERATURE;
    const double u = sqrt(T0) * log(rho);
    cell.density = static_cast<T>(rho);
    cell.ux = static_cast<T>(u);
    cell.uy = T(0);
    cell.temperature = static_cast<T>(T0);
    cell.energy = static_cast<T>(fma(rho, u * u, rho * T0));
}

}  // namespace InitialConditions
