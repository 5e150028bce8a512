// The measured figures of docs/constant-weight-model.md that come from runs
// through the Solver (case files read by the real reader, the run constants
// copied, frames of update2 with the per-frame state check), printed as the
// page's table rows. Run by scripts/figures.sh, never by CI.
//
//   lattice_figures border     uniform gases next to the lattice's bounds
//   lattice_figures wedge      the wedge table; `wedge fine` adds the 180 x 144 rows
//   lattice_figures coldwedge  the Mach 2.5 wedge at half the temperature

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "config/CommandBuffer.h"
#include "config/Config.h"
#include "driver/Solver.h"
#include "physics/model/boundaries/wedge_geometry.h"
#include "run_constants.h"
#include "config/logger.h"
#include "run_fixture.h"
#include "settings_fixture.h"
#include "wedge_case.h"

namespace {

// Reference lattice temperature: each wedge run uses it and the cold wedge uses half of it. It is
// also the T0 at which Config gives its cs start value, sqrt(1.4 T0).
constexpr double kReferenceTemperature = 0.697954;

// A fresh folder for one run's files, removed afterwards.
class Folder {
public:
    Folder()
    {
        // A count shared by all Folders of the process, joined with the process id, gives each run
        // a folder name of its own.
        static int count = 0;
        path_ = std::filesystem::temp_directory_path() /
                ("solver-figures-" + std::to_string(::getpid()) + "-" + std::to_string(++count));
        // Clears anything a former process with the same id left under this name, then creates the
        // folder afresh.
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~Folder() { std::filesystem::remove_all(path_); }
    // No copies, since two owners would each remove the same folder.
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    // file("") gives the folder's own path with a trailing separator, which Run passes to
    // loadSettings.
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// A run of update2 frames on a lattice whose case text the caller gives,
// loaded as the driver tests load theirs (run_fixture.h).
class Run {
public:
    // single picks float lattices and float4 storage, otherwise double with double4_32a. ux and
    // beta override the case after it is read, and beta does so only when it is positive.
    Run(bool single, int steps_per_frame, unsigned nx_, unsigned ny_, const std::string& case_text, double ux,
        double beta)
        : nx(nx_), ny(ny_)
    {
        logger = make_file_logger("figures_runtime", folder.file("Runtime.log"), true);
        commands.settings = loadSettings(SettingsText{16, 8, single ? "float4" : "double4_32a",
                                                      single ? "float" : "double", steps_per_frame},
                                         folder.file(""), logger);
        // The case text goes through a file so that the same Config reader as a real run reads it.
        std::ofstream(folder.file("case.yaml")) << case_text;
        commands.config = std::make_shared<Config>(commands.settings, folder.file("case.yaml"), logger);
        commands.execute = commands.settings->execute;
        commands.runs_per_frame = commands.settings->runs_per_frame;
        commands.boundary_file = folder.file("no_mask.bin");  // absent: no obstacle file
        commands.boundary_normals = folder.file("no_normals.bin");
        Config& config = *commands.config;
        config.v_inf_x = ux;
        if (beta > 0) {
            // The note is printed only when the override moves the case's relaxation parameter by
            // more than 1e-5.
            if (std::fabs(config.params.beta - beta) > 1e-5)
                std::fprintf(stderr, "(relaxation parameter %.5f of the case set to %.5f)\n", config.params.beta, beta);
            config.params.beta = beta;
        }
        // Built after the overrides, so the run constants see the final ux and beta.
        constants = std::make_unique<RunConstants>(config);
        if (single) {
            solver = std::make_unique<Solver<float, float, float4, 2, 8>>(&commands);
        } else {
            solver = std::make_unique<Solver<double, double, double4, 2, 8>>(&commands);
        }
        solver->initialize_default();
    }

    // One frame; false once the run has stopped. What it prints is kept.
    bool frame()
    {
        // Once the run has stopped, no further update2 is made.
        if (commands.end.load()) return false;
        ::testing::internal::CaptureStdout();
        solver->update2();
        printed += ::testing::internal::GetCapturedStdout();
        return !commands.end.load();
    }

    double value(int plane, int x, int y) const
    {
        // Plane-major layout: element plane * nx * ny + y * nx + x, computed in 64 bits. The
        // callers read plane 2 as density, planes 3 and 4 as velocity and plane 5 as temperature.
        const long long n = static_cast<long long>(nx) * ny;
        return solver->getVoxelValue(plane * n + static_cast<long long>(y) * nx + x);
    }

    // The step of the stop (0: before the first step), -1 for none.
    int stopStep() const
    {
        std::smatch m;
        const std::string message = solver->stopMessage();
        // A message without "after step N", including the empty one, gives -1.
        if (!std::regex_search(message, m, std::regex(R"(after step (\d+))"))) return -1;
        return std::stoi(m[1]);
    }

    // Members are destroyed in reverse declaration order. So the solver goes before the commands
    // it was handed by address, and the folder holding the log and case files is removed last.
    Folder folder;
    std::shared_ptr<spdlog::logger> logger;
    CommandBuffer commands;
    unsigned nx, ny;
    std::unique_ptr<RunConstants> constants;
    std::unique_ptr<SolverBase> solver;
    std::string printed;
};

// Declared ahead because gist, which is defined first, calls it.
std::string gistOf(const std::string& message);

// What a stop message or a warning says, in a few words, its bars escaped for
// a table cell.
std::string gist(const std::string& message)
{
    std::string cell;
    for (char c : gistOf(message)) {
        // Each bar gets a backslash so that it does not split the table cell: |u|^2 becomes
        // \|u\|^2.
        if (c == '|') cell += '\\';
        cell += c;
    }
    return cell;
}

std::string gistOf(const std::string& message)
{
    // An empty message, as for a run that neither stopped nor printed anything, becomes "-".
    if (message.empty()) return "-";
    std::smatch m;
    // Each known message is cut down to the cell position and its figures. The patterns must match
    // the solver's wording exactly, or the message falls through to the next case.
    if (message.find("failed on a state the D2Q49 lattice holds") != std::string::npos) {
        std::regex_search(message, m, std::regex(R"(cell \((\d+), (\d+)\).*lies (\S+) above)"));
        return "cell (" + std::string(m[1]) + ", " + std::string(m[2]) + "): failed on a state the lattice holds, " +
               std::string(m[3]) + " above the floor";
    }
    if (std::regex_search(message, m, std::regex(R"(cell \((\d+), (\d+)\) has \|u\|\^2 \+ 2T = (\S+),)"))) {
        return "cell (" + std::string(m[1]) + ", " + std::string(m[2]) + "): |u|^2 + 2T = " + std::string(m[3]);
    }
    if (std::regex_search(message,
                          m, std::regex(R"(cell \((\d+), (\d+)\) has the lattice temperature (\S+) at velocity \(([^)]*)\): (below|at) (\S+),)"))) {
        return "cell (" + std::string(m[1]) + ", " + std::string(m[2]) + "): T " + std::string(m[3]) + " at (" +
               std::string(m[4]) + "), " + std::string(m[5]) + " the floor " + std::string(m[6]);
    }
    // Warnings are recognised by their fixed thresholds and quoted as they stand.
    if (std::regex_search(message, m, std::regex(R"(above 0\.98|below 0\.42|beyond \|u\| \+ 2\.5 sqrt\(T\) = 3\.4)"))) {
        return "warns: " + std::string(m[0]);
    }
    // Anything else is shown as its first 120 characters.
    return message.substr(0, 120);
}

// ---- border: a uniform gas next to the lattice's bounds.

// shockTubeCaseYaml with both states equal and every cell in the left one; x
// edges periodic (kind 0) or holding the starting state (kind 2).
std::string uniformCaseYaml(unsigned nx, unsigned ny, double temperature, int x_kind)
{
    std::string text = shockTubeCaseYaml(nx, ny, nx, false, 1.0, 1.0, temperature);
    const std::string edges = "wall_boundaries: {x: 2, y: 0}";
    // The base text must contain exactly this line. Without it, find gives npos and replace throws
    // std::out_of_range.
    text.replace(text.find(edges), edges.size(), "wall_boundaries: {x: " + std::to_string(x_kind) + ", y: 0}");
    return text;
}

struct BorderRow {
    bool single;
    int x_kind;
    double ux, T;
};

void borderRow(const BorderRow& r)
{
    // The lattice is 64 x 4 cells with one step per frame, so frame counts equal step counts and
    // the marks fall on steps 50, 200 and 400.
    constexpr unsigned nx = 64, ny = 4;
    constexpr int steps = 400;
    Run run(r.single, 1, nx, ny, uniformCaseYaml(nx, ny, r.T, r.x_kind), r.ux, 0);
    // Mean of plane 2 over all 256 cells minus 1, summed in long double.
    auto mass = [&] {
        long double m = 0;
        for (unsigned y = 0; y < ny; ++y)
            for (unsigned x = 0; x < nx; ++x) m += run.value(2, x, y);
        return static_cast<double>(m / (nx * ny)) - 1.0;
    };
    std::string at[3] = {"-", "-", "-"};
    const int marks[3] = {50, 200, 400};
    int step = 0;
    // Stops at 400 steps or as soon as a frame reports that the run has stopped.
    while (step < steps && run.frame()) {
        ++step;
        for (int k = 0; k < 3; ++k)
            if (step == marks[k]) at[k] = fmt::format("{:.1e}", mass());
    }
    const int stop = run.stopStep();
    // A stopped run fills the first mark it did not reach with the mass at the stop, tagged with
    // the stop step. Later marks stay "-".
    if (stop >= 0) {
        for (int k = 0; k < 3; ++k)
            if (at[k] == "-") {
                at[k] = fmt::format("{:.1e} (at {})", mass(), stop);
                break;
            }
    }
    // Velocity errors are scaled by sqrt(T + ux^2); at ux 1.5 and T 0.3 that is sqrt(2.55) ≈
    // 1.597.
    const double speed = std::sqrt(r.T + r.ux * r.ux);
    double worst = 0;
    for (unsigned y = 0; y < ny; ++y) {
        for (unsigned x = 0; x < nx; ++x) {
            // The worst value over all cells of the x velocity's distance from ux and the y
            // velocity's distance from 0.
            worst = std::max({worst, std::fabs(run.value(3, x, y) - r.ux) / speed, std::fabs(run.value(4, x, y)) / speed});
        }
    }
    // The std::to_string temporaries live until the end of this full expression, so their c_str
    // pointers stay valid through printf.
    std::printf("| %s | %s | (%g, 0) | %g | %.4g | %s | %s / %s / %s | %.1e | %s |\n", r.single ? "float" : "double",
                r.x_kind == 0 ? "periodic" : "kind 2", r.ux, r.T, r.ux * r.ux + 2 * r.T,
                stop >= 0 ? std::to_string(stop).c_str() : "-", at[0].c_str(), at[1].c_str(), at[2].c_str(), worst,
                gist(stop >= 0 ? run.solver->stopMessage() : "").c_str());
    // Flushed after each row, so a long table shows each row as its run ends.
    std::fflush(stdout);
}

void border()
{
    std::printf("| precision | x edges | u | T | \\|u\\|^2 + 2T | stopped after step | mass change at 50 / 200 / 400 "
                "| velocity off | stop |\n|---|---|---|---|---|---|---|---|---|\n");
    const double floor15 = 0.125;  // at ux 1.5 and 2.5
    // Moving rows are set by |u|^2 + 2T: ux 1 with T = (17.6 - 1) / 2 = 8.3 gives 17.6.
    const BorderRow rows[] = {
        // Inside the region, at rest.
        {true, 0, 0.0, 0.6},
        {true, 0, 0.0, 0.7},
        {true, 0, 0.0, 0.75},
        {true, 0, 0.0, 0.9},
        {true, 0, 0.0, 1.5},
        {true, 0, 0.0, 3.0},
        // Hot, at rest and moving.
        {true, 0, 0.0, 8.0},
        {true, 0, 0.0, 8.3},
        {true, 0, 0.0, 8.6},
        {true, 0, 0.0, 8.7},
        {true, 0, 0.0, 8.8},
        {true, 0, 0.0, 8.95},
        {true, 2, 0.0, 8.95},
        {true, 0, 0.0, 8.99},
        {true, 0, 1.0, (17.6 - 1) / 2},
        {true, 0, 1.0, (17.7 - 1) / 2},
        {true, 0, 1.0, (17.8 - 1) / 2},
        {true, 0, 1.0, (17.9 - 1) / 2},
        {true, 2, 1.0, (17.6 - 1) / 2},
        {true, 2, 1.0, (17.7 - 1) / 2},
        {true, 2, 1.0, (17.8 - 1) / 2},
        {true, 2, 1.0, (17.9 - 1) / 2},
        {false, 0, 1.0, (17.9 - 1) / 2},
        {false, 2, 1.0, (17.9 - 1) / 2},
        {true, 0, 2.0, (17.9 - 4) / 2},
        // Cold: the floor at ux 1.5 and 2.5 is 0.125.
        {true, 0, 1.5, 0.3},
        {true, 0, 1.5, 0.2},
        {true, 0, 1.5, 0.15},
        {true, 0, 1.5, 0.135},
        {true, 0, 1.5, 0.13},
        {true, 0, 1.5, 0.127},
        {true, 0, 1.5, floor15 + 1e-4},
        {false, 0, 1.5, floor15 + 1e-4},
        {true, 0, 2.5, floor15 + 1e-4},
        {false, 0, 2.5, floor15 + 1e-4},
        // 1e-4 above the floor at other speeds: 0 at whole ones, 0.09375 at
        // ux 1.25 and 1.75.
        {true, 0, 1.0, 1e-4},
        {false, 0, 1.0, 1e-4},
        {true, 0, 1.25, 0.09375 + 1e-4},
        {false, 0, 1.25, 0.09375 + 1e-4},
        {true, 0, 1.75, 0.09375 + 1e-4},
        {false, 0, 1.75, 0.09375 + 1e-4},
        {true, 0, 2.0, 1e-4},
        {false, 0, 2.0, 1e-4},
    };
    for (const BorderRow& r : rows) borderRow(r);
}

// ---- wedge: the band's corners and the wake.

// The case's viscosity (the run sets the relaxation parameter kBeta itself).
constexpr double kViscosity = 1.8e-5;
// The relaxation parameter every wedge run sets in place of the case's own value.
constexpr double kBeta = 0.99927;
// Steps per wedge frame, so r.steps / 10 frames are run.
constexpr int kFrameSteps = 10;

struct WedgeRow {
    const char* name;
    WedgeCase g;
    double mach;
    int steps;
};

void wedgeRow(const WedgeRow& r)
{
    const double T = kReferenceTemperature;
    // Free-stream speed from the Mach number at gamma 1.4. Mach 0.7 gives 0.7 * sqrt(1.4 *
    // 0.697954) ≈ 0.692, then h0_stream = 3.5 T + u^2 / 2 ≈ 2.682 and T0 = h0_stream / 3.5 ≈
    // 0.766.
    const double u = r.mach * std::sqrt(1.4 * T);
    const double h0_stream = 3.5 * T + u * u / 2, T0 = h0_stream / 3.5;
    Run run(true, kFrameSteps, r.g.nx, r.g.ny, wedgeCaseYaml(r.g, u, T), u, kBeta);
    const SolverParams& params = run.commands.config->params;
    const dim3 dims(r.g.nx, r.g.ny, 1);
    const int nx = int(r.g.nx), ny = int(r.g.ny);
    // The gas mask comes from the kernels' own wedge classification: a cell is solid where
    // classifyWedge's x is set.
    std::vector<char> gas(std::size_t(nx) * ny);
    for (int y = 0; y < ny; ++y)
        for (int x = 0; x < nx; ++x)
            gas[std::size_t(y) * nx + x] =
                !Pipeline2D::classifyWedge(Pipeline2D::wedgeFrame<double>(x, y, dims, &params),
                                           Pipeline2D::WEDGE_BAND_WIDTH).x;
    // The nose row is round(ny * 0.5), which is 36 at ny 72. The base is column behind - 1, and
    // the wake box runs from behind to five columns short of the right edge.
    const int nose_y = int(std::lround(ny * 0.5));
    const int behind = r.g.nose_x + r.g.width + 1, last = nx - 5;
    const int half = r.g.height / 2;
    // The cells measured lie where the kernels put the base and its corners.
    auto solid = [&](int x, int y) { return !gas[std::size_t(y) * nx + x]; };
    // Checks that the mask puts the base where the sampling below assumes it is: solid at both
    // corners of column behind - 1, gas just behind the base and just above its top corner.
    // Otherwise the program exits with 1.
    if (!solid(behind - 1, nose_y + half) || !solid(behind - 1, nose_y - half) || solid(behind, nose_y) ||
        solid(behind - 1, nose_y + half + 1)) {
        std::fprintf(stderr, "%s: the wedge's base is not column %d, rows %d..%d\n", r.name, behind - 1,
                     nose_y - half, nose_y + half);
        std::exit(1);
    }
    // A cell's stagnation enthalpy, in the same form as h0_stream: 3.5 T + |u|^2 / 2.
    auto h0 = [&](int x, int y) {
        const double ux = run.value(3, x, y), uy = run.value(4, x, y);
        return 3.5 * run.value(5, x, y) + (ux * ux + uy * uy) / 2;
    };
    // For each side, the row just inside the corner and the corner's own row, both sampled in
    // column behind.
    const int corner_rows[2][2] = {{nose_y + half - 1, nose_y + half}, {nose_y - half + 1, nose_y - half}};
    double corner_sum[2][2] = {{0, 0}, {0, 0}}, wake_sum = 0, above_sum = 0;
    int samples = 0, above_last = 0;
    // Only the last quarter of frames is averaged: 1600 steps give 160 frames, and frames 121 to
    // 160 give 40 samples.
    const int frames = r.steps / kFrameSteps, from = frames - frames / 4;
    for (int f = 1; f <= frames; ++f) {
        // A stopped run ends sampling early, and the averages are taken over the samples already
        // collected.
        if (!run.frame()) break;
        if (f <= from) continue;
        ++samples;
        for (int s = 0; s < 2; ++s)
            for (int k = 0; k < 2; ++k) corner_sum[s][k] += h0(behind, corner_rows[s][k]) / h0_stream;
        long double m = 0, mh = 0;
        // Density-weighted mean h0 over the wake box: the base's rows, from column behind to
        // column last.
        for (int y = nose_y - half; y <= nose_y + half; ++y) {
            for (int x = behind; x <= last; ++x) {
                const double rho = run.value(2, x, y);
                m += rho;
                mh += rho * h0(x, y);
            }
        }
        wake_sum += double(mh / m) / h0_stream;
        int above = 0;
        // Gas cells hotter than the stream's T0, counted afresh each frame.
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x)
                if (gas[std::size_t(y) * nx + x] && run.value(5, x, y) > T0) ++above;
        above_sum += above;
        above_last = above;
    }
    const int stop = run.stopStep();
    double corner = 0;
    for (int s = 0; s < 2; ++s)
        for (int k = 0; k < 2; ++k) corner = std::max(corner, corner_sum[s][k] / samples);
    std::printf("| %s, %u x %u, %d | %.3f | %.3f | %d (%.0f) | %s |\n", r.name, r.g.nx, r.g.ny, r.steps, corner,
                wake_sum / samples, above_last, above_sum / samples,
                stop >= 0 ? ("stopped after step " + std::to_string(stop)).c_str() : gist(run.printed).c_str());
    std::fflush(stdout);
}

void wedge(bool fine)
{
    std::printf("| wedge, lattice, steps | corner | wake mean | above T0 last (mean) | run |\n|---|---|---|---|---|\n");
    // twice doubles each lattice and wedge number of base.
    const WedgeCase base{90, 72, 20, 40, 22, kViscosity}, tall{90, 72, 20, 40, 30, kViscosity},
        twice{180, 144, 40, 80, 44, kViscosity};
    std::vector<WedgeRow> rows = {
        {"Mach 0.7", base, 0.7, 1600},
        {"Mach 0.8", base, 0.8, 1600},
        {"Mach 0.7, H 30", tall, 0.7, 1600},
        {"Mach 2.5", base, 2.5, 800},
    };
    if (fine) {
        rows.push_back({"Mach 0.7", twice, 0.7, 3200});
        rows.push_back({"Mach 2.5", twice, 2.5, 1600});
    }
    for (const WedgeRow& r : rows) wedgeRow(r);
}

// ---- coldwedge: the Mach 2.5 wedge at half the temperature.

void coldWedgeRow(const WedgeCase& g, bool single, int steps)
{
    // At half the reference temperature, u = 2.5 * sqrt(1.4 * 0.348977) ≈ 1.747.
    const double T = kReferenceTemperature / 2;
    const double u = 2.5 * std::sqrt(1.4 * T);
    // One step per frame, so step counts the steps actually run.
    Run run(single, 1, g.nx, g.ny, wedgeCaseYaml(g, u, T), u, kBeta);
    int step = 0;
    while (step < steps && run.frame()) ++step;
    const int stop = run.stopStep();
    std::printf("| %u x %u (W %d, H %d) | %s | %s | %s |\n", g.nx, g.ny, g.width, g.height, single ? "float" : "double",
                stop >= 0 ? ("stopped after step " + std::to_string(stop)).c_str()
                         : ("ran " + std::to_string(step) + " steps").c_str(),
                gist(stop >= 0 ? run.solver->stopMessage() : run.printed).c_str());
    std::fflush(stdout);
}

void coldWedge()
{
    std::printf("| lattice | precision | run | stop or warning |\n|---|---|---|---|\n");
    // The base geometry at scales 1, 1.5 and 2. Each is run in float and in double for 800 steps,
    // six runs in all.
    const WedgeCase geometries[] = {
        {90, 72, 20, 40, 22, kViscosity}, {135, 108, 30, 60, 33, kViscosity}, {180, 144, 40, 80, 44, kViscosity}};
    for (const WedgeCase& g : geometries)
        for (bool single : {true, false}) coldWedgeRow(g, single, 800);
}

}  // namespace

int main(int argc, char** argv)
{
    // With no argument, or an unknown one, the usage line is printed and the program returns 2.
    const std::string figure = argc > 1 ? argv[1] : "";
    if (figure == "border") {
        border();
    } else if (figure == "wedge") {
        // Only a second argument spelled exactly "fine" adds the 180 x 144 rows.
        wedge(argc > 2 && std::string(argv[2]) == "fine");
    } else if (figure == "coldwedge") {
        coldWedge();
    } else {
        std::fprintf(stderr, "usage: %s border | wedge [fine] | coldwedge\n", argv[0]);
        return 2;
    }
    return 0;
}
