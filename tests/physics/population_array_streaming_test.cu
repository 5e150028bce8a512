// The population-array writers move every population by exactly its lattice
// vector. Populations are tagged with unique values and written without
// relaxation, so any misplacement, loss or double write shows.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "array_lattice.h"
#include "physics/model/generics/properties.h"
#include "physics/model/streaming/population_array_writers.h"

namespace {

using physics_test::ArrayLattice;
using physics_test::cx;
using physics_test::cy;
using physics_test::wrap;

enum class Writer { StreamDual, StreamDual1, NoCollision, SinglePopulation, BothAxesPeriodic };

// Every cell sends its own populations through the writer, with no relaxation.
template <class T, class T4>
__global__ void sendOwnPopulations(dim3 dims, Variables<T4, T4>* vars, SolverParams* params, Writer writer)
{
    const int x = blockIdx.x * blockDim.x + threadIdx.x;
    const int y = blockIdx.y * blockDim.y + threadIdx.y;
    if (x >= int(dims.x) || y >= int(dims.y)) return;
    const std::int64_t N = std::int64_t(dims.x) * dims.y;
    const std::int64_t idx = std::int64_t(dims.x) * y + x;
    const T* dist = reinterpret_cast<const T*>(vars->dist.data);
    T f[49], g[49];
    for (int i = 0; i < 49; ++i) {
        f[i] = dist[i * N + idx];
        g[i] = dist[(49 + i) * N + idx];
    }
    Properties<T> cell{T(1), T(0), T(0), T(1), T(0)};
    switch (writer) {
    case Writer::StreamDual: Pipeline2D::streamDual(f, f, vars, cell, T(0), idx, x, y, dims, N, params); break;
    case Writer::StreamDual1: Pipeline2D::streamDual1(f, g, f, vars, cell, T(0), idx, x, y, dims, N, params); break;
    case Writer::NoCollision: Pipeline2D::stream_nocollision(f, g, vars, idx, x, y, dims, N); break;
    case Writer::SinglePopulation: Pipeline2D::stream<49>(f, f, vars, T(0), idx, x, y, dims, N); break;
    case Writer::BothAxesPeriodic: Pipeline2D::stream_basic_bc(f, vars, idx, x, y, dims, N); break;
    }
}

double tag(int plane, std::int64_t cell) { return plane * 1000.0 + double(cell) + 1.0; }

struct WriterCase {
    const char* name;
    Writer writer;
    bool open_x;    // pushes across an x edge are dropped
    bool carries_g;  // the writer sends g as well
};

template <class T>
void checkWriter(const WriterCase& c)
{
    using T4 = typename ArrayLattice<T>::T4;
    constexpr unsigned nx = 7, ny = 5;  // every |c| = 3 push wraps in y (and in x when periodic)
    SolverParams params;
    params.beta = 0.9;
    ArrayLattice<T> lattice(nx, ny, params);
    const std::int64_t N = lattice.N;
    for (int p = 0; p < 98; ++p) {
        for (std::int64_t k = 0; k < N; ++k) lattice.dist()[p * N + k] = T(tag(p, k));
    }
    const LaunchConfig s = lattice.shape();
    platform::launch(sendOwnPopulations<T, T4>, s.block, s.thread, lattice.dims, lattice.device, lattice.params.get(),
                     c.writer);
    ASSERT_EQ(cudaDeviceSynchronize(), cudaSuccess);
    for (int i = 0; i < 49; ++i) {
        for (int y = 0; y < int(ny); ++y) {
            for (int x = 0; x < int(nx); ++x) {
                const int ux = x - cx(i), uy = wrap(y - cy(i), ny);
                const bool dropped = c.open_x && (ux < 0 || ux >= int(nx));
                const std::int64_t upstream = std::int64_t(nx) * uy + wrap(ux, nx), here = std::int64_t(nx) * y + x;
                const T fv = lattice.next()[i * N + here], gv = lattice.next()[(49 + i) * N + here];
                const std::string where = std::string(c.name) + " velocity " + std::to_string(i) + " at (" +
                                          std::to_string(x) + ", " + std::to_string(y) + ")";
                if (dropped) {
                    // Nothing enters through an open edge: the word stays as allocated.
                    EXPECT_TRUE(std::isnan(fv)) << where;
                } else {
                    EXPECT_EQ(fv, T(tag(i, upstream))) << where;
                }
                if (c.carries_g && !dropped) {
                    EXPECT_EQ(gv, T(tag(49 + i, upstream))) << where;
                }
                if (!c.carries_g) {
                    EXPECT_TRUE(std::isnan(gv)) << where << ": g written";
                }
            }
        }
    }
}

class PopulationArrayStreaming : public ::testing::TestWithParam<WriterCase> {};

TEST_P(PopulationArrayStreaming, EveryVelocityMovesByItsLatticeVectorFloat) { checkWriter<float>(GetParam()); }
TEST_P(PopulationArrayStreaming, EveryVelocityMovesByItsLatticeVectorDouble) { checkWriter<double>(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Writers, PopulationArrayStreaming,
                         ::testing::Values(WriterCase{"bulk", Writer::StreamDual, true, true},
                                           WriterCase{"band", Writer::StreamDual1, true, true},
                                           WriterCase{"edge_copy", Writer::NoCollision, true, true},
                                           WriterCase{"single_population", Writer::SinglePopulation, true, false},
                                           WriterCase{"periodic", Writer::BothAxesPeriodic, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
