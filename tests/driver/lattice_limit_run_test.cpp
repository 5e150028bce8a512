// Runs on the constant-weight kernel that reach a state without an equilibrium
// on D2Q49 stop at the step whose solve failed, and the message names the
// bound the cell's state passed with its value at that velocity: a uniform
// stream that starts below the cold floor (T <= (fx (1 - fx) + fy (1 - fy)) / 2)
// stops before its first step; one cell cooled below the floor, or heated to
// |u|^2 + 2T above 18, in the middle of a frame stops the run at that step,
// naming that cell, though the frame has steps left (after which its NaN
// populations would have spread and its state been lost).

#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "config/CommandBuffer.h"
#include "config/Config.h"
#include "driver/Solver.h"
#include "run_constants.h"
#include "run_fixture.h"

namespace {

constexpr unsigned kNx = 64, kNy = 4;

// A uniform gas (density 1) at (ux, 0) and temperature t on kNx x kNy cells, its
// x edges holding the same state, rows periodic.
class UniformRun {
public:
    UniformRun(TempDir& dir, bool single, double ux, double t, int steps_per_frame) : state(dir), single_(single)
    {
        state.load(SettingsText{64, 1, single ? "float4" : "double4_32a", single ? "float" : "double",
                                steps_per_frame},
                   shockTubeCaseYaml(kNx, kNy, kNx, false, 1.0, 1.0, t));
        state.commands.config->v_inf_x = ux;
        constants = std::make_unique<RunConstants>(*state.commands.config);
        if (single) {
            solver = std::make_unique<Solver<float, float, float4, 2, 8>>(&state.commands);
        } else {
            solver = std::make_unique<Solver<double, double, double4, 2, 8>>(&state.commands);
        }
        solver->initialize_default();
    }

    int frames(int n)
    {
        int done = 0;
        ::testing::internal::CaptureStdout();
        for (; done < n && !state.commands.end.load(); ++done) solver->update2();
        output = ::testing::internal::GetCapturedStdout();
        return done;
    }

    // Multiplies the energy populations g of cell (x, y) by `factor`: its
    // density and velocity stay, its temperature becomes T (2 + 3 factor) / 5
    // at the next step (energy sum f |c|^2 + sum g, g = 3 T f at equilibrium).
    void scaleEnergyPopulations(int x, int y, double factor)
    {
        if (single_) {
            scale<float, float4>(x, y, factor);
        } else {
            scale<double, double4>(x, y, factor);
        }
    }

    RunState state;
    std::unique_ptr<RunConstants> constants;
    std::unique_ptr<SolverBase> solver;
    std::string output;

private:
    template <class T, class T4>
    void scale(int x, int y, double factor)
    {
        SystemVariables<T4, 49, 8> record;
        ASSERT_EQ(cudaMemcpy(&record, state.commands.variables, sizeof record, cudaMemcpyDeviceToHost), cudaSuccess);
        const long long idx = static_cast<long long>(kNx) * y + x;
        for (int i = 0; i < 49; ++i) {
            T* g = reinterpret_cast<T*>(record.dist[49 + i].data) + idx;
            T value;
            ASSERT_EQ(cudaMemcpy(&value, g, sizeof value, cudaMemcpyDeviceToHost), cudaSuccess);
            value = static_cast<T>(value * factor);
            ASSERT_EQ(cudaMemcpy(g, &value, sizeof value, cudaMemcpyHostToDevice), cudaSuccess);
        }
    }

    bool single_;
};

const char* precision(bool single) { return single ? "float" : "double"; }

// ---- A stream that starts below the floor.

struct StartCase {
    double ux;
    double floor;  // by hand
    const char* velocity;  // as the message gives it
};

class StartBelowTheFloor : public ::testing::TestWithParam<std::tuple<bool, StartCase>> {};

TEST_P(StartBelowTheFloor, StopsBeforeTheFirstStepNamingTheFloor)
{
    const auto& [single, c] = GetParam();
    SCOPED_TRACE(std::string(precision(single)) + " ux " + std::to_string(c.ux));
    TempDir dir;
    UniformRun run(dir, single, c.ux, c.floor - 0.005, 4);
    run.frames(3);
    const std::string message = run.solver->stopMessage();
    EXPECT_EQ(run.solver->deviceError(), "");
    ASSERT_TRUE(run.state.commands.end.load()) << run.output;
    const std::string start = std::string("Invalid state after step 0: cell (0, 0) has the lattice temperature ");
    EXPECT_EQ(message.rfind(start, 0), 0u) << message;
    EXPECT_NE(message.find(std::string(" at velocity (") + c.velocity + ", 0): below " ), std::string::npos)
        << message;
    EXPECT_NE(message.find(", the coldest the D2Q49 lattice holds at that velocity; no equilibrium exists (density "
                           "1); the run stops"),
              std::string::npos)
        << message;
    // The floor it names.
    std::smatch m;
    ASSERT_TRUE(std::regex_search(message, m, std::regex(R"(: below ([0-9.e-]+), the coldest)"))) << message;
    EXPECT_NEAR(std::stod(m[1]), c.floor, 1e-6) << message;
    EXPECT_NE(run.output.find(message), std::string::npos) << "the message is printed";
}

std::string startName(const ::testing::TestParamInfo<std::tuple<bool, StartCase>>& info)
{
    std::string name = std::string(precision(std::get<0>(info.param))) + "_ux_" + std::get<1>(info.param).velocity;
    for (char& ch : name)
        if (ch == '.') ch = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Velocities, StartBelowTheFloor,
                         ::testing::Combine(::testing::Bool(),
                                            ::testing::Values(StartCase{0.5, 0.125, "0.5"},
                                                              StartCase{1.5, 0.125, "1.5"},
                                                              StartCase{1.3, 0.3 * 0.7 / 2, "1.3"})),
                         startName);

// Just above the floor the same stream runs (the start solves, and its steps).
TEST(StartAboveTheFloor, RunsOn)
{
    for (bool single : {false, true}) {
        for (double ux : {0.5, 1.5}) {
            SCOPED_TRACE(std::string(precision(single)) + " ux " + std::to_string(ux));
            TempDir dir;
            UniformRun run(dir, single, ux, 0.125 + 0.005, 1);
            EXPECT_EQ(run.frames(2), 2);
            EXPECT_EQ(run.solver->stopMessage(), "");
            EXPECT_FALSE(run.state.commands.end.load()) << run.output;
        }
    }
}

// ---- One cell pushed past a bound in the middle of a frame.

struct MidCase {
    double ux, t;      // the stream
    double factor;     // of the cell's energy populations
    bool cold;         // the cold floor (else |u|^2 + 2T at 18)
};

class MidFrame : public ::testing::TestWithParam<std::tuple<bool, MidCase>> {};

TEST_P(MidFrame, StopsAtTheFailingStepNamingTheCellAndTheBound)
{
    const auto& [single, c] = GetParam();
    SCOPED_TRACE(std::string(precision(single)) + (c.cold ? " cold" : " hot"));
    TempDir dir;
    UniformRun run(dir, single, c.ux, c.t, 4);
    ASSERT_EQ(run.frames(1), 1);
    ASSERT_EQ(run.solver->stopMessage(), "");
    run.scaleEnergyPopulations(20, 1, c.factor);
    run.frames(2);
    const std::string message = run.solver->stopMessage();
    ASSERT_TRUE(run.state.commands.end.load()) << run.output;
    EXPECT_EQ(run.solver->deviceError(), "");
    // Step 5, the frame's first: not at its end (step 8).
    EXPECT_EQ(message.rfind("Invalid state after step 5: cell (20, 1) has ", 0), 0u) << message;
    const double t = c.t * (2 + 3 * c.factor) / 5;  // the cell's temperature at step 5
    std::smatch m;
    if (c.cold) {
        ASSERT_TRUE(std::regex_search(message, m,
                                      std::regex(R"(has the lattice temperature ([0-9.e-]+) at velocity \(([0-9.e-]+), )"
                                                 R"(([0-9.e-]+)\): below ([0-9.e-]+), the coldest the D2Q49 lattice holds )"
                                                 R"(at that velocity; no equilibrium exists \(density ([0-9.e-]+)\); )"
                                                 R"(the run stops$)")))
            << message;
        EXPECT_NEAR(std::stod(m[1]), t, 1e-4) << message;
        EXPECT_NEAR(std::stod(m[2]), c.ux, 1e-5) << message;
        EXPECT_NEAR(std::stod(m[3]), 0.0, 1e-5) << message;
        EXPECT_NEAR(std::stod(m[4]), 0.125, 1e-5) << message;
        EXPECT_NEAR(std::stod(m[5]), 1.0, 1e-5) << message;
    } else {
        ASSERT_TRUE(std::regex_search(message, m,
                                      std::regex(R"(has \|u\|\^2 \+ 2T = ([0-9.e-]+), at or above 18, the largest )"
                                                 R"(\|c\|\^2 of the D2Q49 lattice; no equilibrium exists \(density )"
                                                 R"([0-9.e-]+, velocity \([0-9.e-]+, [0-9.e-]+\), temperature )"
                                                 R"(([0-9.e-]+)\); the run stops$)")))
            << message;
        EXPECT_NEAR(std::stod(m[1]), c.ux * c.ux + 2 * t, 2e-3 * t) << message;
        EXPECT_NEAR(std::stod(m[2]), t, 1e-3 * t) << message;
    }
}

std::string midName(const ::testing::TestParamInfo<std::tuple<bool, MidCase>>& info)
{
    return std::string(precision(std::get<0>(info.param))) + (std::get<1>(info.param).cold ? "_cold" : "_hot");
}

INSTANTIATE_TEST_SUITE_P(Bounds, MidFrame,
                         ::testing::Combine(::testing::Bool(),
                                            ::testing::Values(MidCase{0.5, 0.3, 0.0, true},     // T 0.12
                                                              MidCase{0.0, 0.7, 25.0, false}  // T 10.78
                                                              )),
                         midName);

}  // namespace
