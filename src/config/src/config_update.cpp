// Re-reading the physics subset of a case into a running Config.
#include <yaml-cpp/yaml.h>

#include <spdlog/spdlog.h>

#include "case_blocks.h"
#include "config/Config.h"
#include "config/yaml_file.h"
#include "config/physics_typedefs.h"

using namespace case_blocks;

void Config::update(const std::string& path)
{
    // Read into a copy and take it only when every key was read, so a failing
    // key leaves the running case untouched.
    Config next(*this);
    const YAML::Node file = loadYamlFile(path);

    next.precision_str = file["simulation"]["precision"].as<std::string>();
    next.selected_precision = wordOf(precision_map, next.precision_str, "simulation.precision");
    const DomainSize size = read_domain(file);

    const double probe = file["simulation"]["probes"]["offset"].as<double>();
    const double probe_static = file["simulation"]["probes"]["offset_static"].as<double>();
    const double pulse = file["simulation"]["pulse"]["offset"].as<double>();
    next.params.A = file["characteristics"]["amplitude"].as<double>();
    next.dt_ref = file["characteristics"]["dt"].as<double>();
    next.params.sigma = positive(file["characteristics"]["sigma"].as<double>(), "characteristics.sigma");
    next.params.dx = file["simulation"]["domain"]["dx"].as<double>();
    const unsigned long long width = file["render_window"]["width"].as<unsigned long long>();
    const unsigned long long height = file["render_window"]["height"].as<unsigned long long>();
    read_gas(file, next.params);
    next.dims.sim = extent_of(size);
    next.dims.screen = window_extent(width, height, "render_window.width", "render_window.height");

    next.params.dt = next.params.dx / next.params.variables[Csound] * kDtFactor;
    derive_offsets(next, probe, probe_static, pulse, size.nx);
    derive_relaxation(next.params, 1.0);
    check_run_constants(next.params);

    *this = std::move(next);
    // A Config of the case launcher has no loggers: nothing to log then.
    if (casefile_log) {
        log_physical_parameters();
        log_computed_parameters();
    }
    if (logger) logger->flush();
}
