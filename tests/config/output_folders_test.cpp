// make_folders: the folder a file of the run is written in, made where the
// system takes its path, or the reason it cannot be made and the folder.

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "config/output_folders.h"
#include "mode_bits.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

TEST(MakeFolders, MakesWhereThePathLeadsOrNamesTheFolderThatCannotBeMade)
{
    const TempDir scratch;
    const fs::path dir = fs::canonical(scratch.path());
    std::ofstream(dir / "plain") << "a file where a folder would be";
    fs::create_directory(dir / "locked");
    fs::create_symlink(dir / "runs" / "today", dir / "absolute");
    fs::create_symlink("runs/relative", dir / "relative");
    fs::create_symlink("absolute", dir / "chain");
    fs::create_symlink(dir / "plain" / "logs", dir / "to_plain");
    fs::create_symlink("loop_b", dir / "loop_a");
    fs::create_symlink("loop_a", dir / "loop_b");
    struct Case {
        const char* name;
        fs::path folder;  // as given
        fs::path made;    // the folder that is there afterwards
        int reason = 0;   // the error instead, and the folder it names
        fs::path failed = {};
        bool mode_bits = false;  // the refusal rests on mode bits
    };
    const Case cases[] = {
        {"an existing folder", dir, dir},
        {"nested folders", dir / "logs" / "nested", dir / "logs" / "nested"},
        {"a link whose target is not there yet", dir / "absolute", dir / "runs" / "today"},
        {"a relative link, a folder below it", dir / "relative" / "sub", dir / "runs" / "relative" / "sub"},
        {"a chain of links", dir / "chain" / "deeper", dir / "runs" / "today" / "deeper"},
        // The system looks "gone" up before it takes the "..".
        {"into a missing folder and back", dir / "gone" / ".." / "back", dir / "gone"},
        {"a file in the way", dir / "plain" / "logs", {}, ENOTDIR, dir / "plain"},
        {"a file at the folder's place", dir / "plain", {}, ENOTDIR, dir / "plain"},
        {"a link to a folder under a file", dir / "to_plain" / "x", {}, ENOTDIR, dir / "plain"},
        {"a loop of links", dir / "loop_a" / "x", {}, ELOOP},
        {"in a folder the run may not write", dir / "locked" / "new" / "deeper", {}, EACCES, dir / "locked" / "new",
         true},
    };
    fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<ModeBitsApply> mode_bits;
        if (c.mode_bits) {
            mode_bits.emplace(dir);
            if (!mode_bits->unavailable().empty()) continue;
        }
        fs::path failed;
        const std::error_code error = make_folders(c.folder, failed);
        if (c.reason == 0) {
            EXPECT_FALSE(error) << error.message() << " at " << failed;
            EXPECT_TRUE(fs::is_directory(c.made));
            EXPECT_TRUE(fs::is_directory(c.folder));
            continue;
        }
        EXPECT_EQ(error.value(), c.reason) << error.message();
        if (!c.failed.empty()) {
            EXPECT_EQ(failed, c.failed);
        }
    }
    fs::permissions(dir / "locked", fs::perms::owner_all);
}

}  // namespace
