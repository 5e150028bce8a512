#include "rendering/DirectRenderer.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <fmt/format.h>
#include <imgui.h>
#include <spdlog/spdlog.h>

#include "config/CommandBuffer.h"
#include "config/Config.h"
#include "config/OutputStaging.h"
#include "config/RenderConfig.h"
#include "config/encoder_command.h"
#include "config/interrupt.h"
#include "rendering/field_names.h"

namespace {

// Raises the message as a runtime error, after logging it.
[[noreturn]] void raiseLogged(const std::shared_ptr<spdlog::logger>& log, const std::string& message)
{
    if (log) {
        log->error(message);
        log->flush();
    }
    throw std::runtime_error(message);
}

}  // namespace

std::string DirectRenderer::encoderCommand(const char* formattedTemplate, const std::string& output)
{
    std::string command = formattedTemplate;
    command += '\'';
    for (char c : output) {
        if (c == '\'')
            command += "'\\''";
        else
            command += c;
    }
    command += '\'';
    return command;
}

DirectRenderer::DirectRenderer(dim3 screen_size_, char*, char*, CommandBuffer* commandBuffer,
                               std::shared_ptr<spdlog::logger>& log_)
    : GenericRenderer(screen_size_, commandBuffer, log_)
{
    if (com == nullptr || com->renderConfig == nullptr || com->config == nullptr)
        raiseLogged(log, "DIRECT rendering needs the run's settings and case");
    const dim3 window = com->renderConfig->window_size;
    const dim3 screen = com->config->dims.screen;
    if (com->config->fields_to_raster.empty())
        raiseLogged(log, "DIRECT rendering needs at least one entry under fields_to_rasterize in the case file: "
                         "every frame goes to the encoder of one of them");
    if (screen.x != window.x || screen.y != window.y)
        raiseLogged(log, fmt::format("DIRECT rendering needs the case's render_window ({}x{}) to equal the settings' "
                                     "runtime.rendering.render_window ({}x{})",
                                     screen.x, screen.y, window.x, window.y));
    W = static_cast<int>(window.x);
    H = static_cast<int>(window.y);
    const size_t bytes = static_cast<size_t>(W) * H * 3;

    if (cudaMalloc(reinterpret_cast<void**>(&texture), bytes) != cudaSuccess) {
        const cudaError_t error = cudaGetLastError();
        texture = nullptr;
        raiseLogged(log, fmt::format("DIRECT rendering: the {}-byte device frame could not be allocated: {}", bytes,
                                     cudaGetErrorString(error)));
    }
    // The frame rendered before the first colouring shows black, not leftovers.
    cudaMemset(texture, 0, bytes);
    host_texture = static_cast<std::uint8_t*>(std::malloc(bytes));
    if (host_texture == nullptr) {
        cudaFree(texture);
        texture = nullptr;
        raiseLogged(log, fmt::format("DIRECT rendering: the {}-byte host frame could not be allocated", bytes));
    }
    com->texture = texture;

    previous_sigpipe = std::signal(SIGPIPE, SIG_IGN);
    prepareFont();
}

void DirectRenderer::openEncoders()
{
    encoders_started = true;
    // The output is the file the encoder writes when it is the command's last
    // word; a template that runs on into it names some other file.
    const std::string formatted = com->renderConfig->cmd;
    const bool output_is_a_word = output_is_last_word(formatted);
    outputs.clear();
    staging = com->outputs;
    for (const FieldRasterConfig& field : com->config->fields_to_raster) {
        Output out;
        out.key = fmt::format("fields_to_rasterize.{}.output", field.name);
        out.output = field.output;
        const std::string what = fmt::format("{} ('{}')", out.key, out.output);
        out.file = output_is_a_word && staging ? staging->open(field.output, what) : field.output;
        out.command = encoderCommand(formatted.c_str(), out.file);
        out.command_after_commit = encoderCommand(formatted.c_str(), out.output);
        outputs.push_back(std::move(out));
    }
    shown.assign(outputs.size(), false);
    frames_sent.assign(outputs.size(), 0);
    first_read_left_ms.assign(outputs.size(), kFirstFrameWaitMs);
    for (const Output& out : outputs) {
        const std::string& command = out.command;
        // The run's own output so far comes before anything the encoder prints.
        std::fflush(nullptr);
        try {
            encoders.push_back(std::make_unique<EncoderProcess>(command));
        } catch (const std::runtime_error& e) {
            encoders.clear();
            raiseLogged(log, fmt::format("The encoder command could not be started ({}): {}", e.what(), command));
        }
    }
}

namespace {

// "; the last line on its standard error: <line>", or "" when it wrote none.
std::string lastLineOf(const EncoderProcess& encoder)
{
    const std::string line = encoder.lastErrorLine();
    return line.empty() ? std::string() : "; the last line on its standard error: " + line;
}

}  // namespace

std::string DirectRenderer::encoderOf(size_t i) const
{
    const Output& out = outputs[i];
    if (out.file == out.output || (staging && staging->committed()))
        return fmt::format("The encoder of {} ('{}')", out.key, out.output);
    return fmt::format("The encoder of {} ('{}', written under its temporary name '{}')", out.key, out.output,
                       out.file);
}

const std::string& DirectRenderer::commandOf(size_t i) const
{
    // After the commit the output is the file the command writes: its
    // temporary is gone.
    return staging && staging->committed() ? outputs[i].command_after_commit : outputs[i].command;
}

void DirectRenderer::prepareFont()
{
    imgui = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.Fonts->Build();
    overlay_font = io.Fonts->Fonts.empty() ? nullptr : io.Fonts->Fonts[0];
    if (overlay_font != nullptr) {
        // Glyphs are baked on demand: bake the printable ASCII range now, so
        // the atlas pixels fetched below hold every glyph the overlay looks up.
        overlay_baked = overlay_font->GetFontBaked(overlay_font->LegacySize);
        for (ImWchar c = 0x20; c < 0x7F; ++c) overlay_baked->FindGlyphNoFallback(c);
    }
    unsigned char* pixels = nullptr;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &atlas_w, &atlas_h);
    atlas_pixels = pixels;
}

DirectRenderer::~DirectRenderer()
{
    // The shared state may be gone already: release without touching it.
    com = nullptr;
    try {
        finalize();
    } catch (const std::exception&) {
        // Logged by finalize(); a run that ends here has raised its own error.
    }
}

void DirectRenderer::renderToTexture()
{
    if (!encoders_started) openEncoders();
    const int selected = com->selected_encoder;
    if (selected < 0 || static_cast<size_t>(selected) >= encoders.size())
        throw std::out_of_range(fmt::format("DirectRenderer: selected_encoder {} names no encoder ({} open)", selected,
                                            encoders.size()));
    const size_t bytes = static_cast<size_t>(W) * H * 3;
    cudaMemcpy(host_texture, texture, bytes, cudaMemcpyDeviceToHost);
    imgui_rasterize_onto(host_texture, W, H);
    // A frame the encoder did not take is a video with a gap or an end cut
    // off: the run stops rather than compute frames nobody receives.
    const size_t i = static_cast<size_t>(selected);
    EncoderProcess& encoder = *encoders[i];
    const auto stop = [] { return interruptRequested(); };
    // Whatever the encoder reads after this wait, it asked for after it had
    // its whole first frame (see outputsShown()). A Ctrl-C ends the wait.
    if (frames_sent[i] == 1) {
        const EncoderProcess::Wait wait = encoder.waitUntilRead(first_read_left_ms[i], stop);
        if (wait == EncoderProcess::Wait::Stopped) throw RunInterrupted();
        if (wait == EncoderProcess::Wait::TimedOut) failFirstRead(i);
    }
    // Writing the first frame counts toward the wait for its read; a later
    // frame's write waits as long as the encoder takes (a working encoder
    // may take seconds for a large frame), until a Ctrl-C.
    const auto started = std::chrono::steady_clock::now();
    const EncoderProcess::Write written =
        encoder.write(host_texture, bytes, frames_sent[i] == 0 ? first_read_left_ms[i] : EncoderProcess::kNoLimit,
                      stop);
    if (frames_sent[i] == 0) {
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                                started);
        first_read_left_ms[i] = std::max(0, first_read_left_ms[i] - static_cast<int>(took.count()));
    }
    ++frames_sent[i];
    if (written == EncoderProcess::Write::Stopped) throw RunInterrupted();
    if (written == EncoderProcess::Write::TimedOut) failFirstRead(i);
    if (written == EncoderProcess::Write::Failed) {
        // The encoder has closed its input: how it ended says why. The run
        // stops, so it commits no more: the message tells the files as the
        // run leaves them.
        if (staging) staging->stop();
        noteShown(i);
        const int status = encoder.close(stop);
        failed_encoder = selected;
        // The cause first, the (long) command last.
        raiseLogged(log, fmt::format("{} {}{}; writing a frame to it failed ({}); the command: {}", encoderOf(i),
                                     EncoderProcess::describeEnd(status), lastLineOf(encoder),
                                     std::strerror(encoder.writeError()), commandOf(i)));
    }
    ++frame_idx;
}

void DirectRenderer::noteShown(size_t i)
{
    const std::uint64_t frame = static_cast<std::uint64_t>(W) * H * 3;
    if (!shown[i] && encoders[i]->bytesRead() > frame) shown[i] = true;
}

void DirectRenderer::endEncoder(size_t i)
{
    EncoderProcess& encoder = *encoders[i];
    encoder.end();
    if (encoder.lingering() != 0 && log) {
        log->warn("{}: its process {} was still there {} s after SIGKILL; the run no longer waits for it",
                  encoderOf(i), encoder.lingering(), EncoderProcess::kKilledWaitMs / 1000);
    }
}

void DirectRenderer::failFirstRead(size_t i)
{
    // An encoder that takes no input may never end by itself: it is ended.
    if (staging) staging->stop();
    endEncoder(i);
    failed_encoder = static_cast<int>(i);
    raiseLogged(log, fmt::format("{} did not read its first frame within {} s{}; the command: {}", encoderOf(i),
                                 kFirstFrameWaitMs / 1000, lastLineOf(*encoders[i]), commandOf(i)));
}

bool DirectRenderer::outputsShown()
{
    if (!encoders_started) return false;
    // Closed encoders (after finalize()) keep what they showed.
    for (size_t i = 0; i < encoders.size(); ++i) noteShown(i);
    return std::all_of(shown.begin(), shown.end(), [](bool s) { return s; });
}

void DirectRenderer::imgui_rasterize_onto(std::uint8_t*, int, int)
{
    char text[64];
    std::snprintf(text, sizeof(text), "Time: %f us", com->solverTime.load());
    draw_text_cpu(text, 10, 10, 255, 255, 255);
    draw_text_cpu(overlayFieldLabel().c_str(), 10, 30, 100, 220, 0);
}

std::string DirectRenderer::overlayFieldLabel() const
{
    return "Field: " + fieldName(com->selected_field.load());
}

void DirectRenderer::draw_text_cpu(const char* text, int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    if (overlay_baked == nullptr || atlas_pixels == nullptr) return;
    int pen = x;
    const std::uint8_t colour[3] = {r, g, b};
    for (const char* p = text; *p != '\0'; ++p) {
        const auto code = static_cast<ImWchar>(static_cast<signed char>(*p));
        // Only glyphs baked with the atlas: looking up any other would bake it
        // into an atlas whose pixels were already fetched.
        if (!overlay_baked->IsGlyphLoaded(code)) continue;
        const ImFontGlyph* glyph = overlay_baked->FindGlyphNoFallback(code);
        if (glyph == nullptr) continue;
        const int gx0 = static_cast<int>(atlas_w * glyph->U0);
        const int gy0 = static_cast<int>(atlas_h * glyph->V0);
        const int gx1 = static_cast<int>(atlas_w * glyph->U1);
        const int gy1 = static_cast<int>(atlas_h * glyph->V1);
        const int cornerX = pen + static_cast<int>(glyph->X0);
        const int cornerY = y + static_cast<int>(glyph->Y0);
        for (int row = 0; row < gy1 - gy0; ++row) {
            for (int col = 0; col < gx1 - gx0; ++col) {
                const size_t texel = static_cast<size_t>(gy0 + row) * atlas_w + (gx0 + col);
                const float a = atlas_pixels[4 * texel + 3] / 255.0f;
                if (a < 0.01f) continue;
                const int ox = cornerX + col;
                const int oy = cornerY + row;
                if (ox < 0 || ox >= W || oy < 0 || oy >= H) continue;
                std::uint8_t* pixel = host_texture + 3 * (static_cast<size_t>(W) * oy + ox);
                for (int k = 0; k < 3; ++k)
                    pixel[k] = static_cast<std::uint8_t>(colour[k] * a + pixel[k] * (1.0f - a));
            }
        }
        pen += static_cast<int>(glyph->AdvanceX);
    }
}

void DirectRenderer::finalize()
{
    if (finalized) return;
    finalized = true;
    if (imgui != nullptr) {
        ImGui::DestroyContext(imgui);
        imgui = nullptr;
        overlay_font = nullptr;
        overlay_baked = nullptr;
        atlas_pixels = nullptr;
    }
    // A run that will not commit throws away the files of its staged
    // outputs: their encoders are ended rather than waited for (one that has
    // not read its first frame yet could take long), all at once, and how
    // they ended tells nothing.
    const auto thrownAway = [this](size_t i) {
        return staging && staging->stopped() && outputs[i].file != outputs[i].output;
    };
    for (size_t i = 0; i < encoders.size(); ++i) {
        if (thrownAway(i)) encoders[i]->terminate();
    }
    // An encoder finishes its file in its own time, but one that does not end
    // with its input cannot hold a run past a Ctrl-C: all of them together
    // get kFinishAfterInterruptMs from the moment the run learns of it.
    auto interrupted_at = std::chrono::steady_clock::time_point::max();
    const auto waitedEnough = [&interrupted_at] {
        const auto now = std::chrono::steady_clock::now();
        if (interrupted_at == std::chrono::steady_clock::time_point::max() && interruptRequested())
            interrupted_at = now;
        return now - interrupted_at >= std::chrono::milliseconds(kFinishAfterInterruptMs);
    };
    std::string failure;
    for (size_t i = 0; i < encoders.size(); ++i) {
        if (thrownAway(i)) {
            endEncoder(i);
            continue;
        }
        noteShown(i);
        const int status = encoders[i]->close(waitedEnough);
        if (encoders[i]->endedAfterStop()) {
            if (log)
                log->warn("{} had not ended {} s after the run was interrupted: it was ended, and its file may lack "
                          "its end",
                          encoderOf(i), kFinishAfterInterruptMs / 1000);
            continue;
        }
        if (static_cast<int>(i) == failed_encoder) continue;
        if (EncoderProcess::endedWell(status)) {
            shown[i] = true;
            continue;
        }
        // The run stops: decided before the message names the files.
        if (staging) staging->stop();
        const std::string message = fmt::format("{} {}{}; the command: {}", encoderOf(i),
                                                EncoderProcess::describeEnd(status), lastLineOf(*encoders[i]),
                                                commandOf(i));
        if (log) log->error("{}", message);
        if (failure.empty()) failure = message;
    }
    encoders.clear();
    if (com != nullptr && com->texture == texture) com->texture = nullptr;
    cudaFree(texture);
    std::free(host_texture);
    texture = nullptr;
    host_texture = nullptr;
    std::signal(SIGPIPE, previous_sigpipe);
    if (log) log->flush();
    // An encoder that failed has most likely left no usable video.
    if (!failure.empty()) throw std::runtime_error(failure);
}
