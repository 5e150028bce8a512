#pragma once
// Scalar run constants in GPU constant memory. The case-dependent ones are
// written once per run by load_const_conf (beta_relaxation, scale_of_bc,
// boundary_id_x, boundary_id_y, boundary_enable, default_boundary, nozzle_flow,
// v_inf_x, T_MAX); the others keep their initial values.

#include "platform/device.h"

extern __constant__ double beta_relaxation;   // 0: relaxation parameter of the case
// 1/beta_relaxation and 2/beta_relaxation, derived on the host whenever beta_relaxation
// is set (setRelaxationParameter, its one writer), so that no kernel
// divides by it per cell.
extern __constant__ double beta_relaxation_inverse;
extern __constant__ double beta_relaxation_two_over;
extern __constant__ double scale_of_bc;       // 0: scale of the nozzle and jet bands
extern __constant__ unsigned int boundary_id_x;  // 0: kind of the x edges
extern __constant__ unsigned int boundary_id_y;  // 0: kind of the y edges
extern __constant__ double CV_DEVICE;         // 2.5: heat capacity, energy 2 CV T
extern __constant__ double SPACE;             // 2: space dimensions of the 2-D model
extern __constant__ double v_inf_x;           // 1.4: inflow velocity
extern __constant__ double T_MAX;             // 1: inflow and reference temperature
extern __constant__ double T_MIN;             // 1: unused by the kernels
extern __constant__ double trigger;           // 0: unused by the kernels
extern __constant__ bool boundary_enable;     // false: wedge obstacle on
extern __constant__ bool default_boundary;    // true: analytic wedge (else mask-driven)
extern __constant__ bool nozzle_flow;         // false: nozzle inflow band on

// Sets beta_relaxation and its two derived constants.
void setRelaxationParameter(double beta);
