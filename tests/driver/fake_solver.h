/*
 * Implements every SolverBase hook as a no-op except those the event tests watch. finalize sets
 * the end flag on commands, named exports are appended to exports, and voxel reads are logged and
 * answered from voxels. A test fills voxels and the time, runs the code under test, then checks
 * reads, exports and commands->end.
 */
#pragma once
// A solver stand-in for the event tests: time and field values set by the test,
// exports and finalize recorded.

#include <map>
#include <string>
#include <vector>

#include "config/CommandBuffer.h"
#include "driver/SolverBase.h"

class FakeSolver : public SolverBase {
public:
    explicit FakeSolver(CommandBuffer* cb) : SolverBase(cb), commands(cb) {}

    void update() override {}
    void update2() override {}
    void update3() override {}
    void finalize() override { commands->end.store(true); }
    void exportFields() override {}
    void exportFields(std::string name) override { exports.push_back(name); }
    void dispatchUpdate() override {}
    void sync() override {}
    void get_field_buffer() override {}
    void getField(int, std::string) override {}
    void getFieldPlot(int) override {}
    void updateRequest() override {}
    // Addresses missing from voxels read as 0.0 but are still logged, so reads keeps every request
    // in order, repeats included.
    double getVoxelValue(long long address) override
    {
        reads.push_back(address);
        const auto it = voxels.find(address);
        return it == voxels.end() ? 0.0 : it->second;
    }
    // Dereferences solverTime without a check, so it must point at a live value before anything
    // asks for the time.
    double getSolverTime() override { return *solverTime; }
    CommandBuffer* getCommandBufferPtr() override { return commands; }
    void initialize() override {}
    void initialize_default() override {}
    double requestDataAt(double, double) override { return 0.0; }
    void serveStaticProbes() override {}

    CommandBuffer* commands;
    std::map<long long, double> voxels;
    std::vector<long long> reads;
    std::vector<std::string> exports;
};
