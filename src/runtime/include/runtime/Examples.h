#pragma once
// The run functions of the module `solver` and the GPU memory queries.
//
// Every run function assembles one complete run from a settings file and a
// case file, runs the simulation thread beside the render loop, and returns
// when the run has ended. Errors of any step, of either loop, a CUDA error
// found during the run ("Cuda Error detected : <error text>") and the stop of
// the per-frame state check (its message as it stands) are raised after the
// run has stopped in order.
//
// The built-in cases read their files from the "Examples" folder beside the
// module (examplesDirectory()); their outputs (logs, probe files, snapshots,
// videos) go under the working directory, which also receives "runtime.log".

#include <cstdint>
#include <string>

#include "runtime/ControlSet.h"
#include "runtime/multithreading.h"

namespace Examples {

void wedgeShockStudy();
void riem();
void gaussianPulse();
// Paths used as given; "runtime.log" goes to default_dir + "/runtime.log".
void custom_example(std::string settings_path, std::string config_path, std::string default_dir);
// Not registered in the module.
void machDiamonds();
void cylinder();

// Five probes around base x rez + 50000 (and ±6, ±12 cells), files
// "res_4x/probe_{,p_,m_,pp_,mm_}<i>_signal.txt" under "GaussianPulse/".
void add_probe_set(ControlSet& set, int base, int i, int rez);

// The folder that holds the example folders: "Examples" beside the binary that
// contains this code (the Python module).
std::string examplesDirectory();

// What distinguishes one run function from another.
struct RunSpec {
    std::string settings_path;
    std::string config_path;
    std::string default_dir;
    SimulationBody body = simulationThread;
    // Plot request: host buffer bytes (0: none) and its element count;
    // a count of 0 takes the lattice width.
    std::uint64_t request_bytes = 0;
    std::uint64_t request_length = 0;
    bool gaussian_probes = false;
    // When not empty: relative shader paths of the settings are taken relative
    // to this folder, relative boundary-file paths of the case relative to the
    // case file's folder (the built-in cases); otherwise all paths are used as given.
    std::string shader_base;
};

// The common run sequence.
void run(const RunSpec& spec);

}  // namespace Examples

namespace Builtins {

// Bytes of device `device`; raise "Failed to get NVML device handle" for an
// index that names no device.
std::uint64_t getDeviceFreeMemory(int device);
std::uint64_t getDeviceTotalMemory(int device);
std::uint64_t getDeviceUsedMemory(int device);

}  // namespace Builtins
