// Lattices the kernels cannot stream on are refused when the Controller is
// built, naming simulation.domain and the minimum, before anything is allocated.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "config/CommandBuffer.h"
#include "config/Config.h"
#include "config/logger.h"
#include "driver/Controller.h"
#include "platform/cpu/executor.h"
#include "platform/device.h"
#include "run_fixture.h"

namespace {

using Controller2D = Controller<double, double, double4, 2, 8>;
using Controller1D = Controller<double, double, double4, 1, 7>;

enum class Path { Staged2D, Full2D, Full1D };

struct LatticeCase {
    const char* name;
    Path path;
    unsigned nx, ny;
    int wall_y = 0;
    bool dynamic_weights = false;
    const char* refusal_has = nullptr;  // nullptr: built
};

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
    std::shared_ptr<spdlog::logger> solverLog() { return make_file_logger("solverLog11", dir.file("Simulation.log"), true); }

    TempDir dir;
    RunState run{dir};
};

TEST_F(LatticeInput, TooSmallLatticesAreRefusedBeforeAnyAllocation)
{
    for (const LatticeCase& c : kLattices) {
        SCOPED_TRACE(c.name);
        // A sound case, then the lattice under test in its place.
        run.load(SettingsText{8, 8, "double4_32a", "double"}, shockTubeCaseYaml(64, 64, 32));
        Config& config = *run.commands.config;
        config.dims.sim = dim3{c.nx, c.ny, 1};
        config.params.boundary_py_id = c.wall_y;
        config.dynamicWeights = c.dynamic_weights;
        if (c.dynamic_weights) run.commands.settings->sim_threads = dim3{8, 8, 1};

        const std::size_t before = platform::cpu::live_bytes();
        try {
            if (c.path == Path::Staged2D) Controller2D controller(&run.commands, solverLog());
            if (c.path == Path::Full2D) Controller2D controller(&run.commands, solverLog(), true);
            if (c.path == Path::Full1D) Controller1D controller(&run.commands, solverLog(), true);
            EXPECT_EQ(c.refusal_has, nullptr) << "built";
        } catch (const std::runtime_error& e) {
            ASSERT_NE(c.refusal_has, nullptr) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.refusal_has), std::string::npos) << e.what();
            EXPECT_EQ(platform::cpu::live_bytes(), before) << "refused after allocating";
            EXPECT_NE(readText(dir.file("Simulation.log")).find(c.refusal_has), std::string::npos)
                << "the refusal is logged";
        }
    }
}

}  // namespace
