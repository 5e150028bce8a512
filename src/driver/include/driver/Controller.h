#pragma once
// The GPU driver of one run: copies the run constants to the GPU, creates the
// memory manager that owns the lattice, launches the initialisation and step
// kernels, synchronises, performs the swaps of the staged streaming, and copies
// values, field blocks and plot requests back to the host.
//
// Instances: <double, double, double4, 1, 7> (D1Q7, full buffering) and
// <float, float, float4, 2, 8>, <double, double, double4, 2, 8> (D2Q49 with
// eight staging planes).

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

#include "config/LaunchConfig.h"
#include "config/solver_typedefs.h"
#include "memory/MemoryBase.h"

class CommandBuffer;
class SettingsConfig;
namespace spdlog {
class logger;
}

template <class X>
struct TypeName;
template <>
struct TypeName<float> {
    static constexpr const char* value = "float";
};
template <>
struct TypeName<float4> {
    static constexpr const char* value = "float4";
};
template <>
struct TypeName<double> {
    static constexpr const char* value = "double";
};
template <>
struct TypeName<double4> {
    static constexpr const char* value = "double4_32a";
};

template <class fpcompute, class fpstore, class fusedType, int DIM, int k>
class Controller {
public:
    using T = fpcompute;
    using T4 = fusedType;
    using Staged = SystemVariables<fusedType, 49, 8>;

    // Staged path (2-D). Throws std::runtime_error "Controller command buffer
    // not bound" without a case or settings, and a message naming
    // runtime.thread_config when the step kernel cannot run the thread block.
    Controller(CommandBuffer* cb, std::shared_ptr<spdlog::logger> log);
    // Full-buffering path (the 1-D runs, and the 2-D population arrays).
    // Refuses settings whose lattice.distributions or lattice.fields leave the
    // arrays smaller than its kernels address, before anything is allocated.
    Controller(CommandBuffer* cb, std::shared_ptr<spdlog::logger> log, bool);
    // Releases the lattice memory, the GPU copy of the run constants and the
    // stream, and withdraws the record published in CommandBuffer::variables.
    ~Controller();
    Controller(const Controller&) = delete;
    Controller& operator=(const Controller&) = delete;

    void setInitialConditions();
    void setInitialConditions2();

    void step_async();
    void step_async2();
    void step_async3();
    void step_synchronize();
    void step_synchronize2();
    void synchronize();
    void handleEvents() {}
    void getFieldsAsync() {}

    // One element of the device field data; NaN when the address lies outside it
    // or the copy fails.
    T _callTransfer(long long index);
    // `size` elements from element `offset` of the device field data to the
    // start of the host field data. Throws "Transfer failed" when the range
    // leaves either buffer or the copy fails.
    void _callTransfer(long long offset, long long size);
    void _callTransfer();
    T getVoxelValue(long long address);
    T getVoxelValue(int x, int y, long long plane);
    // Eight planes from plane `id` to the host field data, clipped to the data.
    void getField(int id);
    void getFields();
    // Copies the plot request into its host buffer (at most its capacity and at
    // most the elements up to the end of the field data) and returns the buffer.
    void* getFieldPlot(int);

    // Throw std::runtime_error (logged with the path first) when the file cannot
    // be written completely.
    void exportAsHDF5(std::string name);
    void exportAsVTK(std::string name);

    // Once per frame (2-D): when a cell holds a state the model cannot go on
    // from, ends the run with a message that names the step, the cell, what is
    // wrong and the cell's state (stopMessage(); also on stdout, in the solver
    // log and in the run's Events.log, like the warning below). On both paths
    // that is a non-finite density, velocity or temperature, or a density or
    // temperature that is not positive; on the temperature-dependent path also a
    // temperature outside the range in which every lattice weight is positive;
    // on the constant-weight path also a finite state whose equilibrium solve
    // failed (NaN stored multipliers), the message naming the bound of the
    // lattice the state passed (Pipeline2D::latticeLimit), if any. Also after
    // the start when its solve failed (step 0). On the constant-weight path
    // the first cell outside the region where that
    // model stays within 3 % of the ideal gas (Pipeline2D::constantWeightLimit:
    // hotter than CONSTANT_WEIGHT_T_MAX, colder than CONSTANT_WEIGHT_T_MIN, or
    // too fast for its temperature) draws one warning per run (stdout
    // "Warning: ...", the solver log and the run's Events.log), saying which
    // limit it passes; the run goes on.
    void checkTemperatureRange();
    // True when a constant-weight equilibrium solve of the start or of a step
    // since the last call ended in NaN multipliers (the kernels' failed-solve
    // word, which this clears); a device error is reported as such. The run
    // reads it before every step, after the start or the step before, so that
    // a failure ends the frame there and the check finds the cell while its
    // field planes still hold the state the solve failed on.
    bool takeFailedSolve();

    // The first CUDA error a step check found ("" when none).
    const std::string& deviceError() const { return device_error; }
    // Why the state check ended the run ("" when it did not).
    const std::string& stopMessage() const { return stop_message; }

    LaunchConfig sim;
    cudaStream_t stream = nullptr;
    static constexpr int q = k;
    std::string separator;
    CommandBuffer* command_buffer = nullptr;
    Dimensions dim;
    std::unique_ptr<MemoryBase> memManager;
    Variables<T4, T4>* device_pointer = nullptr;
    Staged* device_pointer2 = nullptr;
    std::shared_ptr<spdlog::logger> log;
    std::shared_ptr<SettingsConfig> solver_conf;
    SolverParams solver_params;
    SolverParams* paramsBuffer = nullptr;
    double simulationTime = 0.0;
    double simulationTime2 = 0.0;
    std::uint64_t count = 0;
    std::uint64_t staged_steps = 0;  // 2-D steps launched

private:
    // Takes the case and settings of `cb` and refuses, logged, a lattice (and,
    // with `population_arrays`, array sizes) its kernels cannot run on.
    void bind(CommandBuffer* cb, bool population_arrays);
    void logPrecisions();
    void uploadParams();
    void checkThreadBlock() const;
    void createStagedMemory();
    void _initializeSimulation();
    void _initializeSimulation2();
    // Waits for the device and reports an error the step left.
    void checkAfterStep();
    // Ends the run, prints `error` and keeps it as deviceError() unless one is kept.
    void reportDeviceError(cudaError_t error);
    // Ends the run, prints `message`, logs it in the solver log and the run's
    // Events.log, and keeps it as stopMessage() unless one is kept.
    void stopRun(const std::string& message);
    // Once per run: a cell outside the constant-weight model's accurate region
    // (too hot, too cold or too fast for its temperature).
    void warnOutsideRange(int x, int y);
    // The stop message for the state of cell (x, y) that the check found.
    std::string cellStateMessage(int x, int y);
    // Whether the multipliers cell (x, y) stored are NaN (its solve failed).
    bool storedMultipliersNaN(int x, int y);
    // The stop message for a cell whose solve failed on its finite state
    // (`values`: density, ux, uy, T): the bound of the lattice the state
    // passes and its value at that velocity, or that the state lies inside.
    std::string failedSolveMessage(const std::string& where, const double (&values)[4]);
    // Throws "Failed to initialize simulation" (the error logged first) when
    // the last CUDA call failed.
    void checkInitialization();
    void createStream();
    MemoryBase& manager();
    // Calls write(layout, meta) with the run's field layout and reference values;
    // a failure is logged before it is passed on.
    template <class Write>
    void exportFields(const Write& write);

    using DeviceMemory = std::unique_ptr<void, void (*)(void*)>;
    using Stream = std::unique_ptr<std::remove_pointer_t<cudaStream_t>, void (*)(cudaStream_t)>;
    DeviceMemory owned_params{nullptr, nullptr};
    DeviceMemory owned_variables{nullptr, nullptr};
    DeviceMemory owned_check{nullptr, nullptr};  // the two cell indices of the temperature check
    DeviceMemory owned_failed_solve{nullptr, nullptr};  // SolverParams::failed_solve of the kernels
    bool warned_range = false;
    Stream owned_stream{nullptr, nullptr};
    void* published = nullptr;  // the record this Controller put into CommandBuffer::variables
    std::uint64_t device_field_elements = 0;
    std::uint64_t host_field_elements = 0;
    std::string device_error;
    std::string stop_message;
};
