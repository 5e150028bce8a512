/*
 * Tests set FakeNvml's static fields, pass FakeNvml::api() wherever an NvmlApi is expected, and
 * read back inits, shutdowns and sampled. Every member is static, so state carries over between
 * tests until reset() is called; the test fixtures do this in SetUp or in their constructor. Each
 * reading function returns its *_result field and writes its output only on success, so a failed
 * reading leaves the caller's value as it was.
 */
#pragma once
// A scripted NVML for tests: a number of devices, readings chosen by the test,
// results that can be made to fail, and counts of initialisations. A monitor
// thread may poll while the test changes the readings: every call of the table
// and every change made during a poll (`change`) hold `lock`.

#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "devices/NvmlApi.h"

struct FakeNvml {
    // Counts only successful initialisations while shutdowns counts every call, so tests check
    // that the two are equal to show that each session that started was shut down once.
    static inline int inits = 0;
    static inline int shutdowns = 0;
    static inline nvmlReturn_t init_result = NVML_SUCCESS;
    static inline unsigned int device_count = 2;
    static inline const char* name = "Fake GPU";
    // nvmlMemory_t holds total, free and used, so the default is a device with 1000 units, all
    // free.
    static inline nvmlMemory_t memory{1000, 1000, 0};
    static inline nvmlReturn_t memory_result = NVML_SUCCESS;
    static inline nvmlUtilization_t rates{0, 0};
    static inline nvmlReturn_t util_result = NVML_SUCCESS;
    static inline unsigned int power = 0;
    static inline nvmlReturn_t power_result = NVML_SUCCESS;
    static inline unsigned int temperature = 0;
    static inline nvmlReturn_t temperature_result = NVML_SUCCESS;
    static inline std::vector<unsigned int> sampled;  // device index of every memory reading
    static inline std::mutex lock;

    // Changes readings while a monitor thread may be polling.
    template <class Change>
    static void change(Change&& apply)
    {
        const std::lock_guard<std::mutex> hold(lock);
        apply();
    }

    static void reset()
    {
        const std::lock_guard<std::mutex> hold(lock);
        // Reset under the lock so a running monitor never sees a half-reset state; the device name
        // is not reset.
        inits = shutdowns = 0;
        init_result = NVML_SUCCESS;
        device_count = 2;
        memory = {1000, 1000, 0};
        memory_result = util_result = power_result = temperature_result = NVML_SUCCESS;
        rates = {0, 0};
        power = temperature = 0;
        sampled.clear();
    }

    static unsigned int indexOf(nvmlDevice_t device)
    {
        // Undoes the handle made in the table below, where a handle is index + 1, so device 0
        // never gets a null handle.
        return static_cast<unsigned int>(reinterpret_cast<std::uintptr_t>(device) - 1);
    }

    static const NvmlApi& api()
    {
        // A function-local static built once on the first call. The lambdas capture nothing and
        // read the static members, so later changes to those fields take effect without
        // rebuilding; the entries fill NvmlApi's members in declaration order.
        static const NvmlApi table{
            [] {
                const std::lock_guard<std::mutex> hold(lock);
                if (init_result == NVML_SUCCESS) ++inits;
                return init_result;
            },
            [] {
                const std::lock_guard<std::mutex> hold(lock);
                ++shutdowns;
                return NVML_SUCCESS;
            },
            [](unsigned int index, nvmlDevice_t* device) {
                const std::lock_guard<std::mutex> hold(lock);
                // An index at or above device_count fails, which is how tests model a missing
                // device.
                if (index >= device_count) return NVML_ERROR_INVALID_ARGUMENT;
                *device = reinterpret_cast<nvmlDevice_t>(static_cast<std::uintptr_t>(index) + 1);
                return NVML_SUCCESS;
            },
            [](nvmlDevice_t, char* out, unsigned int length) {
                const std::lock_guard<std::mutex> hold(lock);
                // strcpy needs room for the terminator, so a buffer of exactly strlen(name) bytes
                // is refused; "Fake GPU" needs at least 9.
                if (std::strlen(name) >= length) return NVML_ERROR_INSUFFICIENT_SIZE;
                std::strcpy(out, name);
                return NVML_SUCCESS;
            },
            [](nvmlDevice_t device, nvmlMemory_t* out) {
                const std::lock_guard<std::mutex> hold(lock);
                // The index is recorded before memory_result is checked, so failed readings are
                // counted too.
                sampled.push_back(indexOf(device));
                if (memory_result == NVML_SUCCESS) *out = memory;
                return memory_result;
            },
            [](nvmlDevice_t, nvmlUtilization_t* out) {
                const std::lock_guard<std::mutex> hold(lock);
                if (util_result == NVML_SUCCESS) *out = rates;
                return util_result;
            },
            [](nvmlDevice_t, unsigned int* out) {
                const std::lock_guard<std::mutex> hold(lock);
                if (power_result == NVML_SUCCESS) *out = power;
                return power_result;
            },
            [](nvmlDevice_t, nvmlTemperatureSensors_t, unsigned int* out) {
                const std::lock_guard<std::mutex> hold(lock);
                if (temperature_result == NVML_SUCCESS) *out = temperature;
                return temperature_result;
            },
        };
        return table;
    }
};
