#pragma once
// The one-dimensional seven-velocity weight rule W(|c|) at lattice temperature T.
// W0 + 2 (W1 + W2 + W3) = 1 and the even moments of the weights are those of a
// Gaussian of variance T up to the sixth: sum W c^2k = 1, T, 3T^2, 15T^3.
// This plain polynomial form serves the host (tables, tests); the per-cell
// device evaluation with its own order of operations is Pipeline2D::_getWeights.

namespace lattice {

struct WeightRule {
    double w0, w1, w2, w3;

    constexpr double operator[](int abs_c) const
    {
        return abs_c == 0 ? w0 : abs_c == 1 ? w1 : abs_c == 2 ? w2 : w3;
    }
};

constexpr WeightRule weightRule(double T)
{
    return {1.0 - (49.0 / 36.0) * T + (7.0 / 6.0) * T * T - (5.0 / 12.0) * T * T * T,
            T * (3.0 / 4.0 - (13.0 / 16.0) * T + (5.0 / 16.0) * T * T),
            T * (-3.0 / 40.0 + T / 4.0 - T * T / 8.0),
            T * (1.0 / 180.0 - T / 48.0 + T * T / 48.0)};
}

}  // namespace lattice
