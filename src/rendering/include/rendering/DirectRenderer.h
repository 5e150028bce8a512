#pragma once
// The headless back-end that needs no GL: the post-processor colours the
// field into an RGB8 frame on the device; each frame is copied to the host,
// gets a two-line text overlay drawn from Dear ImGui's font atlas, and is
// written as raw bytes to the standard input of an encoder command, one
// command per rasterised output of the case (Config::fields_to_raster), each
// in a process group of its own (see EncoderProcess).

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "rendering/EncoderProcess.h"
#include "rendering/GenericRenderer.h"

class OutputStaging;
struct ImFont;
struct ImFontBaked;
struct ImGuiContext;

struct FontAtlas {
    std::uint8_t* rgba = nullptr;
    int w = 0;
    int h = 0;
};

class DirectRenderer : public GenericRenderer {
public:
    // Refuses (std::runtime_error, also logged) a case without rasterised
    // outputs and a case whose render_window differs from the settings'
    // render window. Starts no encoder: they start with the first frame, once
    // the run's set-up and checks have passed, so that a run refused before
    // leaves the files at the outputs' paths as they were.
    // Ignores SIGPIPE until finalize().
    DirectRenderer(dim3 screen_size, char* label1, char* label2, CommandBuffer* commandBuffer,
                   std::shared_ptr<spdlog::logger>& log);
    // Finalises if the run did not.
    ~DirectRenderer() override;

    void mapToCUDA() override {}
    void mapToOPENGL() override {}
    // Starts every output's encoder on the first call (std::runtime_error "The
    // encoder command could not be started (<reason>): <command>" when one
    // cannot be). When the encoder template ends in a blank, so that the output
    // is the command's last word, the encoder is given the output's path from
    // the run's output commit (com->outputs): its temporary before the commit.
    // Copies the frame, draws the overlay and writes the frame to the encoder
    // com->selected_encoder names (std::out_of_range when it names none);
    // RunInterrupted when the interrupt check (config/interrupt.h) reports
    // one while the write waits for room in the encoder's pipe or the run
    // waits for the encoder to read its first frame (asked every
    // EncoderProcess::kStopPollMs). An encoder that has not read its first
    // frame after kFirstFrameWaitMs of waiting in all (its write and the wait
    // before its second frame) is ended (EncoderProcess::end()), stops the
    // output commit and raises std::runtime_error "The encoder of <key>
    // ('<output>'[, written under its temporary name '<temporary>']) did not
    // read its first frame within 10 s[; the last line on its standard error:
    // <line>]; the command: <command>", also logged. A
    // write that fails (the encoder has exited) stops the output commit
    // (OutputStaging::stop()) and raises std::runtime_error
    // "The encoder of <key> ('<output>'[, written under its temporary name
    // '<temporary>']) <how it ended>[; the last line on its standard error:
    // <line>]; writing a frame to it failed (<reason>); the command:
    // <command>", also logged; after the commit the message names the output
    // alone, and the command shows it in place of the temporary.
    void renderToTexture() override;
    void renderToScreen() override {}
    // Closes every encoder's input and waits for it to end, destroys the
    // overlay's ImGui context and frees both frames. Runs once. Once the run
    // has decided not to commit (OutputStaging::stopped()), the encoders of
    // staged outputs, whose files are thrown away, are ended
    // (EncoderProcess::end(); a process of one that outlives it is logged)
    // and not reported. An encoder that did not exit
    // with status 0 (and whose failed write was not raised already) stops the
    // output commit and raises std::runtime_error "The encoder of <key> (...)
    // <how it ended>[; the last line ...]; the command: <command>" once all
    // are closed; also logged.
    void finalize() override;
    // Whether every encoder has shown that it writes its file: it has read
    // past its first frame (an encoder sets up its output once it has the
    // first frame: ffmpeg opens its file then, and exits when it cannot), or
    // it ended with status 0 when the run closed its input. So that a
    // read-ahead cannot pass for that, an encoder's second frame is written
    // only once it has read its first (see renderToTexture(): ffmpeg takes a
    // tenth of a second to start). False before the first frame. Once shown,
    // an encoder stays shown.
    bool outputsShown() override;
    static constexpr int kFirstFrameWaitMs = 10000;
    // How long the encoders of kept files have, together, to finish them once
    // the run knows of an interrupt; then finalize() ends them.
    static constexpr int kFinishAfterInterruptMs = 5000;

    // Two lines: "Time: <solverTime> us" in white at (10, 10), and the label
    // of the field the frame shows in green at (10, 30).
    void imgui_rasterize_onto(std::uint8_t* out, int W, int H);
    // "Field: " and the name of com->selected_field.
    std::string overlayFieldLabel() const;
    void draw_text_cpu(const char* text, int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b);

    // The encoder command of one output: the formatted template followed by
    // the output name, single-quoted for the shell.
    static std::string encoderCommand(const char* formattedTemplate, const std::string& output);

    std::vector<std::unique_ptr<EncoderProcess>> encoders;  // empty before the first frame
    std::FILE* encoder = nullptr;  // unused
    std::uint8_t* texture = nullptr;       // device RGB8 frame, W * H * 3 bytes
    std::uint8_t* host_texture = nullptr;  // host copy the overlay is drawn on
    ImFont* overlay_font = nullptr;
    std::uint8_t* atlas_pixels = nullptr;  // RGBA32, owned by the ImGui context
    int atlas_w = 0;
    int atlas_h = 0;
    FontAtlas font_atlas;  // unused
    int frame_idx = 0;

private:
    void openEncoders();
    void prepareFont();

    int W = 0;
    int H = 0;
    // Each encoder's output as the case names it, where it writes, and its
    // command as it runs.
    struct Output {
        std::string key;      // fields_to_rasterize.<name>.output
        std::string output;   // as the case gives it
        std::string file;     // the command's last word: its temporary before the commit
        std::string command;               // as the encoder runs it, given `file`
        std::string command_after_commit;  // the same given `output`
    };
    std::vector<Output> outputs;
    std::shared_ptr<OutputStaging> staging;
    // "The encoder of <key> ('<output>'[, written under its temporary name
    // '<temporary>'])": the temporary while the output has one (until the
    // commit).
    std::string encoderOf(size_t i) const;
    // The command of encoder i as messages show it: after the commit, with
    // the output in place of its temporary.
    const std::string& commandOf(size_t i) const;
    bool encoders_started = false;
    int failed_encoder = -1;  // whose failed write was raised
    std::vector<bool> shown;       // per encoder: outputsShown()
    std::vector<int> frames_sent;  // per encoder
    std::vector<int> first_read_left_ms;  // per encoder: what is left of kFirstFrameWaitMs
    // Ends encoder i, logging a process of it that outlived the end.
    void endEncoder(size_t i);
    // Ends encoder i, which has not read its first frame in time, stops the
    // commit and raises that.
    [[noreturn]] void failFirstRead(size_t i);
    void noteShown(size_t i);
    ImGuiContext* imgui = nullptr;
    ImFontBaked* overlay_baked = nullptr;
    void (*previous_sigpipe)(int) = SIG_DFL;
    bool finalized = false;
};
