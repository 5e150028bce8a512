#pragma once
// Geometry of the analytic wedge: a triangle with its nose at (nx noseX, ny noseY)
// that widens towards +x up to its base at X = W, half-height h0 = H/2 there.
// In coordinates relative to the nose (X, Y):
//   inside = 0 <= X <= W and |Y| <= (X/W) h0
//   band   = inside and (|Y| > (X/W) h0 - b or X > W - b or X < b)
// with the band width b (5 cells). A band cell rebuilds its state from an image
// point: the foot of the perpendicular on the nearer face, moved one cell along
// the face's outward normal, with fixed offsets near the base and the nose.

#include <cstdint>

#include "config/solver_typedefs.h"
#include "physics/model/generics/device_math.h"
#include "platform/device.h"

namespace Pipeline2D {

inline constexpr int WEDGE_BAND_WIDTH = 5;

template <class T>
struct WedgeFrame {
    T X, Y;  // cell position relative to the nose
    T W;     // width (base at X = W)
    T h0;    // half-height of the base
};

template <class T>
__host__ __device__ __forceinline__ WedgeFrame<T> wedgeFrame(int x, int y, dim3 dims, const SolverParams* params)
{
    WedgeFrame<T> w;
    // The products are rounded first, so a nose on a whole cell gives whole X and Y.
    w.X = static_cast<T>(x) - roundedProduct(static_cast<T>(dims.x), static_cast<T>(params->noseX));
    w.Y = static_cast<T>(y) - roundedProduct(static_cast<T>(dims.y), static_cast<T>(params->noseY));
    w.W = static_cast<T>(params->width);
    w.h0 = static_cast<T>(params->height) * T(0.5);
    return w;
}

// x: the cell belongs to the wedge; y: it lies in the wedge's band.
template <class T>
__host__ __device__ __forceinline__ Vec2<bool> classifyWedge(const WedgeFrame<T>& w, int band_width)
{
    const T band = static_cast<T>(band_width);
    const T absY = fabs(static_cast<T>(static_cast<float>(w.Y)));
    const T face = (w.X / w.W) * w.h0;
    const bool inside = w.X >= T(0) && w.X <= w.W && absY <= face;
    const bool in_band = inside && (absY > face - band || w.X > w.W - band || w.X < band);
    return Vec2<bool>{inside, in_band};
}

// Offset from the cell to its image point. Without mirror_base the cells near
// the base keep the image point of the nearer face instead of one cell beyond
// the base.
template <class T>
__host__ __device__ __forceinline__ Vec2<T> wedgeImageOffset(const WedgeFrame<T>& w, bool mirror_base = true)
{
    const T X = w.X, Y = w.Y, W = w.W, h0 = w.h0;
    const T s = fabs(h0 / W);
    const T m = Y < T(0) ? -s : s;  // lower face for Y < 0, upper face otherwise
    const T Xi = trunc(X), Yi = trunc(Y);
    const T t = (m * Yi + Xi) / (m * m + T(1));
    const T Xp = fmax(T(0), fmin(W, t));
    const T Yp = m * Xp;
    const T theta = atan(m);
    const T sign_m = m > T(0) ? T(1) : (m < T(0) ? T(-1) : T(0));
    Vec2<T> o{Xp - Xi - sign_m * sin(theta), Yp - Yi + sign_m * cos(theta)};

    const T beyond_base{W - X + T(1)};
    if (mirror_base && X > W - T(5) && fabs(Y) < h0 - T(5)) o = Vec2<T>{beyond_base, T(0)};
    if (Y == T(0) && X < T(3)) o = Vec2<T>{-(X + T(1)), T(0)};
    // The fastest populations move three cells a step: every band cell in the
    // last three columns sends gas across the base, so each of them, up to both
    // corners, holds the state behind the base. Holding the face's state instead,
    // those next to the faces sent the dense, fast flow along the faces straight
    // into the wake, a source of mass and energy there that a wall is not.
    if (mirror_base && X > W - T(3)) o = Vec2<T>{beyond_base, T(0)};
    return o;
}

// Bilinear sampling stencil of an image point: corners (xm|xp, ym|yp) and the
// weights a = Xs - xm, b = xp - Xs (a = 1, b = 0 when xp = xm), c, d likewise in y.
// The point is clamped to the lattice first, so every corner is a lattice cell,
// and kept `margin` columns clear of the left and right edges where the lattice
// is wide enough.
template <class T>
struct ImagePoint {
    int xm, xp, ym, yp;
    T a, b, c, d;
};

template <class T>
__host__ __device__ __forceinline__ ImagePoint<T> imagePoint(int x, int y, Vec2<T> offset, dim3 dims, int margin = 0)
{
    const int last = static_cast<int>(dims.x) - 1;
    const int lo = margin < last ? margin : last;
    const int hi = last - margin > lo ? last - margin : lo;
    T Xs = static_cast<T>(x) + offset.x;
    T Ys = static_cast<T>(y) + offset.y;
    Xs = fmin(fmax(Xs, static_cast<T>(lo)), static_cast<T>(hi));
    Ys = fmin(fmax(Ys, T(0)), static_cast<T>(static_cast<int>(dims.y) - 1));
    ImagePoint<T> p;
    p.xp = static_cast<int>(ceil(Xs));
    p.xm = static_cast<int>(floor(Xs));
    p.yp = static_cast<int>(ceil(Ys));
    p.ym = static_cast<int>(floor(Ys));
    if (p.xp == p.xm) {
        p.a = T(1);
        p.b = T(0);
    } else {
        p.a = Xs - static_cast<T>(p.xm);
        p.b = static_cast<T>(p.xp) - Xs;
    }
    if (p.yp == p.ym) {
        p.c = T(1);
        p.d = T(0);
    } else {
        p.c = Ys - static_cast<T>(p.ym);
        p.d = static_cast<T>(p.yp) - Ys;
    }
    return p;
}

// Removes the velocity component along the offset o (free slip). A zero offset
// has no direction and leaves the velocity as it is.
template <class T>
__host__ __device__ __forceinline__ Vec2<T> freeSlip(Vec2<T> u, Vec2<T> o)
{
    const T norm2 = o.x * o.x + o.y * o.y;
    if (!(norm2 > T(0))) return u;
    const T p = o.x * u.x + o.y * u.y;
    return Vec2<T>{u.x - o.x * p / norm2, u.y - o.y * p / norm2};
}

}  // namespace Pipeline2D
