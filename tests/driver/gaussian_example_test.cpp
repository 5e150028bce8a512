// The built-in Gaussian pulse case, read from its own case file and run on a
// shorter line: the pulse reaches two static probes at the speed of sound of
// the case's gas, and the probe files show the ambient gas and the pulse in
// physical units (acoustic relations of a right-running wave).

#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "config/CommandBuffer.h"
#include "config/Config.h"
#include "driver/Solver.h"
#include "driver/StaticProbe.h"
#include "platform/cpu/executor.h"
#include "run_constants.h"
#include "run_fixture.h"

namespace {

using Solver1D_t = Solver<double, double, double4, 1, 7>;

struct Sample {
    double t, rho, u, v, p;
};

std::vector<Sample> readProbe(const std::string& path)
{
    std::istringstream text(readText(path));
    std::vector<Sample> samples;
    std::string line;
    while (std::getline(text, line)) {
        if (line.rfind("#", 0) == 0) continue;
        Sample s{};
        std::istringstream columns(line);
        if (columns >> s.t >> s.rho >> s.u >> s.v >> s.p) samples.push_back(s);
    }
    return samples;
}

// The index of the largest density and the time of the peak from the parabola
// through it and its two neighbours.
struct Peak {
    std::size_t index;
    double time;
};

Peak densityPeak(const std::vector<Sample>& s)
{
    std::size_t i = 1;
    for (std::size_t k = 1; k + 1 < s.size(); ++k)
        if (s[k].rho > s[i].rho) i = k;
    const double a = s[i - 1].rho, b = s[i].rho, c = s[i + 1].rho;
    const double shift = 0.5 * (a - c) / (a - 2 * b + c);  // in samples
    return {i, s[i].t + shift * (s[i + 1].t - s[i].t)};
}

class GaussianPulseExampleTest : public ::testing::Test {
protected:
    void SetUp() override { platform::cpu::set_workers(2); }
    void TearDown() override { platform::cpu::set_workers(0); }

    TempDir dir;
    RunState run{dir};
};

TEST_F(GaussianPulseExampleTest, PulseReachesTwoProbesAtTheSpeedOfSoundOfTheCaseGas)
{
    // The example's gas, pulse, grid and lattice temperature on 1280 cells: the
    // pulse starts at cell 256 and passes probes at cells 512 and 1024.
    YAML::Node example = YAML::LoadFile(std::string(EXAMPLES_DIR) + "/GaussianPulse/gaussian.yaml");
    const double dx = example["simulation"]["domain"]["dx"].as<double>();
    const unsigned nx = 1280;
    example["simulation"]["domain"]["Nx"] = nx;
    example["simulation"]["pulse"]["offset"] = -384.0 * dx;  // centre nx / 2 - 384
    YAML::Emitter text;
    text << example;
    run.load(SettingsText{64, 1, "double4_32a", "double"}, text.c_str());

    const YAML::Node gas = example["physics"];
    const double gamma = gas["gamma"].as<double>(), R = gas["GasConstant"].as<double>();
    const double T = gas["temperature"].as<double>(), p0 = gas["pressure"].as<double>();
    const double c = std::sqrt(gamma * R * T);
    const double rho0 = p0 / (R * T);
    const double amplitude = example["characteristics"]["amplitude"].as<double>();

    const RunConstants constants(*run.commands.config);
    Solver1D_t solver(&run.commands);
    ::testing::internal::CaptureStdout();  // the initialisation prints the pulse line and beta
    solver.initialize_default();
    ::testing::internal::GetCapturedStdout();
    const long long first = 512, second = 1024;
    registerStaticProbe(run.commands, first, "first.txt", dir.prefix());
    registerStaticProbe(run.commands, second, "second.txt", dir.prefix());

    // At the speed of sound the pulse needs about 800 steps to pass the second probe.
    for (int step = 0; step < 860; ++step) solver.update2();

    const std::vector<Sample> a = readProbe(dir.file("first.txt"));
    const std::vector<Sample> b = readProbe(dir.file("second.txt"));
    ASSERT_EQ(a.size(), 430u);
    ASSERT_EQ(b.size(), 430u);
    const Peak pa = densityPeak(a), pb = densityPeak(b);
    ASSERT_GT(pb.index + 10, pa.index);
    ASSERT_LT(pb.index + 10, b.size()) << "the pulse must have passed the second probe";
    const double speed = static_cast<double>(second - first) * dx / (pb.time - pa.time);
    RecordProperty("speed", std::to_string(speed));
    RecordProperty("arrival_first_s", std::to_string(pa.time));
    EXPECT_NEAR(speed, c, 0.01 * c) << "pulse speed in m/s; sound " << c;
    // Where it started, 256 cells before the first probe.
    EXPECT_NEAR(pa.time, 256.0 * dx / c, 0.01 * 256.0 * dx / c);

    // Before the pulse the probe shows the case's gas at rest: its density and
    // 0 Pa relative to its pressure. At the peak of a right-running wave of
    // amplitude dp: dp, dp / (rho0 c) and rho0 + dp / c^2.
    for (const std::vector<Sample>* probe : {&a, &b}) {
        const Sample& ambient = probe->front();
        EXPECT_NEAR(ambient.rho, rho0, 1e-9 * rho0);
        EXPECT_NEAR(ambient.u, 0.0, 1e-9);
        EXPECT_NEAR(ambient.p, 0.0, 1e-6) << "Pa";
        const Sample& peak = (*probe)[densityPeak(*probe).index];
        EXPECT_NEAR(peak.p, amplitude, 0.02 * amplitude) << "Pa";
        EXPECT_NEAR(peak.u, amplitude / (rho0 * c), 0.02 * amplitude / (rho0 * c)) << "m/s";
        EXPECT_NEAR(peak.rho - rho0, amplitude / (c * c), 0.02 * amplitude / (c * c)) << "kg/m^3";
    }
}

}  // namespace
