// Values that the readers refuse because the run they describe would crash,
// fill with NaN or make no sense: each load fails naming the key, before any
// lattice memory exists. Next to them, inputs kept as they are on purpose.

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "config/Config.h"
#include "config/RenderConfig.h"
#include "config/SettingsConfig.h"
#include "fixtures.h"

namespace {

using namespace config_test;


struct BadCase {
    std::string name;
    std::string fixture;  // case file changed by `mutate`
    Mutation mutate;
    std::string failing_step;  // step of the main reader; empty: the case loads
    std::string reason_has;    // the key and value named by the refusal
    bool launcher_reads = true;  // the case launcher's reader reads the key too
};

std::string nameOf(const ::testing::TestParamInfo<BadCase>& info) { return info.param.name; }

// The main reader: the load fails at its step and the log names the key.
class MainReaderInput : public ::testing::TestWithParam<BadCase> {};

TEST_P(MainReaderInput, RefusedNamingTheKeyOrLoaded)
{
    const BadCase& c = GetParam();
    const TempDir scratch;
    const std::filesystem::path& dir = scratch.path();
    const auto path = mutated_copy(c.fixture, dir, c.mutate);
    auto log = runtime_logger(dir);
    auto settings = settings_in(dir, log);
    const auto load = [&] { return quietly([&] { return std::make_unique<Config>(settings, path.string(), log); }); };
    if (c.failing_step.empty()) {
        EXPECT_NO_THROW(load());
        return;
    }
    try {
        load();
        FAIL() << "the load should fail at " << c.failing_step;
    } catch (const std::runtime_error& e) {
        expect_load_error(e.what(), "case", path.string(), c.failing_step, c.reason_has);
    }
    expect_failed_step(read_lines(dir / "Runtime.log"), c.failing_step, c.reason_has);
}

// The case launcher's reader raises the same reason itself.
class LauncherReaderInput : public ::testing::TestWithParam<BadCase> {};

TEST_P(LauncherReaderInput, RefusedNamingTheKeyOrLoaded)
{
    const BadCase& c = GetParam();
    if (!c.launcher_reads) GTEST_SKIP() << "the case launcher does not read this key";
    const TempDir scratch;
    const auto path = mutated_copy(c.fixture, scratch.path(), c.mutate);
    const auto load = [&] {
        quietly([&] { return Config(std::shared_ptr<SettingsConfig>(), path.string().c_str(), true); });
    };
    if (c.failing_step.empty()) {
        EXPECT_NO_THROW(load());
        return;
    }
    try {
        load();
        FAIL() << "the load should be refused: " << c.reason_has;
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(c.reason_has), std::string::npos) << e.what();
    }
}

void set(YAML::Node node, double value) { node = value; }

const std::vector<BadCase> kCaseInputs = {
    // The gas.
    {"ZeroPressure", "case_wedge.yaml", [](YAML::Node& d) { d["physics"]["pressure"] = 0.0; }, "Physical Properties",
     "physics.pressure = 0"},
    {"NegativePressure", "case_wedge.yaml", [](YAML::Node& d) { d["physics"]["pressure"] = -101325.0; },
     "Physical Properties", "physics.pressure = -101325"},
    {"InfinitePressure", "case_wedge.yaml", [](YAML::Node& d) { d["physics"]["pressure"] = ".inf"; },
     "Physical Properties", "physics.pressure = inf"},
    {"NaNGamma", "case_wedge.yaml", [](YAML::Node& d) { d["physics"]["gamma"] = ".nan"; }, "Physical Properties",
     "physics.gamma = nan"},
    {"InfiniteCv", "case_wedge.yaml", [](YAML::Node& d) { d["physics"]["cv"] = ".inf"; }, "Physical Properties",
     "physics.cv = inf"},
    {"NaNCv", "case_pulse.yaml", [](YAML::Node& d) { d["physics"]["cv"] = ".nan"; }, "Physical Properties",
     "physics.cv = nan"},
    {"NegativeGasConstant", "case_pulse.yaml", [](YAML::Node& d) { d["physics"]["GasConstant"] = -287.0; },
     "Physical Properties", "physics.GasConstant = -287"},
    // The shock.
    {"NegativePressureRatio", "case_wedge.yaml", [](YAML::Node& d) { d["shock"]["P_ratio"] = -4.5; },
     "Shock and wedge setup", "shock.P_ratio = -4.5"},
    {"ZeroPressureRatio", "case_wedge.yaml", [](YAML::Node& d) { d["shock"]["P_ratio"] = 0.0; },
     "Shock and wedge setup", "shock.P_ratio = 0"},
    {"NaNPressureRatio", "case_wedge.yaml", [](YAML::Node& d) { d["shock"]["P_ratio"] = ".nan"; },
     "Shock and wedge setup", "shock.P_ratio = nan"},
    {"ZeroTemperatureRatio", "case_wedge.yaml", [](YAML::Node& d) { d["shock"]["T_ratio"] = 0.0; },
     "Shock and wedge setup", "shock.T_ratio = 0"},
    {"InfiniteTemperatureRatio", "case_wedge.yaml", [](YAML::Node& d) { d["shock"]["T_ratio"] = ".inf"; },
     "Shock and wedge setup", "shock.T_ratio = inf"},
    {"ShockFarOffTheLattice", "case_wedge.yaml", [](YAML::Node& d) { set(d["shock"]["location"], 1e30); },
     "Shock and wedge setup", "shock.location = 1e+30 is off the lattice's columns 0 to 800"},
    {"NaNShockLocation", "case_wedge.yaml", [](YAML::Node& d) { d["shock"]["location"] = ".nan"; },
     "Shock and wedge setup", "shock.location = nan"},
    {"ShockLeftOfTheLattice", "case_wedge.yaml", [](YAML::Node& d) { d["shock"]["location"] = -3.0; },
     "Shock and wedge setup", "shock.location = -3"},
    {"ShockOneColumnPastTheLattice", "case_wedge.yaml", [](YAML::Node& d) { d["shock"]["location"] = 801; },
     "Shock and wedge setup", "shock.location = 801"},
    // The Gaussian pulse.
    {"ZeroSigma", "case_pulse.yaml", [](YAML::Node& d) { d["characteristics"]["sigma"] = 0.0; },
     "Gaussian pulse setup", "characteristics.sigma = 0"},
    {"ZeroDx", "case_pulse.yaml", [](YAML::Node& d) { d["simulation"]["domain"]["dx"] = 0.0; },
     "Gaussian pulse setup", "simulation.domain.dx = 0"},
    {"ProbeOffTheLattice", "case_pulse.yaml", [](YAML::Node& d) { d["simulation"]["probes"]["offset"] = 0.25; },
     "Gaussian pulse setup", "simulation.probes.offset = 0.25 puts the probe at cell 456, off the 400 columns of the lattice"},
    {"StaticProbeLeftOfTheLattice", "case_pulse.yaml",
     [](YAML::Node& d) { d["simulation"]["probes"]["offset_static"] = -0.2; }, "Gaussian pulse setup",
     "simulation.probes.offset_static = -0.2"},
    {"NaNProbe", "case_pulse.yaml", [](YAML::Node& d) { d["simulation"]["probes"]["offset_static"] = ".nan"; },
     "Gaussian pulse setup", "simulation.probes.offset_static = nan"},
    {"HugeProbe", "case_pulse.yaml", [](YAML::Node& d) { set(d["simulation"]["probes"]["offset"], 1e300); },
     "Gaussian pulse setup", "simulation.probes.offset = 1e+300"},
    {"InfinitePulseOffset", "case_pulse.yaml", [](YAML::Node& d) { d["simulation"]["pulse"]["offset"] = "-.inf"; },
     "Gaussian pulse setup", "simulation.pulse.offset = -inf"},
    // Edges, window and lists.
    {"UnknownWallKindX", "case_wedge.yaml", [](YAML::Node& d) { d["wall_boundaries"]["x"] = 7; },
     "Wall/general boundary settings", "wall_boundaries.x = 7"},
    {"NegativeWallKindY", "case_pulse.yaml", [](YAML::Node& d) { d["wall_boundaries"]["y"] = -1; },
     "Wall/general boundary settings", "wall_boundaries.y = -1"},
    {"WindowOfZeroHeight", "case_wedge.yaml", [](YAML::Node& d) { d["render_window"]["y"] = 0; },
     "Render window / solver runtime settings", "1600 x 0"},
    {"WindowWidthTruncatedToZero", "case_wedge.yaml", [](YAML::Node& d) { d["render_window"]["x"] = 4294967296ull; },
     "Render window / solver runtime settings", "0 x 800"},
    {"EventsAsAScalar", "case_wedge.yaml", [](YAML::Node& d) { d["events"] = 300; }, "Events",
     "events must map names to entries"},
    {"CaptureEventsAsAList", "case_wedge.yaml",
     [](YAML::Node& d) {
         d["capture_events"] = YAML::Node(YAML::NodeType::Sequence);
         d["capture_events"].push_back(20);
     },
     "Capture events", "capture_events must map names to entries"},
    {"FieldsToRasterizeAsAScalar", "case_wedge.yaml", [](YAML::Node& d) { d["fields_to_rasterize"] = "density"; },
     "Fields to rasterize", "fields_to_rasterize must map names to entries", false},

    // Kept as they are: sizes read as unsigned and truncated, edge kinds 0 to
    // 4, a shock on the lattice's last column, an empty event list.
    {"WindowTruncatedButNotZero", "case_wedge.yaml", [](YAML::Node& d) { d["render_window"]["x"] = 4294967297ull; },
     "", ""},
    {"EdgeKindsNoneAndFour", "case_wedge.yaml",
     [](YAML::Node& d) {
         d["wall_boundaries"]["x"] = 4;
         d["wall_boundaries"]["y"] = 0;
     },
     "", ""},
    {"ShockOnTheLastColumn", "case_wedge.yaml", [](YAML::Node& d) { d["shock"]["location"] = 800; }, "", ""},
    {"EmptyEventList", "case_wedge.yaml", [](YAML::Node& d) { d["events"] = YAML::Node(YAML::NodeType::Null); }, "",
     ""},
    {"ZeroViscosity", "case_pulse.yaml", [](YAML::Node& d) { d["physics"]["viscosity"] = 0.0; }, "", ""},
};

INSTANTIATE_TEST_SUITE_P(Table, MainReaderInput, ::testing::ValuesIn(kCaseInputs), nameOf);
INSTANTIATE_TEST_SUITE_P(Table, LauncherReaderInput, ::testing::ValuesIn(kCaseInputs), nameOf);

// Config::update refuses the same values of its subset and keeps the case.
TEST(CaseUpdateInput, RefusedValuesLeaveTheCaseUntouched)
{
    struct Case {
        const char* name;
        Mutation mutate;
        const char* reason_has;
    };
    const Case cases[] = {
        {"zero sigma", [](YAML::Node& d) { d["characteristics"]["sigma"] = 0.0; }, "characteristics.sigma = 0"},
        {"window of zero width", [](YAML::Node& d) { d["render_window"]["width"] = 0; }, "0 x 512"},
        {"probe off the lattice", [](YAML::Node& d) { d["simulation"]["probes"]["offset"] = 10.0; },
         "simulation.probes.offset = 10"},
        {"zero pressure", [](YAML::Node& d) { d["physics"]["pressure"] = 0.0; }, "physics.pressure = 0"},
    };
    const TempDir scratch;
    const std::filesystem::path& dir = scratch.path();
    auto log = runtime_logger(dir);
    auto settings = settings_in(dir, log);
    auto config = quietly([&] { return std::make_unique<Config>(settings, fixture("case_wedge.yaml").string(), log); });
    const Config before = *config;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = mutated_copy("case_update.yaml", dir, c.mutate);
        try {
            config->update(path.string());
            ADD_FAILURE() << "the update should be refused";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason_has), std::string::npos) << e.what();
        }
        EXPECT_EQ(config->params.sigma, before.params.sigma);
        EXPECT_EQ(config->dims.screen.x, before.dims.screen.x);
        EXPECT_EQ(config->params.N_PROBE, before.params.N_PROBE);
    }
}

// The settings file: steps per frame and the interactive window.
TEST(SettingsInput, RefusedNamingTheKey)
{
    struct Case {
        const char* name;
        Mutation mutate;
        const char* failing_step;
        const char* reason_has;
    };
    const Case cases[] = {
        {"no steps per frame", [](YAML::Node& d) { d["commands"]["runs_per_frame"] = 0; }, "Command buffer pre-config",
         "commands.runs_per_frame = 0"},
        {"negative steps per frame", [](YAML::Node& d) { d["commands"]["runs_per_frame"] = -3; },
         "Command buffer pre-config", "commands.runs_per_frame = -3"},
        {"window of zero width", [](YAML::Node& d) { d["rendering"]["render_window"]["x"] = 0; },
         "Render window dimensions", "0 x 720 (rendering.render_window.x, .y)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir scratch;
        const std::filesystem::path& dir = scratch.path();
        const auto path = mutated_copy("settings.yaml", dir, c.mutate);
        auto log = runtime_logger(dir);
        try {
            quietly([&] { return std::make_unique<SettingsConfig>(path.string(), log); });
            ADD_FAILURE() << "the load should fail";
        } catch (const std::runtime_error& e) {
            expect_load_error(e.what(), "settings", path.string(), c.failing_step, c.reason_has);
        }
        expect_failed_step(read_lines(dir / "Runtime.log"), c.failing_step, c.reason_has);
    }
}

// The renderer section: frames to render and the raster window.
TEST(RenderConfigInput, RefusedNamingTheKeyAndFile)
{
    struct Case {
        const char* name;
        Mutation mutate;
        const char* reason_has;  // empty: loads
    };
    const Case cases[] = {
        {"negative frame count", [](YAML::Node& d) { d["runtime"]["encoding"]["N_FRAMES"] = -1; },
         "runtime.encoding.N_FRAMES = -1"},
        {"window of zero height", [](YAML::Node& d) { d["runtime"]["rendering"]["render_window"]["y"] = 0; },
         "640 x 0 (runtime.rendering.render_window.x, .y)"},
        {"no frames at all", [](YAML::Node& d) { d["runtime"]["encoding"]["N_FRAMES"] = 0; },
         "runtime.encoding.N_FRAMES = 0 makes no frame"},
        {"one frame", [](YAML::Node& d) { d["runtime"]["encoding"]["N_FRAMES"] = 1; }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir scratch;
        const auto path = mutated_copy("settings.yaml", scratch.path(), c.mutate);
        const auto load = [&] { quietly([&] { return std::make_unique<RenderConfig>(path.string()); }); };
        if (std::string(c.reason_has).empty()) {
            EXPECT_NO_THROW(load());
            continue;
        }
        try {
            load();
            ADD_FAILURE() << "the settings should be refused";
        } catch (const std::runtime_error& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find(c.reason_has), std::string::npos) << what;
            EXPECT_NE(what.find(path.string()), std::string::npos) << what;
        }
    }
}

}  // namespace
