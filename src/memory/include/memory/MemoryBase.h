#pragma once
// The interface through which the Controller owns and drives the lattice memory
// of a run, whatever the buffering scheme.

#include <cstdint>

#include "config/solver_typedefs.h"

class MemoryBase {
public:
    struct Params {
        std::int32_t x = 0;
        std::int32_t y = 0;
        std::int32_t n_fields = 0;  // scalars per cell in a field array
        std::int32_t n_dist = 0;    // scalars per cell in a population array
    };

    virtual ~MemoryBase() = default;

    // GPU address of the lattice record that the kernels receive.
    virtual void* getDevicePointer() = 0;
    // The swap after a kernel step.
    virtual void swapBuffers() = 0;
    // GPU address of the field data that transfers and exports read.
    virtual void* getDeviceFieldData() = 0;
    // Host address of the field data that transfers write.
    virtual void* getHostFieldData() = 0;
    // The second swap of a step (the staged scheme's field exchange).
    virtual void swapDevicePointers() = 0;

    Params params;
    initMode mode = Device;
    std::int32_t logging_level = 0;
    std::uint64_t field_size = 0;  // elements of one field array
    std::uint64_t dist_size = 0;   // elements of one population array
    std::uint64_t alloc_stack_device = 0;
    std::uint64_t alloc_stack_host = 0;
    bool initialized = false;
    bool loaded = false;
};
