/*
 * Tests how SettingsConfig saves itself. Each test loads the settings.yaml fixture into a fresh
 * scratch folder, with a logger from runtime_logger writing there, and sets fields before calling
 * save. The tests then check the written text, whether it reads back with the same meaning, and
 * how save behaves on overwrite, on a missing folder, on a failed write and through a symbolic
 * link. A saved document holds only some keys, so read-back goes through merged_with_fixture,
 * which lays those keys over a full copy of the fixture before loading.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "config/RenderConfig.h"
#include "config/SettingsConfig.h"
#include "child_process.h"
#include "fixtures.h"

namespace {

using namespace config_test;

class SettingsWriter : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = scratch.path();
        log = runtime_logger(dir);
        settings = load(fixture("settings.yaml"));
    }

    std::unique_ptr<SettingsConfig> load(const std::filesystem::path& path)
    {
        // Construction reads the file at once, so an incomplete file throws here and not later;
        // the reason goes to the logger.
        return quietly([&] { return std::make_unique<SettingsConfig>(path.string(), log); });
    }

    // The complete fixture with the saved keys written over it, as the
    // configuration editor's file would be merged into a full settings file.
    std::filesystem::path merged_with_fixture(const std::filesystem::path& saved)
    {
        // Only the keys the writer emits are copied over; everything the reduced document lacks
        // keeps the fixture's value.
        const YAML::Node written = YAML::LoadFile(saved.string());
        return mutated_copy("settings.yaml", dir, [&](YAML::Node& d) {
            // The three axes are copied one by one instead of replacing thread_config whole, so
            // any other thread_config keys of the fixture stay; precision, memory and lattice are
            // replaced whole.
            for (const char* axis : {"x", "y", "z"})
                d["runtime"]["thread_config"][axis] = written["runtime"]["thread_config"][axis];
            d["runtime"]["precision"] = written["runtime"]["precision"];
            d["runtime"]["rendering"]["renderer"] = written["runtime"]["rendering"]["renderer"];
            d["memory"] = written["memory"];
            d["lattice"] = written["lattice"];
        });
    }

    TempDir scratch;
    std::filesystem::path dir;
    std::shared_ptr<spdlog::logger> log;
    std::unique_ptr<SettingsConfig> settings;
};

TEST_F(SettingsWriter, WritesTheReducedDocumentInOrder)
{
    settings->sim_threads = dim3{16, 16, 1};
    // float32_4 is written under the name float4_32a, as the expected text shows.
    settings->precision_modes[DRAMType] = float32_4;
    settings->precision_modes[RegisterType] = float_32;
    settings->precision_modes[ComputeType] = float_32;
    settings->contextProvider = EGL;
    settings->mode = Device;
    // In the expected text, slots 0 and 1 land under host and slots 2 and 3 under device.
    settings->buffer_types[0] = HostPinned;
    settings->buffer_types[1] = HostPinned;
    settings->buffer_types[2] = DevicePure;
    settings->buffer_types[3] = DevicePure;
    settings->n_dist = 49;
    settings->n_fields = 6;

    const auto path = dir / "updated.yaml";
    // The expected string pins key order and indentation as well as values: runtime first, then
    // memory, then lattice.
    settings->save(path.string());
    EXPECT_EQ(readText(path),
              "runtime:\n"
              "  thread_config:\n"
              "    x: 16\n"
              "    y: 16\n"
              "    z: 1\n"
              "  precision:\n"
              "    DRAM: float4_32a\n"
              "    register: float_32\n"
              "    compute: float_32\n"
              "  rendering:\n"
              "    renderer: EGL\n"
              "memory:\n"
              "  mode: Device\n"
              "  buffers:\n"
              "    host:\n"
              "      fields: HostPinned\n"
              "      distributions: HostPinned\n"
              "    device:\n"
              "      fields: DevicePure\n"
              "      distributions: DevicePure\n"
              "lattice:\n"
              "  distributions: 49\n"
              "  fields: 6\n");

    // The reduced document alone is not a complete settings file.
    try {
        // The saved keys alone must not load; the first thing found missing is the render window
        // dimensions.
        load(path);
        FAIL() << "a reduced document loaded";
    } catch (const std::runtime_error&) {
    }
    // The error must be the last line of Runtime.log and start with the fixed prefix; rfind at
    // position 0 is a starts-with check.
    const auto lines = read_lines(dir / "Runtime.log");
    EXPECT_EQ(lines.back().rfind("[error] Render window dimensions could not be loaded. Reason: ", 0), 0u)
        << lines.back();
}

TEST_F(SettingsWriter, SavedChoicesReadBackWithTheSameMeaning)
{
    struct Choice {
        renderProvider renderer;
        initMode mode;
        precisionMode dram, reg, compute;
        memoryType buffers[4];
    };
    // Each row uses a different renderer and init mode, and the first two give each buffer slot a
    // different type, so swapped slots or an enum written under the wrong name would fail.
    const Choice choices[] = {
        {DIRECT, Experimental, double64_4_32a, float_16, float_64, {HostGeneric, HostPinned, DeviceAsync, DevicePure}},
        {GLFW, Shared, double64_4_16a, float_64, float_32, {DeviceAsync, DevicePure, HostGeneric, HostPinned}},
        {EGL, Host, float32_4, float_32, float_16, {HostPinned, HostPinned, HostPinned, HostPinned}},
    };
    for (const Choice& c : choices) {
        settings->contextProvider = c.renderer;
        settings->mode = c.mode;
        settings->precision_modes[DRAMType] = c.dram;
        settings->precision_modes[RegisterType] = c.reg;
        settings->precision_modes[ComputeType] = c.compute;
        for (int i = 0; i < 4; ++i) settings->buffer_types[i] = c.buffers[i];
        settings->sim_threads = dim3{32, 4, 1};
        settings->n_dist = 7;
        settings->n_fields = 4;

        const auto saved = dir / "saved.yaml";
        // Each iteration overwrites the same saved file with the next choice.
        settings->save(saved.string());
        const auto merged = merged_with_fixture(saved);
        const auto back = load(merged);
        SCOPED_TRACE(readText(saved));
        EXPECT_EQ(back->contextProvider, c.renderer);
        EXPECT_EQ(back->mode, c.mode);
        EXPECT_EQ(back->precision_modes[DRAMType], c.dram);
        EXPECT_EQ(back->precision_modes[RegisterType], c.reg);
        EXPECT_EQ(back->precision_modes[ComputeType], c.compute);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(back->buffer_types[i], c.buffers[i]) << i;
        EXPECT_EQ(back->sim_threads.x, 32u);
        EXPECT_EQ(back->sim_threads.y, 4u);
        EXPECT_EQ(back->n_dist, 7);
        EXPECT_EQ(back->n_fields, 4);

        ::testing::internal::CaptureStdout();
        // RenderConfig reads the merged file on its own and must agree on the renderer; its stdout
        // is captured only to keep it out of the test output.
        const RenderConfig rc(merged.string());
        ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(rc.contextProvider, c.renderer);
    }
}

TEST_F(SettingsWriter, SavingTwiceKeepsOnlyTheSecondDocument)
{
    const auto path = dir / "twice.yaml";
    settings->n_dist = 111;
    settings->save(path.string());
    settings->n_dist = 49;
    // The second save must replace the file, not append to it: 111 must be gone and runtime: must
    // occur once, its first and last positions being equal.
    settings->save(path.string());
    const std::string text = readText(path);
    EXPECT_EQ(text.find("111"), std::string::npos);
    EXPECT_EQ(YAML::Load(text)["lattice"]["distributions"].as<int>(), 49);
    EXPECT_EQ(text.find("runtime:"), text.rfind("runtime:"));
}

TEST_F(SettingsWriter, UnwritablePathIsReported)
{
    // The parent folder does not exist, so the file cannot be created; the error must name the
    // full path.
    const std::string path = (dir / "no_such_folder" / "updated.yaml").string();
    try {
        settings->save(path);
        FAIL() << "saving into a missing folder succeeded";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
}

// A save that cannot finish (the disk fills, a size limit) reports the reason
// and leaves the settings saved before as they were, with no scratch file.
TEST_F(SettingsWriter, FailedSaveKeepsTheFileThatWasThere)
{
    const auto path = dir / "kept.yaml";
    settings->n_dist = 111;
    settings->save(path.string());
    const std::string before = readText(path);
    // A mode other than the default is set so the last check can show that save keeps the
    // permissions of the file it replaces.
    std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                           std::filesystem::perms::group_read);
    settings->n_dist = 49;
    // errorInChild runs the save on its own and returns its error text; the message must carry the
    // path and the system's reason, File too large.
    const std::string error = errorInChild(64, [&] { settings->save(path.string()); });
    EXPECT_NE(error.find("Cannot write the settings file " + path.string() + ": File too large"), std::string::npos)
        << error;
    // The earlier file must be unchanged, and no scratch file with .saving- in its name may remain
    // in the folder.
    EXPECT_EQ(readText(path), before);
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        EXPECT_EQ(entry.path().filename().string().find(".saving-"), std::string::npos) << entry.path();

    // A later save in this process succeeds, writes 49 and leaves the mode set above.
    settings->save(path.string());
    EXPECT_EQ(YAML::LoadFile(path.string())["lattice"]["distributions"].as<int>(), 49);
    EXPECT_EQ(std::filesystem::status(path).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                  std::filesystem::perms::group_read);
}

// Saving through a symbolic link replaces the file it points to and keeps the link.
TEST_F(SettingsWriter, SavingThroughALinkReplacesItsTarget)
{
    const auto target = dir / "target.yaml";
    const auto link = dir / "link.yaml";
    settings->n_dist = 111;
    settings->save(target.string());
    // The link holds the relative name target.yaml, resolved from the link's own folder.
    std::filesystem::create_symlink(target.filename(), link);
    settings->n_dist = 49;
    settings->save(link.string());
    // After the save the link must still be a link, and the file it names must hold the new value.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(YAML::LoadFile(target.string())["lattice"]["distributions"].as<int>(), 49);
}

}  // namespace
