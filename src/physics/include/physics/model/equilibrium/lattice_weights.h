#pragma once
// The two ways the D2Q49 kernels take their lattice weights: the constant tables
// at the reference temperature, or per cell from the cell's temperature through
// rows of one-dimensional weights in shared memory (one row per |c| = 0..3, one
// entry per thread slot). Both give weight(i) and inverse(i) for velocity i.

#include "physics/model/constants/precision_traits.h"
#include "platform/device.h"

namespace Pipeline2D {

// Entries per shared weight row: the largest thread block of the
// temperature-dependent kernel.
inline constexpr int WEIGHT_ROW_LENGTH = 128;

template <class T>
struct ConstantWeights {
    __device__ __forceinline__ T weight(int i) const { return PrecisionTraits<T>::ws()[i]; }
    __device__ __forceinline__ T inverse(int i) const { return PrecisionTraits<T>::ws_inverse()[i]; }
};

template <class T>
struct CellWeights {
    const T (*w)[WEIGHT_ROW_LENGTH];          // W0..W3 of the thread's cell, at [|c|][slot]
    const T (*w_inverse)[WEIGHT_ROW_LENGTH];  // 1/W0..1/W3, same layout (may be null for solvers)
    int slot;

    // Row indices |cx| and |cy|. The components are whole numbers, so truncation
    // gives the rounded value without a call to round() in the Newton loop.
    __device__ __forceinline__ static int row(T component) { return static_cast<int>(fabs(component)); }

    __device__ __forceinline__ T weight(int i) const
    {
        const auto& e = PrecisionTraits<T>::e();
        return w[row(e[i][0])][slot] * w[row(e[i][1])][slot];
    }
    __device__ __forceinline__ T inverse(int i) const
    {
        const auto& e = PrecisionTraits<T>::e();
        return w_inverse[row(e[i][0])][slot] * w_inverse[row(e[i][1])][slot];
    }
};

// The four one-dimensional weights of one cell held by the thread itself (the
// starting state of the temperature-dependent path, which has no shared rows).
template <class T>
struct OwnCellWeights {
    T w[4];         // W0..W3 at the cell's temperature
    T w_inverse[4];

    __device__ __forceinline__ T weight(int i) const
    {
        const auto& e = PrecisionTraits<T>::e();
        return w[CellWeights<T>::row(e[i][0])] * w[CellWeights<T>::row(e[i][1])];
    }
    __device__ __forceinline__ T inverse(int i) const
    {
        const auto& e = PrecisionTraits<T>::e();
        return w_inverse[CellWeights<T>::row(e[i][0])] * w_inverse[CellWeights<T>::row(e[i][1])];
    }
};

}  // namespace Pipeline2D
