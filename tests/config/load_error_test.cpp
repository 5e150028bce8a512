// The whole message of a failed load: the fixed text, the file once, the
// failed step, the reason (for a key the reader did not find: that key and the
// keys of the map that lacks it) and the log file that holds the load's lines.

#include <gtest/gtest.h>

#include <filesystem>
#include <cctype>
#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>

#include "config/Config.h"
#include "config/SettingsConfig.h"
#include "fixtures.h"

namespace {

using namespace config_test;

// Moves `key` of `map` to `misspelt`, as the last key of the map.
void rename(YAML::Node map, const std::string& key, const std::string& misspelt)
{
    // YAML::Clone copies the value before the old key is removed, so the new key keeps its own
    // node. Assigning an absent key appends it, which is why each expected key list below ends
    // with the misspelt key.
    map[misspelt] = YAML::Clone(map[key]);
    map.remove(key);
}

// One row of the table: a file written into the scratch folder and the exact part of the message
// the failed load must raise for it.
struct LoadCase {
    const char* name;
    const char* kind;  // "settings" or "case"
    // Returns the path handed to the reader, which may name a folder or nothing at all.
    std::function<std::filesystem::path(const std::filesystem::path& dir)> write;
    const char* after_the_file;  // the message between "<path>: " and " (log: <log file>)"
};

// The key lists in `after_the_file` follow the fixture's key order, with the renamed key last; a
// change to the fixture files changes these strings.
const LoadCase kLoadCases[] = {
    {"misspelt settings key", "settings",
     [](const std::filesystem::path& dir) {
         return mutated_copy("settings.yaml", dir,
                             [](YAML::Node& d) { rename(d["commands"], "runs_per_frame", "runs_per_fram"); });
     },
     "Command buffer pre-config could not be loaded. Reason: missing key \"runs_per_frame\"; the map commands has: "
     "\"kernel_debug\", \"autoset\", \"execute\", \"screen_limits_x\", \"screen_limits_y\", \"selected_field\", "
     "\"runs_per_fram\""},
    {"misspelt case key", "case",
     [](const std::filesystem::path& dir) {
         return mutated_copy("case_pulse.yaml", dir,
                             [](YAML::Node& d) { rename(d["physics"], "GasConstant", "GasConst"); });
     },
     "Physical Properties could not be loaded. Reason: missing key \"GasConstant\"; the map physics has: "
     "\"temperature\", \"gamma\", \"viscosity\", \"pressure\", \"cv\", \"GasConst\""},
    {"misspelt map", "settings",
     [](const std::filesystem::path& dir) {
         return mutated_copy("settings.yaml", dir, [](YAML::Node& d) { rename(d["runtime"], "rendering", "renderng"); });
     },
     "Rendering configuration could not be loaded. Reason: missing key \"rendering\"; the map runtime has: "
     "\"thread_config\", \"verbose_output\", \"precision\", \"logging\", \"encoding\", \"renderng\""},
    {"key left out, no key like it", "case",
     [](const std::filesystem::path& dir) {
         return mutated_copy("case_pulse.yaml", dir, [](YAML::Node& d) { d["physics"].remove("cv"); });
     },
     "Physical Properties could not be loaded. Reason: missing key \"cv\""},
    {"case file is a folder", "case",
     [](const std::filesystem::path& dir) {
         std::filesystem::create_directories(dir / "cases");
         return dir / "cases";
     },
     "The file could not be loaded. Reason: it is a folder, not a file"},
    {"no settings file", "settings", [](const std::filesystem::path& dir) { return dir / "setings.yaml"; },
     "The file could not be loaded. Reason: there is no such file (No such file or directory)"},
};

// Lets gtest print a row by its name rather than as raw bytes.
void PrintTo(const LoadCase& c, std::ostream* out) { *out << c.name; }

class LoadErrorMessage : public ::testing::TestWithParam<LoadCase> {};

TEST_P(LoadErrorMessage, NamesTheFileOnceTheReasonAndTheLog)
{
    const LoadCase& c = GetParam();
    const TempDir scratch;
    const std::filesystem::path& dir = scratch.path();
    const std::filesystem::path path = c.write(dir);
    // The logger writes dir/Runtime.log, the file the expected message names after "(log: ".
    auto log = runtime_logger(dir);
    try {
        // Settings rows load only the settings file; case rows first load the settings fixture
        // with its log_path set to `dir`, then the case file.
        if (std::string(c.kind) == "settings") {
            quietly([&] { return std::make_unique<SettingsConfig>(path.string(), log); });
        } else {
            auto settings = settings_in(dir, log);
            quietly([&] { return std::make_unique<Config>(settings, path.string(), log); });
        }
        // FAIL() is fatal and returns from the test, so the log check below runs only after a
        // throw.
        FAIL() << "the load should fail";
    } catch (const std::runtime_error& e) {
        // Exact match of the whole message: the fixed text, the kind, the path once, the step and
        // reason, then the log file.
        EXPECT_EQ(std::string(e.what()), std::string("Error loading settings. In the ") + c.kind + " file " +
                                             path.string() + ": " + c.after_the_file + " (log: " +
                                             (dir / "Runtime.log").string() + ")");
    }
    // The log named holds the failed step.
    const std::string step = c.after_the_file;
    // The step is the text before ". Reason: ", e.g. "Physical Properties could not be loaded"; it
    // must appear somewhere in the log.
    EXPECT_NE(readText(dir / "Runtime.log").find(step.substr(0, step.find(". Reason: "))), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Table, LoadErrorMessage, ::testing::ValuesIn(kLoadCases),
                         [](const ::testing::TestParamInfo<LoadCase>& info) {
                             // Non-alphanumeric characters become '_', since gtest test names take
                             // only letters, digits and underscores, e.g. "misspelt case key"
                             // becomes "misspelt_case_key".
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

}  // namespace
