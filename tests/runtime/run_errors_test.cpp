// Whole headless runs that meet an error: a CUDA error of the post-processing
// that is not sticky, a stop of the per-frame state check, a probe file that
// cannot be written, an interrupt. The run stops in order and the run function
// raises the error afterwards instead of returning as if it had succeeded.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <iostream>
#include <memory>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "config/CommandBuffer.h"
#include "config/OutputStaging.h"
#include "config/interrupt.h"
#include "driver/SolverBase.h"
#include "mode_bits.h"
#include "platform/device.h"
#include "rendering/DirectRenderer.h"
#include "rendering/EncoderProcess.h"
#include "run_files.h"
#include "runtime/Examples.h"
#include "runtime/multithreading.h"
#include "temp_dir.h"

namespace {

// Staged D2Q49 in single precision, raw frames into "<w>x<h>_<output>" files.
std::string tubeSettings(const std::string& logs, const std::string& frames_prefix)
{
    RunSettings run;
    run.dram = "float4";
    run.compute = "float";
    run.encoder = "cat > " + frames_prefix + "%dx%d_";
    run.n_frames = 6;
    YAML::Node doc = YAML::Load(runSettingsYaml(run, logs));
    doc["solver"]["buffering"]["mode"] = "compressed";
    doc["lattice"]["distributions"] = 49;
    doc["lattice"]["fields"] = 6;
    doc["commands"]["autoset"] = false;
    YAML::Emitter out;
    out << doc;
    return out.c_str();
}

// A shock tube of 64 x 16 cells; the second output sets its limits itself,
// so its frames run the limits reduction, which allocates device memory.
const char* kTubeCase =
    "simulation:\n"
    "  precision: fp32\n"
    "  domain: {Nx: 64, Ny: 16, Nz: 1}\n"
    "physics: {temperature: 300.0, GasConstant: 287.0, gamma: 1.4, viscosity: 1.8e-5, pressure: 101325.0, "
    "cv: 717.5}\n"
    "render_window: {x: 64, y: 32}\n"
    "runtime:\n"
    "  solver: {alphaMode: false, Dynamic_weights: false}\n"
    "wall_boundaries: {x: 2, y: 0}\n"
    "general_boundaries: {boundary_enable: false, default_boundary: true, nozzle_flow: false}\n"
    "riemann: true\n"
    "v_inf_x: 0.0\n"
    "T_MAX: 0.697954\n"
    "shock: {P_ratio: 2.0, T_ratio: 1.0, location: 32, trigger: 0.0, trigger2: 0.0, trigger3: 0.0}\n"
    "wedge: {width: 4, height: 8, char_height: 1.0, noseX: 0.9, noseY: 0.5}\n"
    "domain: {mx: 0.0, px: 1.0}\n"
    "events: {}\n"
    "fields_to_rasterize:\n"
    "  density: {output: density.rgb, min: 0.5, max: 1.0, id: 1, autoset: false}\n"
    "  mach: {output: mach.rgb, min: 0.0, max: 1.0, id: 4, autoset: true}\n"
    "capture_events: {}\n"
    "output:\n"
    "  path: tube_\n";

// `text` (a case file with no event) with an export due at time 0, in the
// first frame.
std::string withSnapshotAtZero(std::string text)
{
    text.replace(text.find("events: {}"), 10, "events: {snapshot: {time: 0}}");
    return text;
}

// After this frame of the solver, g_failure runs; by default the next device
// allocation fails then. The simulation thread allocates nothing until the
// render side has handled the frame, so that failure meets the
// post-processing of that frame.
std::atomic<int> g_failing_frame{0};
std::function<void()> g_failure;
CommandBuffer* g_commands = nullptr;  // the run's, while failingFrameBody runs

class FailingFrameSolver : public SolverBase {
public:
    FailingFrameSolver(CommandBuffer* cb, std::unique_ptr<SolverBase> inner)
        : SolverBase(cb), inner_(std::move(inner))
    {
    }
    void update() override { inner_->update(); }
    void update2() override
    {
        inner_->update2();
        if (++frames_ == g_failing_frame.load()) g_failure();
    }
    void update3() override { inner_->update3(); }
    void finalize() override { inner_->finalize(); }
    void exportFields() override { inner_->exportFields(); }
    void exportFields(std::string name) override { inner_->exportFields(std::move(name)); }
    void dispatchUpdate() override { inner_->dispatchUpdate(); }
    void sync() override { inner_->sync(); }
    void get_field_buffer() override { inner_->get_field_buffer(); }
    void getField(int id, std::string name) override { inner_->getField(id, std::move(name)); }
    void getFieldPlot(int id) override { inner_->getFieldPlot(id); }
    void updateRequest() override { inner_->updateRequest(); }
    double getVoxelValue(long long address) override { return inner_->getVoxelValue(address); }
    double getSolverTime() override { return inner_->getSolverTime(); }
    CommandBuffer* getCommandBufferPtr() override { return inner_->getCommandBufferPtr(); }
    void initialize() override { inner_->initialize(); }
    void initialize_default() override { inner_->initialize_default(); }
    double requestDataAt(double x, double y) override { return inner_->requestDataAt(x, y); }
    void serveStaticProbes() override { inner_->serveStaticProbes(); }
    std::string deviceError() override { return inner_->deviceError(); }
    std::string stopMessage() override { return inner_->stopMessage(); }

private:
    std::unique_ptr<SolverBase> inner_;
    int frames_ = 0;
};

void failingFrameBody(CommandBuffer* cb, std::unique_ptr<SolverBase> solver, Events* events,
                      SimulationOutcome* outcome)
{
    g_commands = cb;
    simulationThread(cb, std::make_unique<FailingFrameSolver>(cb, std::move(solver)), events, outcome);
}

// For a row whose refusal rests on mode bits: makes them hold for root too in
// `bits` (for its scope), or says the row is not run and returns false.
bool modeBitsHold(std::optional<ModeBitsApply>& bits, const TempDir& dir)
{
    bits.emplace(dir.path());
    if (bits->unavailable().empty()) return true;
    std::cout << "not run (mode bits cannot be made to hold for root here: " << bits->unavailable() << ")\n";
    return false;
}

class RunErrorsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_failure = [] { platform::cpu::inject_allocation_failures(1); };
    }
    Examples::RunSpec spec()
    {
        writeText(dir.file("settings.yaml"), tubeSettings(dir.prefix() + "logs/", dir.prefix()));
        writeText(dir.file("case.yaml"), kTubeCase);
        Examples::RunSpec s;
        s.settings_path = dir.file("settings.yaml");
        s.config_path = dir.file("case.yaml");
        s.default_dir = dir.path().string();
        s.body = failingFrameBody;
        return s;
    }
    std::uintmax_t frameBytes() const { return 64u * 32u * 3u; }

    // Runs `s` in the test's folder; the message it raised ("" when it
    // returned) and what it printed.
    struct Outcome {
        std::string raised, out;
    };
    Outcome runInFolder(const Examples::RunSpec& s)
    {
        const std::filesystem::path cwd = std::filesystem::current_path();
        std::filesystem::current_path(dir.path());
        ::testing::internal::CaptureStdout();
        Outcome outcome;
        try {
            Examples::run(s);
        } catch (const std::runtime_error& e) {
            outcome.raised = e.what();
        }
        outcome.out = ::testing::internal::GetCapturedStdout();
        std::filesystem::current_path(cwd);
        return outcome;
    }

    TempDir dir;
};

TEST_F(RunErrorsTest, PostprocessingErrorIsRaisedAfterTheOrderlyStop)
{
    g_failing_frame = 2;
    const auto [raised, out] = runInFolder(spec());

    const std::string error = cudaGetErrorString(cudaErrorMemoryAllocation);
    EXPECT_EQ(raised, "Cuda Error detected : " + error) << out;
    EXPECT_NE(out.find("Cuda Error detected : " + error), std::string::npos);
    // The encoders were closed after the stop: both hold the two frames
    // handled (and the density output the one before the loop), nothing more.
    EXPECT_EQ(std::filesystem::file_size(dir.file("64x32_density.rgb")), 2 * frameBytes());
    EXPECT_EQ(std::filesystem::file_size(dir.file("64x32_mach.rgb")), 2 * frameBytes());
}

TEST_F(RunErrorsTest, RunWithoutAnErrorReturns)
{
    const std::filesystem::path cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    g_failing_frame = 0;
    ::testing::internal::CaptureStdout();
    EXPECT_NO_THROW(Examples::run(spec()));
    ::testing::internal::GetCapturedStdout();
    std::filesystem::current_path(cwd);
    EXPECT_EQ(std::filesystem::file_size(dir.file("64x32_mach.rgb")), 6 * frameBytes());
}

// A cell whose f population of velocity 0 (which never moves) is NaN: its
// density after the next step is NaN.
void poisonCell(CommandBuffer& cb, std::int64_t cell)
{
    SystemVariables<float4, 49, 8> record;
    ASSERT_EQ(cudaMemcpy(&record, cb.variables, sizeof record, cudaMemcpyDeviceToHost), cudaSuccess);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    ASSERT_EQ(cudaMemcpy(reinterpret_cast<float*>(record.dist[0].data) + cell, &nan, sizeof nan,
                         cudaMemcpyHostToDevice),
              cudaSuccess);
}

// Runs whose per-frame state check stops them: the run function raises the
// check's message as it stands (it is no device error, so without the "Cuda
// Error detected : " of one), after printing it, and an export event due in
// that frame writes nothing.
TEST_F(RunErrorsTest, StateCheckStopIsRaisedWithItsOwnMessage)
{
    struct StopCase {
        const char* name;
        bool dynamic_weights;
        const char* t_ratio;
        int poisoned_frame;  // 0: none
        const char* message;  // a pattern of the whole message
    };
    const StopCase cases[] = {
        // The temperature-dependent path below the range where its weights are
        // positive: the cold side starts at 0.698 / 2.5 = 0.279.
        {"cold side", true, "2.5", 0,
         R"(Temperature out of range after step 1: cell \(3[2-4], 0\) has the lattice temperature 0\.[23][0-9]*, )"
         R"(outside 0\.3675 < T < 1\.6325 where every lattice weight is positive; the run stops)"},
        // The constant-weight path goes on from any finite state with positive
        // density and temperature, but not from a NaN.
        {"NaN", false, "1.0", 2,
         R"(Invalid state after step 3: cell \(10, 5\) has a NaN density \(density -?nan, velocity \(\S+, \S+\), )"
         R"(temperature \S+\); the run stops)"},
    };
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.name);
        g_failing_frame = c.poisoned_frame;
        g_failure = [] { poisonCell(*g_commands, 5 * 64 + 10); };
        Examples::RunSpec s = spec();
        std::string text = kTubeCase;
        text.replace(text.find("T_ratio: 1.0"), 12, std::string("T_ratio: ") + c.t_ratio);
        // An export due in the frame that stops.
        if (c.poisoned_frame == 0) text = withSnapshotAtZero(text);
        if (c.dynamic_weights) {
            text.replace(text.find("Dynamic_weights: false"), 22, "Dynamic_weights: true");
            // That path always has the wedge: its nose goes past the middle of the last column.
            text.replace(text.find("wedge: {width: 4,"), 17, "wedge: {width: 12,");
            text.replace(text.find("noseX: 0.9"), 10, "noseX: 0.9921875");
        }
        writeText(dir.file("case.yaml"), text);
        const auto [raised, out] = runInFolder(s);
        EXPECT_TRUE(std::regex_match(raised, std::regex(c.message))) << raised << "\n" << out;
        EXPECT_NE(out.find(raised + "\n"), std::string::npos) << out;
        EXPECT_EQ(out.find("Cuda Error detected"), std::string::npos) << out;
        EXPECT_FALSE(std::filesystem::exists(dir.file("tube_0")));
    }
}

// A 1-D pulse sampled by the fifty probes of the Gaussian-pulse run. After
// the second frame the first probe's file is replaced by a device without
// space, so the sampling pass of step 3 cannot write its line: the run stops
// in that pass and raises the error naming the file.
TEST_F(RunErrorsTest, ProbeFileThatCannotBeWrittenIsRaised)
{
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    RunSettings settings;
    settings.n_frames = 12;  // a run that misses the failure returns after these
    writeText(dir.file("settings.yaml"), runSettingsYaml(settings, dir.prefix() + "logs/"));
    writeText(dir.file("case.yaml"), pulseRunCaseYaml(65536));  // the probes lie near cells 51188..62012
    Examples::RunSpec s;
    s.settings_path = dir.file("settings.yaml");
    s.config_path = dir.file("case.yaml");
    s.default_dir = dir.path().string();
    s.body = failingFrameBody;
    s.gaussian_probes = true;
    const std::string failing = "GaussianPulse/res_4x/probe_1_signal.txt";
    g_failing_frame = 2;
    g_failure = [&] {
        std::filesystem::remove(failing);
        std::filesystem::create_symlink("/dev/full", failing);
    };
    const auto [raised, out] = runInFolder(s);

    EXPECT_EQ(raised, "Writing the probe file " + failing + " failed: " + std::strerror(ENOSPC)) << out;
    const std::string next_probe = readText(dir.file("GaussianPulse/res_4x/probe_p_1_signal.txt"));
    // The pass of step 3 ended at the first probe: the second holds its
    // header and the sample of step 1 only.
    EXPECT_EQ(std::count(next_probe.begin(), next_probe.end(), '\n'), 6) << next_probe;
}

// What the files of an earlier run hold.
const std::string kEarlier = "what an earlier run wrote\n";

// An interrupt that came during the load or the set-up (the check reports it
// from its first question on): the run raises it before any output is
// written, so what an earlier run left at the outputs' paths (videos, a
// snapshot, probe files) stays as it was.
TEST_F(RunErrorsTest, InterruptBeforeTheFirstFrameLeavesEveryEarlierOutputAsItWas)
{
    struct Case {
        const char* name;
        bool pulse_with_probes;  // else the tube with two videos and a snapshot at time 0
        std::vector<std::string> earlier;  // files of an earlier run, relative to the folder
        std::vector<std::string> absent;   // files the interrupted run must not make
    };
    const Case cases[] = {
        {"videos and a snapshot", false, {"64x32_density.rgb", "tube_0"}, {"64x32_mach.rgb"}},
        {"probe files", true,
         {"GaussianPulse/res_4x/probe_1_signal.txt", "GaussianPulse/res_4x/probe_mm_10_signal.txt"},
         {"GaussianPulse/res_4x/probe_p_1_signal.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_failing_frame = 0;
        Examples::RunSpec s = spec();
        if (c.pulse_with_probes) {
            writeText(dir.file("settings.yaml"), runSettingsYaml(RunSettings{}, dir.prefix() + "logs/"));
            writeText(dir.file("case.yaml"), pulseRunCaseYaml(65536));  // the probes lie near cells 51188..62012
            s.gaussian_probes = true;
        } else {
            writeText(dir.file("case.yaml"), withSnapshotAtZero(kTubeCase));
        }
        for (const std::string& file : c.earlier) {
            std::filesystem::create_directories(std::filesystem::path(dir.file(file)).parent_path());
            writeText(dir.file(file), kEarlier);
        }
        int asked = 0;
        Outcome outcome;
        {
            const InterruptCheck check([&asked] { return ++asked > 0; });
            outcome = runInFolder(s);
        }
        EXPECT_EQ(outcome.raised, "The run was interrupted") << outcome.out;
        EXPECT_GT(asked, 0);
        for (const std::string& file : c.earlier) EXPECT_TRUE(readText(dir.file(file)) == kEarlier) << file;
        for (const std::string& file : c.absent) EXPECT_FALSE(std::filesystem::exists(dir.file(file))) << file;
        std::filesystem::remove_all(dir.file("GaussianPulse"));
        for (const std::string& file : c.earlier) std::filesystem::remove(dir.file(file));
    }
}

// Shell lines for an encoder script that wait until the run has committed,
// which replaces the earlier density.rgb ("what an earlier run wrote") in the
// working folder (for at most 30 s): a failure that follows comes after the
// commit whatever the timing. This wait cannot hold the commit up: the run
// commits after the first frame at whose end every encoder has read past its
// first frame, and a frame's write completes only once its encoder has taken
// all but a pipe's 64 KiB, so by the twelfth frame an encoder that reads at
// least three frames before it waits has shown.
const std::string kUntilCommitted =
    "i=0; while grep -q earlier density.rgb && [ $i -lt 3000 ]; do sleep 0.01; i=$((i+1)); done; ";

// Every file under `folder` whose name marks it as a run's temporary.
std::vector<std::string> temporariesUnder(const std::filesystem::path& folder)
{
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.path().filename().string().find(".unfinished-") != std::string::npos)
            found.push_back(entry.path().string());
    }
    return found;
}

// The first frame is the commit point of every output file. Runs over the
// files of an earlier run: the tube writes two videos (each encoder given its
// output as the last word, so it writes under a temporary name until the
// commit) and a snapshot due in its first frame; the 1-D pulse writes the
// fifty probe files of the Gaussian-pulse run and such a snapshot; one tube
// long enough for those probes writes all three kinds. Stopped before its
// first frame is out everywhere and every encoder has shown that it writes,
// a run leaves every earlier file byte for byte and no temporary; stopped
// after, it keeps what it wrote, as any later stop does.
TEST_F(RunErrorsTest, EarlierOutputsStayUnlessTheFirstFrameIsOutEverywhere)
{
    enum class Run { Tube, TubeWithProbes, Pulse };
    // The pulse's snapshots go to snaps/out_ (or snaps/new/out_), a folder
    // the load finds usable and the run makes; after the failing frame, before
    // its export, the folder becomes a file, or goes while its parent may no
    // longer be written (with mode bits holding for root too).
    enum class SnapshotFolder { Kept, AFile, CannotBeMade };
    struct Case {
        const char* name;
        Run run;
        std::string mach_encoder;  // the mach encoder's own script, before it would write its output
        int interrupt_from;        // the interrupt check reports one from this question on (0: never)
        int failing_frame;         // a device allocation fails after this frame (0: none)
        SnapshotFolder snapshot_folder;  // made unusable after failing_frame instead
        bool kept;                 // the run's files replace the earlier ones
        const char* raised;        // a pattern of the whole message
        bool interrupt_after_commit = false;  // the check reports one once the run has committed
        bool nan_cell = false;  // after failing_frame a cell turns NaN instead: the state check stops the next frame
    };
    // Takes exactly `n` frames (dd reads no byte more) and fails, as ffmpeg
    // does when it cannot set up its output once it has its first frame;
    // after the run's commit when asked to.
    const auto failAfterFrames = [](int n, bool after_commit = false) {
        return "dd bs=6144 count=" + std::to_string(n) + " iflag=fullblock of=/dev/null 2>/dev/null; " +
               (after_commit ? kUntilCommitted : "") + "exit 1";
    };
    const char* interrupted = "The run was interrupted";
    const Case cases[] = {
        {"an encoder that refuses its output", Run::Tube, R"(echo "$0: Invalid argument" >&2; exit 1)", 0, 0,
         SnapshotFolder::Kept, false,
         // The key and the output first, then the temporary it was written under.
         R"(The encoder of fields_to_rasterize\.mach\.output \('mach\.rgb', written under its temporary name )"
         R"('\.mach\.rgb\.unfinished-[0-9]+-[0-9]+\.rgb'\) exited with status 1; the last line on its standard )"
         R"(error: \S*\.mach\.rgb\.unfinished-[0-9]+-[0-9]+\.rgb: Invalid argument; .*)"},
        {"an encoder that fails once it has the first frame", Run::TubeWithProbes, failAfterFrames(1), 0, 0,
         SnapshotFolder::Kept, false,
         R"(The encoder of fields_to_rasterize\.mach\.output \('mach\.rgb', .*\) exited with status 1; .*)"},
        {"an interrupt during the first frame", Run::Tube, "", 2, 0, SnapshotFolder::Kept, false, interrupted},
        {"an error in the first frame", Run::Tube, "", 0, 1, SnapshotFolder::Kept, false, "Cuda Error detected : .*"},
        // The frame that fails commits nothing, and the end of the run does not
        // either.
        {"an error in the second frame, before the commit", Run::Tube, "", 0, 2, SnapshotFolder::Kept, false,
         "Cuda Error detected : .*"},
        // The state check stops the run in the second frame, before the commit
        // (which waits for the encoders to read past the first frame).
        {"a state-check stop in the second frame, before the commit", Run::Tube, "", 0, 1, SnapshotFolder::Kept,
         false, R"(Invalid state after step 2: cell \(10, 5\) has a NaN density .*)", false, true},
        {"a snapshot whose folder became a file in the first frame", Run::Pulse, "", 0, 1, SnapshotFolder::AFile,
         false, R"(HDF5 export to snaps/out_0 failed: creating the folder \S*/snaps failed: Not a directory)"},
        // The reason of the folder, not the "No such file or directory" of the file in it.
        {"a snapshot whose folder cannot be made in the first frame", Run::Pulse, "", 0, 1,
         SnapshotFolder::CannotBeMade, false,
         R"(HDF5 export to snaps/new/out_0 failed: creating the folder \S*/snaps/new failed: Permission denied)"},
        {"an interrupt during the first frame of the pulse", Run::Pulse, "", 2, 0, SnapshotFolder::Kept, false,
         interrupted},
        // Without encoders the first frame commits once it is out, unless an
        // interrupt came while it was handled.
        {"an interrupt while the first frame of the pulse is handled", Run::Pulse, "", 3, 0, SnapshotFolder::Kept,
         false, interrupted},
        // After the commit the message names the output, whose temporary is gone.
        {"an encoder that fails after the commit", Run::Tube, failAfterFrames(3, true), 0, 0, SnapshotFolder::Kept,
         true,
         R"(The encoder of fields_to_rasterize\.mach\.output \('mach\.rgb'\) exited with status 1; writing a )"
         R"(frame to it failed .*; the command: sh -c .* 'mach\.rgb')"},
        {"an interrupt after the commit", Run::Tube, "", 0, 0, SnapshotFolder::Kept, true, interrupted, true},
        {"an interrupt after the second frame of the pulse", Run::Pulse, "", 4, 0, SnapshotFolder::Kept, true,
         interrupted},
    };
    const std::vector<std::string> probes{"GaussianPulse/res_4x/probe_1_signal.txt",
                                          "GaussianPulse/res_4x/probe_mm_10_signal.txt"};
    const std::filesystem::path snaps = dir.file("snaps");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<ModeBitsApply> mode_bits;
        if (c.snapshot_folder == SnapshotFolder::CannotBeMade && !modeBitsHold(mode_bits, dir)) continue;
        g_failing_frame = c.failing_frame;
        if (c.snapshot_folder == SnapshotFolder::AFile) {
            g_failure = [snaps] {
                std::filesystem::remove_all(snaps);
                writeText(snaps.string(), "a file where the folder was");
            };
        } else if (c.snapshot_folder == SnapshotFolder::CannotBeMade) {
            g_failure = [snaps] {
                std::filesystem::remove_all(snaps / "new");
                namespace fs = std::filesystem;
                fs::permissions(snaps, fs::perms::owner_read | fs::perms::owner_exec);
            };
        } else {
            g_failure = [nan_cell = c.nan_cell] {
                if (nan_cell) {
                    poisonCell(*g_commands, 5 * 64 + 10);
                } else {
                    platform::cpu::inject_allocation_failures(1);
                }
            };
        }
        Examples::RunSpec s = spec();
        std::vector<std::string> files;
        std::string snapshot;
        if (c.run == Run::Pulse) {
            RunSettings settings;
            settings.n_frames = 40;
            writeText(s.settings_path, runSettingsYaml(settings, dir.prefix() + "logs/"));
            // The probes lie near cells 51188..62012.
            std::string text = withSnapshotAtZero(pulseRunCaseYaml(65536));
            const char* folder = c.snapshot_folder == SnapshotFolder::AFile          ? "snaps/"
                                 : c.snapshot_folder == SnapshotFolder::CannotBeMade ? "snaps/new/"
                                                                                     : "";
            text.replace(text.find("path: out_"), 10, std::string("path: ") + folder + "out_");
            writeText(s.config_path, text);
            snapshot = "out_0";
            // The earlier snapshot of a folder that goes is not looked at.
            if (c.snapshot_folder == SnapshotFolder::Kept) files = {snapshot};
        } else {
            YAML::Node settings = YAML::Load(readText(s.settings_path));
            settings["runtime"]["encoding"]["args"] =
                "sh -c 'case $0 in *mach.rgb*) " + c.mach_encoder + ";; esac; exec cat > \"$0\"' ";
            settings["runtime"]["encoding"]["N_FRAMES"] = 40;
            YAML::Emitter emitted;
            emitted << settings;
            writeText(s.settings_path, emitted.c_str());
            std::string text = kTubeCase;
            // 65536 cells for the probes.
            if (c.run == Run::TubeWithProbes) text.replace(text.find("Nx: 64, Ny: 16"), 14, "Nx: 4096, Ny: 16");
            writeText(s.config_path, withSnapshotAtZero(text));
            snapshot = "tube_0";
            files = {"density.rgb", "mach.rgb", snapshot};
        }
        s.gaussian_probes = c.run != Run::Tube;
        if (s.gaussian_probes) files.insert(files.end(), probes.begin(), probes.end());

        for (const std::string& file : files) {
            std::filesystem::create_directories(std::filesystem::path(dir.file(file)).parent_path());
            writeText(dir.file(file), kEarlier);
        }
        int asked = 0;
        int interrupted_in_frame = 0;
        Outcome outcome;
        g_commands = nullptr;  // set by the run's simulation thread before its first frame
        {
            const InterruptCheck check([&] {
                const bool now = c.interrupt_after_commit
                                     ? g_commands != nullptr && g_commands->outputs->committed()
                                     : c.interrupt_from > 0 && ++asked >= c.interrupt_from;
                if (now && g_commands != nullptr) interrupted_in_frame = g_commands->sim_step_count.load();
                return now;
            });
            outcome = runInFolder(s);
        }
        EXPECT_TRUE(std::regex_match(outcome.raised, std::regex(c.raised))) << outcome.raised << "\n" << outcome.out;
        EXPECT_EQ(temporariesUnder(dir.path()), std::vector<std::string>{});
        if (!c.kept) {
            for (const std::string& file : files) EXPECT_TRUE(readText(dir.file(file)) == kEarlier) << file;
        } else {
            if (c.run != Run::Pulse) {
                const std::uintmax_t density = std::filesystem::file_size(dir.file("density.rgb"));
                EXPECT_EQ(density % frameBytes(), 0u);
                EXPECT_GE(density / frameBytes(), 2u);
                // Each frame handled until the interrupt, none after it.
                if (c.interrupt_after_commit) {
                    EXPECT_EQ(density / frameBytes(), static_cast<std::uintmax_t>(interrupted_in_frame));
                }
            }
            EXPECT_TRUE(readText(dir.file(snapshot)) != kEarlier);
            for (const std::string& file : files) {
                if (file.starts_with("GaussianPulse/")) {
                    EXPECT_TRUE(readText(dir.file(file)).starts_with("# Column 01")) << file;
                }
            }
        }
        std::filesystem::remove_all(dir.file("GaussianPulse"));
        for (const std::string& file : files) std::filesystem::remove(dir.file(file));
        if (std::filesystem::exists(snaps)) std::filesystem::permissions(snaps, std::filesystem::perms::owner_all);
        std::filesystem::remove_all(snaps);
    }
}

// The mach output's encoder exits once it has read a little over three frames
// (as ffmpeg does on Ctrl-C) and the run has committed: the run stops at the
// first frame it does not take, closes the density encoder with the whole
// frames it got (which replace the earlier video), and raises the failed
// write naming the key, the output and the command, with the output in place
// of the temporary the command was given (gone since the commit).
TEST_F(RunErrorsTest, EncoderThatExitsStopsTheRunAndIsRaised)
{
    g_failing_frame = 0;
    constexpr int kFrames = 300;
    Examples::RunSpec s = spec();
    YAML::Node settings = YAML::Load(readText(s.settings_path));
    settings["runtime"]["encoding"]["args"] = "sh -c 'case $0 in *mach.rgb*) head -c 20000 > /dev/null; " +
                                              kUntilCommitted + "exit 0;; esac; exec cat > \"$0\"' ";
    settings["runtime"]["encoding"]["N_FRAMES"] = kFrames;
    YAML::Emitter emitted;
    emitted << settings;
    writeText(s.settings_path, emitted.c_str());
    writeText(dir.file("density.rgb"), kEarlier);

    const auto [raised, out] = runInFolder(s);
    // How that encoder ended first (head exits with status 0 once it has its
    // bytes), the command last.
    const std::string expected =
        std::string("The encoder of fields_to_rasterize.mach.output ('mach.rgb') exited with status 0; writing a "
                    "frame to it failed (") +
        std::strerror(EPIPE) + "); the command: sh -c ";
    EXPECT_EQ(raised.rfind(expected, 0), 0u) << raised << "\n" << out;
    EXPECT_TRUE(raised.ends_with(" 'mach.rgb'")) << raised;
    EXPECT_EQ(raised.find("unfinished"), std::string::npos) << raised;
    const std::uintmax_t density = std::filesystem::file_size(dir.file("density.rgb"));
    EXPECT_EQ(density % frameBytes(), 0u);
    EXPECT_GE(density / frameBytes(), 3u);
    // Stopped within the frames a pipe buffer takes, far before the budget.
    EXPECT_LT(density / frameBytes(), 40u);
    EXPECT_EQ(temporariesUnder(dir.path()), std::vector<std::string>{});
}

// The tube with a snapshot due in its first frame, its two videos written by
// `encoder` (a template ending in a blank, so each gets its temporary), over
// an earlier run's density.rgb, mach.rgb and tube_0.
Examples::RunSpec tubeOverEarlierFiles(Examples::RunSpec s, const std::string& encoder, const TempDir& dir)
{
    YAML::Node settings = YAML::Load(readText(s.settings_path));
    settings["runtime"]["encoding"]["args"] = encoder;
    settings["runtime"]["encoding"]["N_FRAMES"] = 40;
    YAML::Emitter emitted;
    emitted << settings;
    writeText(s.settings_path, emitted.c_str());
    writeText(s.config_path, withSnapshotAtZero(kTubeCase));
    for (const char* file : {"density.rgb", "mach.rgb", "tube_0"}) writeText(dir.file(file), kEarlier);
    return s;
}

// Snapshots that cannot be written, the first due after the commit: refused
// at load, naming the event, output.path and the file, before any output is
// touched. Run, the export would fail after the commit, when the earlier
// videos were already replaced by the few frames the run got to. The rows of
// a folder the run may not write (or make) run with mode bits holding for
// root too.
TEST_F(RunErrorsTest, SnapshotsThatCannotBeWrittenAreRefusedAtLoadAndTheEarlierVideosStay)
{
    namespace fs = std::filesystem;
    const fs::path root = fs::canonical(dir.path());
    writeText(dir.file("blocker"), "a file where a folder would be");
    fs::create_directory(dir.file("locked"));
    struct Case {
        const char* name;
        std::string output_path;
        bool mode_bits;      // the refusal rests on mode bits
        std::string reason;  // after "... (output.path followed by its time), "
    };
    const std::string under_blocker = "lies under " + (root / "blocker").string() + ", which is a file, not a folder";
    const std::string locked = "cannot be written: the folder " + (root / "locked").string() +
                               " is not writable (Permission denied)";
    const Case cases[] = {
        {"under a file", "blocker/tube_", false, under_blocker},
        {"two folders under a file", "blocker/a/b/tube_", false, under_blocker},
        {"in a folder the run may not write", "locked/tube_", true, locked},
        {"in a folder the run may not make", "locked/new/tube_", true, locked},
    };
    fs::permissions(dir.file("locked"), fs::perms::owner_read | fs::perms::owner_exec);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<ModeBitsApply> mode_bits;
        if (c.mode_bits && !modeBitsHold(mode_bits, dir)) continue;
        Examples::RunSpec s = tubeOverEarlierFiles(spec(), "cat > ", dir);
        // A frame of the tube is 0.36 us of solver time: the event fires after
        // the 15th of the 40 frames, well after the commit.
        std::string text = kTubeCase;
        text.replace(text.find("events: {}"), 10, "events: {snap: {time: 5}}");
        text.replace(text.find("path: tube_"), 11, "path: " + c.output_path);
        writeText(s.config_path, text);
        const Outcome outcome = runInFolder(s);
        const std::string expected = "Error loading settings. In the case file " + s.config_path +
                                     ": Output files could not be loaded. Reason: the snapshot file of the event "
                                     "events.snap, '" + c.output_path + "5' (output.path followed by its time), " +
                                     c.reason;
        EXPECT_EQ(outcome.raised.rfind(expected, 0), 0u) << outcome.raised << "\n" << outcome.out;
        for (const char* file : {"density.rgb", "mach.rgb"}) EXPECT_TRUE(readText(dir.file(file)) == kEarlier) << file;
        EXPECT_EQ(temporariesUnder(dir.path()), std::vector<std::string>{});
    }
    fs::permissions(dir.file("locked"), fs::perms::owner_all);
}

// A Ctrl-C while the run waits for an encoder that is slow to start (ffmpeg
// on a loaded machine) to read its first frame: the wait ends within a tenth
// of a second, the run does not commit, and it ends its encoders rather than
// wait for them to start: it is over long before the encoders would read.
// The earlier videos and snapshot stay byte for byte.
TEST_F(RunErrorsTest, InterruptWhileAnEncoderIsSlowToReadItsFirstFrameKeepsTheEarlierOutputs)
{
    g_failing_frame = 0;
    const Examples::RunSpec s = tubeOverEarlierFiles(spec(), "sh -c 'sleep 4; exec cat > \"$0\"' ", dir);
    // Asked after the set-up, before the first frame goes out and after it
    // (the third question): the Ctrl-C comes 0.3 s later, while the run waits
    // for the density encoder to read that frame.
    using Clock = std::chrono::steady_clock;
    int asked = 0;
    Clock::time_point interrupted = Clock::time_point::max();
    Outcome outcome;
    {
        const InterruptCheck check([&] {
            if (++asked == 3) interrupted = Clock::now() + std::chrono::milliseconds(300);
            return Clock::now() >= interrupted;
        });
        outcome = runInFolder(s);
    }
    const auto took = Clock::now() - interrupted;
    EXPECT_EQ(outcome.raised, "The run was interrupted") << outcome.out;
    EXPECT_GT(asked, 3);
    EXPECT_LT(took, std::chrono::seconds(2));
    for (const char* file : {"density.rgb", "mach.rgb", "tube_0"})
        EXPECT_TRUE(readText(dir.file(file)) == kEarlier) << file;
    EXPECT_EQ(temporariesUnder(dir.path()), std::vector<std::string>{});
}

// Encoders that do not take their first frame, 96 KiB (256 x 128 pixels),
// more than a pipe holds (64 KiB), so that its write cannot complete: none
// holds the run. A Ctrl-C ends the write within a tenth of a second and the
// run ends its encoders: SIGTERM to each one's process group, SIGKILL a
// second later to one that ignores it, and it waits until no process of the
// group is left, so that none makes its temporary after the run has removed
// the temporaries (a shell that does not hand over to its encoder dies at
// once, the encoder may take a while). Without a Ctrl-C the run stops once
// the encoder has not read its first frame within 10 s, naming its output's
// key. Either way it does not commit: the earlier files stay byte for byte,
// and no temporary is there, also a while after the run has returned.
TEST_F(RunErrorsTest, EncoderThatDoesNotReadItsFirstFrameCannotHoldTheRun)
{
    using std::chrono::milliseconds;
    using Clock = std::chrono::steady_clock;
    struct Case {
        const char* name;
        std::string encoder;  // a template whose last word is the output (its temporary)
        bool interrupt;       // a Ctrl-C 0.5 s into the write of the first frame
        milliseconds within;  // the run returns within this of the Ctrl-C (of its start without one)
        milliseconds at_least;
        const char* raised;   // a pattern of the whole message
    };
    const char* interrupted = "The run was interrupted";
    const milliseconds grace(EncoderProcess::kEndGraceMs);
    const Case cases[] = {
        {"an encoder that does not read yet", R"(sh -c 'sleep 20; exec cat > "$0"' )", true, milliseconds(1000),
         milliseconds(0), interrupted},
        {"an encoder that does not read yet, without a Ctrl-C", R"(sh -c 'sleep 20; exec cat > "$0"' )", false,
         milliseconds(DirectRenderer::kFirstFrameWaitMs + 4000), milliseconds(DirectRenderer::kFirstFrameWaitMs),
         R"(The encoder of fields_to_rasterize\.density\.output \('density\.rgb', written under its temporary )"
         R"(name '\.density\.rgb\.unfinished-[0-9]+-[0-9]+\.rgb'\) did not read its first frame within 10 s; the )"
         R"(command: sh -c 'sleep 20; exec cat > "\$0"' '\.density\.rgb\.unfinished-[0-9]+-[0-9]+\.rgb')"},
        {"an encoder that ignores SIGTERM", "trap '' TERM; sleep 20; exec cat > ", true, grace + milliseconds(1000),
         milliseconds(0), interrupted},
        // As ffmpeg under a shell that does not exec it: it makes its file as
        // it ends on SIGTERM, after the shell has ended.
        {"a shell's child that makes its file as it ends",
         R"(sh -c 'trap "sleep 0.5; echo late > \"\$0\"; exit 0" TERM; sleep 20 & wait' )", true,
         grace + milliseconds(1000), milliseconds(0), interrupted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_failing_frame = 0;
        const Examples::RunSpec s = tubeOverEarlierFiles(spec(), c.encoder, dir);
        YAML::Node settings = YAML::Load(readText(s.settings_path));
        settings["runtime"]["rendering"]["render_window"]["x"] = 256;
        settings["runtime"]["rendering"]["render_window"]["y"] = 128;
        YAML::Emitter emitted;
        emitted << settings;
        writeText(s.settings_path, emitted.c_str());
        std::string text = readText(s.config_path);
        text.replace(text.find("render_window: {x: 64, y: 32}"), 29, "render_window: {x: 256, y: 128}");
        writeText(s.config_path, text);

        // Asked after the set-up and before the first frame goes out (the
        // second question): the Ctrl-C comes 0.5 s later.
        int asked = 0;
        const Clock::time_point started = Clock::now();
        Clock::time_point interrupted_at = Clock::time_point::max();
        Outcome outcome;
        {
            const InterruptCheck check([&] {
                if (++asked == 2 && c.interrupt) interrupted_at = Clock::now() + milliseconds(500);
                return Clock::now() >= interrupted_at;
            });
            outcome = runInFolder(s);
        }
        const auto took = Clock::now() - (c.interrupt ? interrupted_at : started);
        EXPECT_TRUE(std::regex_match(outcome.raised, std::regex(c.raised))) << outcome.raised << "\n" << outcome.out;
        EXPECT_LT(took, c.within);
        EXPECT_GE(took, c.at_least);
        // Longer than the late encoder takes to make its file.
        std::this_thread::sleep_for(milliseconds(1000));
        for (const char* file : {"density.rgb", "mach.rgb", "tube_0"})
            EXPECT_TRUE(readText(dir.file(file)) == kEarlier) << file;
        EXPECT_EQ(temporariesUnder(dir.path()), std::vector<std::string>{});
    }
}

// After the commit an encoder finishes its file in its own time, but one that
// does not end with its input (here it sleeps on) cannot hold a run that a
// Ctrl-C stops: they get DirectRenderer::kFinishAfterInterruptMs, then they are ended
// as a thrown-away encoder is. The run keeps what it committed.
TEST_F(RunErrorsTest, EncoderThatDoesNotEndWithItsInputCannotHoldAnInterruptedRun)
{
    using std::chrono::milliseconds;
    using Clock = std::chrono::steady_clock;
    g_failing_frame = 0;
    g_commands = nullptr;  // set by the run's simulation thread before its first frame
    const Examples::RunSpec s = tubeOverEarlierFiles(spec(), R"(sh -c 'cat > "$0"; sleep 30' )", dir);
    Clock::time_point interrupted_at = Clock::time_point::max();
    Outcome outcome;
    {
        const InterruptCheck check([&] {
            if (interrupted_at == Clock::time_point::max() && g_commands != nullptr &&
                g_commands->outputs->committed())
                interrupted_at = Clock::now();
            return interrupted_at != Clock::time_point::max();
        });
        outcome = runInFolder(s);
    }
    const auto took = Clock::now() - interrupted_at;
    EXPECT_EQ(outcome.raised, "The run was interrupted") << outcome.out;
    EXPECT_GE(took, milliseconds(DirectRenderer::kFinishAfterInterruptMs));
    EXPECT_LT(took, milliseconds(DirectRenderer::kFinishAfterInterruptMs + 2 * EncoderProcess::kEndGraceMs + 2000));
    for (const char* file : {"density.rgb", "mach.rgb", "tube_0"})
        EXPECT_TRUE(readText(dir.file(file)) != kEarlier) << file;
    EXPECT_GE(std::filesystem::file_size(dir.file("density.rgb")), frameBytes());
    EXPECT_EQ(temporariesUnder(dir.path()), std::vector<std::string>{});
}

// The mach encoder reads three frames and fails while the commit still waits
// for the density encoder, which reads its first frame and then nothing until
// the mach encoder has ended. The run stops without committing, so the
// message names the temporary the mach video was written under and every
// earlier file stays. Should the density encoder show in the moment between
// the mach encoder's end and the write that finds it gone, the run commits
// first and the message names the output alone: the message and the files
// agree either way.
TEST_F(RunErrorsTest, EncoderThatFailsWhileTheCommitWaitsLeavesTheEarlierOutputs)
{
    g_failing_frame = 0;
    const Examples::RunSpec s = tubeOverEarlierFiles(
        spec(),
        "sh -c 'case $0 in "
        "*mach.rgb*) dd bs=6144 count=3 iflag=fullblock of=/dev/null 2>/dev/null; touch mach.ended; exit 1;; "
        "*) dd bs=6144 count=1 iflag=fullblock of=\"$0\" 2>/dev/null; "
        "i=0; while [ ! -e mach.ended ] && [ $i -lt 3000 ]; do sleep 0.01; i=$((i+1)); done; "
        "exec cat >> \"$0\";; esac' ",
        dir);
    const auto [raised, out] = runInFolder(s);

    EXPECT_TRUE(std::regex_match(raised, std::regex(R"(The encoder of fields_to_rasterize\.mach\.output \('mach\.rgb')"
                                                    R"((, written under its temporary name '\.mach\.rgb\.unfinished-)"
                                                    R"([0-9]+-[0-9]+\.rgb')?\) exited with status 1; writing a frame )"
                                                    R"(to it failed .*; the command: sh -c .*)")))
        << raised << "\n" << out;
    const bool before_the_commit = raised.find("written under its temporary name") != std::string::npos;
    EXPECT_NE(raised.ends_with(" 'mach.rgb'"), before_the_commit) << raised;
    for (const char* file : {"density.rgb", "tube_0"})
        EXPECT_EQ(readText(dir.file(file)) == kEarlier, before_the_commit) << file;
    EXPECT_TRUE(readText(dir.file("mach.rgb")) == kEarlier);  // its encoder made no file
    EXPECT_EQ(temporariesUnder(dir.path()), std::vector<std::string>{});
}

}  // namespace
