#pragma once
// The probes panel, window "Probes": a "Domain" view where named markers are
// placed, dragged and removed, the "Signal Selection" table that sets how
// many field elements the plot request fetches, and the "Signal" plot of the
// values the solver copied into the request.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "interactive/helpers.h"

class CommandBuffer;

enum BufferType { Float = 0, Double = 1 };

struct SelectionState {
    int pos_x = 0;
    int pos_y = 512;
    int length = 3000;
    int stride = 3000;
    BufferType type = Float;
};

struct PlotPoint {
    double x = 0.0;
    double y = 0.0;
};

template <typename T, typename T4>
class Probes : public Panel {
public:
    struct Probe {
        char name[32] = {};
        double x = 0.0;
        double y = 0.0;
        bool active = true;
        bool show_plot = false;
    };

    Probes(dim3 dims, CommandBuffer* cb);
    ~Probes() override = default;

    void add_probe(double x, double y);
    void render() override;

    static std::size_t ElementSize(BufferType type) { return type == Float ? 4 : 8; }
    // Draws the table and clamps `sel`; returns the selection's offset, 0.
    static std::size_t DrawSelectionTable(SelectionState& sel, int buffer_width, int buffer_height);
    // How many points the "Signal" plot draws: the request's size, at most
    // the request buffer's capacity and the abscissae; 0 without a buffer.
    // During a run, call it under CommandBuffer::control_mutex.
    std::size_t plot_count() const;

    CommandBuffer* command_buffer;
    bool selectedItems[5] = {};
    const char* itemNames[5] = {"Density", "Vmag", "Vcurl", "Alpha", "Beta"};
    int count = 0;
    double probe_y = 0.0;
    int offset_y = 0;
    std::vector<T> offset_data;
    SelectionState sel;
    PlotPoint context_menu_pos;
    std::vector<Probe> probes;
    int selected_probe = -1;
    double manual_x = 0.0, manual_y = 0.0;
    int domain_w = 1024, domain_h = 1024;
    int x = 0, y = 1000;
    std::unique_ptr<T[]> p;  // no buffer of its own: empty, and releasing it is safe
    const int stride;
};
