// The renderer front: the back-end chosen by the settings' provider, and one
// frame through render() on the direct back-end.

#include <gtest/gtest.h>

#include <filesystem>

#include "render_fixtures.h"
#include "rendering/DirectRenderer.h"
#include "rendering/Renderer.h"
#include "temp_dir.h"

namespace {

// A provider value outside the known ones must make the constructor throw. FAIL marks a
// constructor that returns normally, and the log count shows the message is written exactly once,
// not once per layer.
TEST(RendererFront, UnknownProviderIsRefused)
{
    RunState run(8, 8, static_cast<renderProvider>(7));
    CapturedLog log;
    char label1[] = "main", label2[] = "etc";
    try {
        Renderer r(dim3(8, 8, 1), label1, label2, &run.com, log.log);
        FAIL() << "constructed";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "No Renderer selected. Program cannot proceed");
    }
    EXPECT_EQ(log.count("No Renderer selected. Program cannot proceed"), 1);
}

TEST(RendererFront, DirectBackEndRendersThroughTheFront)
{
    const TempDir dir;
    RunState run(16, 8, DIRECT);
    // Each frame is piped into cat, which writes it under the temporary prefix. Two renders of 16
    // x 8 RGB therefore give 2 * 16 * 8 * 3 = 768 bytes in out.rgb.
    run.setCommand("cat > " + dir.prefix());
    run.addOutput("out.rgb", 1);
    CapturedLog log;
    char label1[] = "main", label2[] = "etc";
    {
        Renderer r(dim3(16, 8, 1), label1, label2, &run.com, log.log);
        auto* direct = dynamic_cast<DirectRenderer*>(r.renderer);
        ASSERT_NE(direct, nullptr);
        EXPECT_EQ(run.com.dev_r, direct->dev_r);
        EXPECT_NE(r.get_graphics_resource(), nullptr);
        r.render();
        r.render();
        EXPECT_EQ(direct->frame_idx, 2);
        r.renderer->finalize();
    }
    EXPECT_EQ(std::filesystem::file_size(dir.file("out.rgb")), 2u * 16 * 8 * 3);
    EXPECT_EQ(log.count("Initializing Headless Texture....."), 1);
    EXPECT_EQ(log.count("Running headless context "), 1);
}

// The plain base renders and finalizes as no-ops and offers no graphics resource.
TEST(RendererFront, OneDimensionalRunsGetTheNoOpBase)
{
    RendererBase r;
    r.render();
    r.finalize();
    EXPECT_EQ(r.get_graphics_resource(), nullptr);
}

}  // namespace
