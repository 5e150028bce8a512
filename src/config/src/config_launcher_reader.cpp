// The case reader of the case launcher: direct reads, no logging.
#include <iostream>

#include <yaml-cpp/yaml.h>

#include "case_blocks.h"
#include "config/Config.h"
#include "config/yaml_file.h"
#include "config/physics_typedefs.h"

using namespace case_blocks;

Config::Config(const std::shared_ptr<SettingsConfig>&, const char* path, bool) : path(path)
{
    const YAML::Node file = loadYamlFile(path);

    precision_str = file["simulation"]["precision"].as<std::string>();
    selected_precision = wordOf(precision_map, precision_str, "simulation.precision");

    const DomainSize size = read_domain(file);
    type = solver_type_of(size);
    read_gas(file, params);
    params.cv = positive(file["physics"]["cv"].as<double>(), "physics.cv");
    dims.sim = extent_of(size);
    dims.screen = window_extent(file["render_window"]["x"].as<unsigned long long>(),
                                file["render_window"]["y"].as<unsigned long long>(), "render_window.x",
                                "render_window.y");
    mode = file["runtime"]["solver"]["alphaMode"].as<bool>();
    dynamicWeights = file["runtime"]["solver"]["Dynamic_weights"].as<bool>();
    params.boundary_px_id = wall_kind(file, "x");
    params.boundary_py_id = wall_kind(file, "y");

    // The two initial-condition blocks are optional here and fail silently,
    // unless a block that is there holds an unusable value.
    try {
        read_pulse_block(file, *this, size.nx, kPulseDtFactorLauncher);
    } catch (const InvalidValue&) {
        throw;
    } catch (const std::exception&) {
    }
    try {
        read_shock_block(file, *this, size.nx);
    } catch (const InvalidValue&) {
        throw;
    } catch (const std::exception&) {
    }

    read_events(file["events"], events, &exit_step, "events");
    read_events(file["capture_events"], capture_events, nullptr, "capture_events");
    output_path = file["output"]["path"].as<std::string>();

    const double nu = params.variables[Viscosity];
    std::cout << params.dt * 1.4 / (2.0 * nu + params.dt * 1.4) << std::endl;
    derive_relaxation(params, 1.0);
    check_run_constants(params);
}
