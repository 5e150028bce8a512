#pragma once
// The settings panel: a list of case ("physics") files whose pick re-reads
// the run's case, an inspector of the case, a browser over probe lists and an
// editor of the settings file that saves a reduced settings document.

#include <memory>
#include <string>
#include <vector>

#include "interactive/helpers.h"

class CommandBuffer;
class Config;
class SettingsConfig;
struct ProbeConfig;

struct FPTypes {
    int compute = 0;
    int regx = 0;
    int dram = 0;
};

class Settings : public Panel {
public:
    static constexpr const char* physics_folder = "../configurations/physics";
    static constexpr const char* updated_settings_path = "../configurations/updated.yaml";

    explicit Settings(CommandBuffer* buffer);
    void render() override;
    void render_config_editor(SettingsConfig& s);
    void render_config_inspector(Config& c);
    void render_probe_inspector(ProbeConfig& probes);

    const char* init_mode_names[3] = {"Device", "Host", "Shared"};
    const char* precision_type_names[3] = {"DRAM Type", "Register Type", "Compute Type"};
    const char* memory_type_names[4] = {"DRAM", "Pinned", "Managed", "Device"};
    const char* fp_choices[3][3] = {{"float4", "double4_16a", "double4_32a"},
                                    {"half", "float", "double"},
                                    {"half", "float", "double"}};
    const char* register_fp_choices[2] = {"float", "double"};
    FPTypes selected_types;
    std::shared_ptr<SettingsConfig> config;
    std::string simconfig_path;
    std::string config_path;  // path of the last picked physics file
    std::shared_ptr<Config> simconfig;
    CommandBuffer* command_buffer;
    int selected_idx = -1;
    int selected_physics_idx = -1;
    bool list_initialized = false;
    bool physics_list_initialized = false;
    std::vector<std::string> available_configs;
    std::vector<std::string> physics_available_configs;
    int selected_list_idx = -1;
    int selected_probe_idx = -1;

    std::string physics_dir = physics_folder;  // the folder that listed the physics files
    std::string update_error;                  // why the last pick or save failed; empty when none
};
