// Collision and staging of bulk cells: with w = 1 a cell leaves the step at the
// equilibrium of its multipliers, g at its energy partner, pushed by the edge
// rule of its kernel (periodic for constant weights, open x for per-cell weights).

#include <gtest/gtest.h>

#include <cmath>

#include "lattice_state.h"
#include "physics/model/constants/reference_temperatures.h"
#include "physics/model/equilibrium/equilibrium_function.h"
#include "physics/model/equilibrium/equilibrium_generic.h"
#include "physics/model/streaming/collide_and_stage.h"
#include "staged_lattice.h"

namespace {

using physics_test::ConstantsGuard;
using physics_test::cx;
using physics_test::cy;
using physics_test::StagedLattice;
using physics_test::wrap;

template <class T>
class BulkCollision : public ::testing::Test {};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(BulkCollision, Precisions);

template <class T>
struct Planes {
    T* f[49];
    T* g[49];
    T* fs[8];
    T* gs[8];
    explicit Planes(const StagedLattice<T>& lattice)
    {
        for (int i = 0; i < 49; ++i) {
            f[i] = lattice.f(i);
            g[i] = lattice.g(i);
        }
        for (int k = 0; k < 8; ++k) {
            fs[k] = lattice.fStaging(k);
            gs[k] = lattice.gStaging(k);
        }
    }
};

// Solved multipliers of a moving, warm state.
template <class T>
Properties<T> movingState(T (&l)[4])
{
    const Properties<T> s = physics_test::propertiesOf<T>({1.1, 0.2, -0.1, 0.8});
    l[0] = l[1] = l[2] = l[3] = T(0);
    Pipeline2D::equilibriumGenericDual<T, T, 49, false>(l, s, 0);
    return s;
}

TYPED_TEST(BulkCollision, ConstantWeightsWithUnitFactorLeaveAtTheEquilibriumPeriodically)
{
    using T = TypeParam;
    ConstantsGuard constants;
    constants.setRelaxation(0.5);
    StagedLattice<T> lattice(5, 4);
    Planes<T> planes(lattice);
    T l[4];
    const Properties<T> s = movingState(l);
    const int x = 4, y = 0;  // corner: pushes wrap in both directions
    const std::int64_t idx = lattice.cell(x, y);
    T f[49], feq[49];
    for (int i = 0; i < 49; ++i) {
        f[i] = T(0.02);
        feq[i] = Pipeline2D::_equilibriumFunction(l, s, i);  // as the equilibrium solver leaves it
        lattice.g(i)[idx] = T(0.03);
    }
    SolverParams p;
    Pipeline2D::collideAndStage(planes.f, planes.g, planes.fs, planes.gs, f, l, feq, s, &lattice.host, T(2), idx, x, y,
                                lattice.dims, &p);
    const T kappa = Pipeline2D::gEquilibriumFactor(s.temperature);
    // f + (f_eq - f) cancels f to the rounding of the inputs (f = 0.02, g = 0.03).
    const double tol = (sizeof(T) == 4 ? 1e-6 : 1e-14) * 0.1;
    T fo[49], go[49];
    lattice.outgoing(x, y, fo, go);
    for (int i = 0; i < 49; ++i) {
        const T fe = Pipeline2D::_equilibriumFunction(l, s, i);
        EXPECT_NEAR(double(fo[i]), double(fe), tol) << i;
        EXPECT_NEAR(double(go[i]), double(kappa * fe), tol) << i;
    }
}

TYPED_TEST(BulkCollision, CellWeightsAtTheReferenceTemperatureMatchTheConstantWeightsAndDropAtOpenEdges)
{
    using T = TypeParam;
    StagedLattice<T> lattice(5, 4);
    lattice.fillStaging(T(-1));
    Planes<T> planes(lattice);
    Properties<T> s = physics_test::propertiesOf<T>({1.0, 0.1, 0.05, Pipeline2D::REFERENCE_TEMPERATURE});
    T l[4] = {0, 0, 0, 0};
    Pipeline2D::equilibriumGenericDual<T, T, 49, false>(l, s, 0);
    const physics_test::WeightRows<T> rows(s.temperature, 3);
    const int x = 4, y = 2;  // right edge: velocities 6, 7, 8 (cx = 1) leave the lattice
    const std::int64_t idx = lattice.cell(x, y);
    for (int i = 0; i < 49; ++i) {
        lattice.f(i)[idx] = T(0.02);
        lattice.g(i)[idx] = T(0.03);
    }
    T f[49], feq[49];
    SolverParams p;
    p.beta = 0.25;  // w = alpha beta = 1 with alpha = 4
    Pipeline2D::collideAndStage(rows.w, planes.f, planes.g, f, l, feq, s, &lattice.host, T(4), idx, x, y, lattice.dims,
                                &p, rows.slot);
    // Weights recomputed at T0 agree with the stored ones to a few units in the
    // last place; the collision cancels f = 0.02 to its rounding.
    const double rel = sizeof(T) == 4 ? 1e-5 : 1e-12, tol_abs = (sizeof(T) == 4 ? 1e-6 : 1e-14) * 0.1;
    for (int i = 0; i < 49; ++i) {
        const T fe = Pipeline2D::_equilibriumFunction(l, s, i);  // constant weights
        const double tol = rel * double(fe) + tol_abs;
        if (i >= 1 && i <= 8) {
            if (x + cx(i) > 4) {
                for (std::int64_t c = 0; c < lattice.N; ++c) ASSERT_EQ(planes.fs[i - 1][c], T(-1)) << i;
                continue;
            }
            const std::int64_t target = lattice.cell(x + cx(i), wrap(y + cy(i), 4));
            EXPECT_NEAR(double(planes.fs[i - 1][target]), double(fe), tol) << i;
        } else {
            EXPECT_NEAR(double(lattice.f(i)[idx]), double(fe), tol) << i;
        }
    }
}

}  // namespace
