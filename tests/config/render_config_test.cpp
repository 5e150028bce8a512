/*
 * Tests the encoder command template formatter and RenderConfig. A parameter table passes
 * templates to format_encoder_command with width 1920, height 1080 and a 511-character limit. Each
 * case expects either the filled text or an invalid_argument whose message starts with the key
 * name and holds a given phrase. Other tests write a mutated copy of the settings fixture,
 * construct RenderConfig from it, and check the window, launch grid and encoder command it loads,
 * and what it prints to stdout.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "config/RenderConfig.h"
#include "config/encoder_command.h"
#include "fixtures.h"

namespace {

using namespace config_test;

// One template case; name becomes the suffix of the generated test name. The refusal branch is
// taken only when expected is empty and refusal_has is not, so a case with both empty would expect
// an empty result.
struct TemplateCase {
    std::string name;
    std::string templ;
    std::string expected;  // empty: refused
    std::string refusal_has;
};

class EncoderTemplate : public ::testing::TestWithParam<TemplateCase> {};

TEST_P(EncoderTemplate, FillsWidthThenHeightOrRefuses)
{
    const TemplateCase& c = GetParam();
    if (c.expected.empty() && !c.refusal_has.empty()) {
        try {
            format_encoder_command(c.templ, 1920, 1080, 511, "runtime.encoding.args");
            // Reached only when the call returned instead of throwing; FAIL() ends the test here.
            FAIL() << "template should be refused: " << c.templ;
        } catch (const std::invalid_argument& e) {
            const std::string what = e.what();
            // rfind at position 0 is a prefix test: the message must begin with the key that was
            // passed in, followed by ": ".
            EXPECT_EQ(what.rfind("runtime.encoding.args: ", 0), 0u) << what;
            EXPECT_NE(what.find(c.refusal_has), std::string::npos) << what;
        }
    } else {
        EXPECT_EQ(format_encoder_command(c.templ, 1920, 1080, 511, "runtime.encoding.args"), c.expected);
    }
}

// Templates are accepted with exactly two integer conversions or with none; one conversion, or
// three and more, are refused. In Hexadecimal, 1920 prints as 0x780 and 1080 as 438, because the #
// flag adds "0x" only to the first. In PaddedAndLeftAligned, %06u zero-pads 1920 to 001920 and
// %-6i pads 1080 on the right to six places.
const std::vector<TemplateCase> kTemplates = {
    {"WidthThenHeight", "ffmpeg -s %dx%d -i -", "ffmpeg -s 1920x1080 -i -", ""},
    {"FourConversions", "[%06u|%-6i|%x]%d", "", "more than two"},
    {"PaddedAndLeftAligned", "[%06u|%-6i]", "[001920|1080  ]", ""},
    {"PercentSigns", "100%% %ux%u %%", "100% 1920x1080 %", ""},
    {"Hexadecimal", "%#x:%X", "0x780:438", ""},
    {"NoConversion", "ffmpeg -i - out.mp4", "ffmpeg -i - out.mp4", ""},
    {"StringConversion", "%s %d %d", "", "unsupported conversion \"%s\""},
    {"FloatConversion", "%f %d", "", "unsupported conversion \"%f\""},
    {"WriteBackConversion", "%d%n%d", "", "unsupported conversion \"%n\""},
    {"StarWidth", "%*d %d", "", "unsupported conversion \"%*\""},
    {"Precision", "%d %.3d", "", "unsupported conversion \"%.\""},
    {"LengthModifier", "%ld %d", "", "unsupported conversion \"%l\""},
    {"OneConversion", "-s %d", "", "one integer conversion"},
    {"ThreeConversions", "%d %d %d", "", "more than two"},
    {"TrailingPercent", "%d %d %", "", "incomplete conversion"},
    {"HugeFieldWidth", "%1000d %d", "", "field width too large"},
};

// The lambda names each instance after its case, so a failure reports the case by name.
INSTANTIATE_TEST_SUITE_P(Table, EncoderTemplate, ::testing::ValuesIn(kTemplates),
                         [](const ::testing::TestParamInfo<TemplateCase>& info) { return info.param.name; });

TEST(EncoderTemplate, ResultMustFitTheCommandBuffer)
{
    const std::string fits = std::string(511 - 9, 'a') + "%dx%d";  // 502 + "1920x1080"
    // The filled text is 502 + 9 = 511 characters, exactly the limit, and it is accepted.
    EXPECT_EQ(format_encoder_command(fits, 1920, 1080, 511, "k").size(), 511u);
    // One more leading character gives 512 characters, and this template is refused.
    const std::string too_long = std::string(511 - 8, 'a') + "%dx%d";
    EXPECT_THROW(format_encoder_command(too_long, 1920, 1080, 511, "k"), std::invalid_argument);
    // A long field width can push a short template over the limit.
    EXPECT_THROW(format_encoder_command("%600d%d", 1, 1, 511, "k"), std::invalid_argument);
}

// Writes a copy of the settings fixture into dir with mutate applied to its YAML document, and
// returns the path of the copy.
std::filesystem::path settings_with(const std::filesystem::path& dir, const Mutation& mutate)
{
    return mutated_copy("settings.yaml", dir, mutate);
}

TEST(RenderConfig, ReadsTheRendererSection)
{
    const TempDir scratch;
    const std::filesystem::path& dir = scratch.path();
    const auto path = settings_with(dir, [](YAML::Node& d) {
        d["runtime"]["rendering"]["render_window"]["x"] = 1920;
        d["runtime"]["rendering"]["render_window"]["y"] = 1080;
    });
    ::testing::internal::CaptureStdout();
    // Stdout is captured around construction so the test can check what the constructor prints.
    const RenderConfig rc(path.string());
    const std::string out = ::testing::internal::GetCapturedStdout();

    EXPECT_EQ(rc.window_size.x, 1920u);
    EXPECT_EQ(rc.window_size.y, 1080u);
    EXPECT_EQ(rc.window_size.z, 1u);
    // With 16 by 16 threads, the block counts agree with 1920/16 + 1 = 121 and 1080/16 + 1 = 68 in
    // integer division.
    EXPECT_EQ(rc.renderConfig.block.x, 121u);
    EXPECT_EQ(rc.renderConfig.block.y, 68u);
    EXPECT_EQ(rc.renderConfig.block.z, 1u);
    EXPECT_EQ(rc.renderConfig.thread.x, 16u);
    EXPECT_EQ(rc.renderConfig.thread.y, 16u);
    EXPECT_EQ(rc.contextProvider, EGL);
    EXPECT_EQ(rc.compute_shader_path, "shaders/compute.glsl");
    EXPECT_FALSE(rc.encoding);
    EXPECT_EQ(rc.N_FRAMES, 120);
    // The fixture's template is filled with the window width and height, and its trailing space is
    // kept.
    const std::string expected = "ffmpeg -f rawvideo -pix_fmt rgb24 -s 1920x1080 -i - -y ";
    EXPECT_STREQ(rc.cmd, expected.c_str());
    EXPECT_EQ(out, "");  // no encoder runs with this renderer
}

TEST(RenderConfig, DirectRendererPrintsItsEncoderCommand)
{
    const TempDir scratch;
    const auto path =
        settings_with(scratch.path(), [](YAML::Node& d) { d["runtime"]["rendering"]["renderer"] = "direct"; });
    ::testing::internal::CaptureStdout();
    const RenderConfig rc(path.string());
    // With the direct renderer the constructor prints the command, here filled with the fixture's
    // own 640 by 360 window.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Encoder command: ffmpeg -f rawvideo -pix_fmt rgb24 -s 640x360 -i - -y \n");
}

TEST(RenderConfig, MissingKeyRaisesTheYamlError)
{
    const TempDir scratch;
    const std::filesystem::path& dir = scratch.path();
    const auto path = settings_with(dir, [](YAML::Node& d) { d["runtime"]["encoding"].remove("N_FRAMES"); });
    // The YAML library's exception reaches the caller with its own type.
    EXPECT_THROW(RenderConfig rc(path.string()), YAML::Exception);
}

TEST(RenderConfig, UnsafeTemplateIsRefusedNamingTheKey)
{
    const TempDir scratch;
    const std::filesystem::path& dir = scratch.path();
    // The %s conversion makes the template unsupported, so loading the file must throw an
    // invalid_argument that names the key.
    const auto path = settings_with(dir, [](YAML::Node& d) { d["runtime"]["encoding"]["args"] = "ffmpeg %s -s %dx%d"; });
    try {
        RenderConfig rc(path.string());
        FAIL() << "template with %s accepted";
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find("runtime.encoding.args"), std::string::npos);
    }
}

}  // namespace
