#pragma once
// The exact solution of the Riemann problem of the Euler equations for an ideal
// gas (two-rarefaction / two-shock wave curves, the star pressure by Newton's
// method), sampled at x/t.

#include <algorithm>
#include <cmath>

struct GasState {
    double rho, u, p;
};

class ExactRiemann {
public:
    ExactRiemann(GasState left, GasState right, double gamma) : L(left), R(right), g(gamma)
    {
        cL = std::sqrt(g * L.p / L.rho);
        cR = std::sqrt(g * R.p / R.rho);
        double p = 0.5 * (L.p + R.p);
        for (int i = 0; i < 100; ++i) {
            double fL, dL, fR, dR;
            waveCurve(p, L, cL, fL, dL);
            waveCurve(p, R, cR, fR, dR);
            const double next = std::max(1e-12, p - (fL + fR + (R.u - L.u)) / (dL + dR));
            if (std::abs(next - p) < 1e-14 * p) {
                p = next;
                break;
            }
            p = next;
        }
        p_star = p;
        double fL, dL, fR, dR;
        waveCurve(p_star, L, cL, fL, dL);
        waveCurve(p_star, R, cR, fR, dR);
        u_star = 0.5 * (L.u + R.u) + 0.5 * (fR - fL);
        rho_star_L = starDensity(L);
        rho_star_R = starDensity(R);
    }

    // Speed of the right-moving shock (when p* > pR).
    double rightShockSpeed() const
    {
        return R.u + cR * std::sqrt((g + 1) / (2 * g) * p_star / R.p + (g - 1) / (2 * g));
    }
    // Head and tail speeds of the left rarefaction (when p* < pL).
    double leftHeadSpeed() const { return L.u - cL; }
    double leftTailSpeed() const { return u_star - cL * std::pow(p_star / L.p, (g - 1) / (2 * g)); }

    // Density at s = x / t, for the configuration this test uses (left
    // rarefaction, right shock).
    double density(double s) const
    {
        if (s < leftHeadSpeed()) return L.rho;
        if (s < leftTailSpeed()) {
            const double factor = 2 / (g + 1) + (g - 1) / ((g + 1) * cL) * (L.u - s);
            return L.rho * std::pow(factor, 2 / (g - 1));
        }
        if (s < u_star) return rho_star_L;
        if (s < rightShockSpeed()) return rho_star_R;
        return R.rho;
    }

    GasState L, R;
    double g, cL, cR;
    double p_star = 0, u_star = 0, rho_star_L = 0, rho_star_R = 0;

private:
    void waveCurve(double p, const GasState& K, double c, double& f, double& df) const
    {
        if (p > K.p) {  // shock
            const double A = 2 / ((g + 1) * K.rho), B = (g - 1) / (g + 1) * K.p;
            const double q = std::sqrt(A / (p + B));
            f = (p - K.p) * q;
            df = q * (1 - 0.5 * (p - K.p) / (B + p));
        } else {  // rarefaction
            f = 2 * c / (g - 1) * (std::pow(p / K.p, (g - 1) / (2 * g)) - 1);
            df = 1 / (K.rho * c) * std::pow(p / K.p, -(g + 1) / (2 * g));
        }
    }
    double starDensity(const GasState& K) const
    {
        const double ratio = p_star / K.p;
        if (p_star > K.p) {
            const double m = (g - 1) / (g + 1);
            return K.rho * (ratio + m) / (m * ratio + 1);
        }
        return K.rho * std::pow(ratio, 1 / g);
    }
};
