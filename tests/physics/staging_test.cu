// The staging-plane scheme moves every population by exactly its lattice
// vector: a step writer stages velocities 1..8, stream_sync the batches 9..48,
// and the host swaps planes after each. Populations are tagged with unique
// values, so any misplacement, loss or double write shows.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "device_params.h"
#include "physics/model/generics/properties.h"
#include "physics/model/streaming/collide_and_stage.h"
#include "physics/model/streaming/staged_writers.h"
#include "staged_lattice.h"

namespace {

using physics_test::cx;
using physics_test::cy;
using physics_test::StagedLattice;
using physics_test::wrap;

enum class Writer { StageNoCollision, ArrayFormWithoutRelaxation };

// Every cell sends its own populations unchanged: stage_nocollision (periodic)
// or the array form of collideAndStage with factor 0 (open x).
template <class T, class T4>
__global__ void writeOwnPopulations(dim3 dims, SystemVariables<T4, 49, 8>* sys, SolverParams* params, Writer writer)
{
    const int x = blockIdx.x * blockDim.x + threadIdx.x;
    const int y = blockIdx.y * blockDim.y + threadIdx.y;
    if (x >= int(dims.x) || y >= int(dims.y)) return;
    const std::int64_t idx = std::int64_t(dims.x) * y + x;
    T f[49], g[49], feq[49];
    for (int i = 0; i < 49; ++i) {
        f[i] = Pipeline2D::fPlane<T>(sys, i)[idx];
        g[i] = Pipeline2D::gPlane<T>(sys, i)[idx];
        feq[i] = T(1);
    }
    Properties<T> cell{T(1), T(0), T(0), T(1), T(0)};
    if (writer == Writer::StageNoCollision) {
        Pipeline2D::stage_nocollision(f, g, sys, idx, x, y, dims);
    } else {
        Pipeline2D::collideAndStage(f, g, feq, cell, sys, T(0), idx, x, y, dims, params);
    }
}

double tag(int population, std::int64_t cell) { return population * 1000.0 + double(cell) + 1.0; }

struct PermutationCase {
    const char* name;
    unsigned nx, ny;
    Writer writer;
};

template <class T>
void checkPermutation(const PermutationCase& c)
{
    using T4 = typename StagedLattice<T>::T4;
    StagedLattice<T> lattice(c.nx, c.ny);
    lattice.setPopulations([](int p, std::int64_t k) { return T(tag(p, k)); });
    SolverParams params;
    params.beta = 1.0;
    const physics_test::DeviceParams device_params(params);
    ASSERT_FALSE(::testing::Test::HasFailure()) << "no device copy of the parameters";

    const LaunchConfig shape = lattice.launch();
    platform::launch(writeOwnPopulations<T, T4>, shape.block, shape.thread, lattice.dims, lattice.device,
                     device_params.get(), c.writer);
    ASSERT_EQ(cudaDeviceSynchronize(), cudaSuccess);
    lattice.completeStep();

    const int nx = int(c.nx), ny = int(c.ny);
    const bool open_x = c.writer == Writer::ArrayFormWithoutRelaxation;
    for (int i = 0; i < 49; ++i) {
        for (int y = 0; y < ny; ++y) {
            for (int x = 0; x < nx; ++x) {
                const int ux = x - cx(i), uy = wrap(y - cy(i), ny);
                const bool dropped = open_x && i >= 1 && i <= 8 && (ux < 0 || ux >= nx);
                const std::int64_t upstream = std::int64_t(nx) * uy + wrap(ux, nx);
                const T fv = lattice.f(i)[lattice.cell(x, y)];
                const T gv = lattice.g(i)[lattice.cell(x, y)];
                const std::string where = std::string(c.name) + " velocity " + std::to_string(i) + " at (" +
                                          std::to_string(x) + ", " + std::to_string(y) + ")";
                if (dropped) {
                    // Nothing enters through an open edge: the staging word stays as allocated.
                    EXPECT_TRUE(std::isnan(fv)) << where;
                    EXPECT_TRUE(std::isnan(gv)) << where;
                } else {
                    EXPECT_EQ(fv, T(tag(i, upstream))) << where;
                    EXPECT_EQ(gv, T(tag(49 + i, upstream))) << where;
                }
            }
        }
    }
}

class StagingPermutation : public ::testing::TestWithParam<PermutationCase> {};

TEST_P(StagingPermutation, EveryVelocityMovesByItsLatticeVectorFloat) { checkPermutation<float>(GetParam()); }
TEST_P(StagingPermutation, EveryVelocityMovesByItsLatticeVectorDouble) { checkPermutation<double>(GetParam()); }

// 7 x 5: every |c| = 3 push wraps in y, and in x on the periodic rule.
// 3 x 3: the smallest lattice a single wrap serves.
INSTANTIATE_TEST_SUITE_P(Rules, StagingPermutation,
                         ::testing::Values(PermutationCase{"periodic", 7, 5, Writer::StageNoCollision},
                                           PermutationCase{"open_x", 7, 5, Writer::ArrayFormWithoutRelaxation},
                                           PermutationCase{"periodic_3x3", 3, 3, Writer::StageNoCollision}),
                         [](const auto& info) { return std::string(info.param.name); });

// stream_sync of one batch moves exactly that batch's eight velocities.
TEST(StreamSync, BatchAt41MovesOnlyVelocities41To48)
{
    using T = double;
    StagedLattice<T> lattice(7, 5);
    lattice.setPopulations([](int p, std::int64_t k) { return T(tag(p, k)); });
    lattice.upload();
    lattice.buffer_start = 41;
    const LaunchConfig shape = lattice.launch();
    platform::launch(Pipeline2D::stream_sync<T, T, double4, 49, 8, false>, shape.block, shape.thread, lattice.dims,
                     lattice.device, 41);
    ASSERT_EQ(cudaDeviceSynchronize(), cudaSuccess);
    lattice.swapStaging();
    for (int i = 0; i < 49; ++i) {
        for (std::int64_t k = 0; k < lattice.N; ++k) {
            const int x = int(k % 7), y = int(k / 7);
            const std::int64_t upstream = i >= 41 ? lattice.cell(wrap(x - cx(i), 7), wrap(y - cy(i), 5)) : k;
            ASSERT_EQ(lattice.f(i)[k], tag(i, upstream)) << "velocity " << i << " cell " << k;
            ASSERT_EQ(lattice.g(i)[k], tag(49 + i, upstream)) << "velocity " << i << " cell " << k;
        }
    }
}

}  // namespace
