/*
 * Builds the event queue that drives a run from three sources: the case's timed events, a density
 * watch at the wedge's nose cell, and the capture events that this watch releases. Before building
 * it, the case is checked. Warnings are logged and printed for a run end that comes too early or
 * only at the frame limit, for events past an EXT, for a nose outside the lattice and for missing
 * boundary files. A nose outside the lattice while capture events need it is an error. Each event
 * pairs a condition on the solver with an action: EXT events finalize the solver, and the others
 * export a snapshot.
 */
#include "driver/initializeEvents.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <cmath>
#include <cstdint>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "config/CommandBuffer.h"
#include "config/Config.h"
#include "config/RenderConfig.h"
#include "config/nose_cell.h"
#include "driver/SolverBase.h"
#include "memory/BoundaryFiles.h"

namespace {

using ConfigPtr = std::shared_ptr<Config>;
using LogPtr = std::shared_ptr<spdlog::logger>;

// The density value the nose cell must exceed for the shock capture to fire.
constexpr double density_threshold = 0.3;
// The address given to timed and capture events, whose conditions here never read it.
constexpr std::int64_t unused_address = 15;

void finishRun(std::unique_ptr<SolverBase>& solver, const VoxelEvent& p, const LogPtr& log)
{
    log->info("Event Triggered: {:} at  {:.4f} us", p.name, solver->getSolverTime());
    log->warn("Simulation finished");
    solver->finalize();
    log->flush();
}

void exportSnapshot(std::unique_ptr<SolverBase>& solver, const VoxelEvent& p, const ConfigPtr& config,
                    const LogPtr& log, const CommandBuffer* com)
{
    log->info("Event Triggered: {:} at  {:.4f} us", p.name, solver->getSolverTime());
    log->flush();  // the export may raise; the trigger line is kept either way
    const std::string name = config->snapshotPath(p.value);
    solver->exportFields(name);
    // Event times are whole microseconds and fire at the first frame past them:
    // say which step and time the snapshot really holds.
    log->info("Export {} written after step {} at {:.4f} us", name, com->step_id.load(), solver->getSolverTime());
    log->flush();
}

std::unique_ptr<Event> timedEvent(const EventParse& entry, const ConfigPtr& config, const LogPtr& log,
                                  const CommandBuffer* com)
{
    // value holds the event time in microseconds and is compared strictly, so the event fires at
    // the first check after its time, not at it.
    VoxelEvent params{entry.time, unused_address, 0.0, entry.name};
    auto condition = [](std::unique_ptr<SolverBase>& solver, VoxelEvent& p) {
        return solver->getSolverTime() > p.value;
    };
    // The lambdas hold the shared config and logger by value and the command buffer by raw
    // pointer, which must outlive the events.
    if (entry.name == "EXT") {
        return std::make_unique<TypedEvent<VoxelEvent>>(
            std::move(params), condition,
            [log](std::unique_ptr<SolverBase>& solver, VoxelEvent& p, Events&) { finishRun(solver, p, log); });
    }
    return std::make_unique<TypedEvent<VoxelEvent>>(
        std::move(params), condition,
        [config, log, com](std::unique_ptr<SolverBase>& solver, VoxelEvent& p, Events&) {
            exportSnapshot(solver, p, config, log, com);
        });
}

std::unique_ptr<Event> captureEvent(const EventParse& entry, double now, const ConfigPtr& config, const LogPtr& log,
                                    CommandBuffer* com)
{
    // event_start records the solver time at the shock capture, so capture times count from that
    // moment and fire at or after it.
    VoxelEvent params{entry.time, unused_address, now, entry.name};
    if (entry.name == "EXT") {
        return std::make_unique<TypedEvent<VoxelEvent>>(
            std::move(params),
            [log, com](std::unique_ptr<SolverBase>& solver, VoxelEvent& p) {
                const double since = solver->getSolverTime() - p.event_start;
                log->info("Time since impact:  {:.4f}", since);
                log->flush();
                // Each check stores the time since capture in the command buffer, not only the
                // check on which the event fires.
                com->triggerTime = since;
                return since >= p.value;
            },
            [log](std::unique_ptr<SolverBase>& solver, VoxelEvent& p, Events&) { finishRun(solver, p, log); });
    }
    return std::make_unique<TypedEvent<VoxelEvent>>(
        std::move(params),
        [](std::unique_ptr<SolverBase>& solver, VoxelEvent& p) {
            return solver->getSolverTime() - p.event_start >= p.value;
        },
        [config, log, com](std::unique_ptr<SolverBase>& solver, VoxelEvent& p, Events&) {
            exportSnapshot(solver, p, config, log, com);
        });
}

}  // namespace

bool noseCellInLattice(const Config& config) { return noseCellIndex(config).has_value(); }

long long densityEventAddress(const Config& config)
{
    const std::optional<std::uint64_t> index = noseCellIndex(config);
    if (!index) {
        throw std::runtime_error(fmt::format(
            "The density event's cell (wedge.noseX = {}, wedge.noseY = {}) lies outside the {} x {} lattice",
            config.params.noseX, config.params.noseY, config.dims.sim.x, config.dims.sim.y));
    }
    const std::uint64_t n = static_cast<std::uint64_t>(config.dims.sim.x) * config.dims.sim.y;
    // The address is the nose cell within plane 2. On a 100 x 50 lattice (n = 5000), cell 120
    // gives 10120.
    return static_cast<long long>(2 * n + *index);
}

std::string noseOutsideWarning(const Config& config)
{
    if (noseCellInLattice(config)) return "";
    // A non-empty refusal makes a nose outside the lattice an error, thrown for initializeEvents
    // to log. An empty one leaves only the warning.
    if (const std::string refusal = captureEventsWithoutNoseCell(config); !refusal.empty())
        throw std::runtime_error(refusal);
    return fmt::format("The wedge's nose (wedge.noseX = {}, wedge.noseY = {}) lies outside the {} x {} lattice: the "
                       "density event that marks the shock reaching the nose is not set up and never fires (no "
                       "capture event depends on it)",
                       config.params.noseX, config.params.noseY, config.dims.sim.x, config.dims.sim.y);
}

namespace {

// Solver time of one frame: a 1-D frame is one step.
double frameMicroseconds(const Config& config, const CommandBuffer& com)
{
    // For example, 50 steps per frame with dt = 1e-8 s gives 0.5 us per frame.
    const double steps_per_frame = config.type == Solver1D ? 1.0 : static_cast<double>(com.runs_per_frame.load());
    return steps_per_frame * config.params.dt * 1e6;
}

const EventParse* exitEvent(const std::vector<EventParse>& events)
{
    for (const EventParse& event : events)
        if (event.name == "EXT") return &event;
    return nullptr;
}

}  // namespace

std::string runEndWarning(const Config& config, const CommandBuffer& com)
{
    const bool one_dimensional = config.type == Solver1D;
    const double steps_per_frame = one_dimensional ? 1.0 : static_cast<double>(com.runs_per_frame.load());
    const double frame_us = frameMicroseconds(config, com);

    if (const EventParse* exit = exitEvent(config.events)) {
        // An EXT at or after the end of the first frame needs no warning.
        if (exit->time >= frame_us) return "";
        return fmt::format("The EXT event at {} us comes before the end of the first frame ({:.4f} us): the run "
                           "ends after its first frame",
                           exit->time, frame_us);
    }

    std::string names;
    for (const EventParse& event : config.events) names += (names.empty() ? "" : ", ") + event.name;
    std::string end;
    // Without a render configuration the frame count is taken as 0.
    const int frames = com.renderConfig ? com.renderConfig->N_FRAMES : 0;
    const double frames_us = frames * frame_us;
    // A 1-D run is reported as ending at end_of_1d_run_us when its frames would last longer than
    // that limit; otherwise it is reported by its frame count.
    if (one_dimensional && frames_us > end_of_1d_run_us) {
        end = fmt::format("at the one-dimensional run's limit of {} us of solver time, after about {:.0f} steps",
                          end_of_1d_run_us, std::ceil(end_of_1d_run_us / (config.params.dt * 1e6)));
    } else {
        end = fmt::format("after N_FRAMES = {} frames (runtime.encoding.N_FRAMES of the settings), {:.0f} steps, at "
                          "{:.4f} us of solver time",
                          frames, frames * steps_per_frame, frames_us);
    }
    std::string capture;
    if (const EventParse* exit = exitEvent(config.capture_events))
        capture = fmt::format(", unless the capture event EXT ends it {} us after the shock reaches the nose",
                              exit->time);
    return fmt::format("No event named \"EXT\" under events{}: the run ends {}{}",
                       names.empty() ? std::string(" (there are none)") : " (there are: " + names + ")", end,
                       capture);
}

std::vector<std::string> unreachedEventWarnings(const Config& config, const CommandBuffer& com)
{
    std::vector<std::string> warnings;
    const double frame_us = frameMicroseconds(config, com);
    // The negated test also returns on zero, negative or NaN frame lengths, which the divisions
    // below could not use.
    if (!(frame_us > 0.0)) return warnings;

    // Events are checked after each frame, the solver time then a whole number
    // of frames. The timed EXT fires after the first frame past its time; a
    // timed event fires there too when that frame is past its own time.
    if (const EventParse* exit = exitEvent(config.events)) {
        // With 0.5 us frames and EXT at 10.2 us, floor(20.4) + 1 = 21 frames end the run at 10.5
        // us. An event at 10.4 us fires, while one at 10.5 us is warned about.
        const double end_us = (std::floor(exit->time / frame_us) + 1.0) * frame_us;
        for (const EventParse& event : config.events) {
            if (event.name == "EXT" || event.time < end_us) continue;
            warnings.push_back(fmt::format(
                "The event {} at {} us comes after the EXT event at {} us, which ends the run at {:.4f} us (the end "
                "of the first frame past {} us): {} never fires, and its snapshot is not written",
                event.name, event.time, exit->time, end_us, exit->time, event.name));
        }
    }
    // Capture events count from the frame that captures the shock, from 0 on;
    // the capture EXT fires at the first frame at or past its time.
    if (const EventParse* exit = exitEvent(config.capture_events)) {
        // With the same frames and a capture EXT at 10.2 us, ceil(20.4) = 21 frames gives 10.5 us.
        // Capture events at or below 10.5 us pass, since capture conditions use >=.
        const double end_us = std::ceil(exit->time / frame_us) * frame_us;
        for (const EventParse& event : config.capture_events) {
            if (event.name == "EXT" || event.time <= end_us) continue;
            warnings.push_back(fmt::format(
                "The capture event {} at {} us comes after the capture event EXT at {} us, which ends the run "
                "{:.4f} us after the shock reaches the nose: {} never fires, and its snapshot is not written",
                event.name, event.time, exit->time, end_us, event.name));
        }
    }
    return warnings;
}

Events initializeEvents(std::shared_ptr<Config>& config, std::shared_ptr<spdlog::logger>& eventLog, CommandBuffer& com)
{
    ConfigPtr cfg = config;
    LogPtr log = eventLog;
    CommandBuffer* commands = &com;

    std::string nose_warning;
    try {
        // Errors from the nose check are logged and flushed before rethrowing so they reach the
        // event log.
        nose_warning = noseOutsideWarning(*cfg);
    } catch (const std::exception& e) {
        log->error("{}", e.what());
        log->flush();
        throw;
    }

    std::vector<std::string> warnings = unreachedEventWarnings(*cfg, com);
    // The run-end warning goes first, and empty entries are skipped below. Only conditions that
    // apply are reported, each to both the log and standard output.
    warnings.insert(warnings.begin(), runEndWarning(*cfg, com));
    warnings.push_back(nose_warning);
    warnings.push_back(missingBoundaryFiles(com.boundary_file, com.boundary_normals));
    for (const std::string& warning : warnings) {
        if (warning.empty()) continue;
        log->warn("{}", warning);
        log->flush();
        std::cout << "Warning: " << warning << std::endl;
    }

    Events events;
    for (const EventParse& entry : cfg->events) events.push(timedEvent(entry, cfg, log, commands));

    // Without a nose cell there is no density event, so capture events are never added.
    if (!noseCellInLattice(*cfg)) return events;  // nothing to watch

    VoxelEvent density{density_threshold, densityEventAddress(*cfg), 0.0, ""};
    events.push(std::make_unique<TypedEvent<VoxelEvent>>(
        std::move(density),
        [](std::unique_ptr<SolverBase>& solver, VoxelEvent& p) { return solver->getVoxelValue(p.address) > p.value; },
        [cfg, log, commands](std::unique_ptr<SolverBase>& solver, VoxelEvent&, Events& owner) {
            // When this fires, the capture events are built, all starting at the same capture
            // time, and pushed into the queue that owns this event.
            const double now = solver->getSolverTime();
            for (const EventParse& entry : cfg->capture_events)
                owner.push(captureEvent(entry, now, cfg, log, commands));
            log->info("Shock Capture at nosecone EVENT triggered");
            log->flush();
        }));
    return events;
}
