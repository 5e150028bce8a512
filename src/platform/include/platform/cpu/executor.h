#pragma once
// The CPU grid executor behind platform::launch. Blocks run in parallel on the
// workers (OpenMP); the threads of a block run in order on one worker. A block
// whose threads reach __syncthreads runs them as fibers, so the barrier holds
// exactly. Nothing depends on which worker runs which block, so results are
// bit-identical for any worker count.

#include <tuple>
#include <type_traits>
#include <utility>

#include "platform/cpu/vector_types.h"

namespace platform {
namespace cpu {

using ThreadBody = void (*)(const void* launch);

// Runs body(launch) once per thread of the grid. Invalid shapes leave
// cudaErrorInvalidConfiguration; a trap or failed device assertion ends the
// launch and leaves a sticky error.
void run_grid(dim3 grid, dim3 block, ThreadBody body, const void* launch);

// Whether a grid and block shape is one a GPU would launch.
bool valid_shape(dim3 grid, dim3 block);

// Number of workers that run blocks; 0 restores all cores.
void set_workers(int count);
int workers();

// Converts the arguments once to the kernel's parameter types (every device
// thread gets its own copy, as on a GPU) and hands the kernel to a runner.
template <typename Runner, typename... Params, typename... Args>
inline void launch_with(Runner run, void (*kernel)(Params...), dim3 grid, dim3 block, Args&&... args)
{
    using Tuple = std::tuple<std::decay_t<Params>...>;
    struct Launch {
        void (*kernel)(Params...);
        Tuple params;
    };
    const Launch l{kernel, Tuple(std::forward<Args>(args)...)};
    run(grid, block, [](const void* p) {
        const Launch& self = *static_cast<const Launch*>(p);
        std::apply(self.kernel, self.params);
    }, &l);
}

}  // namespace cpu

template <typename... Params, typename... Args>
inline void launch(void (*kernel)(Params...), dim3 grid, dim3 block, Args&&... args)
{
    cpu::launch_with(cpu::run_grid, kernel, grid, block, std::forward<Args>(args)...);
}

}  // namespace platform

#include <stdexcept>

#include "platform/cpu/runtime_api.h"

namespace platform::cpu {

// Raised by a trap or a failed device assertion. Inside a launch the executor
// turns it into the launch's sticky error; outside one it reaches the caller.
class DeviceTrap : public std::runtime_error {
public:
    DeviceTrap(cudaError_t code, const char* what) : std::runtime_error(what), code_(code) {}
    cudaError_t code() const { return code_; }

private:
    cudaError_t code_;
};

// Seconds spent running kernels since the process started.
double kernel_busy_seconds();

// Records an error that ends the context until cudaDeviceReset.
void set_sticky_error(cudaError_t error);
// Records a launch error that the next cudaGetLastError returns and clears.
void set_last_error(cudaError_t error);
cudaError_t sticky_error();

}  // namespace platform::cpu
