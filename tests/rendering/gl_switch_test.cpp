// GL back-ends one after another in one process, in every order: each one
// renders a correct frame, and once it is gone no context of it is current
// on the thread, so the next one (GLX window or EGL pixel buffer) can take
// the thread.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include <GLFW/glfw3.h>
#include <glad/egl.h>

#include "gl_fixtures.h"

namespace {

constexpr unsigned W = 40, H = 24;

struct Sequence {
    const char* name;
    std::vector<renderProvider> providers;
};

void PrintTo(const Sequence& sequence, std::ostream* os) { *os << sequence.name; }

class GLBackEndSequence : public ::testing::TestWithParam<Sequence> {};

void renderOneFrame(renderProvider provider, int run)
{
    SCOPED_TRACE("run " + std::to_string(run) + (provider == GLFW ? " (GLFW)" : " (EGL)"));
    GLRun gl(W, H, provider);
    ASSERT_NO_THROW(gl.start()) << gl.log.str();
    gl.fillChannels(3 + run, 5);
    gl.renderer->render();
    const auto texels = gl.readTexture();
    int mismatches = 0;
    for (unsigned y = 0; y < H; ++y)
        for (unsigned x = 0; x < W; ++x) {
            const auto want = gl.expected(x, y, 3 + run, 5);
            const float* t = &texels[4 * (W * y + x)];
            mismatches += t[0] != want[0] || t[1] != want[1] || t[2] != want[2];
        }
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_P(GLBackEndSequence, EachBackEndRendersAndLeavesTheThreadFree)
{
    const Sequence& sequence = GetParam();
    for (renderProvider provider : sequence.providers)
        if (provider == GLFW && std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X server (run under xvfb-run)";

    for (size_t i = 0; i < sequence.providers.size(); ++i) {
        renderOneFrame(sequence.providers[i], static_cast<int>(i));
        if (HasFatalFailure()) return;
        if (sequence.providers[i] == GLFW) EXPECT_EQ(glfwGetCurrentContext(), nullptr);
        if (glad_eglGetCurrentContext != nullptr) EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
    }
}

INSTANTIATE_TEST_SUITE_P(InOneProcess, GLBackEndSequence,
                         ::testing::Values(Sequence{"EglThenGlfw", {EGL, GLFW}},
                                           Sequence{"GlfwThenEgl", {GLFW, EGL}},
                                           Sequence{"GlfwThenGlfw", {GLFW, GLFW}},
                                           Sequence{"EglThenEgl", {EGL, EGL}},
                                           Sequence{"EglGlfwEglGlfw", {EGL, GLFW, EGL, GLFW}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
