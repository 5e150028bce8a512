// Probe lists: the configuration reader on good and bad files, the signal
// file of a probe, the conversions of a sampling pass, and failed writes.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "child_process.h"

#include "driver/ProbeList.h"
#include "error_of.h"
#include "nul_places.h"
#include "temp_dir.h"

namespace {

TEST(LoadProbeConfigTest, ReadsListsWithDefaults)
{
    TempDir dir;
    std::ofstream(dir.file("probes.yaml")) << "probe_lists:\n"
                                              "  - offset: 1000\n"
                                              "    reference_dt: 2.5e-7\n"
                                              "    probes:\n"
                                              "      - {name: inlet, location: 12, coords: [0.5, 1.5, 0]}\n"
                                              "      - {location: 13}\n"
                                              "  - {}\n";
    // The first list sets every field it tests; the second, an empty map, must come back with the
    // default offset 40000 and no probes, while the unnamed second probe gets an empty name and no
    // output.
    const ProbeConfig config = LoadProbeConfig(dir.file("probes.yaml"));
    ASSERT_EQ(config.lists.size(), 2u);
    const ProbeList& first = config.lists[0];
    EXPECT_EQ(first.offset, 1000u);
    EXPECT_DOUBLE_EQ(first.reference_dt, 2.5e-7);
    ASSERT_EQ(first.probes.size(), 2u);
    EXPECT_STREQ(first.probes[0].name, "inlet");
    EXPECT_EQ(first.probes[0].location, 12u);
    EXPECT_FLOAT_EQ(first.probes[0].y, 1.5f);
    EXPECT_STREQ(first.probes[1].name, "");
    EXPECT_FALSE(first.probes[1].has_output());
    EXPECT_EQ(config.lists[1].offset, 40000u);
    EXPECT_TRUE(config.lists[1].probes.empty());
}

// Each case pairs a file's text with a piece its error must contain; the unclosed flow sequence in
// the last case only has to name the file.
TEST(LoadProbeConfigTest, BadFilesNameTheFileAndTheReason)
{
    TempDir dir;
    const struct {
        const char* text;
        const char* reason;
    } cases[] = {
        {"lists: []\n", "probe_lists must be a sequence"},
        {"probe_lists:\n  - probes:\n      - {name: a}\n", "location"},
        {"probe_lists:\n  - probes:\n      - {location: -3}\n", "probes.location = -3 is not a whole number"},
        {"probe_lists:\n  - probes:\n      - {location: 1, coords: [1, .nan, 2]}\n", "probes.coords[1] = nan"},
        {"probe_lists:\n  - reference_dt: .inf\n", "reference_dt = inf"},
        {"probe_lists:\n  - offset: 4\n    offset: 5\n", "probe_lists[0].offset is given twice, on lines 2 and 3"},
        {"probe_lists:\n  - probes:\n      - {location: 1, coords: [1, 2]}\n", "three numbers"},
        {"probe_lists:\n  - probes: 5\n", "probes must be a sequence"},
        {"probe_lists:\n  - probes:\n      - {location: 1, name: "
         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa}\n",
         "longer than 63 bytes"},
        {"probe_lists: [\n", "probes.yaml"},
    };
    // Every case rewrites the same file with trunc, so the message must carry the common prefix
    // and that path, and the case text is printed when it fails.
    for (const auto& c : cases) {
        std::ofstream(dir.file("probes.yaml"), std::ios::trunc) << c.text;
        const std::string error = errorOf([&] { LoadProbeConfig(dir.file("probes.yaml")); });
        EXPECT_NE(error.find("Cannot load the probe configuration " + dir.file("probes.yaml")), std::string::npos)
            << c.text;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.text << " gave " << error;
    }
    // A missing file is only checked for its name, not for the common prefix.
    const std::string missing = errorOf([&] { LoadProbeConfig(dir.file("none.yaml")); });
    EXPECT_NE(missing.find("none.yaml"), std::string::npos);
}

// A NUL byte in a probe file is refused as in the settings and case files:
// by its line and column and the key of its line, where a key holds the line.
TEST(LoadProbeConfigTest, ANulByteIsRefusedByItsLineColumnAndKey)
{
    TempDir dir;
    const std::string text = "probe_lists:\n  - probes:\n      - location: 12\n        name: inlet\n";
    std::vector<NulInFile> files = nulsOffTheEntries(text, "probe_lists");
    for (const NulPlace& place : nulPlaces("        ", "name", "inlet", "probe_lists[0].probes[0]."))
        files.push_back({place.name, withLine(text, 4, place.line), 4, place.column, place.entry});
    for (const NulInFile& place : files) {
        SCOPED_TRACE(place.name);
        // Writing a std::string puts the embedded NUL byte into the file along with the rest of
        // the text.
        std::ofstream(dir.file("probes.yaml"), std::ios::binary | std::ios::trunc) << place.text;
        const std::string error = errorOf([&] { LoadProbeConfig(dir.file("probes.yaml")); });
        EXPECT_NE(error.find("Cannot load the probe configuration " + dir.file("probes.yaml")), std::string::npos)
            << shownNul(error);
        EXPECT_NE(error.find("a NUL character (\\0) on line " + std::to_string(place.line) + " at column " +
                             std::to_string(place.column) + place.entry + ": "),
                  std::string::npos)
            << shownNul(error);
        // The message must not carry the raw byte itself; shownNul only makes failure output
        // readable.
        EXPECT_EQ(error.find('\0'), std::string::npos) << shownNul(error);
    }
}

TEST(ProbeListTest, SamplingConvertsAndWritesOneLinePerProbe)
{
    TempDir dir;
    ProbeList list;
    // Offset 4 is the plane stride: location 1 reads fields[1], fields[5] and fields[9], that is
    // density 1, x-velocity 0.5 and temperature 3.
    list.offset = 4;
    // A probe built with a number and a prefix writes to prefix + "probe_3_signal.txt", as read
    // back below.
    list.probes.emplace_back(3, dir.prefix() + "probe_");
    list.probes.back().location = 1;
    list.probes.emplace_back();   // no file: histories only
    list.probes.back().location = 3;
    // Location 4 would need fields[4 + 8] for its temperature, one past the twelve values, so it
    // must record nothing.
    list.probes.emplace_back();   // its temperature cell lies past the copy
    list.probes.back().location = 4;
    // planes: density, x-velocity, temperature
    const std::vector<float> fields = {0, 1.0f, 0, 2.0f, 0, 0.5f, 0, 0.25f, 0, 3.0f, 0, 1.0f};
    // The time 250 appears in the file as 0.00025, the same scaling the static probes show with
    // 500 giving 0.0005.
    list.print_values(fields.data(), fields.size(), 250.0);

    // In the units of the built-in pulse case's gas, as the static probes.
    const ProbeUnits air;
    const double rho = air.density;
    const double pressure = air.gaugePressureOf(1.0, 3.0);
    EXPECT_DOUBLE_EQ(list.probes[0].density, rho);
    EXPECT_DOUBLE_EQ(list.probes[0].vx, 0.5 * air.velocity);
    EXPECT_DOUBLE_EQ(list.probes[0].pressure, pressure);
    ASSERT_EQ(list.histories[1].size(), 1u);
    // Location 3 reads density 2, x-velocity 0.25 and temperature 1, so its history holds the
    // gauge pressure of (2, 1).
    EXPECT_DOUBLE_EQ(list.histories[1][0], air.gaugePressureOf(2.0, 1.0));
    EXPECT_TRUE(list.histories[2].empty());

    list.probes[0].output.close();
    char line[256];
    // The expected line has five columns (time, density, x-velocity, a y-velocity of 0 and
    // pressure), each printed with %.17e and two trailing spaces.
    std::snprintf(line, sizeof line, "%.17e  %.17e  %.17e  %.17e  %.17e  \n", 0.00025, rho, 0.5 * air.velocity, 0.0,
                  pressure);
    EXPECT_EQ(readText(dir.file("probe_3_signal.txt")), std::string(Probe::header) + line);
    EXPECT_NE(std::string(Probe::header).find("# Column 05: static_pressure \n"), std::string::npos);
}

TEST(ProbeListTest, OnlyTheFirstTenProbesAreSampled)
{
    ProbeList list;
    list.offset = 1;
    // With offset 1 the values {1, 0, 1} are density, x-velocity and temperature at the default
    // location; each history must take one sample while probe index 11 keeps density 0.
    for (int i = 0; i < 12; ++i) list.probes.emplace_back();
    const std::vector<double> fields = {1.0, 0.0, 1.0};
    list.print_values(fields.data(), fields.size(), 0.0);
    for (const auto& history : list.histories) EXPECT_EQ(history.size(), 1u);
    EXPECT_EQ(list.probes[11].density, 0.0);
}

TEST(ProbeListTest, AHugeOffsetReadsNothing)
{
    ProbeList list;
    // This is 2^63; with eight values every plane lies past the array, and the probe must record
    // no sample.
    list.offset = ~0ull / 2 + 1;
    list.probes.emplace_back();
    const std::vector<double> fields(8, 1.0);
    list.print_values(fields.data(), fields.size(), 0.0);
    EXPECT_TRUE(list.histories[0].empty());
}

// A signal file that cannot take its header or a sample line is an error
// naming the file and the system's reason.
TEST(ProbeListTest, FailedWritesNameTheFileAndTheReason)
{
    TempDir dir;
    const std::string path = dir.file("probe_3_signal.txt");
    const std::string header = Probe::header;
    struct Case {
        const char* name;
        // 0 means no limit; a nonzero value lets the header through but stops the sample line
        // after it.
        rlim_t file_size_limit;  // 0: none
        std::function<void()> act;
        int reason;              // errno value
        bool header_kept;        // the file is read afterwards
    };
    std::vector<Case> cases = {
        {"sample line past a file size limit", header.size() + 40,
         [&] {
             ProbeList list;
             list.offset = 1;
             list.probes.emplace_back(3, dir.prefix() + "probe_");
             const std::vector<double> fields = {1.0, 0.0, 1.0};
             list.print_values(fields.data(), fields.size(), 0.0);
         },
         EFBIG, true},
    };
    // /dev/full refuses every write with ENOSPC, so this case is added only where that device
    // exists.
    if (std::filesystem::exists("/dev/full")) {
        cases.push_back({"header on a full device", 0,
                         [&] {
                             std::filesystem::remove(path);
                             // The probe's own file name becomes a link to /dev/full, so the
                             // header write fails while the message still names the link path.
                             std::filesystem::create_symlink("/dev/full", path);
                             Probe probe(3, dir.prefix() + "probe_");
                         },
                         ENOSPC, false});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The message errorInChild reports for the action under this limit must name the file and
        // the system's text for the case's errno.
        const std::string message = errorInChild(c.file_size_limit, c.act);
        EXPECT_EQ(message, "Writing the probe file " + path + " failed: " + std::strerror(c.reason));
        // Only the size-limit case read the file afterwards, because its header was written before
        // the sample line failed.
        if (c.header_kept) {
            EXPECT_EQ(readText(path).substr(0, header.size()), header);
        }
    }
}

}  // namespace
