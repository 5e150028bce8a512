// Throughput of the two staged D2Q49 step kernels on a 512 x 256 lattice, in
// float and double, on all cores and on one: a few warm-up steps, then timed
// full steps as the driver runs them (edge snapshot, step kernel, staging swap,
// five stream_sync batches with their swaps, field exchange). Prints million
// lattice-cell updates per second.
//
// Then, for the constant-weight float step, the parallel efficiency on all
// workers from a single run: the same lattice stepped on all workers and on one,
// in turns, beside the device layer's reference kernel (layer_kernel.h) timed the
// same way, so both efficiencies see the same machine load; and the share of an
// all-worker step that the five stream_sync batches take.

#include <algorithm>
#include <chrono>
#include <vector>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <type_traits>

#include "../layer_kernel.h"
#include "config/CommandBuffer.h"
#include "config/LaunchConfig.h"
#include "config/SettingsConfig.h"
#include "config/solver_typedefs.h"
#include "memory/CompressedMemoryManager.h"
#include "physics/kernels/model_constw_mb.h"
#include "physics/kernels/model_dynamicw_mb.h"
#include "physics/kernels/staging.h"
#include "physics/model/boundaries/edge_snapshot.h"
#include "physics/model/constants/device_constants.h"
#include "physics/model/constants/lattice_tables.h"
#include "physics/model/constants/reference_temperatures.h"
#include "platform/cpu/executor.h"
#include "platform/device.h"

namespace {

constexpr unsigned NX = 512, NY = 256;
constexpr int Q = 49, K = 8;
constexpr int BATCH_STARTS[] = {9, 17, 25, 33, 41};
const dim3 BLOCK(16, 8, 1);  // 128 threads, within both kernels' limits

void check(cudaError_t status, const char* what)
{
    if (status != cudaSuccess) {
        std::fprintf(stderr, "%s: %s\n", what, cudaGetErrorString(status));
        std::exit(1);
    }
}

template <class T>
class BenchLattice {
public:
    using T4 = std::conditional_t<std::is_same_v<T, float>, float4, double4>;
    using Record = SystemVariables<T4, Q, K>;
    using Kernel = void (*)(dim3, Record*, SolverParams*);

    BenchLattice() : dims(NX, NY, 1), N(std::int64_t(NX) * NY)
    {
        const std::string folder = (std::filesystem::temp_directory_path() / "step_bench").string() + "/";
        std::filesystem::create_directories(folder);
        auto settings = std::make_shared<SettingsConfig>();
        settings->log_path = folder;
        settings->buffer_types[0] = HostGeneric;
        settings->buffer_types[1] = HostGeneric;
        settings->buffer_types[2] = DevicePure;
        settings->buffer_types[3] = DevicePure;
        commands.settings = settings;
        memory = std::make_unique<CompressedMemoryManager<T, T4, Q, K>>(commands, dims);
        Buffer<T4>& snapshot = Pipeline2D::edgeSnapshotBuffer(memory->deviceVariables);
        check(cudaMalloc(reinterpret_cast<void**>(&snapshot.data), Pipeline2D::edgeSnapshotBytes<T>(dims, Q)),
              "snapshot");
        check(cudaMalloc(reinterpret_cast<void**>(&params_device), sizeof(SolverParams)), "params");
        SolverParams params;
        params.beta = 0.9;
        params.trigger = 1e-3;
        params.trigger2 = 2.0;
        params.trigger3 = 1.0;
        params.noseX = 2.0;  // the wedge off the lattice
        params.noseY = 0.5;
        params.width = 10;
        params.height = 10;
        check(cudaMemcpy(params_device, &params, sizeof(params), cudaMemcpyHostToDevice), "params upload");
        fill();
        memory->getDevicePointer();
        memory->getDevicePointer();
    }
    ~BenchLattice()
    {
        cudaFree(Pipeline2D::edgeSnapshotBuffer(memory->deviceVariables).data);
        Pipeline2D::edgeSnapshotBuffer(memory->deviceVariables).data = nullptr;
        cudaFree(params_device);
    }

    // The reference equilibrium (f = ws, g = 3 T0 ws) with a smooth non-equilibrium
    // disturbance, so the kernels meet cells away from equilibrium.
    void fill()
    {
        const double kappa = (2 * CV_DEVICE - SPACE) * Pipeline2D::REFERENCE_TEMPERATURE;
        const double pi = 3.14159265358979323846;
        for (unsigned y = 0; y < NY; ++y) {
            for (unsigned x = 0; x < NX; ++x) {
                const double sx = std::sin(2 * pi * x / NX), sy = std::sin(2 * pi * y / NY);
                for (int i = 0; i < Q; ++i) {
                    const double w = Pipeline2D::FP64::ws[i];
                    const double cx = Pipeline2D::FP64::e[i][0], cy = Pipeline2D::FP64::e[i][1];
                    const double fi = w * (1.0 + 0.05 * sx * sy + 0.03 * (cx * sy + cy * sx));
                    plane(i)[std::int64_t(NX) * y + x] = static_cast<T>(fi);
                    plane(Q + i)[std::int64_t(NX) * y + x] = static_cast<T>(kappa * fi);
                }
            }
        }
    }

    void step(Kernel kernel)
    {
        const LaunchConfig edges = Pipeline2D::edgeSnapshotLaunch(dims);
        platform::launch(Pipeline2D::snapshot_edges<T, T, T4, Q, K, false>, edges.block, edges.thread, dims,
                         memory->deviceVariablePointer);
        const LaunchConfig shape = getLaunchConfig(dims, BLOCK);
        platform::launch(kernel, shape.block, shape.thread, dims, memory->deviceVariablePointer, params_device);
        check(cudaDeviceSynchronize(), "step kernel");
        memory->swapBuffers();
        const auto t0 = std::chrono::steady_clock::now();
        for (int start : BATCH_STARTS) {
            platform::launch_rows(Pipeline2D::stream_sync<T, T, T4, Q, K, false>, shape.block, shape.thread, dims,
                             memory->deviceVariablePointer, start);
            check(cudaDeviceSynchronize(), "stream_sync");
            memory->swapBuffers();
        }
        stream_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        memory->swapDevicePointers();
    }

    double stream_seconds = 0;  // spent in the stream_sync batches and their swaps

    dim3 dims;
    std::int64_t N;

private:
    T* plane(int p) { return reinterpret_cast<T*>(memory->deviceVariables.dist[p].data); }

    CommandBuffer commands;
    std::unique_ptr<CompressedMemoryManager<T, T4, Q, K>> memory;
    SolverParams* params_device = nullptr;
};

// Million cell updates per second over `steps` timed steps after `warmup` steps.
template <class T>
double mlups(typename BenchLattice<T>::Kernel kernel, int warmup, int steps)
{
    BenchLattice<T> lattice;
    for (int s = 0; s < warmup; ++s) lattice.step(kernel);
    const auto t0 = std::chrono::steady_clock::now();
    for (int s = 0; s < steps; ++s) lattice.step(kernel);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return static_cast<double>(lattice.N) * steps / seconds / 1e6;
}

// Seconds of one step on the current workers, best of `steps` steps.
template <class T>
double bestStepSeconds(BenchLattice<T>& lattice, typename BenchLattice<T>::Kernel kernel, int steps,
                       double* stream_share = nullptr)
{
    double best = 1e30;
    for (int s = 0; s < steps; ++s) {
        const double stream0 = lattice.stream_seconds;
        const auto t0 = std::chrono::steady_clock::now();
        lattice.step(kernel);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (seconds < best) {
            best = seconds;
            if (stream_share) *stream_share = (lattice.stream_seconds - stream0) / seconds;
        }
    }
    return best;
}

// The layer's reference kernel on the same lattice size, best of `repeats`.
class LayerReference {
public:
    LayerReference()
    {
        using namespace layer_reference;
        std::vector<double> weights(kQ), host(kCells);
        for (int i = 0; i < kQ; ++i) weights[i] = 1.0 / kQ + 1e-3 * (i % 5);
        for (int c = 0; c < kCells; ++c) host[c] = 1.0 + 0.1 * std::sin(c * 1e-3);
        check(cudaMemcpyToSymbol(bench_weights, weights.data(), kQ * sizeof(double)), "layer weights");
        check(cudaMalloc(reinterpret_cast<void**>(&in), kCells * sizeof(double)), "layer in");
        check(cudaMalloc(reinterpret_cast<void**>(&out), kCells * sizeof(double)), "layer out");
        check(cudaMemcpy(in, host.data(), kCells * sizeof(double), cudaMemcpyHostToDevice), "layer upload");
    }
    ~LayerReference()
    {
        cudaFree(in);
        cudaFree(out);
    }
    double bestSeconds(int repeats)
    {
        using namespace layer_reference;
        double best = 1e30;
        for (int r = 0; r < repeats; ++r) {
            const auto t0 = std::chrono::steady_clock::now();
            platform::launch(layer_reference::layer_kernel, dim3((kCells + kBlock - 1) / kBlock), dim3(kBlock),
                             static_cast<const double*>(in), out, kCells);
            check(cudaDeviceSynchronize(), "layer kernel");
            best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        }
        return best;
    }

private:
    double* in = nullptr;
    double* out = nullptr;
};

// The constant-weight float step and the layer's kernel, each on all workers and
// on one, in three alternating rounds; the best time of each of the four.
void singleRunEfficiency()
{
    using T = float;
    using T4 = float4;
    const auto kernel = Pipeline2D::main_kernel_dual<T, T, T4, Q, K, false>;
    BenchLattice<T> lattice;
    LayerReference layer;
    platform::cpu::set_workers(0);
    const int workers = platform::cpu::workers();
    for (int s = 0; s < 2; ++s) lattice.step(kernel);
    double step_all = 1e30, step_one = 1e30, layer_all = 1e30, layer_one = 1e30, stream_share = 0;
    for (int round = 0; round < 3; ++round) {
        platform::cpu::set_workers(0);
        double share = 0;
        const double all = bestStepSeconds(lattice, kernel, 3, &share);
        if (all < step_all) {
            step_all = all;
            stream_share = share;
        }
        layer_all = std::min(layer_all, layer.bestSeconds(3));
        platform::cpu::set_workers(1);
        step_one = std::min(step_one, bestStepSeconds(lattice, kernel, 1));
        layer_one = std::min(layer_one, layer.bestSeconds(1));
    }
    platform::cpu::set_workers(0);
    const double step_efficiency = step_one / (workers * step_all);
    const double layer_efficiency = layer_one / (workers * layer_all);
    std::printf("parallel_efficiency_step_constw_float_%d_workers: %.3f\n", workers, step_efficiency);
    std::printf("parallel_efficiency_layer_%d_workers: %.3f\n", workers, layer_efficiency);
    std::printf("step_to_layer_efficiency_ratio_%d_workers: %.3f\n", workers, step_efficiency / layer_efficiency);
    std::printf("stream_sync_share_constw_float_%d_workers: %.3f\n", workers, stream_share);
    std::fflush(stdout);
}

// only: run just the entry named "<model>_<precision>" (for profiling), or all.
// steps > 0: one worker, one warm-up step and that many timed steps only (for
// instruction counts under callgrind).
template <class T>
void run(const char* precision, const std::string& only, int steps)
{
    using T4 = typename BenchLattice<T>::T4;
    struct Entry {
        const char* model;
        typename BenchLattice<T>::Kernel kernel;
    };
    const Entry entries[] = {
        {"constw", Pipeline2D::main_kernel_dual<T, T, T4, Q, K, false>},
        {"dynw", Pipeline2D::main_kernel_dynw_mb<T, T, T4, Q, K, false>},
    };
    for (const Entry& e : entries) {
        if (!only.empty() && only != std::string(e.model) + "_" + precision) continue;
        if (steps > 0) {
            platform::cpu::set_workers(1);
            std::printf("mlups_%s_%s_one_worker: %.4f\n", e.model, precision, mlups<T>(e.kernel, 1, steps));
            continue;
        }
        platform::cpu::set_workers(0);
        const int workers = platform::cpu::workers();
        const double all = mlups<T>(e.kernel, 3, 8);
        std::printf("mlups_%s_%s: %.4f\n", e.model, precision, all);
        std::fflush(stdout);
        platform::cpu::set_workers(1);
        const double one = mlups<T>(e.kernel, 1, 2);
        std::printf("mlups_%s_%s_one_worker: %.4f\n", e.model, precision, one);
        std::printf("parallel_efficiency_%s_%s_%d_workers: %.3f\n", e.model, precision, workers,
                    all / (one * workers));
        std::fflush(stdout);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string only = argc > 1 ? argv[1] : "";
    const int steps = argc > 2 ? std::atoi(argv[2]) : 0;
    const double beta = 0.9;
    setRelaxationParameter(beta);
    run<float>("float", only, steps);
    run<double>("double", only, steps);
    if (only.empty() || only == "efficiency") singleRunEfficiency();
    return 0;
}
