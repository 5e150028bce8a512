#pragma once
// The case file of a constant-weight wedge in a uniform free stream, as the
// driver's wedge runs and the figures' wedge table load it.

#include <fmt/format.h>

#include <string>

// nx x ny cells; the nose at column nose_x on the middle row, the base `width`
// columns further right, `height` cells high.
struct WedgeCase {
    unsigned nx, ny;
    int nose_x, width, height;
    double viscosity;
};

// The wedge in a free stream at `speed` (lattice units) and `temperature`, or
// without the wedge (obstacle false): a uniform stream. noseX is written in
// full: with six decimals the nose lands a hair right of its column and the
// base's column falls outside the wedge.
inline std::string wedgeCaseYaml(const WedgeCase& c, double speed, double temperature, bool obstacle = true)
{
    return "simulation:\n"
           "  precision: fp32\n"
           "  domain: {Nx: " + std::to_string(c.nx) + ", Ny: " + std::to_string(c.ny) + ", Nz: 1}\n"
           "physics: {temperature: 300.0, GasConstant: 287.0, gamma: 1.4, viscosity: " + std::to_string(c.viscosity) +
           ", pressure: 101325.0, cv: 717.5}\n"
           "render_window: {x: 64, y: 64}\n"
           "runtime:\n"
           "  solver: {alphaMode: false, Dynamic_weights: false}\n"
           // Both edge columns hold the free stream; rows are copied outwards, so the shocks leave.
           "wall_boundaries: {x: 1, y: 4}\n"
           "general_boundaries: {boundary_enable: " + std::string(obstacle ? "true" : "false") +
           ", default_boundary: true, nozzle_flow: false}\n"
           // No tube and no jet: every cell starts in the free stream.
           "riemann: false\n"
           "v_inf_x: " + std::to_string(speed) + "\n"
           "T_MAX: " + std::to_string(temperature) + "\n"
           "shock: {P_ratio: 1.0, T_ratio: 1.0, location: 0, trigger: 0.0, trigger2: 0.0, trigger3: 0.0}\n"
           "wedge: {width: " + std::to_string(c.width) + ", height: " + std::to_string(c.height) +
           ", char_height: " + std::to_string(0.2 * c.height) + ", noseX: " +
           fmt::format("{:.17g}", double(c.nose_x) / c.nx) +
           ", noseY: 0.5}\n"
           "domain: {mx: 0.0, px: 1.0}\n"
           "events: {}\n"
           "fields_to_rasterize: {}\n"
           "capture_events: {}\n"
           "output:\n"
           "  path: out_\n";
}
