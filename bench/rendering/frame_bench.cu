// Cost of one rendered 1920 x 1080 frame on the device layer: each
// post-processing kernel, the limits reduction, a whole post-processed frame,
// and the direct renderer's share (copy, text overlay, pipe write to an
// encoder that discards the bytes).

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include <spdlog/sinks/null_sink.h>
#include <spdlog/spdlog.h>

#include "config/CommandBuffer.h"
#include "config/Config.h"
#include "config/LaunchConfig.h"
#include "config/RenderConfig.h"
#include "rendering/Colormaps.h"
#include "rendering/DirectRenderer.h"
#include "rendering/Postprocessor.h"
#include "rendering/postprocessing_kernels.h"

namespace {

constexpr unsigned W = 1920, H = 1080;

template <class Body>
double millisecondsPer(int repeats, Body&& body)
{
    body();  // warm-up
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < repeats; ++i) body();
    const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
    return spent.count() / repeats;
}

}  // namespace

int main()
{
    using Record = SystemVariables<float4, 49, 8>;
    const size_t cells = static_cast<size_t>(W) * H;
    Record record{};
    cudaMalloc(reinterpret_cast<void**>(&record.fields.data), 7 * cells * sizeof(float));
    cudaMalloc(reinterpret_cast<void**>(&record.fieldBuffer.data), 7 * cells * sizeof(float));
    std::vector<float> planes(7 * cells);
    for (size_t c = 0; c < cells; ++c) {
        const float x = static_cast<float>(c % W) / W, y = static_cast<float>(c / W) / H;
        planes[2 * cells + c] = 1.0f + 0.5f * x * y;
        planes[3 * cells + c] = 0.1f * x;
        planes[4 * cells + c] = 0.05f * y;
        planes[5 * cells + c] = 1.0f + 0.1f * x;
    }
    cudaMemcpy(record.fields.data, planes.data(), planes.size() * 4, cudaMemcpyHostToDevice);
    cudaMemcpy(record.fieldBuffer.data, planes.data(), planes.size() * 4, cudaMemcpyHostToDevice);
    Record* device = nullptr;
    cudaMalloc(reinterpret_cast<void**>(&device), sizeof(Record));
    cudaMemcpy(device, &record, sizeof(Record), cudaMemcpyHostToDevice);

    float* raster = nullptr;
    unsigned char* rgb = nullptr;
    ImVec4* cmap = nullptr;
    cudaMalloc(reinterpret_cast<void**>(&raster), cells * sizeof(float));
    cudaMalloc(reinterpret_cast<void**>(&rgb), cells * 3);
    cudaMalloc(reinterpret_cast<void**>(&cmap), sizeof(ImVec4) * kColormapEntries);
    cudaMemcpy(cmap, turbo, sizeof(ImVec4) * kColormapEntries, cudaMemcpyHostToDevice);

    const dim3 screen(W, H, 1);
    const LaunchConfig s = getLaunchConfig(screen, dim3(16, 16, 1));
    using Staged = void (*)(float*, Record*, dim3, dim3, int);
    const int repeats = 10;
    const double mach = millisecondsPer(repeats, [&] {
        platform::launch(static_cast<Staged>(post_proc_v_mag<float, float4>), s.block, s.thread, raster, device,
                         screen, screen, 4);
        cudaDeviceSynchronize();
    });
    const double gradient = millisecondsPer(repeats, [&] {
        platform::launch(post_proc_grad3<float, float4>, s.block, s.thread, raster, device, screen, screen, 2);
        cudaDeviceSynchronize();
    });
    const double limits = millisecondsPer(repeats, [&] { data_limits(raster, static_cast<int>(cells)); });
    const double colours = millisecondsPer(repeats, [&] {
        platform::launch(map_colors, s.block, s.thread, rgb, raster, 2.0f, 1.0f, cmap, screen);
        cudaDeviceSynchronize();
    });

    CommandBuffer com;
    RenderConfig render;
    render.window_size = screen;
    render.contextProvider = DIRECT;
    std::snprintf(render.cmd, sizeof(render.cmd), "cat > /dev/null; true ");
    auto config = std::make_shared<Config>();
    config->dims.screen = screen;
    config->dims.sim = screen;
    config->fields_to_raster.emplace_back("density gradient", "discarded", 0, 0.0f, 1.0f, true);
    com.renderConfig = &render;
    com.config = config;
    com.variables = device;
    com.selected_field = 0;
    com.autoset = true;
    auto log = std::make_shared<spdlog::logger>("rendering-bench", std::make_shared<spdlog::sinks::null_sink_mt>());
    char label[] = "main";
    DirectRenderer direct(screen, label, label, &com, log);
    direct._initHeadless();
    Postprocessor<float, float4> post(colormaps[kRunColormap], static_cast<float*>(nullptr), config->dims,
                                      kColormapEntries);
    const double frame = millisecondsPer(repeats, [&] { post.postprocess(&com); });
    const double output = millisecondsPer(repeats, [&] { direct.renderToTexture(); });
    direct.finalize();

    std::printf("render_1920x1080_mach_field_ms: %.3f\n", mach);
    std::printf("render_1920x1080_density_gradient_ms: %.3f\n", gradient);
    std::printf("render_1920x1080_limits_reduction_ms: %.3f\n", limits);
    std::printf("render_1920x1080_colour_mapping_ms: %.3f\n", colours);
    std::printf("render_1920x1080_postprocessed_frame_ms: %.3f\n", frame);
    std::printf("render_1920x1080_direct_output_ms: %.3f\n", output);
    return 0;
}
