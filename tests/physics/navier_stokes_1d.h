#pragma once
// A compressible Navier-Stokes reference for flows that vary in y only (x-
// uniform, periodic in y): continuity, x- and y-momentum and total energy of
// an ideal gas in lattice units (R 1, cv 2.5, gamma 1.4). The dynamic
// viscosity is the lattice model's, mu = rho nu with nu = T (1/(2 beta) -
// 1/2), so mu = p (1/(2 beta) - 1/2); the normal stress of a gas of five
// degrees of freedom is (2 - 2/5) mu dv/dy (its bulk part is a parameter, so
// a test can show whether it matters); the heat conductivity is mu cp / Pr.
// Second-order central differences in conservative form (fluxes at the faces
// between points), three-stage strong-stability-preserving Runge-Kutta in
// time. Independent of the solver: nothing here includes it.

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace navier_stokes_1d {

struct Primitive {
    double rho, u, v, T;
};

struct Gas {
    double cv = 2.5;               // R = 1, gamma = 1 + 1 / cv
    double prandtl = 1.0;
    double longitudinal = 1.6;     // normal stress over mu dv/dy (2 - 2 / 5)
    double viscosityOverPressure;  // mu / p = 1/(2 beta) - 1/2
};

class Column {
public:
    // A periodic column of the given length, `points` equal cells, each
    // started from state(y) at its centre.
    Column(const Gas& gas, double length, int points, const std::function<Primitive(double)>& state)
        : gas_(gas), n_(points), dy_(length / points), U_(4 * points), k1_(4 * points), stage_(4 * points)
    {
        for (int i = 0; i < n_; ++i) {
            const Primitive s = state((i + 0.5) * dy_);
            U_[4 * i + 0] = s.rho;
            U_[4 * i + 1] = s.rho * s.u;
            U_[4 * i + 2] = s.rho * s.v;
            U_[4 * i + 3] = s.rho * (gas_.cv * s.T + (s.u * s.u + s.v * s.v) / 2);
        }
    }

    int points() const { return n_; }
    double dy() const { return dy_; }
    double time() const { return time_; }

    Primitive at(int i) const { return primitive(&U_[4 * i]); }

    // The state of the mean conserved quantities over [from, to) in points.
    Primitive mean(int from, int to) const
    {
        double c[4] = {0, 0, 0, 0};
        for (int i = from; i < to; ++i) {
            for (int k = 0; k < 4; ++k) c[k] += U_[4 * i + k] / (to - from);
        }
        return primitive(c);
    }

    // Sums of rho, rho u, rho v, E over the column (times dy).
    std::vector<double> totals() const
    {
        std::vector<double> t(4, 0.0);
        for (int i = 0; i < n_; ++i) {
            for (int k = 0; k < 4; ++k) t[k] += U_[4 * i + k] * dy_;
        }
        return t;
    }

    // Advances to the given time, the step held within the explicit limits.
    void advanceTo(double end)
    {
        while (time_ < end - 1e-12) {
            const double dt = std::min(stableStep(), end - time_);
            step(dt);
            time_ += dt;
        }
    }

private:
    Primitive primitive(const double* c) const
    {
        const double rho = c[0], u = c[1] / rho, v = c[2] / rho;
        return {rho, u, v, (c[3] / rho - (u * u + v * v) / 2) / gas_.cv};
    }

    double stableStep() const
    {
        double wave = 0, diffusivity = 0;
        const double gamma = 1 + 1 / gas_.cv;
        for (int i = 0; i < n_; ++i) {
            const Primitive s = at(i);
            wave = std::max(wave, std::fabs(s.v) + std::sqrt(gamma * s.T));
            // nu = mu / rho = T mu/p; the heat's diffusivity is gamma nu / Pr.
            diffusivity = std::max(diffusivity, s.T * gas_.viscosityOverPressure *
                                                    std::max(gas_.longitudinal, gamma / gas_.prandtl));
        }
        return std::min(0.5 * dy_ / wave, 0.25 * dy_ * dy_ / diffusivity);
    }

    // dU/dt of the state U into R.
    void rate(const std::vector<double>& U, std::vector<double>& R) const
    {
        std::fill(R.begin(), R.end(), 0.0);
        const double cp = gas_.cv + 1;
        for (int i = 0; i < n_; ++i) {
            const int j = (i + 1) % n_;
            const Primitive a = primitive(&U[4 * i]), b = primitive(&U[4 * j]);
            // Inviscid flux: the mean of the two points' fluxes.
            const double pa = a.rho * a.T, pb = b.rho * b.T;
            const double Ea = U[4 * i + 3], Eb = U[4 * j + 3];
            double F[4] = {(U[4 * i + 2] + U[4 * j + 2]) / 2,
                           (U[4 * i + 1] * a.v + U[4 * j + 1] * b.v) / 2,
                           (U[4 * i + 2] * a.v + pa + U[4 * j + 2] * b.v + pb) / 2,
                           ((Ea + pa) * a.v + (Eb + pb) * b.v) / 2};
            // Viscous and heat fluxes at the face.
            const double mu = gas_.viscosityOverPressure * (pa + pb) / 2;
            const double du = (b.u - a.u) / dy_, dv = (b.v - a.v) / dy_, dT = (b.T - a.T) / dy_;
            const double u = (a.u + b.u) / 2, v = (a.v + b.v) / 2;
            const double tauxy = mu * du, tauyy = gas_.longitudinal * mu * dv;
            F[1] -= tauxy;
            F[2] -= tauyy;
            F[3] -= u * tauxy + v * tauyy + mu * cp / gas_.prandtl * dT;
            for (int k = 0; k < 4; ++k) {
                R[4 * i + k] -= F[k] / dy_;
                R[4 * j + k] += F[k] / dy_;
            }
        }
    }

    // Shu-Osher third-order strong-stability-preserving Runge-Kutta.
    void step(double dt)
    {
        const std::size_t m = U_.size();
        rate(U_, k1_);
        for (std::size_t k = 0; k < m; ++k) stage_[k] = U_[k] + dt * k1_[k];
        rate(stage_, k1_);
        for (std::size_t k = 0; k < m; ++k) stage_[k] = 0.75 * U_[k] + 0.25 * (stage_[k] + dt * k1_[k]);
        rate(stage_, k1_);
        for (std::size_t k = 0; k < m; ++k) U_[k] = U_[k] / 3 + 2.0 / 3 * (stage_[k] + dt * k1_[k]);
    }

    Gas gas_;
    int n_;
    double dy_;
    double time_ = 0;
    std::vector<double> U_, k1_, stage_;
};

}  // namespace navier_stokes_1d
