// The NVML monitor: its log line, the polling thread's start and stop, the
// NVML failures of both constructors, and the one-off memory reading.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "config/CommandBuffer.h"
#include "devices/nvmlMonitor.h"
#include "error_of.h"
#include "fake_nvml.h"
#include "settings_fixture.h"
#include "temp_dir.h"

namespace {

using namespace std::chrono_literals;

TEST(MonitorLine, FormatsPowerInWattsWithOneDecimal)
{
    struct Case {
        unsigned int power, temperature, util;
        const char* line;
    };
    // Power is given in milliwatts and shown in watts with one decimal: 123456 gives 123.5, and 49
    // rounds to 0.0.
    const Case cases[] = {
        {123456, 61, 87, "Power: 123.5 W  Temp: 61 \u00b0C  Util: 87 %"},
        {0, 0, 0, "Power: 0.0 W  Temp: 0 \u00b0C  Util: 0 %"},
        {1000, 100, 100, "Power: 1.0 W  Temp: 100 \u00b0C  Util: 100 %"},
        {49, 5, 3, "Power: 0.0 W  Temp: 5 \u00b0C  Util: 3 %"},
    };
    for (const Case& c : cases) EXPECT_EQ(formatReadings(c.power, c.temperature, c.util), c.line);
}

class MonitorTest : public ::testing::Test {
protected:
    MonitorTest()
    {
        // Reset in the constructor so each test starts from the fake's defaults; the settings use
        // this test's folder as prefix, which is where PreprocessPipeline.log is read.
        FakeNvml::reset();
        commands.settings = loadTestSettings(dir.prefix(), 0);
    }

    std::string logText() const { return readText(dir.file("PreprocessPipeline.log")); }

    // Waits (up to a generous limit) until the monitor's log holds `text`.
    bool waitForLog(const std::string& text) const
    {
        // Up to 2000 checks 5 ms apart, about ten seconds, since polling runs on its own thread.
        for (int i = 0; i < 2000; ++i) {
            if (logText().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }

    TempDir dir;
    CommandBuffer commands;
};

TEST_F(MonitorTest, LogsTheDeviceAndOneLinePerPollAppendingToTheRunLog)
{
    // Text already in the run log must survive, which shows the monitor appends to the log and
    // does not truncate it.
    std::ofstream(dir.file("PreprocessPipeline.log")) << "logged earlier by the run\n";
    FakeNvml::power = 123456;
    FakeNvml::temperature = 61;
    FakeNvml::rates = {87, 0};
    {
        // Device 1 is polled every millisecond, so lines arrive quickly; construction starts the
        // polling thread.
        nvmlMonitor monitor(commands, 1, 1ms, FakeNvml::api());
        EXPECT_TRUE(monitor.running.load());
        ASSERT_TRUE(waitForLog("Power: 123.5 W  Temp: 61 \u00b0C  Util: 87 %"));

        // A failed reading keeps the last good value.
        FakeNvml::change([] {
            // Done inside change, under the fake's lock, so a poll sees all three assignments
            // together; the power reading now fails while temperature still updates to 62.
            FakeNvml::power_result = NVML_ERROR_NOT_SUPPORTED;
            FakeNvml::power = 5000;
            FakeNvml::temperature = 62;
        });
        ASSERT_TRUE(waitForLog("Power: 123.5 W  Temp: 62 \u00b0C  Util: 87 %"));
        monitor.stop();
        // powerMw keeps the last good reading, 123456, and not the 5000 set while reading failed.
        EXPECT_EQ(monitor.powerMw.load(), 123456u);
        EXPECT_EQ(monitor.memInfo.total, FakeNvml::memory.total);
    }
    const std::string log = logText();
    // rfind at position 0 checks that the log still begins with the earlier line.
    EXPECT_EQ(log.rfind("logged earlier by the run\n", 0), 0u) << log.substr(0, 200);
    EXPECT_NE(log.find("Monitoring device 1: Fake GPU"), std::string::npos);
    // Destroying the monitor must shut NVML down once for each successful initialisation.
    EXPECT_EQ(FakeNvml::shutdowns, FakeNvml::inits);
}

TEST_F(MonitorTest, StartAndStopTwice)
{
    nvmlMonitor monitor(commands, 0, 1ms, FakeNvml::api());
    monitor.start();  // already running: no second thread
    monitor.stop();
    EXPECT_FALSE(monitor.running.load());
    EXPECT_FALSE(monitor.monitorThread.joinable());
    // A second stop on a stopped monitor must do no harm.
    monitor.stop();

    // Measured in bytes of log text; growth after restarting shows that a new thread is polling.
    const std::size_t lines_before = logText().size();
    monitor.start();
    EXPECT_TRUE(monitor.running.load());
    EXPECT_TRUE(monitor.monitorThread.joinable());
    for (int i = 0; i < 2000 && logText().size() == lines_before; ++i) std::this_thread::sleep_for(5ms);
    EXPECT_GT(logText().size(), lines_before) << "polling resumed";
    monitor.stop();
    monitor.stop();
    EXPECT_FALSE(monitor.monitorThread.joinable());
}

TEST_F(MonitorTest, StopWakesALongPollInterval)
{
    // With a one-hour interval, this test could not finish if stop waited for the interval to run
    // out.
    nvmlMonitor monitor(commands, 0, std::chrono::hours(1), FakeNvml::api());
    // The first line is logged right after start, before the first wait.
    ASSERT_TRUE(waitForLog("Power:"));
    monitor.stop();  // returns without waiting out the interval
    EXPECT_FALSE(monitor.monitorThread.joinable());
}

TEST_F(MonitorTest, NvmlFailuresOfBothConstructorsLeaveNvmlBalanced)
{
    struct Case {
        const char* what;
        nvmlReturn_t init;
        int device;
        const char* message;
    };
    // In the first case initialisation fails; in the others the handle lookup fails for a missing
    // index, including a negative one.
    const Case cases[] = {
        {"no NVML", NVML_ERROR_UNKNOWN, 0, "Failed to initialize NVML"},
        {"no such device", NVML_SUCCESS, 5, "Failed to get NVML device handle"},
        {"negative index", NVML_SUCCESS, -1, "Failed to get NVML device handle"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeNvml::reset();
        FakeNvml::init_result = c.init;
        // Both constructors are tried: the one given the command buffer also writes the failure to
        // the run log, and the other only throws; in both, each successful initialisation must be
        // matched by a shutdown.
        EXPECT_EQ(errorOf([&] { nvmlMonitor(commands, c.device, 1ms, FakeNvml::api()); }), c.message);
        EXPECT_NE(logText().find(c.message), std::string::npos) << "the logging monitor logs its failure";
        EXPECT_EQ(errorOf([&] { nvmlMonitor(c.device, 1ms, FakeNvml::api()); }), c.message);
        EXPECT_EQ(FakeNvml::shutdowns, FakeNvml::inits);
    }
}

TEST_F(MonitorTest, OneOffMonitorReadsMemoryOnceAndStartsNothing)
{
    FakeNvml::memory = {8000, 6000, 2000};
    {
        nvmlMonitor monitor(1, 200ms, FakeNvml::api());
        EXPECT_EQ(monitor.memInfo.total, 8000u);
        EXPECT_EQ(monitor.memInfo.free, 6000u);
        EXPECT_EQ(monitor.memInfo.used, 2000u);
        EXPECT_FALSE(monitor.monitorThread.joinable());
        EXPECT_EQ(monitor.log, nullptr);
        monitor.stop();  // only clears the flag
        EXPECT_FALSE(monitor.running.load());
    }
    // One session for the one-off reading, shut down when the monitor is destroyed.
    EXPECT_EQ(FakeNvml::inits, 1);
    EXPECT_EQ(FakeNvml::shutdowns, 1);
}

TEST(MonitorOnThisMachine, ReportsTheDeviceLayersMemory)
{
    // Uses the real NVML; its total must match the CUDA runtime's total for the same device, and
    // used plus free must equal total.
    nvmlMonitor monitor(0, 200ms);
    size_t free = 0, total = 0;
    ASSERT_EQ(cudaMemGetInfo(&free, &total), cudaSuccess);
    EXPECT_EQ(monitor.memInfo.total, total);
    EXPECT_EQ(monitor.memInfo.used + monitor.memInfo.free, monitor.memInfo.total);
    try {
        // Index 7 must have no device on the test machine; its constructor must throw the handle
        // error.
        nvmlMonitor absent(7, 200ms);
        ADD_FAILURE() << "device 7 exists";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Failed to get NVML device handle");
    }
}

}  // namespace
