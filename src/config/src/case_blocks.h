#pragma once
// Blocks of the case file shared by the three case readers. Each block
// assigns every value right after reading it.

#include <cstdint>
#include <stdexcept>
#include <string>

#include <yaml-cpp/yaml.h>

#include "config/Config.h"
#include "config/yaml_file.h"

namespace case_blocks {

// Factors of dt = dx / speed of sound x factor, as each block derives it.
inline constexpr double kPulseDtFactorMain = 0.9885012143644538;
inline constexpr double kDtFactor = 0.9885016944851435;  // shock block; update
inline constexpr double kTauDivisorMain = 0.697953322;

// A value that was read but cannot make a sound run (yaml_file.h).
using ::InvalidValue;

// `value` finite and above zero; throws InvalidValue naming `key` otherwise.
double positive(double value, const char* key);
// `value` finite; throws InvalidValue naming `key` otherwise.
double finite(double value, const char* key);

// Edge kinds the boundary code knows: 0 (none, periodic) to 4.
inline constexpr int kMaxWallKind = 4;
// `wall_boundaries.<axis>` within 0..kMaxWallKind; throws InvalidValue otherwise.
int wall_kind(const YAML::Node& file, const char* axis);

// A window extent read from the keys `key_x`, `key_y` at `x`, `y`: two whole
// numbers of pixels, each from 1 to 2^32 - 1.
dim3 window_extent(const YAML::Node& x, const YAML::Node& y, const char* key_x, const char* key_y);

struct DomainSize {
    std::uint64_t nx = 1, ny = 1, nz = 1;
};

DomainSize read_domain(const YAML::Node& file);
SolverType solver_type_of(const DomainSize& size);
dim3 extent_of(const DomainSize& size);

// Temperature, gas constant, gamma, viscosity, pressure; then the speed of
// sound and density derived from them. Every value must be finite, all but the
// viscosity above zero, gamma above 1.
void read_gas(const YAML::Node& file, SolverParams& params);

// Probe and pulse offsets to cells (halves away from zero) and the centre.
// The offsets must be finite, and the probes' cells (centre + offset) must lie
// on the nx columns of the lattice.
void derive_offsets(Config& config, double probe, double probe_static, double pulse, std::uint64_t nx);

// Gaussian-pulse block: offsets, amplitude, reference dt, sigma, dx; then the
// cell offsets and dt with kPulseDtFactorMain.
void read_pulse_block(const YAML::Node& file, Config& config, std::uint64_t nx);

// Shock-and-wedge block: ratios, location, triggers, wedge size; dx from the
// characteristic height and dt; the nose and the domain extents. The ratios
// must be finite and positive and the shock's column within 0..nx.
void read_shock_block(const YAML::Node& file, Config& config, std::uint64_t nx);

// Timed or capture events, in file order; an "EXT" event of the timed list
// sets `exit_step` when `exit_step` is given. A list section that is there
// must be a mapping (`key` names it in the error); an event time below zero,
// or one that is not a whole number of microseconds up to 2^31 - 1, is
// refused naming its key.
void read_events(const YAML::Node& section, std::vector<EventParse>& out, std::int32_t* exit_step,
                 const char* key);

// A free-stream speed in lattice units (cells per step) that the lattice can
// carry: of magnitude below kLargestLatticeSpeed, the speed of its fastest
// populations. Throws InvalidValue naming `key` otherwise.
inline constexpr double kLargestLatticeSpeed = 3.0;
double lattice_speed(double value, const char* key);

void read_fields_to_rasterize(const YAML::Node& section, std::vector<FieldRasterConfig>& out);

// Each file the run writes can be written, and is written by one output.
// The rasterised fields' videos count only with `video_files` (the run writes
// them into the files their outputs name: SettingsConfig::writes_video_files).
// Throws InvalidValue naming the key (and the file) when:
// - a rasterised field's output names no file: empty, '-', ending in '/',
//   "." or "..", an existing folder, a path under a file, or in a folder the
//   run may not write into;
// - an export event's snapshot file (output.path followed by the event's time
//   in microseconds; timed and capture events) is an existing folder;
// - a video or snapshot file is there and the run may not write it (as its
//   writer opens it: root may write any);
// - two of these name one file: two videos, a video and a snapshot, or two
//   export events at one time (naming both keys);
// - a path leads through more symbolic links than the system follows;
// - a path holds a name longer than 255 bytes, or is too long for the system
//   (PATH_MAX, its closing NUL counted), itself or the temporary it is written
//   under until the run's commit (OutputStaging).
// Paths are compared as the run opens them: against the working directory,
// through symbolic links (also one whose target does not exist yet), with "."
// and ".." taken as the system takes them, and as one file when two names
// reach one existing file (a hard link).
void refuse_shared_output_files(const Config& config, bool video_files);

// tau = dt (nu / dx^2 dt) / divisor, beta = dt / (dt + 2 tau).
void derive_relaxation(SolverParams& params, double tau_divisor);

// The speed of sound of the case's gas in lattice units (cells per step):
// sqrt(gamma R T) dt / dx. By the choice of dt this is the lattice's own speed
// of sound sqrt(1.4 T0) at its reference temperature T0.
double lattice_sound_speed(const SolverParams& params);

// dx and dt finite and positive, beta finite in (0, 1]; throws
// std::runtime_error with the reason otherwise.
void check_run_constants(const SolverParams& params);

}  // namespace case_blocks
