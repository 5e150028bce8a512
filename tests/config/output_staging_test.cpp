// The commit of a run's output files: written under a temporary name beside
// the output until the commit, renamed over it then, removed by a discard.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <regex>
#include <stdexcept>
#include <thread>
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
        // So is the target's folder, as an output's own folder is.
        {"a dangling link into a missing folder, committed", link("sub/sub/missing.mp4"), true,
         "sub/sub/missing.mp4", "new", "sub/sub/missing.mp4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir dir;
        c.before(dir);
        OutputStaging staging;
        const std::string output = dir.file("v.mp4");
        const std::string file = staging.open(output);
        EXPECT_EQ(fs::path(file).parent_path(), fs::path(OutputStaging::fileOf(output)).parent_path());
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
        EXPECT_EQ(temporariesIn(fs::path(dir.file(c.holder)).parent_path()), std::vector<std::string>{});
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
    const std::string blocked = staging.open(dir.file("a.mp4"), "fields_to_rasterize.a.output ('a.mp4')");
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
    EXPECT_EQ(raised, std::string("fields_to_rasterize.a.output ('a.mp4') could not be replaced by the new file (") +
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

// The run decides once: whichever of commit() and stop() comes first holds.
// After stop() nothing is renamed, an output opened later is staged too, and
// discard() removes every temporary; after the commit stop() changes nothing,
// and a temporary made later is still taken by the next commit.
TEST(OutputStaging, TheFirstOfCommitAndStopDecides)
{
    struct Case {
        const char* name;
        std::vector<std::string> steps;  // "commit", "stop", "open w.mp4"
        bool committed;
        const char* v;  // what v.mp4 then holds
        const char* w;  // what w.mp4 then holds
    };
    const Case cases[] = {
        {"stop, then commit", {"stop", "commit"}, false, "earlier", "earlier"},
        {"stop, an output opened later, then commit", {"stop", "open w.mp4", "commit"}, false, "earlier", "earlier"},
        {"commit, then stop", {"commit", "stop", "commit"}, true, "new", "earlier"},
        {"commit, an output opened later, then stop", {"commit", "open w.mp4", "stop", "commit"}, true, "new",
         "new"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir dir;
        for (const char* name : {"v.mp4", "w.mp4"}) std::ofstream(dir.file(name)) << "earlier";
        OutputStaging staging;
        std::ofstream(staging.open(dir.file("v.mp4"))) << "new";
        for (const std::string& step : c.steps) {
            if (step == "commit") staging.commit();
            if (step == "stop") staging.stop();
            if (step == "open w.mp4") {
                const std::string file = staging.open(dir.file("w.mp4"));
                EXPECT_EQ(file != dir.file("w.mp4"), !staging.committed()) << file;
                std::ofstream(file) << "new";
            }
        }
        EXPECT_EQ(staging.committed(), c.committed);
        EXPECT_EQ(staging.stopped(), !c.committed);
        staging.discard();
        EXPECT_EQ(readText(dir.file("v.mp4")), c.v);
        EXPECT_EQ(readText(dir.file("w.mp4")), c.w);
        EXPECT_EQ(temporariesIn(dir.path()), std::vector<std::string>{});
    }
}

// Runs `work` in a child process and gives its exit status, or -1 when it did
// not end within `seconds` (the child is killed then): a fault that makes it
// wait for good fails the test instead of hanging it.
int statusWithin(int seconds, const std::function<int()>& work)
{
    const pid_t child = ::fork();
    if (child == 0) ::_exit(work());
    for (int waited = 0; waited < seconds * 100; ++waited) {
        int status = 0;
        if (::waitpid(child, &status, WNOHANG) == child) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    return -1;
}

// The id of a process that has ended.
long endedProcess()
{
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

// Each row: the length of the output's file name, with or without an
// extension (a video, a snapshot). Its temporary is a name the file system
// takes: the output's name is shortened in it, the extension kept, so the
// run goes on and the commit gives the output its whole name.
TEST(OutputStaging, ALongNameGetsATemporaryThatFits)
{
    struct Case {
        std::size_t length;
        const char* extension;
    };
    const Case cases[] = {{5, ".mp4"}, {231, ".mp4"}, {232, ".mp4"}, {250, ".mp4"}, {255, ".mp4"},
                          {1, ""},     {231, ""},     {232, ""},     {250, ""},     {255, ""},
                          {255, ".a-long-extension-of-forty-bytes-12345"}};
    const TempDir dir;
    for (const Case& c : cases) {
        const std::string name = std::string(c.length - std::strlen(c.extension), 'v') + c.extension;
        SCOPED_TRACE(name.size());
        ASSERT_EQ(name.size(), c.length);
        const std::string output = dir.file(name);
        const int status = statusWithin(60, [&] {
            OutputStaging staging;
            const std::string file = staging.open(output);
            const std::string temporary = fs::path(file).filename().string();
            if (temporary.size() > 255 || fs::path(file).parent_path() != dir.path()) return 2;
            // The load's bound on the temporary's path holds.
            if (file.size() > OutputStaging::longestTemporaryPath(output)) return 5;
            // The extension is the output's (none for none).
            if (!temporary.ends_with(c.extension)) return 3;
            const std::string before = temporary.substr(0, temporary.size() - std::strlen(c.extension));
            if (!std::regex_match(before, std::regex(R"(\.v+\.?m?p?4?\.unfinished-[0-9]+-[0-9]+)"))) return 3;
            std::ofstream(file) << "new";
            staging.commit();
            return readText(output) == "new" && temporariesIn(dir.path()).empty() ? 0 : 4;
        });
        EXPECT_EQ(status, 0);
        fs::remove(output);
    }
}

// Names made by temporaryName are as long as the limit allows and no longer,
// cut where a UTF-8 character begins.
TEST(OutputStaging, TemporaryNamesAreCutToTheLimit)
{
    EXPECT_EQ(OutputStaging::temporaryName("density.mp4", ".mp4", 4242, 1), ".density.mp4.unfinished-4242-1.mp4");
    const std::string long_name = std::string(300, 'x') + ".mkv";
    const std::string fitted = OutputStaging::temporaryName(long_name, ".mkv", 4242, 17);
    EXPECT_EQ(fitted.size(), 255u);
    EXPECT_EQ(fitted, "." + std::string(255 - 1 - 19 - 4, 'x') + ".unfinished-4242-17.mkv");
    // "\xc3\xa9" is one character: cut before it rather than in it.
    const std::string accents = std::string(229, 'a') + "\xc3\xa9\xc3\xa9.mp4";
    const std::string cut = OutputStaging::temporaryName(accents, ".mp4", 4242, 1);
    EXPECT_EQ(cut, "." + std::string(229, 'a') + "\xc3\xa9" + ".unfinished-4242-1.mp4") << cut.size();
    // An extension that leaves no room for the name is dropped.
    const std::string huge = "a." + std::string(250, 'e');
    EXPECT_EQ(OutputStaging::temporaryName(huge, "." + std::string(250, 'e'), 4242, 1).size(), 255u);
}

// The bound the load puts on the path of an output's temporary holds for the
// longest process id and number there are, and is that long (a name cut to
// fit may end up to 3 bytes short of it, before a UTF-8 character).
TEST(OutputStaging, TheBoundOnATemporarysPathHoldsForAnyProcessAndNumber)
{
    const std::string names[] = {"v.mp4", "v", std::string(200, 'v') + ".mp4", std::string(255, 'v'),
                                 std::string(229, 'a') + "\xc3\xa9\xc3\xa9.mp4", "a." + std::string(250, 'e')};
    for (const std::string folder : {"", "videos/new", "/tmp/videos"}) {
        for (const std::string& name : names) {
            SCOPED_TRACE(folder + " " + name);
            const std::string file = folder.empty() ? name : folder + "/" + name;
            const std::string longest =
                OutputStaging::temporaryName(name, fs::path(name).extension().string(),
                                             std::numeric_limits<pid_t>::max(),
                                             std::numeric_limits<unsigned long>::max());
            const std::size_t bytes = (folder.empty() ? 0 : folder.size() + 1) + longest.size();
            EXPECT_LE(bytes, OutputStaging::longestTemporaryPath(file));
            EXPECT_GE(bytes + 3, OutputStaging::longestTemporaryPath(file));
        }
    }
}

// A look-up of a temporary name that fails for another reason than that no
// file has it (here a path longer than the system takes, while the output's
// own path is not) ends the staging with that reason, naming the output.
TEST(OutputStaging, ALookUpThatFailsEndsTheStagingWithItsReason)
{
    const TempDir dir;
    std::string folder = dir.path().string();
    while (folder.size() < 3900) folder += "/" + std::string(100, 'd');
    fs::create_directories(folder);
    std::string output = folder + "/";
    output += std::string(4090 - output.size(), 'v');
    ASSERT_LE(output.size(), 4095u);
    const int status = statusWithin(60, [&] {
        OutputStaging staging;
        try {
            staging.open(output, "fields_to_rasterize.density.output ('long')");
        } catch (const std::runtime_error& e) {
            const std::string expected = "fields_to_rasterize.density.output ('long') cannot be written: looking up "
                                         "its temporary name ";
            const std::string reason = std::string(" failed: ") + std::strerror(ENAMETOOLONG);
            const std::string what = e.what();
            return what.starts_with(expected) && what.ends_with(reason) ? 0 : 2;
        }
        return 3;
    });
    EXPECT_EQ(status, 0);
}

// When each name the staging tries for a temporary is taken by a file (here
// files named as this process's next temporaries of the output), it gives up
// after 1000 tries, naming the output, rather than trying on.
TEST(OutputStaging, TemporaryNamesAllTakenEndTheStagingAfterAThousandTries)
{
    const TempDir dir;
    const int status = statusWithin(60, [&] {
        OutputStaging staging;
        // The next temporary of this process is numbered one above this one.
        const std::string first = fs::path(staging.open(dir.file("first.mp4"))).filename().string();
        const unsigned long next = std::stoul(first.substr(first.rfind('-') + 1)) + 1;
        for (unsigned long n = next; n < next + 1000; ++n)
            std::ofstream(dir.file(OutputStaging::temporaryName("v.mp4", ".mp4", ::getpid(), n)));
        try {
            staging.open(dir.file("v.mp4"), "fields_to_rasterize.v.output ('v.mp4')");
        } catch (const std::runtime_error& e) {
            return std::string(e.what()) == "fields_to_rasterize.v.output ('v.mp4') cannot be written: 1000 temporary "
                                            "names beside it were tried, and each is taken by a file"
                       ? 0
                       : 2;
        }
        return 3;
    });
    EXPECT_EQ(status, 0);
}

// Staging an output removes the temporaries of that output a killed run left
// (named exactly as its temporaries are, of a process that has ended) and
// reports each; every other file stays.
TEST(OutputStaging, TemporariesOfAKilledRunAreRemovedWhenTheOutputIsStaged)
{
    const TempDir dir;
    const long ended = endedProcess();
    const long running = static_cast<long>(::getppid());
    const std::string long_name = std::string(250, 'l') + ".mp4";
    const auto of = [](const std::string& name, long pid, int n) {
        return OutputStaging::temporaryName(name, fs::path(name).extension().string(), pid, n);
    };
    struct Case {
        std::string name;
        bool removed;
    };
    const Case cases[] = {
        {of("v.mp4", ended, 1), true},
        {of("v.mp4", ended, 12), true},
        {of(long_name, ended, 3), true},  // a shortened name
        {of("v.mp4", running, 1), false},
        {of("w.mp4", ended, 1), false},  // another output's
        {".v.mp4.unfinished-" + std::to_string(ended) + "-1.mkv", false},
        {".v.mp4.unfinished-" + std::to_string(ended) + "-01.mp4", false},
        {".v.mp4.unfinished-" + std::to_string(ended) + ".mp4", false},
        {"v.mp4.unfinished-" + std::to_string(ended) + "-1.mp4", false},
        {".v.mp4.unfinished-" + std::to_string(ended) + "-1.mp4~", false},
    };
    for (const Case& c : cases) std::ofstream(dir.file(c.name)) << "left";
    // A folder named as a temporary is no file the run made; nor is a symbolic
    // link named as one, which stays with the file it leads to.
    const std::string folder = of("v.mp4", ended, 2);
    fs::create_directory(dir.file(folder));
    const std::string link = of("v.mp4", ended, 4);
    std::ofstream(dir.file("linked")) << "kept";
    fs::create_symlink(dir.file("linked"), dir.file(link));
    std::vector<std::string> notes;
    OutputStaging staging;
    staging.onNote([&](const std::string& note) { notes.push_back(note); });
    staging.open(dir.file("v.mp4"), "fields_to_rasterize.v.output ('v.mp4')");
    staging.open(dir.file(long_name));
    std::size_t removed = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fs::exists(dir.file(c.name)), !c.removed);
        if (!c.removed) continue;
        ++removed;
        const std::string what = c.name.find("lll") != std::string::npos
                                     ? "the output '" + dir.file(long_name) + "'"
                                     : std::string("fields_to_rasterize.v.output ('v.mp4')");
        const std::string expected = "Removed " + dir.file(c.name) + ", a temporary of " + what +
                                     " left by process " + std::to_string(ended) +
                                     ", which no longer runs (a run that was killed before its commit)";
        EXPECT_NE(std::find(notes.begin(), notes.end(), expected), notes.end());
    }
    EXPECT_TRUE(fs::is_directory(dir.file(folder)));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir.file(link))));
    EXPECT_EQ(readText(dir.file("linked")), "kept");
    EXPECT_EQ(notes.size(), removed);
    staging.discard();
}

// An output first written after the commit (a later snapshot) is not staged,
// but the temporaries a killed run left of it are removed all the same.
TEST(OutputStaging, TemporariesOfAKilledRunAreRemovedAlsoAfterTheCommit)
{
    const TempDir dir;
    const std::string left = dir.file(OutputStaging::temporaryName("tube_40", "", endedProcess(), 1));
    std::ofstream(left) << "left";
    OutputStaging staging;
    std::vector<std::string> notes;
    staging.onNote([&](const std::string& note) { notes.push_back(note); });
    staging.commit();
    EXPECT_EQ(staging.open(dir.file("tube_40")), dir.file("tube_40"));
    EXPECT_FALSE(fs::exists(left));
    EXPECT_EQ(notes.size(), 1u);
}

}  // namespace
