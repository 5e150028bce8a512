#include <gtest/gtest.h>

#include <spdlog/spdlog.h>

#include "config/logger.h"
#include "private_mount.h"
#include "test_files.h"

namespace {


TEST(FileLogger, SecondCreationUnderTheSameNameReplacesTheFirst)
{
    const TempDir scratch;
    const std::filesystem::path& dir = scratch.path();
    auto first = make_file_logger("config_test_replace", (dir / "first.log").string(), true);
    first->set_pattern("%v");
    first->info("to the first file");
    first->flush();

    std::shared_ptr<spdlog::logger> second;
    ASSERT_NO_THROW(second = make_file_logger("config_test_replace", (dir / "second.log").string(), true));
    EXPECT_NE(first, second);
    EXPECT_EQ(spdlog::get("config_test_replace"), second);
    second->set_pattern("%v");
    second->info("to the second file");
    second->flush();

    EXPECT_EQ(readText(dir / "first.log"), "to the first file\n");
    EXPECT_EQ(readText(dir / "second.log"), "to the second file\n");
}

TEST(FileLogger, TruncateOrAppendAsAsked)
{
    const TempDir scratch;
    const std::filesystem::path& dir = scratch.path();
    const std::string path = (dir / "run.log").string();
    config_test::write_text(path, "earlier run\n");

    auto appending = make_file_logger("config_test_mode", path, false);
    appending->set_pattern("%v");
    appending->info("appended");
    appending->flush();
    EXPECT_EQ(readText(path), "earlier run\nappended\n");

    auto truncating = make_file_logger("config_test_mode", path, true);
    truncating->set_pattern("%v");
    truncating->info("fresh");
    truncating->flush();
    EXPECT_EQ(readText(path), "fresh\n");
}

// Missing folders are made where the path leads: through a symbolic link
// whose target is not there yet, its target is made (as writing a file through
// such a link makes the file), as for the run's outputs.
TEST(FileLogger, CreatesMissingFoldersAlsoThroughALinkWhoseTargetIsNotThereYet)
{
    namespace fs = std::filesystem;
    const TempDir scratch;
    const fs::path dir = fs::canonical(scratch.path());
    fs::create_symlink(dir / "runs" / "today", dir / "absolute");
    fs::create_symlink("runs/relative", dir / "relative");
    fs::create_symlink("absolute", dir / "chain");
    struct Case {
        const char* name;
        fs::path log;    // as given
        fs::path lands;  // where the file is written
    };
    const Case cases[] = {
        {"nested folders", dir / "logs" / "nested" / "a.log", dir / "logs" / "nested" / "a.log"},
        {"an absolute link", dir / "absolute" / "a.log", dir / "runs" / "today" / "a.log"},
        {"a relative link, below it a folder", dir / "relative" / "sub" / "a.log",
         dir / "runs" / "relative" / "sub" / "a.log"},
        {"a chain of links", dir / "chain" / "b.log", dir / "runs" / "today" / "b.log"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<spdlog::logger> log;
        ASSERT_NO_THROW(log = make_file_logger("config_test_nested", c.log.string(), true));
        log->set_pattern("%v");
        log->info("x");
        log->flush();
        EXPECT_EQ(readText(c.lands), "x\n");
    }
}

TEST(FileLogger, UnopenableFileThrowsAndKeepsTheRegisteredLogger)
{
    const TempDir scratch;
    const std::filesystem::path& dir = scratch.path();
    auto kept = make_file_logger("config_test_keep", (dir / "kept.log").string(), true);
    // A folder cannot be opened as a log file.
    EXPECT_THROW(make_file_logger("config_test_keep", dir.string(), true), spdlog::spdlog_ex);
    EXPECT_EQ(spdlog::get("config_test_keep"), kept);
}

// A log folder that cannot be made is reported with the reason of making it,
// not with the "No such file or directory" of opening a file in it afterwards.
// The read-only folder is a tmpfs of a child's own (root writes into a folder
// whatever its mode says).
TEST(FileLogger, AFolderThatCannotBeMadeIsReportedWithItsReason)
{
    const TempDir scratch;
    const std::filesystem::path& dir = scratch.path();
    config_test::write_text(dir / "plain", "a file where a folder is meant");
    std::filesystem::create_symlink(dir / "plain" / "logs", dir / "to_plain");
    std::filesystem::create_directories(dir / "mounted");
    const std::string mounts_unavailable = privateMountsUnavailable(dir.string());
    struct Case {
        const char* name;
        std::filesystem::path log;
        bool read_only_mount;  // dir/mounted is a read-only tmpfs in the child
        const char* reason;
    };
    const Case cases[] = {
        {"parent is a file", dir / "plain" / "logs" / "casefile.log", false, "Not a directory"},
        {"a link to a folder under a file", dir / "to_plain" / "casefile.log", false, "Not a directory"},
        {"read-only file system", dir / "mounted" / "logs" / "casefile.log", true, "Read-only file system"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.read_only_mount && !mounts_unavailable.empty()) {
            std::cout << "not run (no private tmpfs can be mounted here: " << mounts_unavailable << ")\n";
            continue;
        }
        const ChildOutcome outcome = runInChild([&] {
            if (c.read_only_mount) {
                if (const std::string why = mountPrivateTmpfs((dir / "mounted").string(), MS_RDONLY, "size=4k");
                    !why.empty()) {
                    std::cout << why;
                    return 2;
                }
            }
            try {
                make_file_logger("config_test_folder", c.log.string(), true);
                std::cout << "no error";
            } catch (const spdlog::spdlog_ex& e) {
                std::cout << e.what();
            }
            return 0;
        });
        ASSERT_TRUE(outcome.exited && outcome.code == 0) << outcome.output;
        EXPECT_EQ(outcome.output.rfind("Failed opening file " + c.log.string() + " for writing: " + c.reason, 0), 0u)
            << outcome.output;
    }
}

}  // namespace
