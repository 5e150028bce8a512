/*
 * Drives a Controller from the frame loop. Initialization creates and owns the Controller, the
 * update variants advance it by one or more steps per frame and write elapsed simulated time into
 * the shared solverTime, and the other methods forward field reads, plots and exports to it. State
 * shared with the user interface lives in the CommandBuffer (execute, runs_per_frame, step_id,
 * end, verbose_output) and is read as each frame runs. An initialize method must run before
 * anything that calls ctl(), which throws otherwise, whereas deviceError and stopMessage return
 * empty strings when there is no controller.
 */
#pragma once
// Member definitions of Solver; included by the per-instance files only.

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <cmath>
#include <iostream>
#include <stdexcept>

#include "config/CommandBuffer.h"
#include "config/Config.h"
#include "config/SettingsConfig.h"
#include "config/logger.h"
#include "driver/Solver.h"
#include "driver/StaticProbe.h"
#include "platform/device.h"

namespace solver_detail {

inline long long microsecondsBetween(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    // Whole microseconds from a to b, truncated toward zero.
    return std::chrono::duration_cast<std::chrono::microseconds>(b - a).count();
}

}  // namespace solver_detail

template <class TC, class TS, class T4, int DIM, int k>
Solver<TC, TS, T4, DIM, k>::Solver(CommandBuffer* command_buffer_)
    : SolverBase(command_buffer_), command_buffer(command_buffer_)
{
}

template <class TC, class TS, class T4, int DIM, int k>
Solver<TC, TS, T4, DIM, k>::~Solver() = default;

template <class TC, class TS, class T4, int DIM, int k>
typename Solver<TC, TS, T4, DIM, k>::ControllerType& Solver<TC, TS, T4, DIM, k>::ctl()
{
    if (!controller) throw std::runtime_error("The solver has no Controller: initialize_default() has not run");
    return *controller;
}

template <class TC, class TS, class T4, int DIM, int k>
void Solver<TC, TS, T4, DIM, k>::initialize_default()
{
    auto log = make_file_logger("solverLog11", command_buffer->settings->solver_log, true);
    // One-dimensional controllers get the extra true constructor argument and two-dimensional ones
    // do not; both then use setInitialConditions2.
    if constexpr (DIM == 1) {
        owned_controller = std::make_unique<ControllerType>(command_buffer, log, true);
    } else {
        owned_controller = std::make_unique<ControllerType>(command_buffer, log);
    }
    controller = owned_controller.get();
    controller->setInitialConditions2();
}

template <class TC, class TS, class T4, int DIM, int k>
void Solver<TC, TS, T4, DIM, k>::initialize()
{
    auto log = make_file_logger("solverLog11", command_buffer->settings->solver_log, true);
    // Passes true whatever DIM is, and uses setInitialConditions rather than the 2 variant.
    owned_controller = std::make_unique<ControllerType>(command_buffer, log, true);
    controller = owned_controller.get();
    controller->setInitialConditions();
}

template <class TC, class TS, class T4, int DIM, int k>
void Solver<TC, TS, T4, DIM, k>::printTiming(long long kernel_us, long long sync_us) const
{
    // Both times are whole microseconds, so cells per microsecond is the MLUPS figure.
    const dim3 sim = command_buffer->config->dims.sim;
    // The 1e-7 added to the kernel time keeps the division finite when the kernel took under a
    // microsecond. Example: 1000×500 cells in 250 us gives 2000.
    const unsigned cells = sim.x * sim.y;
    const double kernel = static_cast<double>(kernel_us);
    std::cout << fmt::format(" | kernel time: {:>6.2f} us | sync time {:>10.2f} us | MLUP theoretical {:>8.2f}|\n",
                             kernel, static_cast<double>(sync_us), cells / (1e-7 + kernel));
}

template <class TC, class TS, class T4, int DIM, int k>
void Solver<TC, TS, T4, DIM, k>::update2()
{
    using clock = std::chrono::steady_clock;
    if constexpr (DIM == 1) {
        // The one-dimensional path runs exactly one step per frame. It synchronizes the device
        // before reading simulationTime2, serves static probes on odd step ids only, and sets end
        // once solverTime passes end_of_1d_run_us.
        if (!command_buffer->execute) return;
        ControllerType& c = ctl();
        c.step_async();
        cudaDeviceSynchronize();
        *solverTime = 1e6 * (c.simulationTime2 - start_time);
        if (command_buffer->step_id % 2 != 0) serveStaticProbes();
        c.step_synchronize();
        if (*solverTime > end_of_1d_run_us) command_buffer->end.store(true);
        ++command_buffer->step_id;
    } else {
        if (!command_buffer->execute) return;
        ControllerType& c = ctl();
        // Read once: the user interface may change it while the frame runs.
        const std::int64_t runs = command_buffer->runs_per_frame.load();
        for (std::int64_t i = 0; i < runs; ++i) {
            // A solve of the start or of the last step that failed ends the
            // frame: the check below then finds its cell with the moments it
            // failed on, which the next step would turn into NaN.
            if (c.takeFailedSolve()) break;
            const auto t0 = clock::now();
            c.step_async2();
            // t0 to t1 spans the launch up to this device sync, and t1 to t2 spans
            // step_synchronize2 and the time update.
            cudaDeviceSynchronize();
            const auto t1 = clock::now();
            c.step_synchronize2();
            *solverTime = 1e6 * (c.simulationTime - start_time);
            const auto t2 = clock::now();
            // Timing is printed for the first step of a frame only.
            if (i == 0 && command_buffer->verbose_output.load()) {
                printTiming(solver_detail::microsecondsBetween(t0, t1), solver_detail::microsecondsBetween(t1, t2));
            }
            ++command_buffer->step_id;
            // A device error ends the run; the remaining steps of the frame would only repeat it.
            if (!c.deviceError().empty()) break;
        }
        // The temperature check runs once per frame, and only without a device error or stop
        // message, including when a failed solve ended the loop early.
        if (c.deviceError().empty() && c.stopMessage().empty()) c.checkTemperatureRange();
    }
}

template <class TC, class TS, class T4, int DIM, int k>
void Solver<TC, TS, T4, DIM, k>::update3()
{
    // Same loop as the two-dimensional path of update2, but with step_async3, no explicit device
    // sync, no timing and no failed-solve check.
    if (!command_buffer->execute) return;
    ControllerType& c = ctl();
    const std::int64_t runs = command_buffer->runs_per_frame.load();
    for (std::int64_t i = 0; i < runs; ++i) {
        c.step_async3();
        c.step_synchronize2();
        *solverTime = 1e6 * (c.simulationTime - start_time);
        ++command_buffer->step_id;
        if (!c.deviceError().empty()) break;
    }
    if (c.deviceError().empty() && c.stopMessage().empty()) c.checkTemperatureRange();
}

template <class TC, class TS, class T4, int DIM, int k>
void Solver<TC, TS, T4, DIM, k>::update()
{
    ControllerType& c = ctl();
    const dim3 sim = command_buffer->config->dims.sim;
    const std::int64_t runs = command_buffer->runs_per_frame.load();
    for (std::int64_t i = 0; i < runs; ++i) {
        c.step_async();
        c.step_synchronize();
        // Unlike update2 this ignores execute. Example: sim.x 400, noseX 0.25 gives x = 99 on the
        // middle row of plane 2. An out-of-range address also reads back as NaN, which sets end
        // the same way; the remaining steps of the frame still run.
        const int x = static_cast<int>(sim.x * command_buffer->config->params.noseX - 1);
        const TC value = c.getVoxelValue(x, static_cast<int>(sim.y / 2), 2);
        if (std::isnan(value)) {
            command_buffer->end.store(true);
            std::cout << "Invalid value encountered at the nose\n";
        }
    }
}

template <class TC, class TS, class T4, int DIM, int k>
void Solver<TC, TS, T4, DIM, k>::serveStaticProbes()
{
    ControllerType& c = ctl();
    for (const auto& probe : command_buffer->static_probes) {
        StaticProbe sample(*probe);  // appends to the probe's file, closed again at the end of the pass
        // Each probe's address is used as the column on row 0 of planes 0 to 3, and each value is
        // a separate one-element device copy.
        const int x = static_cast<int>(sample.address);
        sample.density = static_cast<double>(c.getVoxelValue(x, 0, 0));
        sample.vx = static_cast<double>(c.getVoxelValue(x, 0, 1));
        sample.temp = static_cast<double>(c.getVoxelValue(x, 0, 2));
        sample.pressure = static_cast<double>(c.getVoxelValue(x, 0, 3));
        sample.time = *solverTime;
        sample.log_value();
    }
}

template <class TC, class TS, class T4, int DIM, int k>
void Solver<TC, TS, T4, DIM, k>::finalize()
{
    command_buffer->end.store(true);
}

template <class TC, class TS, class T4, int DIM, int k>
void Solver<TC, TS, T4, DIM, k>::exportFields()
{
    ControllerType& c = ctl();
    // Fills the host buffer first because the VTK export reads the host copy; the HDF5 export
    // reads the device directly.
    c.getField(0);
    c.exportAsHDF5("../Logs/outputhd");
    c.exportAsVTK("../Logs/outputGeneric");
}

template <class TC, class TS, class T4, int DIM, int k>
void Solver<TC, TS, T4, DIM, k>::exportFields(std::string name)
{
    ctl().exportAsHDF5(std::move(name));
}

template <class TC, class TS, class T4, int DIM, int k>
void Solver<TC, TS, T4, DIM, k>::dispatchUpdate()
{
    ctl().step_async();
}

template <class TC, class TS, class T4, int DIM, int k>
void Solver<TC, TS, T4, DIM, k>::sync()
{
    ctl().step_synchronize();
}

template <class TC, class TS, class T4, int DIM, int k>
void Solver<TC, TS, T4, DIM, k>::get_field_buffer()
{
    ctl().getFields();
}

template <class TC, class TS, class T4, int DIM, int k>
void Solver<TC, TS, T4, DIM, k>::getField(int id, std::string name)
{
    ctl().getField(id);
    ctl().exportAsVTK(std::move(name));
}

template <class TC, class TS, class T4, int DIM, int k>
void Solver<TC, TS, T4, DIM, k>::getFieldPlot(int id)
{
    ctl().getFieldPlot(id);
}

template <class TC, class TS, class T4, int DIM, int k>
void Solver<TC, TS, T4, DIM, k>::updateRequest()
{
    ctl().getFieldPlot(0);
}

template <class TC, class TS, class T4, int DIM, int k>
double Solver<TC, TS, T4, DIM, k>::getVoxelValue(long long address)
{
    return static_cast<double>(ctl().getVoxelValue(address));
}

template <class TC, class TS, class T4, int DIM, int k>
double Solver<TC, TS, T4, DIM, k>::getSolverTime()
{
    return *solverTime;
}

template <class TC, class TS, class T4, int DIM, int k>
double Solver<TC, TS, T4, DIM, k>::requestDataAt(double x, double y)
{
    // Coordinates are fractions of the grid on plane 0; 0, 1, values outside that range and NaN
    // all return 0.0. Example: a 200×100 grid at (0.5, 0.25) gives column 100, row 25, address
    // 5100.
    if (!(x > 0.0 && x < 1.0 && y > 0.0 && y < 1.0)) return 0.0;
    const dim3 sim = ctl().dim.sim;
    const long long column = static_cast<long long>(sim.x * x);
    const long long row = static_cast<long long>(sim.y * y);
    return getVoxelValue(column + row * static_cast<long long>(sim.x));
}

template <class TC, class TS, class T4, int DIM, int k>
std::string Solver<TC, TS, T4, DIM, k>::deviceError()
{
    return controller ? controller->deviceError() : std::string();
}

template <class TC, class TS, class T4, int DIM, int k>
std::string Solver<TC, TS, T4, DIM, k>::stopMessage()
{
    return controller ? controller->stopMessage() : std::string();
}
