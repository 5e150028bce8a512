// The single-population equilibria against the moments they must reproduce.

#include <gtest/gtest.h>

#include <cmath>

#include "lattice_state.h"
#include "physics/model/equilibrium/equilibrium_single.h"

namespace {

TEST(SinglePopulationEquilibrium, TwoDimensionalMatchesDensityMomentumAndEnergy)
{
    // Ef = rho |u|^2 + 2 rho T for a two-dimensional monatomic population.
    const double rho = 1.4, ux = 0.3, uy = -0.2, T = 0.6;
    Properties<double> p{rho, ux, uy, T, rho * (ux * ux + uy * uy) + 2 * rho * T};
    double l[4] = {0, 0, 0, 0};
    EXPECT_LT((Pipeline2D::equilibriumGeneric<double, 49>(l, p)), Pipeline2D::SINGLE_CAP);
    double M[4] = {};
    for (int i = 0; i < 49; ++i) {
        const double f = Pipeline2D::_equilibriumFunction(l, p, i);
        const double cx = Pipeline2D::FP64::e[i][0], cy = Pipeline2D::FP64::e[i][1];
        M[0] += f;
        M[1] += f * cx;
        M[2] += f * cy;
        M[3] += f * (cx * cx + cy * cy);
    }
    // The step that passes 1e-5 is not applied: the moments agree to about its size.
    EXPECT_NEAR(M[0], rho, 1e-5);
    EXPECT_NEAR(M[1], rho * ux, 1e-5);
    EXPECT_NEAR(M[2], rho * uy, 1e-5);
    EXPECT_NEAR(M[3], p.energy, 1e-4);
}

TEST(SinglePopulationEquilibrium, OneDimensionalSingletMatchesDensityAndMomentum)
{
    Properties<double> p{0.9, 0.25, 0.0, 0.0, 0.0};
    double l[3];
    EXPECT_LT(Pipeline1D::equilibriumSinglet(l, p), Pipeline1D::EQUILIBRIUM_CAP);
    double feq[7];
    Pipeline1D::evalEquilibrium(l, p, feq);
    double m0 = 0, m1 = 0;
    for (int i = 0; i < 7; ++i) {
        m0 += feq[i];
        m1 += feq[i] * (i - 3);
    }
    EXPECT_NEAR(m0, 0.9, 1e-13);
    EXPECT_NEAR(m1, 0.9 * 0.25, 1e-13);
}

}  // namespace
