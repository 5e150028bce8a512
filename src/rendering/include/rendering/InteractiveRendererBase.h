#pragma once
// The user-interface provider of a run. The base draws nothing and opens no
// window; it serves headless runs.

struct GLFWwindow;

class InteractiveRendererBase {
public:
    InteractiveRendererBase() = default;
    InteractiveRendererBase(const InteractiveRendererBase&) = delete;
    InteractiveRendererBase& operator=(const InteractiveRendererBase&) = delete;

    // Draws one user-interface frame.
    virtual void render() {}
    // Creates the window and its OpenGL context; the base makes none.
    virtual GLFWwindow* makeWindow(char* title, unsigned width, unsigned height, int major, int minor)
    {
        return nullptr;
    }
    virtual ~InteractiveRendererBase() = default;
};
