#pragma once
// Test helper: sets run constants (GPU constant memory) for one test and
// restores the values they had when it ends.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "physics/model/constants/device_constants.h"
#include "platform/device.h"

namespace physics_test {

// Sets run constants for one test and restores the values they had.
class ConstantsGuard {
public:
    template <class V>
    void set(const V& symbol, V value)
    {
        V old{};
        ASSERT_EQ(cudaMemcpyFromSymbol(&old, symbol, sizeof(V)), cudaSuccess);
        const V* address = &symbol;
        restore_.push_back([address, old] { cudaMemcpyToSymbol(*address, &old, sizeof(V)); });
        ASSERT_EQ(cudaMemcpyToSymbol(symbol, &value, sizeof(V)), cudaSuccess);
    }
    // beta_relaxation with the 1/beta and 2/beta the kernels read beside it.
    void setRelaxation(double beta)
    {
        set(beta_relaxation, beta);
        set(beta_relaxation_inverse, 1.0 / beta);
        set(beta_relaxation_two_over, 2.0 / beta);
    }
    ~ConstantsGuard()
    {
        for (auto it = restore_.rbegin(); it != restore_.rend(); ++it) (*it)();
    }

private:
    std::vector<std::function<void()>> restore_;
};

}  // namespace physics_test
