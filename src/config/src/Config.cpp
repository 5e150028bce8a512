/*
 * Loads a case file into a Config. The constructor checks its inputs, opens the case log and
 * parses the YAML, then read_case runs each block as a labelled loadRequired or loadOptional step.
 * The steps run in a fixed order, because later ones read what earlier ones left. The domain step
 * fills `size` and `type`, which the lattice extent, the pulse and shock blocks and the
 * output-file check use. The run constants are derived last, once every case value is in `params`.
 * Any LoadError is rethrown through inFile("case", path).
 */
#include "config/Config.h"

#include <cmath>
#include <filesystem>
#include <iostream>
#include <stdexcept>

#include <spdlog/spdlog.h>
#include <yaml-cpp/yaml.h>

#include "case_blocks.h"
#include "config/SettingsConfig.h"
#include "config/load_steps.h"
#include "config/nose_cell.h"
#include "config/logger.h"
#include "config/yaml_file.h"
#include "config/physics_typedefs.h"

using namespace case_blocks;

namespace {

// Runs an optional block of the case. A missing or unreadable key leaves the
// block out as before; a value that is there but unusable (InvalidValue) fails
// the load as the required step `invalid_label`.
template <typename Step>
void optionalBlock(const std::shared_ptr<spdlog::logger>& logger, const std::string& absent_label,
                   const std::string& invalid_label, Step&& step)
{
    // The InvalidValue is caught inside the lambda, so loadOptional sees the step finish; its
    // message is kept here and replayed afterwards.
    std::string invalid;
    loadOptional(logger, absent_label, [&] {
        try {
            step();
        } catch (const InvalidValue& e) {
            invalid = e.what();
        }
    });
    // Empty means the step finished or its key was absent; otherwise the message is thrown again
    // as a runtime_error inside loadRequired under `invalid_label`.
    if (!invalid.empty()) loadRequired(logger, invalid_label, [&] { throw std::runtime_error(invalid); });
}

}  // namespace

Config::Config(const std::shared_ptr<SettingsConfig>& settings, const std::string& path,
               const std::shared_ptr<spdlog::logger>& runtime_logger)
try : logger(runtime_logger), path(path) {
    // Both are checked before any use: the log path below comes from the settings, and every step
    // reports through `logger`.
    if (!settings) throw std::invalid_argument("Config needs the loaded settings");
    if (!logger) throw std::invalid_argument("Config needs a logger");
    // The folder and the file name are joined by plain concatenation, so `log_path` must end in a
    // separator for the file to land inside that folder.
    casefile_log = make_file_logger("casefile_log", settings->log_path + "casefile.log", true);

    logger->info("Loading Configuration...");
    std::cout << "Loading Configuration..." << std::flush;
    // "%v" writes the message alone, with no time or level, so the case log holds only the tables.
    casefile_log->set_pattern("%v");
    logger->info("Attempting to Load configuration settings");

    YAML::Node root;
    loadRequired(logger, "The file", [&] { root = loadYamlFile(path); });
    read_case(root, settings->writes_video_files);
    // Runs after read_case, so a word given in the case keeps precedence over the settings'
    // compute precision.
    if (precision_str.empty()) precision_str = precisionWord(settings->precision_modes[ComputeType]);

    log_computed_parameters();
    logger->info("Done!");
    std::cout << "Done!" << std::endl;
    logger->flush();
}
catch (const LoadError& e) {
    // Catches a LoadError from any step or from loading the file and rethrows what its
    // inFile("case", path) returns.
    throw e.inFile("case", path);
}

void Config::read_case(const YAML::Node& file, bool video_files)
{
    // Declared outside the step so that the lattice extent and the pulse and shock blocks can use
    // the domain after it is read.
    DomainSize size;
    loadRequired(logger, "Simulation domain", [&] {
        size = read_domain(file);
        type = solver_type_of(size);
        logger->info("Simulation Domain Loaded (voxels): x={}, y={}, z={}", size.nx, size.ny, size.nz);
    });

    loadRequired(logger, "Physical Properties", [&] {
        logger->info("Loading Physical Properties:");
        read_gas(file, params);
        params.cv = positive(readNumber<double>(file["physics"]["cv"], "physics.cv"), "physics.cv");
    });

    // Set outside any step, from `size` as the domain step left it.
    dims.sim = extent_of(size);

    // Optional: the settings' runtime.precision decides what runs; the case's
    // word, when given, must be one the reader knows and fills the case log's
    // Precision row, which otherwise shows the settings' compute precision.
    if (file["simulation"]["precision"]) {
        loadRequired(logger, "Simulation precision", [&] {
            precision_str = file["simulation"]["precision"].as<std::string>();
            // The word is stored in precision_str before precision_map checks it;
            // selected_precision receives the matching enumerator.
            selected_precision = wordOf(precision_map, precision_str, "simulation.precision");
        });
    }

    loadRequired(logger, "Render window / solver runtime settings", [&] {
        dims.screen = window_extent(file["render_window"]["x"], file["render_window"]["y"], "render_window.x",
                                    "render_window.y");
        mode = file["runtime"]["solver"]["alphaMode"].as<bool>();
        dynamicWeights = file["runtime"]["solver"]["Dynamic_weights"].as<bool>();
        logger->info("Render window loaded: x={}, y={}", dims.screen.x, dims.screen.y);
    });

    // Logged only after the physics and render steps, whose values it reports.
    log_physical_parameters();

    loadRequired(logger, "Wall/general boundary settings", [&] {
        params.boundary_px_id = wall_kind(file, "x");
        params.boundary_py_id = wall_kind(file, "y");
        const YAML::Node general = file["general_boundaries"];
        boundary_enable = general["boundary_enable"].as<bool>();
        default_boundary = general["default_boundary"].as<bool>();
        nozzle_flow = general["nozzle_flow"].as<bool>();
    });

    loadRequired(logger, "Riemann setting", [&] { params.riemann = file["riemann"].as<bool>(); });

    loadOptional(logger, "No boundary file specified", [&] {
        // boundary_path is assigned before normals is read, so a missing normals key still leaves
        // boundary_path set.
        boundary_path = file["boundary_files"]["boundary"].as<std::string>();
        normal_path = file["boundary_files"]["normals"].as<std::string>();
    });
    // Independent of the boundary files: a shock tube gives these without any.
    if (file["bc_scale"]) {
        // When the key is absent, bc_scale keeps the 1.0 that SolverParams starts with.
        loadRequired(logger, "bc_scale", [&] { params.bc_scale = readNumber<double>(file["bc_scale"], "bc_scale"); });
    }
    if (file["v_inf_x"]) {
        loadRequired(logger, "v_inf_x", [&] {
            v_inf_x = lattice_speed(readNumber<double>(file["v_inf_x"], "v_inf_x"), "v_inf_x");
        });
    }
    if (file["T_MAX"]) {
        loadRequired(logger, "T_MAX", [&] { T_MAX = positive(readNumber<double>(file["T_MAX"], "T_MAX"), "T_MAX"); });
    } else {
        logger->info("No T_MAX");
    }

    optionalBlock(logger, "The setup is NOT for Gaussian Pulse", "Gaussian pulse setup", [&] {
        read_pulse_block(file, *this, size.nx);
    });

    optionalBlock(logger, "The setup is NOT for Gaussian Pulse", "Shock and wedge setup",
                  [&] { read_shock_block(file, *this, size.nx); });

    // Only the events pass &exit_step; the capture events pass nullptr, so they cannot set the
    // exit step.
    loadRequired(logger, "Events", [&] { read_events(file["events"], events, &exit_step, "events"); });
    loadRequired(logger, "Fields to rasterize",
                 [&] { read_fields_to_rasterize(file["fields_to_rasterize"], fields_to_raster); });
    loadRequired(logger, "Capture events", [&] {
        read_events(file["capture_events"], capture_events, nullptr, "capture_events");
        // Checked after both event lists are read, and thrown as InvalidValue.
        if (const std::string refusal = captureEventsWithoutNoseCell(*this); !refusal.empty())
            throw InvalidValue(refusal);
    });
    loadRequired(logger, "Output path", [&] { output_path = file["output"]["path"].as<std::string>(); });
    // Only a 2-D run renders: a 1-D run has no renderer, so it writes no video.
    loadRequired(logger, "Output files",
                 [&] { refuse_shared_output_files(*this, video_files && type == Solver2D); });

    loadRequired(logger, "Derived run constants", [&] {
        // Runs last, because it reads the gas values and the other case values now held in params;
        // cs is computed only after check_run_constants has run.
        derive_relaxation(params, kTauDivisorMain);
        check_run_constants(params);
        cs = lattice_sound_speed(params);
    });
}

std::string Config::snapshotPath(double event_time) const
{
    // event_time is rounded to the nearest whole number, halves away from zero, and appended with
    // no separator: "out/snap_" and 12.6 give "out/snap_13", and 2.5 gives "…3".
    return output_path + std::to_string(std::llround(event_time));
}
