/*
 * Records one lattice cell's flow values as text columns in a probe file under a results folder.
 * The full constructor truncates the file, optionally through an output-staging object, and writes
 * the column header. Copies reopen the same path for appending and carry the last raw values.
 * log_value converts the stored values through ProbeUnits and appends one row. registerStaticProbe
 * checks the cell address against the loaded lattice before adding a shared probe to the command
 * buffer.
 */
#include "driver/StaticProbe.h"

#include <fmt/format.h>

#include <filesystem>
#include <memory>
#include <stdexcept>

#include "config/CommandBuffer.h"
#include "config/Config.h"
#include "config/OutputStaging.h"
#include "probe_file.h"

StaticProbe::StaticProbe(long long address_, std::string name) : StaticProbe(address_, name, "../Results/") {}

StaticProbe::StaticProbe(long long address_, const std::string& name, const std::string& folder)
    : StaticProbe(address_, name, folder, ProbeUnits())
{
}

// With a staging object the stream opens at the location that object returns for path; without one
// it opens at path itself. Truncation happens only in this constructor.
StaticProbe::StaticProbe(long long address_, const std::string& name, const std::string& folder,
                         const ProbeUnits& units_, std::shared_ptr<OutputStaging> staging_)
    : path(folder + name),
      staging(std::move(staging_)),
      output(probe_file::open(path, staging ? staging->open(path, "the probe file '" + path + "'") : path,
                              std::ios::out | std::ios::trunc)),
      units(units_),
      address(address_)
{
    // Copies append to the same file: the header must be there before they write.
    probe_file::append(output, path, [this] {
        output << "# Column 01: time [s] \n"
               << "# Column 02: density \n"
               << "# Column 03: x_velocity \n"
               << "# Column 04: y_velocity \n"
               << "# Column 05: pressure \n";
    });
}

// Opens in append mode so a copy does not clear the header and rows already written. The staging
// object is shared, and only its location is asked for, not a new open.
StaticProbe::StaticProbe(const StaticProbe& other)
    : path(other.path),
      staging(other.staging),
      output(probe_file::open(path, staging ? staging->location(path) : path, std::ios::out | std::ios::app)),
      units(other.units),
      address(other.address),
      density(other.density),
      vx(other.vx),
      vy(other.vy),
      temp(other.temp),
      pressure(other.pressure),
      time(other.time)
{
}

void StaticProbe::log_value()
{
    // Gauge pressure is computed before density is converted because it needs the raw density. The
    // fields keep the converted values afterwards, so they must be refilled with raw values before
    // the next call.
    temp = units.gaugePressureOf(density, temp);
    density = units.densityOf(density);
    vx = units.velocityOf(vx);
    probe_file::append(output, path, [this] {
        // Divided by 1e6 for the header's time [s] column. The y_velocity column is always written
        // as 0.
        write_value(time / 1000000.0);
        write_value(density);
        write_value(vx);
        write_value(0.0);
        write_value(temp);
        newline();
    });
}

void StaticProbe::write_value(double value) { probe_file::write_column(output, value); }

void StaticProbe::write_value() { output << fmt::format("{:.12g}  ", density); }

void StaticProbe::newline() { output << '\n'; }

void registerStaticProbe(CommandBuffer& com, long long address, const std::string& name, const std::string& folder)
{
    if (!com.config) throw std::runtime_error("Static probe " + name + ": no case is loaded");
    // The product is taken in long long. For example, a 100 x 50 lattice gives 5000 cells, so
    // addresses 0 to 4999 pass and 5000 throws.
    const long long cells = static_cast<long long>(com.config->dims.sim.x) * com.config->dims.sim.y;
    if (address < 0 || address >= cells) {
        throw std::runtime_error(fmt::format("Static probe {} at cell {} lies outside the lattice of {} cells", name,
                                             address, cells));
    }
    com.static_probes.push_back(
        std::make_shared<StaticProbe>(address, name, folder, ProbeUnits(*com.config), com.outputs));
}
