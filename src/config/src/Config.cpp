#include "config/Config.h"

#include <filesystem>
#include <iostream>
#include <stdexcept>

#include <spdlog/spdlog.h>
#include <yaml-cpp/yaml.h>

#include "case_blocks.h"
#include "config/SettingsConfig.h"
#include "config/load_steps.h"
#include "config/logger.h"
#include "config/physics_typedefs.h"

using namespace case_blocks;

Config::Config(const std::shared_ptr<SettingsConfig>& settings, const std::string& path,
               const std::shared_ptr<spdlog::logger>& runtime_logger)
    : logger(runtime_logger)
{
    if (!settings) throw std::invalid_argument("Config needs the loaded settings");
    if (!logger) throw std::invalid_argument("Config needs a logger");
    casefile_log = make_file_logger("casefile_log", settings->log_path + "casefile.log", true);
    const std::string cwd = std::filesystem::current_path().string();

    logger->info("Loading Configuration...");
    std::cout << "Loading Configuration..." << std::flush;
    casefile_log->set_pattern("%v");
    logger->info("Attempting to Load configuration settings");

    YAML::Node root;
    loadRequired(logger, "Config file (path: " + cwd + ", given: " + path + ")",
                 [&] { root = YAML::LoadFile(path); });
    const YAML::Node& file = root;

    DomainSize size;
    loadRequired(logger, "Simulation domain", [&] {
        size = read_domain(file);
        type = solver_type_of(size);
        logger->info("Simulation Domain Loaded (voxels): x={}, y={}, z={}", size.nx, size.ny, size.nz);
    });

    loadRequired(logger, "Physical Properties", [&] {
        logger->info("Loading Physical Properties:");
        read_gas(file, params);
        params.cv = file["physics"]["cv"].as<double>();
        std::cout << params.variables[Csound] << std::endl;
    });

    dims.sim = extent_of(size);

    loadRequired(logger, "Render window / solver runtime settings", [&] {
        const unsigned long long x = file["render_window"]["x"].as<unsigned long long>();
        const unsigned long long y = file["render_window"]["y"].as<unsigned long long>();
        dims.screen = dim3{static_cast<unsigned int>(x), static_cast<unsigned int>(y), 1};
        mode = file["runtime"]["solver"]["alphaMode"].as<bool>();
        dynamicWeights = file["runtime"]["solver"]["Dynamic_weights"].as<bool>();
        logger->info("Render window loaded: x={}, y={}", x, y);
    });

    log_physical_parameters();

    loadRequired(logger, "Wall/general boundary settings", [&] {
        params.boundary_px_id = file["wall_boundaries"]["x"].as<int>();
        params.boundary_py_id = file["wall_boundaries"]["y"].as<int>();
        const YAML::Node general = file["general_boundaries"];
        boundary_enable = general["boundary_enable"].as<bool>();
        default_boundary = general["default_boundary"].as<bool>();
        nozzle_flow = general["nozzle_flow"].as<bool>();
    });

    loadRequired(logger, "Riemann setting", [&] { params.riemann = file["riemann"].as<bool>(); });

    loadOptional(logger, "No boundary file specified", [&] {
        boundary_path = file["boundary_files"]["boundary"].as<std::string>();
        normal_path = file["boundary_files"]["normals"].as<std::string>();
    });
    // Independent of the boundary files: a shock tube gives these without any.
    if (file["bc_scale"]) {
        loadRequired(logger, "bc_scale", [&] { params.bc_scale = file["bc_scale"].as<double>(); });
    }
    if (file["v_inf_x"]) {
        loadRequired(logger, "v_inf_x", [&] { v_inf_x = file["v_inf_x"].as<double>(); });
    }

    loadOptional(logger, "No T_MAX", [&] { T_MAX = file["T_MAX"].as<double>(); });

    loadOptional(logger, "The setup is NOT for Gaussian Pulse", [&] {
        read_pulse_block(file, *this, size.nx, kPulseDtFactorMain);
        std::cout << params.variables[Csound] << std::endl;
    });

    loadOptional(logger, "The setup is NOT for Gaussian Pulse", [&] { read_shock_block(file, *this); });

    loadRequired(logger, "Events", [&] { read_events(file["events"], events, &exit_step); });
    loadRequired(logger, "Fields to rasterize",
                 [&] { read_fields_to_rasterize(file["fields_to_rasterize"], fields_to_raster); });
    loadRequired(logger, "Capture events", [&] { read_events(file["capture_events"], capture_events, nullptr); });
    loadRequired(logger, "Output path", [&] { output_path = file["output"]["path"].as<std::string>(); });

    loadRequired(logger, "Derived run constants", [&] {
        derive_relaxation(params, kTauDivisorMain);
        check_run_constants(params);
    });

    log_computed_parameters();
    logger->info("Done!");
    std::cout << "Done!" << std::endl;
    logger->flush();
}
