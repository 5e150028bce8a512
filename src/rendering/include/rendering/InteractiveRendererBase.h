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
    // Whether a window is open in which the user can act; the base has none.
    virtual bool windowOpen() const { return false; }
    // Creates the window and its OpenGL context; the base makes none.
    virtual GLFWwindow* makeWindow(char* title, unsigned width, unsigned height, int major, int minor)
    {
        return nullptr;
    }
    virtual ~InteractiveRendererBase() = default;
};
