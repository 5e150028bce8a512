// End to end: 2-D shock tubes through the Solver on both step kernels, in float
// and double, frame by frame with the run's events; the lines of the HDF5
// snapshot that a timed export event writes are compared with the exact
// Riemann solution.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "shock_tube.h"

namespace {

class ShockTubeTest : public ::testing::TestWithParam<TubeCase> {};

TEST_P(ShockTubeTest, LinesMatchTheExactRiemannSolution)
{
    const TubeCase& c = GetParam();
    TempDir dir;
    const TubeRun run = runTube(c, dir);
    ASSERT_FALSE(run.ended) << run.error << "\n" << run.output;
    ASSERT_EQ(run.density.size(), std::size_t{run.nx} * run.ny);
    // The export event names the step its snapshot holds, on both paths.
    const std::string events = readText(dir.file("Events.log"));
    EXPECT_NE(events.find(" written after step " + std::to_string(static_cast<int>(run.time)) + " at "),
              std::string::npos)
        << events;

    // Every row carries the same line (periodic rows, a 1-D problem).
    for (unsigned y = 0; y < run.ny; ++y) {
        for (unsigned x = 0; x < run.nx; ++x) {
            ASSERT_NEAR(run.density[y * run.nx + x], run.density[x], 1e-5) << x << "," << y;
        }
    }

    const TubeErrors e = measureTube(c, run, 0);
    std::printf("%-48s levels %.4f %.4f %.4f %.4f  cells %.4f %.4f %.4f %.4f  u* %.4f p* %.4f  shock %+.2f contact %+.2f\n",
                tubeLabel(c).c_str(), e.level[0], e.level[1], e.level[2], e.level[3], e.plateau[0], e.plateau[1],
                e.plateau[2], e.plateau[3], e.star_velocity, e.star_pressure, e.shock, e.contact);
    if (std::getenv("TUBE_HASH")) {
        std::printf("%s field hash %016llx\n", tubeLabel(c).c_str(), static_cast<unsigned long long>(run.field_hash));
    }
    if (std::getenv("TUBE_DUMP")) {
        for (unsigned x = 0; x < run.nx; ++x)
            std::printf("%u %.6f %.6f %.6f\n", x, run.density[x], run.ux[x], run.temperature[x]);
    }
    const char* plateau_names[4] = {"left state", "behind the rarefaction", "behind the shock", "right state"};
    for (int k = 0; k < 4; ++k) {
        // Plateaus 12 cells clear of every wave: their mean and every cell within the case's bounds.
        EXPECT_LT(e.level[k], c.level_bound) << plateau_names[k];
        EXPECT_LT(e.plateau[k], c.cell_bound) << plateau_names[k];
        RecordProperty(std::string("plateau_error_") + std::to_string(k), std::to_string(e.plateau[k]));
    }
    ASSERT_TRUE(e.found_shock);
    ASSERT_TRUE(e.found_contact);
    EXPECT_NEAR(e.shock, 0.0, c.front_bound);
    EXPECT_NEAR(e.contact, 0.0, c.front_bound);
    RecordProperty("shock_position_error", std::to_string(e.shock));
    RecordProperty("contact_position_error", std::to_string(e.contact));
}

// The density ratio of the two states, then their temperature ratio.
//
// In the nearly inviscid gas the temperature-dependent kernel relaxes next to
// the mirror state (behind the shock most cells take alpha between 1.95 and
// 2/beta from its entropy, whose weights are those of the cell's own
// temperature), so the short waves the shock and the contact shed are not damped:
// plateau cells scatter around a mean that is right within 0.5 % (4 % behind
// the shock at 4:1; at 8:1 12 % next to the contact). The same tubes in the
// viscous gas meet the cell-by-cell 2 %.
constexpr double scatter_4 = 0.06, scatter_8 = 0.15;

// A strong tube on a shorter lattice (320 columns, the low state from column
// 128) over 70 steps: every plateau keeps 19 cells or more 12 cells clear of
// the waves.
constexpr TubeCase strongTube(const char* name, bool dynamic_weights, bool single_precision, double p_ratio,
                              double t_ratio, double cell_bound, double level_bound = 0.02,
                              double front_bound = 3.0, double viscosity = tube_thin_gas)
{
    TubeCase c{name, dynamic_weights, single_precision, p_ratio, t_ratio};
    c.viscosity = viscosity;
    c.cell_bound = cell_bound;
    c.level_bound = level_bound;
    c.front_bound = front_bound;
    c.frames = 7;
    c.nx = 320;
    c.split = 128;
    return c;
}

constexpr double T0 = tube_reference_temperature;
const TubeCase cases[] = {
    {"4:1", false, false, 4.0, 1.0},
    {"4:1", false, true, 4.0, 1.0},
    {"4:1", true, false, 4.0, 1.0, T0, 0.0, tube_thin_gas, scatter_4},
    {"4:1", true, true, 4.0, 1.0, T0, 0.0, tube_thin_gas, scatter_4},
    {"8:1", false, false, 8.0, 1.0},
    {"8:1", true, false, 8.0, 1.0, T0, 0.0, tube_thin_gas, scatter_8},
    {"4:1", false, false, 4.0, 1.0, T0, 0.0, tube_viscous_gas},
    {"4:1", true, false, 4.0, 1.0, T0, 0.0, tube_viscous_gas},
    {"4:1", true, true, 4.0, 1.0, T0, 0.0, tube_viscous_gas},
    {"2:1", true, false, 2.0, 1.0, T0, 0.0, tube_viscous_gas},
    // Both states hotter than the reference temperature (1.14 behind the shock).
    {"4:1 at T=0.9", true, false, 4.0, 1.0, 0.9, 0.0, tube_viscous_gas},
    {"4:1 at T=0.9", true, true, 4.0, 1.0, 0.9, 0.0, tube_viscous_gas},
    // A cold low state (T0 / 1.6 = 0.436).
    {"2:1 T 1.6:1", false, false, 2.0, 1.6, T0, 0.0, tube_viscous_gas},
    {"2:1 T 1.6:1", true, false, 2.0, 1.6, T0, 0.0, tube_viscous_gas},
    // The high state moving towards the low one.
    {"4:1 moving", true, false, 4.0, 1.0, T0, 0.2, tube_viscous_gas},
    {"4:1 moving", true, true, 4.0, 1.0, T0, 0.2, tube_viscous_gas},
    // A strong tube, whose first steps at the discontinuity overshoot the
    // temperatures at which every weight of the temperature-dependent model is
    // positive; this path does not use those weights. 100 steps keep the shock
    // (Mach 2.1) on the lattice. Behind it the gas is at 1.8 times the
    // reference temperature of the constant weights, where the equilibrium's
    // fluxes are off: that plateau is 15 % too dense (single cells up to 21 %),
    // the shock 6.5 cells late and the contact 3.3; the means of the other
    // plateaus are within 1.3 %.
    {"50:1", false, false, 50.0, 1.0, T0, 0.0, tube_thin_gas, 0.25, 10, 0.17, 7.5},
    {"50:1", false, true, 50.0, 1.0, T0, 0.0, tube_thin_gas, 0.25, 10, 0.17, 7.5},
    // Strong tubes in the nearly inviscid gas. The temperature-dependent rows
    // take their weights in a band of temperatures (0.6 to 1.2) where the
    // weight rule keeps the Gaussian's shape: with the cell's own weights down
    // to 0.42 (the 20:1 star state) entropy waves behind the contact grew until
    // cells left the positive-weight range. The constant-weight kernel puts the
    // plateau behind the 20:1 shock 4.8 % too low, hence its wider bounds.
    strongTube("10:1", false, false, 10.0, 1.0, 0.04),
    strongTube("10:1", false, true, 10.0, 1.0, 0.04),
    strongTube("10:1", true, false, 10.0, 1.0, 0.07),
    strongTube("10:1", true, true, 10.0, 1.0, 0.07),
    strongTube("10:1 T 1.5:1", false, false, 10.0, 1.5, 0.04),
    strongTube("10:1 T 1.5:1", false, true, 10.0, 1.5, 0.04),
    strongTube("10:1 T 1.5:1", true, false, 10.0, 1.5, 0.06),
    strongTube("10:1 T 1.5:1", true, true, 10.0, 1.5, 0.06),
    strongTube("20:1", false, false, 20.0, 1.0, 0.12, 0.06),
    strongTube("20:1", false, true, 20.0, 1.0, 0.12, 0.06),
    strongTube("20:1", true, false, 20.0, 1.0, 0.08),
    strongTube("20:1", true, true, 20.0, 1.0, 0.08),
    strongTube("20:1 T 1.5:1", false, false, 20.0, 1.5, 0.06, 0.03),
    strongTube("20:1 T 1.5:1", false, true, 20.0, 1.5, 0.06, 0.03),
    strongTube("20:1 T 1.5:1", true, false, 20.0, 1.5, 0.06),
    strongTube("20:1 T 1.5:1", true, true, 20.0, 1.5, 0.06),
    strongTube("20:1 T 1.5:1", true, true, 20.0, 1.5, 0.05, 0.02, 3.0, tube_viscous_gas),
};

std::string caseName(const ::testing::TestParamInfo<TubeCase>& info)
{
    std::string name = std::to_string(info.index) + "_" + tubeLabel(info.param);
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Tubes, ShockTubeTest, ::testing::ValuesIn(cases), caseName);

}  // namespace
