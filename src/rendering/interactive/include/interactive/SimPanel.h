#pragma once
// The run's control panel, window "Simulation": start and stop, steps per
// frame, solver time, remaining time and step, the field the post-processor
// colours, autoset and the colour limits. What it changes lives in the
// CommandBuffer; its overlay and debug switches are its own state.

#include <array>

#include "interactive/helpers.h"

class CommandBuffer;
class Config;

struct FieldRenderConfig {
    bool enabled = false;
    bool autoset = true;
    float val_min = 0.0f;
    float val_max = 1.0f;
};

struct SimPanelState {
    bool running = false;
    bool step_once = false;
    bool debug_mode = false;
    bool debug_logging = false;
    bool assert_checks = false;
    bool step_mode = false;
    int active_field = -1;  // -1: none selected
    std::array<FieldRenderConfig, 8> fields{};
    bool show_timing_plot = false;
    static constexpr int TIMING_HISTORY = 512;
    float sim_step_ms[TIMING_HISTORY] = {};
    int timing_head = 0;
    bool show_grid = false;
    bool show_borders = false;
    bool show_probes = true;
    bool show_streamlines = false;
};

class SimPanel : public Panel {
public:
    static constexpr int field_count = 7;
    static constexpr const char* field_names[field_count] = {"density gradient", "density", "pressure", "temperature",
                                                             "mach", "u", "v"};

    explicit SimPanel(CommandBuffer* buffer);
    void render() override;

    // The factor that turns field `field` from lattice into physical units for
    // the case `config`: the reference density, pressure or temperature, 1
    // for the Mach number, dx/dt for the velocity components, and 1 for an
    // unknown field or when no case is loaded.
    static double physical_scale(int field, const Config* config);

    SimPanelState s;
    CommandBuffer* command_buffer;
    float current_fps = 0.0f;

private:
    void render_simulation();
    void render_field_rendering();
    void render_utilities();
    void render_debug();
};
