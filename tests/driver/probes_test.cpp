// Static probes: the header, the sample line format and its units, the
// append-on-copy behaviour, refused registrations, and failed writes.

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "child_process.h"

#include "config/CommandBuffer.h"
#include "config/Config.h"
#include "config/OutputStaging.h"
#include "config/physics_typedefs.h"
#include "driver/ProbeUnits.h"
#include "driver/StaticProbe.h"
#include "physics/model/constants/reference_temperatures.h"
#include "temp_dir.h"

namespace {

constexpr double kT0 = Pipeline1D::REFERENCE_TEMPERATURE;

const std::string header =
    "# Column 01: time [s] \n# Column 02: density \n# Column 03: x_velocity \n# Column 04: y_velocity \n"
    "# Column 05: pressure \n";

TEST(StaticProbeTest, HeaderOnceThroughCopiesAndOneLinePerSample)
{
    TempDir dir;
    {
        StaticProbe probe(7, "sub/folder/p1.txt", dir.prefix());  // missing folders are created
        for (int sample = 0; sample < 2; ++sample) {
            StaticProbe copy(probe);
            copy.density = 2.0;
            copy.vx = 0.0;
            copy.temp = kT0;
            copy.time = 500.0;
            copy.log_value();
        }
    }
    const ProbeUnits air;
    char line[256];
    std::snprintf(line, sizeof line, "%.17e  %.17e  %.17e  %.17e  %.17e  \n", 0.0005, 2.0 * air.density, 0.0, 0.0,
                  air.gaugePressureOf(2.0, kT0));
    EXPECT_EQ(std::string(line).substr(0, 25), "5.00000000000000010e-04  ");
    EXPECT_EQ(readText(dir.file("sub/folder/p1.txt")), header + line + line);
}

// A sample converts back to the gas the one-dimensional initial state was made
// of: the ambient lattice state (density 1 at the temperature 1 / T_MAX) is the
// gas's density and pressure (gauge 0 Pa), the lattice speed of sound its
// speed of sound, and a pressure excess dp / p0 = d(rho T) / (rho T).
TEST(StaticProbeTest, SamplesInTheUnitsOfTheCaseGas)
{
    TempDir dir;
    struct Gas {
        const char* name;
        double p0, T0, R, t_max;
    };
    const Gas gases[] = {
        {"air of the built-in pulse at the reference temperature", 1e5, 293.0, 287.0580139160156, 1 / kT0},
        {"warmer air, lattice temperature 1", 101325.0, 300.0, 287.0, 1.0}};
    for (const Gas& gas : gases) {
        SCOPED_TRACE(gas.name);
        CommandBuffer commands;
        commands.config = std::make_shared<Config>();
        commands.config->dims.sim = dim3(10, 1, 1);
        commands.config->params.variables[Pressure] = gas.p0;
        commands.config->params.variables[Density] = gas.p0 / (gas.R * gas.T0);
        commands.config->params.variables[Csound] = std::sqrt(1.4 * gas.R * gas.T0);
        commands.config->T_MAX = gas.t_max;
        registerStaticProbe(commands, 0, "p.txt", dir.prefix());
        StaticProbe& probe = *commands.static_probes.back();
        const double c = std::sqrt(1.4 * gas.R * gas.T0), t = 1.0 / gas.t_max;

        probe.density = 1.0;
        probe.vx = Pipeline1D::SOUND_SPEED;
        probe.temp = t;
        probe.log_value();
        EXPECT_NEAR(probe.density, gas.p0 / (gas.R * gas.T0), 1e-12);
        EXPECT_NEAR(probe.vx, c, 1e-9 * c);
        EXPECT_NEAR(probe.temp, 0.0, 1e-9);

        probe.density = 1.0 + 1e-4;
        probe.vx = 0.0;
        probe.temp = t;
        probe.log_value();
        EXPECT_NEAR(probe.temp, 1e-4 * gas.p0, 1e-9 * gas.p0);
    }
    // A probe made without a case writes in the units of the built-in pulse case.
    StaticProbe probe(0, "q.txt", dir.prefix());
    probe.density = 1.0;
    probe.vx = Pipeline1D::SOUND_SPEED;
    probe.temp = kT0;
    probe.log_value();
    EXPECT_NEAR(probe.density, 1e5 / (287.0580139160156 * 293.0), 1e-12);
    EXPECT_NEAR(probe.vx, std::sqrt(1.4 * 287.0580139160156 * 293.0), 1e-9);
    EXPECT_NEAR(probe.temp, 0.0, 1e-9);
}

// A probe file that cannot be opened is an error naming the file and the
// system's reason; before the run's commit also the temporary it was to be
// written under.
TEST(StaticProbeTest, UnopenableFileIsAnErrorWithTheSystemsReason)
{
    struct Case {
        const char* name;
        const char* probe;  // in the test's folder
        bool staged;
        int reason;
        const char* temporary;  // a pattern of the temporary named ("": none)
    };
    const Case cases[] = {
        {"under a file", "blocker/p.txt", false, ENOTDIR, ""},
        {"under a file, before the commit", "blocker/p.txt", true, ENOTDIR,
         R"(blocker/\.p\.txt\.unfinished-[0-9]+-[0-9]+\.txt)"},
        // A folder is written where it is, not staged.
        {"a folder, before the commit", "folder", true, EISDIR, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::ofstream(dir.file("blocker")) << "a file where a folder should be";
        std::filesystem::create_directory(dir.file("folder"));
        const auto staging = c.staged ? std::make_shared<OutputStaging>() : nullptr;
        std::string raised;
        try {
            StaticProbe(0, c.probe, dir.prefix(), ProbeUnits(), staging);
        } catch (const std::runtime_error& e) {
            raised = e.what();
        }
        const auto escaped = [](const std::string& text) {
            return std::regex_replace(text, std::regex(R"([.^$|()\[\]*+?{}\\])"), R"(\$&)");
        };
        std::string pattern = "Cannot open the probe file " + escaped(dir.prefix() + c.probe);
        if (*c.temporary != '\0')
            pattern += " \\(written under its temporary name " + escaped(dir.prefix()) + c.temporary +
                       " until the run's commit\\)";
        pattern += std::string(": ") + std::strerror(c.reason);
        EXPECT_TRUE(std::regex_match(raised, std::regex(pattern))) << raised << "\n" << pattern;
    }
}

TEST(StaticProbeTest, RegistrationChecksTheAddress)
{
    TempDir dir;
    CommandBuffer commands;
    commands.config = std::make_shared<Config>();
    commands.config->dims.sim = dim3(100, 1, 1);
    for (long long address : {-1LL, 100LL, 1000LL}) {
        EXPECT_THROW(registerStaticProbe(commands, address, "bad.txt", dir.prefix()), std::runtime_error) << address;
    }
    EXPECT_TRUE(commands.static_probes.empty());
    EXPECT_FALSE(std::filesystem::exists(dir.file("bad.txt")));
    registerStaticProbe(commands, 99, "good.txt", dir.prefix());
    ASSERT_EQ(commands.static_probes.size(), 1u);
    EXPECT_EQ(commands.static_probes[0]->address, 99);
    EXPECT_EQ(commands.static_probes[0]->path, dir.prefix() + "good.txt");
}

// Whatever stops a probe file from taking its lines is an error naming the
// file and the system's reason, whether it happens to the header or to a
// sample of a sampling pass (a copy reopening the file); the lines written
// before stay in the file.
TEST(StaticProbeTest, FailedWritesNameTheFileAndTheReason)
{
    TempDir dir;
    const auto sample = [](const StaticProbe& probe) {
        StaticProbe copy(probe);
        copy.density = 1.0;
        copy.temp = 1.0;
        copy.time = 500.0;
        copy.log_value();
    };
    const ProbeUnits air;
    char text[256];
    std::snprintf(text, sizeof text, "%.17e  %.17e  %.17e  %.17e  %.17e  \n", 0.0005, air.density, 0.0, 0.0,
                  air.gaugePressureOf(1.0, 1.0));
    const std::string line = text;
    struct Case {
        const char* name;
        std::string path;        // of the failing file
        rlim_t file_size_limit;  // 0: none
        std::function<void()> act;
        int reason;              // errno value
        std::string kept;        // what the file begins with afterwards ("": not read)
    };
    std::vector<Case> cases = {
        {"header past a file size limit", dir.file("small.txt"), 50,
         [&] { StaticProbe(0, "small.txt", dir.prefix()); }, EFBIG, ""},
        {"second sample past a file size limit", dir.file("limited.txt"), header.size() + line.size() + 40,
         [&] {
             StaticProbe probe(0, "limited.txt", dir.prefix());
             sample(probe);
             sample(probe);
         },
         EFBIG, header + line},
    };
    if (std::filesystem::exists("/dev/full")) {
        cases.push_back({"header on a full device", "/dev/full", 0, [] { StaticProbe(0, "full", "/dev/"); }, ENOSPC,
                         ""});
        cases.push_back({"sample after the file was replaced by a full device", dir.file("swapped.txt"), 0,
                         [&] {
                             StaticProbe probe(0, "swapped.txt", dir.prefix());
                             std::filesystem::remove(probe.path);
                             std::filesystem::create_symlink("/dev/full", probe.path);
                             sample(probe);
                         },
                         ENOSPC, ""});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string message = errorInChild(c.file_size_limit, c.act);
        EXPECT_EQ(message, "Writing the probe file " + c.path + " failed: " + std::strerror(c.reason));
        if (!c.kept.empty()) {
            EXPECT_EQ(readText(c.path).substr(0, c.kept.size()), c.kept);
        }
    }
}

}  // namespace
