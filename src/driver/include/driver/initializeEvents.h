#pragma once
// The events of a run, built from its case: the timed events of `events`, then
// the density event at the nose cell, which adds the capture events of
// `capture_events` when the shock reaches it.

#include <memory>
#include <string>

#include "driver/Event.h"

class Config;
class CommandBuffer;
namespace spdlog {
class logger;
}

// The callbacks share ownership of `config` and `eventLog` and point at `com`,
// which must outlive the returned events. Throws std::runtime_error (after
// logging it on `eventLog`) when the nose cell lies outside the lattice. Logs
// and prints runEndWarning and missingBoundaryFiles (of com's boundary files)
// when they have one; the run goes on.
Events initializeEvents(std::shared_ptr<Config>& config, std::shared_ptr<spdlog::logger>& eventLog, CommandBuffer& com);

// Element index of the density event's cell in field plane 2:
// 2·nx·ny + ⌊noseY·nx·ny⌋ + ⌊noseX·nx⌋. Throws std::runtime_error naming
// wedge.noseX and wedge.noseY when that cell is not in the plane.
long long densityEventAddress(const Config& config);

// When the case has no timed "EXT" event (none at all, or a misspelt name),
// or one that fires after the first frame whatever its time: says when the
// run ends instead (N_FRAMES frames of the settings, the one-dimensional time
// limit, or the first frame). Empty when the EXT event ends the run.
std::string runEndWarning(const Config& config, const CommandBuffer& com);
