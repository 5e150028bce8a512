// Lattices the kernels cannot stream on are refused when the Controller is
// built, naming simulation.domain and the minimum, before anything is allocated.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "config/CommandBuffer.h"
#include "config/Config.h"
#include "config/SettingsConfig.h"
#include "config/logger.h"
#include "driver/Controller.h"
#include "platform/cpu/executor.h"
#include "platform/device.h"
#include "run_fixture.h"

namespace {

using Controller2D = Controller<double, double, double4, 2, 8>;
using Controller1D = Controller<double, double, double4, 1, 7>;

// Selects the Controller and its constructor: Staged2D uses the two-argument 2-D constructor,
// Full2D passes true as the third argument, and Full1D uses the 1-D Controller with true.
enum class Path { Staged2D, Full2D, Full1D };

struct LatticeCase {
    const char* name;
    Path path;
    unsigned nx, ny;
    int wall_y = 0;
    bool dynamic_weights = false;
    // The text must appear both in the exception and in Simulation.log.
    const char* refusal_has = nullptr;  // nullptr: built
};

// The minimums come from the expected messages: 3 x 3 for the staged path, 3 x 8 when the y edges
// are of kind 1, and 7 x 3 with dynamic weights. The accepted cases sit exactly at those minimums:
// 64 x 8 with kind 1, 3 cells in 1-D, and 3 x 3 with full buffering.
const std::vector<LatticeCase> kLattices = {
    {"quasi-1-D tube of one row", Path::Staged2D, 64, 1, 0, false, "simulation.domain 64 x 1 is smaller than the 3 x 3"},
    {"two rows", Path::Staged2D, 64, 2, 0, false, "simulation.domain 64 x 2 is smaller than the 3 x 3"},
    {"two columns", Path::Staged2D, 2, 64, 0, false, "simulation.domain 2 x 64 is smaller than the 3 x 3"},
    {"one row, full buffering", Path::Full2D, 64, 1, 0, false, "simulation.domain 64 x 1"},
    {"kind-1 rows without room for their band", Path::Staged2D, 64, 7, 1, false,
     "simulation.domain 64 x 7 is smaller than the 3 x 8"},
    {"temperature-dependent kernel on 6 columns", Path::Staged2D, 6, 64, 0, true,
     "simulation.domain 6 x 64 is smaller than the 7 x 3"},
    {"1-D on two cells", Path::Full1D, 2, 1, 0, false, "simulation.domain Nx = 2 is smaller than the 3 cells"},
    {"1-D on one cell", Path::Full1D, 1, 1, 0, false, "simulation.domain Nx = 1 is smaller than the 3 cells"},
    {"1-D on no cell", Path::Full1D, 0, 1, 0, false, "simulation.domain Nx = 0 is smaller than the 3 cells"},
    {"kind-1 rows with their band", Path::Staged2D, 64, 8, 1},
    {"1-D on three cells", Path::Full1D, 3, 1},
    {"full buffering on 3 x 3", Path::Full2D, 3, 3},
};

class LatticeInput : public ::testing::Test {
protected:
    // Each call hands the Controller a logger on Simulation.log in the temporary directory, the
    // file the tests read to confirm the refusal was logged.
    std::shared_ptr<spdlog::logger> solverLog() { return make_file_logger("solverLog11", dir.file("Simulation.log"), true); }

    TempDir dir;
    RunState run{dir};
};

TEST_F(LatticeInput, TooSmallLatticesAreRefusedBeforeAnyAllocation)
{
    for (const LatticeCase& c : kLattices) {
        // One fixture serves every case, so each case reloads the run below; this way no change
        // from the previous case carries over.
        SCOPED_TRACE(c.name);
        // A sound case, then the lattice under test in its place.
        run.load(SettingsText{8, 8, "double4_32a", "double"}, shockTubeCaseYaml(64, 64, 32));
        Config& config = *run.commands.config;
        // Only the lattice size, the y edge kind and the weight mode differ from the sound 64 x 64
        // case.
        config.dims.sim = dim3{c.nx, c.ny, 1};
        config.params.boundary_py_id = c.wall_y;
        config.dynamicWeights = c.dynamic_weights;
        if (c.dynamic_weights) run.commands.settings->sim_threads = dim3{8, 8, 1};
        if (c.path == Path::Full2D) {  // arrays large enough for the D2Q49 population array
            // These sizes keep the array-size check satisfied, so only the lattice check can
            // refuse.
            run.commands.settings->n_dist = 98;
            run.commands.settings->n_fields = 6;
        }

        // Taken after loading, so only the Controller's own allocations change the count.
        const std::size_t before = platform::cpu::live_bytes();
        try {
            // Each Controller lives only for its if statement and is destroyed at once:
            // constructing it is the whole test.
            if (c.path == Path::Staged2D) Controller2D controller(&run.commands, solverLog());
            if (c.path == Path::Full2D) Controller2D controller(&run.commands, solverLog(), true);
            if (c.path == Path::Full1D) Controller1D controller(&run.commands, solverLog(), true);
            EXPECT_EQ(c.refusal_has, nullptr) << "built";
        } catch (const std::runtime_error& e) {
            // An ASSERT returns from the test body, so an unexpected refusal ends the remaining
            // cases too.
            ASSERT_NE(c.refusal_has, nullptr) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.refusal_has), std::string::npos) << e.what();
            EXPECT_EQ(platform::cpu::live_bytes(), before) << "refused after allocating";
            EXPECT_NE(readText(dir.file("Simulation.log")).find(c.refusal_has), std::string::npos)
                << "the refusal is logged";
        }
    }
}

// lattice.distributions and lattice.fields size the arrays of the full-buffering
// runs; too small a value is refused before anything is allocated (the kernels
// would write past the arrays), larger values run. The staged record does not
// depend on them.
struct ArraySizeCase {
    const char* name;
    Path path;
    bool single;  // float on the 2-D paths (the 1-D path is double only)
    std::int64_t distributions, fields;
    // Every listed part must appear in the exception and in the log.
    std::vector<const char*> refusal_has;  // empty: the run initialises and steps
};

// From the messages: the 2-D full path needs 98 distribution and 6 field planes, and the 1-D path
// needs 14 and 4. Each short size is named, along with the dimensionality where listed, and zero
// or negative sizes are refused. The staged path runs whatever the sizes, even 0 and 0.
const std::vector<ArraySizeCase> kArraySizes = {
    {"2-D population array with the 1-D sizes", Path::Full2D, false, 14, 4,
     {"lattice.distributions = 14 is smaller than the 98 population planes",
      "lattice.fields = 4 is smaller than the 6 field planes", "two-dimensional"}},
    {"2-D population array with the staged Examples' sizes", Path::Full2D, false, 49, 6,
     {"lattice.distributions = 49 is smaller than the 98 population planes"}},
    {"2-D population array one population plane short, float", Path::Full2D, true, 97, 6,
     {"lattice.distributions = 97 is smaller than the 98"}},
    {"2-D population array one field plane short, float", Path::Full2D, true, 98, 5,
     {"lattice.fields = 5 is smaller than the 6 field planes"}},
    {"2-D population array with negative sizes", Path::Full2D, false, -1, -6,
     {"lattice.distributions = -1", "lattice.fields = -6"}},
    {"1-D one population plane short", Path::Full1D, false, 13, 4,
     {"lattice.distributions = 13 is smaller than the 14 population planes", "one-dimensional"}},
    {"1-D one field plane short", Path::Full1D, false, 14, 3, {"lattice.fields = 3 is smaller than the 4 field planes"}},
    {"1-D without arrays", Path::Full1D, false, 0, 0, {"lattice.distributions = 0", "lattice.fields = 0"}},
    {"2-D population array, exact sizes", Path::Full2D, false, 98, 6, {}},
    {"2-D population array, exact sizes, float", Path::Full2D, true, 98, 6, {}},
    {"2-D population array, a spare field plane", Path::Full2D, false, 98, 7, {}},
    {"2-D population array, larger sizes, float", Path::Full2D, true, 200, 20, {}},
    {"1-D, exact sizes (the Gaussian pulse Example)", Path::Full1D, false, 14, 4, {}},
    {"1-D, larger sizes", Path::Full1D, false, 98, 7, {}},
    {"staged, the Examples' sizes", Path::Staged2D, false, 49, 6, {}},
    {"staged, float, the 1-D sizes", Path::Staged2D, true, 14, 4, {}},
    {"staged, no sizes", Path::Staged2D, false, 0, 0, {}},
};

// Builds the Controller of `c`, then initialises and takes one step.
template <class C>
void buildAndStep(const ArraySizeCase& c, CommandBuffer& commands, std::shared_ptr<spdlog::logger> log)
{
    // The staged path uses the methods with suffix 2 and the full path the unsuffixed ones. The
    // step is synchronised before the Controller goes out of scope and is destroyed.
    if (c.path == Path::Staged2D) {
        C controller(&commands, std::move(log));
        controller.setInitialConditions2();
        controller.step_async2();
        controller.step_synchronize2();
    } else {
        C controller(&commands, std::move(log), true);
        controller.setInitialConditions();
        controller.step_async();
        controller.step_synchronize();
    }
}

TEST_F(LatticeInput, ArraysSmallerThanTheKernelsAddressAreRefusedBeforeAnyAllocation)
{
    for (const ArraySizeCase& c : kArraySizes) {
        SCOPED_TRACE(c.name);
        // The settings precision must match the Controller type chosen below: float4/float for
        // c.single, double4_32a/double otherwise.
        if (c.path == Path::Full1D) {
            run.load(SettingsText{64, 1, "double4_32a", "double"}, pulseCaseYaml(64));
        } else if (c.single) {
            run.load(SettingsText{8, 8, "float4", "float"}, shockTubeCaseYaml(64, 16, 32));
        } else {
            run.load(SettingsText{8, 8, "double4_32a", "double"}, shockTubeCaseYaml(64, 16, 32));
        }
        // Set after loading, so they override the sizes from the settings text.
        run.commands.settings->n_dist = c.distributions;
        run.commands.settings->n_fields = c.fields;

        const std::size_t before = platform::cpu::live_bytes();
        try {
            if (c.path == Path::Full1D) {
                buildAndStep<Controller1D>(c, run.commands, solverLog());
            } else if (c.single) {
                buildAndStep<Controller<float, float, float4, 2, 8>>(c, run.commands, solverLog());
            } else {
                buildAndStep<Controller2D>(c, run.commands, solverLog());
            }
            EXPECT_TRUE(c.refusal_has.empty()) << "built and stepped";
            // A set end flag means the step stopped the run.
            EXPECT_FALSE(run.commands.end.load()) << "the step failed";
        } catch (const std::runtime_error& e) {
            ASSERT_FALSE(c.refusal_has.empty()) << e.what();
            EXPECT_EQ(platform::cpu::live_bytes(), before) << "refused after allocating";
            const std::string logged = readText(dir.file("Simulation.log"));
            for (const char* part : c.refusal_has) {
                EXPECT_NE(std::string(e.what()).find(part), std::string::npos) << e.what();
                EXPECT_NE(logged.find(part), std::string::npos) << "the refusal is logged";
            }
        }
        // Checked after both outcomes: the Controller is destroyed inside buildAndStep, so each
        // byte it allocated must be freed again.
        EXPECT_EQ(platform::cpu::live_bytes(), before) << "the Controller left memory behind";
    }
}

// The built-in Examples' lattice sizes on the path each of them runs
// (Solver::initialize_default: the 1-D case full-buffering, the 2-D ones staged).
TEST_F(LatticeInput, TheExamplesLatticeSizesRunOnTheirPaths)
{
    // Every example directory name mapped to the path its case runs on.
    const std::map<std::string, Path> examples = {
        {"GaussianPulse", Path::Full1D},        {"RiemannDiscontinuity", Path::Staged2D},
        {"WedgeImpact", Path::Staged2D},        {"CylinderImpact", Path::Staged2D},
        {"machDiamonds", Path::Staged2D},
    };
    std::set<std::string> found;
    // Any directory holding a settings.yaml counts as an example, and each one must appear in the
    // map above, so a new one cannot be skipped unnoticed.
    for (const auto& entry : std::filesystem::directory_iterator(EXAMPLES_DIR)) {
        if (std::filesystem::exists(entry.path() / "settings.yaml")) found.insert(entry.path().filename().string());
    }
    for (const std::string& name : found) EXPECT_EQ(examples.count(name), 1u) << name << ": add its path here";

    for (const auto& [name, path] : examples) {
        SCOPED_TRACE(name);
        // Only n_dist and n_fields are taken from the example's own settings; the case stepped is
        // the test's small pulse or shock tube.
        const SettingsConfig example(std::string(EXAMPLES_DIR) + "/" + name + "/settings.yaml", run.logger);
        // c.name points into the map key, which outlives c.
        ArraySizeCase c{name.c_str(), path, false, example.n_dist, example.n_fields, {}};
        if (path == Path::Full1D) {
            run.load(SettingsText{64, 1, "double4_32a", "double"}, pulseCaseYaml(64));
        } else {
            // The 2-D examples' sizes are stepped in float on the staged path.
            run.load(SettingsText{8, 8, "float4", "float"}, shockTubeCaseYaml(64, 16, 32));
        }
        run.commands.settings->n_dist = c.distributions;
        run.commands.settings->n_fields = c.fields;
        if (path == Path::Full1D) {
            EXPECT_NO_THROW(buildAndStep<Controller1D>(c, run.commands, solverLog()));
        } else {
            // The extra parentheses keep the commas of the template argument list from splitting
            // the macro argument.
            EXPECT_NO_THROW((buildAndStep<Controller<float, float, float4, 2, 8>>(c, run.commands, solverLog())));
        }
        EXPECT_FALSE(run.commands.end.load());
    }
}

}  // namespace
