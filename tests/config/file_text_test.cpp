// The encodings of Unicode a settings, case or probe file may be saved in,
// told with and without a byte order mark, and files of NUL bytes.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <yaml-cpp/yaml.h>

#include "config/SettingsConfig.h"
#include "config/yaml_file.h"
#include "fixtures.h"
#include "nul_places.h"
#include "unicode_text.h"

namespace {

using namespace config_test;

std::string settingsText()
{
    std::ifstream in(fixture("settings.yaml"), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes `bytes` as the settings file `path` and expects its load refused in
// step "The file" for `reason`.
void expectSettingsRefused(const std::filesystem::path& path, const std::string& bytes, const std::string& reason)
{
    write_text(path, bytes);
    auto log = runtime_logger(path.parent_path());
    const auto load = [&] { quietly([&] { return std::make_shared<SettingsConfig>(path.string(), log); }); };
    expect_load_refused(load, "settings", path.string(), "The file", reason);
}

std::string dumped(const std::filesystem::path& path)
{
    YAML::Emitter out;
    out << loadYamlFile(path.string());
    return out.c_str();
}

// A file in UTF-16 or UTF-32 without a byte order mark whose first line holds
// characters above U+00FF (CJK, an emoji: a surrogate pair in UTF-16) reads
// as with the mark, and as the same text in UTF-8: every key and value alike.
TEST(FileText, Utf16AndUtf32WithoutAByteOrderMarkReadAsWithOneAlsoWithOtherCharactersOnTheFirstLine)
{
    const std::string text = settingsText();
    const struct {
        const char* name;
        std::string first_line;
        std::string title;  // the value of the key "title", where the line gives one
    } lines[] = {
        {"a comment", "# 风洞 shock tube \xF0\x9F\x9A\x80", ""},
        {"a key with a value", "title: 风洞 激波管 \xF0\x9F\x9A\x80", "风洞 激波管 \xF0\x9F\x9A\x80"},
    };
    const TempDir scratch;
    const auto utf8 = scratch.path() / "utf8.yaml";
    const auto with_mark = scratch.path() / "with_mark.yaml";
    const auto path = scratch.path() / "settings.yaml";
    for (const Utf& e : {kUtf16Le, kUtf16Be, kUtf32Le, kUtf32Be}) {
        for (const auto& line : lines) {
            SCOPED_TRACE(std::string(e.name) + ", " + line.name + " on line 1");
            const std::string changed = withLine(text, 1, line.first_line);
            write_text(utf8, changed);
            write_text(with_mark, e.bom + encoded(changed, e));
            write_text(path, encoded(changed, e));
            std::string read;
            EXPECT_NO_THROW(read = dumped(path));
            if (read.empty()) continue;  // refused, as said above
            EXPECT_EQ(read, dumped(with_mark));
            EXPECT_EQ(read, dumped(utf8));
            if (!line.title.empty()) {
                EXPECT_EQ(loadYamlFile(path.string())["title"].as<std::string>(), line.title);
            }
            auto log = runtime_logger(scratch.path());
            std::shared_ptr<SettingsConfig> loaded;
            EXPECT_NO_THROW(loaded = quietly([&] { return std::make_shared<SettingsConfig>(path.string(), log); }));
            if (loaded) {
                EXPECT_EQ(loaded->log_path, "logs/");
            }
        }
    }
}

// A file that starts as text in UTF-16 or UTF-32 without a byte order mark but
// does not read as one, so that it cannot be told from UTF-8 holding NUL
// bytes, is refused saying so, not by a NUL character at its first bytes.
TEST(FileText, AFileThatLooksLikeUtf16OrUtf32WithoutAByteOrderMarkButDoesNotReadAsOneIsRefusedSayingSo)
{
    const std::string text = settingsText();
    // Line 1 with a stand-in "X" at character 5, byte 5 * unit.
    const std::string marked = withLine(text, 1, "# 风洞 X shock tube");
    const auto replaced_x = [&](const Utf& e, const std::string& unit) {
        std::string bytes = encoded(marked, e);
        return bytes.replace(5 * static_cast<std::size_t>(e.unit), unit.size(), unit);
    };
    std::string many_cjk = "# ";
    for (int i = 0; i < 1500; ++i) many_cjk += "风";
    const struct {
        const char* name;
        std::string bytes;
        std::string reason;
    } cases[] = {
        {"UTF-16LE with a lone surrogate", replaced_x(kUtf16Le, std::string("\x00\xD8", 2)),
         "the file looks like UTF-16LE without a byte order mark, but its unit at byte offset 10 is no character: "
         "save it as UTF-8, or with a byte order mark"},
        {"UTF-32BE with a unit above U+10FFFF", replaced_x(kUtf32Be, std::string("\x00\x11\x00\x00", 4)),
         "the file looks like UTF-32BE without a byte order mark, but its unit at byte offset 20 is no character"},
        {"UTF-16BE cut inside its last character", encoded(marked, kUtf16Be) + "x",
         "the file looks like UTF-16BE without a byte order mark, but it ends inside a character (its " +
             std::to_string(encoded(marked, kUtf16Be).size() + 1) + " bytes are not a whole number of 2-byte units)"},
        {"UTF-16LE mostly of CJK characters", encoded(withLine(text, 1, many_cjk), kUtf16Le),
         "the file looks like UTF-16LE without a byte order mark, but too few of its characters are ASCII to tell "
         "it from UTF-8 holding NUL bytes"},
    };
    const TempDir scratch;
    const auto path = scratch.path() / "settings.yaml";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectSettingsRefused(path, c.bytes, c.reason);
    }
}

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
        {"after a line of UTF-16LE with CJK characters", encoded("# 风洞\n", kUtf16Le) + nuls,
         "a NUL character (\\0) on line 2 at column 1: "},
    };
    const TempDir scratch;
    const auto path = scratch.path() / "settings.yaml";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto start = std::chrono::steady_clock::now();
        expectSettingsRefused(path, c.bytes, c.reason);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    }
}

}  // namespace
