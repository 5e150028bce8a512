#pragma once
// The shared-state block of one run: configuration owners, the commands of the
// user interface, the frame handshake between the simulation thread and the
// render loop, and the device pointers the post-processor needs.
//
// Every field has its start value here, so a block built over any memory
// starts the same way.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "config/Doorbell.h"
#include "config/solver_typedefs.h"

namespace spdlog {
class logger;
}

class Config;
class SettingsConfig;
class RenderConfig;
class StaticProbe;
class OutputStaging;
struct ProbeConfig;

// A plot request of the user interface: `size` elements from element
// `address` of the device field data, copied by the solver into `buffer`
// (a host buffer owned by the run, not by the request).
struct Request {
    std::uint64_t address = 0;
    std::uint64_t size = 0;
    std::uint64_t length = 0;
    Buffer<void> buffer;
};

struct PCIBuffer {
    Buffer<float> data;
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
};

class CommandBuffer {
public:
    CommandBuffer() = default;
    CommandBuffer(const CommandBuffer&) = delete;
    CommandBuffer& operator=(const CommandBuffer&) = delete;

    // The user interface reads and sets the run controls below while the
    // simulation thread runs, so these are atomic.
    std::atomic<bool> execute{false};
    bool kernel_debug = false;
    std::shared_ptr<Config> config;
    std::shared_ptr<SettingsConfig> settings;
    std::shared_ptr<spdlog::logger> log;
    std::shared_ptr<spdlog::logger> event_log;  // Events.log of the run, where it has one
    RenderConfig* renderConfig = nullptr;  // not owned
    ProbeConfig* probes = nullptr;
    Vec2<double> screen_limits{0.0, 0.0};
    std::atomic<double> solverTime{0.0};  // microseconds; written by the solver, shown by the user interface
    double triggerTime = 0.0;             // microseconds
    std::atomic<std::int64_t> runs_per_frame{1};  // set from the user interface between frames
    std::atomic<std::int64_t> step_id{0};
    bool dump1 = false;
    bool dump2 = false;
    bool dump3 = false;
    bool DEBUG_SYMBOLS = false;

    std::atomic<int> sim_frame_ready{-1};
    std::atomic<int> ui_frame_ready{-1};
    std::atomic<bool> sim_running{true};
    std::atomic<int> sim_step_count{0};
    std::atomic<bool> end{false};
    std::atomic<bool> autoset{false};
    std::atomic<bool> SI_units{false};
    std::atomic<int> selected_field{0};
    std::atomic<bool> verbose_output{false};
    std::atomic<bool> update_request{false};
    std::atomic<bool> exit_render_loop{false};
    // Rung after every change of the frame handshake that the other loop may
    // be sleeping on: a frame published or released, a stop requested.
    Doorbell handshake_bell;
    // Set while a simulation thread runs: its solver keeps reading `config`,
    // so the user interface must not replace the case then.
    std::atomic<bool> run_active{false};
    std::atomic<double> runtime{0.0};  // wall time of the last frame, milliseconds
    std::mutex control_mutex;

    std::string boundary_file = "../Cases/packed_array3.txt";
    std::string boundary_normals = "../Cases/normals3.txt";
    std::string settings_path;
    // Shared so that this header needs no probe definition; a probe closes its
    // file when its last share goes.
    std::vector<std::shared_ptr<StaticProbe>> static_probes;
    // The run's output commit (config/OutputStaging.h): videos, snapshots and
    // probe files opened before it are written under temporary names. Null
    // outside a run function: outputs are written at their paths.
    std::shared_ptr<OutputStaging> outputs;
    bool mode = false;
    Request request;
    Buffer<double4> buffer_float4_32a;
    void* variables = nullptr;  // device address of the lattice record
    PCIBuffer pcibuffer;
    float* dev_r = nullptr;
    unsigned char* texture = nullptr;
    std::vector<int> fields_to_rasterize;
    std::vector<int> output_paths;
    int selected_encoder = 0;
};
