// The fused equilibrium and the relaxation under a launch: the collision probe
// on a small lattice of cells off equilibrium, against moments computed here and
// the entropy condition.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "config/LaunchConfig.h"
#include "config/solver_typedefs.h"
#include "constants_guard.h"
#include "lattice_state.h"
#include "physics/kernels/collision_probe.h"
#include "physics/model/constants/device_constants.h"
#include "physics/model/equilibrium/equilibrium_function.h"
#include "physics/model/equilibrium/equilibrium_generic.h"
#include "physics/model/generics/multipliers.h"
#include "platform/device.h"

namespace {

using physics_test::ConstantsGuard;
using physics_test::State;
using physics_test::propertiesOf;

// 5 x 3 is not a whole number of the 4 x 2 blocks used below, so the launch has partly filled
// blocks.
constexpr unsigned kNx = 5, kNy = 3;
constexpr std::int64_t kN = kNx * kNy;

// H(f) = sum f ln(f / w) in long double.
long double entropy(const long double* g)
{
    long double H = 0;
    // Each g[i] must be positive, or the log is not finite. long double keeps differences between
    // two nearby entropies well above rounding.
    for (int i = 0; i < 49; ++i) H += g[i] * std::log(g[i] / static_cast<long double>(Pipeline2D::FP64::ws[i]));
    return H;
}

template <class T>
class CollisionProbe : public ::testing::Test {
protected:
    using T4 = std::conditional_t<sizeof(T) == 4, float4, double4>;

    // Plane-major layout: population i of cell c at i * kN + c, and the second population from
    // plane 49.
    std::vector<T> dist = std::vector<T>(98 * kN);
    std::vector<T> fields = std::vector<T>(Pipeline2D::PROBE_FIELD_PLANES * kN, T(0));
    std::vector<State> states;

    // Each cell: the equilibrium of its own state times a 10 % ripple, g at its
    // equilibrium; warm start from zero multipliers.
    void SetUp() override
    {
        for (std::int64_t c = 0; c < kN; ++c) {
            // The state varies from cell to cell, so a probe that mixed up cells would not pass.
            const State s{0.7 + 0.05 * c, 0.3 * std::sin(c), 0.2 * std::cos(c), 0.55 + 0.02 * c};
            states.push_back(s);
            const auto p = propertiesOf<double>(s);
            double l[4] = {0, 0, 0, 0};
            // Multipliers of the cell's own state, solved in double from zero, give the
            // equilibrium that the ripple then distorts.
            Pipeline2D::equilibriumGenericDual<double, double, 49, false>(l, p, 0);
            for (int i = 0; i < 49; ++i) {
                const double feq = Pipeline2D::_equilibriumFunction(l, p, i);
                // The ripple changes the moments, so the test recomputes rho, u and T from dist
                // and not from s.
                dist[i * kN + c] = static_cast<T>(feq * (1 + 0.1 * std::sin(2.3 * i + c)));
                dist[(49 + i) * kN + c] = static_cast<T>(3 * s.T * feq);
            }
        }
    }

    std::vector<T> run(bool bisect_only)
    {
        // Only dist and the two field buffers are allocated; the probe reads fields and writes its
        // results to fieldBuffer.
        Variables<T4, T4> host;
        cudaMalloc(&host.dist.data, dist.size() * sizeof(T));
        cudaMalloc(&host.fields.data, fields.size() * sizeof(T));
        cudaMalloc(&host.fieldBuffer.data, fields.size() * sizeof(T));
        cudaMemcpy(host.dist.data, dist.data(), dist.size() * sizeof(T), cudaMemcpyHostToDevice);
        cudaMemcpy(host.fields.data, fields.data(), fields.size() * sizeof(T), cudaMemcpyHostToDevice);
        Variables<T4, T4>* device = nullptr;
        cudaMalloc(&device, sizeof(host));
        cudaMemcpy(device, &host, sizeof(host), cudaMemcpyHostToDevice);

        // Relaxation constants hold for this launch and are restored when run returns, after the
        // synchronisation below.
        ConstantsGuard constants;
        constants.setRelaxation(0.45);
        SolverParams params;
        const dim3 dims(kNx, kNy, 1);
        const auto cfg = getLaunchConfig(dims, dim3(4, 2, 1));
        // The template flag selects the bisection-only variant, whose alpha the test compares with
        // the default search.
        if (bisect_only) {
            platform::launch(Pipeline2D::collision_probe_kernel<T, T4, true>, cfg.block, cfg.thread, dims, device, params);
        } else {
            platform::launch(Pipeline2D::collision_probe_kernel<T, T4, false>, cfg.block, cfg.thread, dims, device, params);
        }
        EXPECT_EQ(cudaDeviceSynchronize(), cudaSuccess);

        // Results are read from fieldBuffer, the buffer the probe writes, not from fields.
        std::vector<T> out(fields.size());
        cudaMemcpy(out.data(), host.fieldBuffer.data, out.size() * sizeof(T), cudaMemcpyDeviceToHost);
        cudaFree(host.dist.data);
        cudaFree(host.fields.data);
        cudaFree(host.fieldBuffer.data);
        cudaFree(device);
        return out;
    }
};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(CollisionProbe, Precisions);

TYPED_TEST(CollisionProbe, MomentsAndEntropyConditionHoldInEveryCell)
{
    using T = TypeParam;
    const auto out = this->run(false);
    // The same populations go through both variants, so their alphas can be compared cell by cell.
    const auto bisected = this->run(true);
    const double tol = sizeof(T) == 4 ? 2e-6 : 1e-13;
    for (std::int64_t c = 0; c < kN; ++c) {
        long double rho = 0, jx = 0, jy = 0, E = 0;
        long double f[49];
        for (int i = 0; i < 49; ++i) {
            f[i] = this->dist[i * kN + c];
            const long double cx = Pipeline2D::FP64::e[i][0], cy = Pipeline2D::FP64::e[i][1];
            rho += f[i];
            jx += f[i] * cx;
            jy += f[i] * cy;
            // The energy sums the first population's kinetic part and the second population
            // itself.
            E += f[i] * (cx * cx + cy * cy) + this->dist[(49 + i) * kN + c];
        }
        const long double ux = jx / rho, uy = jy / rho;
        // Internal energy, E less rho |u|^2, divided by 2 rho CV_DEVICE gives the temperature.
        const long double temperature = (E - rho * (ux * ux + uy * uy)) / (rho * 2 * CV_DEVICE);
        EXPECT_NEAR(out[2 * kN + c], static_cast<double>(rho), tol * static_cast<double>(rho)) << "cell " << c;
        EXPECT_NEAR(out[3 * kN + c], static_cast<double>(ux), tol) << "cell " << c;
        EXPECT_NEAR(out[4 * kN + c], static_cast<double>(uy), tol) << "cell " << c;
        EXPECT_NEAR(out[5 * kN + c], static_cast<double>(temperature), tol) << "cell " << c;

        // The equilibrium of the cell in double, and the entropy along the line.
        Properties<double> p{static_cast<double>(rho), static_cast<double>(ux), static_cast<double>(uy),
                             static_cast<double>(temperature), static_cast<double>(E)};
        double l[4] = {0, 0, 0, 0};
        Pipeline2D::equilibriumGenericDual<double, double, 49, false>(l, p, 0);
        // The entropy change from f to f + alpha (f_eq - f); the stored alpha should make it zero.
        auto deltaH = [&](long double alpha) {
            long double g[49];
            for (int i = 0; i < 49; ++i) g[i] = f[i] + alpha * (Pipeline2D::_equilibriumFunction(l, p, i) - f[i]);
            return entropy(g) - entropy(f);
        };
        // Plane 7 holds the relaxation factor the probe chose for the cell.
        const T alpha = out[7 * kN + c];
        const T alpha_bisected = bisected[7 * kN + c];
        EXPECT_GE(alpha, T(1)) << "cell " << c;
        EXPECT_LE(alpha, T(2)) << "cell " << c;  // the Newton search clamps to [1, 2]
        if (alpha < T(2)) {
            // On the scale of the entropy dip at alpha = 1: the search runs in
            // single precision.
            const double dip = std::fabs(static_cast<double>(deltaH(1)));
            EXPECT_NEAR(static_cast<double>(deltaH(alpha)), 0.0, 1e-3 * dip) << "cell " << c;
            EXPECT_NEAR(alpha, alpha_bisected, 1e-4) << "cell " << c;
        } else {
            EXPECT_LT(deltaH(2), 0) << "cell " << c;  // the root lies beyond the clamp
        }
        // The stored multipliers are the cell's, to half precision.
        T stored[4];
        // Multipliers are unpacked from out at cell c with stride kN, and compared with those
        // solved here in double.
        getMultipliers(out.data(), stored, c, kN);
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(stored[k], l[k], 2e-3 * (1 + std::fabs(l[k]))) << "cell " << c;
    }
}

}  // namespace
