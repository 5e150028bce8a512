// Values that the readers refuse because the run they describe would crash,
// fill with NaN or make no sense: each load fails naming the key, before any
// lattice memory exists. Next to them, inputs kept as they are on purpose.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

#include "config/Config.h"
#include "config/RenderConfig.h"
#include "config/SettingsConfig.h"
#include "fixtures.h"
#include "mode_bits.h"
#include "nul_places.h"
#include "unicode_text.h"

namespace {

using namespace config_test;


// One row of the table below, run by both reader fixtures.
struct BadCase {
    std::string name;
    std::string fixture;  // case file changed by `mutate`
    Mutation mutate;
    // An empty step means the case must load without throwing.
    std::string failing_step;  // step of the main reader; empty: the case loads
    std::string reason_has;    // the key and value named by the refusal
    // No row in kCaseInputs sets this, so every row also runs through the launcher's reader.
    bool launcher_reads = true;  // the case launcher's reader reads the key too
};

// Gives each instance its row's name as a test-name suffix, so names must stay unique letters and
// digits.
std::string nameOf(const ::testing::TestParamInfo<BadCase>& info) { return info.param.name; }

// An encoder command whose output is its last word (it ends in a blank), and
// one that runs on into the output.
const std::string kOutputLast = "ffmpeg -f rawvideo -pix_fmt rgb24 -s %dx%d -i - -y ";
// Its output is not the last word: the file name is glued to the size, so no video path is checked
// for it.
const std::string kOutputRunOn = "cat > %dx%d_";

// The settings fixture run by `renderer` with the encoder command `args`
// (runtime.encoding.enabled `encoding`), its case-file log going into `dir`.
std::shared_ptr<SettingsConfig> settings_for(const std::filesystem::path& dir,
                                             const std::shared_ptr<spdlog::logger>& log, const std::string& renderer,
                                             const std::string& args = kOutputLast, bool encoding = true)
{
    // Writes a changed copy of the settings fixture into dir; the renderer, encoder command and
    // encoding flag are the only keys changed.
    const auto path = mutated_copy("settings.yaml", dir, [&](YAML::Node& doc) {
        doc["runtime"]["rendering"]["renderer"] = renderer;
        doc["runtime"]["encoding"]["args"] = args;
        doc["runtime"]["encoding"]["enabled"] = encoding;
    });
    // quietly keeps the reader's own output off the test's output.
    auto settings = quietly([&] { return std::make_shared<SettingsConfig>(path.string(), log); });
    // log_path is pointed at dir with a trailing separator, so the case reader's log lands in the
    // scratch folder.
    settings->log_path = dir.string() + "/";
    return settings;
}

// The main reader: the load fails at its step and the log names the key.
class MainReaderInput : public ::testing::TestWithParam<BadCase> {};

TEST_P(MainReaderInput, RefusedNamingTheKeyOrLoaded)
{
    const BadCase& c = GetParam();
    // Each row gets a fresh scratch folder, so no row sees another's files or log.
    const TempDir scratch;
    const std::filesystem::path& dir = scratch.path();
    const auto path = mutated_copy(c.fixture, dir, c.mutate);
    auto log = runtime_logger(dir);
    auto settings = settings_in(dir, log);
    // The load runs inside a lambda so that both the throwing and the loading branch can use it.
    const auto load = [&] { return quietly([&] { return std::make_unique<Config>(settings, path.string(), log); }); };
    if (c.failing_step.empty()) {
        EXPECT_NO_THROW(load());
        return;
    }
    try {
        load();
        // FAIL stops the test here without throwing, so the catch below only sees a real refusal.
        FAIL() << "the load should fail at " << c.failing_step;
    } catch (const std::runtime_error& e) {
        // The message must name the file kind, the path, the failing step and the key with its
        // value.
        expect_load_error(e.what(), "case", path.string(), c.failing_step, c.reason_has);
    }
    // The Runtime.log in dir must also name the failing step and the reason, not only the
    // exception.
    expect_failed_step(read_lines(dir / "Runtime.log"), c.failing_step, c.reason_has);
}

// The case launcher's reader raises the same reason itself.
class LauncherReaderInput : public ::testing::TestWithParam<BadCase> {};

TEST_P(LauncherReaderInput, RefusedNamingTheKeyOrLoaded)
{
    const BadCase& c = GetParam();
    // Rows with launcher_reads false are skipped, not passed.
    if (!c.launcher_reads) GTEST_SKIP() << "the case launcher does not read this key";
    const TempDir scratch;
    const auto path = mutated_copy(c.fixture, scratch.path(), c.mutate);
    const auto load = [&] {
        // Constructed with no settings and a C string path: the form the case launcher uses. Only
        // the exception's text is checked, since this form writes no log into the scratch folder.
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
        // Only the reason is matched, not the step, since this reader names no steps.
        EXPECT_NE(std::string(e.what()).find(c.reason_has), std::string::npos) << e.what();
    }
}

// The node is a handle, so assigning through the copy changes the document it came from.
void set(YAML::Node node, double value) { node = value; }

// Rows are grouped by section; the last group, with empty steps, must load. Entries that use a
// mutation lambda change one key of the fixture and expect the reason to show the key with its
// value as the reader prints it, e.g. 1e30 as 1e+30.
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
    {"WindowWidthOfTwoToThe32", "case_wedge.yaml", [](YAML::Node& d) { d["render_window"]["x"] = 4294967296ull; },
     "Render window / solver runtime settings", "render_window.x = 4294967296 is not a whole number from 0 to 4294967295"},
    {"WindowWidthOfTwoToThe32PlusOne", "case_wedge.yaml",
     [](YAML::Node& d) { d["render_window"]["x"] = 4294967297ull; }, "Render window / solver runtime settings",
     "render_window.x = 4294967297 is not a whole number"},
    {"NegativeWindowWidth", "case_wedge.yaml", [](YAML::Node& d) { d["render_window"]["x"] = -5; },
     "Render window / solver runtime settings", "render_window.x = -5 is not a whole number from 0 to 4294967295"},
    {"WindowHeightOfATrillion", "case_wedge.yaml", [](YAML::Node& d) { d["render_window"]["y"] = 1000000000000ll; },
     "Render window / solver runtime settings", "render_window.y = 1000000000000 is not a whole number"},
    {"WindowWidthInExponentForm", "case_wedge.yaml", [](YAML::Node& d) { d["render_window"]["x"] = "1e12"; },
     "Render window / solver runtime settings", "render_window.x = 1e12 is not a whole number"},
    {"FractionalWindowWidth", "case_wedge.yaml", [](YAML::Node& d) { d["render_window"]["x"] = 640.5; },
     "Render window / solver runtime settings", "render_window.x = 640.5 is not a whole number"},
    // The lattice.
    {"LatticeWiderThanTwoToThe32", "case_wedge.yaml",
     [](YAML::Node& d) { d["simulation"]["domain"]["Nx"] = 4294967360ull; }, "Simulation domain",
     "simulation.domain.Nx = 4294967360 is not a whole number from 0 to 4294967295"},
    {"NegativeLatticeHeight", "case_wedge.yaml", [](YAML::Node& d) { d["simulation"]["domain"]["Ny"] = -400; },
     "Simulation domain", "simulation.domain.Ny = -400"},
    {"LatticeOfNoColumns", "case_pulse.yaml", [](YAML::Node& d) { d["simulation"]["domain"]["Nx"] = 0; },
     "Simulation domain", "simulation.domain.Nx = 0 is not a number of cells"},
    // A gas has gamma above 1.
    {"GammaOfOne", "case_wedge.yaml", [](YAML::Node& d) { d["physics"]["gamma"] = 1.0; }, "Physical Properties",
     "physics.gamma = 1 is not above 1"},
    {"GammaOfAHalf", "case_pulse.yaml", [](YAML::Node& d) { d["physics"]["gamma"] = 0.5; }, "Physical Properties",
     "physics.gamma = 0.5 is not above 1"},
    {"HugePressure", "case_wedge.yaml", [](YAML::Node& d) { set(d["physics"]["pressure"], 1e300); },
     "Physical Properties", "physics.pressure = 1e+300 is outside the range a run holds (-3.40282e+38 to 3.40282e+38)"},
    // The reference temperature and the velocity scales.
    {"NaNTMax", "case_pulse.yaml", [](YAML::Node& d) { d["T_MAX"] = ".nan"; }, "T_MAX", "T_MAX = nan"},
    {"ZeroTMax", "case_pulse.yaml", [](YAML::Node& d) { d["T_MAX"] = 0.0; }, "T_MAX", "T_MAX = 0"},
    {"NegativeTMax", "case_pulse.yaml", [](YAML::Node& d) { d["T_MAX"] = -1.5; }, "T_MAX", "T_MAX = -1.5"},
    {"InfiniteTMax", "case_wedge.yaml", [](YAML::Node& d) { d["T_MAX"] = ".inf"; }, "T_MAX", "T_MAX = inf"},
    {"TMaxThatIsNoNumber", "case_pulse.yaml", [](YAML::Node& d) { d["T_MAX"] = "hot"; }, "T_MAX", "bad conversion"},
    {"NaNInflowVelocity", "case_wedge.yaml", [](YAML::Node& d) { d["v_inf_x"] = ".nan"; }, "v_inf_x",
     "v_inf_x = nan"},
    {"InfiniteBoundaryScale", "case_wedge.yaml", [](YAML::Node& d) { d["bc_scale"] = "-.inf"; }, "bc_scale",
     "bc_scale = -inf"},
    // The wedge.
    {"HugeCharacteristicHeight", "case_wedge.yaml", [](YAML::Node& d) { set(d["wedge"]["char_height"], 1e300); },
     "Shock and wedge setup", "wedge.char_height = 1e+300"},
    {"NaNNoseX", "case_wedge.yaml", [](YAML::Node& d) { d["wedge"]["noseX"] = ".nan"; }, "Shock and wedge setup",
     "wedge.noseX = nan"},
    {"InfiniteNoseY", "case_wedge.yaml", [](YAML::Node& d) { d["wedge"]["noseY"] = ".inf"; }, "Shock and wedge setup",
     "wedge.noseY = inf"},
    {"NaNTrigger", "case_wedge.yaml", [](YAML::Node& d) { d["shock"]["trigger2"] = ".nan"; }, "Shock and wedge setup",
     "shock.trigger2 = nan"},
    {"WedgeWidthBeyondItsType", "case_wedge.yaml", [](YAML::Node& d) { set(d["wedge"]["width"], 1e30); },
     "Shock and wedge setup", "wedge.width = 1e+30 is not a whole number"},
    {"NaNDomainEdge", "case_wedge.yaml", [](YAML::Node& d) { d["domain"]["px"] = ".nan"; }, "Shock and wedge setup",
     "domain.px = nan"},
    {"InfiniteAmplitude", "case_pulse.yaml", [](YAML::Node& d) { d["characteristics"]["amplitude"] = ".inf"; },
     "Gaussian pulse setup", "characteristics.amplitude = inf"},
    {"EventsAsAScalar", "case_wedge.yaml", [](YAML::Node& d) { d["events"] = 300; }, "Events",
     "events must map names to entries"},
    {"CaptureEventsAsAList", "case_wedge.yaml",
     [](YAML::Node& d) {
         // A sequence where a map is expected: the reader refuses it by its shape, before looking
         // at any entry.
         d["capture_events"] = YAML::Node(YAML::NodeType::Sequence);
         d["capture_events"].push_back(20);
     },
     "Capture events", "capture_events must map names to entries"},
    {"FieldsToRasterizeAsAScalar", "case_wedge.yaml", [](YAML::Node& d) { d["fields_to_rasterize"] = "density"; },
     "Fields to rasterize", "fields_to_rasterize must map names to entries"},
    {"NaNFieldMaximum", "case_wedge.yaml", [](YAML::Node& d) { d["fields_to_rasterize"]["density"]["max"] = ".nan"; },
     "Fields to rasterize", "fields_to_rasterize.density.max = nan"},
    {"InfiniteFieldMinimum", "case_wedge.yaml",
     [](YAML::Node& d) { d["fields_to_rasterize"]["density"]["min"] = "-.inf"; }, "Fields to rasterize",
     "fields_to_rasterize.density.min = -inf"},
    {"FieldMaximumBeyondAFloat", "case_wedge.yaml",
     [](YAML::Node& d) { set(d["fields_to_rasterize"]["density"]["max"], 1e39); }, "Fields to rasterize",
     "fields_to_rasterize.density.max = 1e+39"},
    // Large negative numbers are as far out of range as large positive ones.
    {"FieldMinimumBelowAFloat", "case_wedge.yaml",
     [](YAML::Node& d) { set(d["fields_to_rasterize"]["density"]["min"], -1e39); }, "Fields to rasterize",
     "fields_to_rasterize.density.min = -1e+39 is outside the range a run holds"},
    {"HugeNegativeInflowVelocity", "case_wedge.yaml", [](YAML::Node& d) { set(d["v_inf_x"], -1e300); }, "v_inf_x",
     "v_inf_x = -1e+300 is outside the range a run holds"},
    {"HugeNegativeNoseX", "case_wedge.yaml", [](YAML::Node& d) { set(d["wedge"]["noseX"], -1e39); },
     "Shock and wedge setup", "wedge.noseX = -1e+39 is outside the range a run holds"},
    // Event times count from the start (capture events from the shock's
    // arrival at the nose): a time before it can never be meant.
    {"NegativeEventTime", "case_wedge.yaml", [](YAML::Node& d) { d["events"]["export_early"]["time"] = -5; },
     "Events", "events.export_early.time = -5 is before the run starts: an event's time is 0 us or later"},
    {"NegativeExitTime", "case_wedge.yaml", [](YAML::Node& d) { d["events"]["EXT"]["time"] = -1; }, "Events",
     "events.EXT.time = -1 is before the run starts"},
    {"NegativeCaptureEventTime", "case_wedge.yaml", [](YAML::Node& d) { d["capture_events"]["second"]["time"] = -40; },
     "Capture events", "capture_events.second.time = -40 is before the shock reaches the nose"},
    {"EventTimeBeyondItsType", "case_wedge.yaml", [](YAML::Node& d) { d["events"]["EXT"]["time"] = 1000000000000ll; },
     "Events", "events.EXT.time = 1000000000000 is not a whole number of microseconds from 0 to 2147483647"},
    {"FractionalCaptureEventTime", "case_wedge.yaml", [](YAML::Node& d) { d["capture_events"]["first"]["time"] = 2.5; },
     "Capture events", "capture_events.first.time = 2.5 is not a whole number of microseconds from 0 to 2147483647"},
    // Capture events count from the shock reaching the nose cell, which a run
    // can only watch inside the lattice (800 x 400 cells; nose at 0.3, 0.5).
    {"NoseRightOfTheLatticeWithCaptureEvents", "case_wedge.yaml", [](YAML::Node& d) { d["wedge"]["noseX"] = 1.0; },
     "Capture events",
     "The wedge's nose (wedge.noseX = 1, wedge.noseY = 0.5) lies outside the 800 x 400 lattice, but capture_events "
     "(first, second) count from the shock reaching the nose cell"},
    {"NoseLeftOfTheLatticeWithCaptureEvents", "case_wedge.yaml", [](YAML::Node& d) { d["wedge"]["noseX"] = -0.25; },
     "Capture events", "(wedge.noseX = -0.25, wedge.noseY = 0.5) lies outside the 800 x 400 lattice, but capture_events"},
    {"NoseBelowTheLatticeWithCaptureEvents", "case_wedge.yaml", [](YAML::Node& d) { d["wedge"]["noseY"] = -0.01; },
     "Capture events", "(wedge.noseX = 0.3, wedge.noseY = -0.01) lies outside the 800 x 400 lattice, but"},
    {"NoseOnTheTopEdgeWithCaptureEvents", "case_wedge.yaml", [](YAML::Node& d) { d["wedge"]["noseY"] = 1.0; },
     "Capture events", "(wedge.noseX = 0.3, wedge.noseY = 1) lies outside the 800 x 400 lattice, but"},
    // The free stream moves in cells per step; the fastest populations move 3.
    {"InflowOf300CellsPerStep", "case_wedge.yaml", [](YAML::Node& d) { d["v_inf_x"] = 300; }, "v_inf_x",
     "v_inf_x = 300 is not below 3 in magnitude: it is a speed in lattice units (cells per step)"},
    {"InflowAtTheLatticeSpeed", "case_wedge.yaml", [](YAML::Node& d) { d["v_inf_x"] = 3.0; }, "v_inf_x",
     "v_inf_x = 3 is not below 3 in magnitude"},
    {"InflowLeftwardsAtTheLatticeSpeed", "case_pulse.yaml", [](YAML::Node& d) { d["v_inf_x"] = -3.0; }, "v_inf_x",
     "v_inf_x = -3 is not below 3 in magnitude"},
    // A NUL in a path ends it for the system: another file than the one named.
    {"NulInTheSnapshotPath", "case_wedge.yaml",
     [](YAML::Node& d) { d["output"]["path"] = std::string("results/tube\0hidden", 19); }, "The file",
     "output.path = \"results/tube\\0hidden\" holds a NUL character (\\0)"},
    {"NulInAVideoOutput", "case_wedge.yaml",
     [](YAML::Node& d) { d["fields_to_rasterize"]["mach"]["output"] = std::string("mach\0.mp4", 9); }, "The file",
     "fields_to_rasterize.mach.output = \"mach\\0.mp4\" holds a NUL character"},
    {"NulInTheNormalsFile", "case_wedge.yaml",
     [](YAML::Node& d) { d["boundary_files"]["normals"] = std::string("n\0.bin", 6); }, "The file",
     "boundary_files.normals = \"n\\0.bin\" holds a NUL character"},

    // Kept as they are: whole numbers written with a point or an exponent,
    // edge kinds 0 to 4, a shock on the lattice's last column, an empty event
    // list, a case without T_MAX.
    {"WholeNumbersWithAPointOrAnExponent", "case_wedge.yaml",
     [](YAML::Node& d) {
         // Both are whole numbers in another spelling: "1.6e3" is 1600 and "800.0" is 800.
         d["render_window"]["x"] = "1.6e3";
         d["simulation"]["domain"]["Nx"] = "800.0";
     },
     "", ""},
    {"NoTMax", "case_pulse.yaml", [](YAML::Node& d) { d.remove("T_MAX"); }, "", ""},
    {"EdgeKindsNoneAndFour", "case_wedge.yaml",
     [](YAML::Node& d) {
         // 4 and 0 are the two ends of the allowed edge kinds 0 to 4; 7 and -1 in the rows above
         // lie outside them.
         d["wall_boundaries"]["x"] = 4;
         d["wall_boundaries"]["y"] = 0;
     },
     "", ""},
    {"ShockOnTheLastColumn", "case_wedge.yaml", [](YAML::Node& d) { d["shock"]["location"] = 800; }, "", ""},
    // (One of each: a timed and a capture event at one time write one snapshot file.)
    {"TimedEventAtTimeZero", "case_wedge.yaml", [](YAML::Node& d) { d["events"]["export_early"]["time"] = 0; }, "",
     ""},
    {"CaptureEventAtTimeZero", "case_wedge.yaml", [](YAML::Node& d) { d["capture_events"]["first"]["time"] = 0; }, "",
     ""},
    {"EmptyEventList", "case_wedge.yaml", [](YAML::Node& d) { d["events"] = YAML::Node(YAML::NodeType::Null); }, "",
     ""},
    {"ZeroViscosity", "case_pulse.yaml", [](YAML::Node& d) { d["physics"]["viscosity"] = 0.0; }, "", ""},
    {"InflowJustBelowTheLatticeSpeed", "case_wedge.yaml", [](YAML::Node& d) { d["v_inf_x"] = -2.99; }, "", ""},
    // A nose outside the lattice without capture events runs (warned of at
    // the set-up); with them, a nose on the lattice's last cell runs.
    {"NoseOutsideTheLatticeWithoutCaptureEvents", "case_wedge.yaml",
     [](YAML::Node& d) {
         // noseX 1.0 gives column 800, one past the last of 800 columns; with no capture events
         // this loads.
         d["wedge"]["noseX"] = 1.0;
         d["capture_events"] = YAML::Node(YAML::NodeType::Null);
     },
     "", ""},
    {"NoseOnTheLastCellWithCaptureEvents", "case_wedge.yaml",
     [](YAML::Node& d) {
         // The cell is the fraction times the cell count, rounded down: 0.99875 × 800 is 799, the
         // last of columns 0 to 799.
         d["wedge"]["noseX"] = 0.99875;  // column 799
         d["wedge"]["noseY"] = 0.9975;   // row 399
     },
     "", ""},
    // The nose's cell is in the lattice also where the nose lies part way up
    // its row: in the top row, in the last cell.
    {"NoseInTheTopRowWithCaptureEvents", "case_wedge.yaml",
     [](YAML::Node& d) {
         // 0.5 × 800 is 400, a column in the middle of the lattice.
         d["wedge"]["noseX"] = 0.5;    // column 400
         d["wedge"]["noseY"] = 0.999;  // row 399 (399.6)
     },
     "", ""},
    {"NoseInTheLastCellPartWayUpWithCaptureEvents", "case_wedge.yaml",
     [](YAML::Node& d) {
         // 0.9999 × 400 is 399.96, which still rounds down to row 399 and so lies inside the
         // lattice.
         d["wedge"]["noseX"] = 0.99875;  // column 799
         d["wedge"]["noseY"] = 0.9999;   // row 399 (399.96)
     },
     "", ""},
};

// The same table runs under both fixtures, each instance named after its row.
INSTANTIATE_TEST_SUITE_P(Table, MainReaderInput, ::testing::ValuesIn(kCaseInputs), nameOf);
INSTANTIATE_TEST_SUITE_P(Table, LauncherReaderInput, ::testing::ValuesIn(kCaseInputs), nameOf);

// Each file a run writes can be written and has one writer. An output that
// names no file (a folder, '-', a name ending in '/', a path under a file;
// snapshots under a file when an event exports), a path or its temporary too
// long as opened or as written, two
// rasterised fields that name one video file as the run opens it (against the
// working directory, through symbolic links, also dangling ones, "." and ".."
// as the system takes them, hard links of one file), a video that is the
// snapshot of an export event, or two export events that write one snapshot,
// are refused naming the keys and the file.
TEST(OutputFiles, AFileThatCannotBeWrittenOrIsWrittenByTwoOutputsIsRefused)
{
    namespace fs = std::filesystem;
    // TempDir removes the folder and everything in it when the test ends.
    const TempDir scratch;
    // Canonical, so the paths in the expected messages match those the reader resolves even when
    // the temporary folder lies behind a link.
    const fs::path dir = fs::canonical(scratch.path());
    fs::create_directories(dir / "real" / "sub");
    // link points at real and deep at real/sub: they test a path through a link and a ".." taken
    // after a link.
    fs::create_directory_symlink(dir / "real", dir / "link");
    fs::create_directory_symlink(dir / "real" / "sub", dir / "deep");
    // Links whose targets do not exist yet: writing through them creates the target.
    fs::create_symlink("density.mp4", dir / "p.mp4");
    // c1.mp4 leads to c2.mp4, then to real/../far.mp4, which resolves to dir/far.mp4.
    fs::create_symlink("c2.mp4", dir / "c1.mp4");
    fs::create_symlink("real/../far.mp4", dir / "c2.mp4");
    // With output.path at dir/snap_, the export event at 10 writes snap_10, which this link names.
    fs::create_symlink("snap_10", dir / "s.mp4");
    // Each link names the other, so following them never reaches a file.
    fs::create_symlink("loop_b.mp4", dir / "loop_a.mp4");
    fs::create_symlink("loop_a.mp4", dir / "loop_b.mp4");
    // A chain of 41 links that ends at a file: no loop, but longer than the system follows.
    for (int i = 0; i < 41; ++i)
        fs::create_symlink("chain_" + std::to_string(i + 1) + ".mp4", dir / ("chain_" + std::to_string(i) + ".mp4"));
    // Two names of one existing file.
    write_text(dir / "h1.mp4", "an earlier video");
    // h1 and h2 are one file under two names; no link joins them.
    fs::create_hard_link(dir / "h1.mp4", dir / "h2.mp4");
    // A plain file where the cases below expect a folder, for the "lies under a file" cases.
    write_text(dir / "plain", "a file where a folder would be");
    // A folder named like the snapshot of the capture event at 20, for "a snapshot that is a
    // folder".
    fs::create_directory(dir / "snap_20");
    // Folders deep enough that a file in them reaches the longest path the
    // system takes (4095 bytes and the closing NUL), each name a short one.
    fs::path deep_folder = dir;
    while (deep_folder.native().size() < 3900) deep_folder /= std::string(200, 'n');
    // 200-byte names stay under the 255-byte name limit while the whole path passes 3900 bytes.
    fs::create_directories(deep_folder);
    // A short path into the deep folder, for a path that is short as written but long as the run
    // opens it.
    fs::create_directory_symlink(deep_folder, dir / "to_deep");
    const std::string deep = deep_folder.string();
    // A file in them whose path is `bytes` long, its name ending in `end`.
    const auto deep_file = [&deep](std::size_t bytes, const std::string& end) {
        // The file's path is exactly `bytes` long: folder, "/", filler and ending. With a
        // 3920-byte folder, 4095 and ".mp4" give 4095 − 3920 − 1 − 4 = 170 filler bytes.
        return deep + "/" + std::string(bytes - deep.size() - 1 - end.size(), 'v') + end;
    };
    const std::string longest_video = deep_file(4095, ".mp4");
    const std::string too_long_video = deep_file(4096, ".mp4");
    // "10" is cut off again: the event's time 10 puts it back, making 4096 bytes, while 20 and 40
    // give the same length.
    const std::string too_long_snapshots = deep_file(4096, "10").substr(0, 4094);  // followed by 10, 20, 40
    // Plus its time, 4060 bytes: short enough to open, but its temporary beside it is too long.
    const std::string long_snapshots = deep_file(4060, "10").substr(0, 4058);
    // Each "./" lengthens the text, not the path: written it passes 4095 bytes, opened it is
    // dir/x.mp4.
    std::string written_long = dir.string() + "/";
    while (written_long.size() < 4096) written_long += "./";
    written_long += "x.mp4";
    // 4095 bytes as written, short as opened: its temporary, beside it as it
    // is written, is longer.
    std::string through_parents = dir.string() + "/";
    while (through_parents.size() < 4000) through_parents += "x/../";
    // Total length 4095: the prefix plus 4095 − prefix − 4 bytes of 'v' plus ".mp4".
    through_parents += std::string(4095 - through_parents.size() - 4, 'v') + ".mp4";
    const std::string d = dir.string();
    // Relative outputs are resolved against the working directory and "../Results" against its
    // parent, so the expected messages are built from both.
    const std::string cwd = fs::current_path().string();
    const std::string parent = fs::current_path().parent_path().string();
    // The refusal for two fields that name one file; `file` is that file as the run opens it.
    const auto both = [](const std::string& density, const std::string& mach, const std::string& file) {
        return "fields_to_rasterize.density.output ('" + density + "') and fields_to_rasterize.mach.output ('" + mach +
               "') name one file, " + file + ": both videos would be written into it; give each field its own output";
    };
    // Puts the snapshots into dir, next to s.mp4 and the snap_20 folder.
    const Mutation snapshots_in_dir = [d](YAML::Node& doc) { doc["output"]["path"] = d + "/snap_"; };
    struct Case {
        const char* name;
        std::string density, mach;
        std::string reason_has;  // empty: loads
        // Run after the two outputs are set, for cases that also change output.path or the events.
        Mutation more = nullptr;  // further changes to the case
    };
    // Each case sets the density and mach outputs; an empty reason means the case must load. The
    // hard-link case expects the file to be named h2, by the second output's path.
    const Case cases[] = {
        {"one path", "x.mp4", "x.mp4", both("x.mp4", "x.mp4", cwd + "/x.mp4")},
        {"into a folder and back", "x.mp4", "no_such_folder/../x.mp4",
         both("x.mp4", "no_such_folder/../x.mp4", cwd + "/x.mp4")},
        {"a dot folder", "./videos/x.mp4", "videos/x.mp4", both("./videos/x.mp4", "videos/x.mp4", cwd + "/videos/x.mp4")},
        {"absolute and relative", cwd + "/x.mp4", "x.mp4", both(cwd + "/x.mp4", "x.mp4", cwd + "/x.mp4")},
        {"through a link to the folder", d + "/link/x.mp4", d + "/real/x.mp4",
         both(d + "/link/x.mp4", d + "/real/x.mp4", d + "/real/x.mp4")},
        {"out of a linked folder, where the link leads", d + "/deep/../x.mp4", d + "/real/x.mp4",
         both(d + "/deep/../x.mp4", d + "/real/x.mp4", d + "/real/x.mp4")},
        {"beside the link is another file", d + "/deep/../x.mp4", d + "/x.mp4", ""},
        {"one name in two folders", "a/x.mp4", "b/x.mp4", ""},
        {"a link to the other video, which is not there yet", d + "/density.mp4", d + "/p.mp4",
         both(d + "/density.mp4", d + "/p.mp4", d + "/density.mp4")},
        {"a chain of links to a file not there yet", d + "/far.mp4", d + "/c1.mp4",
         both(d + "/far.mp4", d + "/c1.mp4", d + "/far.mp4")},
        {"two hard links of one file", d + "/h1.mp4", d + "/h2.mp4",
         both(d + "/h1.mp4", d + "/h2.mp4", d + "/h2.mp4")},
        {"a loop of links", "density.mp4", d + "/loop_a.mp4",
         "fields_to_rasterize.mach.output ('" + d + "/loop_a.mp4') leads through more than 40 symbolic links (a "
         "loop, or a chain too long)"},
        {"a chain of 41 links", "density.mp4", d + "/chain_0.mp4",
         "fields_to_rasterize.mach.output ('" + d + "/chain_0.mp4') leads through more than 40 symbolic links (a "
         "loop, or a chain too long)"},
        {"a chain of 40 links", "density.mp4", d + "/chain_1.mp4", ""},
        // A name the file system takes (its temporary is fitted beside it), and one longer.
        {"a video name of 255 bytes", std::string(251, 'v') + ".mp4", "mach.mp4", ""},
        {"a video name of 256 bytes", "videos/" + std::string(252, 'v') + ".mp4", "mach.mp4",
         "fields_to_rasterize.density.output ('videos/" + std::string(252, 'v') +
             ".mp4') holds a name of 256 bytes, longer than the 255 bytes a file system takes for a name"},
        {"a snapshot name of 255 bytes", "density.mp4", "mach.mp4", "",
         [](YAML::Node& doc) { doc["output"]["path"] = std::string(253, 's'); }},  // followed by 10, 20, 40
        {"a snapshot name of 256 bytes", "density.mp4", "mach.mp4",
         "output.path ('" + std::string(254, 's') + "10') holds a name of 256 bytes, longer than the 255 bytes",
         [](YAML::Node& doc) { doc["output"]["path"] = std::string(254, 's'); }},
        // A path the system takes, its own and its temporary's, and longer ones.
        {"a video path whose temporary's path fits", deep_file(4000, ".mp4"), "mach.mp4", ""},
        {"a video path of 4095 bytes, its temporary's longer", longest_video, "mach.mp4",
         "fields_to_rasterize.density.output ('" + longest_video + "') is written under a temporary name beside " +
             longest_video + " until the run's commit, a path of up to "},
        {"a video path of 4096 bytes", too_long_video, "mach.mp4",
         "fields_to_rasterize.density.output ('" + too_long_video + "') is a path of 4096 bytes as the run opens it (" +
             too_long_video + "), longer than the 4095 bytes the system takes for a path (4096 with its closing "
             "NUL); give a shorter path"},
        {"a short path to a video path of 4096 bytes through a link", "density.mp4",
         d + "/to_deep/" + fs::path(too_long_video).filename().string(),
         "fields_to_rasterize.mach.output ('" + d + "/to_deep/" + fs::path(too_long_video).filename().string() +
             "') is a path of 4096 bytes as the run opens it (" + too_long_video + ")"},
        {"a video path of 4095 bytes as written, its temporary's longer", through_parents, "mach.mp4",
         "fields_to_rasterize.density.output ('" + through_parents + "') is written under a temporary name beside " +
             through_parents + " until the run's commit, a path of up to "},
        {"a video path written longer than 4095 bytes", written_long, "mach.mp4",
         "fields_to_rasterize.density.output ('" + written_long + "') is a path of " +
             std::to_string(written_long.size()) + " bytes as it is written, against the working directory"},
        {"a snapshot path of 4096 bytes", "density.mp4", "mach.mp4",
         "output.path ('" + too_long_snapshots + "10') is a path of 4096 bytes as the run opens it",
         [too_long_snapshots](YAML::Node& doc) { doc["output"]["path"] = too_long_snapshots; }},
        {"a snapshot path whose temporary's is too long", "density.mp4", "mach.mp4",
         "output.path ('" + long_snapshots + "10') is written under a temporary name beside " + long_snapshots +
             "10 until the run's commit",
         [long_snapshots](YAML::Node& doc) { doc["output"]["path"] = long_snapshots; }},
        // output.path is ../Results/wedge_; events export_early at 10 and EXT at
        // 300, capture events first at 20 and second at 40.
        {"a video that is a timed event's snapshot", "../Results/wedge_10", "mach.mp4",
         "fields_to_rasterize.density.output ('../Results/wedge_10') is the snapshot file of the event "
         "events.export_early (output.path '../Results/wedge_' followed by its time, 10): both would write " +
             parent + "/Results/wedge_10; give the video another name"},
        {"a video that is a capture event's snapshot", "density.mp4", "../Results/../Results/wedge_40",
         "fields_to_rasterize.mach.output ('../Results/../Results/wedge_40') is the snapshot file of the event "
         "capture_events.second"},
        {"the exit event writes no snapshot", "../Results/wedge_300", "mach.mp4", ""},
        {"a link to a snapshot's file, which is not there yet", "density.mp4", d + "/s.mp4",
         "fields_to_rasterize.mach.output ('" + d + "/s.mp4') is the snapshot file of the event events.export_early",
         snapshots_in_dir},
        // Names that are no file.
        {"an existing folder", "density.mp4", d + "/real",
         "fields_to_rasterize.mach.output ('" + d + "/real') is the folder " + d + "/real, not a file"},
        {"a link to a folder", "density.mp4", d + "/link",
         "fields_to_rasterize.mach.output ('" + d + "/link') is the folder " + d + "/real, not a file"},
        {"a name ending in a slash", "videos/", "mach.mp4",
         "fields_to_rasterize.density.output ('videos/') ends in '/': it names a folder, not a file"},
        {"a name ending in ..", "density.mp4", "videos/..",
         "fields_to_rasterize.mach.output ('videos/..') ends in '..': it names a folder"},
        {"the encoder's standard output", "-", "mach.mp4",
         "fields_to_rasterize.density.output is '-', the encoder's standard output, not a file"},
        {"an empty name", "density.mp4", "", "fields_to_rasterize.mach.output is empty: it names no file"},
        {"a path under a file", d + "/plain/x.mp4", "mach.mp4",
         "fields_to_rasterize.density.output ('" + d + "/plain/x.mp4') lies under " + d +
             "/plain, which is a file, not a folder"},
        // Snapshots: output.path followed by the event's time.
        {"a timed and a capture event at one time", "density.mp4", "mach.mp4",
         "the events events.export_early and capture_events.first both write the snapshot file " + parent +
             "/Results/wedge_10 (output.path '../Results/wedge_' followed by the time, 10)",
         [](YAML::Node& doc) { doc["capture_events"]["first"]["time"] = 10; }},
        {"two timed events at one time", "density.mp4", "mach.mp4",
         "the events events.export_early and events.again both write the snapshot file",
         [](YAML::Node& doc) { doc["events"]["again"]["time"] = 10; }},
        {"two capture events at one time", "density.mp4", "mach.mp4",
         "the events capture_events.first and capture_events.second both write the snapshot file",
         [](YAML::Node& doc) { doc["capture_events"]["second"]["time"] = 20; }},
        // Its folder is checked as a video's is, for the first export event.
        {"snapshots under a file", "density.mp4", "mach.mp4",
         "the snapshot file of the event events.export_early, '" + d + "/plain/snap_10' (output.path followed by its "
         "time), lies under " + d + "/plain, which is a file, not a folder: the snapshots cannot be written there",
         [d](YAML::Node& doc) { doc["output"]["path"] = d + "/plain/snap_"; }},
        {"snapshots two folders under a file", "density.mp4", "mach.mp4",
         "the snapshot file of the event events.export_early, '" + d + "/plain/a/b/snap_10' (output.path followed by "
         "its time), lies under " + d + "/plain, which is a file",
         [d](YAML::Node& doc) { doc["output"]["path"] = d + "/plain/a/b/snap_"; }},
        {"snapshots under a file, and no export event", "density.mp4", "mach.mp4", "",
         [d](YAML::Node& doc) {
             doc["output"]["path"] = d + "/plain/snap_";
             doc["events"].remove("export_early");
             doc["capture_events"] = YAML::Node(YAML::NodeType::Map);
         }},
        {"a snapshot that is a folder", "density.mp4", "mach.mp4",
         "the snapshot file of the event capture_events.first, '" + d + "/snap_20' (output.path followed by its "
         "time), is the folder " + d + "/snap_20, not a file",
         snapshots_in_dir},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case writes its copy into dir, so a later case starts from the fixture again, not
        // from the earlier copy.
        const auto path = mutated_copy("case_wedge.yaml", dir, [&](YAML::Node& doc) {
            doc["fields_to_rasterize"]["density"]["output"] = c.density;
            doc["fields_to_rasterize"]["mach"]["output"] = c.mach;
            if (c.more) c.more(doc);
        });
        auto log = runtime_logger(dir);
        // The direct renderer writes its videos as files, so the video checks hold.
        auto settings = settings_for(dir, log, "direct");
        const auto load = [&] { quietly([&] { return std::make_unique<Config>(settings, path.string(), log); }); };
        if (c.reason_has.empty()) {
            EXPECT_NO_THROW(load());
            continue;
        }
        // The load must fail at the "Output files" step, naming the case file and the reason.
        expect_load_refused(load, "case", path.string(), "Output files", c.reason_has);
    }
}

// A file the run may not write: a video or the snapshots in a folder it may
// not write into (the folder is made when missing, so the nearest folder that
// is there decides),
// or a video or snapshot file that is there and may not be written (the run
// would replace it). Mode bits decide, as they do for the encoder; root keeps
// its way past them, so the test takes that away for its scope.
TEST(OutputFiles, AFileOrFolderThatCannotBeWrittenIsRefused)
{
    namespace fs = std::filesystem;
    const TempDir scratch;
    const fs::path dir = fs::canonical(scratch.path());
    // A folder that becomes read-only below, and under which the cases put a video or snapshots.
    fs::create_directory(dir / "locked");
    write_text(dir / "old.mp4", "an earlier video");
    write_text(dir / "snap_40", "an earlier snapshot");
    fs::create_symlink("old.mp4", dir / "to_old.mp4");
    // No write bit for anyone: the file can be read but not replaced.
    const auto read_only = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    struct Case {
        const char* name;
        std::string mach;         // fields_to_rasterize.mach.output
        std::string output_path;  // output.path
        std::string reason_has;   // empty: loads
    };
    const std::string d = dir.string();
    const Case cases[] = {
        {"a video in a folder that cannot be written", d + "/locked/videos/mach.mp4", "../Results/wedge_",
         "fields_to_rasterize.mach.output ('" + d + "/locked/videos/mach.mp4') cannot be written: the folder " + d +
             "/locked is not writable (Permission denied)"},
        {"a read-only video", d + "/old.mp4", "../Results/wedge_",
         "fields_to_rasterize.mach.output ('" + d + "/old.mp4') cannot be written: the file " + d +
             "/old.mp4 is not writable (Permission denied)"},
        {"a link to a read-only video", d + "/to_old.mp4", "../Results/wedge_",
         "fields_to_rasterize.mach.output ('" + d + "/to_old.mp4') cannot be written: the file " + d +
             "/old.mp4 is not writable (Permission denied)"},
        {"a read-only snapshot", "mach.mp4", d + "/snap_",
         "the snapshot file of the event capture_events.second, '" + d + "/snap_40' (output.path followed by its "
         "time), cannot be written: the file " + d + "/snap_40 is not writable (Permission denied)"},
        {"snapshots in a folder that cannot be written", "mach.mp4", d + "/locked/snap_",
         "the snapshot file of the event events.export_early, '" + d + "/locked/snap_10' (output.path followed by its "
         "time), cannot be written: the folder " + d + "/locked is not writable (Permission denied)"},
        {"snapshots in a folder that cannot be made", "mach.mp4", d + "/locked/results/snap_",
         "the snapshot file of the event events.export_early, '" + d + "/locked/results/snap_10' (output.path "
         "followed by its time), cannot be written: the folder " + d + "/locked is not writable (Permission denied)"},
    };
    // Read and search only: files can be looked up in locked, but none can be made or renamed
    // there.
    fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    fs::permissions(dir / "old.mp4", read_only);
    fs::permissions(dir / "snap_40", read_only);
    {
        // For its scope, mode bits hold also for root; unavailable() names why they cannot when
        // they cannot.
        const ModeBitsApply mode_bits(dir);
        if (!mode_bits.unavailable().empty()) {
            // Write access is given back before the skip, so the scratch folder can still be
            // removed.
            fs::permissions(dir / "locked", fs::perms::owner_all);
            GTEST_SKIP() << "mode bits cannot be made to hold for root here: " << mode_bits.unavailable();
        }
        // Every case must be refused at the "Output files" step with the folder or file that
        // cannot be written.
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const auto path = mutated_copy("case_wedge.yaml", dir, [&](YAML::Node& doc) {
                doc["fields_to_rasterize"]["mach"]["output"] = c.mach;
                doc["output"]["path"] = c.output_path;
            });
            auto log = runtime_logger(dir);
            auto settings = settings_for(dir, log, "direct");
            const auto load = [&] {
                quietly([&] { return std::make_unique<Config>(settings, path.string(), log); });
            };
            expect_load_refused(load, "case", path.string(), "Output files", c.reason_has);
        }
    }
    // Who may write them (root, with its capabilities) is not refused.
    if (::geteuid() == 0) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", as root");
            const auto path = mutated_copy("case_wedge.yaml", dir, [&](YAML::Node& doc) {
                doc["fields_to_rasterize"]["mach"]["output"] = c.mach;
                doc["output"]["path"] = c.output_path;
            });
            auto log = runtime_logger(dir);
            auto settings = settings_for(dir, log, "direct");
            EXPECT_NO_THROW(quietly([&] { return std::make_unique<Config>(settings, path.string(), log); }));
        }
    }
    // Restored so TempDir can delete what locked holds.
    fs::permissions(dir / "locked", fs::perms::owner_all);
}

// The checks of a video's file hold for the videos the run writes as files:
// the direct renderer (which runs the encoder whatever
// runtime.encoding.enabled says) with a command whose last word is the output.
// A GL renderer writes no video, and a command that runs on into the output
// names another file, which is the encoder's affair: those runs load.
TEST(OutputFiles, VideoChecksHoldForTheVideosTheRunWritesAsFiles)
{
    namespace fs = std::filesystem;
    const TempDir scratch;
    const fs::path dir = fs::canonical(scratch.path());
    fs::create_directories(dir / "real");
    fs::create_directory(dir / "locked");
    write_text(dir / "plain", "a file where a folder would be");
    write_text(dir / "old.mp4", "an earlier video");
    const std::string d = dir.string();
    struct Run {
        const char* name;
        std::string renderer, args;
        bool encoding;
        // False where the run writes no video file, or where the output is not the command's last
        // word.
        bool checked;  // the videos are written as files
    };
    const Run runs[] = {
        {"direct, output last", "direct", kOutputLast, true, true},
        {"direct, output last, encoding off", "direct", kOutputLast, false, true},
        {"direct, output run on", "direct", kOutputRunOn, true, false},
        {"direct, output run on by padding", "direct", "cat > %dx%-6d", true, true},  // "640x360   "
        {"egl", "egl", kOutputLast, true, false},
        {"egl, encoding off", "egl", kOutputLast, false, false},
        {"glfw", "glfw", kOutputLast, true, false},
        {"glfw, output run on", "glfw", kOutputRunOn, true, false},
    };
    struct Refusal {
        const char* name;
        std::string density, mach;
        std::string reason_has;
        Mutation more = nullptr;  // further changes to the case
        // True only for the clash of two snapshots, which is checked whatever the renderer or
        // command.
        bool always = false;      // refused for every run: no video's check
    };
    const Refusal refusals[] = {
        {"a folder", "density.mp4", d + "/real", "fields_to_rasterize.mach.output ('" + d + "/real') is the folder"},
        {"the encoder's standard output", "-", "mach.mp4", "fields_to_rasterize.density.output is '-'"},
        {"a name ending in a slash", "videos/", "mach.mp4", "fields_to_rasterize.density.output ('videos/') ends in '/'"},
        {"a path under a file", d + "/plain/x.mp4", "mach.mp4",
         "fields_to_rasterize.density.output ('" + d + "/plain/x.mp4') lies under " + d + "/plain, which is a file"},
        {"a folder that cannot be written", "density.mp4", d + "/locked/mach.mp4",
         "fields_to_rasterize.mach.output ('" + d + "/locked/mach.mp4') cannot be written: the folder " + d +
             "/locked is not writable"},
        {"a file that cannot be written", d + "/old.mp4", "mach.mp4",
         "fields_to_rasterize.density.output ('" + d + "/old.mp4') cannot be written: the file " + d +
             "/old.mp4 is not writable"},
        {"two videos in one file", "x.mp4", "./x.mp4",
         "fields_to_rasterize.density.output ('x.mp4') and fields_to_rasterize.mach.output ('./x.mp4') name one file"},
        {"a video that is a snapshot", "../Results/wedge_20", "mach.mp4",
         "fields_to_rasterize.density.output ('../Results/wedge_20') is the snapshot file of the event "
         "capture_events.first"},
        {"two events that write one snapshot", "density.mp4", "mach.mp4",
         "the events events.export_early and capture_events.first both write the snapshot file",
         [](YAML::Node& doc) { doc["capture_events"]["first"]["time"] = 10; }, true},
    };
    fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    // Owner read only, so the mode-bits scope makes the file unwritable.
    fs::permissions(dir / "old.mp4", fs::perms::owner_read);
    {
        const ModeBitsApply mode_bits(dir);
        // Where mode bits cannot be made to hold, the "not writable" refusals are skipped; all
        // other refusals still run.
        const bool modes_hold = mode_bits.unavailable().empty();
        for (const Run& run : runs) {
            for (const Refusal& refusal : refusals) {
                SCOPED_TRACE(std::string(run.name) + ": " + refusal.name);
                if (!modes_hold && refusal.reason_has.find("not writable") != std::string::npos) continue;
                const auto path = mutated_copy("case_wedge.yaml", dir, [&](YAML::Node& doc) {
                    doc["fields_to_rasterize"]["density"]["output"] = refusal.density;
                    doc["fields_to_rasterize"]["mach"]["output"] = refusal.mach;
                    if (refusal.more) refusal.more(doc);
                });
                auto log = runtime_logger(dir);
                auto settings = settings_for(dir, log, run.renderer, run.args, run.encoding);
                const auto load = [&] {
                    quietly([&] { return std::make_unique<Config>(settings, path.string(), log); });
                };
                // Runs that write no video file must load, unless the refusal is one that holds
                // for every run.
                if (!run.checked && !refusal.always) {
                    EXPECT_NO_THROW(load());
                    continue;
                }
                expect_load_refused(load, "case", path.string(), "Output files", refusal.reason_has);
            }
        }
    }
    fs::permissions(dir / "locked", fs::perms::owner_all);
}

// A 1-D case renders nothing, so it writes no video whatever its fields'
// outputs name, and they are not checked; its snapshots are.
TEST(OutputFiles, AOneDimensionalCaseWritesNoVideoSoItsOutputsAreNotChecked)
{
    namespace fs = std::filesystem;
    const TempDir scratch;
    const fs::path dir = fs::canonical(scratch.path());
    // A folder named like the snapshot the export event at 100 writes under real/snap_.
    fs::create_directories(dir / "real" / "snap_100");
    write_text(dir / "plain", "a file where a folder would be");
    const std::string d = dir.string();
    struct Case {
        const char* name;
        std::string output;
        std::string reason_has;  // empty: loads
        Mutation more = nullptr;
    };
    const Case cases[] = {
        {"the encoder's standard output", "-", ""},
        {"an empty name", "", ""},
        {"a folder", d + "/real", ""},
        {"a path under a file", d + "/plain/x.mp4", ""},
        {"the file of a snapshot", "../Results/pulse_100", ""},
        {"a snapshot that is a folder", "-",
         "the snapshot file of the event events.export_a, '" + d + "/real/snap_100' (output.path followed by its "
         "time), is the folder " + d + "/real/snap_100, not a file",
         [d](YAML::Node& doc) { doc["output"]["path"] = d + "/real/snap_"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = mutated_copy("case_pulse.yaml", dir, [&](YAML::Node& doc) {
            // A whole field entry is written in, so the 1-D case rasterises density with the
            // output under test.
            YAML::Node field;
            field["output"] = c.output;
            field["min"] = 0.0;
            field["max"] = 1.0;
            field["id"] = 1;
            field["autoset"] = false;
            doc["fields_to_rasterize"]["density"] = field;
            if (c.more) c.more(doc);
        });
        auto log = runtime_logger(dir);
        auto settings = settings_for(dir, log, "direct");
        // Settings that do write video files: a load here shows the 1-D case skipped the checks,
        // not the settings.
        ASSERT_TRUE(settings->writes_video_files);
        const auto load = [&] {
            return quietly([&] { return std::make_unique<Config>(settings, path.string(), log); });
        };
        if (c.reason_has.empty()) {
            std::unique_ptr<Config> config;
            ASSERT_NO_THROW(config = load());
            // The load is also checked to be a 1-D case, so the case file really took the path
            // that writes no video.
            ASSERT_EQ(config->type, Solver1D);
            continue;
        }
        expect_load_refused(load, "case", path.string(), "Output files", c.reason_has);
    }
}

// A NUL byte in a settings or case file is refused before the YAML reader
// sees it (which would read one outside quotes as a backslash: "a<NUL>n" as a
// line break), naming its line and column and the key of its line, where a
// key holds the line. At the first bytes it is no sign of UTF-16 or UTF-32.
TEST(NulByte, RefusedByItsLineColumnAndKey)
{
    struct File {
        std::string kind;
        std::string fixture;
        std::size_t line;
        std::string indent, key, value, parent;
    };
    // The fixture line of each key, with its indent, value and the key's parent as the error
    // prints it.
    const File files[] = {
        {"settings", "settings.yaml", 24, "    ", "logging_folder", "logs/", "runtime.logging."},
        {"case", "case_wedge.yaml", 65, "    ", "output", "mach.mp4", "fields_to_rasterize.mach."},
    };
    const TempDir scratch;
    for (const File& f : files) {
        std::ifstream in(fixture(f.fixture), std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        // NUL places off the entries, which name no key, plus one set per file inside the line of
        // the named key.
        std::vector<NulInFile> files = nulsOffTheEntries(text, "");
        for (const NulPlace& place : nulPlaces(f.indent, f.key, f.value, f.parent))
            files.push_back({place.name, withLine(text, f.line, place.line), f.line, place.column, place.entry});
        for (const NulInFile& place : files) {
            SCOPED_TRACE(f.kind + " file, " + place.name);
            const auto path = scratch.path() / ("nul_" + f.fixture);
            write_text(path, place.text);
            auto log = runtime_logger(scratch.path());
            std::string error;
            try {
                if (f.kind == "settings") {
                    quietly([&] { return std::make_shared<SettingsConfig>(path.string(), log); });
                } else {
                    auto settings = settings_in(scratch.path(), log);
                    quietly([&] { return std::make_unique<Config>(settings, path.string(), log); });
                }
                // ADD_FAILURE does not stop the test, so the checks below still run on an empty
                // error.
                ADD_FAILURE() << "the load should fail";
            } catch (const std::runtime_error& e) {
                error = e.what();
            }
            // The step is "The file", and the reason gives the line, column and key of the NUL.
            expect_load_error(error, f.kind, path.string(), "The file",
                              "a NUL character (\\0) on line " + std::to_string(place.line) + " at column " +
                                  std::to_string(place.column) + place.entry + ": ");
            // The message shows the NUL as "\0" and must hold no raw NUL byte; shownNul prints it
            // readably on failure.
            EXPECT_EQ(error.find('\0'), std::string::npos) << shownNul(error);
        }
    }
}

// A file in UTF-16 or UTF-32 (told by a byte order mark, or by where its zero
// bytes lie) holds zero bytes in every ASCII character: it loads as before,
// also with other characters past its first line (on it: file_text_test.cpp),
// and a NUL character in it is refused like a NUL byte in UTF-8, by the line
// and column of the character, also where it is the first or second.
TEST(NulByte, FilesInUtf16AndUtf32LoadAndANulCharacterInThemIsRefused)
{
    struct Encoding {
        const char* name;
        Utf utf;
        bool bom;
    };
    const Encoding encodings[] = {
        {"UTF-16LE with a byte order mark", kUtf16Le, true},
        {"UTF-16BE", kUtf16Be, false},
        {"UTF-32LE", kUtf32Le, false},
        {"UTF-32BE with a byte order mark", kUtf32Be, true},
        {"UTF-8 with a byte order mark", kUtf8, true},
    };
    // The byte order mark, when used, is written before the encoded text.
    const auto encoded = [](const Encoding& e, const std::string& text) {
        return (e.bom ? e.utf.bom : "") + config_test::encoded(text, e.utf);
    };
    std::ifstream in(fixture("settings.yaml"), std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const TempDir scratch;
    const auto path = scratch.path() / "settings.yaml";
    for (const Encoding& e : encodings) {
        SCOPED_TRACE(e.name);
        auto log = runtime_logger(scratch.path());
        // Each encoding loads the fixture as it stands and with a trailing comment holding a
        // non-ASCII letter.
        for (const char* more : {"", "# \u03b3 = 1.4\n"}) {
            write_text(path, encoded(e, text + more));
            std::shared_ptr<SettingsConfig> loaded;
            EXPECT_NO_THROW(loaded = quietly([&] { return std::make_shared<SettingsConfig>(path.string(), log); }));
            if (loaded) {
                // "logs/" is the fixture's logging folder, so an equal value shows the file was
                // decoded right.
                EXPECT_EQ(loaded->log_path, "logs/");
            }
        }
        std::vector<NulInFile> files = nulsOffTheEntries(text, "");
        files.push_back({"a key", withLine(text, 24, std::string("    logg") + '\0' + "ing_folder: logs/"), 24, 9,
                         " in the key runtime.logging.logg\\0ing_folder"});
        for (const NulInFile& place : files) {
            SCOPED_TRACE(place.name);
            // FF FE followed by a NUL character is the byte order mark of UTF-32LE.
            if (e.utf.unit == 2 && !e.utf.big_endian && e.bom && place.text[0] == '\0') continue;
            write_text(path, encoded(e, place.text));
            const auto load = [&] { quietly([&] { return std::make_shared<SettingsConfig>(path.string(), log); }); };
            expect_load_refused(load, "settings", path.string(), "The file",
                                "a NUL character (\\0) on line " + std::to_string(place.line) + " at column " +
                                    std::to_string(place.column) + place.entry + ": ");
        }
    }
}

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
    // A copy of the loaded case, to compare against after each refused update.
    const Config before = *config;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each update file is case_update.yaml with one refused value.
        const auto path = mutated_copy("case_update.yaml", dir, c.mutate);
        try {
            config->update(path.string());
            ADD_FAILURE() << "the update should be refused";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason_has), std::string::npos) << e.what();
        }
        // Three of the values the updates touch must be as before the refused update.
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
    // Each case sets one bad key in the settings fixture and expects the step and key it fails on.
    const Case cases[] = {
        {"no steps per frame", [](YAML::Node& d) { d["commands"]["runs_per_frame"] = 0; }, "Command buffer pre-config",
         "commands.runs_per_frame = 0"},
        {"negative steps per frame", [](YAML::Node& d) { d["commands"]["runs_per_frame"] = -3; },
         "Command buffer pre-config", "commands.runs_per_frame = -3"},
        {"window of zero width", [](YAML::Node& d) { d["rendering"]["render_window"]["x"] = 0; },
         "Render window dimensions", "0 x 720 (rendering.render_window.x, .y)"},
        {"window of negative width", [](YAML::Node& d) { d["rendering"]["render_window"]["x"] = -5; },
         "Render window dimensions", "rendering.render_window.x = -5 is not a whole number from 0 to 4294967295"},
        {"window a trillion pixels high", [](YAML::Node& d) { d["rendering"]["render_window"]["y"] = 1000000000000ll; },
         "Render window dimensions", "rendering.render_window.y = 1000000000000 is not a whole number"},
        {"NaN colour limit", [](YAML::Node& d) { d["commands"]["screen_limits_x"] = ".nan"; },
         "Command buffer pre-config", "commands.screen_limits_x = nan"},
        {"infinite colour limit", [](YAML::Node& d) { d["commands"]["screen_limits_y"] = ".inf"; },
         "Command buffer pre-config", "commands.screen_limits_y = inf"},
        {"negative buffer size", [](YAML::Node& d) { d["solver"]["buffering"]["buffer_size"] = -1; },
         "Memory configuration", "solver.buffering.buffer_size = -1"},
        {"steps per frame beyond its type", [](YAML::Node& d) { d["commands"]["runs_per_frame"] = 4294967316ll; },
         "Command buffer pre-config", "commands.runs_per_frame = 4294967316 is not a whole number"},
        // Field indices run from -1 (none) to 6.
        {"field index a thousand", [](YAML::Node& d) { d["commands"]["selected_field"] = "1e3"; },
         "Command buffer pre-config", "commands.selected_field = 1000 is not a field index (-1 to 6)"},
        {"field index one past the last", [](YAML::Node& d) { d["commands"]["selected_field"] = 7; },
         "Command buffer pre-config", "commands.selected_field = 7 is not a field index (-1 to 6)"},
        {"field index below none", [](YAML::Node& d) { d["commands"]["selected_field"] = -2; },
         "Command buffer pre-config", "commands.selected_field = -2 is not a field index (-1 to 6)"},
        // A NUL in a path ends it for the system: another file than the one named.
        {"NUL in a shader path",
         [](YAML::Node& d) { d["runtime"]["rendering"]["compute_shader"] = std::string("shaders/c\0.glsl", 15); },
         "The file", "runtime.rendering.compute_shader = \"shaders/c\\0.glsl\" holds a NUL character (\\0)"},
        {"NUL in the logging folder",
         [](YAML::Node& d) { d["runtime"]["logging"]["logging_folder"] = std::string("logs\0/", 6); }, "The file",
         "runtime.logging.logging_folder = \"logs\\0/\" holds a NUL character"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir scratch;
        const std::filesystem::path& dir = scratch.path();
        const auto path = mutated_copy("settings.yaml", dir, c.mutate);
        auto log = runtime_logger(dir);
        const auto load = [&] { quietly([&] { return std::make_unique<SettingsConfig>(path.string(), log); }); };
        // Each case gets its own scratch folder, so the Runtime.log checked below is this case's
        // only.
        expect_load_refused(load, "settings", path.string(), c.failing_step, c.reason_has);
        expect_failed_step(read_lines(dir / "Runtime.log"), c.failing_step, c.reason_has);
    }
}

// The two ends of the field indices load: -1 (no field) and 6 (the last plane).
TEST(SettingsInput, FieldIndexFromNoneToTheLastPlaneLoads)
{
    // -1 and 6 are both ends of the allowed field indices and must load as given.
    for (const int field : {-1, 6}) {
        SCOPED_TRACE(field);
        const TempDir scratch;
        const auto path =
            mutated_copy("settings.yaml", scratch.path(), [&](YAML::Node& d) { d["commands"]["selected_field"] = field; });
        auto log = runtime_logger(scratch.path());
        const auto settings = quietly([&] { return std::make_unique<SettingsConfig>(path.string(), log); });
        EXPECT_EQ(settings->selected_field, field);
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
        {"window of negative width", [](YAML::Node& d) { d["runtime"]["rendering"]["render_window"]["x"] = -5; },
         "runtime.rendering.render_window.x = -5 is not a whole number from 0 to 4294967295"},
        {"window a trillion pixels wide",
         [](YAML::Node& d) { d["runtime"]["rendering"]["render_window"]["x"] = 1000000000000ll; },
         "runtime.rendering.render_window.x = 1000000000000 is not a whole number"},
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
        // RenderConfig reads the renderer section of a settings file and takes no logger.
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
            // Besides the reason, the message must name the file it came from.
            EXPECT_NE(what.find(path.string()), std::string::npos) << what;
        }
    }
}

// A key given twice in one mapping: every reader refuses the file, naming
// the key and both lines (the YAML reader would keep the first silently).
TEST(RepeatedKey, RefusedNamingTheKeyAndItsLines)
{
    struct Case {
        const char* name;
        const char* fixture;
        const char* after;   // the repeated line goes right after this one
        const char* repeat;  // the line given again, with another value
        const char* reason_has;
    };
    const Case cases[] = {
        {"gas property", "case_wedge.yaml", "  gamma: 1.4\n", "  gamma: 1.67\n",
         "physics.gamma is given twice, on lines 12 and 13"},
        {"top-level key", "case_wedge.yaml", "v_inf_x: 2.0\n", "v_inf_x: 3.0\n",
         "v_inf_x is given twice, on lines 35 and 36"},
        {"entry of a list section", "case_wedge.yaml", "    time: 300\n", "    time: 30\n",
         "events.EXT.time is given twice"},
        {"settings key", "settings.yaml", "  runs_per_frame: 20\n", "  runs_per_frame: 2\n",
         "commands.runs_per_frame is given twice, on lines 40 and 41"},
        {"key given three times", "case_wedge.yaml", "  gamma: 1.4\n", "  gamma: 1.67\n  gamma: 1.3\n",
         "physics.gamma is given 3 times, on lines 12, 13 and 14: give it once"},
        {"key given four times", "settings.yaml", "  runs_per_frame: 20\n",
         "  runs_per_frame: 2\n  runs_per_frame: 3\n  runs_per_frame: 4\n",
         "commands.runs_per_frame is given 4 times, on lines 40, 41, 42 and 43: give it once"},
        {"one line of a flow mapping", "case_wedge.yaml", "v_inf_x: 2.0\n", "lists: {a: 1, a: 2, a: 3}\n",
         "lists.a is given 3 times, on line 36: give it once"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir scratch;
        const std::filesystem::path& dir = scratch.path();
        std::string text;
        {
            std::ifstream in(fixture(c.fixture), std::ios::binary);
            text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        const std::size_t at = text.find(c.after);
        ASSERT_NE(at, std::string::npos);
        // Three and four repeats come as one insertion of several lines, giving one line each.
        text.insert(at + std::strlen(c.after), c.repeat);
        const auto path = dir / c.fixture;
        write_text(path, text);

        // Every reader of the file's kind must refuse it with the same reason.
        std::vector<std::function<void()>> readers;
        auto log = runtime_logger(dir);
        std::shared_ptr<SettingsConfig> settings;
        // A settings file is read by the settings reader and by the renderer section's reader; a
        // case file by the main and the launcher's reader.
        if (std::string(c.fixture) == "settings.yaml") {
            readers.push_back([&] { quietly([&] { return std::make_unique<SettingsConfig>(path.string(), log); }); });
            readers.push_back([&] { quietly([&] { return std::make_unique<RenderConfig>(path.string()); }); });
        } else {
            settings = settings_in(dir, log);
            readers.push_back([&] { quietly([&] { return std::make_unique<Config>(settings, path.string(), log); }); });
            readers.push_back(
                [&] { quietly([&] { return Config(std::shared_ptr<SettingsConfig>(), path.string().c_str(), true); }); });
        }
        for (const auto& read : readers) {
            try {
                read();
                ADD_FAILURE() << "the file should be refused";
            } catch (const std::runtime_error& e) {
                EXPECT_NE(std::string(e.what()).find(c.reason_has), std::string::npos) << e.what();
            }
        }
    }
}

}  // namespace
