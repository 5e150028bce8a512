#pragma once
// The wedge's nose cell: the lattice cell a run watches for the shock's
// arrival, from which the case's capture events count.

#include <cstdint>
#include <optional>
#include <string>

class Config;

// The nose cell's index in a field plane of the nx x ny lattice,
// ⌊noseY·nx·ny⌋ + ⌊noseX·nx⌋ (wedge.noseX, wedge.noseY), when that cell lies
// in the plane; none otherwise.
std::optional<std::uint64_t> noseCellIndex(const Config& config);

// Why the case cannot run: its nose cell lies outside the lattice, yet it has
// capture events, which count from the shock reaching that cell and so would
// never fire. Names capture_events (and each event), wedge.noseX and
// wedge.noseY. Empty when the nose cell lies in the lattice or there is no
// capture event.
std::string captureEventsWithoutNoseCell(const Config& config);
