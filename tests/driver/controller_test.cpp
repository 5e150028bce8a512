// The Controller: binding, the thread-block check, the precision table it logs,
// value addressing and plot requests over the device field data, the staged
// initialisation, and a device error after a step ending the run without an
// exception.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "config/CommandBuffer.h"
#include "config/Config.h"
#include "config/logger.h"
#include "driver/Controller.h"
#include "memory/CompressedMemoryManager.h"
#include "platform/cpu/executor.h"
#include "platform/device.h"
#include "run_constants.h"
#include "run_fixture.h"

namespace {

using Controller2D = Controller<double, double, double4, 2, 8>;
using Controller2Df = Controller<float, float, float4, 2, 8>;
using Controller1D = Controller<double, double, double4, 1, 7>;

class ControllerTest : public ::testing::Test {
protected:
    std::shared_ptr<spdlog::logger> solverLog()
    {
        auto log = make_file_logger("solverLog11", dir.file("Simulation.log"), true);
        return log;
    }

    TempDir dir;
    // RunState holds the CommandBuffer the controllers bind to; run.load replaces its settings and
    // case before each construction.
    RunState run{dir};
};

TEST_F(ControllerTest, UnboundCommandBufferIsRefusedBeforeAnyAllocation)
{
    // A CommandBuffer that was never loaded is unbound; all three constructor forms must throw.
    CommandBuffer empty;
    // live_bytes counts memory held by the CPU platform layer; the check after the loop shows the
    // refusal comes before any allocation.
    const std::size_t before = platform::cpu::live_bytes();
    for (int variant = 0; variant < 3; ++variant) {
        try {
            // The variants cover the two-argument and flagged 2-D constructors and the flagged 1-D
            // one.
            if (variant == 0) Controller2D(&empty, solverLog());
            if (variant == 1) Controller2D(&empty, solverLog(), true);
            if (variant == 2) Controller1D(&empty, solverLog(), true);
            ADD_FAILURE() << "variant " << variant << " did not throw";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Controller command buffer not bound");
        }
    }
    EXPECT_EQ(platform::cpu::live_bytes(), before);
}

TEST_F(ControllerTest, ThreadBlocksTheStepKernelsCannotRunAreRefused)
{
    struct Case {
        unsigned tx, ty, nx, ny;
        bool dynamic_weights;
        bool accepted;
    };
    // The rows bracket the limits: 49 threads pass and 32 fail; for constant weights 256 pass and
    // 512 fail; for the temperature-dependent kernel 128 pass and 256 fail. 16 x 16 on a lattice
    // three rows high clips to 48 threads and fails.
    const std::vector<Case> cases = {
        {8, 8, 100, 50, false, true},     // 64 threads
        {7, 7, 100, 50, false, true},     // exactly 49
        {8, 4, 100, 50, false, false},    // 32
        {16, 16, 100, 3, false, false},   // clipped by the lattice to 16 x 3
        {16, 16, 100, 50, false, true},   // 256 for the constant-weight kernel
        {16, 16, 100, 50, true, false},   // 256 > 128 for the temperature-dependent kernel
        {16, 8, 100, 50, true, true},     // 128
        {32, 16, 100, 50, false, false},  // 512: 255 registers a thread leave room for 256
        {32, 32, 100, 50, false, false},  // 1024, the most any block may hold
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.tx << "x" << c.ty << " on " << c.nx << "x" << c.ny
                                          << (c.dynamic_weights ? " dynamic" : ""));
        // Each case runs once against the double controller, checking its message, and again
        // against the float one, so both precisions apply the same rule.
        run.load(SettingsText{c.tx, c.ty, "double4_32a", "double"},
                 shockTubeCaseYaml(c.nx, c.ny, c.nx / 2.0, c.dynamic_weights));
        if (c.accepted) {
            EXPECT_NO_THROW(Controller2D(&run.commands, solverLog()));
        } else {
            try {
                Controller2D controller(&run.commands, solverLog());
                ADD_FAILURE() << "accepted";
            } catch (const std::runtime_error& e) {
                // The message must name the settings key runtime.thread_config, so the user knows
                // what to change.
                EXPECT_NE(std::string(e.what()).find("runtime.thread_config"), std::string::npos) << e.what();
            }
        }
        run.load(SettingsText{c.tx, c.ty, "float4", "float"},
                 shockTubeCaseYaml(c.nx, c.ny, c.nx / 2.0, c.dynamic_weights));
        if (c.accepted) {
            EXPECT_NO_THROW(Controller2Df(&run.commands, solverLog()));
        } else {
            EXPECT_THROW(Controller2Df(&run.commands, solverLog()), std::runtime_error);
        }
    }
}

TEST_F(ControllerTest, ConstructionLogsThePrecisionTableAndPublishesTheRecord)
{
    run.load(SettingsText{8, 8, "float4", "float"}, shockTubeCaseYaml(64, 8, 32));
    auto log = solverLog();
    Controller2Df controller(&run.commands, log);
    log->flush();
    // The table is 65 characters wide, with the title padded by 20 spaces on each side and each
    // row padded to fixed columns; the file must hold nothing else.
    const std::string dashes(65, '-');
    const std::string expected = "\n" + std::string(20, ' ') + "Floating Point Precisions" + std::string(20, ' ') +
                                 "\n" + dashes + "\n" +
                                 "| DRAM                           |                              float4 |\n"
                                 "| Register                       |                               float |\n"
                                 "| Compute                        |                               float |\n" +
                                 dashes + "\n\n";
    EXPECT_EQ(readText(dir.file("Simulation.log")), expected);
    // Construction publishes the device record through the command buffer's variables pointer.
    EXPECT_EQ(run.commands.variables, static_cast<void*>(controller.device_pointer2));
    // The configured 8 x 8 block is kept, because a 64 x 8 lattice does not clip it.
    EXPECT_EQ(controller.sim.thread.x * controller.sim.thread.y, 64u);
    // The memory manager's concrete type follows from the controller's float and float4
    // parameters; the reference dynamic_cast throws if it is another.
    auto& manager = dynamic_cast<CompressedMemoryManager<float, float4, 49, 8>&>(*controller.memManager);
    EXPECT_EQ(manager.buffer_start, 1);
    EXPECT_NE(manager.deviceVariables.distBuffer[16].data, nullptr);  // the edge snapshot
}

TEST_F(ControllerTest, VoxelValuesAndPlotRequestsAddressTheDeviceFieldData)
{
    run.load(SettingsText{8, 8, "double4_32a", "double"}, shockTubeCaseYaml(100, 50, 50));
    Controller2D controller(&run.commands, solverLog());
    auto& manager = dynamic_cast<CompressedMemoryManager<double, double4, 49, 8>&>(*controller.memManager);
    const std::uint64_t elements = manager.deviceVariables.fields.size / sizeof(double);
    std::vector<double> index(elements);
    // Each element holds its own index, so any value read back names the element it came from.
    for (std::uint64_t i = 0; i < elements; ++i) index[i] = static_cast<double>(i);
    ASSERT_EQ(cudaMemcpy(controller.memManager->getDeviceFieldData(), index.data(), elements * sizeof(double),
                         cudaMemcpyHostToDevice),
              cudaSuccess);

    // On a 100 x 50 lattice, x 3, y 2, plane 5 is element 3 + 2*100 + 5*100*50 = 25203, the same
    // as the flat address on the next line.
    EXPECT_EQ(controller.getVoxelValue(3, 2, 5), 25203.0);
    EXPECT_EQ(controller.getVoxelValue(25203), 25203.0);
    // An address below 0, or at the end of the data, gives NaN instead of a read outside it.
    EXPECT_TRUE(std::isnan(controller.getVoxelValue(-1)));
    EXPECT_TRUE(std::isnan(controller.getVoxelValue(static_cast<long long>(elements))));

    struct Case {
        std::uint64_t address, size, capacity;  // capacity in elements
        std::uint64_t copied;
    };
    // The count copied is the least of the requested size, the buffer's capacity and the elements
    // left after the address, or 0 past the end: elements - 3 with size 10 copies 3.
    const std::vector<Case> cases = {
        {10, 5, 8, 5},                      // fits
        {10, 20, 8, 8},                     // clipped to the buffer's capacity
        {elements - 3, 10, 16, 3},          // clipped to the end of the field data
        {elements + 5, 10, 16, 0},          // beyond the data: nothing
    };
    for (const Case& c : cases) {
        // Four spare elements past the capacity, filled with -1, catch a copy that ignores the
        // buffer's declared size.
        std::vector<double> host(c.capacity + 4, -1.0);
        run.commands.request.address = c.address;
        run.commands.request.size = c.size;
        run.commands.request.buffer.data = host.data();
        run.commands.request.buffer.size = c.capacity * sizeof(double);
        // getFieldPlot returns the request's buffer pointer whatever count it copied.
        EXPECT_EQ(controller.getFieldPlot(0), host.data());
        for (std::uint64_t i = 0; i < host.size(); ++i) {
            const double want = i < c.copied ? static_cast<double>(c.address + i) : -1.0;
            ASSERT_EQ(host[i], want) << "address " << c.address << " element " << i;
        }
    }
    // Cleared because host is destroyed at the end of each iteration, which would leave the
    // request pointing at freed memory.
    run.commands.request.buffer = {};

    // Block transfers stay inside both buffers.
    EXPECT_NO_THROW(controller.getField(0));
    // getField copies the device field data into the host field data, where element 25203 holds
    // 25203.
    EXPECT_EQ(static_cast<double*>(controller.memManager->getHostFieldData())[25203], 25203.0);
    // A transfer of 20 elements that starts 10 before the end would run past both buffers and must
    // throw.
    EXPECT_THROW(controller._callTransfer(static_cast<long long>(elements) - 10, 20), std::runtime_error);
}

TEST_F(ControllerTest, StagedInitialisationWritesTheShockTubeState)
{
    // The split is at column 32 of a 64 x 8 lattice, so columns 5 and 60, read below, lie on
    // either side of it.
    run.load(SettingsText{8, 8, "double4_32a", "double"}, shockTubeCaseYaml(64, 8, 32, false, 2.0, 1.0));
    Controller2D controller(&run.commands, solverLog());
    controller.setInitialConditions2();
    EXPECT_FALSE(run.commands.end.load());
    // Each plane holds 64*8 = 512 elements, so plane p of cell c is at c + p*512; planes 2 to 5
    // must hold no NaN in any cell.
    const long long n = 64 * 8;
    // Plane 2 density: the high state left of the split, 1/P_RATIO to the right.
    const double left = controller.getVoxelValue(5, 3, 2);
    const double right = controller.getVoxelValue(60, 3, 2);
    EXPECT_NEAR(right / left, 0.5, 1e-12);
    for (long long c = 0; c < n; ++c) {
        for (int p = 2; p <= 5; ++p) ASSERT_FALSE(std::isnan(controller.getVoxelValue(c + p * n))) << c << " " << p;
    }
    // Initialisation leaves the simulated time at zero.
    EXPECT_EQ(controller.simulationTime, 0.0);
}

TEST_F(ControllerTest, DeviceErrorAfterAStepEndsTheRunWithoutThrowing)
{
    run.load(SettingsText{8, 8, "double4_32a", "double"}, shockTubeCaseYaml(64, 8, 32));
    Controller2D controller(&run.commands, solverLog());
    controller.setInitialConditions2();
    ASSERT_FALSE(run.commands.end.load());

    // The CPU platform layer is made to report a sticky device error, as a failed kernel would.
    platform::cpu::set_sticky_error(cudaErrorIllegalAddress);
    ::testing::internal::CaptureStdout();
    // The error must end the run through the end flag and a message on stdout, without throwing.
    EXPECT_NO_THROW(controller.step_synchronize2());
    const std::string out = ::testing::internal::GetCapturedStdout();
    // deviceError is read after cudaDeviceReset, so the controller must keep its own copy of the
    // message.
    cudaDeviceReset();

    EXPECT_TRUE(run.commands.end.load());
    EXPECT_EQ(out.rfind("Cuda Error detected : ", 0), 0u) << out;
    EXPECT_NE(out.find(cudaGetErrorString(cudaErrorIllegalAddress)), std::string::npos);
    EXPECT_EQ(controller.deviceError(), cudaGetErrorString(cudaErrorIllegalAddress));
}

// The per-frame state check after one step of a small tube, with one value of
// cell (20, 3) replaced in the step's output: on both paths it stops the run on
// a value the model cannot go on from and says which; on the temperature-
// dependent path also on a temperature outside the range where every weight of
// that model is positive, on either side. The constant-weight path goes on
// from such temperatures. The stop is no device error; its message goes to
// stdout and to the run's Events.log, as the constant-weight warning does.
TEST_F(ControllerTest, StateCheckStopsOnAStateTheModelCannotGoOnFrom)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case {
        bool dynamic_weights;
        int plane;  // 2 density, 3 ux, 4 uy, 5 temperature
        double value;
        const char* message;  // its start; "" for no stop
    };
    // With constant weights, temperatures 1.9 and 0.2 pass, and only the temperature-dependent
    // path stops on them; NaN and a density that is not positive stop both paths, and -nan counts
    // as NaN.
    const Case cases[] = {
        {false, 2, nan, "Invalid state after step 1: cell (20, 3) has a NaN density (density nan, velocity ("},
        {false, 3, inf, "Invalid state after step 1: cell (20, 3) has an infinite velocity (density "},
        {false, 4, -nan, "Invalid state after step 1: cell (20, 3) has a NaN velocity (density "},
        {false, 5, nan, "Invalid state after step 1: cell (20, 3) has a NaN temperature (density "},
        {false, 2, -0.5, "Invalid state after step 1: cell (20, 3) has a density that is not positive (density -0.5, "},
        {false, 5, 0.0, "Invalid state after step 1: cell (20, 3) has a temperature that is not positive (density "},
        {false, 5, 1.9, ""},
        {false, 5, 0.2, ""},
        {true, 5, 1.7,
         "Temperature out of range after step 1: cell (20, 3) has the lattice temperature 1.7, outside 0.3675 < T < "
         "1.6325 where every lattice weight is positive; the run stops"},
        {true, 5, 0.3,
         "Temperature out of range after step 1: cell (20, 3) has the lattice temperature 0.3, outside 0.3675 < T < "
         "1.6325 where every lattice weight is positive; the run stops"},
        {true, 5, 1.6, ""},
        {true, 5, nan, "Invalid state after step 1: cell (20, 3) has a NaN temperature (density "},
        {true, 2, 0.0, "Invalid state after step 1: cell (20, 3) has a density that is not positive (density 0, "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.dynamic_weights ? "temperature-dependent" : "constant weights")
                                        << ", plane " << c.plane << " = " << c.value);
        // Cleared each case, since the previous case may have stopped the run.
        run.commands.end.store(false);
        run.load(SettingsText{8, 8, "double4_32a", "double"}, shockTubeCaseYaml(64, 8, 32, c.dynamic_weights));
        // The temperature-dependent path always has the wedge: its nose goes past the last column.
        run.commands.config->params.noseX = 63.5 / 64;
        run.commands.config->v_inf_x = 0.0;
        const RunConstants constants(*run.commands.config);
        // The state check writes its stop message to the command buffer's event log, here
        // Events.log in the test folder.
        run.commands.event_log = make_file_logger("state_check_events", dir.file("Events.log"), true);
        Controller2D controller(&run.commands, solverLog());
        controller.setInitialConditions2();
        // The temperature-dependent case steps with step_async3 and the constant-weight case with
        // step_async2; one step must leave the run going.
        c.dynamic_weights ? controller.step_async3() : controller.step_async2();
        controller.step_synchronize2();
        ASSERT_FALSE(run.commands.end.load());

        SystemVariables<double4, 49, 8> record;
        // The record is copied from the device only to learn where the field data lives; one
        // double is then overwritten in place on the device.
        ASSERT_EQ(cudaMemcpy(&record, controller.device_pointer2, sizeof record, cudaMemcpyDeviceToHost), cudaSuccess);
        // Cell (20, 3) of plane p on a 64 x 8 lattice is element p*512 + 3*64 + 20; for
        // temperature, plane 5, that is 2772.
        double* word = reinterpret_cast<double*>(record.fields.data) + c.plane * 64 * 8 + 3 * 64 + 20;
        ASSERT_EQ(cudaMemcpy(word, &c.value, sizeof c.value, cudaMemcpyHostToDevice), cudaSuccess);
        ::testing::internal::CaptureStdout();
        // Runs after the change so the check sees the altered value; its stdout is captured to
        // compare with the stop message.
        controller.checkTemperatureRange();
        const std::string out = ::testing::internal::GetCapturedStdout();

        const std::string message = controller.stopMessage();
        const std::string events = readText(dir.file("Events.log"));
        // A stop here is not a device error, so deviceError stays empty in every case.
        EXPECT_EQ(controller.deviceError(), "");
        // An empty expected message means the value is accepted: the run goes on and nothing about
        // a stop reaches Events.log.
        if (std::string(c.message).empty()) {
            EXPECT_FALSE(run.commands.end.load()) << message;
            EXPECT_EQ(message, "");
            EXPECT_EQ(events.find("the run stops"), std::string::npos) << events;
            continue;
        }
        EXPECT_TRUE(run.commands.end.load());
        EXPECT_EQ(message.rfind(c.message, 0), 0u) << message;
        // Every stop message ends with "; the run stops" and is printed once, followed by a
        // newline.
        EXPECT_TRUE(message.size() > 15 && message.compare(message.size() - 15, 15, "; the run stops") == 0)
            << message;
        EXPECT_EQ(out, message + "\n");
        EXPECT_NE(events.find(message), std::string::npos) << events;
    }
}

TEST_F(ControllerTest, OneDimensionalTimesAccumulateBySumAndByProduct)
{
    // A 1-D pulse of 128 cells with 64-thread blocks.
    run.load(SettingsText{64, 1, "double4_32a", "double"}, pulseCaseYaml(128));
    Controller1D controller(&run.commands, solverLog(), true);
    ::testing::internal::CaptureStdout();
    controller.setInitialConditions2();
    ::testing::internal::GetCapturedStdout();
    const double dt = run.commands.config->params.dt;
    double sum = 0;
    for (int i = 0; i < 10; ++i) {
        controller.step_async();
        // step_async only launches the work; cudaDeviceSynchronize finishes it before
        // step_synchronize records the step.
        cudaDeviceSynchronize();
        controller.step_synchronize();
        // sum adds dt one step at a time, so the exact equality shows simulationTime is built the
        // same way, while simulationTime2 must equal the product 10 * dt exactly.
        sum += dt;
    }
    EXPECT_EQ(controller.count, 10u);
    EXPECT_EQ(controller.simulationTime2, 10 * dt);
    EXPECT_EQ(controller.simulationTime, sum);
}

TEST_F(ControllerTest, OperationsOfTheOtherConstructionPathAreRefused)
{
    run.load(SettingsText{8, 8, "double4_32a", "double"}, shockTubeCaseYaml(64, 8, 32));
    Controller2D staged(&run.commands, solverLog());
    // Each construction path has its own operations, and calling the other path's raises a
    // logic_error instead of touching missing device data.
    EXPECT_THROW(staged.step_async(), std::logic_error);  // no population-array record
    EXPECT_THROW(staged.setInitialConditions(), std::logic_error);

    run.load(SettingsText{64, 1, "double4_32a", "double"}, pulseCaseYaml(128));
    Controller1D members_only(&run.commands, solverLog());  // the 1-D staged constructor allocates nothing
    EXPECT_THROW(members_only.step_async2(), std::logic_error);
    EXPECT_THROW(members_only.step_synchronize(), std::logic_error);
    EXPECT_THROW(members_only.getField(0), std::logic_error);
    // Reading a value with no field data gives NaN instead of throwing.
    EXPECT_TRUE(std::isnan(members_only.getVoxelValue(0)));
}

TEST_F(ControllerTest, DestroyingAControllerReleasesEverythingItAllocated)
{
    struct Case {
        bool staged;
        bool fail_in_memory_manager;
    };
    // The cases are a staged 2-D run, a flagged 1-D run, and a staged 2-D construction that fails
    // inside its memory manager; each must bring live_bytes back to its starting value and clear
    // the published record.
    for (const Case c : {Case{true, false}, Case{false, false}, Case{true, true}}) {
        SCOPED_TRACE(::testing::Message() << (c.staged ? "staged" : "1-D") << (c.fail_in_memory_manager ? ", failing" : ""));
        if (c.staged) {
            run.load(SettingsText{8, 8, "double4_32a", "double"}, shockTubeCaseYaml(64, 8, 32));
        } else {
            run.load(SettingsText{64, 1, "double4_32a", "double"}, pulseCaseYaml(128));
        }
        const std::size_t before = platform::cpu::live_bytes();
        if (c.fail_in_memory_manager) {
            // A mask of the wrong size: the memory manager throws after the run
            // constants went to the GPU.
            std::vector<std::uint8_t> bytes;
            appendWords(bytes, std::vector<std::int32_t>{3, 3, 0});
            appendWords(bytes, std::vector<std::uint32_t>(9, 0));
            // appendWords writes each word's bytes in order, and writeBytes replaces the case's
            // boundary file with them.
            writeBytes(run.commands.boundary_file, bytes);
            EXPECT_THROW(Controller2D(&run.commands, solverLog()), std::runtime_error);
            // Removed so the next case loads without this mask.
            std::filesystem::remove(run.commands.boundary_file);
        } else {
            ::testing::internal::CaptureStdout();
            if (c.staged) {
                Controller2D controller(&run.commands, solverLog());
                controller.setInitialConditions2();
                EXPECT_NE(run.commands.variables, nullptr);
            } else {
                Controller1D controller(&run.commands, solverLog(), true);
                controller.setInitialConditions2();
                EXPECT_NE(run.commands.variables, nullptr);
            }
            ::testing::internal::GetCapturedStdout();
        }
        // Once the controller's scope has ended, or its construction has failed, the command
        // buffer must no longer point at a device record.
        EXPECT_EQ(run.commands.variables, nullptr);
        EXPECT_EQ(platform::cpu::live_bytes(), before);
    }
}

TEST_F(ControllerTest, MemoryModeWithoutAGpuRecordIsRefused)
{
    run.load(SettingsText{64, 1, "double4_32a", "double"}, pulseCaseYaml(128));
    // Host mode gives the controller no GPU record, which the flagged 1-D constructor must refuse
    // with a message naming memory.mode.
    run.commands.settings->mode = Host;
    try {
        Controller1D controller(&run.commands, solverLog(), true);
        ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("memory.mode"), std::string::npos) << e.what();
    }
}

}  // namespace
