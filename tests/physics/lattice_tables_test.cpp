// The lattice tables against the weight rule and the moments of a Gaussian.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "physics/model/constants/device_constants.h"
#include "physics/model/constants/lattice_tables.h"
#include "physics/model/constants/reference_temperatures.h"
#include "physics/model/constants/weight_rule.h"

namespace {

// Relative agreement within a few units in the last place of a double.
constexpr double kUlps = 4 * 2.220446049250313e-16;
// The rule's W3 cancels to about two digits, so a recomputation of the rule
// agrees with the stored weights to about 1e-14 relative only.
constexpr double kRuleRelative = 1e-14;

// sum_i w_i cx^a cy^b over the D2Q49 FP64 table.
double moment2D(int a, int b)
{
    // Each record adds w_i cx^a cy^b. std::pow(0.0, 0) is 1, so with a or b zero the records on an
    // axis still count.
    double s = 0.0;
    for (int i = 0; i < 49; ++i) {
        s += Pipeline2D::FP64::ws[i] * std::pow(Pipeline2D::FP64::e[i][0], a) * std::pow(Pipeline2D::FP64::e[i][1], b);
    }
    return s;
}

// For each temperature the seven rule weights, taken over c = -3..3, must give the even Gaussian
// moments 1, T, 3T^2 and 15T^3. The tolerance widens with the order because c^6 reaches 729 and
// amplifies rounding.
TEST(LatticeTables, WeightRuleHasGaussianMomentsForAnyTemperature)
{
    for (double T : {0.3, 0.5, Pipeline1D::REFERENCE_TEMPERATURE, 1.0}) {
        const auto W = lattice::weightRule(T);
        double m[4] = {};
        for (int c = -3; c <= 3; ++c) {
            // W is indexed by |c|, so W[0..3] serve both signs. k = 0..3 gives the powers c^0,
            // c^2, c^4 and c^6.
            for (int k = 0; k < 4; ++k) m[k] += W[std::abs(c)] * std::pow(c, 2 * k);
        }
        EXPECT_NEAR(m[0], 1.0, 1e-15) << "T = " << T;
        EXPECT_NEAR(m[1], T, 1e-15) << "T = " << T;
        EXPECT_NEAR(m[2], 3 * T * T, 1e-14) << "T = " << T;
        EXPECT_NEAR(m[3], 15 * T * T * T, 1e-13) << "T = " << T;
    }
}

TEST(LatticeTables, OneDimensionalTableFollowsTheRuleAtItsReferenceTemperature)
{
    const double T0 = Pipeline1D::REFERENCE_TEMPERATURE;
    const auto W = lattice::weightRule(T0);
    double m[4] = {};
    for (int i = 0; i < 7; ++i) {
        // A 1D record holds c in column 0 and c^2 in column 3, with zeros elsewhere. Record i has
        // velocity i - 3, so record 0 is -3 and record 6 is +3.
        const int c = Pipeline1D::e[i][0];
        EXPECT_EQ(c, i - 3);
        EXPECT_EQ(Pipeline1D::e[i][1], 0);
        EXPECT_EQ(Pipeline1D::e[i][2], 0);
        EXPECT_EQ(Pipeline1D::e[i][3], c * c);
        EXPECT_EQ(Pipeline1D::e[i][4], 0);
        // The check is relative (kRuleRelative) and not a few ulps, because the rule's W3 loses
        // digits to cancellation.
        EXPECT_NEAR(Pipeline1D::w[i], W[std::abs(c)], kRuleRelative * W[std::abs(c)]) << "record " << i;
        // Records i and 6 - i carry opposite velocities, so equal weights make every odd moment
        // vanish exactly.
        EXPECT_EQ(Pipeline1D::w[i], Pipeline1D::w[6 - i]);
        for (int k = 0; k < 4; ++k) m[k] += Pipeline1D::w[i] * std::pow(c, 2 * k);
    }
    // The stored table itself must hit the mass and second moment to a few ulps, which is tighter
    // than the recomputed rule is held to.
    EXPECT_NEAR(m[0], 1.0, kUlps);
    EXPECT_NEAR(m[1], T0, kUlps);
    EXPECT_NEAR(m[2], 3 * T0 * T0, 1e-14);
    EXPECT_NEAR(m[3], 15 * T0 * T0 * T0, 1e-14);
}

TEST(LatticeTables, TwoDimensionalVelocitiesAreOrderedByShellThenComponents)
{
    const auto& e = Pipeline2D::FP64::e;
    EXPECT_EQ(e[0][0], 0.0);
    EXPECT_EQ(e[0][1], 0.0);
    // Shells are rings of max(|cx|, |cy|). Shell s spans (2s+1)^2 - (2s-1)^2 records: 8 for shell
    // 1 (records 1..8), 16 for shell 2 (9..24) and 24 for shell 3 (25..48).
    const int first[4] = {0, 1, 9, 25};
    const int last[4] = {0, 8, 24, 48};
    for (int shell = 1; shell <= 3; ++shell) {
        for (int i = first[shell]; i <= last[shell]; ++i) {
            const double cx = e[i][0], cy = e[i][1];
            EXPECT_EQ(std::max(std::abs(cx), std::abs(cy)), shell) << "record " << i;
            // Columns 2 to 4 of a 2D record hold cx cy, cx^2 and cy^2, precomputed.
            EXPECT_EQ(e[i][2], cx * cy);
            EXPECT_EQ(e[i][3], cx * cx);
            EXPECT_EQ(e[i][4], cy * cy);
            if (i > first[shell]) {
                // Within a shell, records ascend by cx and then by cy.
                const bool ascending = e[i - 1][0] < cx || (e[i - 1][0] == cx && e[i - 1][1] < cy);
                EXPECT_TRUE(ascending) << "record " << i;
            }
            // Mirroring the index inside a shell gives the opposite velocity. For example, in
            // shell 1 record 1 (-1,-1) pairs with record 1 + 8 - 1 = 8, which must be (1,1).
            const int opposite = first[shell] + last[shell] - i;
            EXPECT_EQ(e[opposite][0], -cx) << "record " << i;
            EXPECT_EQ(e[opposite][1], -cy) << "record " << i;
        }
    }
    // Spot checks of the full table.
    EXPECT_EQ(e[13][0], -2.0);
    EXPECT_EQ(e[13][1], 2.0);
    EXPECT_EQ(e[38][0], 1.0);
    EXPECT_EQ(e[38][1], -3.0);
}

TEST(LatticeTables, TwoDimensionalWeightsAreProductsOfTheRule)
{
    const auto W = lattice::weightRule(Pipeline2D::REFERENCE_TEMPERATURE);
    for (int i = 0; i < 49; ++i) {
        const auto& e = Pipeline2D::FP64::e[i];
        // The velocity components are stored as doubles, so they are cast to int to index the 1D
        // rule. The 2D weight is the product of the two axis weights.
        const double expected = W[std::abs(static_cast<int>(e[0]))] * W[std::abs(static_cast<int>(e[1]))];
        EXPECT_NEAR(Pipeline2D::FP64::ws[i], expected, kRuleRelative * expected) << "record " << i;
        // The reciprocal table must equal 1.0 / ws exactly, with no tolerance.
        EXPECT_EQ(Pipeline2D::FP64::ws_inverse[i], 1.0 / Pipeline2D::FP64::ws[i]) << "record " << i;
    }
    // Exchange of cx and cy keeps the weight: records 10 (-2,-1) and 14 (-1,-2).
    EXPECT_EQ(Pipeline2D::FP64::ws[10], Pipeline2D::FP64::ws[14]);
}

TEST(LatticeTables, TwoDimensionalWeightsHaveGaussianMoments)
{
    const double T0 = Pipeline2D::REFERENCE_TEMPERATURE;
    EXPECT_NEAR(moment2D(0, 0), 1.0, kUlps);
    EXPECT_NEAR(moment2D(1, 0), 0.0, 1e-16);
    // The odd and mixed odd moments vanish to 1e-16 absolute by the table's mirror symmetry.
    EXPECT_NEAR(moment2D(1, 1), 0.0, 1e-16);
    EXPECT_NEAR(moment2D(2, 0), T0, 1e-15);
    EXPECT_NEAR(moment2D(0, 2), T0, 1e-15);
    // The (2,2) and (4,2) moments equal products of the 1D moments, as they must when the weights
    // factor per axis.
    EXPECT_NEAR(moment2D(2, 2), T0 * T0, 1e-14);
    EXPECT_NEAR(moment2D(4, 0), 3 * T0 * T0, 1e-14);
    EXPECT_NEAR(moment2D(6, 0), 15 * T0 * T0 * T0, 1e-13);
    EXPECT_NEAR(moment2D(4, 2), 3 * T0 * T0 * T0, 1e-13);
}

TEST(LatticeTables, SinglePrecisionTablesAreTheDoubleValuesRounded)
{
    for (int i = 0; i < 49; ++i) {
        // Every FP32 entry, velocities included, is the FP64 entry rounded by a single cast.
        for (int k = 0; k < 5; ++k) EXPECT_EQ(Pipeline2D::FP32::e[i][k], static_cast<float>(Pipeline2D::FP64::e[i][k]));
        EXPECT_EQ(Pipeline2D::FP32::ws[i], static_cast<float>(Pipeline2D::FP64::ws[i])) << "record " << i;
        EXPECT_EQ(Pipeline2D::FP32::ws_inverse[i], static_cast<float>(Pipeline2D::FP64::ws_inverse[i])) << "record " << i;
    }
    // Record 1 is (-1,-1): the rounded double reciprocal, not the float reciprocal of the float weight.
    EXPECT_EQ(Pipeline2D::FP32::ws_inverse[1], 18.276147842407227f);
    // This shows the two routes give different floats for record 1, so the FP32 reciprocals cannot
    // be rebuilt from the FP32 weights.
    EXPECT_NE(Pipeline2D::FP32::ws_inverse[1], 1.0f / Pipeline2D::FP32::ws[1]);
}

TEST(DeviceConstants, InitialValuesGiveTheSecondPopulationFactors)
{
    // Together these two equalities fix SPACE at 2 and CV_DEVICE at 2.5. The factor 3 is the kappa
    // coefficient that equilibriumMoments uses.
    EXPECT_EQ(2 * CV_DEVICE - SPACE, 3.0);
    EXPECT_EQ(2 * CV_DEVICE - 1, 4.0);
    EXPECT_EQ(beta_relaxation, 0.0);
    EXPECT_EQ(v_inf_x, 1.4);
    EXPECT_EQ(T_MAX, 1.0);
    EXPECT_FALSE(boundary_enable);
    EXPECT_TRUE(default_boundary);
    EXPECT_FALSE(nozzle_flow);
}

TEST(DeviceConstants, SoundSpeedsBelongToTheirReferenceTemperatures)
{
    // Each model's sound speed is sqrt(1.4 T) at its own reference temperature.
    EXPECT_NEAR(Pipeline1D::SOUND_SPEED, std::sqrt(1.4 * Pipeline1D::REFERENCE_TEMPERATURE), kUlps);
    EXPECT_NEAR(Pipeline2D::SOUND_SPEED, std::sqrt(1.4 * Pipeline2D::REFERENCE_TEMPERATURE), kUlps);
}

}  // namespace
