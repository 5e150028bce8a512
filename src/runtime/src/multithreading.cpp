#include "runtime/multithreading.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <thread>
#include <vector>

#include "config/CommandBuffer.h"
#include "config/Config.h"
#include "config/OutputStaging.h"
#include "config/RenderConfig.h"
#include "config/SettingsConfig.h"
#include "config/interrupt.h"
#include "config/logger.h"
#include "rendering/GenericRenderer.h"
#include "runtime/ControlSet.h"

namespace {

using Clock = std::chrono::steady_clock;

long long millisecondsSince(Clock::time_point t0)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
}

long long microsecondsSince(Clock::time_point t0)
{
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t0).count();
}

// Stops both loops: the simulation loop at its next check, the render loop at
// its next pass, either loop's wait at once.
void stopBothLoops(CommandBuffer& cb)
{
    cb.sim_running.store(false, std::memory_order_release);
    cb.end.store(true, std::memory_order_release);
    cb.exit_render_loop.store(true, std::memory_order_release);
    cb.handshake_bell.ring();
}

double latticeRate(const CommandBuffer& cb, long long frame_ms)
{
    const dim3 sim = cb.config->dims.sim;
    return static_cast<double>(cb.runs_per_frame.load()) * sim.x * sim.y / (1e-7 + static_cast<double>(frame_ms)) * 0.001;
}

enum class ThreadEnd { RenderLoopExit, EndSignal, NotRunning };

// The frame loop both bodies share. `slow` adds the plot request and, without
// the verbose line, a line of the frame's solver time.
template <bool slow>
ThreadEnd runFrames(CommandBuffer& cb, std::unique_ptr<SolverBase>& solver, Events& events, Clock::time_point start)
{
    const bool dynamic_weights = cb.config->dynamicWeights;
    while (cb.sim_running.load(std::memory_order_relaxed)) {
        const auto frame_start = Clock::now();
        cb.sim_frame_ready.store(-1, std::memory_order_release);

        if (dynamic_weights) {
            solver->update3();
        } else {
            solver->update2();
        }
        // A frame that ended the run with an error (a device error, a cell state
        // the model cannot go on from) fires no event: no snapshot of it is exported.
        if (solver->deviceError().empty() && solver->stopMessage().empty()) events.process(solver);

        const int frame = cb.sim_step_count.fetch_add(1, std::memory_order_relaxed) + 1;
        // Withdraw the last release before publishing: the render loop's store of
        // 1 for this frame then always follows this -1. Published first, the -1
        // could overwrite that 1 and the wait would need a second release, which
        // the render loop could only give from a stale reading of the frame
        // number (and so release a frame it never handled).
        cb.ui_frame_ready.store(-1, std::memory_order_release);
        cb.sim_frame_ready.store(frame, std::memory_order_release);
        cb.handshake_bell.ring();
        const long long frame_ms = millisecondsSince(frame_start);
        // In fractions of a millisecond: a device frame often takes less than one.
        cb.runtime.store(1e-3 * static_cast<double>(microsecondsSince(frame_start)), std::memory_order_release);

        const bool verbose = cb.verbose_output.load();
        if (verbose) {
            if constexpr (slow) {
                std::cout << fmt::format(" | Frame: {:>6} | Solver Time {:>10.2f} us | MLP {:>8.2f}|\n", frame,
                                         cb.solverTime.load(), latticeRate(cb, frame_ms));
            } else {
                std::cout << fmt::format(
                    " | Frame: {:>6} | Solver Time {:>10.2f} us | Up time {:>8.2f} min | | MLUP {:>8.2f}|\n", frame,
                    cb.solverTime.load(), 0.001 * static_cast<double>(millisecondsSince(start)) / 60.0,
                    latticeRate(cb, frame_ms));
            }
        }
        if constexpr (slow) {
            if (cb.update_request.load(std::memory_order_relaxed)) solver->updateRequest();
            if (!verbose) {
                std::cout << fmt::format(" | Frame: {:>6} | Solver Time {:>10.2f} us |\n", frame, cb.solverTime.load());
            }
        }
        std::cout << std::flush;

        // Sleeps until the render loop releases the frame or stops the run.
        bool released = false;
        cb.handshake_bell.waitUntil([&cb, &released] {
            released = cb.ui_frame_ready.load(std::memory_order_acquire) == 1;
            return released || cb.exit_render_loop.load(std::memory_order_acquire);
        });
        if (!released) return ThreadEnd::RenderLoopExit;
        if (cb.end.load(std::memory_order_relaxed)) return ThreadEnd::EndSignal;
    }
    return ThreadEnd::NotRunning;
}

template <bool slow>
void simulationBody(CommandBuffer* cb, std::unique_ptr<SolverBase> solver, Events* eventHandle,
                    SimulationOutcome* outcome)
{
    const auto start = Clock::now();
    try {
        std::shared_ptr<spdlog::logger> simlog;
        if constexpr (!slow) simlog = make_file_logger("simlog", cb->settings->log_path + "Simulation.log", true);

        const ThreadEnd how = runFrames<slow>(*cb, solver, *eventHandle, start);
        if constexpr (!slow) {
            if (how == ThreadEnd::RenderLoopExit) {
                simlog->info("Simulation exited because of exit - render loop signal");
                simlog->flush();
            } else if (how == ThreadEnd::EndSignal) {
                simlog->info("Simulation exited because of CMD EOF  signal");
                simlog->flush();
            }
        }
    } catch (...) {
        if (outcome) outcome->error = std::current_exception();
    }
    // However the thread ends, no frame follows: the render loop stops too.
    stopBothLoops(*cb);
    if (outcome && solver) {
        try {
            outcome->device_error = solver->deviceError();
            outcome->stop_message = solver->stopMessage();
        } catch (...) {
            if (!outcome->error) outcome->error = std::current_exception();
        }
    }
}

// The frames per-output loop of headless encoding runs.
void encodeOutputs(ControlSet& set, CommandBuffer& cb)
{
    const Config& config = *cb.config;
    const std::vector<FieldRasterConfig> outputs = config.fields_to_raster;
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const FieldRasterConfig& out = outputs[i];
        cb.selected_encoder = static_cast<int>(i);
        cb.selected_field.store(out.id, std::memory_order_release);
        cb.screen_limits.x = static_cast<double>(out.min);
        cb.screen_limits.y = static_cast<double>(out.max);
        cb.autoset.store(out.autoset);
        set.postprocessor->postprocess(&cb);
        set.renderer->render();
    }
    if (outputs.empty()) return;
    std::cout << fmt::format("ETA: {:.2f} min\n",
                             remainingMinutes(cb.runtime.load(), config.exit_step, cb.solverTime.load(),
                                              config.params.dt, cb.runs_per_frame.load()))
              << std::flush;
}

// Once a frame has gone out everywhere and every encoder has shown that it
// writes its file, the run's outputs replace those of an earlier run. Called
// between frames, while the simulation thread waits for the release, so no
// snapshot or probe file is being written, and after the interrupt check of
// the frame, so a run that is interrupted does not commit. A rename that
// fails raises.
void commitOnceShown(ControlSet& set, CommandBuffer& cb)
{
    if (!cb.outputs || cb.outputs->committed()) return;
    GenericRenderer* back_end = set.renderer ? set.renderer->renderer : nullptr;
    if (back_end != nullptr && !back_end->outputsShown()) return;
    cb.outputs->commit();
}

}  // namespace

float remainingMinutes(double frame_ms, double exit_time_us, double solver_time_us, double dt_s,
                       long long runs_per_frame)
{
    const float seconds_per_frame = static_cast<float>(frame_ms) * 0.001f;
    const float remaining_s = static_cast<float>((exit_time_us - solver_time_us) * 1e-6);
    const float estimate = seconds_per_frame * remaining_s / static_cast<float>(dt_s * runs_per_frame);
    // The last frame may pass the exit time: no time is left then.
    return estimate > 0.0f ? estimate / 60.0f : 0.0f;
}

void simulationThread(CommandBuffer* cb, std::unique_ptr<SolverBase> solver, Events* eventHandle,
                      SimulationOutcome* outcome)
{
    simulationBody<false>(cb, std::move(solver), eventHandle, outcome);
}

void simulationThreadSlow(CommandBuffer* cb, std::unique_ptr<SolverBase> solver, Events* eventHandle,
                          SimulationOutcome* outcome)
{
    simulationBody<true>(cb, std::move(solver), eventHandle, outcome);
}

void renderLoop(ControlSet& set)
{
    CommandBuffer& cb = *set.command_buffer;
    try {
        const bool encoding = set.settings->contextProvider == DIRECT;
        // A window shows itself before the first frame. An encoder would get an
        // uncoloured frame that the other outputs do not have.
        if (!encoding) set.renderer->render();
        int frames_handled = 0;
        int last_frame = -1;
        const auto frame_to_handle = [&cb, &last_frame] {
            const int frame = cb.sim_frame_ready.load(std::memory_order_acquire);
            return frame != -1 && frame != last_frame;
        };
        while (frames_handled < cb.renderConfig->N_FRAMES) {
            // An open window is drawn on every pass, also while a frame is
            // computed; without one the loop sleeps until a frame or a stop.
            const bool window = set.rend->windowOpen();
            if (!window) {
                cb.handshake_bell.waitUntil(
                    [&] { return frame_to_handle() || cb.exit_render_loop.load(std::memory_order_acquire); });
            }
            const int frame = cb.sim_frame_ready.load(std::memory_order_acquire);
            // A frame stays published until the simulation thread starts the
            // next one; it is handled, and the thread released, once.
            if (frame != -1 && frame != last_frame) {
                // An interrupt that came before the first frame goes out starts
                // no encoder: the videos of an earlier run stay as they were.
                if (frames_handled == 0 && interruptRequested()) throw RunInterrupted();
                last_frame = frame;
                if (encoding) {
                    encodeOutputs(set, cb);
                } else {
                    set.postprocessor->postprocess(&cb);
                    set.renderer->render();
                }
                ++frames_handled;
                if (frames_handled == 1 && cb.outputs) cb.outputs->firstFrameOut();
                if (cb.end.load(std::memory_order_acquire)) break;
                // Asked before the commit, which an interrupt that came in this
                // frame prevents, and before the release: an interrupted run
                // computes no further frame.
                if (interruptRequested()) throw RunInterrupted();
                commitOnceShown(set, cb);
                cb.ui_frame_ready.store(1, std::memory_order_release);
                cb.update_request.store(true, std::memory_order_release);
                cb.handshake_bell.ring();
            } else if (window) {
                std::this_thread::yield();
            }
            set.rend->render();
            if (cb.exit_render_loop.load(std::memory_order_acquire)) break;
        }
    } catch (...) {
        stopBothLoops(cb);
        throw;
    }
    stopBothLoops(cb);
}
