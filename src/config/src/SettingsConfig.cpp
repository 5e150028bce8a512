/*
 * Reads the settings YAML into the fields of SettingsConfig when the object is built. The file's
 * root node is loaded first, and every later step reads from it. Each group of keys is read and
 * checked inside a lambda handed to loadRequired, loadOptionalWarn or loadOptionalWithFallback,
 * and the groups run in a fixed order. A LoadError from any step is rethrown with the settings
 * file's path attached. Progress goes both to the given logger and to standard output.
 */
#include "config/SettingsConfig.h"

#include <iostream>
#include <limits>
#include <stdexcept>
#include <string>

#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include <yaml-cpp/yaml.h>

#include "config/RenderConfig.h"
#include "config/case_records.h"
#include "config/encoder_command.h"
#include "config/load_steps.h"
#include "config/yaml_file.h"
#include "log_paths.h"

namespace {

// Largest thread block a kernel launch accepts.
constexpr std::uint64_t kMaxThreadsPerBlock = 1024;

// One axis of `runtime.thread_config`: at least 1, at most 2^32 - 1.
unsigned int thread_axis(const YAML::Node& thread_config, const char* axis)
{
    // Read as a wider signed type so that negative and oversized values can be refused before
    // narrowing; read straight into unsigned int, -1 would instead wrap to 4294967295.
    const long long value = readNumber<long long>(thread_config[axis], fmt::format("runtime.thread_config.{}", axis));
    if (value < 1 || value > static_cast<long long>(std::numeric_limits<unsigned int>::max()))
        throw std::runtime_error(fmt::format("runtime.thread_config.{} = {} is outside 1 to {}", axis, value,
                                             std::numeric_limits<unsigned int>::max()));
    // The range check above guarantees the value fits, so the cast keeps it unchanged.
    return static_cast<unsigned int>(value);
}

// Whether the encoder command of `file`, filled in with the headless window,
// ends in a blank, so that each video's output is its last word. A command
// that cannot be made is refused by RenderConfig, which reads runtime.encoding
// and runtime.rendering.render_window itself; until then the outputs count as
// files.
bool encoderWritesTheOutputs(const YAML::Node& file)
{
    try {
        // This is runtime.rendering.render_window, which is a different key from the
        // rendering.render_window that dims.screen is read from below.
        const YAML::Node window = file["runtime"]["rendering"]["render_window"];
        const std::string command =
            format_encoder_command(file["runtime"]["encoding"]["args"].as<std::string>(),
                                   window["x"].as<unsigned int>(), window["y"].as<unsigned int>(),
                                   RenderConfig::kCmdSize - 1, "runtime.encoding.args");
        return output_is_last_word(command);
    } catch (const std::exception&) {
        return true;
    }
}

}  // namespace

SettingsConfig::SettingsConfig(const std::string& settings_path, const std::shared_ptr<spdlog::logger>& runtime_logger)
try : logger(runtime_logger) {
    // Checked before the logger is first used. The function-try-block's handler catches only
    // LoadError, so this invalid_argument passes out unchanged.
    if (!logger) throw std::invalid_argument("SettingsConfig needs a logger");

    logger->info("Loading Settings");
    std::cout << "Loading Settings..." << std::flush;

    YAML::Node root;
    // Later steps read `root` through the const reference `file`, so yaml-cpp's const lookups are
    // used and looking up a missing key adds nothing to the tree.
    loadRequired(logger, "The file", [&] { root = loadYamlFile(settings_path); });
    const YAML::Node& file = root;

    loadRequired(logger, "Thread Configuration", [&] {
        logger->info("Loading Thread Configuration");
        const YAML::Node threads = file["runtime"]["thread_config"];
        sim_threads.x = thread_axis(threads, "x");
        sim_threads.y = thread_axis(threads, "y");
        sim_threads.z = thread_axis(threads, "z");
        // The product is taken in 64 bits because each axis may be up to 2^32 - 1. For example, 32
        // x 32 x 1 = 1024 is accepted, while 64 x 32 x 1 = 2048 is refused.
        const std::uint64_t count = std::uint64_t{sim_threads.x} * sim_threads.y * sim_threads.z;
        if (count > kMaxThreadsPerBlock)
            throw std::runtime_error(fmt::format("runtime.thread_config asks for {} threads per block, more than {}",
                                                 count, kMaxThreadsPerBlock));
        logger->info("Thread Configuration loaded: x={}, y={}, z={}", sim_threads.x, sim_threads.y, sim_threads.z);
    });

    loadOptionalWarn(logger, "Verbose config not found. Defaulting to False.", [&] {
        logger->info("Loading Verbose Configuration");
        verbose_output = file["runtime"]["verbose_output"].as<bool>();
    });

    // Missing precision words fall back to single precision; a word that names
    // no precision is refused.
    std::string precision_words[3];
    // Set only after all three words have been read. If DRAM is present but register is missing,
    // the read throws first and the fallback sets all three modes, so the DRAM word that was read
    // is discarded.
    bool precision_given = false;
    loadOptionalWithFallback(
        logger, "Loading FP Precision Failed. Defaulting to FP32.",
        [&] {
            logger->info("Loading FP Precision");
            const YAML::Node precision = file["runtime"]["precision"];
            precision_words[DRAMType] = precision["DRAM"].as<std::string>();
            precision_words[RegisterType] = precision["register"].as<std::string>();
            precision_words[ComputeType] = precision["compute"].as<std::string>();
            precision_given = true;
        },
        [&] {
            // In the fallback the DRAM buffers use float32_4, while registers and compute use
            // float_32.
            precision_modes[DRAMType] = float32_4;
            precision_modes[RegisterType] = float_32;
            precision_modes[ComputeType] = float_32;
        });
    // The words are mapped in a separate required step, so a word that is present but not in
    // compute_precision_map fails the whole load instead of falling back.
    if (precision_given) {
        loadRequired(logger, "FP Precision", [&] {
            precision_modes[DRAMType] =
                wordOf(compute_precision_map, precision_words[DRAMType], "runtime.precision.DRAM");
            precision_modes[RegisterType] =
                wordOf(compute_precision_map, precision_words[RegisterType], "runtime.precision.register");
            precision_modes[ComputeType] =
                wordOf(compute_precision_map, precision_words[ComputeType], "runtime.precision.compute");
            // Only the register word is logged.
            logger->info("Loaded Precision : {}", precision_words[RegisterType]);
        });
    }

    loadRequired(logger, "Render window dimensions", [&] {
        const YAML::Node window = file["rendering"]["render_window"];
        dims.screen.x = readNumber<unsigned int>(window["x"], "rendering.render_window.x");
        dims.screen.y = readNumber<unsigned int>(window["y"], "rendering.render_window.y");
        // The window is two-dimensional, so its z extent is fixed at 1.
        dims.screen.z = 1;
        if (dims.screen.x == 0 || dims.screen.y == 0)
            throw std::runtime_error(fmt::format(
                "the window {} x {} (rendering.render_window.x, .y) has a side of zero pixels", dims.screen.x,
                dims.screen.y));
    });

    loadRequired(logger, "Command buffer pre-config", [&] {
        const YAML::Node commands = file["commands"];
        kernel_debug = commands["kernel_debug"].as<bool>();
        autoset = commands["autoset"].as<bool>();
        execute = commands["execute"].as<bool>();
        screen_limits_x = readNumber<float>(commands["screen_limits_x"], "commands.screen_limits_x");
        screen_limits_y = readNumber<float>(commands["screen_limits_y"], "commands.screen_limits_y");
        selected_field = readNumber<int>(commands["selected_field"], "commands.selected_field");
        // Both bounds are inclusive. kNoField is itself an accepted value.
        if (selected_field < kNoField || selected_field > kLastField)
            throw std::runtime_error(fmt::format("commands.selected_field = {} is not a field index ({} to {})",
                                                 selected_field, kNoField, kLastField));
        runs_per_frame = readNumber<int>(commands["runs_per_frame"], "commands.runs_per_frame");
        // Zero or a negative number of steps per frame is refused.
        if (runs_per_frame <= 0)
            throw std::runtime_error(fmt::format("commands.runs_per_frame = {} is not a number of steps above zero",
                                                 runs_per_frame));
    });

    loadRequired(logger, "Memory configuration", [&] {
        const YAML::Node memory = file["memory"];
        // The same enum_map resolves both the init mode and the four buffer types; its result is
        // cast to the matching enum.
        mode = static_cast<initMode>(wordOf(enum_map, memory["mode"].as<std::string>(), "memory.mode"));
        const YAML::Node buffers = memory["buffers"];
        const std::string host_fields = buffers["host"]["fields"].as<std::string>();
        const std::string host_dist = buffers["host"]["distributions"].as<std::string>();
        const std::string device_fields = buffers["device"]["fields"].as<std::string>();
        const std::string device_dist = buffers["device"]["distributions"].as<std::string>();
        // buffer_types is indexed 0 host fields, 1 host distributions, 2 device fields, 3 device
        // distributions.
        buffer_types[0] = static_cast<memoryType>(wordOf(enum_map, host_fields, "memory.buffers.host.fields"));
        buffer_types[1] = static_cast<memoryType>(wordOf(enum_map, host_dist, "memory.buffers.host.distributions"));
        buffer_types[2] = static_cast<memoryType>(wordOf(enum_map, device_fields, "memory.buffers.device.fields"));
        buffer_types[3] =
            static_cast<memoryType>(wordOf(enum_map, device_dist, "memory.buffers.device.distributions"));
        // solver.buffering is read in this step even though it sits outside the memory section.
        const YAML::Node buffering = file["solver"]["buffering"];
        bufferingMode = wordOf(buffering_map, buffering["mode"].as<std::string>(), "solver.buffering.mode");
        bufferingSize = readNumber<std::int32_t>(buffering["buffer_size"], "solver.buffering.buffer_size");
        // A size of 0 is accepted; only negative sizes are refused.
        if (bufferingSize < 0)
            throw std::runtime_error(fmt::format("solver.buffering.buffer_size = {} is not a size (0 or more)",
                                                 bufferingSize));
    });

    loadRequired(logger, "Lattice properties", [&] {
        // No range is checked for the distribution or field counts.
        n_dist = readNumber<int>(file["lattice"]["distributions"], "lattice.distributions");
        n_fields = readNumber<int>(file["lattice"]["fields"], "lattice.fields");
    });

    loadRequired(logger, "Rendering configuration", [&] {
        const YAML::Node rendering = file["runtime"]["rendering"];
        // contextProvider must be set before writes_video_files, which depends on it. Because of
        // the short-circuit, encoderWritesTheOutputs runs only for the DIRECT renderer.
        contextProvider = wordOf(renderer_map, rendering["renderer"].as<std::string>(), "runtime.rendering.renderer");
        compute_shader_path = rendering["compute_shader"].as<std::string>();
        vertex_shader_path = rendering["vertex_shader"].as<std::string>();
        fragment_shader_path = rendering["fragment_shader"].as<std::string>();
        // The direct renderer runs the encoder command whatever
        // runtime.encoding.enabled says; the other renderers write no video.
        writes_video_files = contextProvider == DIRECT && encoderWritesTheOutputs(file);
    });

    loadRequired(logger, "Logging parameters", [&] {
        const YAML::Node logging = file["runtime"]["logging"];
        logging_level = readNumber<int>(logging["logging_level"], "runtime.logging.logging_level");
        solver_log = logging["solver_log"].as<std::string>();
        memory_log = logging["memory_log"].as<std::string>();
        log_path = logging["logging_folder"].as<std::string>();
        // The folder is checked first; the two log files are then checked by their own paths.
        log_paths::refuse_unusable_logging_folder(log_path);
        // Opened as they are written, not in the logging folder.
        log_paths::refuse_unusable_log_file(solver_log, "runtime.logging.solver_log");
        log_paths::refuse_unusable_log_file(memory_log, "runtime.logging.memory_log");
    });

    loadRequired(logger, "Debug mode flag", [&] {
        // DEBUG_MODE is read from the top level of the file, not from runtime.
        DEBUG_SYMBOLS = file["DEBUG_MODE"].as<bool>();
        if (DEBUG_SYMBOLS) {
            logger->warn("Debugging is  Enabled. Beware - will impact performance");
            std::cout << "Debugging is Enabled. Beware - will impact performance. " << std::flush;
        } else {
            logger->info("Debugging is not Enabled: the step kernels do not assert on NaN or infinite populations.");
        }
    });

    logger->info("Done!");
    std::cout << "Done!" << std::endl;
    // Flushed so that the load messages reach the logger's sinks before the caller goes on.
    logger->flush();
}
catch (const LoadError& e) {
    // Attaches the "settings" label and the path to the error. Exceptions of other types are not
    // caught here.
    throw e.inFile("settings", settings_path);
}
