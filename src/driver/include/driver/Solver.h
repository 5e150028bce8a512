#pragma once
// The solver of one run over its Controller: one frame of the lattice in 1-D
// or 2-D, the solver time, probes, exports and value requests.
//
// Instances: Solver<double, double, double4, 1, 7> (D1Q7),
// Solver<float, float, float4, 2, 8> and Solver<double, double, double4, 2, 8>
// (staged D2Q49).

#include <memory>
#include <string>

#include "driver/Controller.h"
#include "driver/SolverBase.h"

template <class fpcompute, class fpstore, class fusedType, int DIM, int k>
class Solver : public SolverBase {
public:
    using ControllerType = Controller<fpcompute, fpstore, fusedType, DIM, k>;

    // Stores the command buffer only; no Controller exists until initialize_default().
    explicit Solver(CommandBuffer* command_buffer);
    ~Solver() override;

    // 2-D: `runs_per_frame` staged steps with the constant-weight kernel.
    // 1-D: exactly one step; probes on odd step ids; the run ends after 6713 us.
    void update2() override;
    // `runs_per_frame` steps with the temperature-dependent kernel.
    void update3() override;
    void update() override;
    void finalize() override;
    void exportFields() override;
    void exportFields(std::string name) override;
    void dispatchUpdate() override;
    void sync() override;
    void get_field_buffer() override;
    void getField(int id, std::string name) override;
    void getFieldPlot(int id) override;
    void updateRequest() override;
    double getVoxelValue(long long address) override;
    double getSolverTime() override;
    CommandBuffer* getCommandBufferPtr() override { return command_buffer; }
    void initialize() override;
    void initialize_default() override;
    void initializeNoBuffer() { initialize(); }
    double requestDataAt(double x, double y) override;
    void serveStaticProbes() override;
    std::string deviceError() override;
    std::string stopMessage() override;

    // Released with the solver (and replaced by a second initialisation).
    ControllerType* controller = nullptr;
    CommandBuffer* command_buffer;
    double start_time = 0.0;

private:
    ControllerType& ctl();
    void printTiming(long long kernel_us, long long sync_us) const;

    std::unique_ptr<ControllerType> owned_controller;
};

extern template class Solver<double, double, double4, 1, 7>;
extern template class Solver<float, float, float4, 2, 8>;
extern template class Solver<double, double, double4, 2, 8>;
