// Cost per cell of one equilibrium solve (fused, constant weights, warm start
// from the previous step's half-precision multipliers) and of one entropic
// relaxation, in float and double, on one core; then the collision probe
// (moments + equilibrium + relaxation) through the launch helper on all cores.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "config/LaunchConfig.h"
#include "config/solver_typedefs.h"
#include "physics/kernels/collision_probe.h"
#include "physics/model/constants/device_constants.h"
#include "physics/model/entropy/relaxation.h"
#include "physics/model/equilibrium/equilibrium_fused.h"
#include "physics/model/equilibrium/equilibrium_generic.h"
#include "physics/model/generics/moments.h"
#include "physics/model/generics/multipliers.h"
#include "platform/device.h"

namespace {

// The number of distinct cell states. benchProbe tiles them over its lattice by cell index modulo
// 64, so cell 64 repeats state 0.
constexpr int kStates = 64;

// One prepared cell: its populations, the moments recomputed from them, and the warm-start
// multipliers as they come back from storage.
template <class T>
struct BenchCell {
    Properties<T> props;
    std::vector<T> f = std::vector<T>(49);
    // Read back through getMultipliers instead of copied from the solve, so a warm start sees
    // whatever rounding the stored form applies.
    T warm[4];
};

// Cells a step away from equilibrium: populations of a nearby state with a
// non-equilibrium part, and the stored multipliers of the step before.
template <class T>
std::vector<BenchCell<T>> makeCells()
{
    std::vector<BenchCell<T>> cells(kStates);
    for (int k = 0; k < kStates; ++k) {
        // The states are spread over k. rho runs from 0.8 at k = 0 to 0.8 + 0.4 * 63 / 64 ≈ 1.194
        // at k = 63, and the velocity turns with the sine and cosine of k.
        const double rho = 0.8 + 0.4 * k / kStates, ux = 0.3 * std::sin(k), uy = 0.2 * std::cos(k);
        const double T0 = 0.6 + 0.2 * k / kStates;
        Properties<double> p{rho, ux, uy, T0, rho * (ux * ux + uy * uy) + 2 * CV_DEVICE * rho * T0};
        double l[4] = {0, 0, 0, 0};
        // Solves the target state's multipliers in double from a zero start; they then give the
        // equilibrium populations below.
        Pipeline2D::equilibriumGenericDual<double, double, 49, false>(l, p, 0);
        BenchCell<T>& c = cells[k];
        for (int i = 0; i < 49; ++i) {
            // Each population is scaled by 1 + 0.05 sin(3.1 i + k), a change of at most 5 % that
            // differs by velocity and by state. This forms the non-equilibrium part.
            c.f[i] = static_cast<T>(Pipeline2D::_equilibriumFunction(l, p, i) * (1.0 + 0.05 * std::sin(3.1 * i + k)));
        }
        // The moments are taken again from the perturbed populations, so props describe the f
        // actually stored and not the target state.
        double rho_n = 0, jx = 0, jy = 0, e = 0;
        for (int i = 0; i < 49; ++i) {
            const double cx = Pipeline2D::FP64::e[i][0], cy = Pipeline2D::FP64::e[i][1];
            rho_n += c.f[i];
            jx += c.f[i] * cx;
            jy += c.f[i] * cy;
            e += c.f[i] * (cx * cx + cy * cy + 3 * T0);
        }
        c.props = Properties<T>{T(rho_n), T(jx / rho_n), T(jy / rho_n), T(T0), T(e)};
        std::vector<T> fields(2);
        const T lt[4] = {T(l[0]), T(l[1]), T(l[2]), T(l[3])};
        setMultipliers(fields.data(), lt, 0, 1);
        getMultipliers(fields.data(), c.warm, 0, 1);
    }
    return cells;
}

template <class T>
void benchCellFunctions(const char* name)
{
    using T4 = std::conditional_t<sizeof(T) == 4, float4, double4>;
    const auto cells = makeCells<T>();
    SolverParams params;
    params.trigger = 0.0;
    setRelaxationParameter(0.45);
    const int reps = 200;
    double sink = 0;
    double t_eq = 0, t_relax = 0, t_bisect = 0;
    for (int r = 0; r < reps; ++r) {
        for (const auto& c : cells) {
            const T* planes[49];
            // The fused solve reads each population through a per-velocity plane pointer. Here
            // every plane points at one element of this cell, read at cell 0.
            for (int i = 0; i < 49; ++i) planes[i] = &c.f[i];
            // A fresh copy for each repetition: whatever the solve writes into l does not carry
            // over, so every repetition starts from the same multipliers.
            T l[4] = {c.warm[0], c.warm[1], c.warm[2], c.warm[3]};
            T f[49], feq[49];
            // Each call is timed on its own, so the per-cell figures include the cost of the clock
            // reads.
            auto t0 = std::chrono::steady_clock::now();
            const auto bounds = Pipeline2D::equilibriumGenericDualFused<T, T, T4, 49, 8, false>(l, c.props, planes, 0, f, feq);
            auto t1 = std::chrono::steady_clock::now();
            // Both relaxations get the same f, feq and bounds. The false and true flags select the
            // variants reported as newton and bisection.
            const auto a = Pipeline2D::relaxEntropyBSFLOAT<T, T, 49, false>(c.props, bounds, f, feq, 0, &params);
            auto t2 = std::chrono::steady_clock::now();
            const auto b = Pipeline2D::relaxEntropyBSFLOAT<T, T, 49, true>(c.props, bounds, f, feq, 0, &params);
            auto t3 = std::chrono::steady_clock::now();
            t_eq += std::chrono::duration<double, std::nano>(t1 - t0).count();
            t_relax += std::chrono::duration<double, std::nano>(t2 - t1).count();
            t_bisect += std::chrono::duration<double, std::nano>(t3 - t2).count();
            // Folding the results into sink keeps them in use, so the timed calls cannot be
            // dropped as unused.
            sink += l[0] + a.x + b.x + bounds.z;
        }
    }
    // 200 repetitions over 64 cells: each figure is a total over 12800 calls divided by 12800.
    const double n = static_cast<double>(reps) * kStates;
    std::printf("equilibrium_solve_%s_ns_per_cell: %.0f\n", name, t_eq / n);
    std::printf("relaxation_newton_%s_ns_per_cell: %.0f\n", name, t_relax / n);
    std::printf("relaxation_bisection_%s_ns_per_cell: %.0f\n", name, t_bisect / n);
    if (sink == 12345.678) std::printf("%f\n", sink);
}

template <class T>
void benchProbe(const char* name)
{
    using T4 = std::conditional_t<sizeof(T) == 4, float4, double4>;
    const unsigned nx = 256, ny = 128;
    const std::size_t N = static_cast<std::size_t>(nx) * ny;
    const auto cells = makeCells<T>();
    // Structure of arrays: plane i of dist holds population i of all N = 32768 cells at offset i *
    // N. Planes 49 to 97 hold the same populations times 3T, and fields holds 8 values per cell.
    std::vector<T> dist(98 * N), fields(8 * N);
    for (std::size_t c = 0; c < N; ++c) {
        const auto& cell = cells[c % kStates];
        for (int i = 0; i < 49; ++i) {
            dist[i * N + c] = cell.f[i];
            dist[(49 + i) * N + c] = cell.f[i] * T(3) * cell.props.temperature;
        }
        setMultipliers(fields.data(), cell.warm, static_cast<std::int64_t>(c), static_cast<std::int64_t>(N));
    }
    Variables<T4, T4> host;
    cudaMalloc(&host.dist.data, dist.size() * sizeof(T));
    cudaMalloc(&host.fields.data, fields.size() * sizeof(T));
    cudaMalloc(&host.fieldBuffer.data, fields.size() * sizeof(T));
    cudaMemcpy(host.dist.data, dist.data(), dist.size() * sizeof(T), cudaMemcpyHostToDevice);
    cudaMemcpy(host.fields.data, fields.data(), fields.size() * sizeof(T), cudaMemcpyHostToDevice);
    // The kernel takes the record by device address, so the host record, with its device pointers,
    // is copied to the device as a whole.
    Variables<T4, T4>* device = nullptr;
    cudaMalloc(&device, sizeof(host));
    cudaMemcpy(device, &host, sizeof(host), cudaMemcpyHostToDevice);
    SolverParams params;
    const dim3 dims(nx, ny, 1);
    const auto cfg = getLaunchConfig(dims, dim3(128, 1, 1));
    // An untimed first launch keeps one-time launch costs out of the three timed launches.
    platform::launch(Pipeline2D::collision_probe_kernel<T, T4, false>, cfg.block, cfg.thread, dims, device, params);
    cudaDeviceSynchronize();
    const int reps = 3;
    const auto t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < reps; ++r) {
        platform::launch(Pipeline2D::collision_probe_kernel<T, T4, false>, cfg.block, cfg.thread, dims, device, params);
    }
    cudaDeviceSynchronize();
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // Cells per second over the three launches, 3 * 32768 / s, given in millions.
    std::printf("collision_probe_%s_Mcells_per_s: %.3f\n", name, reps * static_cast<double>(N) / s / 1e6);
    cudaFree(host.dist.data);
    cudaFree(host.fields.data);
    cudaFree(host.fieldBuffer.data);
    cudaFree(device);
}

}  // namespace

int main()
{
    benchCellFunctions<float>("float");
    benchCellFunctions<double>("double");
    benchProbe<float>("float");
    benchProbe<double>("double");
    return 0;
}
