#pragma once
// What the panels show of the running case, each taken from the run's own
// state and put in the units the panel prints.

#include <optional>
#include <string>

#include "config/solver_typedefs.h"

class CommandBuffer;

// "%.3e s" of the solver time, which the run keeps in microseconds.
std::string solver_time_text(double solver_time_us);

// Wall-clock seconds until the case's end: the solver time still to go (to
// the "EXT" event, or to the fixed end of a one-dimensional run, whichever is
// first) over the solver time one frame advances, times the wall time of the
// last frame. Zero once the end is reached. Nothing while it cannot be known:
// no case, no end, the run stopped, or no frame timed yet.
std::optional<double> remaining_seconds(const CommandBuffer& cb);
// "%.1f s" of remaining_seconds, or "-" when there is none.
std::string eta_text(const CommandBuffer& cb);

// The name of the arithmetic a compute precision of the settings runs in:
// "fp16", "fp32" or "fp64".
const char* precision_name(precisionMode compute);

// The name of the field the post-processor colours (CommandBuffer::
// selected_field): "density", ..., "plane <n>" past the named fields, or
// "None" when it colours none.
std::string shown_field_name(int selected_field);
