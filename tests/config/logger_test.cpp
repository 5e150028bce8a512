#include <gtest/gtest.h>

#include <spdlog/spdlog.h>

#include "config/logger.h"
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

TEST(FileLogger, CreatesMissingFolders)
{
    const TempDir scratch;
    const std::filesystem::path& dir = scratch.path();
    const auto path = dir / "logs" / "nested" / "a.log";
    auto log = make_file_logger("config_test_nested", path.string(), true);
    log->info("x");
    log->flush();
    EXPECT_TRUE(std::filesystem::exists(path));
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

}  // namespace
