/*
 * Formats the readouts an interactive run shows: solver time in seconds, an estimate of the
 * seconds left, the compute precision's short name and the selected field's name.
 * remaining_seconds reads the command buffer's shared config and per-frame counters and scales the
 * solver time still to go by the wall time one frame takes; eta_text prints that estimate, or "-"
 * when there is none.
 */
#include "interactive/run_readouts.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "config/CommandBuffer.h"
#include "config/Config.h"
#include "driver/SolverBase.h"
#include "rendering/field_names.h"

// Solver time arrives in microseconds: 1500 prints as "1.500e-03 s".
std::string solver_time_text(double solver_time_us)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3e s", solver_time_us * 1e-6);
    return text;
}

std::optional<double> remaining_seconds(const CommandBuffer& cb)
{
    const std::shared_ptr<Config> config = cb.config;
    if (!config || !cb.execute.load()) return std::nullopt;

    // A one-dimensional run steps once per frame and stops by itself at a fixed time.
    const bool one_dimensional = config->type == Solver1D;
    std::optional<double> end_us;
    if (config->exit_step >= 0) end_us = static_cast<double>(config->exit_step);
    // A 1D run ends at the earlier of exit_step and the fixed end, or at the fixed end when
    // exit_step is negative.
    if (one_dimensional) end_us = std::min(end_us.value_or(end_of_1d_run_us), end_of_1d_run_us);
    if (!end_us) return std::nullopt;

    const double frame_ms = cb.runtime.load();
    const double steps_per_frame = one_dimensional ? 1.0 : static_cast<double>(cb.runs_per_frame.load());
    const double frame_us = 1e6 * config->params.dt * steps_per_frame;
    // Negated comparisons also reject NaN, so no estimate is divided by zero or garbage.
    if (!(frame_ms > 0.0) || !(frame_us > 0.0)) return std::nullopt;

    const double left_us = std::max(0.0, *end_us - cb.solverTime.load());
    // With the end 1000 us off, 400 us done, dt 1e-6 s, 10 steps a frame and 20 ms a frame: 600/10
    // frames times 20 ms gives 1.2 s.
    return left_us / frame_us * frame_ms * 1e-3;
}

std::string eta_text(const CommandBuffer& cb)
{
    const std::optional<double> seconds = remaining_seconds(cb);
    if (!seconds) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", *seconds);
    return text;
}

const char* precision_name(precisionMode compute)
{
    switch (compute) {
    case float_16: return "fp16";
    case float32_4:
    case float_32: return "fp32";
    case double64_4_16a:
    case double64_4_32a:
    case float_64: return "fp64";
    }
    // A value matching no case falls through to "-".
    return "-";
}

std::string shown_field_name(int selected_field)
{
    // A negative selection means no field is shown.
    return selected_field < 0 ? "None" : fieldName(selected_field);
}
