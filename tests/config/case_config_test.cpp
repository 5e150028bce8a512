/*
 * Tests for loading case files into Config: each test builds a runtime logger and settings in a
 * scratch directory, loads a case YAML with them, and checks the parsed fields, the derived run
 * constants (dx, dt, beta, lattice speed of sound) and the lines written to Runtime.log and
 * casefile.log there. A table of one-key changes to the wedge case checks that each load either
 * fails at a named step with a given reason or loads with the expected values. A gas table checks
 * the lattice speed of sound across gases. The last tests cover a missing settings object and the
 * start values of Config and SettingsConfig.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "config/Config.h"
#include "config/SettingsConfig.h"
#include "config/physics_typedefs.h"
#include "fixtures.h"

namespace {

using namespace config_test;


// Logger and settings share the scratch directory, so the logs each test reads back land in that
// same directory; the caller owns the returned Config.
std::unique_ptr<Config> load_case(const std::filesystem::path& dir, const std::filesystem::path& case_path)
{
    auto log = runtime_logger(dir);
    auto settings = settings_in(dir, log);
    return quietly([&] { return std::make_unique<Config>(settings, case_path.string(), log); });
}

// Gas of both fixtures but temperature and pressure: speed of sound and
// density straight from the ideal-gas relations.
double sound_speed(double gamma, double r, double t) { return std::sqrt(gamma * r * t); }

TEST(CaseConfig, GaussianPulseCase)
{
    const TempDir scratch;
    const std::filesystem::path& dir = scratch.path();
    const auto config = load_case(dir, fixture("case_pulse.yaml"));
    const SolverParams& p = config->params;

    EXPECT_EQ(config->path, fixture("case_pulse.yaml").string());
    EXPECT_EQ(config->type, Solver1D);
    EXPECT_EQ(config->dims.sim.x, 400u);
    EXPECT_EQ(config->dims.sim.y, 1u);
    EXPECT_EQ(config->dims.screen.x, 800u);
    EXPECT_EQ(config->dims.screen.y, 200u);

    // sqrt(1.4 × 287 × 300) = sqrt(120540) ≈ 347.189 m/s for the pulse fixture's air at 300 K.
    const double c = sound_speed(1.4, 287.0, 300.0);
    EXPECT_NEAR(c, 347.189, 1e-3);
    EXPECT_DOUBLE_EQ(p.variables[Csound], c);
    EXPECT_NEAR(p.variables[Density], 1.17683, 1e-5);
    // Ideal-gas density p / (R T): 101325 / (287 × 300) = 101325 / 86100 ≈ 1.17683, checked both
    // to five places and bit-close to the formula.
    EXPECT_DOUBLE_EQ(p.variables[Density], 101325.0 / (300.0 * 287.0));
    EXPECT_EQ(p.variables[Viscosity], 1.8e-5);
    EXPECT_EQ(p.cv, 717.5);
    EXPECT_FALSE(config->mode);
    EXPECT_TRUE(config->dynamicWeights);
    EXPECT_EQ(p.boundary_px_id, 1);
    EXPECT_EQ(p.boundary_py_id, 2);
    EXPECT_TRUE(config->boundary_enable);
    EXPECT_FALSE(config->default_boundary);
    EXPECT_FALSE(config->nozzle_flow);
    EXPECT_FALSE(p.riemann);
    // No boundary files: paths empty, bc_scale and v_inf_x keep their defaults.
    EXPECT_TRUE(config->boundary_path.empty());
    EXPECT_EQ(p.bc_scale, 1.0);
    EXPECT_EQ(config->v_inf_x, 1.5);
    EXPECT_EQ(config->T_MAX, 2.5);

    // 1/1024 is exactly representable in binary, so exact equality is a fair check here.
    const double dx = 1.0 / 1024.0;
    EXPECT_EQ(p.dx, dx);
    EXPECT_EQ(p.A, 0.01);
    EXPECT_EQ(config->dt_ref, 2.0e-6);
    EXPECT_EQ(p.sigma, 0.004);
    EXPECT_EQ(p.N_PROBE, 13);         // 12.5 cells, half away from zero
    EXPECT_EQ(p.N_PROBE_STATIC, -4);  // -3.5 cells
    EXPECT_EQ(p.N_PULSE, 50);
    EXPECT_EQ(p.CENTER, 200);

    // dt = dx × cs / c, where the factor is the lattice speed of sound for this case's reference
    // temperature; LatticeSoundSpeed checks the same relation through config->cs.
    const double dt = dx / c * 0.9885012143644538;
    EXPECT_DOUBLE_EQ(p.dt, dt);
    // Relaxation time tau = dt × (viscosity / dx² × dt) / T0, and beta = dt / (dt + 2 tau) follows
    // from it.
    const double tau = dt * (1.8e-5 / (dx * dx) * dt) / 0.697953322;
    EXPECT_DOUBLE_EQ(p.beta, dt / (dt + 2.0 * tau));

    ASSERT_EQ(config->events.size(), 2u);
    EXPECT_EQ(config->events[0].name, "export_a");
    EXPECT_EQ(config->events[0].time, 100.0);
    EXPECT_EQ(config->events[1].name, "EXT");
    // exit_step is set from the events section: NoListSections shows it stays at its start value
    // -1 when there are no events.
    EXPECT_EQ(config->exit_step, 5000);
    ASSERT_EQ(config->capture_events.size(), 1u);
    EXPECT_EQ(config->capture_events[0].name, "snapshot");
    EXPECT_EQ(config->capture_events[0].time, 250.0);
    EXPECT_TRUE(config->fields_to_raster.empty());
    EXPECT_EQ(config->output_path, "../Results/pulse_");

    const auto lines = read_lines(dir / "Runtime.log");
    EXPECT_EQ(count_lines(lines, "[info] No boundary file specified"), 1);
    EXPECT_EQ(count_lines(lines, "[info] The setup is NOT for Gaussian Pulse"), 1);  // the shock block
    EXPECT_EQ(count_lines(lines, "[info] No T_MAX"), 0);
    EXPECT_EQ(count_lines(lines, "[info] Simulation Domain Loaded (voxels): x=400, y=1, z=1"), 1);
    EXPECT_EQ(count_lines(lines, "[info] Render window loaded: x=800, y=200"), 1);
    EXPECT_EQ(lines.back(), "[info] Done!");
}

TEST(CaseConfig, ShockWedgeCase)
{
    const TempDir scratch;
    const std::filesystem::path& dir = scratch.path();
    const auto config = load_case(dir, fixture("case_wedge.yaml"));
    const SolverParams& p = config->params;

    EXPECT_EQ(config->type, Solver2D);
    EXPECT_EQ(config->dims.sim.x, 800u);
    EXPECT_EQ(config->dims.sim.y, 400u);
    EXPECT_TRUE(config->mode);
    EXPECT_TRUE(p.riemann);
    EXPECT_EQ(config->boundary_path, "../Cases/wedge_mask.bin");
    EXPECT_EQ(config->normal_path, "../Cases/wedge_normals.bin");
    EXPECT_EQ(p.bc_scale, 0.75);
    EXPECT_EQ(config->v_inf_x, 2.0);
    EXPECT_EQ(config->T_MAX, 1.5);

    EXPECT_EQ(p.P_RATIO, 4.5);
    EXPECT_EQ(p.T_RATIO, 1.8);
    EXPECT_EQ(p.location, 120);  // 120.9 truncated
    EXPECT_EQ(p.trigger3, 0.25);
    EXPECT_EQ(p.width, 200);
    EXPECT_EQ(p.height, 100);
    EXPECT_EQ(p.noseX, 0.3);
    EXPECT_EQ(p.noseY, 0.5);
    EXPECT_EQ(config->mx, -0.01);
    EXPECT_EQ(config->px, 0.07);

    // dx = 1 mm x char_height / height
    EXPECT_DOUBLE_EQ(p.dx, 1e-5);
    const double c = sound_speed(1.4, 287.0, 250.0);
    const double dt = 1e-5 / c * 0.9885016944851435;
    EXPECT_DOUBLE_EQ(p.dt, dt);
    // 1e-10 is dx² for dx = 1e-5, with the wedge's viscosity 1.5e-5.
    const double tau = dt * (1.5e-5 / (1e-10) * dt) / 0.697953322;
    EXPECT_NEAR(p.beta, dt / (dt + 2.0 * tau), 1e-15);
    // Whatever the exact value, beta must stay in (0, 1].
    EXPECT_GT(p.beta, 0.0);
    EXPECT_LE(p.beta, 1.0);

    ASSERT_EQ(config->fields_to_raster.size(), 2u);
    const FieldRasterConfig& density = config->fields_to_raster[0];
    EXPECT_EQ(density.name, "density");
    EXPECT_EQ(density.output, "density.mp4");
    EXPECT_EQ(density.max, 2.5f);
    EXPECT_EQ(density.min, 0.5f);
    EXPECT_EQ(density.id, 1);
    EXPECT_FALSE(density.autoset);
    EXPECT_EQ(config->fields_to_raster[1].name, "mach");
    EXPECT_TRUE(config->fields_to_raster[1].autoset);
    ASSERT_EQ(config->events.size(), 2u);
    EXPECT_EQ(config->events[0].name, "export_early");
    EXPECT_EQ(config->exit_step, 300);
    ASSERT_EQ(config->capture_events.size(), 2u);
    EXPECT_EQ(config->capture_events[1].name, "second");

    const auto lines = read_lines(dir / "Runtime.log");
    EXPECT_EQ(count_lines(lines, "[info] The setup is NOT for Gaussian Pulse"), 1);  // the pulse block
    EXPECT_EQ(count_lines(lines, "[info] No T_MAX"), 1);
    EXPECT_EQ(count_lines(lines, "[info] No boundary file specified"), 0);

    // The computed table in the case-file log.
    const auto table = read_lines(dir / "casefile.log");
    // Each table row is a 20-character label, two spaces, a 30-character right-aligned value, two
    // spaces, a 5-character unit field and a trailing space; "0.98850" is the lattice speed of
    // sound to five places.
    EXPECT_EQ(count_lines(table, " c" + std::string(19, ' ') + "  " + std::string(23, ' ') + "0.98850" + "  " +
                                     std::string(5, ' ') + " "),
              1);
    // Padding counts characters, not bytes: "Δx" plus 18 spaces fills the 20-character label even
    // though Δ takes two bytes in UTF-8.
    EXPECT_EQ(count_lines(table, " Δx" + std::string(18, ' ') + "  " + std::string(18, ' ') + "1.000000e-05" +
                                     "  " + std::string(5, ' ') + " "),
              1);
    // The case's precision word.
    EXPECT_EQ(count_lines(table, " Precision" + std::string(11, ' ') + "  " + std::string(26, ' ') + "fp32" +
                                     "  -    "
                                     " "),
              1);
}

TEST(CaseConfig, SecondRunInOneProcessGetsAFreshCaseLog)
{
    const TempDir scratch;
    const std::filesystem::path& dir = scratch.path();
    // The first load must succeed; otherwise a later count of one table could come from the second
    // load alone.
    ASSERT_NO_THROW(load_case(dir, fixture("case_pulse.yaml")));
    EXPECT_NO_THROW(load_case(dir, fixture("case_wedge.yaml")));
    // The case-file log was truncated for the second case: one pair of tables.
    const auto table = read_lines(dir / "casefile.log");
    // The header is centred in the 60-character width: 20 + 19 + 21.
    EXPECT_EQ(count_lines(table, std::string(20, ' ') + "Physical Parameters" + std::string(21, ' ')), 1);
}

// One-key changes of the wedge case.
struct CaseMutation {
    std::string name;
    // Applied to the parsed wedge document before it is written to the scratch copy.
    Mutation mutate;
    std::string failing_step;  // empty: loads
    // Substring expected in the load error and in the failed-step log line.
    std::string reason_has;
    // Run only for entries that load. It is called without a null check, so every entry with an
    // empty failing_step supplies one.
    std::function<void(const Config&, const std::vector<std::string>&)> check;
};

class CaseMutationTest : public ::testing::TestWithParam<CaseMutation> {};

TEST_P(CaseMutationTest, LoadsOrFailsAtItsStep)
{
    const CaseMutation& c = GetParam();
    const TempDir scratch;
    const std::filesystem::path& dir = scratch.path();
    const auto path = mutated_copy("case_wedge.yaml", dir, c.mutate);
    // An empty failing_step means the mutated case must load; the check then gets the Config and
    // the runtime log lines.
    if (c.failing_step.empty()) {
        std::unique_ptr<Config> config;
        ASSERT_NO_THROW(config = load_case(dir, path));
        c.check(*config, read_lines(dir / "Runtime.log"));
        return;
    }
    // Only std::runtime_error is caught here; any other exception type escapes and gtest reports
    // it as an error.
    try {
        load_case(dir, path);
        FAIL() << "the load should fail at " << c.failing_step;
    } catch (const std::runtime_error& e) {
        expect_load_error(e.what(), "case", path.string(), c.failing_step, c.reason_has);
    }
    // The runtime log must record the same failing step and reason as the thrown message.
    expect_failed_step(read_lines(dir / "Runtime.log"), c.failing_step, c.reason_has);
    // The case-file log exists (truncated) even when the load fails.
    EXPECT_TRUE(std::filesystem::exists(dir / "casefile.log"));
}

// Entries with a failing step expect that step name and reason; entries with an empty step load
// and run their check.
const std::vector<CaseMutation> kCaseMutations = {
    {"MissingNy", [](YAML::Node& d) { d["simulation"]["domain"].remove("Ny"); }, "Simulation domain", "Ny", nullptr},
    // The settings decide what runs; without the case's word the log names the
    // settings' compute precision (float_32 in the fixture's settings).
    {"MissingPrecision", [](YAML::Node& d) { d["simulation"].remove("precision"); }, "", "",
     [](const Config& c, const std::vector<std::string>&) { EXPECT_EQ(c.precision_str, "float_32"); }},
    {"UnknownPrecision", [](YAML::Node& d) { d["simulation"]["precision"] = "quad"; }, "Simulation precision",
     "simulation.precision: \"quad\" is not one of", nullptr},
    {"GammaNotANumber", [](YAML::Node& d) { d["physics"]["gamma"] = "heavy"; }, "Physical Properties",
     "bad conversion", nullptr},
    {"MissingCv", [](YAML::Node& d) { d["physics"].remove("cv"); }, "Physical Properties", "cv", nullptr},
    {"MissingWindowY", [](YAML::Node& d) { d["render_window"].remove("y"); },
     "Render window / solver runtime settings", "y", nullptr},
    {"MissingNozzleFlow", [](YAML::Node& d) { d["general_boundaries"].remove("nozzle_flow"); },
     "Wall/general boundary settings", "nozzle_flow", nullptr},
    {"MissingRiemann", [](YAML::Node& d) { d.remove("riemann"); }, "Riemann setting", "riemann", nullptr},
    {"FractionalEventTime", [](YAML::Node& d) { d["events"]["EXT"]["time"] = 1.5; }, "Events",
     "events.EXT.time = 1.5 is not a whole number",
     nullptr},
    {"RasterEntryWithoutId", [](YAML::Node& d) { d["fields_to_rasterize"]["mach"].remove("id"); },
     "Fields to rasterize", "id", nullptr},
    {"RasterIdAboveTheFields", [](YAML::Node& d) { d["fields_to_rasterize"]["mach"]["id"] = 7; },
     "Fields to rasterize", "fields_to_rasterize.mach.id = 7", nullptr},
    {"RasterIdBelowNone", [](YAML::Node& d) { d["fields_to_rasterize"]["density"]["id"] = -2; },
     "Fields to rasterize", "fields_to_rasterize.density.id = -2", nullptr},
    {"RasterIdNone", [](YAML::Node& d) { d["fields_to_rasterize"]["mach"]["id"] = -1; }, "", "",
     [](const Config& c, const std::vector<std::string>&) { EXPECT_EQ(c.fields_to_raster.at(1).id, -1); }},
    {"CaptureEntryWithoutTime", [](YAML::Node& d) { d["capture_events"]["first"].remove("time"); },
     "Capture events", "time", nullptr},
    {"MissingOutput", [](YAML::Node& d) { d.remove("output"); }, "Output path", "output", nullptr},
    // Unusable run constants stop the load instead of reaching the kernels.
    {"ZeroWedgeHeight", [](YAML::Node& d) { d["wedge"]["height"] = 0; }, "Derived run constants", "dx = inf",
     nullptr},
    {"NoInitialCondition", [](YAML::Node& d) { d.remove("shock"); }, "Derived run constants", "dx = 0", nullptr},
    {"NegativeViscosity", [](YAML::Node& d) { d["physics"]["viscosity"] = -1.0; }, "Derived run constants", "beta",
     nullptr},
    {"ZeroTemperature", [](YAML::Node& d) { d["physics"]["temperature"] = 0.0; }, "Physical Properties",
     "physics.temperature = 0", nullptr},
    {"NoListSections",
     [](YAML::Node& d) {
         // Removing all three list sections must still load, leaving the lists empty and exit_step
         // at -1.
         d.remove("events");
         d.remove("fields_to_rasterize");
         d.remove("capture_events");
     },
     "", "",
     [](const Config& c, const std::vector<std::string>&) {
         EXPECT_TRUE(c.events.empty());
         EXPECT_TRUE(c.fields_to_raster.empty());
         EXPECT_TRUE(c.capture_events.empty());
         EXPECT_EQ(c.exit_step, -1);
     }},
    {"BoundaryFilesWithoutNormals", [](YAML::Node& d) { d["boundary_files"].remove("normals"); }, "", "",
     [](const Config& c, const std::vector<std::string>& log) {
         EXPECT_EQ(count_lines(log, "[info] No boundary file specified"), 1);
         EXPECT_EQ(c.boundary_path, "../Cases/wedge_mask.bin");  // read before the failing key
         EXPECT_TRUE(c.normal_path.empty());
         // Read whatever the boundary files section holds.
         EXPECT_EQ(c.params.bc_scale, 0.75);
         EXPECT_EQ(c.v_inf_x, 2.0);
     }},
    {"ScaleAndInflowWithoutBoundaryFiles", [](YAML::Node& d) { d.remove("boundary_files"); }, "", "",
     [](const Config& c, const std::vector<std::string>&) {
         EXPECT_TRUE(c.boundary_path.empty());
         EXPECT_EQ(c.params.bc_scale, 0.75);
         EXPECT_EQ(c.v_inf_x, 2.0);
     }},
    {"InflowSpeedNotANumber", [](YAML::Node& d) { d["v_inf_x"] = "fast"; }, "v_inf_x", "", nullptr},
    {"ShockBlockCutShort", [](YAML::Node& d) { d["wedge"].remove("char_height"); }, "Derived run constants",
     "dx = 0", nullptr},
    {"BothInitialConditions",
     [](YAML::Node& d) {
         // Adds the pulse keys to the wedge case. Both blocks are then read, and the shock block's
         // dx replaces the pulse block's, but the offsets are converted first: 1.0 / 0.5 gives
         // N_PROBE 2.
         d["simulation"]["domain"]["dx"] = 0.5;
         d["simulation"]["probes"]["offset"] = 1.0;
         d["simulation"]["probes"]["offset_static"] = 2.0;
         d["simulation"]["pulse"]["offset"] = 3.0;
         d["characteristics"]["amplitude"] = 0.1;
         d["characteristics"]["dt"] = 1e-6;
         d["characteristics"]["sigma"] = 0.2;
     },
     "", "",
     [](const Config& c, const std::vector<std::string>& log) {
         EXPECT_EQ(count_lines(log, "[info] The setup is NOT for Gaussian Pulse"), 0);
         EXPECT_DOUBLE_EQ(c.params.dx, 1e-5);  // the shock block's dx replaces the pulse block's
         EXPECT_EQ(c.params.N_PROBE, 2);       // offsets in cells of the pulse block's dx
         EXPECT_EQ(c.params.CENTER, 400);
         EXPECT_EQ(c.params.A, 0.1);
     }},
    {"SingleCell",
     [](YAML::Node& d) {
         // With a 1 × 1 domain the loader picks no solver type, so type stays at -1 while the load
         // still succeeds.
         d["simulation"]["domain"]["Nx"] = 1;
         d["simulation"]["domain"]["Ny"] = 1;
         d["shock"]["location"] = 1;  // the shock's column stays on the lattice
     },
     "", "", [](const Config& c, const std::vector<std::string>&) { EXPECT_EQ(static_cast<int>(c.type), -1); }},
};

// gtest test names may hold only letters, digits and underscores, so each entry's name must be
// unique and follow that rule.
INSTANTIATE_TEST_SUITE_P(Table, CaseMutationTest, ::testing::ValuesIn(kCaseMutations),
                         [](const ::testing::TestParamInfo<CaseMutation>& info) { return info.param.name; });

// "c" of the computed table is the lattice speed of sound: the gas's speed of
// sound sqrt(gamma R T) in cells per step (dx per dt). The lattice gas has
// gamma 1.4 and R 1, and the time step puts the case's gas at the lattice's
// reference temperature T0, so it is sqrt(1.4 T0) whatever the gas.
struct GasCase {
    const char* name;
    const char* fixture;
    double gamma, gas_constant, temperature;
    double t0;  // reference temperature of the lattice that runs the case
};

// Makes gtest print the case name instead of the raw bytes of the struct.
void PrintTo(const GasCase& g, std::ostream* os) { *os << g.name; }

class LatticeSoundSpeed : public ::testing::TestWithParam<GasCase> {};

TEST_P(LatticeSoundSpeed, IsTheGasSpeedOfSoundInCellsPerStep)
{
    const GasCase& g = GetParam();
    const TempDir scratch;
    const std::filesystem::path& dir = scratch.path();
    // Only the gas changes; the rest of the fixture, including dx, stays the same.
    const auto path = mutated_copy(g.fixture, dir, [&](YAML::Node& doc) {
        doc["physics"]["gamma"] = g.gamma;
        doc["physics"]["GasConstant"] = g.gas_constant;
        doc["physics"]["temperature"] = g.temperature;
    });
    const auto config = load_case(dir, path);
    const SolverParams& p = config->params;

    // Two checks: cs equals sqrt(1.4 T0), and it also equals the gas's speed of sound times dt /
    // dx, so a change of gas shows up in dt, not in cs.
    const double lattice_c = std::sqrt(1.4 * g.t0);
    EXPECT_NEAR(config->cs, lattice_c, 1e-12);
    EXPECT_NEAR(config->cs, sound_speed(g.gamma, g.gas_constant, g.temperature) * p.dt / p.dx, 1e-12);
    const auto table = read_lines(dir / "casefile.log");
    // The same five-place table value for all three gases, since both reference temperatures round
    // to 0.98850.
    EXPECT_EQ(count_lines(table, " c" + std::string(19, ' ') + "  " + std::string(23, ' ') + "0.98850" + "  " +
                                     std::string(5, ' ') + " "),
              1);
}

// The wedge case's T0 0.697954 gives the default cs checked in StartValues; the pulse case's T0
// differs slightly, which matches the factor used for its dt.
INSTANTIATE_TEST_SUITE_P(
    Gases, LatticeSoundSpeed,
    ::testing::Values(GasCase{"AirPulse1D", "case_pulse.yaml", 1.4, 287.0, 300.0, 0.697953322},
                      GasCase{"AirWedge2D", "case_wedge.yaml", 1.4, 287.0, 250.0, 0.697954},
                      GasCase{"HeliumWedge2D", "case_wedge.yaml", 5.0 / 3.0, 2077.0, 300.0, 0.697954}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CaseConfig, MainReaderNeedsSettings)
{
    const TempDir scratch;
    const std::filesystem::path& dir = scratch.path();
    auto log = runtime_logger(dir);
    // A null settings pointer must be rejected with std::invalid_argument before any case reading.
    EXPECT_THROW(Config(nullptr, fixture("case_pulse.yaml").string(), log), std::invalid_argument);
}

}  // namespace

namespace {

TEST(CaseConfig, StartValues)
{
    const Config c;
    // The default cs squared equals 1.4 × 0.697954, the same reference temperature the wedge gas
    // table uses.
    EXPECT_EQ(c.cs, 0.9885016944851435);
    EXPECT_DOUBLE_EQ(c.cs * c.cs, 1.4 * 0.697954);
    EXPECT_EQ(c.separator, std::string(60, '-'));
    EXPECT_EQ(c.exit_step, -1);
    EXPECT_EQ(c.path, "");
    // -1 is the unset solver type that the SingleCell load also leaves in place.
    EXPECT_EQ(c.solver_type, -1);
    // The start values differ from the fixture cases (nozzle_flow true here, false in the pulse
    // case), so the pulse test's expectations come from its file, not from defaults.
    EXPECT_TRUE(c.nozzle_flow);
    EXPECT_FALSE(c.boundary_enable);
    EXPECT_EQ(c.v_inf_x, 1.5);
    EXPECT_EQ(c.T_MAX, 1.5);
    EXPECT_EQ(c.params.bc_scale, 1.0);
    EXPECT_EQ(c.dims.sim.x, 1u);

    const SettingsConfig s;
    EXPECT_EQ(s.sim_threads.x, 1u);
    EXPECT_EQ(s.screen_limits_x, 0.005f);
    EXPECT_EQ(s.selected_field, 2);
    EXPECT_TRUE(s.kernel_debug);
    EXPECT_EQ(s.precision_modes[ComputeType], float32_4);
}

}  // namespace
