/*
 * Loads probe lists from a YAML file and writes sampled probe values to per-probe text files.
 * LoadProbeConfig reads probe_lists, where each list has an optional offset and reference_dt and a
 * sequence of probes; any failure is rethrown with the file path. print_values reads density,
 * velocity and temperature at each probe's cell from a copied field array whose planes are offset
 * elements apart. It converts them with the list's units, records the pressure in the probe's
 * history and appends a row to the probe's file.
 */
#include "driver/ProbeList.h"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "config/yaml_file.h"
#include "probe_file.h"

const char* const Probe::header =
    "# Column 01: time [s] \n"
    "# Column 02: density \n"
    "# Column 03: x_velocity \n"
    "# Column 04: y_velocity \n"
    "# Column 05: static_pressure \n";

Probe::Probe(std::uint64_t id) : Probe(id, "../Output/Fine/probe_") {}

Probe::Probe(std::uint64_t id, const std::string& prefix)
    : path(prefix + std::to_string(id) + "_signal.txt"),
      output(probe_file::open(path, std::ios::out | std::ios::trunc))
{
    probe_file::append(output, path, [this] { output << header; });
}

namespace {

// Whether elements location, location + offset and location + 2·offset lie
// below `elements`, without overflow.
bool readable(std::uint64_t location, std::uint64_t offset, std::uint64_t elements)
{
    if (location >= elements) return false;
    // With location < elements, room is the largest step from location that stays in range.
    // Requiring offset <= room / 2 keeps location + 2·offset in range without computing 2·offset.
    // Example: 100 elements, location 10 gives room 89; offset 44 passes (reaches 98), offset 45
    // fails (would reach 100).
    const std::uint64_t room = elements - 1 - location;
    return offset <= room / 2;
}

}  // namespace

template <typename T>
void ProbeList::print_values(const T* fields, std::uint64_t field_elements, double solver_time)
{
    // Only the first history_probes probes are sampled, and histories must have an entry for each
    // of them.
    const std::size_t n = std::min(probes.size(), history_probes);
    for (std::size_t i = 0; i < n; ++i) {
        Probe& probe = probes[i];
        // The temperature plane is the last one read; its cell must lie inside the copy.
        if (!readable(probe.location, offset, field_elements)) continue;
        const double rho = static_cast<double>(fields[probe.location]);
        const double u = static_cast<double>(fields[offset + probe.location]);
        const double t = static_cast<double>(fields[2 * offset + probe.location]);
        probe.density = units.densityOf(rho);
        probe.vx = units.velocityOf(u);
        probe.temperature = t;
        probe.pressure = units.gaugePressureOf(rho, t);
        histories[i].push_back(probe.pressure);
        if (!probe.has_output()) continue;
        probe_file::append(probe.output, probe.path, [&] {
            // Time is written as solver_time divided by 1e6, and the y_velocity column named in
            // the header is always written as 0.0.
            for (const double value : {solver_time / 1000000.0, probe.density, probe.vx, 0.0, probe.pressure})
                probe_file::write_column(probe.output, value);
            probe.output << '\n';
        });
    }
}

// Explicit instantiations for the two field precisions; any other element type has no definition
// to link.
template void ProbeList::print_values<float>(const float*, std::uint64_t, double);
template void ProbeList::print_values<double>(const double*, std::uint64_t, double);

namespace {

Probe readProbe(const YAML::Node& node)
{
    Probe probe;
    probe.location = readNumber<std::uint64_t>(node["location"], "probes.location");
    if (const YAML::Node name = node["name"]) {
        const std::string text = name.as<std::string>();
        // sizeof probe.name must leave room for the terminator, which memcpy copies along with the
        // text (size + 1).
        if (text.size() >= sizeof probe.name)
            throw std::runtime_error("probe name \"" + text + "\" is longer than 63 bytes");
        std::memcpy(probe.name, text.c_str(), text.size() + 1);
    }
    if (const YAML::Node coords = node["coords"]) {
        // coords is optional, but when it is given it must hold exactly three numbers.
        if (!coords.IsSequence() || coords.size() != 3)
            throw std::runtime_error("probe coords must be a sequence of three numbers");
        probe.x = readNumber<float>(coords[0], "probes.coords[0]");
        probe.y = readNumber<float>(coords[1], "probes.coords[1]");
        probe.z = readNumber<float>(coords[2], "probes.coords[2]");
    }
    return probe;
}

ProbeList readList(const YAML::Node& node)
{
    ProbeList list;
    if (const YAML::Node offset = node["offset"]) list.offset = readNumber<std::uint64_t>(offset, "offset");
    if (const YAML::Node dt = node["reference_dt"]) list.reference_dt = readNumber<double>(dt, "reference_dt");
    const YAML::Node probes = node["probes"];
    // Only a probes node that is present but not a sequence is rejected here.
    if (probes && !probes.IsSequence()) throw std::runtime_error("probes must be a sequence");
    for (const YAML::Node& probe : probes) list.probes.push_back(readProbe(probe));
    return list;
}

}  // namespace

ProbeConfig LoadProbeConfig(const std::string& path)
{
    try {
        const YAML::Node file = loadYamlFile(path);
        const YAML::Node lists = file["probe_lists"];
        if (!lists || !lists.IsSequence()) throw std::runtime_error("probe_lists must be a sequence");
        ProbeConfig config;
        for (const YAML::Node& list : lists) config.lists.push_back(readList(list));
        return config;
    } catch (const std::exception& e) {
        // Every error, YAML parse errors included, is rethrown as runtime_error with the path
        // prepended.
        throw std::runtime_error("Cannot load the probe configuration " + path + ": " + e.what());
    }
}
