/*
 * Opens a GLFW window with an OpenGL 4.6 core context, gives it its own ImGui context for a cursor
 * read-out, and runs the on-screen half of each frame. renderToTexture makes the window current
 * and runs the compute pass that packs the channel buffers into the texture. renderToScreen draws
 * the textured quad, then the overlay, swaps buffers and turns a close request into the shared
 * exit flag. Every ImGui use saves and restores whichever ImGui context was current before, so
 * other ImGui users keep theirs.
 */
#include "rendering/GLFWRenderer.h"

#include <cstdio>
#include <stdexcept>

#include <glad/gl.h>
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include "config/CommandBuffer.h"
#include "gl_passes.h"
#include "rendering/glfw_failure.h"
#include "rendering/window_icon.h"

GLFWRenderer::GLFWRenderer(dim3 screen_size_, char* label1, char*, CommandBuffer* com_,
                           std::shared_ptr<spdlog::logger>& log_)
    : GenericRenderer(screen_size_, com_, log_)
{
    // Requests a GL 4.6 core context; a failure throws from _make_window before any ImGui state
    // exists.
    main = _make_window(label1, static_cast<int>(screen_size_.x), static_cast<int>(screen_size_.y), 4, 6);

    ImGuiContext* previous = ImGui::GetCurrentContext();
    overlay = ImGui::CreateContext();
    ImGui::SetCurrentContext(overlay);
    // A null ini name keeps ImGui from reading or writing a layout file for this context.
    ImGui::GetIO().IniFilename = nullptr;
    // false: the ImGui GLFW back-end installs no input callbacks on the window.
    ImGui_ImplGlfw_InitForOpenGL(main, false);
    ImGui_ImplOpenGL3_Init("#version 430 core");
    ImGui::SetCurrentContext(previous);
}

GLFWRenderer::~GLFWRenderer()
{
    // A renderer without a window has no GL or ImGui state of its own to release.
    if (main == nullptr) return;
    GLFWwindow* current = glfwGetCurrentContext();
    // The interop registrations and ImGui GL objects belong to this window's context, so it is
    // made current before they are released.
    glfwMakeContextCurrent(main);
    releaseInterop();
    if (overlay != nullptr) {
        ImGuiContext* previous = ImGui::GetCurrentContext();
        ImGui::SetCurrentContext(overlay);
        ImGui_ImplOpenGL3_Shutdown();
        ImGui_ImplGlfw_Shutdown();
        ImGui::DestroyContext(overlay);
        // If the overlay itself was current, nothing is left current rather than a destroyed
        // context.
        ImGui::SetCurrentContext(previous == overlay ? nullptr : previous);
    }
    // The window stays open, but its context is no longer current on this
    // thread: a later back-end (an EGL context among them) may take the thread.
    glfwMakeContextCurrent(current == main ? nullptr : current);
}

GLFWwindow* GLFWRenderer::_make_window(char* title, int xdim, int ydim, int version_major, int version_minor)
{
    glfwGetError(nullptr);  // the reason of a failure below is its own
    if (!glfwInit()) throw std::runtime_error(glfwInitFailure());
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, version_major);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, version_minor);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    GLFWwindow* window = glfwCreateWindow(xdim, ydim, title, nullptr, nullptr);
    if (window != nullptr) setWindowIcon(window, log);
    glfwMakeContextCurrent(window);
    // 0 turns off vsync, so glfwSwapBuffers does not wait for a vertical refresh.
    glfwSwapInterval(0);
    if (gladLoadGL(glfwGetProcAddress) == 0) {
        // Nothing of the failed window stays current on the thread.
        glfwMakeContextCurrent(nullptr);
        if (window != nullptr) glfwDestroyWindow(window);
        throw std::runtime_error(glContextFailure());
    }
    return window;
}

void GLFWRenderer::drawMouseOverlay(float overlayNumber)
{
    // The read-out shows only while the cursor hovers and lies inside the window size. For
    // example, in an 800 x 600 window a cursor at (812, 10) clears the flag and draws nothing.
    if (glfwGetWindowAttrib(main, GLFW_HOVERED)) {
        int winW = 0, winH = 0;
        glfwGetWindowSize(main, &winW, &winH);
        glfwGetCursorPos(main, &mx, &my);
        if (mx >= 0 && mx < winW && my >= 0 && my < winH) {
            mouse_on_window = true;
            char text[32];
            // %f gives six decimals, e.g. 0.5 prints as 0.500000; snprintf cuts longer text to 31
            // characters.
            std::snprintf(text, sizeof(text), "%f", overlayNumber);
            // The text is placed 12 pixels right of and below the cursor.
            ImGui::GetForegroundDrawList()->AddText(ImVec2(static_cast<float>(mx) + 12, static_cast<float>(my) + 12),
                                                    0xFF00FFFF, text);
            return;
        }
    }
    mouse_on_window = false;
}

void GLFWRenderer::renderToTexture()
{
    // The context is made current on every frame because the thread may have lost it, for instance
    // to another back-end after a GLFWRenderer destructor.
    glfwMakeContextCurrent(main);
    gl_passes::packChannels(*this);
}

void GLFWRenderer::renderToScreen()
{
    gl_passes::drawQuad(*this);

    // The overlay frame runs in its own ImGui context, and the caller's context is restored before
    // the swap.
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(overlay);
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    ImGui::NewFrame();
    drawMouseOverlay(value);
    ImGui::Render();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    ImGui::SetCurrentContext(previous);

    glfwSwapBuffers(main);
    if (glfwWindowShouldClose(main)) {
        // The flag is stored with release order before the bell rings, so a waiter woken by the
        // bell sees it set.
        com->exit_render_loop.store(true, std::memory_order_release);
        com->handshake_bell.ring();
    }
}
