#pragma once
// Test fixture: a small staged lattice record allocated directly with the device
// layer (fresh memory is NaN-filled) and the host side of the staging swaps and
// the field exchange; it brings the guard of run constants (constants_guard.h).
// The CPU device layer keeps device memory in the address space of the test,
// so the tests read and write the planes through the record's pointers.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <utility>

#include "config/LaunchConfig.h"
#include "config/solver_typedefs.h"
#include "constants_guard.h"
#include "lattice_state.h"
#include "physics/kernels/staging.h"
#include "physics/model/boundaries/edge_snapshot.h"
#include "physics/model/constants/device_constants.h"
#include "physics/model/constants/lattice_tables.h"
#include "platform/device.h"

namespace physics_test {

template <class T>
struct Vector4Of;
template <>
struct Vector4Of<float> {
    using type = float4;
};
template <>
struct Vector4Of<double> {
    using type = double4;
};

inline constexpr int Q = 49;
inline constexpr int K = 8;
inline constexpr int FIELD_PLANES = 7;
inline constexpr int BATCH_STARTS[] = {9, 17, 25, 33, 41};

// Velocity components as integers.
inline int cx(int i) { return static_cast<int>(Pipeline2D::FP64::e[i][0]); }
inline int cy(int i) { return static_cast<int>(Pipeline2D::FP64::e[i][1]); }

inline int wrap(int v, int n) { return ((v % n) + n) % n; }

template <class T>
struct StagedLattice {
    using T4 = typename Vector4Of<T>::type;
    using Record = SystemVariables<T4, Q, K>;

    dim3 dims;
    std::int64_t N;
    Record host{};             // master copy with the device buffers
    Record* device = nullptr;  // the record as the kernels see it
    int buffer_start = 1;

    StagedLattice(unsigned nx, unsigned ny, std::size_t normals = 0) : dims(nx, ny, 1), N(std::int64_t(nx) * ny)
    {
        for (int p = 0; p < 2 * Q; ++p) allocate(host.dist[p], N);
        for (int k = 0; k < 2 * K; ++k) allocate(host.distBuffer[k], N);
        allocate(Pipeline2D::edgeSnapshotBuffer(host), Pipeline2D::edgeSnapshotScalars(dims, Q));
        allocate(host.fields, FIELD_PLANES * N);
        allocate(host.fieldBuffer, FIELD_PLANES * N);
        EXPECT_EQ(cudaMalloc(reinterpret_cast<void**>(&host.boundary_mask.data), N * sizeof(int)), cudaSuccess);
        host.boundary_mask.size = N * sizeof(int);
        for (std::int64_t c = 0; c < N; ++c) host.boundary_mask.data[c] = 0;
        if (normals > 0) {
            EXPECT_EQ(cudaMalloc(reinterpret_cast<void**>(&host.normals.data), normals * sizeof(Vec2<float>)),
                      cudaSuccess);
            host.normals.size = normals * sizeof(Vec2<float>);
        }
        EXPECT_EQ(cudaMalloc(reinterpret_cast<void**>(&device), sizeof(Record)), cudaSuccess);
        upload();
    }
    ~StagedLattice()
    {
        for (auto& b : host.dist) cudaFree(b.data);
        for (auto& b : host.distBuffer) cudaFree(b.data);
        cudaFree(host.fields.data);
        cudaFree(host.fieldBuffer.data);
        cudaFree(host.boundary_mask.data);
        cudaFree(host.normals.data);
        cudaFree(device);
    }
    StagedLattice(const StagedLattice&) = delete;
    StagedLattice& operator=(const StagedLattice&) = delete;

    void upload() { ASSERT_EQ(cudaMemcpy(device, &host, sizeof(Record), cudaMemcpyHostToDevice), cudaSuccess); }

    static void allocate(Buffer<T4>& b, std::int64_t scalars)
    {
        EXPECT_EQ(cudaMalloc(reinterpret_cast<void**>(&b.data), scalars * sizeof(T)), cudaSuccess);
        b.size = scalars * sizeof(T);
    }

    // Population plane p (f of velocity p for p < Q, g of velocity p - Q above).
    T* population(int p) const { return reinterpret_cast<T*>(host.dist[p].data); }
    T* f(int i) const { return population(i); }
    T* g(int i) const { return population(Q + i); }
    T* fStaging(int k) const { return reinterpret_cast<T*>(host.distBuffer[k].data); }
    T* gStaging(int k) const { return reinterpret_cast<T*>(host.distBuffer[K + k].data); }
    T* fields() const { return reinterpret_cast<T*>(host.fields.data); }
    T* fieldBuffer() const { return reinterpret_cast<T*>(host.fieldBuffer.data); }
    std::int64_t cell(int x, int y) const { return std::int64_t(dims.x) * y + x; }

    // Every word of population plane p at cell c set to value(p, c).
    void setPopulations(const std::function<T(int, std::int64_t)>& value) const
    {
        for (int p = 0; p < 2 * Q; ++p) {
            for (std::int64_t c = 0; c < N; ++c) population(p)[c] = value(p, c);
        }
    }
    void fillPopulations(T value) const
    {
        setPopulations([value](int, std::int64_t) { return value; });
    }
    void fillStaging(T value) const
    {
        for (int k = 0; k < K; ++k) {
            std::fill(fStaging(k), fStaging(k) + N, value);
            std::fill(gStaging(k), gStaging(k) + N, value);
        }
    }

    // What cell (x, y) sent in a step whose pushes all stay inside the lattice:
    // velocities 1..8 from the staging words of the neighbour x + c, y + c
    // (wrapped on both axes), the others in place.
    void outgoing(int x, int y, T (&out_f)[Q], T (&out_g)[Q]) const
    {
        const std::int64_t c = cell(x, y);
        for (int i = 0; i < Q; ++i) {
            if (i >= 1 && i <= 8) {
                const std::int64_t target = cell(wrap(x + cx(i), int(dims.x)), wrap(y + cy(i), int(dims.y)));
                out_f[i] = fStaging(i - 1)[target];
                out_g[i] = gStaging(i - 1)[target];
            } else {
                out_f[i] = f(i)[c];
                out_g[i] = g(i)[c];
            }
        }
    }

    // The previous step's fields of cell c: zero multipliers (planes 0 and 1)
    // and the state in planes 2..5.
    void setFields(std::int64_t c, const State& s) const
    {
        fields()[c] = T(0);
        fields()[N + c] = T(0);
        fields()[2 * N + c] = T(s.rho);
        fields()[3 * N + c] = T(s.ux);
        fields()[4 * N + c] = T(s.uy);
        fields()[5 * N + c] = T(s.T);
    }

    // The memory manager's staging swap for the batch that starts at buffer_start.
    void swapStaging()
    {
        for (int j = 0; j < K; ++j) {
            std::swap(host.dist[buffer_start + j].data, host.distBuffer[j].data);
            std::swap(host.dist[buffer_start + j + Q].data, host.distBuffer[j + K].data);
        }
        buffer_start += K;
        upload();
    }
    void swapFields()
    {
        std::swap(host.fields.data, host.fieldBuffer.data);
        buffer_start = 1;
        upload();
    }

    LaunchConfig launch() const { return getLaunchConfig(dims, dim3(4, 2, 1)); }

    // The completion after a step kernel: the swap of velocities 1..8, the five
    // stream_sync batches with their swaps, then the field exchange.
    void completeStep()
    {
        swapStaging();
        for (int start : BATCH_STARTS) {
            platform::launch(Pipeline2D::stream_sync<T, T, T4, Q, K, false>, launch().block, launch().thread, dims,
                             device, start);
            ASSERT_EQ(cudaDeviceSynchronize(), cudaSuccess);
            swapStaging();
        }
        swapFields();
    }

    void snapshotEdges()
    {
        const LaunchConfig shape = Pipeline2D::edgeSnapshotLaunch(dims);
        platform::launch(Pipeline2D::snapshot_edges<T, T, T4, Q, K, false>, shape.block, shape.thread, dims, device);
        ASSERT_EQ(cudaDeviceSynchronize(), cudaSuccess);
    }
};

}  // namespace physics_test
