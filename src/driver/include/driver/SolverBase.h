#pragma once
// The one interface through which a run drives its lattice: the simulation
// thread advances it frame by frame, the events ask it for the solver time and
// single field values and make it export or stop, the run functions initialise
// it.

#include <atomic>
#include <string>

class CommandBuffer;

// A one-dimensional run ends after the first step whose solver time passes
// this many microseconds.
inline constexpr double end_of_1d_run_us = 6713.0;

class SolverBase {
public:
    // `command_buffer` must outlive the solver; the solver time lives in it.
    explicit SolverBase(CommandBuffer* command_buffer);
    virtual ~SolverBase() = default;
    SolverBase(const SolverBase&) = delete;
    SolverBase& operator=(const SolverBase&) = delete;

    virtual void update() = 0;
    virtual void update2() = 0;
    virtual void update3() = 0;
    // Ends the run: sets CommandBuffer::end.
    virtual void finalize() = 0;
    virtual void exportFields() = 0;
    // HDF5 snapshot of the current fields to `name` (the path, used unchanged).
    virtual void exportFields(std::string name) = 0;
    virtual void dispatchUpdate() = 0;
    virtual void sync() = 0;
    virtual void get_field_buffer() = 0;
    virtual void getField(int id, std::string name) = 0;
    virtual void getFieldPlot(int id) = 0;
    // Refreshes the plot request of the CommandBuffer.
    virtual void updateRequest() = 0;
    // One value of the device field data, by element index.
    virtual double getVoxelValue(long long address) = 0;
    // Simulated time in microseconds.
    virtual double getSolverTime() = 0;
    virtual CommandBuffer* getCommandBufferPtr() = 0;
    virtual void initialize() = 0;
    virtual void initialize_default() = 0;
    virtual double requestDataAt(double x, double y) = 0;
    virtual void serveStaticProbes() = 0;
    // The first CUDA error a step found (it also set CommandBuffer::end and was
    // printed); empty when none. The caller raises it once the run has stopped.
    virtual std::string deviceError() { return {}; }
    // Why the per-frame state check ended the run: a cell whose state the model
    // cannot go on from (it also set CommandBuffer::end and was printed); empty
    // when none. Not a device error; the caller raises it once the run has
    // stopped.
    virtual std::string stopMessage() { return {}; }

    std::atomic<double>* solverTime;  // CommandBuffer::solverTime
};
