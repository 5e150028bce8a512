// Cost of the per-frame state check on a 512 x 256 lattice, in float and
// double, as the Controller runs it after a frame (reset of the two cell
// indices, check_temperature_range over the density, velocity and temperature
// planes, read-back). Prints the milliseconds of one check on the
// temperature-dependent path (its positive-weight range) and the million cells
// it checks per second, then the milliseconds of one check on the
// constant-weight path (its accurate region); the share of a frame is one
// check per runs_per_frame steps of the step benchmark's MLUPS. Every cell
// holds density 1, velocity (1, 0) and the reference temperature 0.698: a
// state both paths pass (|u| + 2.5 sqrt(T) = 3.09, inside the constant-weight
// region), so neither takes the atomic of a flagged cell.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <type_traits>
#include <vector>

#include "config/LaunchConfig.h"
#include "config/solver_typedefs.h"
#include "physics/kernels/temperature_check.h"
#include "physics/model/constants/reference_temperatures.h"
#include "platform/device.h"

namespace {

constexpr unsigned NX = 512, NY = 256;
constexpr int Q = 49, K = 8, PLANES = 7;
const dim3 BLOCK(16, 8, 1);

void check(cudaError_t status, const char* what)
{
    if (status != cudaSuccess) {
        std::fprintf(stderr, "%s: %s\n", what, cudaGetErrorString(status));
        std::exit(1);
    }
}

template <class T>
void run(const char* precision)
{
    using T4 = std::conditional_t<std::is_same_v<T, float>, float4, double4>;
    using Record = SystemVariables<T4, Q, K>;
    const dim3 dims(NX, NY, 1);
    const std::int64_t N = std::int64_t(NX) * NY;

    std::vector<T> planes(PLANES * N, T(1));
    for (std::int64_t c = 0; c < N; ++c) {
        planes[Pipeline2D::UY_PLANE * N + c] = T(0);
        planes[Pipeline2D::TEMPERATURE_PLANE * N + c] = T(Pipeline2D::REFERENCE_TEMPERATURE);
    }
    T* fields = nullptr;
    check(cudaMalloc(reinterpret_cast<void**>(&fields), planes.size() * sizeof(T)), "fields");
    check(cudaMemcpy(fields, planes.data(), planes.size() * sizeof(T), cudaMemcpyHostToDevice), "fields upload");

    Record host{};
    host.fields.data = reinterpret_cast<T4*>(fields);
    Record* record = nullptr;
    check(cudaMalloc(reinterpret_cast<void**>(&record), sizeof(Record)), "record");
    check(cudaMemcpy(record, &host, sizeof(Record), cudaMemcpyHostToDevice), "record upload");
    SolverParams params;
    params.noseX = 2.0;  // the wedge off the lattice
    params.noseY = 0.5;
    params.width = 10;
    params.height = 10;
    SolverParams* params_device = nullptr;
    check(cudaMalloc(reinterpret_cast<void**>(&params_device), sizeof(params)), "params");
    check(cudaMemcpy(params_device, &params, sizeof(params), cudaMemcpyHostToDevice), "params upload");
    unsigned* first_cell = nullptr;
    check(cudaMalloc(reinterpret_cast<void**>(&first_cell), 2 * sizeof(unsigned)), "cell index");

    const LaunchConfig shape = getLaunchConfig(dims, BLOCK);
    // Seconds of one check on the temperature-dependent path (cellWeights) or the constant-weight one.
    auto seconds = [&](bool cellWeights) {
        auto once = [&] {
            const unsigned none[2] = {Pipeline2D::NO_CELL, Pipeline2D::NO_CELL};
            unsigned found[2] = {0, 0};
            check(cudaMemcpy(first_cell, none, sizeof none, cudaMemcpyHostToDevice), "reset");
            platform::launch(Pipeline2D::check_temperature_range<T, T4, Q, K>, shape.block, shape.thread, dims,
                             record, params_device, cellWeights, first_cell);
            check(cudaMemcpy(found, first_cell, sizeof found, cudaMemcpyDeviceToHost), "read-back");
            if (found[0] != none[0] || found[1] != none[1]) {
                std::fprintf(stderr, "the check flagged a cell of the benchmark's state\n");
                std::exit(2);
            }
        };
        for (int i = 0; i < 3; ++i) once();
        const int checks = 20;
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < checks; ++i) once();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / checks;
    };
    const double temperature_dependent = seconds(true);
    const double constant_weights = seconds(false);
    std::printf("temperature_check_ms_%s: %.4f\n", precision, 1e3 * temperature_dependent);
    std::printf("temperature_check_mlups_%s: %.2f\n", precision, N / temperature_dependent / 1e6);
    std::printf("temperature_check_ms_constw_%s: %.4f\n", precision, 1e3 * constant_weights);
    std::fflush(stdout);
    cudaFree(first_cell);
    cudaFree(params_device);
    cudaFree(record);
    cudaFree(fields);
}

}  // namespace

int main()
{
    run<float>("float");
    run<double>("double");
    return 0;
}
