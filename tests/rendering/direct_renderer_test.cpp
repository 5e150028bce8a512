// The direct renderer end to end: a render loop of post-processing and
// render() per rasterised output, frames piped to encoder commands. Checks
// the bytes that reach the files (sizes, colours, overlay text), a real
// encoder through ffmpeg/ffprobe, and the refusals of unusable set-ups.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "config/encoder_command.h"
#include "render_fixtures.h"
#include "rendering/Colormaps.h"
#include "rendering/DirectRenderer.h"
#include "rendering/Postprocessor.h"
#include "temp_dir.h"

namespace {

constexpr unsigned W = 160, H = 96;

std::vector<std::uint8_t> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string run(const std::string& command)
{
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof(buf), p)) out += buf;
        pclose(p);
    }
    return out;
}

bool haveProgram(const char* name) { return std::system((std::string("command -v ") + name + " >/dev/null").c_str()) == 0; }

// A headless run over a density ramp rho = 1 + 0.01 x, drawn into W x H.
struct DirectRun {
    RunState run{W, H, DIRECT};
    CapturedLog log;
    FieldLattice<float, float4> lattice{W, H};
    std::unique_ptr<DirectRenderer> renderer;
    std::unique_ptr<Postprocessor<float, float4>> post;

    explicit DirectRun(const std::string& encoderTemplate)
    {
        run.setCommand(format_encoder_command(encoderTemplate, W, H, RenderConfig::kCmdSize - 1, "args"));
        lattice.fillFields(2, [](int x, int) { return 1.0f + 0.01f * x; });
        run.com.variables = lattice.device();
    }
    void start()
    {
        char label[] = "main";
        renderer = std::make_unique<DirectRenderer>(dim3(W, H, 1), label, label, &run.com, log.log);
        renderer->_initHeadless();
        post = std::make_unique<Postprocessor<float, float4>>(colormaps[kRunColormap], static_cast<float*>(nullptr), run.config->dims,
                                                              kColormapEntries);
    }
    // The render loop's share: one frame before the loop, then every output
    // once per simulation frame.
    void renderFrames(int frames)
    {
        renderer->renderToTexture();
        for (int f = 0; f < frames; ++f) {
            run.com.solverTime = 12.5 * (f + 1);
            for (size_t i = 0; i < run.config->fields_to_raster.size(); ++i) {
                const FieldRasterConfig& field = run.config->fields_to_raster[i];
                run.com.selected_encoder = static_cast<int>(i);
                run.com.selected_field = field.id;
                run.com.autoset = field.autoset;
                post->postprocess(&run.com);
                renderer->renderToTexture();
            }
        }
    }
};

using Pixel = std::array<int, 3>;
Pixel pixelOf(const std::vector<std::uint8_t>& bytes, size_t frame, unsigned x, unsigned y)
{
    const size_t i = frame * W * H * 3 + 3 * (static_cast<size_t>(W) * y + x);
    return {bytes[i], bytes[i + 1], bytes[i + 2]};
}

int countPixels(const std::vector<std::uint8_t>& bytes, size_t frame, unsigned y0, unsigned y1, Pixel colour)
{
    int n = 0;
    for (unsigned y = y0; y < y1; ++y)
        for (unsigned x = 0; x + 1 < W; ++x) n += pixelOf(bytes, frame, x, y) == colour;
    return n;
}

TEST(DirectRenderer, CatWritesEveryFrameOfEveryOutput)
{
    const TempDir dir;
    DirectRun r("cat > " + dir.prefix() + "%dx%d_");
    const std::vector<std::string> outputs = {"density.rgb", "with space's; touch pwned.rgb", "third.rgb"};
    for (const auto& o : outputs) r.run.addOutput(o, 1);
    r.start();
    EXPECT_EQ(r.run.com.texture, r.renderer->texture);
    EXPECT_EQ(r.run.com.dev_r, r.renderer->dev_r);
    const int frames = 3;
    r.renderFrames(frames);
    EXPECT_EQ(r.renderer->frame_idx, 1 + 3 * frames);
    r.renderer->finalize();
    EXPECT_EQ(r.run.com.texture, nullptr);

    const size_t frame = static_cast<size_t>(W) * H * 3;
    for (size_t i = 0; i < outputs.size(); ++i) {
        const std::string path = dir.prefix() + "160x96_" + outputs[i];
        ASSERT_TRUE(std::filesystem::exists(path)) << path;
        const auto bytes = readFile(path);
        // Output 0 also got the frame rendered before the loop.
        EXPECT_EQ(bytes.size(), (frames + (i == 0 ? 1 : 0)) * frame) << outputs[i];
        if (i == 0) {
            EXPECT_EQ(pixelOf(bytes, 0, 80, 80), (Pixel{0, 0, 0})) << "the frame before the loop is black";
        }
        const size_t last = bytes.size() / frame - 1;
        EXPECT_EQ(pixelOf(bytes, last, W - 4, H - 10), (Pixel{122, 4, 2})) << "largest value";
        EXPECT_EQ(pixelOf(bytes, last, 4, H - 10), (Pixel{48, 18, 59})) << "smallest value";
        // The overlay: white time line, green field line.
        EXPECT_GT(countPixels(bytes, last, 8, 28, {255, 255, 255}), 40);
        EXPECT_GT(countPixels(bytes, last, 28, 48, {100, 220, 0}), 40);
        // The last row and column are never coloured; none of the rest is white.
        EXPECT_EQ(countPixels(bytes, last, 50, H - 1, {255, 255, 255}), 0);
    }
    // For a person to look at: the last frame of output 0 as a PNG in the build tree.
    if (haveProgram("ffmpeg")) {
        const std::string raw = dir.prefix() + "160x96_" + outputs[0];
        run("ffmpeg -loglevel error -nostdin -y -f rawvideo -pixel_format rgb24 -video_size 160x96 -i '" + raw +
            "' -update 1 '" RENDERING_TEST_OUTPUT_DIR "/direct_renderer_frame.png'");
    }
    // The output name reached the shell as one quoted word.
    EXPECT_FALSE(std::filesystem::exists("pwned.rgb"));
    EXPECT_FALSE(std::filesystem::exists(dir.prefix() + "pwned.rgb"));
}

TEST(DirectRenderer, OverlayTimeLineFollowsSolverTime)
{
    const TempDir dir;
    DirectRun r("cat > " + dir.prefix() + "%dx%d_");
    r.run.addOutput("a.rgb", 1);
    r.start();
    r.post->postprocess(&r.run.com);
    const auto before = [&] {
        r.run.com.solverTime = 0.0;
        r.renderer->renderToTexture();
        return std::vector<std::uint8_t>(r.renderer->host_texture, r.renderer->host_texture + W * H * 3);
    }();
    r.run.com.solverTime = 98765.4321;
    r.renderer->renderToTexture();
    const std::vector<std::uint8_t> after(r.renderer->host_texture, r.renderer->host_texture + W * H * 3);
    EXPECT_NE(std::vector<std::uint8_t>(before.begin(), before.begin() + W * 28 * 3),
              std::vector<std::uint8_t>(after.begin(), after.begin() + W * 28 * 3));
    // A huge time stays within the line's buffer and is cut at the frame edge.
    r.run.com.solverTime = 1e300;
    r.renderer->renderToTexture();
    r.renderer->finalize();
}

TEST(DirectRenderer, OverlayNamesTheFieldTheFrameShows)
{
    const TempDir dir;
    DirectRun r("cat > /dev/null; true ");
    r.run.addOutput("x", 1);
    r.start();
    const struct {
        int field;
        const char* label;
    } cases[] = {{0, "Field: density gradient"}, {1, "Field: density"}, {2, "Field: pressure"},
                 {3, "Field: temperature"},      {4, "Field: mach"},    {5, "Field: u"},
                 {6, "Field: v"},                {-1, "Field: none"},   {9, "Field: plane 9"}};
    // The frame stays black (nothing is coloured): only the overlay is drawn.
    std::vector<std::vector<std::uint8_t>> bands;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        r.run.com.selected_field = c.field;
        EXPECT_EQ(r.renderer->overlayFieldLabel(), c.label);
        r.renderer->renderToTexture();
        const std::uint8_t* frame = r.renderer->host_texture;
        // The label's band, rows 28 to 47: green text only.
        const std::vector<std::uint8_t> band(frame + W * 28 * 3, frame + W * 48 * 3);
        int green = 0, other = 0;
        for (size_t i = 0; i < band.size(); i += 3) {
            const Pixel p{band[i], band[i + 1], band[i + 2]};
            green += p == Pixel{100, 220, 0};
            other += p[2] != 0 || p[0] * 220 > p[1] * 100 + 220;
        }
        EXPECT_GT(green, 30);
        EXPECT_EQ(other, 0);
        // Every field gets its own label.
        for (const std::vector<std::uint8_t>& earlier : bands) EXPECT_FALSE(band == earlier) << "a label drawn twice";
        bands.push_back(band);
    }
    r.renderer->finalize();
}

TEST(DirectRenderer, FfmpegMakesAVideoPerOutput)
{
    if (!haveProgram("ffmpeg") || !haveProgram("ffprobe")) GTEST_SKIP() << "ffmpeg/ffprobe not installed";
    const TempDir dir;
    DirectRun r("ffmpeg -loglevel error -nostdin -y -f rawvideo -pixel_format rgb24 -video_size %dx%d "
                "-framerate 25 -i - -c:v mpeg4 -q:v 4 ");
    r.run.addOutput(dir.prefix() + "density video.avi", 1);
    r.run.addOutput(dir.prefix() + "velocity.avi", 5);
    r.start();
    const int frames = 5;
    r.renderFrames(frames);
    r.renderer->finalize();
    const int expected[] = {frames + 1, frames};
    for (int i = 0; i < 2; ++i) {
        const std::string path = r.run.config->fields_to_raster[i].output;
        const std::string probe = run("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                      "stream=width,height,nb_read_frames -of csv=p=0 '" + path + "'");
        EXPECT_EQ(probe, "160,96," + std::to_string(expected[i]) + "\n") << path;
    }
}

TEST(DirectRenderer, RefusesACaseWithoutOutputs)
{
    RunState run(W, H, DIRECT);
    CapturedLog log;
    char label[] = "main";
    try {
        DirectRenderer d(dim3(W, H, 1), label, label, &run.com, log.log);
        FAIL() << "constructed";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("fields_to_rasterize"), std::string::npos) << e.what();
    }
    EXPECT_EQ(log.count("fields_to_rasterize"), 1);
}

TEST(DirectRenderer, RefusesACaseWindowOtherThanTheSettingsWindow)
{
    RunState run(W, H, DIRECT);
    run.addOutput("x.rgb", 1);
    run.config->dims.screen = dim3(W, H + 1, 1);
    CapturedLog log;
    char label[] = "main";
    try {
        DirectRenderer d(dim3(W, H + 1, 1), label, label, &run.com, log.log);
        FAIL() << "constructed";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("render_window (160x97)"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("runtime.rendering.render_window (160x96)"), std::string::npos);
    }
}

// An encoder that ends before the run: the first frame it does not take is
// raised with how the encoder ended and the last line it wrote to its
// standard error first, the failed write next and the command last.
TEST(DirectRenderer, FrameTheEncoderDoesNotTakeIsRaisedWithHowTheEncoderEnded)
{
    struct Case {
        const char* name;
        const char* command;  // the output 'ignored' follows
        std::string cause;    // after "The encoder of <key> ('<output>') ", up to "; writing a frame ..."
    };
    const Case cases[] = {
        {"exits at once", "exit 0 ", "exited with status 0"},
        // Followed by the shell's own words, e.g. "sh: 1: no-such-encoder-1234: not found".
        {"not installed", "no-such-encoder-1234 -i - ",
         "exited with status 127; the last line on its standard error: "},
        {"says why on its standard error", "echo 'first line' >&2; echo 'cannot open the output' >&2; exit 3; ",
         "exited with status 3; the last line on its standard error: cannot open the output"},
        {"killed", "kill -KILL $$; ", "was killed by signal 9 (Killed)"},
        // The shell waits for it and exits with 128 + 9, as it reports a
        // command that a signal killed.
        {"killed under the shell", "sh -c 'kill -KILL $$'; exit $? # ", "was killed by signal 9 (Killed)"},
    };
    using Handler = void (*)(int);
    const Handler before = std::signal(SIGPIPE, SIG_DFL);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DirectRun r(c.command);
        r.run.addOutput("ignored", 1);
        r.start();
        r.post->postprocess(&r.run.com);
        // Far more than a pipe buffer: the writes fail once the encoder is gone.
        std::string raised;
        try {
            for (int i = 0; i < 40; ++i) r.renderer->renderToTexture();
        } catch (const std::runtime_error& e) {
            raised = e.what();
        }
        // No run stages its output here: the encoder writes it.
        const std::string start = "The encoder of fields_to_rasterize.field0.output ('ignored') " + c.cause;
        const std::string end = std::string("; writing a frame to it failed (") + std::strerror(EPIPE) +
                                "); the command: " + c.command + "'ignored'";
        ASSERT_TRUE(raised.starts_with(start)) << raised;
        ASSERT_TRUE(raised.ends_with(end)) << raised;
        ASSERT_GE(raised.size(), start.size() + end.size()) << raised;
        const std::string last_line = raised.substr(start.size(), raised.size() - start.size() - end.size());
        if (std::string(c.name) == "not installed") {
            EXPECT_NE(last_line.find("no-such-encoder-1234"), std::string::npos) << raised;
            EXPECT_NE(last_line.find("not found"), std::string::npos) << raised;
        } else if (std::string(c.name) != "killed under the shell") {  // whose shell may say "Killed"
            EXPECT_EQ(last_line, "") << raised;
        }
        EXPECT_LT(r.renderer->frame_idx, 40);
        EXPECT_EQ(r.log.count("writing a frame to it failed"), 1);
        // Raised once: closing the run adds nothing about the same encoder.
        EXPECT_NO_THROW(r.renderer->finalize());
    }
    EXPECT_EQ(std::signal(SIGPIPE, before), SIG_DFL);  // restored after the run
}

// An encoder that takes every frame but fails at its end (a short run into
// an encoder that cannot write its file) is raised when the run closes it.
TEST(DirectRenderer, EncoderThatFailsAtItsEndIsRaisedWhenClosed)
{
    DirectRun r("cat > /dev/null; echo 'Could not write header for output file' >&2; exit 1; ");
    r.run.addOutput("out.mp4", 1);
    r.start();
    r.renderFrames(1);
    std::string raised;
    try {
        r.renderer->finalize();
    } catch (const std::runtime_error& e) {
        raised = e.what();
    }
    EXPECT_EQ(raised, "The encoder of fields_to_rasterize.field0.output ('out.mp4') exited with status 1; the last "
                      "line on its standard error: Could not write header for output file; the command: cat > "
                      "/dev/null; echo 'Could not write header for output file' >&2; exit 1; 'out.mp4'");
    EXPECT_EQ(r.log.count("The encoder of fields_to_rasterize.field0.output ('out.mp4') exited with status 1"), 1);
}

// Until the first frame no encoder runs: a run refused after its renderer
// was made leaves what lies at the outputs' paths as it was.
TEST(DirectRenderer, NoEncoderStartsBeforeTheFirstFrame)
{
    const TempDir dir;
    const std::string video = dir.prefix() + "160x96_density.rgb";
    const std::string earlier = "an earlier run's video";
    std::ofstream(video, std::ios::binary) << earlier;
    DirectRun r("cat > " + dir.prefix() + "%dx%d_");
    r.run.addOutput("density.rgb", 1);
    r.start();
    r.renderer->finalize();
    EXPECT_EQ(readFile(video), std::vector<std::uint8_t>(earlier.begin(), earlier.end()));
}

// The encoders run in a process group of their own: a Ctrl-C at the terminal
// (SIGINT to the run's process group) does not reach them.
TEST(DirectRenderer, EncoderRunsInAProcessGroupOfItsOwn)
{
    DirectRun r("cat > /dev/null; true ");
    r.run.addOutput("a", 1);
    r.run.addOutput("b", 1);
    r.start();
    r.renderer->renderToTexture();
    ASSERT_EQ(r.renderer->encoders.size(), 2u);
    for (const auto& encoder : r.renderer->encoders) {
        const pid_t group = getpgid(encoder->pid());
        EXPECT_EQ(group, encoder->pid());
        EXPECT_NE(group, getpgrp());
    }
    r.renderer->finalize();
}

TEST(DirectRenderer, EncoderThatCannotStartIsRaisedAtTheFirstFrame)
{
    const TempDir dir;
    DirectRun r("cat > " + dir.prefix() + "%dx%d_");
    r.run.addOutput("a.rgb", 1);
    r.run.addOutput("b.rgb", 1);
    r.start();
    // No file descriptor left for a pipe.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    int open = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++open;
    rlimit tight = saved;
    tight.rlim_cur = static_cast<rlim_t>(open - 1);  // the count included the listing's own descriptor
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    std::string what;
    try {
        r.renderer->renderToTexture();
    } catch (const std::runtime_error& e) {
        what = e.what();
    }
    setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_NE(what.find("The encoder command could not be started"), std::string::npos) << what;
    EXPECT_NE(what.find("cat > " + dir.prefix() + "160x96_'"), std::string::npos) << what;  // names the command
    EXPECT_TRUE(r.renderer->encoders.empty());
    EXPECT_FALSE(std::filesystem::exists(dir.prefix() + "160x96_a.rgb"));
    r.renderer->finalize();
    EXPECT_EQ(r.run.com.texture, nullptr);
}

TEST(DirectRenderer, SelectedEncoderMustNameAPipe)
{
    const TempDir dir;
    DirectRun r("cat > " + dir.prefix() + "%dx%d_");
    r.run.addOutput("a.rgb", 1);
    r.start();
    r.run.com.selected_encoder = 1;
    EXPECT_THROW(r.renderer->renderToTexture(), std::out_of_range);
    r.run.com.selected_encoder = -1;
    EXPECT_THROW(r.renderer->renderToTexture(), std::out_of_range);
}

TEST(DirectRenderer, EncoderCommandQuotesTheOutput)
{
    EXPECT_EQ(DirectRenderer::encoderCommand("cat > 4x3_", "a b.rgb"), "cat > 4x3_'a b.rgb'");
    EXPECT_EQ(DirectRenderer::encoderCommand("enc ", "it's"), "enc 'it'\\''s'");
    EXPECT_EQ(DirectRenderer::encoderCommand("enc ", "$(x)`y`"), "enc '$(x)`y`'");
}

}  // namespace
