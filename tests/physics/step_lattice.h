#pragma once
// Test fixture of the staged step kernels: a lattice record owned by the staged
// memory manager, cells set to the maximum-entropy equilibrium of a prescribed
// state, and one full step as the driver runs it (edge snapshot, step kernel,
// staging swap, five stream_sync batches with their swaps, field exchange).
// The CPU device layer keeps device memory in the test's address space, so the
// planes are read and written through the record's pointers.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "config/CommandBuffer.h"
#include "config/LaunchConfig.h"
#include "config/SettingsConfig.h"
#include "config/solver_typedefs.h"
#include "lattice_state.h"
#include "memory/CompressedMemoryManager.h"
#include "physics/kernels/staging.h"
#include "physics/model/boundaries/edge_snapshot.h"
#include "physics/model/constants/device_constants.h"
#include "physics/model/constants/lattice_tables.h"
#include "physics/model/equilibrium/equilibrium_function.h"
#include "physics/model/equilibrium/equilibrium_generic.h"
#include "physics/model/generics/multipliers.h"
#include "physics/model/generics/properties.h"
#include "platform/device.h"
#include "staged_lattice.h"

namespace step_test {

using physics_test::K;
using physics_test::Q;
using physics_test::State;

// Totals of a lattice: sum of rho, rho ux, rho uy and the total energy.
struct Totals {
    long double mass = 0, jx = 0, jy = 0, energy = 0;
};

// The maximum-entropy equilibrium of a state, solved in double: its
// multipliers and populations, with the constant weights or with the weights
// W|cx| W|cy| of the state's temperature.
inline void equilibrium(const State& s, bool cellWeights, double (&l)[4], double (&feq)[Q])
{
    const Properties<double> p = physics_test::propertiesOf<double>(s);
    l[0] = l[1] = l[2] = l[3] = 0;
    if (!cellWeights) {
        // From the Maxwellian, as the initialisation starts (from zero the
        // solve misses some states hotter than about 1.5).
        Pipeline2D::maxwellianRestart(l, p);
        Pipeline2D::equilibriumGenericDual<double, double, Q, false>(l, p, 0);
        for (int i = 0; i < Q; ++i) feq[i] = Pipeline2D::_equilibriumFunction(l, p, i);
        return;
    }
    const physics_test::WeightRows<double> rows(s.T, 0);
    // The per-cell solver stops after 30 iterations; repeat until it converges.
    for (int pass = 0; pass < 20; ++pass) {
        if (Pipeline2D::equilibriumGenericDual<double, double, Q, false>(l, rows.w, rows.slot, p, 0) < 30) break;
    }
    for (int i = 0; i < Q; ++i) feq[i] = Pipeline2D::_equilibriumFunction(l, rows.w, p, i, rows.slot);
}

// Run constants of the staged kernels: relaxation parameter beta, no obstacle,
// no nozzle, both edge pairs periodic.
inline void periodicWithoutObstacle(physics_test::ConstantsGuard& constants, double beta)
{
    constants.setRelaxation(beta);
    constants.set(boundary_enable, false);
    constants.set(nozzle_flow, false);
    constants.set(boundary_id_x, 0u);
    constants.set(boundary_id_y, 0u);
}

template <class T>
class StepLattice {
public:
    using T4 = typename physics_test::Vector4Of<T>::type;
    using Record = SystemVariables<T4, Q, K>;
    using Manager = CompressedMemoryManager<T, T4, Q, K>;
    using Kernel = void (*)(dim3, Record*, SolverParams*);

    StepLattice(unsigned nx, unsigned ny) : dims(nx, ny, 1), N(std::int64_t(nx) * ny)
    {
        // The memory manager's log goes to a folder of this lattice's own, removed with it.
        static int lattices = 0;
        folder = ::testing::TempDir() + "step_lattice_" + std::to_string(::getpid()) + "_" +
                 std::to_string(lattices++) + "/";
        std::filesystem::create_directories(folder);
        auto settings = std::make_shared<SettingsConfig>();
        settings->log_path = folder;
        settings->buffer_types[0] = HostGeneric;
        settings->buffer_types[1] = HostGeneric;
        settings->buffer_types[2] = DevicePure;
        settings->buffer_types[3] = DevicePure;
        commands.settings = settings;
        memory = std::make_unique<Manager>(commands, dims);

        Buffer<T4>& snapshot = Pipeline2D::edgeSnapshotBuffer(memory->deviceVariables);
        EXPECT_EQ(cudaMalloc(reinterpret_cast<void**>(&snapshot.data), Pipeline2D::edgeSnapshotBytes<T>(dims, Q)),
                  cudaSuccess);
        snapshot.size = Pipeline2D::edgeSnapshotBytes<T>(dims, Q);
        EXPECT_EQ(cudaMalloc(reinterpret_cast<void**>(&params_device), sizeof(SolverParams)), cudaSuccess);
        // Two exchanges leave the field buffers in place and upload the record.
        memory->getDevicePointer();
        memory->getDevicePointer();

        params.beta = 0.8;
        params.trigger = 1e-3;
        params.trigger2 = 2.0;
        params.trigger3 = 1.0;
        // The analytic wedge lies off the lattice unless a test places it.
        params.noseX = 2.0;
        params.noseY = 0.5;
        params.width = 10;
        params.height = 10;
    }
    ~StepLattice()
    {
        cudaFree(Pipeline2D::edgeSnapshotBuffer(memory->deviceVariables).data);
        Pipeline2D::edgeSnapshotBuffer(memory->deviceVariables).data = nullptr;
        cudaFree(params_device);
        memory.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    StepLattice(const StepLattice&) = delete;
    StepLattice& operator=(const StepLattice&) = delete;

    Record& record() const { return memory->deviceVariables; }
    T* f(int i) const { return reinterpret_cast<T*>(record().dist[i].data); }
    T* g(int i) const { return reinterpret_cast<T*>(record().dist[Q + i].data); }
    T* fields() const { return reinterpret_cast<T*>(record().fields.data); }
    T* fieldBuffer() const { return reinterpret_cast<T*>(record().fieldBuffer.data); }
    std::int64_t cell(int x, int y) const { return std::int64_t(dims.x) * y + x; }

    // Every cell at the equilibrium of state(x, y) (with the constant weights,
    // or with the weights of the cell's temperature), with its multipliers
    // stored in `fields` as the previous step would have left them.
    void fill(const std::function<State(int, int)>& state, bool cellWeights = false)
    {
        for (unsigned y = 0; y < dims.y; ++y) {
            for (unsigned x = 0; x < dims.x; ++x) {
                const State s = state(x, y);
                double l[4];
                double feq[Q];
                equilibrium(s, cellWeights, l, feq);
                const std::int64_t c = cell(x, y);
                const double kappa = (2 * CV_DEVICE - SPACE) * s.T;
                for (int i = 0; i < Q; ++i) {
                    f(i)[c] = static_cast<T>(feq[i]);
                    g(i)[c] = static_cast<T>(kappa * feq[i]);
                }
                const T lt[4] = {T(l[0]), T(l[1]), T(l[2]), T(l[3])};
                setMultipliers(fields(), lt, c, N);
                fields()[2 * N + c] = T(s.rho);
                fields()[3 * N + c] = T(s.ux);
                fields()[4 * N + c] = T(s.uy);
                fields()[5 * N + c] = T(s.T);
            }
        }
    }

    void setParams() { ASSERT_EQ(cudaMemcpy(params_device, &params, sizeof(params), cudaMemcpyHostToDevice), cudaSuccess); }

    // The step kernel alone (after the edge snapshot), on the thread block given.
    void launchKernel(Kernel kernel, dim3 block = dim3(8, 8, 1))
    {
        setParams();
        const LaunchConfig edges = Pipeline2D::edgeSnapshotLaunch(dims);
        platform::launch(Pipeline2D::snapshot_edges<T, T, T4, Q, K, false>, edges.block, edges.thread, dims,
                         memory->deviceVariablePointer);
        const LaunchConfig shape = getLaunchConfig(dims, block);
        platform::launch(kernel, shape.block, shape.thread, dims, memory->deviceVariablePointer, params_device);
    }

    // What completes every step kernel.
    void completeStep()
    {
        memory->swapBuffers();
        const LaunchConfig shape = getLaunchConfig(dims, dim3(8, 8, 1));
        for (int start : physics_test::BATCH_STARTS) {
            platform::launch_rows(Pipeline2D::stream_sync<T, T, T4, Q, K, false>, shape.block, shape.thread, dims,
                             memory->deviceVariablePointer, start);
            ASSERT_EQ(cudaDeviceSynchronize(), cudaSuccess);
            memory->swapBuffers();
        }
        memory->swapDevicePointers();
    }

    void step(Kernel kernel, int steps = 1, dim3 block = dim3(8, 8, 1))
    {
        for (int s = 0; s < steps; ++s) {
            launchKernel(kernel, block);
            ASSERT_EQ(cudaDeviceSynchronize(), cudaSuccess);
            completeStep();
        }
    }

    // Moments of cell c from its populations, in long double.
    Totals cellMoments(std::int64_t c) const
    {
        Totals m;
        for (int i = 0; i < Q; ++i) {
            const long double fi = f(i)[c], gi = g(i)[c];
            const long double cx = Pipeline2D::FP64::e[i][0], cy = Pipeline2D::FP64::e[i][1];
            m.mass += fi;
            m.jx += fi * cx;
            m.jy += fi * cy;
            m.energy += fi * (cx * cx + cy * cy) + gi;
        }
        return m;
    }

    Totals totals() const
    {
        Totals t;
        for (std::int64_t c = 0; c < N; ++c) {
            const Totals m = cellMoments(c);
            t.mass += m.mass;
            t.jx += m.jx;
            t.jy += m.jy;
            t.energy += m.energy;
        }
        return t;
    }

    // Density of cell c from its populations.
    double density(std::int64_t c) const { return static_cast<double>(cellMoments(c).mass); }

    // Every population word of the lattice, in plane order.
    std::vector<T> populations() const
    {
        std::vector<T> all;
        all.reserve(2 * Q * N);
        for (int p = 0; p < 2 * Q; ++p) {
            const T* plane = reinterpret_cast<const T*>(record().dist[p].data);
            all.insert(all.end(), plane, plane + N);
        }
        return all;
    }

    dim3 dims;
    std::int64_t N;
    SolverParams params;

private:
    std::string folder;
    CommandBuffer commands;
    std::unique_ptr<Manager> memory;
    SolverParams* params_device = nullptr;
};

}  // namespace step_test
