// The commit of a run's output files: written under a temporary name beside
// the output until the commit, renamed over it then, removed by a discard.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "config/OutputStaging.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> temporariesIn(const fs::path& folder)
{
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().find(".unfinished-") != std::string::npos)
            found.push_back(entry.path().filename().string());
    }
    return found;
}

// Each row: what lies at the output (made in `dir`, which is the working
// folder of the row), then the run writes "new" where open() says, and ends
// by a commit or a discard; the file that then holds the output's content
// (the output, or the file its links lead to) and what it holds.
TEST(OutputStaging, OutputsAreReplacedAtTheCommitAndKeptByADiscard)
{
    struct Case {
        const char* name;
        std::function<void(const TempDir&)> before;
        bool commit;
        const char* holder;    // the file read afterwards
        const char* holds;     // its content
        const char* link;      // the output stays a link to this ("" none)
    };
    const auto earlier = [](const TempDir& dir) { std::ofstream(dir.file("v.mp4")) << "earlier"; };
    const auto link = [](const char* target) {
        return [target](const TempDir& dir) {
            std::ofstream(dir.file("real.mp4")) << "earlier";
            fs::create_symlink(target, dir.file("v.mp4"));
        };
    };
    const Case cases[] = {
        {"a file, committed", earlier, true, "v.mp4", "new", ""},
        {"a file, discarded", earlier, false, "v.mp4", "earlier", ""},
        {"no file yet, committed", [](const TempDir&) {}, true, "v.mp4", "new", ""},
        {"a link, committed", link("real.mp4"), true, "real.mp4", "new", "real.mp4"},
        {"a link, discarded", link("real.mp4"), false, "real.mp4", "earlier", "real.mp4"},
        // Its target is made, as the encoder would make it through the link.
        {"a dangling link, committed", link("missing.mp4"), true, "missing.mp4", "new", "missing.mp4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir dir;
        c.before(dir);
        OutputStaging staging;
        const std::string output = dir.file("v.mp4");
        const std::string file = staging.open(output);
        EXPECT_EQ(fs::path(file).parent_path(), dir.path());
        EXPECT_TRUE(fs::path(file).filename().string().starts_with(".")) << file;
        EXPECT_EQ(fs::path(file).extension(), ".mp4");
        EXPECT_EQ(staging.location(output), file);
        std::ofstream(file) << "new";
        if (c.commit) {
            staging.commit();
            EXPECT_EQ(staging.open(output), output);  // written at its own path from now on
        } else {
            staging.discard();
        }
        EXPECT_EQ(readText(dir.file(c.holder)), c.holds);
        if (*c.link != '\0') {
            EXPECT_EQ(fs::read_symlink(output), c.link);
        }
        EXPECT_EQ(temporariesIn(dir.path()), std::vector<std::string>{});
    }
}

// A folder, a device or "-" is written where it is; so is every output once
// the outputs are discarded.
TEST(OutputStaging, WhatIsNoRegularFileIsNotStaged)
{
    const TempDir dir;
    fs::create_directory(dir.file("folder"));
    OutputStaging staging;
    for (const std::string& output : {dir.file("folder"), std::string("/dev/null"), std::string("-")})
        EXPECT_EQ(staging.open(output), output);
    staging.discard();
    EXPECT_EQ(staging.open(dir.file("v.mp4")), dir.file("v.mp4"));
}

// A rename that fails loses nothing: the other outputs are replaced, the
// failed one's content stays in its temporary, and the message names both.
TEST(OutputStaging, ARenameThatFailsKeepsTheTemporaryAndSaysWhere)
{
    const TempDir dir;
    OutputStaging staging;
    const std::string blocked = staging.open(dir.file("a.mp4"));
    const std::string fine = staging.open(dir.file("b.mp4"));
    std::ofstream(blocked) << "new a";
    std::ofstream(fine) << "new b";
    fs::create_directory(dir.file("a.mp4"));  // the output became a folder meanwhile
    std::string raised;
    try {
        staging.commit();
    } catch (const std::runtime_error& e) {
        raised = e.what();
    }
    EXPECT_EQ(raised, "The output " + dir.file("a.mp4") + " could not be replaced by the new file (" +
                          std::strerror(EISDIR) + "); what the run wrote to it is kept in " + blocked);
    EXPECT_EQ(readText(blocked), "new a");
    EXPECT_EQ(readText(dir.file("b.mp4")), "new b");
}

// A writer that makes its file after the commit (an encoder that opens its
// output late) has it renamed by the next commit.
TEST(OutputStaging, ATemporaryMadeAfterTheCommitIsTakenByTheNextOne)
{
    const TempDir dir;
    std::ofstream(dir.file("v.mp4")) << "earlier";
    OutputStaging staging;
    const std::string file = staging.open(dir.file("v.mp4"));
    staging.commit();
    EXPECT_EQ(readText(dir.file("v.mp4")), "earlier");
    std::ofstream(file) << "new";
    staging.commit();
    EXPECT_EQ(readText(dir.file("v.mp4")), "new");
    EXPECT_EQ(temporariesIn(dir.path()), std::vector<std::string>{});
}

}  // namespace
