#pragma once
// The events of a run, built from its case: the timed events of `events`, then
// the density event at the nose cell, which adds the capture events of
// `capture_events` when the shock reaches it.

#include <memory>
#include <string>
#include <vector>

#include "driver/Event.h"

class Config;
class CommandBuffer;
namespace spdlog {
class logger;
}

// The callbacks share ownership of `config` and `eventLog` and point at `com`,
// which must outlive the returned events. The case's load refuses capture
// events with a nose cell outside the lattice; a Config filled by hand with
// both gets std::runtime_error, logged on `eventLog`. Logs and prints
// runEndWarning,
// unreachedEventWarnings, noseOutsideWarning and missingBoundaryFiles (of
// com's boundary files) when they have one; the run goes on. A nose outside
// the lattice leaves out the density event.
Events initializeEvents(std::shared_ptr<Config>& config, std::shared_ptr<spdlog::logger>& eventLog, CommandBuffer& com);

// Element index of the density event's cell, the nose cell, in field plane 2:
// 2·nx·ny + noseCellIndex. Throws std::runtime_error naming wedge.noseX and
// wedge.noseY when the nose lies outside the lattice.
long long densityEventAddress(const Config& config);

// Whether densityEventAddress's cell lies in the lattice (noseCellIndex).
bool noseCellInLattice(const Config& config);

// Empty when the nose cell lies in the lattice. Otherwise the warning that the
// density event is left out and never fires, when `capture_events` is empty;
// with capture events throws std::runtime_error with
// captureEventsWithoutNoseCell's reason, as those events count from the
// density event.
std::string noseOutsideWarning(const Config& config);

// When the case has no timed "EXT" event (none at all, or a misspelt name),
// or one that fires after the first frame whatever its time: says when the
// run ends instead (N_FRAMES frames of the settings, the one-dimensional time
// limit, or the first frame). Empty when the EXT event ends the run.
std::string runEndWarning(const Config& config, const CommandBuffer& com);

// One warning per event the run ends before: a timed event at or after the end
// of the frame in which the timed EXT fires (the first frame past its time),
// and a capture event after the frame in which the capture EXT fires. Each
// names the event, both times and when the run ends; such an event never
// fires and writes no snapshot. Empty when there is none.
std::vector<std::string> unreachedEventWarnings(const Config& config, const CommandBuffer& com);
