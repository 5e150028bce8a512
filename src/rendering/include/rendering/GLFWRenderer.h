#pragma once
// The windowed GL back-end: a GLFW window with an OpenGL 4.6 core context
// shows the field on the screen quad, with the overlay number drawn at the
// cursor by Dear ImGui. Closing the window sets exit_render_loop.

#include "rendering/GenericRenderer.h"

struct ImGuiContext;

class GLFWRenderer : public GenericRenderer {
public:
    // Opens the window (title label1) and makes its context current; label2 is
    // not used. Raises "failed to init glfw" / "failed to init glad".
    GLFWRenderer(dim3 screen_size, char* label1, char* label2, CommandBuffer* com,
                 std::shared_ptr<spdlog::logger>& log);
    // Releases the overlay's ImGui context; the window stays open.
    ~GLFWRenderer() override;

    GLFWwindow* _make_window(char* title, int xdim, int ydim, int version_major, int version_minor);
    // Inside an ImGui frame: "%f" of overlayNumber at the cursor when the
    // cursor is inside the hovered window.
    void drawMouseOverlay(float overlayNumber);

    void renderToTexture() override;
    void renderToScreen() override;
    void finalize() override {}

private:
    // The overlay has its own ImGui context with the GLFW and OpenGL 3
    // back-ends bound to this window; whatever context was current before a
    // frame is current again after it.
    ImGuiContext* overlay = nullptr;
};
