/*
 * Watches one GPU through an NVML function table. open initialises NVML and takes the device
 * handle, undoing the initialisation if that fails, and the destructor shuts NVML down again after
 * stopping the poller. The logging constructor starts a thread that runs poll: it reads power,
 * temperature and utilisation into atomics, writes a log line, then waits on a condition variable
 * for the poll interval. stop sets running under the mutex and notifies, so the thread wakes at
 * once and is joined.
 */
#include "devices/nvmlMonitor.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <cstdio>
#include <stdexcept>

#include "config/CommandBuffer.h"
#include "config/SettingsConfig.h"
#include "config/logger.h"

std::string formatReadings(unsigned int powerMw, unsigned int tempC, unsigned int gpuUtil)
{
    const float watts = static_cast<float>(powerMw) / 1000.f;
    // 123456 mW and 61 °C at 87 % give "Power: 123.5 W  Temp: 61 °C  Util: 87 %".
    return fmt::format("Power: {:.1f} W  Temp: {} \u00b0C  Util: {} %", watts, tempC, gpuUtil);
}

nvmlMonitor::nvmlMonitor(CommandBuffer& command_buffer, int deviceIndex, std::chrono::milliseconds interval,
                         const NvmlApi& nvml)
    : pollInterval(interval), nvml_(nvml)
{
    // The logger exists before open, so an open failure can be written to the file before it is
    // rethrown.
    log = make_file_logger("nvmlLOG", command_buffer.settings->log_path + "PreprocessPipeline.log", false);
    try {
        open(deviceIndex);
    } catch (const std::exception& e) {
        log->error("{}", e.what());
        log->flush();
        throw;
    }
    log->info("Monitoring device {}: {}", deviceIndex, deviceName());
    log->flush();
    start();
}

nvmlMonitor::nvmlMonitor(int deviceIndex, std::chrono::milliseconds interval, const NvmlApi& nvml)
    : pollInterval(interval), nvml_(nvml)
{
    open(deviceIndex);
    deviceName();
    if (nvml_.getMemoryInfo(device, &memInfo) != NVML_SUCCESS) memInfo = nvmlMemory_t{};
}

nvmlMonitor::~nvmlMonitor()
{
    stop();
    // This balances the init in open; a monitor whose open threw is never fully constructed and
    // never gets here.
    nvml_.shutdown();
}

void nvmlMonitor::open(int deviceIndex)
{
    if (nvml_.init() != NVML_SUCCESS) throw std::runtime_error("Failed to initialize NVML");
    // A negative index is refused before the cast, which would otherwise turn it into a large
    // unsigned value.
    if (deviceIndex < 0 ||
        nvml_.getHandleByIndex(static_cast<unsigned int>(deviceIndex), &device) != NVML_SUCCESS) {
        nvml_.shutdown();
        throw std::runtime_error("Failed to get NVML device handle");
    }
}

std::string nvmlMonitor::deviceName()
{
    char name[64] = {};
    if (nvml_.getName(device, name, sizeof(name)) != NVML_SUCCESS) return "unknown";
    // This keeps the string terminated even if the name fills the buffer.
    name[sizeof(name) - 1] = '\0';
    return name;
}

void nvmlMonitor::start()
{
    // A thread that is still joinable means the monitor is running; after stop has joined it,
    // start may run again.
    if (monitorThread.joinable()) return;
    running.store(true);
    if (nvml_.getMemoryInfo(device, &memInfo) != NVML_SUCCESS) memInfo = nvmlMemory_t{};
    monitorThread = std::thread(&nvmlMonitor::poll, this);
}

void nvmlMonitor::stop()
{
    {
        // running changes under the mutex the poller waits on, so the change cannot fall between
        // the poller's predicate check and its wait.
        std::lock_guard<std::mutex> lock(wake_mutex_);
        running.store(false);
    }
    wake_.notify_all();
    if (monitorThread.joinable()) monitorThread.join();
}

void nvmlMonitor::poll()
{
    while (running.load()) {
        unsigned int value = 0;
        // A failed reading keeps the previous value, so a logged line may mix fresh and older
        // readings.
        if (nvml_.getPowerUsage(device, &value) == NVML_SUCCESS) powerMw.store(value);
        if (nvml_.getTemperature(device, NVML_TEMPERATURE_GPU, &value) == NVML_SUCCESS) tempC.store(value);
        nvmlUtilization_t rates{};
        if (nvml_.getUtilizationRates(device, &rates) == NVML_SUCCESS) gpuUtil.store(rates.gpu);

        if (log) {
            log->info("{}", formatReadings(powerMw.load(), tempC.load(), gpuUtil.load()));
            log->flush();
        }

        std::unique_lock<std::mutex> lock(wake_mutex_);
        // The predicate ends the wait as soon as stop clears running, instead of sleeping out the
        // whole interval.
        wake_.wait_for(lock, pollInterval, [this] { return !running.load(); });
    }
}
