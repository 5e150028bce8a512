#pragma once
// Small register records of the lattice code. Vec2 is the shared record of the
// configuration (solver_typedefs.h).

template <class T>
struct Vec3 {
    T x, y, z;
};

template <class T>
struct Vec4 {
    T x, y, z, w;
};
