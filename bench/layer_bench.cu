// Cost of the CPU device layer itself: a compute-heavy per-cell kernel with one
// block barrier, run through the launch helper and as a plain OpenMP loop, and
// through the helper with one worker and with all.

#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "layer_kernel.h"
#include "platform/cpu/executor.h"
#include "platform/device.h"

namespace {

using namespace layer_reference;

template <class F>
double best_seconds(F&& run, int repeats)
{
    double best = 1e30;
    for (int r = 0; r < repeats; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        run();
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        best = std::min(best, s);
    }
    return best;
}

}  // namespace

int main()
{
    std::vector<double> weights(kQ);
    for (int i = 0; i < kQ; ++i) weights[i] = 1.0 / kQ + 1e-3 * (i % 5);
    cudaMemcpyToSymbol(bench_weights, weights.data(), kQ * sizeof(double));

    std::vector<double> host_in(kCells);
    for (int c = 0; c < kCells; ++c) host_in[c] = 1.0 + 0.1 * std::sin(c * 1e-3);
    double *in = nullptr, *out = nullptr;
    cudaMalloc(&in, kCells * sizeof(double));
    cudaMalloc(&out, kCells * sizeof(double));
    cudaMemcpy(in, host_in.data(), kCells * sizeof(double), cudaMemcpyHostToDevice);
    std::vector<double> plain_out(kCells);

    const dim3 grid((kCells + kBlock - 1) / kBlock), block(kBlock);
    const int all = platform::cpu::workers();
    auto helper = [&] { platform::launch(layer_kernel, grid, block, static_cast<const double*>(in), out, kCells); };
    auto plain = [&] {
        const double* w = weights.data();
        const double* src = host_in.data();
        double* dst = plain_out.data();
#pragma omp parallel for schedule(static) num_threads(all)
        for (int c = 0; c < kCells; ++c) dst[c] = cell_update(w, src[c]);
    };

    const int repeats = 7;
    helper();
    plain();
    const double t_helper = best_seconds(helper, repeats);
    const double t_plain = best_seconds(plain, repeats);
    platform::cpu::set_workers(1);
    const double t_one = best_seconds(helper, 3);
    platform::cpu::set_workers(0);

    if (cudaDeviceSynchronize() != cudaSuccess) {
        std::fprintf(stderr, "layer_bench: the kernel failed\n");
        return 1;
    }
    std::vector<double> check(kCells);
    cudaMemcpy(check.data(), out, kCells * sizeof(double), cudaMemcpyDeviceToHost);
    for (int c = 0; c < kCells; ++c) {
        if (check[c] != plain_out[c]) {
            std::fprintf(stderr, "layer_bench: helper and plain loop disagree at cell %d\n", c);
            return 1;
        }
    }

    std::printf("workers: %d\n", all);
    std::printf("cells: %d\n", kCells);
    std::printf("helper_seconds: %.6f\n", t_helper);
    std::printf("plain_seconds: %.6f\n", t_plain);
    std::printf("one_worker_seconds: %.6f\n", t_one);
    std::printf("layer_overhead_ratio: %.3f\n", t_helper / t_plain);
    std::printf("parallel_efficiency: %.3f\n", t_one / (all * t_helper));
    cudaFree(in);
    cudaFree(out);
    return 0;
}
