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

    // Indices |round(cx)|, |round(cy)| (the components are integers).
    __device__ __forceinline__ T weight(int i) const
    {
        const auto& e = PrecisionTraits<T>::e();
        const int ax = abs(static_cast<int>(round(e[i][0])));
        const int ay = abs(static_cast<int>(round(e[i][1])));
        return w[ax][slot] * w[ay][slot];
    }
    // Indices |cx|, |cy| truncated to integers.
    __device__ __forceinline__ T inverse(int i) const
    {
        const auto& e = PrecisionTraits<T>::e();
        const int ax = static_cast<int>(fabs(e[i][0]));
        const int ay = static_cast<int>(fabs(e[i][1]));
        return w_inverse[ax][slot] * w_inverse[ay][slot];
    }
};

}  // namespace Pipeline2D
