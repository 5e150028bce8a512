// The two parameter tables of a case.
#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "config/Config.h"
#include "config/parameter_table.h"
#include "config/physics_typedefs.h"

namespace {

// Five digits after the point, e.g. 1.4 prints as "1.40000".
std::string fixed5(double value) { return fmt::format("{:.5f}", value); }
// fmt's {:e} gives six digits after the point and an exponent, e.g. 0.0001 prints as
// "1.000000e-04".
std::string scientific(double value) { return fmt::format("{:e}", value); }

}  // namespace

void Config::log_table(const std::string& title, const std::vector<Row>& rows)
{
    // With no case-file log the table is skipped without error.
    if (!casefile_log) return;
    write_parameter_table(*casefile_log, TableLayout{table_width, col_name, col_value, col_unit}, title, rows);
    // Flushed after each table, so the log holds the table as soon as it is written.
    casefile_log->flush();
}

void Config::log_physical_parameters()
{
    const double* v = params.variables;
    // Rows are written in this order; every value but the precision word uses five decimals.
    log_table("Physical Parameters", {
                                         {"Temperature", fixed5(v[Temperature]), "K"},
                                         {"Gas Constant", fixed5(v[GasConstant]), "J/(kg·K)"},
                                         {"Gamma", fixed5(v[Gamma]), "-"},
                                         {"μ", fixed5(v[Viscosity]), "Pa·s"},
                                         {"Pressure", fixed5(v[Pressure]), "Pa"},
                                         {"Speed of Sound", fixed5(v[Csound]), "m/s"},
                                         {"Probe Offset", fixed5(0.1), "m"},
                                         {"Precision", precision_str, "-"},
                                     });
}

void Config::log_computed_parameters()
{
    // Δx and Δt use scientific notation because fixed5 would round any value below 0.000005 to
    // "0.00000".
    log_table("Computed Parameters", {
                                         {"β", fixed5(params.beta), ""},
                                         {"c", fixed5(cs), ""},
                                         {"Δx", scientific(params.dx), ""},
                                         {"Δt", scientific(params.dt), ""},
                                     });
}
