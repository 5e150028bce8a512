/*
 * Initialises and advances the lattice and checks its state after steps. Each construction path
 * has its own calls, and requireRecord throws std::logic_error when one is used without its
 * record. The full-buffering path runs _initializeSimulation, step_async and step_synchronize; the
 * staged path runs _initializeSimulation2, step_async2 or step_async3, then step_synchronize2 with
 * its five streaming passes. Step launches return without waiting and only advance the time and
 * counters, so errors show up at synchronisation. checkAfterStep, checkTemperatureRange and
 * step_synchronize2 report rather than throw: they print and log, set CommandBuffer::end, and keep
 * the first CUDA error or stop message in device_error or stop_message.
 */
#pragma once
// Initialisation, steps, synchronisation and the swaps of the staged streaming.

#include <cstdint>
#include <cstring>

#include "Controller_construction_impl.h"
#include "physics/kernels/temperature_check.h"
#include "physics/model/constants/positive_weights.h"
#include "physics/model/generics/cell_fault.h"

namespace controller_detail {

// The full-buffering and the staged operations each need their own record.
inline void requireRecord(const void* record, const char* operation)
{
    // A null record means the record of this path was never built for this Controller; the message
    // names the operation.
    if (!record) {
        throw std::logic_error(std::string(operation) +
                               " needs the lattice record of the other Controller construction path");
    }
}

}  // namespace controller_detail

// Reading the last error also resets it. It is called before an initial launch to catch an error
// left by setup, and after it to catch the launch's or the kernel's own; the error is logged at
// info level and the run fails with a generic runtime_error.
template <class TC, class TS, class T4_, int DIM, int k>
void Controller<TC, TS, T4_, DIM, k>::checkInitialization()
{
    const cudaError_t error = cudaGetLastError();
    if (error == cudaSuccess) return;
    log->info("{}", cudaGetErrorString(error));
    log->flush();
    throw std::runtime_error("Failed to initialize simulation");
}

template <class TC, class TS, class T4_, int DIM, int k>
void Controller<TC, TS, T4_, DIM, k>::setInitialConditions()
{
    _initializeSimulation();
}

template <class TC, class TS, class T4_, int DIM, int k>
void Controller<TC, TS, T4_, DIM, k>::setInitialConditions2()
{
    _initializeSimulation2();
}

// Full-buffering start: launches the initial state for 1-D or 2-D, waits for it, and swaps the
// manager's buffers as step_synchronize does after each step.
template <class TC, class TS, class T4_, int DIM, int k>
void Controller<TC, TS, T4_, DIM, k>::_initializeSimulation()
{
    controller_detail::requireRecord(device_pointer, "setInitialConditions");
    checkInitialization();
    if constexpr (DIM == 1) {
        LatticeLaunches1D::init(sim, dim.sim, device_pointer, solver_params);
    } else {
        ArrayLaunches2D<TC, T4_>::init(sim, dim.sim, device_pointer, paramsBuffer);
    }
    cudaDeviceSynchronize();
    checkInitialization();
    manager().swapBuffers();
}

// Staged start on the published record; 1-D reads it as a double4 Variables record with the host
// constants. Each branch ends with its step synchronisation, so the initial state goes through the
// same swaps (and in 2-D the same streaming passes and checks) as a step.
template <class TC, class TS, class T4_, int DIM, int k>
void Controller<TC, TS, T4_, DIM, k>::_initializeSimulation2()
{
    controller_detail::requireRecord(command_buffer->variables, "setInitialConditions2");
    checkInitialization();
    if constexpr (DIM == 1) {
        LatticeLaunches1D::init(sim, dim.sim, static_cast<Variables<double4, double4>*>(command_buffer->variables),
                                *paramsBuffer);
        cudaDeviceSynchronize();
        step_synchronize();
    } else {
        StagedLaunches<TC, T4_>::init(sim, dim.sim, static_cast<Staged*>(command_buffer->variables), paramsBuffer,
                                      command_buffer->config->dynamicWeights);
        cudaDeviceSynchronize();
        step_synchronize2();
    }
    checkInitialization();
}

template <class TC, class TS, class T4_, int DIM, int k>
void Controller<TC, TS, T4_, DIM, k>::step_async()
{
    controller_detail::requireRecord(device_pointer, "step_async");
    if constexpr (DIM == 1) {
        LatticeLaunches1D::step(sim, dim.sim, device_pointer, solver_params, false);
    } else {
        ArrayLaunches2D<TC, T4_>::step(sim, dim.sim, device_pointer, paramsBuffer);
    }
    simulationTime += solver_params.dt;
    ++count;
    // Recomputed from the step count rather than summed, so its rounding does not grow with the
    // number of steps as simulationTime's does.
    simulationTime2 = static_cast<double>(count) * solver_params.dt;
}

// Constant-weight step. In 2-D the staged kernel runs and staged_steps, which the state messages
// quote, counts it; DEBUG_SYMBOLS reaches the kernel in both dimensions.
template <class TC, class TS, class T4_, int DIM, int k>
void Controller<TC, TS, T4_, DIM, k>::step_async2()
{
    controller_detail::requireRecord(DIM == 1 ? static_cast<const void*>(device_pointer) : device_pointer2, "step_async2");
    if constexpr (DIM == 1) {
        LatticeLaunches1D::step(sim, dim.sim, device_pointer, *paramsBuffer, command_buffer->DEBUG_SYMBOLS);
    } else {
        StagedLaunches<TC, T4_>::stepConstantWeights(sim, dim.sim, device_pointer2, paramsBuffer,
                                                     command_buffer->DEBUG_SYMBOLS);
        ++staged_steps;
    }
    simulationTime += solver_params.dt;
}

// Temperature-dependent staged step. The block size is checked again here because construction
// checks it against this kernel's maximum only when the case sets dynamicWeights.
template <class TC, class TS, class T4_, int DIM, int k>
void Controller<TC, TS, T4_, DIM, k>::step_async3()
{
    if constexpr (DIM == 2) {
        controller_detail::requireRecord(device_pointer2, "step_async3");
        using controller_detail::blockThreads;
        using controller_detail::max_dynw_threads;
        if (blockThreads(sim) > max_dynw_threads) {
            throw std::runtime_error(fmt::format(
                "runtime.thread_config gives blocks of {} threads; the temperature-dependent step kernel runs at most {}",
                blockThreads(sim), max_dynw_threads));
        }
        StagedLaunches<TC, T4_>::stepDynamicWeights(sim, dim.sim, device_pointer2, paramsBuffer, command_buffer->mode);
        ++staged_steps;
    }
    simulationTime += solver_params.dt;
}

// Waits for all GPU work, then reads the last error even when the wait succeeded. The init
// statement runs either way, so the error state is reset, and when the wait itself failed, its
// error is the one reported.
template <class TC, class TS, class T4_, int DIM, int k>
void Controller<TC, TS, T4_, DIM, k>::checkAfterStep()
{
    cudaError_t error = cudaDeviceSynchronize();
    if (const cudaError_t last = cudaGetLastError(); error == cudaSuccess) error = last;
    if (error != cudaSuccess) reportDeviceError(error);
}

// Ends the run without throwing: sets CommandBuffer::end, prints every error it is given, and
// keeps only the first in device_error.
template <class TC, class TS, class T4_, int DIM, int k>
void Controller<TC, TS, T4_, DIM, k>::reportDeviceError(cudaError_t error)
{
    command_buffer->end.store(true);
    std::cout << "Cuda Error detected : " << cudaGetErrorString(error) << "\n";
    if (device_error.empty()) device_error = cudaGetErrorString(error);
}

// Ends the run, as reportDeviceError does, for a state the model cannot go on from: prints, logs
// on the Controller's logger and the event logger (each only when present), and keeps the first
// message in stop_message.
template <class TC, class TS, class T4_, int DIM, int k>
void Controller<TC, TS, T4_, DIM, k>::stopRun(const std::string& message)
{
    command_buffer->end.store(true);
    std::cout << message << "\n";
    for (const auto& logger : {log, command_buffer->event_log}) {
        if (!logger) continue;
        logger->error("{}", message);
        logger->flush();
    }
    if (stop_message.empty()) stop_message = message;
}

namespace controller_detail {
// A value or bound in a stop or warning message: as the run's precision holds
// it, in at most 6 significant digits (0.105, not 0.10500000000000001 or
// 0.10499999).
template <class T>
std::string messageNumber(double value)
{
    return fmt::format("{:.6g}", static_cast<double>(static_cast<T>(value)));
}
}  // namespace controller_detail

// Warns about a cell outside the constant-weight model's range, judged from its velocity and
// temperature planes; checkTemperatureRange calls it at most once per Controller, and the run goes
// on.
template <class TC, class TS, class T4_, int DIM, int k>
void Controller<TC, TS, T4_, DIM, k>::warnOutsideRange(int x, int y)
{
    const double ux = static_cast<double>(getVoxelValue(x, y, Pipeline2D::UX_PLANE));
    const double uy = static_cast<double>(getVoxelValue(x, y, Pipeline2D::UY_PLANE));
    const double temperature = static_cast<double>(getVoxelValue(x, y, Pipeline2D::TEMPERATURE_PLANE));
    const std::string where = fmt::format("after step {}: cell ({}, {})", staged_steps, x, y);
    const auto v = controller_detail::messageNumber<T>;
    std::string warning;
    // In the check's own precision; the last word goes to the speed, the one
    // limit the device can round differently (fused multiply-adds).
    switch (Pipeline2D::constantWeightLimit(static_cast<T>(ux), static_cast<T>(uy), static_cast<T>(temperature))) {
    case Pipeline2D::ConstantWeightLimit::Hot:
        warning = fmt::format(
            "{} has the lattice temperature {}, above {:.2f}: hotter than this the constant-weight model's shocks are "
            "more than 3 % off the ideal gas's (speed, state behind); the run goes on",
            where, v(temperature), Pipeline2D::CONSTANT_WEIGHT_T_MAX);
        break;
    case Pipeline2D::ConstantWeightLimit::Cold:
        warning = fmt::format(
            "{} has the lattice temperature {}, below {:.2f}: colder than this the constant-weight model's sound "
            "speed is more than 3 % off the ideal gas's; the run goes on",
            where, v(temperature), Pipeline2D::CONSTANT_WEIGHT_T_MIN);
        break;
    // Every result other than Hot and Cold is reported as the speed limit.
    default:
        warning = fmt::format(
            "{} moves at |u| {} at the lattice temperature {}: beyond |u| + {} sqrt(T) = {} the constant-weight "
            "model's sound speeds reach 3 % off the ideal gas's and more (its pressure across the stream beyond "
            "3.75); the run goes on",
            where, v(std::hypot(ux, uy)), v(temperature), Pipeline2D::CONSTANT_WEIGHT_THERMAL_WIDTHS,
            Pipeline2D::CONSTANT_WEIGHT_REACH);
        break;
    }
    // std::endl flushes, so the warning appears before any later output.
    std::cout << "Warning: " << warning << std::endl;
    for (const auto& logger : {log, command_buffer->event_log}) {
        if (!logger) continue;
        logger->warn("{}", warning);
        logger->flush();
    }
}

// Builds the stop message for a cell that checkTemperatureRange flagged, from its four planes
// classified in the run's precision.
template <class TC, class TS, class T4_, int DIM, int k>
std::string Controller<TC, TS, T4_, DIM, k>::cellStateMessage(int x, int y)
{
    const double values[4] = {
        static_cast<double>(getVoxelValue(x, y, Pipeline2D::DENSITY_PLANE)),
        static_cast<double>(getVoxelValue(x, y, Pipeline2D::UX_PLANE)),
        static_cast<double>(getVoxelValue(x, y, Pipeline2D::UY_PLANE)),
        static_cast<double>(getVoxelValue(x, y, Pipeline2D::TEMPERATURE_PLANE)),
    };
    const char* names[4] = {"density", "velocity", "velocity", "temperature"};
    const std::string where = fmt::format("after step {}: cell ({}, {})", staged_steps, x, y);
    const auto v = controller_detail::messageNumber<T>;
    const std::string state = fmt::format("density {}, velocity ({}, {}), temperature {}", v(values[0]),
                                          v(values[1]), v(values[2]), v(values[3]));
    const bool dynamic_weights = command_buffer->config->dynamicWeights;
    const Pipeline2D::CellFault fault = Pipeline2D::cellFault(static_cast<T>(values[0]), static_cast<T>(values[1]),
                                                              static_cast<T>(values[2]), static_cast<T>(values[3]),
                                                              dynamic_weights);
    // With constant weights, a cell whose values pass cellFault but whose stored multipliers are
    // NaN is taken as a failed equilibrium solve.
    if (fault == Pipeline2D::CellFault::None && !dynamic_weights && storedMultipliersNaN(x, y)) {
        return failedSolveMessage(where, values);
    }
    // find_if names the first non-finite value in the order density, ux, uy, T: density 1, ux NaN,
    // uy 0, T 1 stops at index 1, giving "a NaN velocity".
    if (fault == Pipeline2D::CellFault::NonFinite) {
        const int i = static_cast<int>(std::find_if(values, values + 4, [](double v) { return !std::isfinite(v); }) -
                                       values);
        return fmt::format("Invalid state {} has {} {} ({}); the run stops", where,
                           std::isnan(values[i]) ? "a NaN" : "an infinite", names[i], state);
    }
    if (fault == Pipeline2D::CellFault::NonPositive) {
        // The density is named when it is not positive, even if the temperature is not positive
        // too; otherwise the temperature is named.
        return fmt::format("Invalid state {} has a {} that is not positive ({}); the run stops", where,
                           values[0] > 0.0 ? "temperature" : "density", state);
    }
    // Every remaining case is reported against the range in which every lattice weight is
    // positive.
    return fmt::format("Temperature out of range {} has the lattice temperature {}, outside {:.4f} < T < {:.4f} "
                       "where every lattice weight is positive; the run stops",
                       where, v(values[3]), lattice::POSITIVE_WEIGHTS_T_MIN, lattice::POSITIVE_WEIGHTS_T_MAX);
}

// Reads the device flag word set up by uploadParams and clears it only when set, so each failure
// is reported once and the next one is seen fresh. Returns false when there is no word, or when a
// copy fails, which is reported as a device error.
template <class TC, class TS, class T4_, int DIM, int k>
bool Controller<TC, TS, T4_, DIM, k>::takeFailedSolve()
{
    auto* word = static_cast<unsigned*>(owned_failed_solve.get());
    if (!word) return false;
    unsigned failed = 0;
    cudaError_t status = cudaMemcpy(&failed, word, sizeof failed, cudaMemcpyDeviceToHost);
    if (status == cudaSuccess && failed != 0) {
        const unsigned cleared = 0;
        status = cudaMemcpy(word, &cleared, sizeof cleared, cudaMemcpyHostToDevice);
    }
    if (status != cudaSuccess) {
        reportDeviceError(status);
        return false;
    }
    return failed != 0;
}

// Reads the four half-precision multipliers stored in the cell as one 64-bit pattern and tests it
// with Pipeline2D::storedMultipliersNaN.
template <class TC, class TS, class T4_, int DIM, int k>
bool Controller<TC, TS, T4_, DIM, k>::storedMultipliersNaN(int x, int y)
{
    // The four multipliers' half-precision bits: float plane 0 then plane 1,
    // double one word of plane 0.
    unsigned long long halves = 0;
    if constexpr (sizeof(T) == 4) {
        for (int plane = 0; plane < 2; ++plane) {
            const T word = getVoxelValue(x, y, plane);
            std::uint32_t bits = 0;
            std::memcpy(&bits, &word, sizeof bits);
            // Plane 0's 32 bits fill the low half and plane 1's the high half.
            halves |= static_cast<unsigned long long>(bits) << (32 * plane);
        }
    } else {
        const T word = getVoxelValue(x, y, 0);
        std::memcpy(&halves, &word, sizeof halves);
    }
    return Pipeline2D::storedMultipliersNaN(halves);
}

// Explains a failed equilibrium solve by the lattice limit the cell's state meets. energy is |u|^2
// + 2T: ux 0.3, uy 0.4, T 1 give 0.09 + 0.16 + 2 = 2.25.
template <class TC, class TS, class T4_, int DIM, int k>
std::string Controller<TC, TS, T4_, DIM, k>::failedSolveMessage(const std::string& where, const double (&values)[4])
{
    // In the run's precision, as the cell holds them.
    const auto v = controller_detail::messageNumber<T>;
    const double ux = values[1], uy = values[2], temperature = values[3];
    const double coldest = Pipeline2D::latticeTemperatureFloor(ux, uy);
    const double energy = ux * ux + uy * uy + 2.0 * temperature;
    switch (Pipeline2D::latticeLimit(ux, uy, temperature)) {
    case Pipeline2D::LatticeLimit::Speed:
        return fmt::format("Invalid state {} moves at velocity ({}, {}): a component at or beyond {}, the fastest "
                           "the D2Q49 lattice holds; no equilibrium exists (density {}, temperature {}); the run stops",
                           where, v(ux), v(uy), Pipeline2D::LATTICE_SPEED_LIMIT, v(values[0]), v(temperature));
    case Pipeline2D::LatticeLimit::Energy:
        return fmt::format("Invalid state {} has |u|^2 + 2T = {}, at or above {}, the largest |c|^2 of the D2Q49 "
                           "lattice; no equilibrium exists (density {}, velocity ({}, {}), temperature {}); the run "
                           "stops",
                           where, v(energy), Pipeline2D::LATTICE_ENERGY_LIMIT, v(values[0]), v(ux), v(uy),
                           v(temperature));
    case Pipeline2D::LatticeLimit::Cold:
        return fmt::format("Invalid state {} has the lattice temperature {} at velocity ({}, {}): {} {}, the "
                           "coldest the D2Q49 lattice holds at that velocity; no equilibrium exists (density {}); "
                           "the run stops",
                           where, v(temperature), v(ux), v(uy), temperature < coldest ? "below" : "at", v(coldest),
                           v(values[0]));
    default:
        // Inside the bounds, though perhaps next to one: how far, so that the
        // message shows it.
        return fmt::format("Invalid state {}: its equilibrium solve failed on a state the D2Q49 lattice holds: the "
                           "lattice temperature {} at velocity ({}, {}) lies {:.2g} above {}, the coldest at that "
                           "velocity, and |u|^2 + 2T = {} below {} (density {}); the run stops",
                           where, v(temperature), v(ux), v(uy), temperature - coldest, v(coldest), v(energy),
                           Pipeline2D::LATTICE_ENERGY_LIMIT, v(values[0]));
    }
}

// Runs the staged check kernel and acts on the two cell indices it writes: the first slot leads to
// stopRun with the cell's state, the second to a single warning. A failed copy or launch is
// reported as a device error and ends the check.
template <class TC, class TS, class T4_, int DIM, int k>
void Controller<TC, TS, T4_, DIM, k>::checkTemperatureRange()
{
    if constexpr (DIM == 2) {
        // Before the first step only a failed starting solve calls the check.
        if (!device_pointer2) return;
        // The two-word result buffer is taken on the first call and reused after that; if the
        // allocation fails, the failure is reported and the check skipped.
        if (!owned_check) {
            void* memory = nullptr;
            if (cudaMalloc(&memory, 2 * sizeof(unsigned)) != cudaSuccess) {
                reportDeviceError(cudaGetLastError());
                return;
            }
            owned_check = DeviceMemory(memory, controller_detail::freeDevice);
        }
        auto* first_cell = static_cast<unsigned*>(owned_check.get());
        const unsigned none = Pipeline2D::NO_CELL;
        // Both slots start at NO_CELL, so a slot that still holds it afterwards means no cell was
        // recorded there.
        unsigned found[2] = {none, none};
        cudaError_t status = cudaMemcpy(first_cell, found, sizeof found, cudaMemcpyHostToDevice);
        if (status == cudaSuccess) {
            StagedLaunches<TC, T4_>::checkTemperatures(sim, dim.sim, device_pointer2, paramsBuffer,
                                                       command_buffer->config->dynamicWeights, first_cell);
            status = cudaMemcpy(found, first_cell, sizeof found, cudaMemcpyDeviceToHost);
        }
        if (status == cudaSuccess) status = cudaGetLastError();
        if (status != cudaSuccess) {
            reportDeviceError(status);
            return;
        }
        // Indices run row by row: with nx 200, index 4305 is cell (105, 21). A stop takes
        // precedence and skips the warning.
        if (found[0] != none) {
            stopRun(cellStateMessage(static_cast<int>(found[0] % dim.sim.x), static_cast<int>(found[0] / dim.sim.x)));
            return;
        }
        // warned_range keeps this to one warning per Controller.
        if (found[1] != none && !warned_range) {
            warned_range = true;
            warnOutsideRange(static_cast<int>(found[1] % dim.sim.x), static_cast<int>(found[1] / dim.sim.x));
        }
    }
}

// Completes a staged step: checks it, swaps, runs each streamSync pass with a full wait and a swap
// after it, then swaps the device pointers. A pass's error is picked up by the last-error check
// after all passes and reported, not thrown.
template <class TC, class TS, class T4_, int DIM, int k>
void Controller<TC, TS, T4_, DIM, k>::step_synchronize2()
{
    checkAfterStep();
    if constexpr (DIM == 2) {
        manager().swapBuffers();
        for (int start : controller_detail::stream_batches) {
            StagedLaunches<TC, T4_>::streamSync(sim, dim.sim, device_pointer2, start);
            cudaDeviceSynchronize();
            manager().swapBuffers();
        }
        manager().swapDevicePointers();
        if (const cudaError_t error = cudaGetLastError(); error != cudaSuccess) reportDeviceError(error);
    }
}

// Full-buffering counterpart: swaps, then throws std::runtime_error on any pending error, where
// the staged path reports the error and goes on.
template <class TC, class TS, class T4_, int DIM, int k>
void Controller<TC, TS, T4_, DIM, k>::step_synchronize()
{
    manager().swapBuffers();
    if (cudaGetLastError() != cudaSuccess) throw std::runtime_error("Failed simulation step");
}

// Waits only for the work queued on this Controller's stream.
template <class TC, class TS, class T4_, int DIM, int k>
void Controller<TC, TS, T4_, DIM, k>::synchronize()
{
    cudaStreamSynchronize(stream);
}
