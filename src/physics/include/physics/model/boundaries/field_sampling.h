#pragma once
// The flow state and its derivatives at one cell, read from the previous step's
// field planes (planes 2..5: density, ux, uy, temperature), and their bilinear
// interpolation at an image point. Derivatives are halved central differences
// over the flat index, neighbours clamped to [0, N - 1] (so x neighbours run
// across row ends).

#include <cstdint>

#include "config/solver_typedefs.h"
#include "physics/model/boundaries/wedge_geometry.h"
#include "physics/model/generics/addressing.h"
#include "physics/model/streaming/record_planes.h"
#include "platform/device.h"

// Flow state and derivatives sampled at one cell: rho, ux, uy, T, dux/dx, duy/dy,
// duy/dx + dux/dy, dT/dx, dT/dy (v[9] unused).
template <class T>
struct Vec10 {
    enum Index { RHO, UX, UY, TEMP, DUX_DX, DUY_DY, SHEAR, DT_DX, DT_DY, SAMPLED };
    T v[10];
};

namespace Pipeline2D {

// fields: the scalars of a field buffer with planes of N cells.
template <class T>
__host__ __device__ __forceinline__ Vec10<T> sampleFields(const T* fields, std::int64_t c, std::int64_t N, dim3 dims)
{
    const std::int64_t nx = dims.x;
    const std::int64_t l = c - 1 > 0 ? c - 1 : 0;
    const std::int64_t r = c + 1 < N ? c + 1 : N - 1;
    const std::int64_t d = c - nx > 0 ? c - nx : 0;
    const std::int64_t u = c + nx < N ? c + nx : N - 1;
    auto at = [&](int plane, std::int64_t cell) { return fields[address64(cell, plane, N)]; };
    using V = Vec10<T>;
    Vec10<T> s;
    s.v[V::RHO] = at(2, c);
    s.v[V::UX] = at(3, c);
    s.v[V::UY] = at(4, c);
    s.v[V::TEMP] = at(5, c);
    s.v[V::DUX_DX] = (at(3, r) - at(3, l)) * T(0.5);
    s.v[V::DUY_DY] = (at(4, u) - at(4, d)) * T(0.5);
    s.v[V::SHEAR] = ((at(4, r) - at(4, l)) + (at(3, u) - at(3, d))) * T(0.5);
    s.v[V::DT_DX] = (at(5, r) - at(5, l)) * T(0.5);
    s.v[V::DT_DY] = (at(5, u) - at(5, d)) * T(0.5);
    s.v[9] = T(0);
    return s;
}

// Staged record: the previous step's fields.
template <class T, class T4, int Q, int K>
__host__ __device__ __forceinline__ Vec10<T> getCellFields(const SystemVariables<T4, Q, K>* sys, std::int64_t c,
                                                           std::int64_t N, dim3 dims)
{
    return sampleFields(scalars<T>(sys->fields), c, N, dims);
}

// Population-array record.
template <class T, class T4>
__host__ __device__ __forceinline__ Vec10<T> getCellFields(const Variables<T4, T4>* vars, std::int64_t c,
                                                           std::int64_t N, dim3 dims)
{
    return sampleFields(scalars<T>(vars->fields), c, N, dims);
}

// d b q(xm, ym) + d a q(xp, ym) + c b q(xm, yp) + c a q(xp, yp), in that order.
template <class T>
__host__ __device__ __forceinline__ T interpoalte(T a, T b, T c, T d, T q_mm, T q_pm, T q_mp, T q_pp)
{
    T q = d * b * q_mm;
    q += d * a * q_pm;
    q += c * b * q_mp;
    q += c * a * q_pp;
    return q;
}

// The nine sampled quantities interpolated at the image point p.
template <class T>
__host__ __device__ __forceinline__ Vec10<T> interpolateFields(const T* fields, const ImagePoint<T>& p, std::int64_t N,
                                                               dim3 dims)
{
    const std::int64_t nx = dims.x;
    const Vec10<T> mm = sampleFields(fields, nx * p.ym + p.xm, N, dims);
    const Vec10<T> pm = sampleFields(fields, nx * p.ym + p.xp, N, dims);
    const Vec10<T> mp = sampleFields(fields, nx * p.yp + p.xm, N, dims);
    const Vec10<T> pp = sampleFields(fields, nx * p.yp + p.xp, N, dims);
    Vec10<T> s;
    for (int k = 0; k < Vec10<T>::SAMPLED; ++k) {
        s.v[k] = interpoalte(p.a, p.b, p.c, p.d, mm.v[k], pm.v[k], mp.v[k], pp.v[k]);
    }
    s.v[9] = T(0);
    return s;
}

}  // namespace Pipeline2D
