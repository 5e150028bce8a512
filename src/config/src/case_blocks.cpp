/*
 * Reads and checks the blocks of a case YAML file into Config and SolverParams: the gas
 * properties, the domain, the pulse or shock and wedge blocks, the event lists and the fields to
 * rasterize. It then derives the lattice constants from them: probe and pulse offsets in cells,
 * the time step and the relaxation parameter. read_gas must run before read_pulse_block or
 * read_shock_block, because both compute dt from Csound; derive_relaxation needs dt and dx;
 * check_run_constants then tests the results. refuse_shared_output_files checks every video and
 * snapshot file the run will write for length, writability and collisions. Most failures are
 * thrown as InvalidValue, with a message naming the key and the value given.
 */
#include "case_blocks.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "config/OutputStaging.h"
#include "config/physics_typedefs.h"
#include "output_paths.h"

namespace case_blocks {

// Written as a negated test so that NaN, which fails every comparison, is refused too. The value
// is returned unchanged so that a read can be wrapped in place.
double positive(double value, const char* key)
{
    if (!(std::isfinite(value) && value > 0.0))
        throw InvalidValue(fmt::format("{} = {} is not a finite number above zero", key, value));
    return value;
}

double finite(double value, const char* key)
{
    if (!std::isfinite(value)) throw InvalidValue(fmt::format("{} = {} is not a finite number", key, value));
    return value;
}

int wall_kind(const YAML::Node& file, const char* axis)
{
    // 0 means no wall; 1 to kMaxWallKind are the accepted edge kinds, both ends inclusive.
    const int kind = readNumber<int>(file["wall_boundaries"][axis], fmt::format("wall_boundaries.{}", axis));
    if (kind < 0 || kind > kMaxWallKind)
        throw InvalidValue(fmt::format("wall_boundaries.{} = {} is not an edge kind (0 for none, 1 to {})", axis,
                                       kind, kMaxWallKind));
    return kind;
}

dim3 window_extent(const YAML::Node& x, const YAML::Node& y, const char* key_x, const char* key_y)
{
    // z is fixed at 1 because a window has only two axes.
    const dim3 extent{readNumber<unsigned int>(x, key_x), readNumber<unsigned int>(y, key_y), 1};
    if (extent.x == 0 || extent.y == 0)
        throw InvalidValue(fmt::format("the window {} x {} ({}, {}) has a side of zero pixels", extent.x, extent.y,
                                       key_x, key_y));
    return extent;
}

DomainSize read_domain(const YAML::Node& file)
{
    const YAML::Node domain = file["simulation"]["domain"];
    DomainSize size;
    size.nx = readNumber<unsigned int>(domain["Nx"], "simulation.domain.Nx");
    size.ny = readNumber<unsigned int>(domain["Ny"], "simulation.domain.Ny");
    size.nz = readNumber<unsigned int>(domain["Nz"], "simulation.domain.Nz");
    // Every axis must have at least one cell, so a zero anywhere is refused and names that axis.
    for (const auto& [cells, key] : {std::pair{size.nx, "Nx"}, std::pair{size.ny, "Ny"}, std::pair{size.nz, "Nz"}})
        if (cells == 0) throw InvalidValue(fmt::format("simulation.domain.{} = 0 is not a number of cells", key));
    return size;
}

SolverType solver_type_of(const DomainSize& size)
{
    // Counts the axes longer than one cell and subtracts one. For example, 200 x 1 x 1 gives 0,
    // 200 x 100 x 1 gives 1, and 64 x 64 x 64 gives 2.
    return static_cast<SolverType>(int(size.nx > 1) + int(size.ny > 1) + int(size.nz > 1) - 1);
}

dim3 extent_of(const DomainSize& size)
{
    return dim3{static_cast<unsigned int>(size.nx), static_cast<unsigned int>(size.ny),
                static_cast<unsigned int>(size.nz)};
}

// Temperature, gas constant and pressure must be finite and above zero, and gamma must be above 1
// (NaN is refused). Viscosity only has to be finite. The speed of sound is the ideal-gas value
// sqrt(gamma R T), and density is P / (R T). With gamma 1.4, R 287 and T 300, Csound is
// sqrt(120540), about 347.2; with P 101325, density is 101325 / 86100, about 1.177.
void read_gas(const YAML::Node& file, SolverParams& params)
{
    const YAML::Node physics = file["physics"];
    double* v = params.variables;
    v[Temperature] = positive(readNumber<double>(physics["temperature"], "physics.temperature"), "physics.temperature");
    v[GasConstant] = positive(readNumber<double>(physics["GasConstant"], "physics.GasConstant"), "physics.GasConstant");
    v[Gamma] = readNumber<double>(physics["gamma"], "physics.gamma");
    if (!(v[Gamma] > 1.0))
        throw InvalidValue(fmt::format("physics.gamma = {} is not above 1: a gas's ratio of specific heats is above 1",
                                       v[Gamma]));
    v[Viscosity] = finite(readNumber<double>(physics["viscosity"], "physics.viscosity"), "physics.viscosity");
    v[Pressure] = positive(readNumber<double>(physics["pressure"], "physics.pressure"), "physics.pressure");
    v[Csound] = std::sqrt(v[Gamma] * v[GasConstant] * v[Temperature]);
    v[Density] = v[Pressure] / (v[Temperature] * v[GasConstant]);
}

void derive_offsets(Config& config, double probe, double probe_static, double pulse, std::uint64_t nx)
{
    SolverParams& p = config.params;
    // dx is checked here because read_pulse_block reads it unchecked just before this call.
    positive(p.dx, "simulation.domain.dx");
    // Offsets in cells, refused before the conversion when they cannot be one.
    const auto cells = [&](double offset, const char* key) {
        // Rounds the offset to a whole number of cells. With dx 0.001, an offset of 0.0125 gives
        // 12.5, which std::round takes to 13.
        const double c = std::round(finite(offset, key) / p.dx);
        // Checked before the cast to int64_t, because an out-of-range double, or an infinite
        // quotient from a tiny dx, has no int64_t value.
        if (!(std::fabs(c) <= static_cast<double>(nx)))
            throw InvalidValue(fmt::format("{} = {} is {} cells from the centre, off the lattice of {} cells", key,
                                           offset, c, nx));
        return static_cast<std::int64_t>(c);
    };
    // Integer division, so nx 201 gives a centre of 100.
    const std::int64_t center = static_cast<std::int64_t>(nx / 2);
    const auto probe_cell = [&](double offset, const char* key) {
        const std::int64_t n = cells(offset, key);
        // A probe must land on a column from 0 to nx - 1. With nx 200 and dx 0.001, an offset of
        // -0.1 gives cell 0 and is accepted, while -0.101 gives cell -1 and is refused. The pulse
        // offset only has to satisfy the looser bound in `cells`.
        if (center + n < 0 || center + n >= static_cast<std::int64_t>(nx))
            throw InvalidValue(fmt::format("{} = {} puts the probe at cell {}, off the {} columns of the lattice",
                                           key, offset, center + n, nx));
        return n;
    };
    p.N_PROBE = probe_cell(probe, "simulation.probes.offset");
    p.N_PROBE_STATIC = probe_cell(probe_static, "simulation.probes.offset_static");
    p.N_PULSE = cells(pulse, "simulation.pulse.offset");
    p.CENTER = center;
}

void read_pulse_block(const YAML::Node& file, Config& config, std::uint64_t nx)
{
    SolverParams& p = config.params;
    const double probe = readNumber<double>(file["simulation"]["probes"]["offset"], "simulation.probes.offset");
    const double probe_static = readNumber<double>(file["simulation"]["probes"]["offset_static"], "simulation.probes.offset_static");
    const double pulse = readNumber<double>(file["simulation"]["pulse"]["offset"], "simulation.pulse.offset");
    const YAML::Node characteristics = file["characteristics"];
    p.A = readNumber<double>(characteristics["amplitude"], "characteristics.amplitude");
    config.dt_ref = readNumber<double>(characteristics["dt"], "characteristics.dt");
    p.sigma = positive(readNumber<double>(characteristics["sigma"], "characteristics.sigma"), "characteristics.sigma");
    p.dx = readNumber<double>(file["simulation"]["domain"]["dx"], "simulation.domain.dx");
    derive_offsets(config, probe, probe_static, pulse, nx);
    // Depends on read_gas having set Csound. Once dx has been checked, the lattice sound speed
    // Csound dt / dx comes out as kPulseDtFactorMain.
    p.dt = p.dx / p.variables[Csound] * kPulseDtFactorMain;
}

void read_shock_block(const YAML::Node& file, Config& config, std::uint64_t nx)
{
    SolverParams& p = config.params;
    const YAML::Node shock = file["shock"];
    p.P_RATIO = positive(readNumber<double>(shock["P_ratio"], "shock.P_ratio"), "shock.P_ratio");
    p.T_RATIO = positive(readNumber<double>(shock["T_ratio"], "shock.T_ratio"), "shock.T_ratio");
    // The shock's column: cells left of it take the high state.
    const double given = readNumber<double>(shock["location"], "shock.location");
    // Truncated toward zero, so a location of 12.7 becomes column 12. The range 0 to nx is
    // inclusive at both ends, and NaN is refused.
    const double location = std::trunc(given);
    if (!(location >= 0.0 && location <= static_cast<double>(nx)))
        throw InvalidValue(fmt::format("shock.location = {} is off the lattice's columns 0 to {}", given, nx));
    p.location = static_cast<std::int64_t>(location);
    p.trigger = readNumber<double>(shock["trigger"], "shock.trigger");
    p.trigger2 = readNumber<double>(shock["trigger2"], "shock.trigger2");
    p.trigger3 = readNumber<double>(shock["trigger3"], "shock.trigger3");
    const YAML::Node wedge = file["wedge"];
    p.width = readNumber<long long>(wedge["width"], "wedge.width");
    p.height = readNumber<long long>(wedge["height"], "wedge.height");
    const double char_height = readNumber<double>(wedge["char_height"], "wedge.char_height");
    // For example, a char_height of 20 and a height of 100 give dx = 0.0002. A height of 0 makes
    // dx infinite or NaN, which check_run_constants refuses.
    p.dx = 0.001 * char_height / static_cast<double>(p.height);
    // The shock case uses kDtFactor, not the pulse factor, so its lattice sound speed comes out as
    // kDtFactor.
    p.dt = p.dx / p.variables[Csound] * kDtFactor;
    p.noseX = readNumber<double>(wedge["noseX"], "wedge.noseX");
    p.noseY = readNumber<double>(wedge["noseY"], "wedge.noseY");
    config.mx = readNumber<double>(file["domain"]["mx"], "domain.mx");
    config.px = readNumber<double>(file["domain"]["px"], "domain.px");
}

namespace {

// A list section may be absent or empty; when given, it maps names to entries.
void require_mapping(const YAML::Node& section, const char* key)
{
    // An absent, null or mapping section passes. A scalar or a list is refused, and the message
    // says which of the two it was.
    if (!section || section.IsNull() || section.IsMap()) return;
    throw InvalidValue(fmt::format("{} must map names to entries ({}: {{name: {{...}}}}), not a {}", key, key,
                                   section.IsScalar() ? "single value" : "list"));
}

}  // namespace

// Appends one EventParse per map entry, in iteration order. When exit_step is given, an entry
// named "EXT" also sets it. When exit_step is null, the negative-time message counts from the
// shock reaching the nose, and no EXT step is captured.
void read_events(const YAML::Node& section, std::vector<EventParse>& out, std::int32_t* exit_step,
                 const char* key)
{
    require_mapping(section, key);
    for (const auto& entry : section) {
        EventParse event;
        event.name = entry.first.as<std::string>();
        const std::string time_key = fmt::format("{}.{}.time", key, event.name);
        int time = 0;
        try {
            // Any failure to read the time is replaced by a message that quotes the raw scalar and
            // the accepted range.
            time = readNumber<int>(entry.second["time"], time_key);
        } catch (const InvalidValue&) {
            throw InvalidValue(fmt::format("{} = {} is not a whole number of microseconds from 0 to {}", time_key,
                                           entry.second["time"].Scalar(), std::numeric_limits<int>::max()));
        }
        if (time < 0)
            throw InvalidValue(fmt::format("{}.{}.time = {} is before {}: an event's time is 0 us or later", key,
                                           event.name, time,
                                           exit_step ? "the run starts" : "the shock reaches the nose"));
        event.time = time;
        // The EXT event is still appended to the list; refuse_shared_output_files skips it when
        // collecting output files.
        if (exit_step && event.name == "EXT") *exit_step = time;
        out.push_back(std::move(event));
    }
}

double lattice_speed(double value, const char* key)
{
    // The bound is strict, so a speed equal to kLargestLatticeSpeed is refused; NaN fails the
    // negated test as well. The value is returned unchanged.
    if (!(std::fabs(value) < kLargestLatticeSpeed))
        throw InvalidValue(fmt::format("{} = {} is not below {} in magnitude: it is a speed in lattice units (cells "
                                       "per step), and no population of the lattice moves faster than {} cells per "
                                       "step, so no gas can flow at it",
                                       key, value, kLargestLatticeSpeed, kLargestLatticeSpeed));
    return value;
}

void read_fields_to_rasterize(const YAML::Node& section, std::vector<FieldRasterConfig>& out)
{
    require_mapping(section, "fields_to_rasterize");
    // Every entry must give output, max, min, id and autoset; a missing key fails its read.
    for (const auto& entry : section) {
        FieldRasterConfig field;
        field.name = entry.first.as<std::string>();
        field.output = entry.second["output"].as<std::string>();
        const std::string prefix = "fields_to_rasterize." + field.name;
        field.max = readNumber<float>(entry.second["max"], prefix + ".max");
        field.min = readNumber<float>(entry.second["min"], prefix + ".min");
        field.id = readNumber<int>(entry.second["id"], prefix + ".id");
        // The post-processing kernels read the field planes by this index.
        if (field.id < kNoField || field.id > kLastField)
            throw std::runtime_error(fmt::format("fields_to_rasterize.{}.id = {} is not a field index ({} to {})",
                                                 field.name, field.id, kNoField, kLastField));
        field.autoset = entry.second["autoset"].as<bool>();
        out.push_back(std::move(field));
    }
}

namespace {

namespace fs = std::filesystem;
using output_paths::nearest_existing;
using output_paths::opened_path;
using output_paths::writable;

// Two paths that the run opens as one file: one resolved path, or (for files
// already there) one file reached through two names, as a hard link is.
bool one_file(const fs::path& a, const fs::path& b)
{
    // Compares the path texts first. fs::equivalent is then used in its error_code form, which
    // does not throw and yields false when either path is not there.
    if (a == b) return true;
    std::error_code error;
    return fs::equivalent(a, b, error) && !error;
}

// A file the run writes: a video or an export event's snapshot.
struct OutputFile {
    std::string key;    // the key that names it: the field's output, or the event
    std::string given;  // as the case gives it (for a snapshot, output.path and the time)
    // The resolved path from output_paths::opened_path, compared across outputs by one_file.
    fs::path opened;
    // True for an export event's snapshot. It selects the wording of errors and the key the path
    // checks report under.
    bool snapshot = false;
};

// A video's output as the case gives it must name a file.
void refuse_video_name(const std::string& key, const std::string& given)
{
    // Checked in order: empty, "-", then the last path component. "out/" has an empty filename and
    // "out/.." ends in "..", so both are refused as folders.
    if (given.empty()) throw InvalidValue(fmt::format("{} is empty: it names no file; give the video a file name", key));
    if (given == "-")
        throw InvalidValue(fmt::format("{} is '-', the encoder's standard output, not a file; give the video a file "
                                       "name",
                                       key));
    const fs::path last = fs::path(given).filename();
    if (last.empty() || last == "." || last == "..")
        throw InvalidValue(fmt::format("{} ('{}') {}: it names a folder, not a file; give the video a file name in it",
                                       key, given, last.empty() ? "ends in '/'" : "ends in '" + last.string() + "'"));
}

// The run can create a file at `file` (resolved, no link in it): not a folder
// already, nor a file there that the run may not write (the run replaces it,
// where its writer would have refused it), in a folder that is there or can be
// made and that the run may write into (the nearest folder that is there
// decides, as missing ones are made).
void refuse_unwritable(const OutputFile& out)
{
    // Built once and reused as the opening of every message below.
    const std::string subject =
        out.snapshot ? fmt::format("the snapshot file of the event {}, '{}' (output.path followed by its time),",
                                   out.key, out.given)
                     : fmt::format("{} ('{}')", out.key, out.given);
    std::error_code error;
    // The error_code form means a missing path yields a not-found status instead of throwing.
    const fs::file_status status = fs::status(out.opened, error);
    if (fs::is_directory(status))
        throw InvalidValue(fmt::format("{} is the folder {}, not a file; {}", subject, out.opened.string(),
                                       out.snapshot ? "give output.path another name" : "give the video a file name"));
    if (fs::exists(status) && !writable(out.opened))
        throw InvalidValue(fmt::format("{} cannot be written: the file {} is not writable ({})", subject,
                                       out.opened.string(), std::strerror(errno)));
    // A snapshot's folder is output.path's, checked for its first export
    // event as a video's is: the snapshot may come after the run's commit,
    // when a failed export no longer keeps the earlier files.
    output_paths::refuse_unwritable_folder(out.opened.parent_path(), subject,
                                           out.snapshot ? "the snapshots cannot be written there; give output.path "
                                                          "another folder"
                                                        : "the video cannot be written there");
}

// The run opens `out` at its path, and until its commit at a temporary beside
// it (when it is a regular file or not there yet): both must fit in a path,
// as the run opens them and as they are written. The temporary lies beside
// the path as the run names it, its last links followed ("x/../v.mp4" gives
// "x/../.v.mp4.unfinished-..."), and is handed to the system so.
void refuse_long_path(const OutputFile& out)
{
    // A snapshot's name is built from output.path, so its path errors are reported under that key.
    const std::string key = out.snapshot ? "output.path" : out.key;
    output_paths::refuse_long_path(out.opened, out.given, key);
    std::error_code error;
    const fs::file_type type = fs::status(out.opened, error).type();
    // Only a regular file or a missing path gets the temporary; for any other file type, only the
    // direct path check above applies.
    if (type != fs::file_type::not_found && type != fs::file_type::regular) return;
    const std::size_t limit = output_paths::path_limit(out.opened);
    const auto refuse = [&](const fs::path& beside, const char* as) {
        const std::size_t bytes = OutputStaging::longestTemporaryPath(beside.string());
        // The limit counts the closing NUL, so with a limit of 4096 at most 4095 bytes pass.
        if (bytes < limit) return;
        throw InvalidValue(fmt::format("{} ('{}') is written under a temporary name beside {} until the run's "
                                       "commit, a path of up to {} bytes{}, longer than the {} bytes the system takes "
                                       "for a path ({} with its closing NUL); give a shorter path",
                                       key, out.given, beside.string(), bytes, as, limit - 1, limit));
    };
    refuse(out.opened, "");
    // The second check uses the path as the case writes it, through fileOf(given). This can differ
    // from the resolved path checked just above.
    refuse(OutputStaging::fileOf(out.given), " as it is written");
}

// Why `a` and `b`, written by two outputs of the case, cannot both be one file.
std::string shared_file_reason(const OutputFile& a, const OutputFile& b, const std::string& output_path)
{
    // There are three cases: two videos, a video and a snapshot, or two snapshots.
    if (!a.snapshot && !b.snapshot)
        return fmt::format("{} ('{}') and {} ('{}') name one file, {}: both videos would be written into it; give "
                           "each field its own output",
                           a.key, a.given, b.key, b.given, b.opened.string());
    if (!a.snapshot || !b.snapshot) {
        const OutputFile& video = a.snapshot ? b : a;
        const OutputFile& snapshot = a.snapshot ? a : b;
        // substr cuts off output.path's length from the front of the snapshot's name, which leaves
        // the time part.
        return fmt::format("{} ('{}') is the snapshot file of the event {} (output.path '{}' followed by its time, "
                           "{}): both would write {}; give the video another name",
                           video.key, video.given, snapshot.key, output_path,
                           snapshot.given.substr(output_path.size()), snapshot.opened.string());
    }
    return fmt::format("the events {} and {} both write the snapshot file {} (output.path '{}' followed by the time, "
                       "{}): the snapshot written second would replace the first; give each export event its own "
                       "time",
                       a.key, b.key, b.opened.string(), output_path, b.given.substr(output_path.size()));
}

}  // namespace

void refuse_shared_output_files(const Config& config, bool video_files)
{
    // Each new output is checked for length and writability, then compared with every earlier one.
    // The first collision is thrown, naming the earlier output first.
    std::vector<OutputFile> outputs;
    const auto add = [&](OutputFile out) {
        refuse_long_path(out);
        refuse_unwritable(out);
        for (const OutputFile& earlier : outputs)
            if (one_file(earlier.opened, out.opened))
                throw InvalidValue(shared_file_reason(earlier, out, config.output_path));
        outputs.push_back(std::move(out));
    };
    // Videos the run does not write as files (no encoder, or a command that
    // runs on into the output) are the encoder command's own affair.
    if (video_files) {
        for (const FieldRasterConfig& field : config.fields_to_raster) {
            const std::string key = fmt::format("fields_to_rasterize.{}.output", field.name);
            refuse_video_name(key, field.output);
            add(OutputFile{key, field.output, opened_path(field.output, key), false});
        }
    }
    // The snapshot files the export events write.
    const auto add_snapshots = [&](const std::vector<EventParse>& events, const char* list) {
        for (const EventParse& event : events) {
            if (event.name == "EXT") continue;  // ends the run, writes nothing
            const std::string key = fmt::format("{}.{}", list, event.name);
            // Two export events with the same time get the same snapshot path; add then throws the
            // two-snapshot message.
            const std::string file = config.snapshotPath(event.time);
            add(OutputFile{key, file, opened_path(file, "output.path"), true});
        }
    };
    // Both lists go into one outputs vector, so snapshots are compared across events and
    // capture_events, and against the videos.
    add_snapshots(config.events, "events");
    add_snapshots(config.capture_events, "capture_events");
}

void derive_relaxation(SolverParams& p, double tau_divisor)
{
    const double nu = p.variables[Viscosity];
    // tau = dt^2 nu / dx^2 / tau_divisor. For example, dt 1, dx 1, nu 0.1 and divisor 1 give tau
    // 0.1, and beta = 1 / 1.2, about 0.833. nu 0 gives beta exactly 1.
    const double tau = p.dt * (nu / (p.dx * p.dx) * p.dt) / tau_divisor;
    p.beta = p.dt / (p.dt + 2.0 * tau);
}

// Csound in cells per step. With the time steps set above, this comes back to the dt factor of the
// case.
double lattice_sound_speed(const SolverParams& p) { return p.variables[Csound] * p.dt / p.dx; }

void check_run_constants(const SolverParams& p)
{
    // A local test that returns false on failure; it shadows the throwing `positive` defined above
    // in this namespace.
    auto positive = [](double v) { return std::isfinite(v) && v > 0.0; };
    if (!positive(p.dx))
        throw std::runtime_error(fmt::format(
            "the lattice spacing dx = {} is not a finite positive number (set it with simulation.domain.dx or "
            "wedge.char_height and wedge.height)",
            p.dx));
    if (!positive(p.dt))
        throw std::runtime_error(fmt::format(
            "the time step dt = {} is not a finite positive number (check the gas properties)", p.dt));
    // beta must be finite and lie in (0, 1]. A negative viscosity can push it outside that range,
    // and it is refused here.
    if (!(std::isfinite(p.beta) && p.beta > 0.0 && p.beta <= 1.0))
        throw std::runtime_error(fmt::format(
            "the relaxation parameter beta = {} is not in (0, 1] (check physics.viscosity)", p.beta));
}

}  // namespace case_blocks
