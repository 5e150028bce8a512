#pragma once
// The state of an obstacle band cell, rebuilt from its image point.

#include <cstdint>

#include "physics/model/boundaries/field_sampling.h"
#include "physics/model/boundaries/wedge_geometry.h"
#include "physics/model/generics/cell_state.h"
#include "physics/model/generics/properties.h"
#include "platform/device.h"

namespace Pipeline2D {

// The flow interpolated from the previous step's `fields` at the image point of
// cell (x, y) with the given offset, its velocity component along the offset
// removed (u_slip). Leaves that state in `cell` and returns the interpolated
// sample (velocity before the projection). The image point keeps `margin`
// columns clear of the left and right edges (imagePoint).
template <class T>
__device__ __forceinline__ Vec10<T> bandState(const T* fields, Vec2<T> offset, int x, int y, std::int64_t N,
                                              dim3 dims, Properties<T>& cell, Vec2<T>& u_slip, int margin = 0)
{
    using V = Vec10<T>;
    const Vec10<T> s = interpolateFields(fields, imagePoint(x, y, offset, dims, margin), N, dims);
    u_slip = freeSlip(Vec2<T>{s.v[V::UX], s.v[V::UY]}, offset);
    setState(cell, s.v[V::RHO], u_slip.x, u_slip.y, s.v[V::TEMP]);
    return s;
}

}  // namespace Pipeline2D
