#include "runtime/Examples.h"

#include <dlfcn.h>
#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "config/CommandBuffer.h"
#include "config/Config.h"
#include "config/OutputStaging.h"
#include "config/RenderConfig.h"
#include "config/SettingsConfig.h"
#include "config/interrupt.h"
#include "config/logger.h"
#include "config/output_folders.h"
#include "devices/nvmlMonitor.h"
#include "driver/StaticProbe.h"
#include "driver/initializeEvents.h"
#include "rendering/GenericRenderer.h"
#include "rendering/RendererBase.h"
#include "platform/device.h"
#include "runtime/dispatcher.h"

namespace fs = std::filesystem;

namespace Examples {

namespace {

constexpr auto kMonitorInterval = std::chrono::milliseconds(200);

// A relative path of the settings, taken relative to `base`.
void rebase(std::string& path, const std::string& base)
{
    if (!path.empty() && fs::path(path).is_relative()) path = (fs::path(base) / path).string();
}

// The files a built-in case reads besides its two YAML files: shaders and the
// boundary mask and normals.
void rebaseInputs(ControlSet& set, const std::string& shader_base, const std::string& case_folder)
{
    for (std::string* path : {&set.settings->compute_shader_path, &set.settings->vertex_shader_path,
                              &set.settings->fragment_shader_path, &set.render_config->compute_shader_path,
                              &set.render_config->vertex_shader_path, &set.render_config->fragment_shader_path})
        rebase(*path, shader_base);
    for (std::string* path : {&set.command_buffer->boundary_file, &set.command_buffer->boundary_normals})
        rebase(*path, case_folder);
}

// The host buffer of the plot request, released once the simulation thread,
// which fills it, has been joined.
class RequestBuffer {
public:
    RequestBuffer(CommandBuffer& cb, std::uint64_t bytes, std::uint64_t length) : cb_(cb)
    {
        if (bytes == 0) return;
        storage_ = std::make_unique<unsigned char[]>(bytes);
        cb.request.address = 0;
        cb.request.buffer.data = storage_.get();
        cb.request.buffer.size = bytes;
        cb.request.buffer.type = HostGeneric;
        cb.request.size = length;
        cb.request.length = length;
    }
    ~RequestBuffer()
    {
        if (!storage_) return;
        cb_.request.buffer.data = nullptr;
        cb_.request.buffer.size = 0;
    }
    RequestBuffer(const RequestBuffer&) = delete;
    RequestBuffer& operator=(const RequestBuffer&) = delete;

private:
    CommandBuffer& cb_;
    std::unique_ptr<unsigned char[]> storage_;
};

// The folders of the snapshots and videos, created when missing, also the
// folder of the file a video's links lead to and the target of a folder's
// link that is not there yet. A folder that cannot be made is left for the
// writer, whose error names the file.
void makeOutputFolders(const Config& config)
{
    std::vector<std::string> outputs{config.output_path};
    for (const FieldRasterConfig& out : config.fields_to_raster) {
        outputs.push_back(out.output);
        if (!out.output.empty() && out.output != "-") outputs.push_back(OutputStaging::fileOf(out.output));
    }
    for (const std::string& output : outputs) {
        fs::path ignored;
        make_folders(fs::path(output).parent_path(), ignored);
    }
}

// Only the direct renderer runs the encoder command; a GL renderer asked to
// encode is warned about as a case without an end event is.
void warnOfEncodingWithoutEncoder(const RenderConfig& render, spdlog::logger& event_log)
{
    if (!render.encoding || render.contextProvider == DIRECT) return;
    const std::string warning = fmt::format(
        "runtime.encoding.enabled is true, but the {} renderer (runtime.rendering.renderer) writes no video: only "
        "the direct renderer runs the encoder command",
        render.contextProvider == EGL ? "egl" : "glfw");
    event_log.warn("{}", warning);
    event_log.flush();
    std::cout << "Warning: " << warning << std::endl;
}

// Removes the run's temporaries when it leaves before deciding on its outputs
// (an error of the set-up); after the commit it does nothing.
class DiscardUnlessCommitted {
public:
    explicit DiscardUnlessCommitted(OutputStaging& staging) : staging_(staging) {}
    ~DiscardUnlessCommitted() { staging_.discard(); }
    DiscardUnlessCommitted(const DiscardUnlessCommitted&) = delete;
    DiscardUnlessCommitted& operator=(const DiscardUnlessCommitted&) = delete;

private:
    OutputStaging& staging_;
};

long long millisecondsBetween(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(b - a).count();
}

}  // namespace

void add_probe_set(ControlSet& set, int base, int i, int rez)
{
    CommandBuffer& cb = *set.command_buffer;
    const long long centre = static_cast<long long>(base) * rez + 50000;
    const std::string n = std::to_string(i);
    std::cout << fmt::format("Probe set {}: 5 probes in cells {} to {}, centred {:.3f} m from the left edge\n", n,
                             centre - 12, centre + 12, cb.config->params.dx * static_cast<double>(centre))
              << std::flush;
    registerStaticProbe(cb, centre, "res_4x/probe_" + n + "_signal.txt", "GaussianPulse/");
    registerStaticProbe(cb, centre + 6, "res_4x/probe_p_" + n + "_signal.txt", "GaussianPulse/");
    registerStaticProbe(cb, centre - 6, "res_4x/probe_m_" + n + "_signal.txt", "GaussianPulse/");
    registerStaticProbe(cb, centre + 12, "res_4x/probe_pp_" + n + "_signal.txt", "GaussianPulse/");
    registerStaticProbe(cb, centre - 12, "res_4x/probe_mm_" + n + "_signal.txt", "GaussianPulse/");
}

void run(const RunSpec& spec)
{
    ControlSet set = getInitialSettings(spec.settings_path, spec.config_path, spec.default_dir);
    CommandBuffer& cb = *set.command_buffer;
    // Every output file this run opens before its commit is written under a
    // temporary name; a run that stops before the commit removes them.
    cb.outputs = std::make_shared<OutputStaging>();
    const DiscardUnlessCommitted staging(*cb.outputs);
    if (!spec.shader_base.empty()) {
        rebaseInputs(set, spec.shader_base, fs::path(spec.config_path).parent_path().string());
    }
    makeOutputFolders(*cb.config);

    const std::string& log_path = set.settings->log_path;
    auto pipeline_log = make_file_logger("gaussianLog", log_path + "PreprocessPipeline.log", true);
    auto event_log = make_file_logger("eventLog", log_path + "Events.log", true);
    auto runtime_log = make_file_logger("rtLog", log_path + "Runtime.log", true);
    runtime_log->set_pattern("%v");
    set.log = pipeline_log;
    // The temporaries of a killed earlier run that the staging removes.
    cb.outputs->onNote([event_log](const std::string& note) {
        event_log->info("{}", note);
        event_log->flush();
    });
    warnOfEncodingWithoutEncoder(*set.render_config, *event_log);
    cb.event_log = event_log;

    const std::uint64_t length = spec.request_length ? spec.request_length : cb.config->dims.sim.x;
    RequestBuffer request(cb, spec.request_bytes, length);

    dispatchIO(set);
    dispatchRenderer(set);
    dispatchSolver(set);
    dispatchPostprocessor(set);
    if (!set.renderer || !set.postprocessor) {
        const std::string reason = "no renderer or post-processor serves this case's dimension and precisions";
        set.log->error("{}", reason);
        set.log->flush();
        throw std::runtime_error("Dispatching failed: " + reason);
    }
    load_const_conf(set);

    set.solver->initialize_default();
    nvmlMonitor monitor(cb, 0, kMonitorInterval);
    set.postprocessor->bing_graphics_resource(set.renderer->get_graphics_resource());
    Events events = initializeEvents(cb.config, event_log, cb);

    // Nothing has been written to an output yet: an interrupt that came during
    // the load or the set-up stops the run here, before the probe files are
    // opened and before any frame.
    if (interruptRequested()) throw RunInterrupted();
    if (spec.gaussian_probes) {
        constexpr int rez = 4;
        for (int i = 1; i <= 10; ++i) add_probe_set(set, 300 * i, i, rez);
    }

    SimulationOutcome outcome;
    std::exception_ptr render_error;
    const auto started = std::chrono::steady_clock::now();
    cb.run_active.store(true);
    std::thread simulation(spec.body, &cb, std::move(set.solver), &events, &outcome);
    try {
        renderLoop(set);
    } catch (...) {
        render_error = std::current_exception();
    }
    simulation.join();
    cb.run_active.store(false);
    monitor.stop();
    std::cout << fmt::format("Run took {:.1f} s\n",
                             1e-3 * static_cast<double>(millisecondsBetween(started, std::chrono::steady_clock::now())))
              << std::flush;

    // A run that stops with an error or an interrupt does not commit, unless
    // it committed during the run: decided before the encoders are closed, so
    // that the encoders of outputs it discards are ended rather than waited
    // for, and their messages name the files as they are left.
    const std::string postprocessing_error = set.postprocessor->deviceError();
    if (outcome.error || render_error || !outcome.device_error.empty() || !outcome.stop_message.empty() ||
        !postprocessing_error.empty())
        cb.outputs->stop();

    // Closes the encoder pipes of headless encoding runs; an encoder that
    // failed stops the commit too.
    std::exception_ptr finalize_error;
    if (set.renderer->renderer) {
        try {
            set.renderer->renderer->finalize();
        } catch (...) {
            finalize_error = std::current_exception();
            cb.outputs->stop();
        }
    }

    // The run's files replace an earlier run's once its first frame went out
    // to every output and every encoder showed that it writes its file (also
    // by ending well now that it is closed), unless it stopped before. A run
    // that stopped before leaves the earlier files as they were.
    const bool shown = set.renderer->renderer == nullptr || set.renderer->renderer->outputsShown();
    std::string commit_failure;
    // Committed during the run, the commit takes the temporaries that
    // appeared since (an encoder that made its file late); after stop() it
    // does nothing.
    if (cb.outputs->committed() || (cb.outputs->isFirstFrameOut() && shown)) {
        try {
            cb.outputs->commit();
        } catch (const std::exception& e) {
            commit_failure = e.what();
        }
    }
    if (!cb.outputs->committed()) cb.outputs->discard();
    if (!commit_failure.empty()) {
        set.log->error("{}", commit_failure);
        set.log->flush();
        const bool raising_another = outcome.error || render_error || !outcome.device_error.empty() ||
                                     !outcome.stop_message.empty() || !postprocessing_error.empty() || finalize_error;
        if (raising_another) std::cout << "Warning: " << commit_failure << std::endl;
    }

    if (outcome.error) std::rethrow_exception(outcome.error);
    if (render_error) std::rethrow_exception(render_error);
    if (!outcome.device_error.empty()) {
        throw std::runtime_error("Cuda Error detected : " + outcome.device_error);
    }
    // The state check is no device error: its message stands as it is.
    if (!outcome.stop_message.empty()) throw std::runtime_error(outcome.stop_message);
    // A fault of the post-processing stops the run the same way.
    if (!postprocessing_error.empty()) throw std::runtime_error("Cuda Error detected : " + postprocessing_error);
    // A sticky device error is still there now, whoever found it.
    if (const cudaError_t status = cudaDeviceSynchronize(); status != cudaSuccess) {
        throw std::runtime_error(std::string("Cuda Error detected : ") + cudaGetErrorString(status));
    }
    if (finalize_error) std::rethrow_exception(finalize_error);
    if (!commit_failure.empty()) throw std::runtime_error(commit_failure);
}

std::string examplesDirectory()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&examplesDirectory), &info) == 0 || info.dli_fname == nullptr) {
        throw std::runtime_error("Cannot find the folder of the solver module, so not its Examples folder");
    }
    return (fs::absolute(fs::path(info.dli_fname)).parent_path() / "Examples").string();
}

namespace {

RunSpec builtin(const std::string& folder, const std::string& case_file)
{
    const std::string examples = examplesDirectory();
    const fs::path dir = fs::path(examples) / folder;
    RunSpec spec;
    spec.settings_path = (dir / "settings.yaml").string();
    spec.config_path = (dir / case_file).string();
    spec.default_dir = fs::current_path().string();
    spec.shader_base = examples;
    for (const std::string& path : {spec.settings_path, spec.config_path}) {
        if (!fs::exists(path)) throw std::runtime_error("The built-in case file " + path + " is missing");
    }
    return spec;
}

}  // namespace

void wedgeShockStudy() { run(builtin("WedgeImpact", "wedge.yaml")); }

void riem()
{
    RunSpec spec = builtin("RiemannDiscontinuity", "riemann.yaml");
    spec.body = simulationThreadSlow;
    spec.request_bytes = 320000;
    spec.request_length = 10000;
    run(spec);
}

void gaussianPulse()
{
    RunSpec spec = builtin("GaussianPulse", "gaussian.yaml");
    spec.body = simulationThreadSlow;
    spec.request_bytes = 1600000;
    spec.gaussian_probes = true;
    run(spec);
}

void custom_example(std::string settings_path, std::string config_path, std::string default_dir)
{
    RunSpec spec;
    spec.settings_path = std::move(settings_path);
    spec.config_path = std::move(config_path);
    spec.default_dir = std::move(default_dir);
    run(spec);
}

void machDiamonds() { run(builtin("machDiamonds", "machDiamonds.yaml")); }

void cylinder() { run(builtin("CylinderImpact", "cylinder.yaml")); }

}  // namespace Examples

namespace Builtins {

std::uint64_t getDeviceFreeMemory(int device)
{
    return nvmlMonitor(device, std::chrono::milliseconds(200)).memInfo.free;
}

std::uint64_t getDeviceTotalMemory(int device)
{
    return nvmlMonitor(device, std::chrono::milliseconds(200)).memInfo.total;
}

std::uint64_t getDeviceUsedMemory(int device)
{
    return nvmlMonitor(device, std::chrono::milliseconds(200)).memInfo.used;
}

}  // namespace Builtins
