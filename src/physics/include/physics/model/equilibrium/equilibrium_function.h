#pragma once
// The discrete maximum-entropy equilibrium of D2Q49,
//   f_eq,i = w_i exp(l0 + l1 cx + l2 cy + l3 |c|^2),
// and the per-cell weights of the temperature-dependent model.

#include "physics/model/constants/device_constants.h"
#include "physics/model/constants/precision_traits.h"
#include "physics/model/equilibrium/cell_weight_temperature.h"
#include "physics/model/equilibrium/lattice_weights.h"
#include "physics/model/generics/device_math.h"
#include "physics/model/generics/properties.h"
#include "physics/model/generics/vectors.h"
#include "platform/device.h"

namespace Pipeline2D {

// The exponent, formed as p = l2 cy; p = fma(l1, cx, p); p = l0 + p;
// p = fma(l3, |c|^2, p), with |c|^2 the sum of the cx^2 and cy^2 columns.
template <class T>
__device__ __forceinline__ T equilibriumExponent(const T (&l)[4], int i)
{
    const auto& e = PrecisionTraits<T>::e();
    T p = l[2] * e[i][1];
    p = fma(l[1], e[i][0], p);
    p = l[0] + p;
    p = fma(l[3], e[i][3] + e[i][4], p);
    return p;
}

template <class T, class Weights>
__device__ __forceinline__ T equilibriumValue(const T (&l)[4], const Weights& weights, int i)
{
    return weights.weight(i) * device_exp(equilibriumExponent(l, i));
}

// Constant weights ws[i].
template <class T>
__device__ __forceinline__ T _equilibriumFunction(const T (&l)[4], const Properties<T>& /*cell*/, int i)
{
    return equilibriumValue(l, ConstantWeights<T>{}, i);
}

// Per-cell weights W[|cx|][slot] W[|cy|][slot] from the shared weight rows.
template <class T>
__device__ __forceinline__ T _equilibriumFunction(const T (&l)[4], const T (*W)[WEIGHT_ROW_LENGTH],
                                                  const Properties<T>& /*cell*/, int i, int slot)
{
    return equilibriumValue(l, CellWeights<T>{W, nullptr, slot}, i);
}

// kappa = (2 CV - SPACE) T: the energy partner g_eq = kappa f_eq, and the energy
// weight |c_i|^2 + kappa of the equilibrium's moments.
template <class T>
__device__ __forceinline__ T gEquilibriumFactor(T temperature)
{
    return (T(2) * static_cast<T>(CV_DEVICE) - static_cast<T>(SPACE)) * temperature;
}

// (W0, W1, W2, W3) of the seven-velocity rule at temperature t:
//   W0 = 1 + t(-49/36) + t(t 7/6) + t(t(t(-5/12)))
//   W1 = t((3/4 - (13/16) t) + t(t 5/16))
//   W2 = t((-3/40 + t/4) + t(t(-1/8)))
//   W3 = t((1/180 - t/48) + t(t/48))
template <class T>
__host__ __device__ __forceinline__ Vec4<T> _getWeights(T t)
{
    Vec4<T> W;
    T s = fma(t, T(-49.0 / 36.0), T(1));
    s = fma(t, t * T(7.0 / 6.0), s);
    W.x = fma(t, t * (t * T(-5.0 / 12.0)), s);

    s = fma(T(-13.0 / 16.0), t, T(3.0 / 4.0));
    W.y = t * fma(t, t * T(5.0 / 16.0), s);

    s = fma(t, T(1.0 / 4.0), T(-3.0 / 40.0));
    W.z = t * fma(t, t * T(-1.0 / 8.0), s);

    s = T(1.0 / 180.0) - t / T(48);
    W.w = t * fma(t, t / T(48), s);
    return W;
}

// Column t of the weight rows: the four one-dimensional weights of a cell at
// temperature `temperature` (taken at cellWeightTemperature) and their
// correctly rounded reciprocals.
template <class T>
__device__ __forceinline__ void setCellWeights(T (*ws)[WEIGHT_ROW_LENGTH], T (*ws_inv)[WEIGHT_ROW_LENGTH], int t,
                                               T temperature)
{
    const Vec4<T> W = _getWeights(cellWeightTemperature(temperature));
    ws[0][t] = W.x;
    ws[1][t] = W.y;
    ws[2][t] = W.z;
    ws[3][t] = W.w;
    ws_inv[0][t] = T(1) / W.x;
    ws_inv[1][t] = T(1) / W.y;
    ws_inv[2][t] = T(1) / W.z;
    ws_inv[3][t] = T(1) / W.w;
}

}  // namespace Pipeline2D
