#pragma once
// The case-dependent run constants of the lattice kernels, copied into GPU
// constant memory once per run before the first kernel launch.

class Config;

// Copies, in this order, beta_relaxation, scale_of_bc, boundary_id_x,
// boundary_id_y, boundary_enable, default_boundary, nozzle_flow, v_inf_x and
// T_MAX from `config`. Raises std::runtime_error naming the constant and the
// runtime's error text when a copy fails.
void copyRunConstants(const Config& config);
