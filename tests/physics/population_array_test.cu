// The population-array kernels (built, launched by no run): a uniform state
// stays uniform and keeps its multipliers for the next warm start, the open
// edge columns copy their source cells, and the single-population
// initialisation holds the equilibrium of its state.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "array_lattice.h"
#include "config/LaunchConfig.h"
#include "physics/kernels/population_array.h"
#include "physics/model/generics/multipliers.h"
#include "staged_lattice.h"

namespace {

using physics_test::ArrayLattice;
using physics_test::ConstantsGuard;

SolverParams uniformCase()
{
    SolverParams p;
    p.riemann = true;
    p.location = 1000;  // the whole lattice in the high state
    p.P_RATIO = 2.0;
    p.T_RATIO = 2.0;
    p.beta = 0.9;
    p.trigger3 = 1.0;
    physics_test::wedgeOffTheLattice(p);
    p.variables[1] = p.variables[2] = p.variables[3] = 1.0;
    return p;
}

template <class T>
class PopulationArray : public ::testing::Test {};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(PopulationArray, Precisions);

TYPED_TEST(PopulationArray, UniformStateStaysUniformAndKeepsItsMultipliers)
{
    using T = TypeParam;
    using T4 = typename ArrayLattice<T>::T4;
    ConstantsGuard constants;
    constants.set(v_inf_x, 0.3);
    constants.set(T_MAX, 0.8);
    ArrayLattice<T> lattice(12, 6, uniformCase());
    const LaunchConfig s = lattice.shape();
    platform::launch(Pipeline2D::init_kernel_dual<T, T, T4, 49, false>, s.block, s.thread, lattice.dims, lattice.device,
                     lattice.params.get());
    ASSERT_EQ(cudaDeviceSynchronize(), cudaSuccess);
    platform::launch(Pipeline2D::main_kernel_dual<T, T, T4, 49, false>, s.block, s.thread, lattice.dims,
                     lattice.device, lattice.params.get());
    ASSERT_EQ(cudaDeviceSynchronize(), cudaSuccess);
    const std::int64_t N = lattice.N;
    const double tol = sizeof(T) == 4 ? 1e-5 : 1e-12;  // the equilibrium is solved again
    for (int p = 0; p < 98; ++p) {
        for (std::int64_t c = 0; c < N; ++c) {
            const double before = lattice.dist()[p * N], after = lattice.next()[p * N + c];
            ASSERT_NEAR(after, before, tol * (std::fabs(before) + 1e-3)) << "plane " << p << " cell " << c;
        }
    }
    // Interior cells solved an equilibrium: planes 0/1 hold multipliers (the
    // state at rest relative to the flow: finite, l1 = u/T-like and positive).
    for (int x = 3; x < 8; ++x) {
        T l[4];
        getMultipliers(lattice.fieldBuffer(), l, x + 12 * 2, N);
        for (int k = 0; k < 4; ++k) EXPECT_TRUE(std::isfinite(double(l[k]))) << k;
        EXPECT_GT(l[1], T(0));
        EXPECT_NEAR(double(lattice.fieldBuffer()[2 * N + x + 24]), 1.0, tol);
    }
}

TEST(PopulationArrayEdges, OpenColumnsCopyFourColumnsInOnTheRightAndThreeOnTheLeft)
{
    using T = double;
    ArrayLattice<T> lattice(12, 4, uniformCase());
    const std::int64_t N = lattice.N;
    for (int p = 0; p < 98; ++p) {
        for (std::int64_t c = 0; c < N; ++c) lattice.dist()[p * N + c] = T(0.01) * (1 + (c % 12)) + T(p) * 1e-4;
    }
    for (std::int64_t k = 0; k < 7 * N; ++k) reinterpret_cast<T*>(lattice.host.fields.data)[k] = T(0);
    const LaunchConfig s = lattice.shape();
    platform::launch(Pipeline2D::main_kernel_dual<T, T, double4, 49, false>, s.block, s.thread, lattice.dims,
                     lattice.device, lattice.params.get());
    ASSERT_EQ(cudaDeviceSynchronize(), cudaSuccess);
    for (int y = 0; y < 4; ++y) {
        // Velocity 0 stays in its cell: the edge cell sends its source's value.
        EXPECT_EQ(lattice.next()[11 + 12 * y], lattice.dist()[7 + 12 * y]);
        EXPECT_EQ(lattice.next()[0 + 12 * y], lattice.dist()[3 + 12 * y]);
        EXPECT_EQ(lattice.next()[49 * N + 2 + 12 * y], lattice.dist()[49 * N + 5 + 12 * y]);
    }
}

// With the wedge on the lattice: solid cells end the step with NaN in all six
// fieldBuffer planes; band cells, whose image points read the fields the
// initialisation wrote, end it with a finite band state.
TEST(PopulationArrayWedge, SolidCellsMarkAllSixPlanesAndBandCellsStayFinite)
{
    using T = double;
    SolverParams p = uniformCase();
    p.noseX = 0.2;  // nose at (10, 15), faces of slope 1/2, base at x = 40
    p.noseY = 0.5;
    p.width = 30;
    p.height = 30;
    ConstantsGuard constants;
    constants.set(v_inf_x, 0.3);
    ArrayLattice<T> lattice(50, 30, p);
    const LaunchConfig s = lattice.shape();
    platform::launch(Pipeline2D::init_kernel_dual<T, T, double4, 49, false>, s.block, s.thread, lattice.dims,
                     lattice.device, lattice.params.get());
    ASSERT_EQ(cudaDeviceSynchronize(), cudaSuccess);
    platform::launch(Pipeline2D::main_kernel_dual<T, T, double4, 49, false>, s.block, s.thread, lattice.dims,
                     lattice.device, lattice.params.get());
    ASSERT_EQ(cudaDeviceSynchronize(), cudaSuccess);
    const std::int64_t N = lattice.N;
    const std::int64_t solid = 22 + 50 * 15, band = 22 + 50 * 20, bulk = 30 + 50 * 3;
    for (int plane = 0; plane < 6; ++plane) {
        EXPECT_TRUE(std::isnan(lattice.fieldBuffer()[plane * N + solid])) << plane;
        EXPECT_TRUE(std::isfinite(lattice.fieldBuffer()[plane * N + bulk])) << plane;
    }
    for (int plane = 2; plane < 6; ++plane) EXPECT_TRUE(std::isfinite(lattice.fieldBuffer()[plane * N + band])) << plane;
}

TYPED_TEST(PopulationArray, SinglePopulationInitialisationHoldsTheEquilibriumOfItsState)
{
    using T = TypeParam;
    using T4 = typename ArrayLattice<T>::T4;
    ArrayLattice<T> lattice(8, 5, uniformCase());
    const LaunchConfig s = lattice.shape();
    platform::launch(Pipeline2D::init_kernel<T, T, T4, 49, false>, s.block, s.thread, lattice.dims, lattice.device);
    ASSERT_EQ(cudaDeviceSynchronize(), cudaSuccess);
    const std::int64_t N = lattice.N;
    double rho = 0, jx = 0, e = 0;
    for (int i = 0; i < 49; ++i) {
        const double f = lattice.dist()[i * N + 20];
        const double c2 = Pipeline2D::FP64::e[i][3] + Pipeline2D::FP64::e[i][4];
        rho += f;
        jx += f * Pipeline2D::FP64::e[i][0];
        e += f * c2;
        EXPECT_EQ(lattice.next()[i * N + 20], lattice.dist()[i * N + 20]);  // x = 4: every upstream cell lies inside the open x edges
    }
    EXPECT_NEAR(rho, 1.0, 1e-5);
    EXPECT_NEAR(jx, 0.0, 1e-5);
    EXPECT_NEAR(e, 2.0, 1e-5);
}

}  // namespace
