#include "config/nose_cell.h"

#include <fmt/format.h>

#include "config/Config.h"

std::optional<std::uint64_t> noseCellIndex(const Config& config)
{
    const std::uint64_t nx = config.dims.sim.x;
    const std::uint64_t n = nx * config.dims.sim.y;
    const double noseX = config.params.noseX;
    const double noseY = config.params.noseY;
    const double row_part = noseY * static_cast<double>(n);
    const double column_part = noseX * static_cast<double>(nx);
    if (!(noseX >= 0.0 && noseY >= 0.0 && row_part < static_cast<double>(n) &&
          column_part < static_cast<double>(nx)))
        return std::nullopt;
    const std::uint64_t index = static_cast<std::uint64_t>(row_part) + static_cast<std::uint64_t>(column_part);
    if (index >= n) return std::nullopt;
    return index;
}

std::string captureEventsWithoutNoseCell(const Config& config)
{
    if (config.capture_events.empty() || noseCellIndex(config)) return "";
    std::string names;
    for (const EventParse& event : config.capture_events) names += (names.empty() ? "" : ", ") + event.name;
    return fmt::format("The wedge's nose (wedge.noseX = {}, wedge.noseY = {}) lies outside the {} x {} lattice, but "
                       "capture_events ({}) count from the shock reaching the nose cell, which the run can only watch "
                       "inside the lattice: they would never fire. Put the nose inside the lattice or leave "
                       "capture_events empty",
                       config.params.noseX, config.params.noseY, config.dims.sim.x, config.dims.sim.y, names);
}
