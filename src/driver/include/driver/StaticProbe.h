#pragma once
// A static probe: the state of one lattice cell over time, one text line per
// sample, in physical units.

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

#include "driver/ProbeUnits.h"

class CommandBuffer;
class OutputStaging;

class StaticProbe {
public:
    // Opens "../Results/" + name for writing (truncating it; missing folders are
    // created) and writes the five header lines. Throws std::runtime_error
    // naming the path when the file cannot be opened or the header cannot be
    // written (with the system's reason).
    StaticProbe(long long address, std::string name);
    // The same below `folder` (a prefix to which the name is appended). Both
    // write in the units of the built-in pulse case's gas.
    StaticProbe(long long address, const std::string& name, const std::string& folder);
    // With `staging`, the file is opened through it (config/OutputStaging.h):
    // before the run's commit it is written under a temporary name; `path`
    // stays the probe's own path.
    StaticProbe(long long address, const std::string& name, const std::string& folder, const ProbeUnits& units,
                std::shared_ptr<OutputStaging> staging = nullptr);
    // Opens the same file again for appending (where it is written now).
    // Throws as above.
    StaticProbe(const StaticProbe& other);
    StaticProbe& operator=(const StaticProbe&) = delete;
    ~StaticProbe() = default;  // closing the stream flushes it

    // Converts the sampled values and appends one line, flushed to the file:
    // time in s, density in kg/m^3, x-velocity in m/s, 0, and the pressure
    // relative to the gas's in Pa; changes density, vx and temp. Throws
    // std::runtime_error naming the path and the system's reason when the line
    // cannot be written.
    void log_value();
    // One number in the column format (scientific, 17 digits) and two blanks.
    void write_value(double value);
    // `density` with 12 significant digits and two blanks.
    void write_value();
    void newline();

    std::string path;
    std::shared_ptr<OutputStaging> staging;
    std::ofstream output;
    ProbeUnits units;
    std::int64_t address = 0;
    double density = 0.0;
    double vx = 0.0;
    double vy = 0.0;
    double temp = 0.0;
    double pressure = 0.0;
    double time = 0.0;  // microseconds
};

// Registers a probe at `address` (a cell index, 0 <= address < nx·ny of the
// case's lattice) in com.static_probes, writing in the units of the case's
// gas, through the run's output commit (com.outputs) when it has one. Throws
// std::runtime_error with a message naming the probe when the address lies
// outside the lattice or the file cannot be opened or written; nothing is
// registered then.
void registerStaticProbe(CommandBuffer& com, long long address, const std::string& name,
                         const std::string& folder = "../Results/");
