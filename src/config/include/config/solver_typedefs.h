#pragma once
// Records and enumerations shared by every part of the solver: the words of the
// configuration files as enumerators, typed device arrays, the two lattice
// records and the run constants handed to the kernels.
//
// Included by device code: depends only on the device platform and the
// standard library.

#include <cstdint>
// Before the device layer: the CPU layer's __noinline__ macro breaks
// libstdc++'s shared_ptr header when that header comes after it.
#include <memory>

#include "platform/device.h"

enum SolverType : int { Solver1D = 0, Solver2D = 1, Solver3D = 2 };

// Which buffers a memory manager creates (settings `memory.mode`).
enum initMode : int { Device = 0, Host = 1, Shared = 2, Experimental = 3 };

enum renderProvider : int { GLFW = 0, EGL = 1, DIRECT = 2 };

enum precisionMode : int {
    float32_4 = 0,
    double64_4_16a = 1,
    double64_4_32a = 2,
    float_16 = 3,
    float_32 = 4,
    float_64 = 5,
};

// How a Buffer was allocated.
enum memoryType : int { HostPinned = 0, HostGeneric = 1, DevicePure = 2, DeviceAsync = 3 };

enum bufferingType : int { full = 0, compressed = 1 };

// Index into SettingsConfig::precision_modes.
enum MemorySections : int { DRAMType = 0, RegisterType = 1, ComputeType = 2 };

enum OS : int { windows = 0, linux_os = 1, apple = 2 };

// One typed array. The record does not own the memory: the memory manager
// that allocated it releases it. `size` is the length in bytes.
template <typename T>
struct Buffer {
    T* data = nullptr;
    std::uint64_t size = 0;
    memoryType type = HostPinned;
};

template <typename T>
struct Vec2 {
    T x{};
    T y{};
};

// Population-array lattice record: populations of this step and the next,
// and the field planes of this step and the next.
template <typename D4, typename F4 = D4>
struct Variables {
    Buffer<D4> dist;
    Buffer<D4> distBuffer;
    Buffer<F4> fields;
    Buffer<F4> fieldBuffer;
};

// Staged lattice record of the two-population Q-velocity model.
// dist[0..Q) hold the mass/momentum population, dist[Q..2Q) the energy
// population. Only distBuffer[0..2K) are used: K staging planes per population.
template <typename T4, int Q, int K>
struct SystemVariables {
    static_assert(Q > 0 && K > 0 && K <= Q, "the staging planes of a population cannot outnumber its velocities");
    static constexpr int velocities = Q;
    static constexpr int staging_planes = K;

    Buffer<T4> dist[2 * Q];
    Buffer<T4> distBuffer[2 * Q];
    Buffer<T4> fields;
    Buffer<T4> fieldBuffer;
    // Cell kind in bits 29-31, index into `normals` in bits 0-23 (0xFFFFFF: none).
    Buffer<int> boundary_mask;
    Buffer<Vec2<float>> normals;
};

// Run constants of the kernels. Every field that no case reader sets starts at
// zero, so a kernel never sees an indeterminate value.
struct SolverParams {
    double variables[8] = {};  // indexed by GasProperties (physics_typedefs.h)
    double* var = nullptr;     // device copy of `variables`
    // Device word the constant-weight kernels set to 1 when a cell's
    // equilibrium solve ends in NaN multipliers (nullptr: not kept).
    unsigned int* failed_solve = nullptr;
    double lattice_constant = 0.0;
    double dt = 0.0;
    double dx = 0.0;
    double beta = 0.0;
    double bc_scale = 1.0;
    std::int32_t boundary_px_id = 0;
    std::int32_t boundary_py_id = 0;
    std::int64_t N_PROBE = 0;
    std::int64_t N_PROBE_STATIC = 0;
    std::int64_t N_PULSE = 0;
    std::int64_t CENTER = 0;
    std::int64_t N = 0;
    double sigma = 0.0;
    double A = 0.0;
    double cv = 0.0;
    std::int64_t location = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
    double P_RATIO = 0.0;
    double T_RATIO = 0.0;
    double trigger = 0.0;
    double trigger2 = 0.0;
    double trigger3 = 0.0;
    double noseX = 0.0;
    double noseY = 0.0;
    bool riemann = false;
    bool builtin = false;
};

// Window or raster extent (`screen`, pixels) and lattice extent (`sim`, cells).
struct Dimensions {
    dim3 screen{1, 1, 1};
    dim3 sim{1, 1, 1};
};
