#pragma once
// The device panels: "Compute settings" lists the GPUs with a utilisation
// graph and a device choice; "Metrics" switches live graphs on and off for
// every device. Also the older "Simulation Panel" (Control) and its host.

#include <imgui.h>

#include "interactive/helpers.h"

class DeviceList;
class CUDADevice;
struct GLFWwindow;

class Compute : public Panel {
public:
    Compute(DeviceList* devices, commands* com);
    void render() override;
    void render_compute_table();
    void render_graph(int id, ImVec2 size) const;
    void parameter_table_all_devices(CUDADevice* device);
    void render_cpu_table();

    DeviceList* devices;
    int selected_stats = -1;
    commands* com;
};

class Metrics : public Panel {
public:
    explicit Metrics(DeviceList* devices);
    void render() override;
    void render_graph(int id, ImVec2 size);

    DeviceList* devices;
};

// Draws "label: value" in a rounded, filled and outlined box.
void DrawStatBox(const char* label, double value);

class Control : public Panel {
public:
    Control(commands* com, GLFWwindow* simulation_window);
    void render() override;

    commands* com;
    GLFWwindow* simulation_window;
    float speed = 50.0f;  // the knob's remembered value, 0 to 100
};

// A host of up to three panels in one ImGui context of its own.
class GUI_Simulation {
public:
    GUI_Simulation(GLFWwindow* window, DeviceList* devices, commands* com);
    ~GUI_Simulation();
    GUI_Simulation(const GUI_Simulation&) = delete;
    GUI_Simulation& operator=(const GUI_Simulation&) = delete;
    // Draws "Main Pane1l" with the first panel into the host's context; the
    // caller starts and renders the frame.
    void render();

    ImGuiContext* ctx = nullptr;
    GLFWwindow* window;
    DeviceList* devices;
    commands* com;
    Panel* panels[3] = {};
};
