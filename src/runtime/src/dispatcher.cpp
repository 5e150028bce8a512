/*
 * Builds a run's ControlSet and fills it in step by step. One getInitialSettings overload reads
 * the settings, and in the three-path form the case as well, then hands the shared part to
 * assembleSet, which makes the CommandBuffer and copies the settings' start values into it. The
 * dispatch functions then add the interactive provider, wait for a case when none came with the
 * settings, and build the renderer, solver and post-processor from the case type and the precision
 * modes. Each step reads what an earlier one set: the settings and buffer first, then set.rend for
 * waitForCase, then cb.config for everything after.
 */
#include "runtime/dispatcher.h"

#include <spdlog/details/log_msg_buffer.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <iostream>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "config/CommandBuffer.h"
#include "config/Config.h"
#include "config/RenderConfig.h"
#include "config/SettingsConfig.h"
#include "config/load_steps.h"
#include "config/logger.h"
#include "driver/dispatchPrecision.h"
#include "runtime/interactive_provider.h"
#include "runtime/render_objects.h"
#include "runtime/run_constants.h"

namespace {

// The logger of a set assembled without a case.
constexpr const char* kNoCaseLogger = "runtimeLOG";

// Holds a logger's lines until the file they belong in is known.
class HeldLines final : public spdlog::sinks::base_sink<std::mutex> {
public:
    // Logs the held lines, with their own times and levels, into `to`.
    void replay(spdlog::logger& to)
    {
        // The sink's own mutex is taken so no line can be added while the held ones are written
        // out and cleared.
        std::lock_guard<std::mutex> lock(mutex_);
        // Each line is passed on with its recorded time, source and level, so the file shows when
        // reading the settings logged it, not when the replay ran.
        for (const spdlog::details::log_msg_buffer& msg : lines_) to.log(msg.time, msg.source, msg.level, msg.payload);
        // Cleared so that a second replay, into the working directory and then into the settings'
        // folder, cannot write the same lines twice.
        lines_.clear();
        to.flush();
    }

protected:
    // base_sink calls this under its mutex; log_msg_buffer keeps its own copy of the payload,
    // which the log_msg only lends for the length of the call.
    void sink_it_(const spdlog::details::log_msg& msg) override { lines_.emplace_back(msg); }
    // Nothing to flush: the lines stay in memory until replay writes them into a file logger.
    void flush_() override {}

private:
    std::vector<spdlog::details::log_msg_buffer> lines_;
};

// What both overloads do once the settings are read: a fresh CommandBuffer with
// the logger and the settings, the renderer section of the settings file, and
// the commands the settings start the run with.
ControlSet assembleSet(const std::string& settings_path, const std::shared_ptr<spdlog::logger>& log,
                       const std::shared_ptr<SettingsConfig>& settings)
{
    // The set owns the settings, logger and renderer section; the CommandBuffer gets shared or
    // borrowed views of the same objects.
    ControlSet set;
    set.command_buffer = std::make_shared<CommandBuffer>();
    CommandBuffer& cb = *set.command_buffer;
    set.log = log;
    cb.log = log;
    set.settings = settings;
    cb.settings = settings;

    // A RenderConfig that cannot be read raises a LoadError; inFile adds the settings file's path,
    // so the message names the file the renderer section came from.
    try {
        loadRequired(log, "Renderer configuration",
                     [&] { set.render_config = std::make_unique<RenderConfig>(settings_path); });
    } catch (const LoadError& e) {
        throw e.inFile("settings", settings_path);
    }
    // A borrowed pointer: it stays valid only while set.render_config holds the RenderConfig.
    cb.renderConfig = set.render_config.get();

    cb.kernel_debug = true;
    cb.probes = nullptr;

    // verbose_output and autoset are stored atomically, since the frame loop reads them while the
    // window may change them.
    cb.verbose_output.store(settings->verbose_output);
    cb.autoset.store(settings->autoset);
    cb.execute = settings->execute;
    // The settings' count is widened to the buffer's 64-bit field; the settings reader refuses 0
    // and negative counts before this point.
    cb.runs_per_frame = static_cast<std::int64_t>(settings->runs_per_frame);
    cb.screen_limits.x = static_cast<double>(settings->screen_limits_x);
    cb.screen_limits.y = static_cast<double>(settings->screen_limits_y);

    // Request address 0 and field 1 are the start state of every set, whatever the settings say.
    cb.request.address = 0;
    cb.selected_field.store(1);
    return set;
}

}  // namespace

// The form that reads settings and case together: the log goes to runtime.log in default_dir, and
// the case is known before any renderer exists.
ControlSet getInitialSettings(std::string settings_path, std::string config_path, std::string default_dir)
{
    auto log = make_file_logger("rl", default_dir + "/runtime.log", true);
    auto settings = std::make_shared<SettingsConfig>(settings_path, log);
    // The case is read before assembleSet, so a faulty case file fails the call before the
    // renderer section is read.
    auto config = std::make_shared<Config>(settings, config_path, log);

    ControlSet set = assembleSet(settings_path, log, settings);
    CommandBuffer& cb = *set.command_buffer;
    // These fields need the case, so only this overload sets them; the other leaves cb.config
    // empty until waitForCase.
    cb.config = config;
    cb.boundary_file = config->boundary_path;
    cb.boundary_normals = config->normal_path;
    cb.DEBUG_SYMBOLS = settings->DEBUG_SYMBOLS;
    cb.settings_path = settings_path;
    return set;
}

// The form without a case: the settings alone are read, and the case arrives later through the
// window (see waitForCase).
ControlSet getInitialSettings(const char* settings_path)
{
    // "Runtime.log" lies in the logging folder that the settings name, so the
    // lines of reading them are held until they are read.
    auto held = std::make_shared<HeldLines>();
    // A logger with only the holding sink: lines of the settings reader go into memory, not into a
    // file.
    auto reading = std::make_shared<spdlog::logger>(kNoCaseLogger, held);
    std::shared_ptr<SettingsConfig> settings;
    // Unread settings name no folder: the reason goes to the working directory.
    const auto replayInWorkingDirectory = [&]() -> std::string {
        try {
            const auto log = make_file_logger(kNoCaseLogger, "Runtime.log", true);
            held->replay(*log);
            return logFileOf(*log);
        } catch (const std::exception&) {
            return "";
        }
    };
    try {
        // Read with the holding logger; its lines go to a file only through one of the replays
        // below.
        settings = std::make_shared<SettingsConfig>(settings_path, reading);
    } catch (const LoadError& e) {
        // loggedIn adds the file the reason was written to, or an empty name when no log file
        // could be opened.
        throw e.loggedIn(replayInWorkingDirectory());
    } catch (...) {
        // Other failures also leave their lines in the working directory's log before the
        // exception travels on unchanged.
        replayInWorkingDirectory();
        throw;
    }
    // log_path is joined to the file name as it stands, so it must end in a separator, e.g.
    // "logs/" gives "logs/Runtime.log".
    auto log = make_file_logger(kNoCaseLogger, settings->log_path + "Runtime.log", true);
    held->replay(*log);
    // From here on the settings log into the file rather than into memory.
    settings->logger = log;
    return assembleSet(settings_path, log, settings);
}

void dispatchSelectorIO(ControlSet& set)
{
    const SettingsConfig& settings = *set.settings;
    // Both values come from the settings: the context picks the kind of provider, the storage
    // precision picks its template.
    const renderProvider context = settings.contextProvider;
    const precisionMode storage = settings.precision_modes[DRAMType];

    set.log->info("Dispatching UI provider / renderer");
    std::cout << "Dispatching UI provider / renderer...." << std::flush;
    try {
        // A window exists only in GLFW mode; any other context gets the plain base provider.
        if (context == GLFW) {
            set.log->info("Defined Context is GLFW");
            // makeInteractiveProvider returns null for storage modes it does not pair, so set.rend
            // may be empty after this call.
            set.rend = makeInteractiveProvider(storage, settings.dims.screen, *set.command_buffer, set.GUI_name);
        } else {
            set.log->info("Defined Context is DIRECT / Headless with ffmpeg");
            set.rend = std::make_unique<InteractiveRendererBase>();
        }
    } catch (const std::exception& e) {
        set.log->error("Dispatching failed with : {}", e.what());
        set.log->flush();
        // The logged and flushed reason is raised again with a prefix, and "Done!" is printed only
        // on success.
        throw std::runtime_error(std::string("Dispatching UI failed: ") + e.what());
    }
    std::cout << "Done!" << std::endl;
}

void dispatchIO(ControlSet& set)
{
    // The order matters: waitForCase needs the provider that dispatchSelectorIO puts into
    // set.rend.
    dispatchSelectorIO(set);
    waitForCase(set);
}

void waitForCase(ControlSet& set)
{
    CommandBuffer& cb = *set.command_buffer;
    // A case read with the settings needs no waiting, and its obstacle files were set in
    // getInitialSettings.
    if (cb.config) return;
    while (!cb.config) {
        // Without an open window nothing could ever set cb.config, so the loop would never end;
        // the call raises instead.
        if (!set.rend || !set.rend->windowOpen()) {
            throw std::runtime_error("No case is loaded and there is no open window in which to load one");
        }
        // Each pass draws the window once; a case loaded through it sets cb.config and ends the
        // loop.
        set.rend->render();
    }
    // The obstacle files are the loaded case's, as when the case is read with the settings.
    cb.boundary_file = cb.config->boundary_path;
    cb.boundary_normals = cb.config->normal_path;
}

void dispatchRenderer(ControlSet& set)
{
    std::cout << "Dispatching Renderer...." << std::flush;
    CommandBuffer& cb = *set.command_buffer;
    try {
        // Needs cb.config: dispatchIO or the three-path getInitialSettings must come first.
        switch (cb.config->type) {
        case Solver1D:
            set.renderer = std::make_unique<RendererBase>();
            break;
        case Solver2D: {
            set.renderer = makeRenderer(cb.config->dims.screen, cb, set.log);
            break;
        }
        // Case types other than 1-D and 2-D leave set.renderer as it was.
        default:
            break;
        }
    } catch (const std::exception& e) {
        set.log->error("Dispatching the renderer failed with : {}", e.what());
        set.log->flush();
        throw std::runtime_error(std::string("Dispatching failed: ") + e.what());
    }
    std::cout << "Done!" << std::endl;
}

void dispatchSolver(ControlSet& set)
{
    // The driver's overload, with the command buffer, solver slot and logger, not the ControlSet
    // overload below.
    dispatchPrecision(*set.command_buffer, set.solver, set.log);
}

// Forwards to the ControlSet overload of dispatchPrecision, which builds the post-processor.
void dispatchPostprocessor(ControlSet& set) { dispatchPrecision(set); }

void dispatchPrecision(ControlSet& set)
{
    const SettingsConfig& settings = *set.settings;
    const Config& config = *set.command_buffer->config;
    // makePostprocessor pairs only float_64 with double64_4_32a and float_32 with float32_4; any
    // other pair yields null.
    const precisionMode compute = settings.precision_modes[ComputeType];
    const precisionMode storage = settings.precision_modes[DRAMType];
    std::cout << "Dispatching Postprocessor...." << std::flush;

    if (config.type == Solver1D) {
        // A 1-D run colours nothing: its post-processor does nothing.
        set.postprocessor = std::make_unique<PostprocessorBase>();
    } else if (config.type == Solver2D) {
        // The null result of an unpaired mode is stored as it is and shows below as a missing
        // "Done!".
        set.postprocessor = makePostprocessor(compute, storage, set.resource, config.dims);
    }
    // Without a post-processor the run stops with "Dispatching failed".
    std::cout << (set.postprocessor ? "Done!" : "") << std::endl;
}

// Needs a loaded case: it dereferences cb.config.
void load_const_conf(ControlSet& set) { copyRunConstants(*set.command_buffer->config); }
