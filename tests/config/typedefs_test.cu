// Compiled as device code: the shared records must be usable from kernels and
// hold defined start values.
#include <gtest/gtest.h>

#include <cstring>
#include <new>

#include "config/physics_typedefs.h"
#include "config/solver_typedefs.h"

namespace {

__global__ void read_params(SolverParams params, double* out)
{
    out[0] = params.variables[Temperature] + params.bc_scale;
}

TEST(SharedRecords, SolverParamsStartValues)
{
    // Build over non-zero bytes: every field must get its own start value.
    alignas(SolverParams) unsigned char storage[sizeof(SolverParams)];
    std::memset(storage, 0xA5, sizeof storage);
    auto* p = new (storage) SolverParams();
    EXPECT_EQ(p->bc_scale, 1.0);
    EXPECT_EQ(p->boundary_px_id, 0);
    EXPECT_EQ(p->boundary_py_id, 0);
    EXPECT_FALSE(p->riemann);
    EXPECT_FALSE(p->builtin);
    for (double v : p->variables) EXPECT_EQ(v, 0.0);
    EXPECT_EQ(p->var, nullptr);
    EXPECT_EQ(p->dt, 0.0);
    EXPECT_EQ(p->dx, 0.0);
    EXPECT_EQ(p->beta, 0.0);
    EXPECT_EQ(p->lattice_constant, 0.0);
    EXPECT_EQ(p->N, 0);
    EXPECT_EQ(p->N_PROBE, 0);
    EXPECT_EQ(p->location, 0);
    EXPECT_EQ(p->P_RATIO, 0.0);
    EXPECT_EQ(p->noseY, 0.0);
    p->~SolverParams();
}

TEST(SharedRecords, DimensionsAndBuffersStartValues)
{
    const Dimensions d;
    EXPECT_EQ(d.screen.x, 1u);
    EXPECT_EQ(d.screen.y, 1u);
    EXPECT_EQ(d.screen.z, 1u);
    EXPECT_EQ(d.sim.x, 1u);
    EXPECT_EQ(d.sim.y, 1u);
    EXPECT_EQ(d.sim.z, 1u);

    const SystemVariables<float4, 49, 8> sv{};
    for (const auto& b : sv.dist) EXPECT_EQ(b.data, nullptr);
    EXPECT_EQ(sv.boundary_mask.size, 0u);
    EXPECT_EQ(sizeof(sv.distBuffer) / sizeof(sv.distBuffer[0]), 98u);
}

TEST(SharedRecords, EnumeratorValues)
{
    EXPECT_EQ(Solver2D, 1);
    EXPECT_EQ(Experimental, 3);
    EXPECT_EQ(DIRECT, 2);
    EXPECT_EQ(float_64, 5);
    EXPECT_EQ(DeviceAsync, 3);
    EXPECT_EQ(compressed, 1);
    EXPECT_EQ(ComputeType, 2);
    EXPECT_EQ(Beta, 7);
    EXPECT_EQ(vy, 10);
    EXPECT_EQ(apple, 2);
}

TEST(SharedRecords, ParamsPassByValueToAKernel)
{
    SolverParams params;
    params.variables[Temperature] = 300.0;
    double* out = nullptr;
    ASSERT_EQ(cudaMalloc(reinterpret_cast<void**>(&out), sizeof(double)), cudaSuccess);
    platform::launch(read_params, dim3{1}, dim3{1}, params, out);
    ASSERT_EQ(cudaDeviceSynchronize(), cudaSuccess);
    double host = 0.0;
    ASSERT_EQ(cudaMemcpy(&host, out, sizeof host, cudaMemcpyDeviceToHost), cudaSuccess);
    EXPECT_EQ(host, 301.0);
    cudaFree(out);
}

}  // namespace
