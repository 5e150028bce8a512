/*
 * Checks that a case file read by the launcher reader gives the same run as the main reader, and
 * that Config::update re-reads a subset of keys. The launcher reader is the Config constructor
 * given a null settings pointer, a C-string path and true. The main reader is given a settings
 * object and a logger made in a scratch folder. Example cases are compared field by field with
 * exact equality. The update tests check which fields change, which keep their values, and that a
 * failed update leaves the case as it was.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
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

// Builds a Config the way the launcher does: no settings object and the flag set.
Config launcher_config(const std::filesystem::path& path)
{
    // Left empty on purpose, so this Config has no settings; the first test expects its logger and
    // case-file log to be null.
    std::shared_ptr<SettingsConfig> no_settings;
    // The string from path.string() lives until the end of the full expression, so the c_str
    // pointer stays valid for the whole constructor call.
    return quietly([&] { return Config(no_settings, path.string().c_str(), true); });
}

TEST(CaseLauncherReader, ReadsThePulseCaseWithTheMainReadersConstants)
{
    const Config config = launcher_config(fixture("case_pulse.yaml"));
    const SolverParams& p = config.params;
    EXPECT_EQ(config.path, fixture("case_pulse.yaml").string());
    EXPECT_EQ(config.precision_str, "double");
    // The precision text maps to an index: "double" and "float64" give 1, "fp32" gives 0.
    EXPECT_EQ(config.selected_precision, 1);
    EXPECT_EQ(config.type, Solver1D);
    EXPECT_EQ(config.logger, nullptr);
    EXPECT_EQ(config.casefile_log, nullptr);

    // The expected dt is dx divided by the sound speed c = sqrt(1.4 * 287 * 300), about 347.2,
    // times a fixed factor. With dx = 1/1024, dt is about 2.81e-6 s times that factor.
    const double dx = 1.0 / 1024.0;
    const double c = std::sqrt(1.4 * 287.0 * 300.0);
    const double dt = dx / c * 0.9885012143644538;
    EXPECT_DOUBLE_EQ(p.dt, dt);
    const double tau = dt * (1.8e-5 / (dx * dx) * dt) / 0.697953322;
    // beta is derived from dt and tau and always lies between 0 and 1 for positive tau; it is
    // compared to double tolerance.
    EXPECT_DOUBLE_EQ(p.beta, dt / (dt + 2.0 * tau));
    EXPECT_EQ(p.N_PROBE, 13);
    EXPECT_EQ(config.exit_step, 5000);
    ASSERT_EQ(config.capture_events.size(), 1u);
    EXPECT_TRUE(config.boundary_enable);
    EXPECT_FALSE(config.nozzle_flow);
    EXPECT_EQ(config.T_MAX, 2.5);
}

TEST(CaseLauncherReader, WedgeCaseTakesTheShockBlock)
{
    const Config config = launcher_config(fixture("case_wedge.yaml"));
    EXPECT_EQ(config.precision_str, "fp32");
    EXPECT_EQ(config.selected_precision, 0);
    EXPECT_EQ(config.type, Solver2D);
    EXPECT_DOUBLE_EQ(config.params.dx, 1e-5);
    // Uses the same dx/c form as the pulse case, at 250 K, with its own factor.
    EXPECT_DOUBLE_EQ(config.params.dt, 1e-5 / std::sqrt(1.4 * 287.0 * 250.0) * 0.9885016944851435);
    EXPECT_DOUBLE_EQ(config.params.bc_scale, 0.75);
    EXPECT_DOUBLE_EQ(config.v_inf_x, 2.0);
    EXPECT_FALSE(config.fields_to_raster.empty());
}

// A case opened in the window runs what the same file runs through the main
// reader: every run parameter of each example is equal, bit for bit.
class ExampleCase : public ::testing::TestWithParam<std::string> {};

// Every case file of the Examples folder: the YAML files beside each settings.yaml.
std::vector<std::string> example_cases()
{
    // Walks only one level below EXAMPLES_DIR and skips settings.yaml, which is read as settings
    // and not as a case. Each entry is "folder/file.yaml".
    std::vector<std::string> cases;
    for (const auto& folder : std::filesystem::directory_iterator(EXAMPLES_DIR)) {
        if (!folder.is_directory()) continue;
        for (const auto& file : std::filesystem::directory_iterator(folder.path()))
            if (file.path().extension() == ".yaml" && file.path().filename() != "settings.yaml")
                cases.push_back(folder.path().filename().string() + "/" + file.path().filename().string());
    }
    // directory_iterator gives no set order, so the list is sorted to keep the test order and
    // names stable between runs.
    std::sort(cases.begin(), cases.end());
    return cases;
}

// Exact EXPECT_EQ on doubles is intended: the two readers must compute the same bits, not just
// close values.
TEST_P(ExampleCase, BothReadersGiveTheSameRun)
{
    const std::filesystem::path path = std::filesystem::path(EXAMPLES_DIR) / GetParam();
    const TempDir scratch;
    auto log = runtime_logger(scratch.path());
    auto settings = settings_in(scratch.path(), log);
    const auto main = quietly([&] { return std::make_unique<Config>(settings, path.string(), log); });
    const Config launcher = launcher_config(path);

    const SolverParams& m = main->params;
    const SolverParams& l = launcher.params;
    EXPECT_EQ(l.dt, m.dt);
    EXPECT_EQ(l.dx, m.dx);
    EXPECT_EQ(l.beta, m.beta);
    EXPECT_EQ(launcher.T_MAX, main->T_MAX);
    EXPECT_EQ(launcher.v_inf_x, main->v_inf_x);
    EXPECT_EQ(l.bc_scale, m.bc_scale);
    // Compares the first eight entries of variables one by one; the message names the failing
    // index.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(l.variables[i], m.variables[i]) << "gas property " << i;
    EXPECT_EQ(l.cv, m.cv);
    EXPECT_EQ(launcher.type, main->type);
    EXPECT_EQ(launcher.dims.sim.x, main->dims.sim.x);
    EXPECT_EQ(launcher.dims.sim.y, main->dims.sim.y);
    EXPECT_EQ(l.boundary_px_id, m.boundary_px_id);
    EXPECT_EQ(l.boundary_py_id, m.boundary_py_id);
    EXPECT_EQ(l.riemann, m.riemann);
    EXPECT_EQ(launcher.boundary_enable, main->boundary_enable);
    EXPECT_EQ(launcher.default_boundary, main->default_boundary);
    EXPECT_EQ(launcher.nozzle_flow, main->nozzle_flow);
    EXPECT_EQ(launcher.boundary_path, main->boundary_path);
    EXPECT_EQ(launcher.normal_path, main->normal_path);
    EXPECT_EQ(l.P_RATIO, m.P_RATIO);
    EXPECT_EQ(l.T_RATIO, m.T_RATIO);
    EXPECT_EQ(l.location, m.location);
    EXPECT_EQ(l.noseX, m.noseX);
    EXPECT_EQ(l.noseY, m.noseY);
    EXPECT_EQ(l.sigma, m.sigma);
    EXPECT_EQ(l.A, m.A);
    EXPECT_EQ(l.N_PROBE, m.N_PROBE);
    EXPECT_EQ(l.N_PULSE, m.N_PULSE);
    EXPECT_EQ(launcher.exit_step, main->exit_step);
    // Event and raster lists are compared only by their sizes.
    EXPECT_EQ(launcher.events.size(), main->events.size());
    EXPECT_EQ(launcher.capture_events.size(), main->capture_events.size());
    EXPECT_EQ(launcher.fields_to_raster.size(), main->fields_to_raster.size());
}

INSTANTIATE_TEST_SUITE_P(Examples, ExampleCase, ::testing::ValuesIn(example_cases()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             // Names each test after the folder part of the parameter, so
                             // "Wedge/case.yaml" runs as
                             // Examples/ExampleCase.BothReadersGiveTheSameRun/Wedge.
                             return info.param.substr(0, info.param.find('/'));
                         });

// If EXAMPLES_DIR moved or were empty, the suite above would simply run no tests; this check fails
// in that case instead.
TEST(ExampleCases, AreFound) { EXPECT_GE(example_cases().size(), 5u); }

TEST(CaseLauncherReader, MissingKeyRaisesTheYamlError)
{
    const TempDir scratch;
    const std::filesystem::path& dir = scratch.path();
    // Writes a copy of the pulse case with simulation.precision deleted.
    const auto path = mutated_copy("case_pulse.yaml", dir, [](YAML::Node& d) { d["simulation"].remove("precision"); });
    // A missing required key reaches the caller as the YAML library's exception.
    EXPECT_THROW(launcher_config(path), YAML::Exception);
}

TEST(CaseLauncherReader, UnusableRunConstantsAreRefused)
{
    const TempDir scratch;
    const std::filesystem::path& dir = scratch.path();
    // With domain.dx removed, the run constants cannot be derived, and the reader refuses with
    // std::runtime_error.
    const auto path = mutated_copy("case_pulse.yaml", dir, [](YAML::Node& d) { d["simulation"]["domain"].remove("dx"); });
    EXPECT_THROW(launcher_config(path), std::runtime_error);
}

class CaseUpdate : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = scratch.path();
        log = runtime_logger(dir);
        const auto settings = settings_in(dir, log);
        // Built by the main reader, so the case-file log in dir already holds one set of tables
        // before any update.
        config = quietly([&] { return std::make_unique<Config>(settings, fixture("case_wedge.yaml").string(), log); });
    }

    // Declared first, so the scratch folder is made before the logger and the Config and removed
    // after both are destroyed.
    TempDir scratch;
    std::filesystem::path dir;
    std::shared_ptr<spdlog::logger> log;
    std::unique_ptr<Config> config;
};

TEST_F(CaseUpdate, RereadsThePhysicsSubset)
{
    config->update(fixture("case_update.yaml").string());
    const SolverParams& p = config->params;
    EXPECT_EQ(config->precision_str, "float64");
    EXPECT_EQ(config->selected_precision, 1);
    EXPECT_EQ(config->dims.sim.x, 600u);
    EXPECT_EQ(config->dims.screen.x, 1024u);
    EXPECT_EQ(config->dims.screen.y, 512u);
    EXPECT_EQ(config->type, Solver2D);  // not updated
    EXPECT_EQ(p.variables[Temperature], 350.0);
    const double c = std::sqrt(1.4 * 287.0 * 350.0);
    EXPECT_DOUBLE_EQ(p.variables[Csound], c);
    // The density follows from pressure over temperature times 287: 120000 / (350 * 287), about
    // 1.195.
    EXPECT_DOUBLE_EQ(p.variables[Density], 120000.0 / (350.0 * 287.0));
    EXPECT_EQ(p.dx, 0.0005);
    const double dt = 0.0005 / c * 0.9885016944851435;
    EXPECT_DOUBLE_EQ(p.dt, dt);
    // cs = c * dt / dx. Since dt = dx / c * factor, this equals the factor itself, about 0.9885.
    EXPECT_DOUBLE_EQ(config->cs, c * dt / 0.0005);
    const double tau = dt * (2.0e-5 / (0.0005 * 0.0005) * dt);
    EXPECT_DOUBLE_EQ(p.beta, dt / (dt + 2.0 * tau));
    EXPECT_EQ(p.N_PROBE, 20);
    EXPECT_EQ(p.N_PROBE_STATIC, 4);
    EXPECT_EQ(p.N_PULSE, 40);
    EXPECT_EQ(p.CENTER, 300);
    // Keys outside the subset keep their values.
    EXPECT_EQ(p.P_RATIO, 4.5);
    EXPECT_EQ(config->output_path, "../Results/wedge_");
    EXPECT_EQ(config->fields_to_raster.size(), 2u);

    // Two more tables in the case-file log.
    const auto table = read_lines(dir / "casefile.log");
    // Two tables of each kind: one written by the constructor and one by the update. Each title
    // line is padded with 20 spaces before it and 21 after.
    EXPECT_EQ(count_lines(table, std::string(20, ' ') + "Physical Parameters" + std::string(21, ' ')), 2);
    EXPECT_EQ(count_lines(table, std::string(20, ' ') + "Computed Parameters" + std::string(21, ' ')), 2);
}

TEST_F(CaseUpdate, FailingKeyLeavesTheCaseUntouched)
{
    // A copy of the whole Config, taken before the failing update.
    const Config before = *config;
    // The pulse case has no render_window.width: the update fails after
    // having read precision, domain, pulse and dx.
    EXPECT_THROW(config->update(fixture("case_pulse.yaml").string()), YAML::Exception);
    // Precision, sizes, dx, dt and the pulse values come from keys read before the failing one.
    // Matching the copy shows that nothing read earlier was kept.
    EXPECT_EQ(config->precision_str, before.precision_str);
    EXPECT_EQ(config->dims.sim.x, before.dims.sim.x);
    EXPECT_EQ(config->params.dx, before.params.dx);
    EXPECT_EQ(config->params.dt, before.params.dt);
    EXPECT_EQ(config->params.A, before.params.A);
    EXPECT_EQ(config->params.N_PULSE, before.params.N_PULSE);
    EXPECT_EQ(config->dims.screen.x, before.dims.screen.x);
}

TEST(CaseLauncherUpdate, UpdateWithoutLoggersStillUpdates)
{
    Config config = launcher_config(fixture("case_wedge.yaml"));
    // The launcher Config has no logger and no case-file log; the update must still apply without
    // them.
    ASSERT_NO_THROW(config.update(fixture("case_update.yaml").string()));
    EXPECT_EQ(config.dims.sim.x, 600u);
}

}  // namespace
