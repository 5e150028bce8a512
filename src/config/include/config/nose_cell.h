#pragma once
// The wedge's nose cell: the lattice cell a run watches for the shock's
// arrival, from which the case's capture events count.

#include <cstdint>
#include <optional>
#include <string>

class Config;

// The index in a field plane of the nx x ny lattice of the cell that holds
// the nose (wedge.noseX, wedge.noseY): row ⌊noseY·ny⌋, column ⌊noseX·nx⌋,
// index row·nx + column. None for a nose outside the lattice (noseX or noseY
// outside [0, 1), as the products round).
std::optional<std::uint64_t> noseCellIndex(const Config& config);

// Why the case cannot run: its nose lies outside the lattice, so there is no
// nose cell, yet it has capture events, which count from the shock reaching
// that cell and so would never fire. Names capture_events (and each event),
// wedge.noseX and wedge.noseY. Empty when the nose lies in the lattice or
// there is no capture event.
std::string captureEventsWithoutNoseCell(const Config& config);
