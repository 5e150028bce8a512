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

    const double probe = readNumber<double>(file["simulation"]["probes"]["offset"], "simulation.probes.offset");
    const double probe_static =
        readNumber<double>(file["simulation"]["probes"]["offset_static"], "simulation.probes.offset_static");
    const double pulse = readNumber<double>(file["simulation"]["pulse"]["offset"], "simulation.pulse.offset");
    next.params.A = readNumber<double>(file["characteristics"]["amplitude"], "characteristics.amplitude");
    next.dt_ref = readNumber<double>(file["characteristics"]["dt"], "characteristics.dt");
    next.params.sigma =
        positive(readNumber<double>(file["characteristics"]["sigma"], "characteristics.sigma"), "characteristics.sigma");
    next.params.dx = readNumber<double>(file["simulation"]["domain"]["dx"], "simulation.domain.dx");
    const dim3 screen = window_extent(file["render_window"]["width"], file["render_window"]["height"],
                                      "render_window.width", "render_window.height");
    read_gas(file, next.params);
    next.dims.sim = extent_of(size);
    next.dims.screen = screen;

    next.params.dt = next.params.dx / next.params.variables[Csound] * kDtFactor;
    derive_offsets(next, probe, probe_static, pulse, size.nx);
    derive_relaxation(next.params, 1.0);
    check_run_constants(next.params);
    next.cs = lattice_sound_speed(next.params);

    *this = std::move(next);
    // A Config of the case launcher has no loggers: nothing to log then.
    if (casefile_log) {
        log_physical_parameters();
        log_computed_parameters();
    }
    if (logger) logger->flush();
}
