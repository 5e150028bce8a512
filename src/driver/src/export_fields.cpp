/*
 * Builds the list of fields each export writes, with their source plane and scale, and copies the
 * case parameters the writers need into an ExportMeta. One-dimensional layouts export four raw
 * planes. The two-dimensional lists differ by format in their velocity, temperature and pressure
 * scales, and in whether the last field is the density gradient (HDF5) or the Mach number (VTK).
 */
#include "export_fields.h"

#include <cmath>

#include "config/Config.h"
#include "config/physics_typedefs.h"

namespace field_export {

namespace {

// Lattice speed of sound at the reference temperature, sqrt(1.4 · 0.697954).
constexpr double lattice_sound_speed = 0.9885016944851435;
constexpr double reference_temperature = 0.697954;
// 1 / 0.697954 in single precision.
constexpr float pressure_scale = 1.432759165763855f;

// Rounds a scale computed in double to the float that Field stores.
float single(double scale) { return static_cast<float>(scale); }

}  // namespace

std::vector<Field> fieldList(Format format, FieldLayout layout, const ExportMeta& meta)
{
    if (layout == FieldLayout::Lattice1D) {
        return {{"density", Kind::Plane, 0, 1.0f},
                {"velocity", Kind::Plane, 1, 1.0f},
                {"temperature", Kind::Plane, 2, 1.0f},
                {"pressure", Kind::Plane, 3, 1.0f}};
    }
    // For example, rho0 = 1.2 gives a density scale of 4.8.
    const float density = single(4.0 * meta.rho0);
    if (format == Format::HDF5) {
        // The HDF5 velocity scale is sqrt(1.4 R T0), the same form as the lattice sound speed,
        // divided by that lattice speed. The VTK velocity below uses neither the 1.4 factor nor
        // the division.
        const float velocity = single(std::sqrt(meta.T0 * (meta.GasConstant * 1.4)) / lattice_sound_speed);
        return {{"density", Kind::Plane, 2, density},
                {"vx", Kind::Plane, 3, velocity},
                {"vy", Kind::Plane, 4, velocity},
                {"temperature", Kind::Plane, 5, single(meta.T0 / reference_temperature)},
                {"pressure", Kind::Pressure, 0, pressure_scale},
                {"density_gradient", Kind::Gradient, 0, 1.0f}};
    }
    const float velocity = single(std::sqrt(meta.T0 * meta.GasConstant));
    return {{"density", Kind::Plane, 2, density},
            {"vx", Kind::Plane, 3, velocity},
            {"vy", Kind::Plane, 4, velocity},
            {"temperature", Kind::Plane, 5, single(meta.T0)},
            {"pressure", Kind::Pressure, 0, 1.0f},
            {"Mach", Kind::Mach, 0, 1.0f}};
}

}  // namespace field_export

ExportMeta exportMeta(const Config& config)
{
    ExportMeta meta;
    meta.nx = config.dims.sim.x;
    meta.ny = config.dims.sim.y;
    meta.dx = config.params.dx;
    meta.mx = config.mx;
    meta.px = config.px;
    // height is cast to double for the res attribute. No dy is kept; the writers reuse dx for it.
    meta.res = static_cast<double>(config.params.height);
    meta.noseX = config.params.noseX;
    meta.noseY = config.params.noseY;
    meta.P0 = config.params.variables[Pressure];
    meta.T0 = config.params.variables[Temperature];
    meta.rho0 = config.params.variables[Density];
    meta.GasConstant = config.params.variables[GasConstant];
    meta.Gamma = config.params.variables[Gamma];
    meta.origin = static_cast<std::uint64_t>(config.params.location);
    return meta;
}
