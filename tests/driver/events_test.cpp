// Events: timed, density and capture events built from a case, the order of
// processing and removal, and callbacks that append events.

#include <gtest/gtest.h>
#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "config/CommandBuffer.h"
#include "config/Config.h"
#include "config/RenderConfig.h"
#include "config/logger.h"
#include "driver/initializeEvents.h"
#include "physics/model/boundaries/wedge_geometry.h"
#include "fake_solver.h"
#include "temp_dir.h"

namespace {

class EventsTest : public ::testing::Test {
protected:
    EventsTest()
    {
        config->dims.sim = dim3(100, 50, 1);
        config->params.noseX = 0.25;  // x = 25
        config->params.noseY = 0.5;   // row ⌊0.5 · 50⌋ = 25
        config->output_path = "out/frame_";
        log = make_file_logger("eventLog", dir.file("Events.log"), true);
        log->set_pattern("%v");
        fake = new FakeSolver(&commands);
        solver.reset(fake);
    }

    long long noseAddress() const { return 2LL * 5000 + 25 * 100 + 25; }

    // Advances the solver time and processes one frame.
    void frame(Events& events, double time)
    {
        commands.solverTime = time;
        events.process(solver);
    }

    TempDir dir;
    CommandBuffer commands;
    std::shared_ptr<Config> config = std::make_shared<Config>();
    std::shared_ptr<spdlog::logger> log;
    FakeSolver* fake;
    std::unique_ptr<SolverBase> solver;
};

TEST_F(EventsTest, DensityEventAddressIsTheNoseCellOfPlaneTwo)
{
    EXPECT_EQ(densityEventAddress(*config), noseAddress());
    Events events = initializeEvents(config, log, commands);
    ASSERT_EQ(events.events.size(), 1u);
    frame(events, 1.0);
    ASSERT_EQ(fake->reads.size(), 1u);
    EXPECT_EQ(fake->reads[0], noseAddress());
}

// A nose cell outside the lattice: the density event is left out, said once
// at load; capture events, which count from it, refuse the case.
TEST_F(EventsTest, NoseOutsideTheLatticeLoadsWithoutCaptureEventsAndIsRefusedWithThem)
{
    struct Case {
        double noseX, noseY;
    };
    // Left of, above, below, right of the lattice, above its last column, and
    // the corner-alone wedge's nose 176 cells left of a 48-column lattice.
    const Case cases[] = {{1.0, 0.2}, {0.2, 1.0}, {-0.1, 0.2}, {0.2, -0.01}, {0.99, 1.0}, {-176.0 / 48, 0.5}};
    for (const Case c : cases) {
        for (const bool capture : {false, true}) {
            SCOPED_TRACE(fmt::format("noseX {} noseY {} capture events {}", c.noseX, c.noseY, capture));
            config->params.noseX = c.noseX;
            config->params.noseY = c.noseY;
            config->events = {{10, "snap"}, {30, "EXT"}};
            config->capture_events.clear();
            if (capture) config->capture_events = {{5, "first"}, {20, "EXT"}};
            fake->reads.clear();
            fake->exports.clear();
            commands.end.store(false);
            TempDir logs;
            auto case_log = make_file_logger("noseLog", logs.file("Events.log"), true);
            case_log->set_pattern("%v");
            const std::string nose = fmt::format("(wedge.noseX = {}, wedge.noseY = {}) lies outside the 100 x 50 "
                                                 "lattice",
                                                 c.noseX, c.noseY);

            ::testing::internal::CaptureStdout();
            if (capture) {
                try {
                    initializeEvents(config, case_log, commands);
                    ADD_FAILURE() << "loaded";
                } catch (const std::runtime_error& e) {
                    const std::string what = e.what();
                    EXPECT_EQ(what.find("The wedge's nose " + nose), 0u) << what;
                    EXPECT_NE(what.find("capture_events (first, EXT) count from the shock reaching the nose cell"),
                              std::string::npos)
                        << what;
                    case_log->flush();
                    EXPECT_NE(readText(logs.file("Events.log")).find(what), std::string::npos);
                }
                ::testing::internal::GetCapturedStdout();
                spdlog::drop("noseLog");
                continue;
            }
            Events events = initializeEvents(config, case_log, commands);
            const std::string out = ::testing::internal::GetCapturedStdout();
            const std::string warning = "The wedge's nose " + nose +
                                        ": the density event that marks the shock reaching the nose is not set up "
                                        "and never fires (no capture event depends on it)";
            const auto count = [](const std::string& text, const std::string& line) {
                std::size_t n = 0;
                for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
                return n;
            };
            EXPECT_EQ(count(out, "Warning: " + warning + "\n"), 1u) << out;
            EXPECT_EQ(count(out, "wedge.noseX"), 1u) << out;
            case_log->flush();
            const std::string logged = readText(logs.file("Events.log"));
            EXPECT_EQ(count(logged, warning + "\n"), 1u) << logged;
            EXPECT_EQ(count(logged, "wedge.noseX"), 1u) << logged;
            // Only the timed events: the frames read no cell and run to the EXT.
            EXPECT_EQ(events.events.size(), 2u);
            for (double t : {5.0, 15.0, 25.0, 35.0}) frame(events, t);
            EXPECT_TRUE(fake->reads.empty());
            EXPECT_EQ(fake->exports, (std::vector<std::string>{"out/frame_10"}));
            EXPECT_TRUE(commands.end.load());
            spdlog::drop("noseLog");
        }
    }
}

// The watched cell is the one that holds the nose, row ⌊noseY·ny⌋ and column
// ⌊noseX·nx⌋, also where noseY·ny is not whole: noses in the top and bottom
// rows and in a row they lie part way up. The kernels' wedge has its nose in
// that cell; the density event reads it; the case runs with capture events and
// without, refused and warned about in neither.
TEST_F(EventsTest, NoseCellIsTheCellThatHoldsTheNose)
{
    struct Case {
        unsigned nx, ny;
        double noseX, noseY;
        unsigned row, column;
    };
    const Case cases[] = {
        {480, 240, 0.3, 0.999, 239, 144},  // the top row (239.76)
        {64, 8, 0.5, 0.99, 7, 32},         // the top row of a low lattice (7.92)
        {100, 50, 0.99, 0.9999, 49, 99},   // the last cell
        {64, 8, 0.5, 0.51, 4, 32},         // part way up a row (4.08)
        {480, 240, 0.3, 0.001, 0, 144},    // the bottom row (0.24)
        {64, 8, 0.5, 0.124, 0, 32},        // the bottom row (0.992)
    };
    for (const Case c : cases) {
        for (const bool capture : {false, true}) {
            SCOPED_TRACE(fmt::format("{} x {}, noseX {} noseY {}, capture events {}", c.nx, c.ny, c.noseX, c.noseY,
                                     capture));
            config->dims.sim = dim3(c.nx, c.ny, 1);
            config->params.noseX = c.noseX;
            config->params.noseY = c.noseY;
            config->events.clear();
            config->capture_events.clear();
            if (capture) config->capture_events = {{0, "first"}};
            fake->reads.clear();
            fake->exports.clear();
            fake->voxels.clear();
            commands.end.store(false);
            const long long n = static_cast<long long>(c.nx) * c.ny;
            const long long address = 2 * n + static_cast<long long>(c.row) * c.nx + c.column;
            EXPECT_NO_THROW(EXPECT_EQ(densityEventAddress(*config), address));
            // The nose as the kernels place it, relative to the cell, in both precisions.
            const auto inCell = [](auto w) { return w.X > -1 && w.X <= 0 && w.Y > -1 && w.Y <= 0; };
            EXPECT_TRUE(inCell(Pipeline2D::wedgeFrame<double>(c.column, c.row, config->dims.sim, &config->params)));
            EXPECT_TRUE(inCell(Pipeline2D::wedgeFrame<float>(c.column, c.row, config->dims.sim, &config->params)));

            ::testing::internal::CaptureStdout();
            std::optional<Events> events;
            EXPECT_NO_THROW(events.emplace(initializeEvents(config, log, commands)));
            const std::string out = ::testing::internal::GetCapturedStdout();
            if (!events) continue;
            EXPECT_EQ(out.find("wedge's nose"), std::string::npos) << out;
            // The shock there: the capture event at 0 fires in the same frame.
            fake->voxels[address] = 1.0;
            frame(*events, 1.0);
            EXPECT_EQ(fake->reads, std::vector<long long>{address});
            EXPECT_EQ(fake->exports, capture ? std::vector<std::string>{"out/frame_0"} : std::vector<std::string>{});
        }
    }
}

// One frame after another with the given solver times; which events have
// fired (exports made, end set) after each.
struct TimedCase {
    std::string label;
    std::vector<EventParse> events;
    std::vector<double> times;
    std::vector<std::vector<std::string>> exports_after;  // cumulative exports after each frame
    std::vector<bool> end_after;
};

TEST_F(EventsTest, TimedEventsFireOnceWhenTheTimeIsStrictlyPassed)
{
    const std::vector<TimedCase> cases = {
        {"EXT at 100 waits for a time beyond 100", {{100, "EXT"}}, {99.0, 100.0, 100.5, 200.0}, {{}, {}, {}, {}},
         {false, false, true, true}},
        {"export at 250 names the file by the rounded time", {{250, "snap"}}, {250.0, 251.0, 300.0},
         {{}, {"out/frame_250"}, {"out/frame_250"}}, {false, false, false}},
        {"rounding halves away from zero", {{250.4, "a"}, {249.6, "b"}, {249.5, "c"}}, {260.0},
         {{"out/frame_250", "out/frame_250", "out/frame_250"}}, {false}},
        {"other names never end the run", {{10, "stop"}, {20, "EXTRA"}}, {30.0},
         {{"out/frame_10", "out/frame_20"}}, {false}},
    };
    for (const TimedCase& c : cases) {
        SCOPED_TRACE(c.label);
        config->events = c.events;
        fake->exports.clear();
        commands.end.store(false);
        Events events = initializeEvents(config, log, commands);
        for (std::size_t f = 0; f < c.times.size(); ++f) {
            frame(events, c.times[f]);
            EXPECT_EQ(fake->exports, c.exports_after[f]) << "frame " << f;
            EXPECT_EQ(commands.end.load(), c.end_after[f]) << "frame " << f;
        }
    }
}

TEST_F(EventsTest, ExportLogNamesTheStepAndTimeItHolds)
{
    config->events = {{250, "snap"}};
    Events events = initializeEvents(config, log, commands);
    commands.step_id = 4242;
    frame(events, 250.75);
    log->flush();
    EXPECT_NE(readText(dir.file("Events.log")).find("Export out/frame_250 written after step 4242 at 250.7500 us"),
              std::string::npos);
}

TEST_F(EventsTest, DensityEventAppendsCaptureEventsTimedFromTheImpact)
{
    config->events = {{1000, "late"}};
    config->capture_events = {{0, "at_impact"}, {50, "EXT"}, {20, "after"}};
    Events events = initializeEvents(config, log, commands);

    fake->voxels[noseAddress()] = 0.3;  // not above the threshold
    frame(events, 100.0);
    EXPECT_EQ(events.events.size(), 2u);

    fake->voxels[noseAddress()] = 0.31;
    frame(events, 110.0);
    // Appended in file order; the one with time 0 fired in the same pass.
    EXPECT_EQ(fake->exports, (std::vector<std::string>{"out/frame_0"}));
    ASSERT_EQ(events.events.size(), 3u);
    const auto params = [&](std::size_t i) { return static_cast<TypedEvent<VoxelEvent>&>(*events.events[i]).params; };
    EXPECT_EQ(params(0).name, "late");
    EXPECT_EQ(params(1).name, "EXT");
    EXPECT_EQ(params(2).name, "after");
    EXPECT_DOUBLE_EQ(params(1).event_start, 110.0);

    frame(events, 130.0);  // 20 after impact: ">=" fires the capture export
    EXPECT_EQ(fake->exports, (std::vector<std::string>{"out/frame_0", "out/frame_20"}));
    EXPECT_DOUBLE_EQ(commands.triggerTime, 20.0);
    EXPECT_FALSE(commands.end.load());

    frame(events, 160.0);  // exactly 50 after impact
    EXPECT_TRUE(commands.end.load());
    EXPECT_DOUBLE_EQ(commands.triggerTime, 50.0);
    ASSERT_EQ(events.events.size(), 1u);
    EXPECT_EQ(params(0).name, "late");

    log->flush();
    const std::string text = readText(dir.file("Events.log"));
    EXPECT_NE(text.find("Shock Capture at nosecone EVENT triggered"), std::string::npos);
    EXPECT_NE(text.find("Event Triggered: after at  130.0000 us"), std::string::npos);
    EXPECT_NE(text.find("Simulation finished"), std::string::npos);
    // The capture "EXT" logs the time since impact every frame until it fires.
    std::size_t lines = 0;
    for (std::size_t at = text.find("Time since impact:"); at != std::string::npos;
         at = text.find("Time since impact:", at + 1))
        ++lines;
    EXPECT_EQ(lines, 3u);
}

// The events warned about at load as coming after the EXT event are exactly
// those that the frames of the run never fire: each frame is checked against
// the events themselves, up to the frame in which an EXT event ends the run.
TEST_F(EventsTest, EventsWarnedAboutAsAfterTheExitAreTheOnesThatNeverFire)
{
    struct Case {
        const char* label;
        SolverType type;
        std::vector<EventParse> events, capture;
        std::vector<std::string> warned;
    };
    // dt = 2 us: a 2-D frame of 10 steps is 20 us, a 1-D frame (one step) 2 us.
    // The shock reaches the nose in the first frame.
    const Case cases[] = {
        {"2-D: events in the frame that passes EXT still fire", Solver2D,
         {{100, "EXT"}, {50, "a"}, {110, "b"}, {119, "c"}, {120, "d"}, {500, "e"}}, {}, {"d", "e"}},
        {"2-D: EXT on a frame's end fires a frame later", Solver2D, {{120, "EXT"}, {139, "a"}, {140, "b"}}, {}, {"b"}},
        {"1-D: a frame is one step", Solver1D, {{7, "EXT"}, {7, "a"}, {8, "b"}, {9, "c"}}, {}, {"b", "c"}},
        {"no EXT: nothing is said", Solver2D, {{100, "a"}, {2000, "b"}}, {}, {}},
        {"capture events up to the frame at or past the capture EXT", Solver2D, {},
         {{30, "EXT"}, {40, "a"}, {41, "b"}}, {"b"}},
        {"capture EXT on a frame's end", Solver2D, {}, {{40, "EXT"}, {40, "a"}, {60, "b"}}, {"b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        config->type = c.type;
        config->params.dt = 2e-6;
        config->events = c.events;
        config->capture_events = c.capture;
        commands.runs_per_frame = 10;
        commands.end.store(false);
        fake->exports.clear();
        fake->voxels[noseAddress()] = c.capture.empty() ? 0.0 : 1.0;

        std::vector<std::string> warned;
        for (const std::string& warning : unreachedEventWarnings(*config, commands)) {
            const std::string start = warning.rfind("The capture event ", 0) == 0 ? "The capture event " : "The event ";
            ASSERT_EQ(warning.rfind(start, 0), 0u) << warning;
            warned.push_back(warning.substr(start.size(), warning.find(' ', start.size()) - start.size()));
        }
        EXPECT_EQ(warned, c.warned);

        ::testing::internal::CaptureStdout();
        Events events = initializeEvents(config, log, commands);
        ::testing::internal::GetCapturedStdout();
        const double frame_us = c.type == Solver1D ? 2.0 : 20.0;
        for (int n = 1; n <= 200 && !commands.end.load(); ++n) frame(events, n * frame_us);
        std::vector<std::string> never_fired;
        for (const auto* list : {&c.events, &c.capture})
            for (const EventParse& event : *list) {
                const std::string file = "out/frame_" + std::to_string(std::llround(event.time));
                if (event.name != "EXT" && std::find(fake->exports.begin(), fake->exports.end(), file) == fake->exports.end())
                    never_fired.push_back(event.name);
            }
        EXPECT_EQ(never_fired, c.warned);
    }
}

TEST(UnreachedEventWarnings, NameTheEventBothTimesAndTheEnd)
{
    Config config;
    config.type = Solver2D;
    config.params.dt = 2e-6;
    config.events = {{100, "EXT"}, {500, "late"}};
    config.capture_events = {{30, "EXT"}, {41, "after"}};
    CommandBuffer commands;
    commands.runs_per_frame = 10;
    EXPECT_EQ(unreachedEventWarnings(config, commands),
              (std::vector<std::string>{
                  "The event late at 500 us comes after the EXT event at 100 us, which ends the run at 120.0000 us "
                  "(the end of the first frame past 100 us): late never fires, and its snapshot is not written",
                  "The capture event after at 41 us comes after the capture event EXT at 30 us, which ends the run "
                  "40.0000 us after the shock reaches the nose: after never fires, and its snapshot is not written"}));
}

TEST_F(EventsTest, NaNAtTheNoseNeverFires)
{
    config->capture_events = {{0, "x"}};
    Events events = initializeEvents(config, log, commands);
    fake->voxels[noseAddress()] = std::numeric_limits<double>::quiet_NaN();
    for (double t : {1.0, 2.0, 3.0}) frame(events, t);
    EXPECT_EQ(events.events.size(), 1u);
    EXPECT_TRUE(fake->exports.empty());
}

TEST_F(EventsTest, RemovalKeepsOrderAndAppendedEventsRunInTheSamePass)
{
    Events events;
    std::vector<std::string> order;
    const auto make = [&](std::string name, bool fires, std::function<void(Events&)> extra = {}) {
        return std::make_unique<TypedEvent<VoxelEvent>>(
            VoxelEvent{0, 0, 0, name},
            [&order, fires](std::unique_ptr<SolverBase>&, VoxelEvent& p) {
                order.push_back(p.name);
                return fires;
            },
            [extra](std::unique_ptr<SolverBase>&, VoxelEvent&, Events& owner) {
                if (extra) extra(owner);
            });
    };
    events.push(make("a", false));
    events.push(make("b", true, [&](Events& owner) {
        // Appending grows the list while it is being walked.
        for (int i = 0; i < 20; ++i) owner.push(make(fmt::format("c{}", i), i % 2 == 0));
    }));
    events.push(make("d", false));
    events.process(solver);

    ASSERT_EQ(order.size(), 23u);
    EXPECT_EQ(order[0], "a");
    EXPECT_EQ(order[2], "d");
    EXPECT_EQ(order[3], "c0");
    std::vector<std::string> left;
    for (auto& e : events.events) left.push_back(static_cast<TypedEvent<VoxelEvent>&>(*e).params.name);
    std::vector<std::string> expected = {"a", "d"};
    for (int i = 1; i < 20; i += 2) expected.push_back(fmt::format("c{}", i));
    EXPECT_EQ(left, expected);
}

}  // namespace

// When the case's events do not end the run, the warning says what will.
TEST(RunEndWarning, SaysWhenARunWithoutAnEffectiveExitEnds)
{
    struct Case {
        const char* name;
        SolverType type;
        std::vector<EventParse> events, capture;
        const char* warning;  // empty: the EXT event ends the run
        int frames = 300;
    };
    const auto event = [](const char* name, double time) {
        EventParse e;
        e.name = name;
        e.time = time;
        return e;
    };
    // dt = 2 us, 10 steps per 2-D frame (one per 1-D frame), 300 frames unless given.
    const Case cases[] = {
        {"2-D, no events", Solver2D, {}, {},
         "No event named \"EXT\" under events (there are none): the run ends after N_FRAMES = 300 frames "
         "(runtime.encoding.N_FRAMES of the settings), 3000 steps, at 6000.0000 us of solver time"},
        {"2-D, the capture EXT may end it", Solver2D, {event("snap", 50)}, {event("EXT", 80)},
         "No event named \"EXT\" under events (there are: snap): the run ends after N_FRAMES = 300 frames "
         "(runtime.encoding.N_FRAMES of the settings), 3000 steps, at 6000.0000 us of solver time, unless the "
         "capture event EXT ends it 80 us after the shock reaches the nose"},
        {"1-D, the time limit comes first", Solver1D, {event("exit", 100)}, {},
         "No event named \"EXT\" under events (there are: exit): the run ends at the one-dimensional run's limit "
         "of 6713 us of solver time, after about 3357 steps",
         100000},
        {"2-D, EXT within the first frame", Solver2D, {event("EXT", 19)}, {},
         "The EXT event at 19 us comes before the end of the first frame (20.0000 us): the run ends after its "
         "first frame"},
        {"2-D, EXT after the first frame", Solver2D, {event("EXT", 20)}, {}, ""},
        {"1-D, EXT after the first step", Solver1D, {event("EXT", 2)}, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RenderConfig render;
        render.N_FRAMES = c.frames;
        Config config;
        config.type = c.type;
        config.params.dt = 2e-6;
        config.events = c.events;
        config.capture_events = c.capture;
        CommandBuffer commands;
        commands.renderConfig = &render;
        commands.runs_per_frame = 10;
        EXPECT_EQ(runEndWarning(config, commands), c.warning);
    }
}
