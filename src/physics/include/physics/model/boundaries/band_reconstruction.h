#pragma once
// Rebuilds the populations a band cell did not receive (NaN: streamed in from a
// solid cell) by a first-order non-equilibrium form around the equilibrium of
// the band state:
//   f_i = f_eq,i + w_i Q_i,   g_i = T K f_eq,i + w_i R_i,
// Q_i and R_i Hermite expansions (polynomials orthogonal under the weights of
// T) whose coefficients are the moments of the non-equilibrium parts. Negative
// results are clipped to 0; populations that are numbers are kept as they are.
//
// The coefficients are the Chapman-Enskog result of this model: both
// populations relax with w = 2 beta, so what a cell carries into collision is
// -(1/w)(d_t + c.grad) of the equilibrium, d_t taken from the Euler equations
// (energy rho |u|^2 + 2 CV rho T, hence DT/Dt = -T div u / CV). With k = 1/(2 beta),
// D = div u / CV, K = 2 CV - SPACE:
//   stress       Pi_ab = -k rho T (d_a u_b + d_b u_a - delta_ab D)
//   third moment Q_abc = u_a Pi_bc + u_b Pi_ac + u_c Pi_ab
//                        - k rho T (delta_bc d_a T + delta_ac d_b T + delta_ab d_c T)
//   of g:        sum g_neq = +k rho T K D (the energy that leaves the stress
//                trace: the collision keeps sum c^2 f + sum g),
//                sum c_a g_neq = u_a k rho T K D - k rho T K d_a T,
//                sum (c_a c_b - T delta_ab) g_neq =
//                -k rho T K (u_a d_b T + u_b d_a T + T (d_a u_b + d_b u_a) - (T delta_ab + u_a u_b) D).
// A1..A7 are Pi_xx, Pi_yy, Pi_xy, Q_xxx, Q_xxy, Q_xyy, Q_yyy; B0..B5 the three
// moments of g in the order above (xx, xy, yy last).

#include "physics/model/boundaries/field_sampling.h"
#include "physics/model/constants/device_constants.h"
#include "physics/model/constants/precision_traits.h"
#include "platform/device.h"

namespace Pipeline2D {

template <class T>
struct NonEquilibrium {
    T A1, A2, A3, A4, A5, A6, A7;
    T B0, B1, B2, B3, B4, B5;
    T temperature, kappa;  // T and 2 CV - SPACE
};

// s: the interpolated sample (velocity before the projection), u: after it.
template <class T>
__device__ __forceinline__ NonEquilibrium<T> nonEquilibriumCoefficients(const Vec10<T>& s, Vec2<T> u, T beta)
{
    using V = Vec10<T>;
    const T cv = static_cast<T>(CV_DEVICE);
    const T k = T(1) / (T(2) * beta);
    const T rho = s.v[V::RHO], t = s.v[V::TEMP], ux = s.v[V::UX], uy = s.v[V::UY];
    const T dudx = s.v[V::DUX_DX], dvdy = s.v[V::DUY_DY], shear = s.v[V::SHEAR];
    const T dTdx = s.v[V::DT_DX], dTdy = s.v[V::DT_DY];
    const T D = (dudx + dvdy) / cv;
    const T K = T(2) * cv - static_cast<T>(SPACE);
    const T krt = k * rho * t;
    const T krtK = krt * K;
    NonEquilibrium<T> n;
    n.A1 = -krt * (T(2) * dudx - D);
    n.A2 = -krt * (T(2) * dvdy - D);
    n.A3 = -krt * shear;
    n.A4 = T(3) * ux * n.A1 - T(3) * krt * dTdx;
    n.A5 = T(2) * ux * n.A3 + uy * n.A1 - krt * dTdy;
    n.A6 = T(2) * uy * n.A3 + ux * n.A2 - krt * dTdx;
    n.A7 = T(3) * uy * n.A2 - T(3) * krt * dTdy;
    n.B0 = krtK * D;
    n.B1 = u.x * n.B0 - krtK * dTdx;
    n.B2 = u.y * n.B0 - krtK * dTdy;
    n.B3 = -krtK * (T(2) * u.x * dTdx + T(2) * t * dudx - (t + u.x * u.x) * D);
    n.B4 = -krtK * (u.x * dTdy + t * shear + u.y * dTdx - u.x * u.y * D);
    n.B5 = -krtK * (T(2) * u.y * dTdy + T(2) * t * dvdy - (t + u.y * u.y) * D);
    n.temperature = t;
    n.kappa = K;
    return n;
}

// f and g of velocity i rebuilt around f_eq with weight w.
template <class T>
__device__ __forceinline__ void reconstructVelocity(const NonEquilibrium<T>& n, int i, T w, T feq, T& f, T& g)
{
    const auto& e = PrecisionTraits<T>::e();
    const T cx = e[i][0], cy = e[i][1], cxcy = e[i][2], cx2 = e[i][3], cy2 = e[i][4];
    const T t = n.temperature, t2 = t * t, t3 = t2 * t;
    T q = n.A1 * (cx2 - t) / (T(2) * t2);
    q += n.A2 * (cy2 - t) / (T(2) * t2);
    q += n.A3 * cxcy / t2;
    q += n.A4 * (cx2 * cx - T(3) * t * cx) / (T(6) * t3);
    q += n.A5 * (cx2 * cy - t * cy) / (T(2) * t3);
    q += n.A6 * (cy2 * cx - t * cx) / (T(2) * t3);
    q += n.A7 * (cy2 * cy - T(3) * t * cy) / (T(6) * t3);
    T r = n.B0;
    r += n.B1 * cx / t;
    r += n.B2 * cy / t;
    r += n.B3 * (cx2 - t) / (T(2) * t2);
    r += n.B4 * cxcy / t2;
    r += n.B5 * (cy2 - t) / (T(2) * t2);
    f = feq + w * q;
    g = t * n.kappa * feq + w * r;
    if (f < T(0)) f = T(0);
    if (g < T(0)) g = T(0);
}

// Replaces f_i and g_i of every velocity whose f_i is NaN. weights.weight(i)
// gives w_i (constant or per-cell weights).
template <class T, int Q, class Weights>
__device__ __forceinline__ void reconstructMissing(const Vec10<T>& sample, Vec2<T> u_slip, T beta,
                                                   const Weights& weights, const T (&feq)[Q], T (&f)[Q], T (&g)[Q])
{
    const NonEquilibrium<T> n = nonEquilibriumCoefficients(sample, u_slip, beta);
    for (int i = 0; i < Q; ++i) {
        if (!isnan(f[i])) continue;
        reconstructVelocity(n, i, weights.weight(i), feq[i], f[i], g[i]);
    }
}

}  // namespace Pipeline2D
