#pragma once
// Initial state of the one-dimensional acoustic case: a Gaussian pressure pulse
// on the reference gas, travelling to the right (u = p' / (rho c)), converted
// to lattice units (density of the reference state 1, velocity scaled by the
// lattice speed of sound, temperature by T_MAX).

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
    if (x == 0) {
        printf("%lld %lld %e \n", static_cast<long long>(params.CENTER), static_cast<long long>(params.N_PULSE),
               params.dx);
    }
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

}  // namespace InitialConditions
