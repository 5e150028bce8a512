// Runs on the constant-weight kernel that reach a state without an equilibrium
// on D2Q49 stop at the step whose solve failed, and the message names the
// bound the cell's state passed with its value at that velocity: a uniform
// stream that starts below the cold floor (T <= (fx (1 - fx) + fy (1 - fy)) / 2)
// stops before its first step; one cell cooled below the floor, or heated to
// |u|^2 + 2T above 18, in the middle of a frame stops the run at that step,
// naming that cell, though the frame has steps left (after which its NaN
// populations would have spread and its state been lost).

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "config/CommandBuffer.h"
#include "config/Config.h"
#include "config/logger.h"
#include "driver/Controller.h"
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

    int frames(int n) { return runFrames(*solver, state.commands, n, output); }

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

// ---- The check's message for each bound.

// The state check after one step of a uniform stream, with cell (20, 1)'s state
// planes replaced by `state` and its stored multipliers by NaN (as a failed
// solve leaves them), or left as they are. The message names the bound the
// state passed and its value at that velocity; inside the bounds it says how
// far above the floor the state lies. Finite multipliers are no failure: the
// check takes the solve's word, whatever the planes hold.
struct MessageCase {
    double rho, ux, uy, t;
    bool failed;          // NaN multipliers
    const char* message;  // after "Invalid state after step 1: cell (20, 1)"; "" for no stop
};

template <class T, class T4>
void expectMessages()
{
    const MessageCase cases[] = {
        {1.0, 0.5, 0.0, 0.0625, true,
         " has the lattice temperature 0.0625 at velocity (0.5, 0): below 0.125, the coldest the D2Q49 lattice holds "
         "at that velocity; no equilibrium exists (density 1); the run stops"},
        {2.0, -0.5, 1.5, 0.25, true,
         " has the lattice temperature 0.25 at velocity (-0.5, 1.5): at 0.25, the coldest the D2Q49 lattice holds "
         "at that velocity; no equilibrium exists (density 2); the run stops"},
        {1.0, 2.0, 1.0, 6.75, true,
         " has |u|^2 + 2T = 18.5, at or above 18, the largest |c|^2 of the D2Q49 lattice; no equilibrium exists "
         "(density 1, velocity (2, 1), temperature 6.75); the run stops"},
        {1.0, 3.25, 0.0, 0.5, true,
         " moves at velocity (3.25, 0): a component at or beyond 3, the fastest the D2Q49 lattice holds; no "
         "equilibrium exists (density 1, temperature 0.5); the run stops"},
        {0.5, 1.5, 0.0, 0.375, true,
         ": its equilibrium solve failed on a state the D2Q49 lattice holds: the lattice temperature 0.375 at "
         "velocity (1.5, 0) lies 0.25 above 0.125, the coldest at that velocity, and |u|^2 + 2T = 3 below 18 "
         "(density 0.5); the run stops"},
        // The floor at ux 1.3 is 0.105, which a float cell's velocity and a
        // double's arithmetic both miss in their last digits: the message
        // gives at most 6 significant digits.
        {1.0, 1.3, 0.0, 0.1, true,
         " has the lattice temperature 0.1 at velocity (1.3, 0): below 0.105, the coldest the D2Q49 lattice holds "
         "at that velocity; no equilibrium exists (density 1); the run stops"},
        {0.7, 1.3, 0.0, 0.2, true,
         ": its equilibrium solve failed on a state the D2Q49 lattice holds: the lattice temperature 0.2 at "
         "velocity (1.3, 0) lies 0.095 above 0.105, the coldest at that velocity, and |u|^2 + 2T = 2.09 below 18 "
         "(density 0.7); the run stops"},
        {1.0, 0.5, 0.0, 0.0625, false, ""},
    };
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(std::string(sizeof(T) == 4 ? "float" : "double") + " T " + std::to_string(c.t) +
                     (c.failed ? ", NaN multipliers" : ""));
        TempDir dir;
        RunState run(dir);
        run.load(SettingsText{64, 1, sizeof(T) == 4 ? "float4" : "double4_32a", sizeof(T) == 4 ? "float" : "double"},
                 shockTubeCaseYaml(kNx, kNy, kNx, false, 1.0, 1.0, 0.5));
        run.commands.config->v_inf_x = 0.5;
        const RunConstants constants(*run.commands.config);
        Controller<T, T, T4, 2, 8> controller(&run.commands, make_file_logger("solverLog11", dir.file("S.log"), true));
        controller.setInitialConditions2();
        controller.step_async2();
        controller.step_synchronize2();
        ASSERT_FALSE(run.commands.end.load());

        SystemVariables<T4, 49, 8> record;
        ASSERT_EQ(cudaMemcpy(&record, controller.device_pointer2, sizeof record, cudaMemcpyDeviceToHost), cudaSuccess);
        const long long n = static_cast<long long>(kNx) * kNy, idx = kNx * 1 + 20;
        T* fields = reinterpret_cast<T*>(record.fields.data);
        const T state[4] = {static_cast<T>(c.rho), static_cast<T>(c.ux), static_cast<T>(c.uy), static_cast<T>(c.t)};
        for (int k = 0; k < 4; ++k) {
            ASSERT_EQ(cudaMemcpy(fields + (2 + k) * n + idx, &state[k], sizeof(T), cudaMemcpyHostToDevice),
                      cudaSuccess);
        }
        if (c.failed) {
            // Half-precision NaN in every multiplier's 16 bits.
            const std::uint64_t bits = 0x7E007E007E007E00ULL;
            for (int plane = 0; plane < static_cast<int>(8 / sizeof(T)); ++plane) {
                T word;
                std::memcpy(&word, &bits, sizeof word);
                ASSERT_EQ(cudaMemcpy(fields + plane * n + idx, &word, sizeof word, cudaMemcpyHostToDevice),
                          cudaSuccess);
            }
        }
        ::testing::internal::CaptureStdout();
        controller.checkTemperatureRange();
        ::testing::internal::GetCapturedStdout();
        if (std::string(c.message).empty()) {
            EXPECT_EQ(controller.stopMessage(), "");
            continue;
        }
        EXPECT_EQ(controller.stopMessage(), std::string("Invalid state after step 1: cell (20, 1)") + c.message);
    }
}

TEST(LatticeBoundMessages, NameTheBoundAndItsValueAtThatVelocity)
{
    expectMessages<double, double4>();
    expectMessages<float, float4>();
}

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
