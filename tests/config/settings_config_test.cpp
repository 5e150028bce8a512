/*
 * Tests SettingsConfig against a complete settings fixture and against one-key mutations of it.
 * Each test gives the constructor a logger that writes Runtime.log in a scratch directory,
 * captures stdout around the construction, and then reads that log. A complete file must fill
 * every field and produce an exact sequence of info lines. Each mutation either loads and passes
 * an optional check, or throws a runtime_error naming the failing step and reason;
 * expect_load_error and expect_failed_step check this in the message and in the log. Warnings
 * beyond those a case lists fail the test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "config/SettingsConfig.h"
#include "fixtures.h"

namespace {

using namespace config_test;


TEST(SettingsConfig, LoadsEveryKeyOfACompleteFile)
{
    const TempDir scratch;
    const std::filesystem::path& dir = scratch.path();
    auto log = runtime_logger(dir);
    ::testing::internal::CaptureStdout();
    // The complete fixture is read in place, because this test changes no key.
    const SettingsConfig s(fixture("settings.yaml").string(), log);
    const std::string out = ::testing::internal::GetCapturedStdout();

    EXPECT_EQ(s.sim_threads.x, 16u);
    EXPECT_EQ(s.sim_threads.y, 8u);
    EXPECT_EQ(s.sim_threads.z, 1u);
    EXPECT_TRUE(s.verbose_output);
    EXPECT_EQ(s.precision_modes[DRAMType], float32_4);
    EXPECT_EQ(s.precision_modes[RegisterType], float_64);
    EXPECT_EQ(s.precision_modes[ComputeType], float_32);
    EXPECT_EQ(s.dims.screen.x, 1280u);
    EXPECT_EQ(s.dims.screen.y, 720u);
    EXPECT_EQ(s.dims.screen.z, 1u);
    EXPECT_FALSE(s.kernel_debug);
    EXPECT_TRUE(s.autoset);
    EXPECT_TRUE(s.execute);
    EXPECT_EQ(s.screen_limits_x, 1.25f);
    EXPECT_EQ(s.screen_limits_y, -0.5f);
    EXPECT_EQ(s.selected_field, 3);
    EXPECT_EQ(s.runs_per_frame, 20);
    EXPECT_EQ(s.mode, Host);
    EXPECT_EQ(s.buffer_types[0], HostGeneric);
    EXPECT_EQ(s.buffer_types[1], HostPinned);
    EXPECT_EQ(s.buffer_types[2], DevicePure);
    EXPECT_EQ(s.buffer_types[3], DeviceAsync);
    EXPECT_EQ(s.bufferingMode, compressed);
    EXPECT_EQ(s.bufferingSize, 8);
    EXPECT_EQ(s.n_dist, 49);
    EXPECT_EQ(s.n_fields, 6);
    EXPECT_EQ(s.contextProvider, EGL);
    EXPECT_EQ(s.compute_shader_path, "shaders/compute.glsl");
    EXPECT_EQ(s.vertex_shader_path, "shaders/vertex.glsl");
    EXPECT_EQ(s.fragment_shader_path, "shaders/fragment.glsl");
    EXPECT_EQ(s.logging_level, 2);
    EXPECT_EQ(s.solver_log, "solver.log");
    EXPECT_EQ(s.memory_log, "memory.log");
    EXPECT_EQ(s.log_path, "logs/");
    EXPECT_FALSE(s.DEBUG_SYMBOLS);
    EXPECT_TRUE(s.applied);
    // The object keeps the very logger it was given: the two pointers compare equal.
    EXPECT_EQ(s.logger, log);

    // The log must hold exactly these lines in this order. With DEBUG_MODE off in the fixture, the
    // debugging notice is logged at info level.
    EXPECT_EQ(read_lines(dir / "Runtime.log"),
              (std::vector<std::string>{
                  "[info] Loading Settings",
                  "[info] Loading Thread Configuration",
                  "[info] Thread Configuration loaded: x=16, y=8, z=1",
                  "[info] Loading Verbose Configuration",
                  "[info] Loading FP Precision",
                  "[info] Loaded Precision : double",
                  "[info] Debugging is not Enabled: the step kernels do not assert on NaN or infinite populations.",
                  "[info] Done!",
              }));
    // Only the short progress note goes to stdout; the details go to the log.
    EXPECT_EQ(out, "Loading Settings...Done!\n");
}

TEST(SettingsConfig, KeepsItsOwnShareOfTheLogger)
{
    const TempDir scratch;
    const std::filesystem::path& dir = scratch.path();
    auto log = runtime_logger(dir);
    ::testing::internal::CaptureStdout();
    SettingsConfig s(fixture("settings.yaml").string(), log);
    ::testing::internal::GetCapturedStdout();
    // Emptying the caller's pointer must leave the object's own share alive, so logging through it
    // afterwards still works.
    log.reset();  // the caller's owner is emptied
    ASSERT_NE(s.logger, nullptr);
    s.logger->info("still usable");
}

// One-key changes of the complete file.
struct SettingsCase {
    // A failing case names the step that must fail and a phrase of its reason. A loading case may
    // list log-line prefixes and a check to run on the loaded object.
    std::string name;
    Mutation mutate;
    std::string failing_step;  // empty: the file loads
    std::string reason_has;    // part of the reason of a failing step
    std::vector<std::string> log_lines;  // lines the log must hold
    // Optional; a null check skips the extra assertions.
    std::function<void(const SettingsConfig&)> check;
};

// Copies of YAML::Node refer to the same node, so removing through the by-value parameter edits
// the caller's document.
void remove_key(YAML::Node parent, const std::string& key) { parent.remove(key); }

class SettingsMutation : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(SettingsMutation, LoadsOrFailsAtItsStep)
{
    const SettingsCase& c = GetParam();
    const TempDir scratch;
    const std::filesystem::path& dir = scratch.path();
    const auto path = mutated_copy("settings.yaml", dir, c.mutate);
    auto log = runtime_logger(dir);

    ::testing::internal::CaptureStdout();
    // Every path releases the stdout capture before FAIL(). FAIL() returns from the test body, and
    // a capture left running would swallow later output.
    if (c.failing_step.empty()) {
        std::unique_ptr<SettingsConfig> s;
        try {
            // The object is built on the heap so it outlives the try block and can be handed to
            // the check.
            s = std::make_unique<SettingsConfig>(path.string(), log);
        } catch (const std::exception& e) {
            ::testing::internal::GetCapturedStdout();
            FAIL() << "unexpected failure: " << e.what();
        }
        ::testing::internal::GetCapturedStdout();
        // The pointer is set here, since a throw would already have ended the test at FAIL().
        if (c.check) c.check(*s);
    } else {
        try {
            SettingsConfig s(path.string(), log);
            ::testing::internal::GetCapturedStdout();
            FAIL() << "the load should fail at " << c.failing_step;
        } catch (const std::runtime_error& e) {
            ::testing::internal::GetCapturedStdout();
            // The thrown message must name the settings file, its path, the step and the reason
            // phrase; the next line checks the same step and reason in the log.
            expect_load_error(e.what(), "settings", path.string(), c.failing_step, c.reason_has);
        }
        expect_failed_step(read_lines(dir / "Runtime.log"), c.failing_step, c.reason_has);
    }
    const auto lines = read_lines(dir / "Runtime.log");
    for (const auto& expected : c.log_lines) {
        bool found = false;
        // Each expected entry is a prefix, so a warning's reason text after "Reason: " need not be
        // spelled out.
        for (const auto& l : lines) found = found || l.rfind(expected, 0) == 0;
        EXPECT_TRUE(found) << "missing log line: " << expected;
    }
    // No other warnings than the expected ones.
    auto other_warnings = [](const std::vector<std::string>& ls) {
        int n = 0;
        // Lines starting "[warning] Debugging" are left out of both counts, so DebugEnabled's
        // notice is neither counted as extra nor required. For example, NoPrecision lists one
        // warning, so its log may hold exactly one warning of the other kind.
        for (const auto& l : ls) n += l.rfind("[warning]", 0) == 0 && l.rfind("[warning] Debugging", 0) != 0;
        return n;
    };
    EXPECT_EQ(other_warnings(lines), other_warnings(c.log_lines));
}

// Each entry gives a name, a mutation, the failing step, a reason phrase, required log prefixes
// and a check. An empty reason, as in MissingTopLevelRendering, accepts any reason for that step.
// The accepted words in a refusal are listed in byte order, with capitals before lower case.
// ThreadAxisAbove32Bits uses 2^32 + 1, and the reason must quote it whole.
const std::vector<SettingsCase> kSettingsCases = {
    {"MissingRunsPerFrame", [](YAML::Node& d) { remove_key(d["commands"], "runs_per_frame"); },
     "Command buffer pre-config", "runs_per_frame", {}, nullptr},
    {"MissingTopLevelRendering", [](YAML::Node& d) { d.remove("rendering"); }, "Render window dimensions", "", {},
     nullptr},
    {"MissingMemoryMode", [](YAML::Node& d) { remove_key(d["memory"], "mode"); }, "Memory configuration", "mode",
     {}, nullptr},
    {"MissingBufferSize", [](YAML::Node& d) { remove_key(d["solver"]["buffering"], "buffer_size"); },
     "Memory configuration", "buffer_size", {}, nullptr},
    {"FieldsNotANumber", [](YAML::Node& d) { d["lattice"]["fields"] = "six"; }, "Lattice properties",
     "bad conversion", {}, nullptr},
    {"MissingFragmentShader", [](YAML::Node& d) { remove_key(d["runtime"]["rendering"], "fragment_shader"); },
     "Rendering configuration", "fragment_shader", {}, nullptr},
    {"MissingLoggingFolder", [](YAML::Node& d) { remove_key(d["runtime"]["logging"], "logging_folder"); },
     "Logging parameters", "logging_folder", {}, nullptr},
    {"MissingDebugMode", [](YAML::Node& d) { d.remove("DEBUG_MODE"); }, "Debug mode flag", "DEBUG_MODE", {},
     nullptr},
    {"DebugModeNotABool", [](YAML::Node& d) { d["DEBUG_MODE"] = "sometimes"; }, "Debug mode flag",
     "bad conversion", {}, nullptr},
    {"NoVerboseOutput", [](YAML::Node& d) { remove_key(d["runtime"], "verbose_output"); }, "", "",
     {"[warning] Verbose config not found. Defaulting to False. Reason: "},
     [](const SettingsConfig& s) { EXPECT_FALSE(s.verbose_output); }},
    {"NoPrecision", [](YAML::Node& d) { remove_key(d["runtime"], "precision"); }, "", "",
     {"[warning] Loading FP Precision Failed. Defaulting to FP32. Reason: "},
     [](const SettingsConfig& s) {
         // Without the precision section, the register and compute types fall back to float_32
         // while the DRAM type keeps the float32_4 seen in the complete file.
         EXPECT_EQ(s.precision_modes[DRAMType], float32_4);
         EXPECT_EQ(s.precision_modes[RegisterType], float_32);
         EXPECT_EQ(s.precision_modes[ComputeType], float_32);
     }},
    // A word that its map does not hold is refused, naming the key, the word
    // and the accepted words; it used to load silently as the map's first enumerator.
    {"UnknownRegisterPrecision", [](YAML::Node& d) { d["runtime"]["precision"]["register"] = "quadruple"; },
     "FP Precision",
     "runtime.precision.register: \"quadruple\" is not one of the accepted words (double, double4_16a, "
     "double4_32a, float, float4, float4_32a, float_16, float_32, float_64, half)",
     {}, nullptr},
    {"UnknownRenderer", [](YAML::Node& d) { d["runtime"]["rendering"]["renderer"] = "dirct"; },
     "Rendering configuration",
     "runtime.rendering.renderer: \"dirct\" is not one of the accepted words (DIRECT, EGL, GLFW, direct, egl, glfw)",
     {}, nullptr},
    {"UnknownMemoryMode", [](YAML::Node& d) { d["memory"]["mode"] = "GPU"; }, "Memory configuration",
     "memory.mode: \"GPU\" is not one of the accepted words (Device, DeviceAsync, DevicePure, Host, HostGeneric, "
     "HostPinned, Shared, device, host, shared)",
     {}, nullptr},
    {"UnknownBufferWord", [](YAML::Node& d) { d["memory"]["buffers"]["host"]["distributions"] = "hostpinned"; },
     "Memory configuration", "memory.buffers.host.distributions: \"hostpinned\" is not one of", {}, nullptr},
    {"UnknownBufferingMode", [](YAML::Node& d) { d["solver"]["buffering"]["mode"] = "staged"; },
     "Memory configuration",
     "solver.buffering.mode: \"staged\" is not one of the accepted words (compressed, full)", {}, nullptr},
    {"LowerCaseRendererWordsAreAccepted", [](YAML::Node& d) { d["runtime"]["rendering"]["renderer"] = "egl"; }, "",
     "", {}, [](const SettingsConfig& s) { EXPECT_EQ(s.contextProvider, EGL); }},
    {"DirectRenderer", [](YAML::Node& d) { d["runtime"]["rendering"]["renderer"] = "direct"; }, "", "", {},
     [](const SettingsConfig& s) { EXPECT_EQ(s.contextProvider, DIRECT); }},
    {"ModeWordAsBufferWord", [](YAML::Node& d) { d["memory"]["buffers"]["device"]["fields"] = "Device"; }, "", "",
     {}, [](const SettingsConfig& s) { EXPECT_EQ(s.buffer_types[2], HostPinned); }},
    {"DebugEnabled", [](YAML::Node& d) { d["DEBUG_MODE"] = true; }, "", "",
     {"[warning] Debugging is  Enabled. Beware - will impact performance"},
     [](const SettingsConfig& s) { EXPECT_TRUE(s.DEBUG_SYMBOLS); }},
    // The thread block must be usable by a launch.
    {"ThreadAxisZero", [](YAML::Node& d) { d["runtime"]["thread_config"]["x"] = 0; }, "Thread Configuration",
     "runtime.thread_config.x = 0", {}, nullptr},
    {"ThreadAxisNegative", [](YAML::Node& d) { d["runtime"]["thread_config"]["y"] = -4; }, "Thread Configuration",
     "runtime.thread_config.y = -4", {}, nullptr},
    {"ThreadAxisAbove32Bits", [](YAML::Node& d) { d["runtime"]["thread_config"]["z"] = 4294967297LL; },
     "Thread Configuration", "runtime.thread_config.z = 4294967297", {}, nullptr},
    {"ThreadBlockTooLarge",
     [](YAML::Node& d) {
         // 32 × 32 × 2 = 2048 threads, a block that is refused; the reason must quote that
         // product.
         d["runtime"]["thread_config"]["x"] = 32;
         d["runtime"]["thread_config"]["y"] = 32;
         d["runtime"]["thread_config"]["z"] = 2;
     },
     "Thread Configuration", "2048 threads", {}, nullptr},
    {"ThreadAxisMissing", [](YAML::Node& d) { remove_key(d["runtime"]["thread_config"], "z"); },
     "Thread Configuration", "z", {}, nullptr},
    {"ThreadBlockAtTheLimit",
     [](YAML::Node& d) {
         // 1024 × 1 × 1 = 1024 threads, with z left at the fixture's 1, is accepted. Together with
         // the 2048 case, this places the limit at 1024 or more and below 2048.
         d["runtime"]["thread_config"]["x"] = 1024;
         d["runtime"]["thread_config"]["y"] = 1;
     },
     "", "", {"[info] Thread Configuration loaded: x=1024, y=1, z=1"},
     [](const SettingsConfig& s) { EXPECT_EQ(s.sim_threads.x, 1024u); }},
};

// The name field becomes each instance's test name.
INSTANTIATE_TEST_SUITE_P(Table, SettingsMutation, ::testing::ValuesIn(kSettingsCases),
                         [](const ::testing::TestParamInfo<SettingsCase>& info) { return info.param.name; });

TEST(SettingsConfig, MissingFileFailsTheFirstStep)
{
    const TempDir scratch;
    const std::filesystem::path& dir = scratch.path();
    auto log = runtime_logger(dir);
    // The file is never created, so opening it fails at the first step.
    const std::string missing = (dir / "absent.yaml").string();
    ::testing::internal::CaptureStdout();
    EXPECT_THROW(SettingsConfig(missing, log), std::runtime_error);
    ::testing::internal::GetCapturedStdout();
    const auto lines = read_lines(dir / "Runtime.log");
    // Only the opening line and the error are logged; the error's reason quotes the path and the
    // system's error text.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "[error] The file could not be loaded. Reason: " + missing +
                            ": there is no such file (No such file or directory)");
}

}  // namespace
