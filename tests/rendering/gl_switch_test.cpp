// GL back-ends one after another in one process, in every order: each one
// renders a correct frame, and once it is gone (also after a failed set-up)
// no context of it is current on the thread, so the next one (GLX window or
// EGL pixel buffer) can take the thread.

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <ostream>
#include <string>
#include <vector>

#include <GLFW/glfw3.h>
#include <glad/egl.h>

#include "gl_fixtures.h"

namespace {

// Width and height differ, so the red ramp (x / W) and the green ramp (y / H) step by different
// amounts at each pixel.
constexpr unsigned W = 40, H = 24;

// One back-end run within a sequence: the provider to build, and whether its set-up is made to
// fail.
struct Step {
    renderProvider provider;
    // When set, renderOneFrame only checks that start() throws and renders nothing.
    bool setUpFails = false;  // its compute shader is missing
};

// Steps run in order in one process; the name serves as both the test-name suffix and the printed
// parameter.
struct Sequence {
    const char* name;
    std::vector<Step> steps;
};

// gtest calls this to print the parameter, so a failure shows the sequence's name rather than its
// raw bytes.
void PrintTo(const Sequence& sequence, std::ostream* os) { *os << sequence.name; }

class GLBackEndSequence : public ::testing::TestWithParam<Sequence> {};

// The GLRun is destroyed when this returns, so the back-end has been torn down before the caller
// checks which contexts are current.
void renderOneFrame(const Step& step, int run)
{
    SCOPED_TRACE("run " + std::to_string(run) + (step.provider == GLFW ? " (GLFW)" : " (EGL)"));
    GLRun gl(W, H, step.provider);
    if (step.setUpFails) {
        gl.run.render.compute_shader_path = shaderPath("missing.glsl");
        // The GLRun destructor still runs after the failed start, which is what the following step
        // relies on.
        EXPECT_THROW(gl.start(), std::runtime_error);
        return;
    }
    // ASSERT only leaves this function; on failure the captured log is printed.
    ASSERT_NO_THROW(gl.start()) << gl.log.str();
    // The NaN pixel shifts with the run index ((3,5) in run 0, (4,5) in run 1), so a frame left
    // over from an earlier back-end fails at both spots.
    gl.fillChannels(3 + run, 5);
    gl.renderer->render();
    const auto texels = gl.readTexture();
    int mismatches = 0;
    for (unsigned y = 0; y < H; ++y)
        for (unsigned x = 0; x < W; ++x) {
            const auto want = gl.expected(x, y, 3 + run, 5);
            const float* t = &texels[4 * (W * y + x)];
            // Texels are floats read straight from the texture and compared exactly; each pixel
            // counts at most once.
            mismatches += t[0] != want[0] || t[1] != want[1] || t[2] != want[2];
        }
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_P(GLBackEndSequence, EachBackEndRendersAndLeavesTheThreadFree)
{
    const Sequence& sequence = GetParam();
    // The skip check covers every step before any step runs, so a sequence containing GLFW is
    // skipped as a whole without DISPLAY, EGL steps included.
    for (const Step& step : sequence.steps)
        if (step.provider == GLFW && std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X server (run under xvfb-run)";

    for (size_t i = 0; i < sequence.steps.size(); ++i) {
        renderOneFrame(sequence.steps[i], static_cast<int>(i));
        // A fatal failure inside renderOneFrame returns only from that function; this stops the
        // rest of the sequence.
        if (HasFatalFailure()) return;
        if (sequence.steps[i].provider == GLFW) { EXPECT_EQ(glfwGetCurrentContext(), nullptr); }
        // The EGL check runs only once glad has loaded the EGL entry points, since the pointer is
        // null before that.
        if (glad_eglGetCurrentContext != nullptr) { EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT); }
    }
}

INSTANTIATE_TEST_SUITE_P(InOneProcess, GLBackEndSequence,
                         ::testing::Values(Sequence{"EglThenGlfw", {{EGL}, {GLFW}}},
                                           Sequence{"GlfwThenEgl", {{GLFW}, {EGL}}},
                                           Sequence{"GlfwThenGlfw", {{GLFW}, {GLFW}}},
                                           Sequence{"EglThenEgl", {{EGL}, {EGL}}},
                                           Sequence{"EglGlfwEglGlfw", {{EGL}, {GLFW}, {EGL}, {GLFW}}},
                                           Sequence{"FailedGlfwThenEgl", {{GLFW, true}, {EGL}}},
                                           Sequence{"FailedEglThenGlfw", {{EGL, true}, {GLFW}}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
