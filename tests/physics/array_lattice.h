#pragma once
// Test fixture of the population-array kernels: a Variables record with both
// population buffers and both field buffers allocated directly with the device
// layer (fresh memory is NaN-filled), and a device copy of the run parameters.
// The CPU device layer keeps device memory in the test's address space, so the
// planes are read and written through the record's pointers.

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

#include "config/LaunchConfig.h"
#include "config/solver_typedefs.h"
#include "device_params.h"
#include "physics/kernels/population_array.h"
#include "platform/device.h"
#include "staged_lattice.h"

namespace physics_test {

// Puts the analytic wedge of the population-array kernels off the lattice.
inline void wedgeOffTheLattice(SolverParams& p)
{
    p.noseX = 5.0;
    p.noseY = 0.5;
    p.width = 10;
    p.height = 10;
}

template <class T>
struct ArrayLattice {
    using T4 = typename Vector4Of<T>::type;
    dim3 dims;
    std::int64_t N;
    Variables<T4, T4> host{};
    Variables<T4, T4>* device = nullptr;
    physics_test::DeviceParams params;

    ArrayLattice(unsigned nx, unsigned ny, const SolverParams& p)
        : dims(nx, ny, 1), N(std::int64_t(nx) * ny), params(p)
    {
        allocate(host.dist, 98 * N);
        allocate(host.distBuffer, 98 * N);
        allocate(host.fields, 7 * N);
        allocate(host.fieldBuffer, 7 * N);
        EXPECT_EQ(cudaMalloc(reinterpret_cast<void**>(&device), sizeof host), cudaSuccess);
        EXPECT_EQ(cudaMemcpy(device, &host, sizeof host, cudaMemcpyHostToDevice), cudaSuccess);
    }
    ~ArrayLattice()
    {
        cudaFree(host.dist.data);
        cudaFree(host.distBuffer.data);
        cudaFree(host.fields.data);
        cudaFree(host.fieldBuffer.data);
        cudaFree(device);
    }
    static void allocate(Buffer<T4>& b, std::int64_t scalars)
    {
        EXPECT_EQ(cudaMalloc(reinterpret_cast<void**>(&b.data), scalars * sizeof(T)), cudaSuccess);
        b.size = scalars * sizeof(T);
    }
    T* dist() const { return reinterpret_cast<T*>(host.dist.data); }
    T* next() const { return reinterpret_cast<T*>(host.distBuffer.data); }
    T* fieldBuffer() const { return reinterpret_cast<T*>(host.fieldBuffer.data); }
    T* fields() const { return reinterpret_cast<T*>(host.fields.data); }
    LaunchConfig shape() const { return getLaunchConfig(dims, dim3(8, 4, 1)); }

    // One step as the full-buffering controller runs it: the step kernel, then
    // the exchange of the population buffers (the field buffers stay).
    template <bool debug = false>
    void step()
    {
        const LaunchConfig s = shape();
        platform::launch(Pipeline2D::main_kernel_dual<T, T, T4, 49, debug>, s.block, s.thread, dims, device,
                         params.get());
        ASSERT_EQ(cudaDeviceSynchronize(), cudaSuccess);
        std::swap(host.dist, host.distBuffer);
        ASSERT_EQ(cudaMemcpy(device, &host, sizeof host, cudaMemcpyHostToDevice), cudaSuccess);
    }
};

}  // namespace physics_test
