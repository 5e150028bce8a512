/*
 * Builds the Controller of one run and holds the helpers its other parts share. Both constructors
 * start with bind, which takes the settings, lattice extents, launch shape and run constants from
 * the CommandBuffer and checks the lattice. Both end by publishing the memory manager's GPU record
 * in CommandBuffer::variables and in published. The two-argument constructor prepares the staged
 * 2-D path (block-size check, run constants on the GPU, stream, CompressedMemoryManager with its
 * edge snapshot buffer), and in 1-D it stops after binding; the three-argument one prepares the
 * full-buffering path with a MemoryManager. GPU allocations and the stream are kept in owning
 * members whose deleters are freeDevice and destroyStream.
 */
#pragma once
// Construction of the Controller and the helpers its other parts share;
// included, with the other Controller_*_impl.h parts, by the per-instance files only.

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <stdexcept>
#include <type_traits>

#include "config/CommandBuffer.h"
#include "config/Config.h"
#include "config/Log.h"
#include "config/SettingsConfig.h"
#include "driver/Controller.h"
#include "driver/field_export.h"
#include "memory/CompressedMemoryManager.h"
#include "memory/MemoryManager.h"
#include "memory/allocateBuffer.h"
#include "physics/kernels/step_block.h"
#include "physics/model/constants/device_constants.h"
#include "physics/model/boundaries/edge_snapshot.h"
#include "platform/device.h"
#include "kernel_launches.h"
#include "lattice_check.h"

namespace controller_detail {

// table_width is the width of the precision table's centred title and of its separator line; each
// row pads its name to name_width and its value to value_width.
inline constexpr int table_width = 65;
inline constexpr int name_width = 30;
inline constexpr int value_width = 35;
// The staged step kernels give each of the 49 velocities a thread of the block
// when they fill their shared pointer tables; the temperature-dependent kernel
// holds per-thread weights in shared rows of 128 entries.
inline constexpr unsigned min_step_threads = Pipeline2D::STEP_MIN_BLOCK_THREADS;
inline constexpr unsigned max_dynw_threads = Pipeline2D::DYNAMIC_WEIGHTS_MAX_BLOCK_THREADS;
// The start values of the five streamSync passes that step_synchronize2 runs after each staged
// step, with a buffer swap after every pass.
inline constexpr int stream_batches[] = {9, 17, 25, 33, 41};

// Deleters for the owning handles; the status these calls return is dropped.
inline void freeDevice(void* memory) { cudaFree(memory); }
inline void destroyStream(cudaStream_t stream) { cudaStreamDestroy(stream); }

// Threads in one block of a launch shape, e.g. 16 x 16 x 1 gives 256.
inline unsigned blockThreads(const LaunchConfig& shape)
{
    return shape.thread.x * shape.thread.y * shape.thread.z;
}

}  // namespace controller_detail

// Takes the run's settings, extents, launch shape and constants from `cb`, then checks the lattice
// for DIM and, for the full-buffering path only, the population arrays. solver_conf is set before
// getLaunchConfig because the shape comes from its sim_threads. A failed check is logged when a
// logger exists and rethrown unchanged; the members assigned before it stay set.
template <class TC, class TS, class T4_, int DIM, int k>
void Controller<TC, TS, T4_, DIM, k>::bind(CommandBuffer* cb, bool population_arrays)
{
    if (!cb || !cb->config || !cb->settings) throw std::runtime_error("Controller command buffer not bound");
    solver_conf = cb->settings;
    dim = cb->config->dims;
    sim = getLaunchConfig(dim.sim, solver_conf->sim_threads);
    solver_params = cb->config->params;
    try {
        checkRunLattice(*cb->config, DIM);
        if (population_arrays) checkPopulationArrays(*solver_conf, DIM);
    } catch (const std::runtime_error& e) {
        if (log) {
            log->error("{}", e.what());
            log->flush();
        }
        throw;
    }
}

// The three limits are tried in order and only the first one broken is reported: the step kernel's
// minimum, the temperature-dependent kernel's maximum (only with dynamicWeights), then the most
// the kernel for this weights mode and compute precision (double or not) can launch. The message
// names runtime.thread_config, the block size and the lattice; it is logged and thrown.
template <class TC, class TS, class T4_, int DIM, int k>
void Controller<TC, TS, T4_, DIM, k>::checkThreadBlock() const
{
    using namespace controller_detail;
    const unsigned threads = blockThreads(sim);
    const dim3 t = solver_conf->sim_threads;
    std::string problem;
    if (threads < min_step_threads) {
        problem = fmt::format("the step kernel needs at least {} threads per block", min_step_threads);
    } else if (command_buffer->config->dynamicWeights && threads > max_dynw_threads) {
        problem = fmt::format("the temperature-dependent step kernel runs at most {} threads per block",
                              max_dynw_threads);
    } else if (const unsigned launchable = Pipeline2D::stepKernelMaxBlockThreads(
                   command_buffer->config->dynamicWeights, std::is_same_v<TC, double>);
               threads > launchable) {
        problem = fmt::format("the step kernel cannot launch more than {} threads per block (its registers a "
                              "thread fill the register file)",
                              launchable);
    }
    if (problem.empty()) return;
    const std::string message = fmt::format(
        "runtime.thread_config ({} x {} x {}) gives blocks of {} threads on the {} x {} lattice, but {}", t.x, t.y,
        t.z, threads, dim.sim.x, dim.sim.y, problem);
    log->error("{}", message);
    log->flush();
    throw std::runtime_error(message);
}

// Places the run constants on the GPU: the variables array, a zeroed unsigned word (failed_solve,
// which takeFailedSolve reads and clears), then a SolverParams copy whose var and failed_solve
// point at those two, while solver_params keeps its own pointers. Each step runs only while the
// previous one succeeded, so status holds the first failure.
template <class TC, class TS, class T4_, int DIM, int k>
void Controller<TC, TS, T4_, DIM, k>::uploadParams()
{
    using controller_detail::freeDevice;
    SolverParams copy = solver_params;
    void* var = nullptr;
    void* params = nullptr;
    cudaError_t status = cudaMalloc(&var, sizeof(copy.variables));
    // A failed cudaMalloc leaves the owner holding null, so its deleter never receives a pointer
    // that was not allocated.
    owned_variables = DeviceMemory(status == cudaSuccess ? var : nullptr, freeDevice);
    if (status == cudaSuccess) status = cudaMemcpy(var, copy.variables, sizeof(copy.variables), cudaMemcpyHostToDevice);
    copy.var = static_cast<double*>(var);
    void* failed = nullptr;
    if (status == cudaSuccess) {
        status = cudaMalloc(&failed, sizeof(unsigned));
        owned_failed_solve = DeviceMemory(status == cudaSuccess ? failed : nullptr, freeDevice);
    }
    if (status == cudaSuccess) status = cudaMemset(failed, 0, sizeof(unsigned));
    copy.failed_solve = static_cast<unsigned*>(failed);
    if (status == cudaSuccess) {
        status = cudaMalloc(&params, sizeof(SolverParams));
        owned_params = DeviceMemory(status == cudaSuccess ? params : nullptr, freeDevice);
    }
    if (status == cudaSuccess) status = cudaMemcpy(params, &copy, sizeof(SolverParams), cudaMemcpyHostToDevice);
    // cudaGetLastError resets the runtime's last error, so a later check such as
    // checkInitialization does not report this failure again; paramsBuffer stays unset.
    if (status != cudaSuccess) {
        cudaGetLastError();
        throw std::runtime_error(fmt::format("Uploading the run constants failed: {}", cudaGetErrorString(status)));
    }
    paramsBuffer = static_cast<SolverParams*>(params);
}

// A failed creation is not reported: stream and owned_stream keep the values they had.
template <class TC, class TS, class T4_, int DIM, int k>
void Controller<TC, TS, T4_, DIM, k>::createStream()
{
    cudaStream_t created = nullptr;
    if (cudaStreamCreate(&created) == cudaSuccess) {
        stream = created;
        owned_stream = Stream(created, controller_detail::destroyStream);
    }
}

// Clears CommandBuffer::variables only while it still holds the record this Controller published,
// so a record published meanwhile by another Controller is left in place.
template <class TC, class TS, class T4_, int DIM, int k>
Controller<TC, TS, T4_, DIM, k>::~Controller()
{
    if (command_buffer && published && command_buffer->variables == published) command_buffer->variables = nullptr;
}

// Prints a table of type names: DRAM for the stored four-wide type, Register and Compute both for
// the compute type. set_pattern("%v") stays in effect, so this logger prints bare messages from
// here on; separator keeps the dashed line.
template <class TC, class TS, class T4_, int DIM, int k>
void Controller<TC, TS, T4_, DIM, k>::logPrecisions()
{
    using namespace controller_detail;
    log->set_pattern("%v");
    separator = std::string(table_width, '-');
    const auto row = [&](const char* name, const char* value) {
        log->info("| {:<{}} | {:>{}} |", name, name_width, value, value_width);
    };
    log->info("");
    log->info("{:^{}}", "Floating Point Precisions", table_width);
    log->info("{}", separator);
    row("DRAM", TypeName<T4_>::value);
    row("Register", TypeName<TC>::value);
    row("Compute", TypeName<TC>::value);
    log->info("{}", separator);
    log->info("");
}

// Builds the staged memory, allocates its edge snapshot buffer, records the field sizes in scalars
// and publishes the GPU record.
template <class TC, class TS, class T4_, int DIM, int k>
void Controller<TC, TS, T4_, DIM, k>::createStagedMemory()
{
    auto manager = std::make_unique<CompressedMemoryManager<TC, T4_, 49, 8>>(*command_buffer);
    // The start-of-step copies of the edge lines live in the first staging slot
    // the scheme leaves free; the manager releases it with the rest.
    Buffer<T4_>& snapshot = Pipeline2D::edgeSnapshotBuffer(manager->deviceVariables);
    snapshot.type = solver_conf->buffer_types[3];
    const std::uint64_t scalars = static_cast<std::uint64_t>(Pipeline2D::edgeSnapshotScalars(dim.sim, 49));
    // The snapshot size is counted in four-wide elements, rounded up: 10 scalars take (10 + 3) / 4
    // = 3.
    allocateBuffer((scalars + 3) / 4, snapshot);
    // Sizes in scalars of the compute type, from the byte sizes: bytes / sizeof(TC).
    device_field_elements = manager->deviceVariables.fields.size / sizeof(TC);
    host_field_elements = manager->hostVariables.fields.size / sizeof(TC);
    memManager = std::move(manager);
    // Two calls: the field exchanges cancel and the record reaches the GPU.
    device_pointer2 = static_cast<Staged*>(memManager->getDevicePointer());
    // The same pointer goes to the CommandBuffer and to published, which the destructor compares
    // before clearing it.
    command_buffer->variables = published = memManager->getDevicePointer();
}

// Staged-path construction. The block shape is checked before any GPU memory is taken; the
// constants, precision table, stream and staged memory follow in that order.
template <class TC, class TS, class T4_, int DIM, int k>
Controller<TC, TS, T4_, DIM, k>::Controller(CommandBuffer* cb, std::shared_ptr<spdlog::logger> log_) : log(std::move(log_))
{
    bind(cb, false);
    // Set before checkThreadBlock, which reads the case's dynamicWeights through it.
    command_buffer = cb;
    // A 1-D Controller built here has no memory: manager() throws std::logic_error, and the record
    // checks of step_async and step_async2 throw for it.
    if constexpr (DIM == 1) {
        return;  // the 1-D runs take the full-buffering path
    } else {
        checkThreadBlock();
        uploadParams();
        Logs cuda_log(solver_conf->log_path + "cuda.log");
        logPrecisions();
        createStream();
        createStagedMemory();
    }
}

// Full-buffering construction, for 1-D and 2-D: bind also checks the population arrays, and no
// block-size check is made.
template <class TC, class TS, class T4_, int DIM, int k>
Controller<TC, TS, T4_, DIM, k>::Controller(CommandBuffer* cb, std::shared_ptr<spdlog::logger> log_, bool)
    : log(std::move(log_))
{
    bind(cb, true);
    if constexpr (DIM == 1) {
        // The 1-D kernels take the run constants by value; the host copy serves.
        paramsBuffer = &cb->config->params;
    } else {
        uploadParams();  // the 2-D kernels read them from the GPU
    }
    command_buffer = cb;
    Logs cuda_log(solver_conf->log_path + "cuda.log");
    logPrecisions();
    createStream();
    auto manager = std::make_unique<MemoryManager<TC, T4_>>(dim.sim, solver_conf);
    // Field sizes are counted in compute-type scalars here too.
    device_field_elements = manager->DeviceFields.size / sizeof(TC);
    host_field_elements = manager->HostFields.size / sizeof(TC);
    memManager = std::move(manager);
    device_pointer = static_cast<Variables<T4_, T4_>*>(memManager->getDevicePointer());
    if (!device_pointer) {
        // Host and Experimental modes build no GPU record: no kernel could run.
        const std::string message = fmt::format(
            "memory.mode {} builds no lattice record on the GPU; the solver needs Device or Shared",
            static_cast<int>(solver_conf->mode));
        log->error("{}", message);
        log->flush();
        throw std::runtime_error(message);
    }
    command_buffer->variables = published = memManager->getDevicePointer();
}

// Throws std::logic_error when no memory was built, as for a 1-D Controller from the two-argument
// constructor.
template <class TC, class TS, class T4_, int DIM, int k>
MemoryBase& Controller<TC, TS, T4_, DIM, k>::manager()
{
    if (!memManager) throw std::logic_error("This Controller was built without lattice memory");
    return *memManager;
}
