#pragma once
// The user-interface provider of an interactive run: a GLFW window with an
// OpenGL 4.6 core context that hosts the GUI.

#include <memory>

#include "config/solver_typedefs.h"
#include "interactive/GUI.h"
#include "rendering/InteractiveRendererBase.h"

class CommandBuffer;
class DeviceList;

template <typename T, typename T4>
class InteractiveRenderer : public InteractiveRendererBase {
public:
    // Opens a screen.x × screen.y window titled `title`, lists the devices and
    // builds the GUI. Throws std::runtime_error "failed to init glfw" or
    // "failed to init glad".
    InteractiveRenderer(dim3 screen, CommandBuffer* cb, char* title);
    ~InteractiveRenderer() override;

    void render() override;
    bool windowOpen() const override;
    GLFWwindow* makeWindow(char* title, unsigned width, unsigned height, int major, int minor) override;

    GLFWwindow* window = nullptr;
    GUI<T, T4>* interactive = nullptr;
    DeviceList* devlist = nullptr;
    CommandBuffer* command_buffer = nullptr;
    commands com;
};
