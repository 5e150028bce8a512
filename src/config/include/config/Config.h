#pragma once
// The case file in memory: what is simulated, the run constants derived from
// it, and the two parameter tables logged for it.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "config/Row.h"
#include "config/case_records.h"
#include "config/name_maps.h"
#include "config/solver_typedefs.h"

namespace spdlog {
class logger;
}
namespace YAML {
class Node;
}

class SettingsConfig;

class Config {
public:
    // Start values only, no file read: for tests and tools that fill a case by hand.
    Config() = default;

    // Main reader of a run: step-wise, logging progress and failures into
    // `logger` and the parameter tables into a "casefile_log" logger on
    // settings->log_path + "casefile.log". When a required step fails, throws
    // LoadError: "Error loading settings. In the case file <path>: " followed
    // by the logged line (the step and the reason) and the log file.
    Config(const std::shared_ptr<SettingsConfig>& settings, const std::string& path,
           const std::shared_ptr<spdlog::logger>& logger);

    // Reader of the case launcher: the main reader's steps and derivations,
    // so a case gives the same run either way, without logging; it also reads
    // `simulation.precision`. `settings`, when given, tells whether the
    // videos are checked as files (always without it); the flag is not used.
    // Throws the
    // YAML reader's exception when `simulation.precision` is missing, and
    // std::runtime_error with the failed step and its reason ("<step> could
    // not be loaded. Reason: ...") otherwise.
    Config(const std::shared_ptr<SettingsConfig>& settings, const char* path, bool);

    Config(const Config&) = default;
    Config& operator=(const Config&) = default;

    // Re-reads the physics subset of the case file at `path`. All or nothing:
    // on any failure this Config is left as it was and the error propagates.
    void update(const std::string& path);

    void log_table(const std::string& title, const std::vector<Row>& rows);
    void log_physical_parameters();
    void log_computed_parameters();

    static constexpr std::int32_t table_width = 60;
    static constexpr std::int32_t col_name = 20;
    static constexpr std::int32_t col_value = 30;
    static constexpr std::int32_t col_unit = 5;

    // Lattice speed of sound: the gas's speed of sound in cells per step,
    // sqrt(gamma R T) dt / dx; the readers derive it with dt. Its start value
    // is that of the 2-D lattice, sqrt(1.4 T0) at T0 = 0.697954.
    double cs = 0.9885016944851435;
    std::string separator = std::string(table_width, '-');
    std::string precision_str;
    SolverParams params;
    SolverType type = Solver1D;
    Dimensions dims;
    std::int32_t exit_step = -1;
    std::int64_t N_PROBE = 0;
    std::int64_t N_PROBE_STATIC = 0;
    std::int64_t N_PULSE = 0;
    std::int64_t CENTER = 0;
    std::int32_t selected_precision = 0;
    double dt_ref = 0.0;
    std::int32_t solver_type = -1;
    bool mode = false;
    bool dynamicWeights = false;
    double mx = 0.0;
    double px = 0.0;
    bool boundary_enable = false;
    bool default_boundary = false;
    bool nozzle_flow = true;
    double v_inf_x = 1.5;
    double T_MAX = 1.5;
    std::vector<EventParse> events;
    std::vector<FieldRasterConfig> fields_to_raster;
    std::vector<EventParse> capture_events;
    std::shared_ptr<spdlog::logger> logger;
    std::shared_ptr<spdlog::logger> casefile_log;
    std::string boundary_path;
    std::string normal_path;
    std::string output_path;
    // The case file this Config was read from, as the reader was given it;
    // empty for a case filled by hand.
    std::string path;

    // The file an export event at `event_time` (us) writes: output_path
    // followed by the time, rounded to a whole microsecond, no extension.
    std::string snapshotPath(double event_time) const;

private:
    // The steps both readers take, in order, through `logger`: each value
    // read and the run constants derived from them. `video_files`: the
    // settings have the rasterised fields' videos written as files (see
    // SettingsConfig::writes_video_files), which are then checked for a case
    // that renders them (a 2-D one).
    void read_case(const YAML::Node& file, bool video_files);
};
