/*
 * Finds the lattice cell that holds the wedge's nose from its fractional position. It also builds
 * the message explaining that capture events cannot fire when that cell lies outside the lattice.
 * An empty message means there is nothing to report.
 */
#include "config/nose_cell.h"

#include <fmt/format.h>

#include <cmath>

#include "config/Config.h"

std::optional<std::uint64_t> noseCellIndex(const Config& config)
{
    const std::uint64_t nx = config.dims.sim.x;
    const std::uint64_t ny = config.dims.sim.y;
    // The kernels place the nose at (nx·noseX, ny·noseY) in cells
    // (wedge_geometry.h); its cell is the whole part of each. NaN is outside.
    const double column = std::floor(config.params.noseX * static_cast<double>(nx));
    const double row = std::floor(config.params.noseY * static_cast<double>(ny));
    // The in-range test is negated so that NaN, which fails every comparison, counts as outside;
    // e.g. noseX 0.5 with nx 200 gives column 100.
    if (!(column >= 0.0 && column < static_cast<double>(nx) && row >= 0.0 && row < static_cast<double>(ny)))
        return std::nullopt;
    // Row-major index: row 3, column 100 and nx 200 give 700.
    return static_cast<std::uint64_t>(row) * nx + static_cast<std::uint64_t>(column);
}

std::string captureEventsWithoutNoseCell(const Config& config)
{
    if (config.capture_events.empty() || noseCellIndex(config)) return "";
    std::string names;
    // Names are joined by ", " in list order.
    for (const EventParse& event : config.capture_events) names += (names.empty() ? "" : ", ") + event.name;
    return fmt::format("The wedge's nose (wedge.noseX = {}, wedge.noseY = {}) lies outside the {} x {} lattice, but "
                       "capture_events ({}) count from the shock reaching the nose cell, which the run can only watch "
                       "inside the lattice: they would never fire. Put the nose inside the lattice or leave "
                       "capture_events empty",
                       config.params.noseX, config.params.noseY, config.dims.sim.x, config.dims.sim.y, names);
}
