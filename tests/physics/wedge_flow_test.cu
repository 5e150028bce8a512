// Exploration: supersonic stream over the analytic wedge.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "physics/kernels/model_constw_mb.h"
#include "physics/kernels/model_dynamicw_mb.h"
#include "step_lattice.h"

namespace {

using physics_test::ConstantsGuard;
using physics_test::State;
using step_test::StepLattice;

unsigned NX = 64, NY = 96;
double NOSE_X = 8, WIDTH = 100, HEIGHT = 35.26;

template <class T>
void explore(bool dyn, double M, double Tinf, double beta, int steps)
{
    using T4 = typename StepLattice<T>::T4;
    const double u = M * std::sqrt(1.4 * Tinf);
    ConstantsGuard constants;
    constants.set(beta_relaxation, beta);
    constants.set(boundary_enable, true);
    constants.set(default_boundary, true);
    constants.set(nozzle_flow, false);
    constants.set(boundary_id_x, 1u);
    constants.set(boundary_id_y, 4u);
    constants.set(v_inf_x, u);
    constants.set(T_MAX, Tinf);
    StepLattice<T> lattice(NX, NY);
    lattice.params.beta = beta;
    lattice.params.P_RATIO = 1.0;
    lattice.params.T_RATIO = 1.0;
    lattice.params.noseX = NOSE_X / NX;
    lattice.params.noseY = 0.5;
    lattice.params.width = WIDTH;
    lattice.params.height = HEIGHT;
    lattice.fill([&](int, int) { return State{1.0, u, 0.0, Tinf}; }, dyn);
    const auto kernel = dyn ? Pipeline2D::main_kernel_dynw_mb<T, T, T4, 49, 8, false>
                            : Pipeline2D::main_kernel_dual<T, T, T4, 49, 8, false>;
    const auto t0 = std::chrono::steady_clock::now();
    for (int s = 0; s < steps; s += 40) {
        lattice.step(kernel, 40, dim3(16, 8, 1));
        double worst = 0;
        for (std::int64_t c = 0; c < lattice.N; ++c) {
            const double r = lattice.fields()[2 * lattice.N + c];
            if (!std::isnan(r)) worst = std::max(worst, std::fabs(r - 1));
        }
        std::printf("step %d max |rho-1| %.3f\n", s + 40, worst);
    }
    const auto t1 = std::chrono::steady_clock::now();
    std::printf("%s M %.2f T %.2f u %.3f beta %.2f: %.1f s\n", dyn ? "dynw" : "constw", M, Tinf, u, beta,
                std::chrono::duration<double>(t1 - t0).count());
    // density on vertical lines X = 20, 35, 50
    for (int X : {10, 20, 30, 40}) {
        std::printf("X=%d:", X);
        for (int y = int(NY / 2); y < int(NY); y += 1) {
            std::printf(" %.3f", double(lattice.fields()[2 * lattice.N + lattice.cell(int(NOSE_X) + X, y)]));
        }
        std::printf("\n");
    }
}

TEST(Explore, Wedge)
{
    const char* which = std::getenv("WEDGE_CASE");
    const int k = which ? std::atoi(which) : 0;
    if (k == 0) { NX = 80; NY = 100; NOSE_X = 8; WIDTH = 100; HEIGHT = 2 * 100 * std::tan(20 * M_PI / 180); explore<double>(false, 2.0, 0.35, 0.9, 150); }
    if (k == 1) { NX = 80; NY = 100; NOSE_X = 8; WIDTH = 100; HEIGHT = 2 * 100 * std::tan(15 * M_PI / 180); explore<double>(false, 1.6, 0.697954, 0.9, 150); }
    if (k == 2) { NX = 80; NY = 100; NOSE_X = 8; WIDTH = 60; HEIGHT = 2 * 60 * std::tan(15 * M_PI / 180); explore<double>(true, 1.6, 0.697954, 0.9, 150); }
    if (k == 3) { NX = 80; NY = 100; NOSE_X = 8; WIDTH = 60; HEIGHT = 2 * 60 * std::tan(15 * M_PI / 180); explore<double>(false, 1.6, 0.697954, 0.9, 150); }
}

}  // namespace
