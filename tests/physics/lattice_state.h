#pragma once
// Test helpers: macroscopic states of a D2Q49 cell, the moments of a set of
// populations computed plainly in long double as the independent reference, and
// the per-cell weight rows of a temperature.

#include <cmath>
#include <vector>

#include "physics/model/constants/device_constants.h"
#include "physics/model/constants/lattice_tables.h"
#include "physics/model/equilibrium/equilibrium_function.h"
#include "physics/model/equilibrium/lattice_weights.h"
#include "physics/model/equilibrium/maxwellian_restart.h"
#include "physics/model/generics/properties.h"

namespace physics_test {

struct State {
    double rho, ux, uy, T;
};

// E = rho |u|^2 + 2 CV rho T.
template <class T>
Properties<T> propertiesOf(const State& s)
{
    Properties<T> p;
    p.density = static_cast<T>(s.rho);
    p.ux = static_cast<T>(s.ux);
    p.uy = static_cast<T>(s.uy);
    p.temperature = static_cast<T>(s.T);
    p.energy = static_cast<T>(s.rho * (s.ux * s.ux + s.uy * s.uy) + 2 * CV_DEVICE * s.rho * s.T);
    return p;
}

// Where a test starts a constant-weight solve: zero multipliers, or the
// Maxwellian of the state (where the solvers restart).
enum class Start { Zero, Maxwellian };

template <class T>
void startFrom(Start start, const State& s, T (&l)[4])
{
    if (start == Start::Maxwellian) {
        Pipeline2D::maxwellianRestart(l, propertiesOf<T>(s));
    } else {
        for (T& v : l) v = T(0);
    }
}

// (sum f, sum f cx, sum f cy, sum f (|c|^2 + (2 CV - SPACE) T)).
struct Moments {
    long double rho, jx, jy, E;
};

template <class T>
Moments equilibriumMoments(const T (&feq)[49], double temperature)
{
    Moments m{0, 0, 0, 0};
    const long double kappa = (2.0L * CV_DEVICE - SPACE) * temperature;
    for (int i = 0; i < 49; ++i) {
        const long double f = feq[i];
        const long double cx = Pipeline2D::FP64::e[i][0], cy = Pipeline2D::FP64::e[i][1];
        m.rho += f;
        m.jx += f * cx;
        m.jy += f * cy;
        m.E += f * (cx * cx + cy * cy + kappa);
    }
    return m;
}

// Per-cell weights: the rows W0..W3 of the given temperature and their
// reciprocals in one slot, as a block of the temperature-dependent kernel holds them.
template <class T>
struct WeightRows {
    T w[4][Pipeline2D::WEIGHT_ROW_LENGTH];
    T w_inverse[4][Pipeline2D::WEIGHT_ROW_LENGTH];
    int slot;
    WeightRows(T temperature, int slot_) : slot(slot_)
    {
        const auto W = Pipeline2D::_getWeights(temperature);
        const T v[4] = {W.x, W.y, W.z, W.w};
        for (int k = 0; k < 4; ++k) {
            w[k][slot] = v[k];
            w_inverse[k][slot] = T(1) / v[k];
        }
    }
};

// The 49 population planes of a one-cell lattice, and the pointer array a
// staged kernel would hold.
template <class T>
struct CellPlanes {
    std::vector<T> values = std::vector<T>(49, T(0));
    const T* planes[49];
    CellPlanes()
    {
        for (int i = 0; i < 49; ++i) planes[i] = &values[i];
    }
};

}  // namespace physics_test
