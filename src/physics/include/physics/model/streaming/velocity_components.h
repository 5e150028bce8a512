#pragma once
// Integer components of D2Q49 velocity i, truncated from the table e of the
// kernel's precision, as every neighbour index is formed.

#include "physics/model/constants/precision_traits.h"
#include "platform/device.h"

namespace Pipeline2D {

template <class T>
__device__ __forceinline__ int velocityX(int i)
{
    return static_cast<int>(PrecisionTraits<T>::e()[i][0]);
}

template <class T>
__device__ __forceinline__ int velocityY(int i)
{
    return static_cast<int>(PrecisionTraits<T>::e()[i][1]);
}

}  // namespace Pipeline2D
