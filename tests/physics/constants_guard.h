#pragma once
// Test helper: sets run constants (GPU constant memory) for one test and
// restores the values they had when it ends.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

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
    ~ConstantsGuard()
    {
        for (auto it = restore_.rbegin(); it != restore_.rend(); ++it) (*it)();
    }

private:
    std::vector<std::function<void()>> restore_;
};

}  // namespace physics_test
