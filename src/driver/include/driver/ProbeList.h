#pragma once
// Probe lists: named probes grouped by the distance between the field planes
// they read, each probe with its own signal file once opened. A probe
// configuration file holds the lists; the probe inspector of the user
// interface browses and edits them.

#include <array>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "driver/ProbeUnits.h"

class Probe {
public:
    // A probe without a signal file (as loaded from a probe configuration).
    Probe() = default;
    // Opens "../Output/Fine/probe_" + id + "_signal.txt" and writes the header.
    explicit Probe(std::uint64_t id);
    // Opens prefix + id + "_signal.txt" and writes the header. Both throw
    // std::runtime_error naming the path when the file cannot be opened or
    // the header cannot be written.
    Probe(std::uint64_t id, const std::string& prefix);

    Probe(Probe&&) = default;
    Probe& operator=(Probe&&) = default;

    bool has_output() const { return output.is_open(); }

    std::uint64_t location = 0;  // cell index in a field plane
    char name[64] = {};
    float x = 0.0f, y = 0.0f, z = 0.0f;
    double pressure = 0.0;
    double density = 0.0;
    double temperature = 0.0;
    double vx = 0.0;
    double mach = 0.0;
    std::string path;
    std::ofstream output;

    static const char* const header;
};

class ProbeList {
public:
    static constexpr std::size_t history_probes = 10;

    // Converts the cells of the first `history_probes` probes from lattice to
    // physical units and appends them to their histories and, for probes with
    // a signal file, one sample line. `fields` is a host copy of the field
    // planes (density, x-velocity, temperature at 0, offset and 2·offset
    // elements) holding `field_elements` values; `solver_time` is in
    // microseconds. A probe whose cells lie outside the copy is skipped. A
    // sample line that cannot be written throws std::runtime_error naming the
    // probe's file and the system's reason.
    template <typename T>
    void print_values(const T* fields, std::uint64_t field_elements, double solver_time);

    std::array<std::vector<double>, history_probes> histories;  // pressure samples
    std::uint64_t offset = 40000;  // elements between two field planes
    double reference_dt = 0.0;     // seconds
    std::vector<Probe> probes;
    ProbeUnits units;  // of the built-in pulse case's gas
};

struct ProbeConfig {
    std::vector<ProbeList> lists;
};

// Reads a probe configuration file:
//
//   probe_lists:
//     - offset: 40000            # optional, 40000
//       reference_dt: 1.0e-7     # optional, 0
//       probes:
//         - {name: inlet, location: 1200, coords: [0.1, 0.2, 0.0]}
//
// `name` (at most 63 bytes) and `coords` are optional. Throws
// std::runtime_error naming the file and the reason when the file cannot be
// read or a value is missing or of the wrong kind.
ProbeConfig LoadProbeConfig(const std::string& path);
