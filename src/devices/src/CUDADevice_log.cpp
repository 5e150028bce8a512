/*
 * Writes the CUDA properties of a GPU to the run's log: as a table through Log, or as lines
 * through an spdlog logger.
 */
#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "config/Log.h"
#include "devices/CUDADevice.h"

void CUDADevice::log_properties()
{
    // A device made without a Log writes nothing.
    if (!log) return;
    // Bytes to GiB; 8589934592 bytes prints as "8.00".
    const double memory_gib = static_cast<double>(prop.totalGlobalMem) / (1024.0 * 1024.0 * 1024.0);
    log->log_table("GPU Properties",
                   {
                       Row{"Name", fmt::format("{}", prop.name), ""},
                       Row{"Compute capability", fmt::format("{}.{}", prop.major, prop.minor), ""},
                       Row{"Multiprocessors", fmt::format("{}", prop.multiProcessorCount), ""},
                       Row{"Global memory", fmt::format("{:.2f}", memory_gib), "GiB"},
                       Row{"FP32:FP64", fmt::format("{}", fpratio), "-"},
                   });
}

void CUDADevice::log_properties(std::shared_ptr<spdlog::logger>& log)
{
    // An empty logger pointer writes nothing.
    if (!log) return;
    log->info("GPU properties:");
    log->info("GPU memory utilization:");
    log->info("FP64:FP32 {:d}", fpratio);
}
