// Files of NUL bytes.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>

#include "config/SettingsConfig.h"
#include "fixtures.h"

namespace {

using namespace config_test;

// A file of megabytes of NUL bytes, alone or after a line of text, is refused
// at its first NUL as a short file is: the check is one pass over the file.
// The bound is generous for a build with sanitizers; a check that goes back
// over the line for each NUL takes hours here.
TEST(FileText, MegabytesOfNulBytesAreRefusedAtTheFirstInOnePass)
{
    const std::string nuls(8 << 20, '\0');
    const struct {
        const char* name;
        std::string bytes;
        std::string reason;
    } cases[] = {
        {"NUL bytes alone", nuls, "a NUL character (\\0) on line 1 at column 1: "},
        {"after a comment", "# A complete settings file.\n" + nuls, "a NUL character (\\0) on line 2 at column 1: "},
        {"on the line of a key", "DEBUG_MODE: false" + nuls,
         "a NUL character (\\0) on line 1 at column 18, on the line of the key DEBUG_MODE: "},
    };
    const TempDir scratch;
    const auto path = scratch.path() / "settings.yaml";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_text(path, c.bytes);
        auto log = runtime_logger(scratch.path());
        const auto load = [&] { quietly([&] { return std::make_shared<SettingsConfig>(path.string(), log); }); };
        const auto start = std::chrono::steady_clock::now();
        expect_load_refused(load, "settings", path.string(), "The file", c.reason);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    }
}

}  // namespace
