// The GLFW back-end under an X server (Xvfb with Mesa): a window opens, one
// frame renders and is read back, and closing the window ends the render loop.

#include <gtest/gtest.h>

#include <cstdlib>

#include <GLFW/glfw3.h>

#include "gl_fixtures.h"
#include "rendering/GLFWRenderer.h"

namespace {

constexpr unsigned W = 100, H = 100;

class GLFWWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X server (run under xvfb-run)";
    }
};

TEST_F(GLFWWindow, OneFrameRendersAndCloseEndsTheLoop)
{
    GLRun gl(W, H, GLFW);
    gl.start();
    auto* window = dynamic_cast<GLFWRenderer*>(&gl.backend());
    ASSERT_NE(window, nullptr);
    ASSERT_NE(window->main, nullptr);
    EXPECT_EQ(gl.log.count("Running OpenGL (GLFW Context): "), 1);
    EXPECT_EQ(gl.log.count("Non NVIDIA context; Interoperability may fail."), 1);
    // 100 / 16 + 1 work groups per axis.
    EXPECT_EQ(window->screenLaunchParams.block.x, 7u);
    EXPECT_EQ(window->screenLaunchParams.block.y, 7u);

    gl.fillChannels(40, 60);
    gl.renderer->render();
    EXPECT_FALSE(gl.run.com.exit_render_loop.load());
    const auto pixels = gl.readPixels(GL_BACK);
    gl.expectFrame(pixels, 40, 60);
    gl.savePNG(pixels, "glfw_frame.png");
    // The cursor is not over the window: no overlay, and the overlay number is 0.
    EXPECT_FALSE(window->mouse_on_window);
    EXPECT_EQ(window->value, 0.0f);

    // The cursor over the window: the overlay number appears beside it in yellow.
    glfwSetCursorPos(window->main, 30, 30);
    for (int i = 0; i < 20 && !glfwGetWindowAttrib(window->main, GLFW_HOVERED); ++i) glfwWaitEventsTimeout(0.05);
    if (glfwGetWindowAttrib(window->main, GLFW_HOVERED)) {
        gl.renderer->render();
        EXPECT_TRUE(window->mouse_on_window);
        EXPECT_DOUBLE_EQ(window->mx, 30.0);
        const auto withText = gl.readPixels(GL_BACK);
        gl.savePNG(withText, "glfw_frame_overlay.png");
        int yellow = 0;
        for (size_t p = 0; p < withText.size(); p += 4)
            yellow += withText[p] > 200 && withText[p + 1] > 200 && withText[p + 2] < 60;
        EXPECT_GT(yellow, 20);
    }

    glfwSetWindowShouldClose(window->main, GLFW_TRUE);
    gl.renderer->render();
    EXPECT_TRUE(gl.run.com.exit_render_loop.load());
}

}  // namespace
