#pragma once
// Fixture files of the configuration tests, and one-key mutations of them.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <spdlog/spdlog.h>
#include <yaml-cpp/yaml.h>

#include "config/SettingsConfig.h"
#include "config/logger.h"
#include "test_files.h"

namespace config_test {

inline std::filesystem::path fixture(const std::string& name)
{
    return std::filesystem::path(CONFIG_FIXTURE_DIR) / name;
}

using Mutation = std::function<void(YAML::Node&)>;

// Writes `fixture_name`, changed by `mutate`, into `dir` and returns its path.
inline std::filesystem::path mutated_copy(const std::string& fixture_name, const std::filesystem::path& dir,
                                          const Mutation& mutate)
{
    YAML::Node doc = YAML::LoadFile(fixture(fixture_name).string());
    if (mutate) mutate(doc);
    YAML::Emitter out;
    out << doc;
    const auto path = dir / ("mutated_" + fixture_name);
    write_text(path, std::string(out.c_str()) + "\n");
    return path;
}

// The runtime logger of a test: level and message only, one line each.
inline std::shared_ptr<spdlog::logger> runtime_logger(const std::filesystem::path& dir)
{
    auto log = make_file_logger("rl", (dir / "Runtime.log").string(), true);
    log->set_pattern("[%l] %v");
    return log;
}

// Runs `make` with standard output captured and dropped (the readers print),
// also when it throws.
template <class Make>
auto quietly(Make&& make)
{
    ::testing::internal::CaptureStdout();
    try {
        auto result = make();
        ::testing::internal::GetCapturedStdout();
        return result;
    } catch (...) {
        ::testing::internal::GetCapturedStdout();
        throw;
    }
}

// The settings fixture, its case-file log going into `dir`.
inline std::shared_ptr<SettingsConfig> settings_in(const std::filesystem::path& dir,
                                                   const std::shared_ptr<spdlog::logger>& log)
{
    auto settings = quietly([&] { return std::make_shared<SettingsConfig>(fixture("settings.yaml").string(), log); });
    settings->log_path = dir.string() + "/";
    return settings;
}

// The last line of a failed load's log names `failing_step` and a reason
// holding `reason_has`.
inline void expect_failed_step(const std::vector<std::string>& lines, const std::string& failing_step,
                               const std::string& reason_has)
{
    ASSERT_FALSE(lines.empty());
    const std::string prefix = "[error] " + failing_step + " could not be loaded. Reason: ";
    EXPECT_EQ(lines.back().rfind(prefix, 0), 0u) << lines.back();
    EXPECT_NE(lines.back().find(reason_has, prefix.size()), std::string::npos) << lines.back();
}

// The raised load error: the fixed text, then the file, the failed step and
// the reason, as the log has them.
inline void expect_load_error(const std::string& what, const std::string& kind, const std::string& path,
                              const std::string& failing_step, const std::string& reason_has)
{
    const std::string start =
        "Error loading settings. In the " + kind + " file " + path + ": " + failing_step + " could not be loaded. Reason: ";
    EXPECT_EQ(what.rfind(start, 0), 0u) << what;
    EXPECT_NE(what.find(reason_has, start.size()), std::string::npos) << what;
}

// Runs `load`, which must throw std::runtime_error; its message is checked as
// expect_load_error checks it.
template <class Load>
void expect_load_refused(Load&& load, const std::string& kind, const std::string& path,
                         const std::string& failing_step, const std::string& reason_has)
{
    try {
        load();
        ADD_FAILURE() << "the load should fail";
    } catch (const std::runtime_error& e) {
        expect_load_error(e.what(), kind, path, failing_step, reason_has);
    }
}

inline int count_lines(const std::vector<std::string>& lines, const std::string& line)
{
    int n = 0;
    for (const auto& l : lines) n += (l == line);
    return n;
}

}  // namespace config_test
