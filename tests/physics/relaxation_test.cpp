// Entropic relaxation: the decision list, and the entropy condition
// H(f + alpha (f_eq - f)) = H(f) on the root branch against an independent
// long-double bisection.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "config/solver_typedefs.h"
#include "constants_guard.h"
#include "physics/model/constants/device_constants.h"
#include "physics/model/constants/lattice_tables.h"
#include "physics/model/constants/reference_temperatures.h"
#include "physics/model/constants/weight_rule.h"
#include "physics/model/entropy/relaxation.h"
#include "physics/model/equilibrium/equilibrium_function.h"

namespace {

// H(g) = sum g ln(g / w) in long double, with the table weights.
long double entropy(const std::vector<long double>& g)
{
    long double H = 0;
    for (int i = 0; i < 49; ++i) H += g[i] * std::log(g[i] / static_cast<long double>(Pipeline2D::FP64::ws[i]));
    return H;
}

// A pair (f, f_eq): f_eq = ws is the minimum of H among populations with the
// moments of f = ws (1 + s h), h orthogonal to 1, cx, cy, |c|^2 in the weighted
// sum. H falls from alpha = 0 to 1 and rises again; the sign of s moves the
// second root above or below 2.
struct Line {
    std::vector<long double> f, feq;

    explicit Line(long double s) : f(49), feq(49)
    {
        std::vector<long double> h(49);
        for (int i = 0; i < 49; ++i) h[i] = std::exp(2 * std::sin(1.3L * i + 0.4L));
        std::vector<std::vector<long double>> basis;
        for (int k = 0; k < 4; ++k) {
            std::vector<long double> a(49);
            for (int i = 0; i < 49; ++i) {
                const long double cx = Pipeline2D::FP64::e[i][0], cy = Pipeline2D::FP64::e[i][1];
                a[i] = k == 0 ? 1 : k == 1 ? cx : k == 2 ? cy : cx * cx + cy * cy;
            }
            basis.push_back(a);
        }
        auto dot = [](const std::vector<long double>& a, const std::vector<long double>& b) {
            long double d = 0;
            for (int i = 0; i < 49; ++i) d += Pipeline2D::FP64::ws[i] * a[i] * b[i];
            return d;
        };
        // Gram-Schmidt of the basis, then h minus its projection.
        for (size_t k = 0; k < basis.size(); ++k) {
            for (size_t j = 0; j < k; ++j) {
                const long double c = dot(basis[k], basis[j]) / dot(basis[j], basis[j]);
                for (int i = 0; i < 49; ++i) basis[k][i] -= c * basis[j][i];
            }
        }
        for (const auto& b : basis) {
            const long double c = dot(h, b) / dot(b, b);
            for (int i = 0; i < 49; ++i) h[i] -= c * b[i];
        }
        long double hmax = 0;
        for (auto v : h) hmax = std::max(hmax, std::fabs(v));
        for (int i = 0; i < 49; ++i) {
            feq[i] = Pipeline2D::FP64::ws[i];
            f[i] = feq[i] * (1 + s * h[i] / hmax);
        }
    }

    long double deltaH(long double alpha) const
    {
        std::vector<long double> g(49);
        for (int i = 0; i < 49; ++i) g[i] = f[i] + alpha * (feq[i] - f[i]);
        return entropy(g) - entropy(f);
    }

    // The root of dH above alpha = 1, by bisection in long double.
    long double root() const
    {
        long double a = 1, b = 1;
        while (deltaH(b) < 0) b += 0.5L;
        for (int k = 0; k < 200; ++k) {
            const long double m = (a + b) / 2;
            (deltaH(m) < 0 ? a : b) = m;
        }
        return (a + b) / 2;
    }

    template <class T>
    void load(T (&f_out)[49], T (&feq_out)[49]) const
    {
        for (int i = 0; i < 49; ++i) {
            f_out[i] = static_cast<T>(f[i]);
            feq_out[i] = static_cast<T>(feq[i]);
        }
    }
};

template <class T>
class Relaxation : public ::testing::Test {
protected:
    SolverParams params;
    Properties<T> cell{};
    void SetUp() override
    {
        params.beta = 0.4;
        params.trigger = 0.0;
        params.trigger2 = 0.0;
        params.trigger3 = 1.0;
    }
    template <bool bisectOnly>
    T relax(const Line& line, T x, T y, double beta)
    {
        physics_test::ConstantsGuard constants;
        constants.setRelaxation(beta);
        T f[49], feq[49];
        line.load(f, feq);
        return Pipeline2D::relaxEntropyBSFLOAT<T, T, 49, bisectOnly>(cell, Vec3<T>{x, y, 0}, f, feq, 0, &params).x;
    }
};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(Relaxation, Precisions);

TYPED_TEST(Relaxation, LineHasItsRootOnTheExpectedSide)
{
    // Guard of the test data below: one line with the root above 2, one below.
    EXPECT_GT(Line(-0.6L).root(), 2.03L);
    EXPECT_LT(Line(0.6L).root(), 1.97L);
}

TYPED_TEST(Relaxation, BoundBelowTwoIsReturnedWithoutSearch)
{
    using T = TypeParam;
    const Line line(-0.4L);
    // 2/beta < 2: the factor is 2/beta (bounded by x).
    EXPECT_EQ(this->template relax<false>(line, T(5), T(1), 1.25), static_cast<T>(2.0 / 1.25));
    // x < 2: the factor is x.
    EXPECT_EQ(this->template relax<false>(line, T(1.5), T(1), 0.4), T(1.5));
}

TYPED_TEST(Relaxation, SmallDeviationRelaxesWithTwo)
{
    using T = TypeParam;
    this->params.trigger = 0.05;
    EXPECT_EQ(this->template relax<false>(Line(-0.4L), T(5), T(0.01), 0.4), T(2));
}

TYPED_TEST(Relaxation, NoRootBelowTheBoundReturnsTheBound)
{
    using T = TypeParam;
    const Line line(-0.6L);
    const T x = static_cast<T>((2 + line.root()) / 2);  // dH(x) < 0
    EXPECT_EQ(this->template relax<false>(line, x, T(1), 0.4), x);
    EXPECT_EQ(this->template relax<true>(line, x, T(1), 0.4), x);
}

TYPED_TEST(Relaxation, EntropyRisingFromTheStartGivesThePlainFactor)
{
    using T = TypeParam;
    // f at the minimum, f_eq away from it and with 5 % more mass: dH rises
    // from alpha = 0 at a rate float resolves.
    Line line(0.4L);
    std::swap(line.f, line.feq);
    for (auto& v : line.feq) v *= 1.05L;
    EXPECT_EQ(this->template relax<false>(line, T(2), T(1), 0.4), static_cast<T>(1.0 / 0.4));
}

TYPED_TEST(Relaxation, RootSatisfiesTheEntropyCondition)
{
    using T = TypeParam;
    const double beta = 0.4;
    const T x = T(2.6);  // alpha_lim = 2/beta = 2.5
    for (long double s : {-0.6L, 0.6L, 0.3L}) {
        const Line line(s);
        const long double reference = line.root();
        for (bool bisect_only : {false, true}) {
            const T alpha = bisect_only ? this->template relax<true>(line, x, T(1), beta)
                                        : this->template relax<false>(line, x, T(1), beta);
            EXPECT_GE(alpha, T(1));
            EXPECT_LE(alpha, T(2.5));
            // The Newton search of the constant-weight kernel clamps to [1, 2] and
            // runs in single precision in both instances; the double bisection
            // resolves 1e-12.
            const long double expected = bisect_only ? reference : std::min(reference, 2.0L);
            const double tol = (!bisect_only || sizeof(T) == 4) ? 2e-5 : 1e-9;
            EXPECT_NEAR(static_cast<double>(alpha), static_cast<double>(expected), tol)
                << "s " << static_cast<double>(s) << (bisect_only ? " bisection" : " newton");
            if (expected == reference) {
                EXPECT_NEAR(static_cast<double>(line.deltaH(alpha)), 0.0, 1e-6);
            }
        }
    }
}

// The temperature-dependent form with rows of the reference weights: the same
// root, scaled by trigger3; the bound below 2 scaled too.
TYPED_TEST(Relaxation, CellWeightFormScalesByTrigger3)
{
    using T = TypeParam;
    constexpr int slot = 3;
    T w_inverse[4][Pipeline2D::WEIGHT_ROW_LENGTH];
    const auto W = lattice::weightRule(Pipeline2D::REFERENCE_TEMPERATURE);
    for (int k = 0; k < 4; ++k) w_inverse[k][slot] = static_cast<T>(1.0 / W[k]);
    this->params.trigger3 = 0.5;

    const Line line(-0.6L);
    T f[49], feq[49];
    line.load(f, feq);
    this->params.beta = 0.4;
    const T root = Pipeline2D::relaxEntropyBS<T, T, 49, false>(this->cell, Vec3<T>{T(2.6), T(1), 0}, f, feq, w_inverse,
                                                               slot, 0, &this->params)
                       .x;
    const double tol = sizeof(T) == 4 ? 2e-5 : 1e-9;
    EXPECT_NEAR(static_cast<double>(root), 0.5 * static_cast<double>(line.root()), tol);
    const T bisected = Pipeline2D::relaxEntropyBS<T, T, 49, true>(this->cell, Vec3<T>{T(2.6), T(1), 0}, f, feq,
                                                                  w_inverse, slot, 0, &this->params)
                           .x;
    EXPECT_NEAR(static_cast<double>(bisected), 0.5 * static_cast<double>(line.root()), tol);

    this->params.beta = 1.25;
    const T bounded = Pipeline2D::relaxEntropyBS<T, T, 49, false>(this->cell, Vec3<T>{T(2.6), T(1), 0}, f, feq,
                                                                  w_inverse, slot, 0, &this->params)
                          .x;
    EXPECT_NEAR(static_cast<double>(bounded), 0.5 * 2 / 1.25, 1e-6);
}

// The population-array form: the same root, clamped to [1, alpha_lim].
TYPED_TEST(Relaxation, PopulationArrayFormFindsTheSameRoot)
{
    using T = TypeParam;
    const Line line(0.6L);
    T f[49], feq[49];
    line.load(f, feq);
    const T alpha = Pipeline2D::relaxEntropyBS<T, T, 49, false>(this->cell, Vec3<T>{T(2.6), T(1), 0}, f, feq, 0,
                                                                &this->params)
                        .x;
    const double tol = sizeof(T) == 4 ? 2e-5 : 1e-9;
    EXPECT_NEAR(static_cast<double>(alpha), static_cast<double>(line.root()), tol);
}

TEST(RelaxationParameter, OnlyPositiveFiniteValuesAreValid)
{
    EXPECT_TRUE(Pipeline2D::isRelaxationParameterValid(0.5));
    EXPECT_TRUE(Pipeline2D::isRelaxationParameterValid(1.9));
    EXPECT_FALSE(Pipeline2D::isRelaxationParameterValid(0.0));
    EXPECT_FALSE(Pipeline2D::isRelaxationParameterValid(-0.5));
    EXPECT_FALSE(Pipeline2D::isRelaxationParameterValid(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_FALSE(Pipeline2D::isRelaxationParameterValid(std::numeric_limits<double>::infinity()));
}

}  // namespace
