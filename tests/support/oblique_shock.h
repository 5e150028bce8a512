#pragma once
// The oblique-shock relations of a perfect gas (gamma = 1.4): the angle of the
// attached weak shock at a wedge's half-angle, and the density and pressure
// ratios across it.

#include <cmath>
#include <cstddef>
#include <vector>

namespace oblique_shock {

inline constexpr double kPi = 3.14159265358979323846;
inline constexpr double GAMMA = 1.4;

// theta(beta) of the oblique shock at Mach M.
inline double deflection(double beta, double M)
{
    const double s = std::sin(beta);
    return std::atan(2 / std::tan(beta) * (M * M * s * s - 1) / (M * M * (GAMMA + std::cos(2 * beta)) + 2));
}

// The weak-shock angle for the deflection theta: bisection between the Mach
// angle and the angle of largest deflection.
inline double shockAngle(double M, double theta)
{
    double lo = std::asin(1 / M), top = lo;
    for (double b = lo; b < kPi / 2; b += 1e-5) {
        if (deflection(b, M) > deflection(top, M)) top = b;
    }
    double hi = top;
    for (int k = 0; k < 200; ++k) {
        const double mid = 0.5 * (lo + hi);
        (deflection(mid, M) < theta ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

inline double densityRatio(double M, double beta)
{
    const double mn2 = std::pow(M * std::sin(beta), 2);
    return (GAMMA + 1) * mn2 / ((GAMMA - 1) * mn2 + 2);
}

inline double pressureRatio(double M, double beta)
{
    const double mn2 = std::pow(M * std::sin(beta), 2);
    return 1 + 2 * GAMMA / (GAMMA + 1) * (mn2 - 1);
}

// The angle to the x axis, in degrees, of the least-squares line through the
// shock positions (xs[i], ys[i]) measured on a lattice.
inline double fittedAngleDegrees(const std::vector<double>& xs, const std::vector<double>& ys)
{
    double mx = 0, my = 0;
    for (std::size_t i = 0; i < xs.size(); ++i) {
        mx += xs[i] / xs.size();
        my += ys[i] / xs.size();
    }
    double sxy = 0, sxx = 0;
    for (std::size_t i = 0; i < xs.size(); ++i) {
        sxy += (xs[i] - mx) * (ys[i] - my);
        sxx += (xs[i] - mx) * (xs[i] - mx);
    }
    return std::atan(sxy / sxx) * 180 / kPi;
}

}  // namespace oblique_shock
