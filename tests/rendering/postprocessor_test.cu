// One frame of post-processing through the Postprocessor: field kernel,
// autoset limits and colouring, in the RGB8 mode of the direct renderer and
// into bound channel buffers, with the orientation of the colour limits.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "render_fixtures.h"
#include "rendering/Colormaps.h"
#include "rendering/Postprocessor.h"

namespace {

constexpr unsigned W = 40, H = 30;
// A density ramp along x: rho = 1 + 0.1 x. The raster's border (4 pixels left
// and top, 3 right and bottom) is 0, so the reduced limits are the ramp's
// values at x = 4 and x = W - 4.
constexpr float kRampMin = 1.0f + 0.1f * 4;
constexpr float kRampMax = 1.0f + 0.1f * (W - 4);

template <class T, class T4>
struct Frame {
    RunState run{W, H, DIRECT};
    FieldLattice<T, T4> lattice{W, H};
    DeviceArray<float> raster{W * H, 0.0f};
    DeviceArray<unsigned char> rgb{W * H * 3, 0x5A};
    Postprocessor<T, T4> post{colormaps[kRunColormap], static_cast<float*>(nullptr), run.config->dims,
                              kColormapEntries};

    Frame()
    {
        lattice.fillFields(2, [](int x, int) { return 1.0 + 0.1 * x; });
        run.com.variables = lattice.device();
        run.com.dev_r = raster.data();
        run.com.texture = rgb.data();
        run.com.selected_field = 1;
    }
    std::vector<int> pixel(unsigned x, unsigned y)
    {
        const auto bytes = rgb.get();
        const size_t i = 3 * (static_cast<size_t>(W) * y + x);
        return {bytes[i], bytes[i + 1], bytes[i + 2]};
    }
};

const std::vector<int> kDarkRed{122, 4, 2};
const std::vector<int> kDarkBlue{48, 18, 59};

template <class P>
class PostprocessorFrame : public ::testing::Test {};
using Precisions = ::testing::Types<std::pair<float, float4>, std::pair<double, double4>>;
TYPED_TEST_SUITE(PostprocessorFrame, Precisions);

TYPED_TEST(PostprocessorFrame, AutosetPutsTheMaximumOnEntry0)
{
    Frame<typename TypeParam::first_type, typename TypeParam::second_type> f;
    f.run.com.autoset = true;
    f.post.postprocess(&f.run.com);
    EXPECT_FALSE(f.run.com.end.load());
    EXPECT_NEAR(f.run.com.screen_limits.x, kRampMax, 1e-5);
    EXPECT_NEAR(f.run.com.screen_limits.y, kRampMin, 1e-5);
    EXPECT_EQ(f.pixel(W - 4, 12), kDarkRed);   // largest value
    EXPECT_EQ(f.pixel(4, 12), kDarkBlue);      // smallest value
    EXPECT_EQ(f.pixel(1, 12), kDarkBlue);      // border zeros lie beyond the minimum
    EXPECT_EQ(f.pixel(W - 1, 12), (std::vector<int>{0x5A, 0x5A, 0x5A}));  // last column untouched
    EXPECT_EQ(f.pixel(10, H - 1), (std::vector<int>{0x5A, 0x5A, 0x5A}));  // last row untouched
}

TYPED_TEST(PostprocessorFrame, FixedLimitsGivenAsMinMaxPutTheMinimumOnEntry0)
{
    Frame<typename TypeParam::first_type, typename TypeParam::second_type> f;
    f.run.com.autoset = false;
    f.run.com.screen_limits = {kRampMin, kRampMax};
    f.post.postprocess(&f.run.com);
    EXPECT_EQ(f.pixel(4, 12), kDarkRed);
    EXPECT_EQ(f.pixel(W - 4, 12), kDarkBlue);
    EXPECT_EQ(f.run.com.screen_limits.x, kRampMin);  // not touched without autoset
}

TEST(Postprocessor, NoFieldKeepsThePreviousRaster)
{
    Frame<float, float4> f;
    f.run.com.autoset = true;
    f.post.postprocess(&f.run.com);
    const auto first = f.rgb.get();
    f.lattice.fillFields(2, [](int, int) { return 5.0f; });  // would be one colour
    f.run.com.selected_field = -1;
    f.post.postprocess(&f.run.com);
    EXPECT_EQ(f.rgb.get(), first);
    EXPECT_NEAR(f.run.com.screen_limits.x, kRampMax, 1e-5);
}

TEST(Postprocessor, PendingDeviceErrorEndsTheRunAndTheFrameGoesOn)
{
    Frame<float, float4> f;
    f.run.com.autoset = true;
    platform::cpu::set_last_error(cudaErrorInvalidValue);
    ::testing::internal::CaptureStdout();
    f.post.postprocess(&f.run.com);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(f.run.com.end.load());
    EXPECT_NE(out.find("Cuda Error detected : " + std::string(cudaGetErrorString(cudaErrorInvalidValue))),
              std::string::npos)
        << out;
    EXPECT_EQ(f.pixel(W - 4, 12), kDarkRed);
}

TEST(Postprocessor, ChannelBuffersOfTheGLModes)
{
    Frame<float, float4> f;
    f.run.render.contextProvider = EGL;
    DeviceArray<float> g(W * H, 0.0f), b(W * H, 0.0f);
    GraphicsResource3D map;
    map.r.buffer = f.raster.data();
    map.g.buffer = g.data();
    map.b.buffer = b.data();
    f.post.bing_graphics_resource(&map);
    // Solid cells carry NaN in their field planes: they come out black.
    f.lattice.fields(2, 20, 10) = std::numeric_limits<float>::quiet_NaN();
    f.run.com.autoset = true;
    f.post.postprocess(&f.run.com);
    const auto r = f.raster.get(), gg = g.get(), bb = b.get();
    const size_t hot = W * 12 + (W - 4), cold = W * 12 + 4, solid = W * 10 + 20;
    EXPECT_FLOAT_EQ(r[hot], turbo[0].x);
    EXPECT_FLOAT_EQ(gg[hot], turbo[0].y);
    EXPECT_FLOAT_EQ(bb[hot], turbo[0].z);
    EXPECT_FLOAT_EQ(r[cold], turbo[255].x);
    EXPECT_FLOAT_EQ(bb[cold], turbo[255].z);
    EXPECT_EQ(r[solid], 0.0f);
    EXPECT_EQ(gg[solid], 0.0f);
    EXPECT_EQ(bb[solid], 0.0f);
}

TEST(Postprocessor, PickingReturnsTheRawFieldValue)
{
    Frame<float, float4> f;
    const float v = f.post.applyColormap(&f.run.com, 20.5 / W, 12.5 / H, false);
    EXPECT_NEAR(v, 1.0f + 0.1f * 20, 1e-6);
    EXPECT_TRUE(std::isnan(f.post.applyColormap(&f.run.com, 1.5, 0.5, false)));
    platform::cpu::set_last_error(cudaErrorInvalidValue);
    EXPECT_THROW(f.post.applyColormap(&f.run.com, 0.5, 0.5, false), std::runtime_error);
}

TEST(Postprocessor, ColourTableLargerThanConstructedIsRefused)
{
    Frame<float, float4> f;
    EXPECT_THROW(f.post.bind_colormap(viridis, kColormapEntries + 1), std::invalid_argument);
    f.post.bind_colormap(viridis, kColormapEntries);
    f.run.com.autoset = true;
    f.post.postprocess(&f.run.com);
    const ImVec4 top = viridis[0];
    EXPECT_EQ(f.pixel(W - 4, 12), (std::vector<int>{int(top.x * 255), int(top.y * 255), int(top.z * 255)}));
}

}  // namespace
