// The colour tables: their published end colours, the order of `colormaps`,
// and the reversed tables as mirrors of their originals.

#include <gtest/gtest.h>

#include "rendering/Colormaps.h"
#include "rendering/GenericRenderer.h"
#include "rendering/InteractiveRendererBase.h"
#include "rendering/PostprocessorBase.h"
#include "rendering/RendererBase.h"

namespace {

// Checks the colour tables against fixed entries, the reversed tables against their originals, the
// `colormaps` list against its expected order, and the rendering base classes as inert defaults.
// Every entry is compared by its red, green and blue channels. The alpha channel must be exactly
// zero.
void expectEntry(const ImVec4& e, float r, float g, float b)
{
    EXPECT_FLOAT_EQ(e.x, r);
    EXPECT_FLOAT_EQ(e.y, g);
    EXPECT_FLOAT_EQ(e.z, b);
    EXPECT_EQ(e.w, 0.0f);
}

TEST(Colormaps, PublishedEntries)
{
    expectEntry(viridis[0], 0.267004f, 0.004874f, 0.329415f);
    expectEntry(viridis[255], 0.993248f, 0.906157f, 0.143936f);
    expectEntry(turbo[0], 0.47960f, 0.01583f, 0.01055f);
    expectEntry(turbo[128], 0.63323f, 0.99195f, 0.23937f);
    expectEntry(turbo[255], 0.18995f, 0.07176f, 0.23217f);
    expectEntry(plasma[0], 0.050383f, 0.029803f, 0.527975f);
    expectEntry(plasma[255], 0.940015f, 0.975158f, 0.131326f);
    // Grayscale entries step by 1/255: entry 1 is 1/255 ≈ 0.003922, and entry 128 is 128/255 ≈
    // 0.501961.
    expectEntry(grayscale[1], 0.003922f, 0.003922f, 0.003922f);
    expectEntry(grayscale[128], 0.501961f, 0.501961f, 0.501961f);
    expectEntry(grayscale[255], 1.0f, 1.0f, 1.0f);
}

TEST(Colormaps, ReversedTablesMirrorTheirOriginals)
{
    const std::pair<ImVec4*, ImVec4*> pairs[] = {
        {viridis, viridis_reversed}, {turbo, turbo_reversed}, {plasma, plasma_reversed}};
    for (auto [table, reversed] : pairs) {
        for (int i = 0; i < kColormapEntries; ++i) {
            // Entry i of a reversed table equals entry 255 - i of its original, so reversed[0] is
            // the original's last entry and reversed[255] its first.
            EXPECT_EQ(reversed[i].x, table[255 - i].x) << i;
            EXPECT_EQ(reversed[i].y, table[255 - i].y) << i;
            EXPECT_EQ(reversed[i].z, table[255 - i].z) << i;
        }
    }
}

TEST(Colormaps, ListOrderEndsInNull)
{
    // Grayscale has no reversed table, and the list ends in a null pointer after the seven tables.
    ImVec4* expected[8] = {viridis, viridis_reversed, turbo, turbo_reversed, plasma, plasma_reversed, grayscale, nullptr};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(colormaps[i], expected[i]) << i;
    // The run's colormap index picks turbo out of the list.
    EXPECT_EQ(colormaps[kRunColormap], turbo);
}

TEST(RenderingBases, DoNothing)
{
    // The base renderer's calls do nothing and leave every pointer null.
    RendererBase renderer;
    renderer.render();
    renderer.finalize();
    EXPECT_EQ(renderer.get_graphics_resource(), nullptr);
    EXPECT_EQ(renderer.renderer, nullptr);
    EXPECT_EQ(renderer.com, nullptr);

    PostprocessorBase post;
    post.postprocess(nullptr);
    post.bing_graphics_resource(nullptr);

    InteractiveRendererBase ui;
    ui.render();
    char title[] = "controls";
    // The base UI makes no window and returns null.
    EXPECT_EQ(ui.makeWindow(title, 10, 10, 4, 6), nullptr);
}

}  // namespace
