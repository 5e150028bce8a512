#pragma once
// Samples one GPU through NVML. The logging monitor polls power, temperature and
// utilisation on its own thread and writes one line per poll; the one-off
// monitor only reads the memory totals once.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "devices/NvmlApi.h"

class CommandBuffer;
namespace spdlog { class logger; }

// "Power: 123.5 W  Temp: 61 °C  Util: 87 %"
std::string formatReadings(unsigned int powerMw, unsigned int tempC, unsigned int gpuUtil);

class nvmlMonitor {
public:
    // Logs to the run's "PreprocessPipeline.log" (appending) and starts polling.
    nvmlMonitor(CommandBuffer& command_buffer, int deviceIndex, std::chrono::milliseconds interval,
                const NvmlApi& nvml = NvmlApi::system());
    // Reads `memInfo` once; starts nothing.
    nvmlMonitor(int deviceIndex, std::chrono::milliseconds interval, const NvmlApi& nvml = NvmlApi::system());
    ~nvmlMonitor();

    nvmlMonitor(const nvmlMonitor&) = delete;
    nvmlMonitor& operator=(const nvmlMonitor&) = delete;

    // Starting a running monitor does nothing; stopping joins the thread once.
    void start();
    void stop();
    void poll();

    nvmlDevice_t device{};
    std::atomic<unsigned int> powerMw{0};
    std::atomic<unsigned int> tempC{0};
    std::atomic<unsigned int> gpuUtil{0};
    std::shared_ptr<spdlog::logger> log;
    std::thread monitorThread;
    std::atomic<bool> running{false};
    std::chrono::milliseconds pollInterval;
    nvmlMemory_t memInfo{};

private:
    // Initialises NVML and takes the handle of `deviceIndex`; on failure NVML is
    // shut down again and the error is thrown.
    void open(int deviceIndex);
    std::string deviceName();

    NvmlApi nvml_;
    std::mutex wake_mutex_;
    std::condition_variable wake_;
};
