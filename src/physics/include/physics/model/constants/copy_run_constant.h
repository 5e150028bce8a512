#pragma once
// Copies one run constant to its device symbol; a failed copy throws
// std::runtime_error naming the constant.

#include <stdexcept>
#include <string>

#include "platform/device.h"

template <class Symbol, class Value>
void copyRunConstant(const Symbol& symbol, const Value& value, const char* name)
{
    const cudaError_t status = cudaMemcpyToSymbol(symbol, &value, sizeof(Value));
    if (status != cudaSuccess) {
        throw std::runtime_error(std::string("Copying the run constant ") + name +
                                 " to the device failed: " + cudaGetErrorString(status));
    }
}
