// The case reader of the case launcher: the main reader's steps, unlogged.
#include <stdexcept>

#include <spdlog/spdlog.h>
#include <yaml-cpp/yaml.h>

#include "config/Config.h"
#include "config/SettingsConfig.h"
#include "config/load_steps.h"
#include "config/yaml_file.h"

Config::Config(const std::shared_ptr<SettingsConfig>& settings, const char* path, bool) : path(path)
{
    const YAML::Node file = loadYamlFile(path);

    precision_str = file["simulation"]["precision"].as<std::string>();
    selected_precision = wordOf(precision_map, precision_str, "simulation.precision");

    // A logger without sinks: the steps log as in a run, into nothing.
    logger = std::make_shared<spdlog::logger>("case launcher");
    try {
        read_case(file, settings == nullptr || settings->writes_video_files);
    } catch (const LoadError& e) {
        throw std::runtime_error(e.cause());
    }
    logger.reset();
}
