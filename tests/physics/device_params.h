#pragma once
// Test helper: a copy of the run parameters in device memory, for the kernels
// that read them through a pointer; freed when the test ends.

#include <gtest/gtest.h>

#include "config/solver_typedefs.h"
#include "platform/device.h"

namespace physics_test {

class DeviceParams {
public:
    explicit DeviceParams(const SolverParams& p)
    {
        EXPECT_EQ(cudaMalloc(reinterpret_cast<void**>(&device_), sizeof p), cudaSuccess);
        EXPECT_EQ(cudaMemcpy(device_, &p, sizeof p, cudaMemcpyHostToDevice), cudaSuccess);
    }
    ~DeviceParams() { cudaFree(device_); }
    DeviceParams(const DeviceParams&) = delete;
    DeviceParams& operator=(const DeviceParams&) = delete;

    SolverParams* get() const { return device_; }

private:
    SolverParams* device_ = nullptr;
};

}  // namespace physics_test
