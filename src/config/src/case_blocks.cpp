#include "case_blocks.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include <fmt/format.h>

#include "config/physics_typedefs.h"

namespace case_blocks {

DomainSize read_domain(const YAML::Node& file)
{
    const YAML::Node domain = file["simulation"]["domain"];
    DomainSize size;
    size.nx = domain["Nx"].as<unsigned long long>();
    size.ny = domain["Ny"].as<unsigned long long>();
    size.nz = domain["Nz"].as<unsigned long long>();
    return size;
}

SolverType solver_type_of(const DomainSize& size)
{
    return static_cast<SolverType>(int(size.nx > 1) + int(size.ny > 1) + int(size.nz > 1) - 1);
}

dim3 extent_of(const DomainSize& size)
{
    return dim3{static_cast<unsigned int>(size.nx), static_cast<unsigned int>(size.ny),
                static_cast<unsigned int>(size.nz)};
}

void read_gas(const YAML::Node& file, SolverParams& params)
{
    const YAML::Node physics = file["physics"];
    double* v = params.variables;
    v[Temperature] = physics["temperature"].as<double>();
    v[GasConstant] = physics["GasConstant"].as<double>();
    v[Gamma] = physics["gamma"].as<double>();
    v[Viscosity] = physics["viscosity"].as<double>();
    v[Pressure] = physics["pressure"].as<double>();
    v[Csound] = std::sqrt(v[Gamma] * v[GasConstant] * v[Temperature]);
    v[Density] = v[Pressure] / (v[Temperature] * v[GasConstant]);
}

void derive_offsets(Config& config, double probe, double probe_static, double pulse, std::uint64_t nx)
{
    SolverParams& p = config.params;
    p.N_PROBE = std::llround(probe / p.dx);
    p.N_PROBE_STATIC = std::llround(probe_static / p.dx);
    p.N_PULSE = std::llround(pulse / p.dx);
    p.CENTER = static_cast<std::int64_t>(nx / 2);
}

void read_pulse_block(const YAML::Node& file, Config& config, std::uint64_t nx, double dt_factor)
{
    SolverParams& p = config.params;
    const double probe = file["simulation"]["probes"]["offset"].as<double>();
    const double probe_static = file["simulation"]["probes"]["offset_static"].as<double>();
    const double pulse = file["simulation"]["pulse"]["offset"].as<double>();
    const YAML::Node characteristics = file["characteristics"];
    p.A = characteristics["amplitude"].as<double>();
    config.dt_ref = characteristics["dt"].as<double>();
    p.sigma = characteristics["sigma"].as<double>();
    p.dx = file["simulation"]["domain"]["dx"].as<double>();
    derive_offsets(config, probe, probe_static, pulse, nx);
    p.dt = p.dx / p.variables[Csound] * dt_factor;
}

void read_shock_block(const YAML::Node& file, Config& config)
{
    SolverParams& p = config.params;
    const YAML::Node shock = file["shock"];
    p.P_RATIO = shock["P_ratio"].as<double>();
    p.T_RATIO = shock["T_ratio"].as<double>();
    p.location = static_cast<std::int64_t>(std::trunc(shock["location"].as<double>()));
    p.trigger = shock["trigger"].as<double>();
    p.trigger2 = shock["trigger2"].as<double>();
    p.trigger3 = shock["trigger3"].as<double>();
    const YAML::Node wedge = file["wedge"];
    p.width = wedge["width"].as<long long>();
    p.height = wedge["height"].as<long long>();
    const double char_height = wedge["char_height"].as<double>();
    p.dx = 0.001 * char_height / static_cast<double>(p.height);
    p.dt = p.dx / p.variables[Csound] * kDtFactor;
    p.noseX = wedge["noseX"].as<double>();
    p.noseY = wedge["noseY"].as<double>();
    config.mx = file["domain"]["mx"].as<double>();
    config.px = file["domain"]["px"].as<double>();
}

void read_events(const YAML::Node& section, std::vector<EventParse>& out, std::int32_t* exit_step)
{
    for (const auto& entry : section) {
        EventParse event;
        event.name = entry.first.as<std::string>();
        const int time = entry.second["time"].as<int>();
        event.time = time;
        if (exit_step && event.name == "EXT") *exit_step = time;
        out.push_back(std::move(event));
    }
}

void read_fields_to_rasterize(const YAML::Node& section, std::vector<FieldRasterConfig>& out)
{
    for (const auto& entry : section) {
        FieldRasterConfig field;
        field.name = entry.first.as<std::string>();
        field.output = entry.second["output"].as<std::string>();
        field.max = entry.second["max"].as<float>();
        field.min = entry.second["min"].as<float>();
        field.id = entry.second["id"].as<int>();
        // The post-processing kernels read the field planes by this index.
        if (field.id < -1 || field.id > 6)
            throw std::runtime_error(fmt::format("fields_to_rasterize.{}.id = {} is not a field index (-1 to 6)",
                                                 field.name, field.id));
        field.autoset = entry.second["autoset"].as<bool>();
        out.push_back(std::move(field));
    }
}

void derive_relaxation(SolverParams& p, double tau_divisor)
{
    const double nu = p.variables[Viscosity];
    const double tau = p.dt * (nu / (p.dx * p.dx) * p.dt) / tau_divisor;
    p.beta = p.dt / (p.dt + 2.0 * tau);
}

void check_run_constants(const SolverParams& p)
{
    auto positive = [](double v) { return std::isfinite(v) && v > 0.0; };
    if (!positive(p.dx))
        throw std::runtime_error(fmt::format(
            "the lattice spacing dx = {} is not a finite positive number (set it with simulation.domain.dx or "
            "wedge.char_height and wedge.height)",
            p.dx));
    if (!positive(p.dt))
        throw std::runtime_error(fmt::format(
            "the time step dt = {} is not a finite positive number (check the gas properties)", p.dt));
    if (!(std::isfinite(p.beta) && p.beta > 0.0 && p.beta <= 1.0))
        throw std::runtime_error(fmt::format(
            "the relaxation parameter beta = {} is not in (0, 1] (check physics.viscosity)", p.beta));
}

}  // namespace case_blocks
