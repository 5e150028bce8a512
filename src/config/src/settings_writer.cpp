#include <fstream>
#include <stdexcept>
#include <string>

#include <yaml-cpp/yaml.h>

#include "config/SettingsConfig.h"

namespace {

// The reverse maps hold no word for DIRECT and Experimental; write words that
// the readers map back to the same enumerators.
std::string renderer_word(renderProvider provider)
{
    if (provider == DIRECT) return "DIRECT";
    return renderer_reverse_map[provider];
}

std::string memory_mode_word(initMode mode)
{
    if (mode == Experimental) return "DeviceAsync";
    return reverse_precision_map[mode];
}

}  // namespace

void SettingsConfig::save(const std::string& path) const
{
    YAML::Node doc;
    doc["runtime"]["thread_config"]["x"] = sim_threads.x;
    doc["runtime"]["thread_config"]["y"] = sim_threads.y;
    doc["runtime"]["thread_config"]["z"] = sim_threads.z;
    doc["runtime"]["precision"]["DRAM"] = compute_precision_reverse_map[precision_modes[DRAMType]];
    doc["runtime"]["precision"]["register"] = compute_precision_reverse_map[precision_modes[RegisterType]];
    doc["runtime"]["precision"]["compute"] = compute_precision_reverse_map[precision_modes[ComputeType]];
    doc["memory"]["mode"] = memory_mode_word(mode);
    doc["memory"]["buffers"]["host"]["fields"] = enum_reverse_map[buffer_types[0]];
    doc["memory"]["buffers"]["host"]["distributions"] = enum_reverse_map[buffer_types[1]];
    doc["memory"]["buffers"]["device"]["fields"] = enum_reverse_map[buffer_types[2]];
    doc["memory"]["buffers"]["device"]["distributions"] = enum_reverse_map[buffer_types[3]];
    doc["lattice"]["distributions"] = static_cast<long long>(n_dist);
    doc["lattice"]["fields"] = static_cast<long long>(n_fields);
    doc["runtime"]["rendering"]["renderer"] = renderer_word(contextProvider);

    YAML::Emitter out;
    out << doc;

    std::ofstream file(path, std::ios::out | std::ios::trunc);
    if (!file) throw std::runtime_error("Cannot write the settings file " + path);
    file << out.c_str() << '\n';
    file.flush();
    if (!file) throw std::runtime_error("Cannot write the settings file " + path);
}
