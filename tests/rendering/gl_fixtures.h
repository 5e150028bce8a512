#pragma once
// A GL run for the back-end tests: the renderer front over the repository's
// shaders, channel buffers filled from the CUDA side, and the frame read back.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <glad/gl.h>

#include "render_fixtures.h"
#include "rendering/GenericRenderer.h"
#include "rendering/Renderer.h"

inline std::string shaderPath(const char* name) { return std::string(SHADER_DIR "/") + name; }

struct GLRun {
    RunState run;
    CapturedLog log;
    std::unique_ptr<Renderer> renderer;
    unsigned W, H;

    GLRun(unsigned w, unsigned h, renderProvider provider) : run(w, h, provider), W(w), H(h)
    {
        run.render.compute_shader_path = shaderPath("compute.glsl");
        run.render.vertex_shader_path = shaderPath("vertex.glsl");
        run.render.fragment_shader_path = shaderPath("fragment.glsl");
    }
    void start()
    {
        char label1[] = "main", label2[] = "etc";
        renderer = std::make_unique<Renderer>(dim3(W, H, 1), label1, label2, &run.com, log.log);
    }
    GenericRenderer& backend() { return *renderer->renderer; }

    // Writes the channel buffers through their CUDA pointers: red x / W, green
    // y / H, blue 0.25, and a NaN green at (nanX, nanY).
    void fillChannels(unsigned nanX, unsigned nanY)
    {
        GraphicsResource3D& map = backend().rgbMap;
        std::vector<float> r(W * H), g(W * H), b(W * H, 0.25f);
        for (unsigned y = 0; y < H; ++y)
            for (unsigned x = 0; x < W; ++x) {
                r[W * y + x] = static_cast<float>(x) / W;
                g[W * y + x] = static_cast<float>(y) / H;
            }
        g[W * nanY + nanX] = std::nanf("");
        cudaMemcpy(run.com.dev_r, r.data(), r.size() * 4, cudaMemcpyHostToDevice);
        cudaMemcpy(map.g.buffer, g.data(), g.size() * 4, cudaMemcpyHostToDevice);
        cudaMemcpy(map.b.buffer, b.data(), b.size() * 4, cudaMemcpyHostToDevice);
    }
    // The colour the frame should show at (x, y) after fillChannels.
    std::array<float, 3> expected(unsigned x, unsigned y, unsigned nanX, unsigned nanY) const
    {
        if (x == nanX && y == nanY) return {0.0f, 0.0f, 0.0f};
        return {static_cast<float>(x) / W, static_cast<float>(y) / H, 0.25f};
    }
    std::vector<float> readTexture()
    {
        std::vector<float> texels(4 * W * H);
        glBindTexture(GL_TEXTURE_2D, backend().texture.texture);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, texels.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        return texels;
    }
    std::vector<unsigned char> readPixels(GLenum buffer)
    {
        std::vector<unsigned char> pixels(4 * W * H);
        glReadBuffer(buffer);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, static_cast<GLsizei>(W), static_cast<GLsizei>(H), GL_RGBA, GL_UNSIGNED_BYTE,
                     pixels.data());
        return pixels;
    }
    // Saves RGBA pixels read from GL (bottom row first) as a PNG, through ffmpeg when present.
    void savePNG(const std::vector<unsigned char>& rgba, const std::string& name)
    {
        if (std::system("command -v ffmpeg >/dev/null") != 0) return;
        const std::string command = "ffmpeg -loglevel error -nostdin -y -f rawvideo -pixel_format rgba -video_size " +
                                    std::to_string(W) + "x" + std::to_string(H) + " -i - -vf vflip -update 1 '" +
                                    std::string(RENDERING_TEST_OUTPUT_DIR) + "/" + name + "'";
        if (FILE* p = popen(command.c_str(), "w")) {
            std::fwrite(rgba.data(), 1, rgba.size(), p);
            pclose(p);
        }
    }
    // Every pixel of a drawn frame against the channels it came from.
    void expectFrame(const std::vector<unsigned char>& pixels, unsigned nanX, unsigned nanY)
    {
        int mismatches = 0;
        for (unsigned y = 0; y < H; ++y)
            for (unsigned x = 0; x < W; ++x) {
                const auto want = expected(x, y, nanX, nanY);
                for (int k = 0; k < 3; ++k) {
                    const int got = pixels[4 * (W * y + x) + k];
                    if (std::abs(got - want[k] * 255.0f) > 1.01f && ++mismatches < 5)
                        ADD_FAILURE() << "pixel " << x << "," << y << " channel " << k << ": " << got << " vs "
                                      << want[k] * 255.0f;
                }
            }
        EXPECT_EQ(mismatches, 0);
    }
};
