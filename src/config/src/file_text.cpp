#include "file_text.h"

#include <cstddef>
#include <stdexcept>

#include <fmt/format.h>

namespace {

void appendUtf8(std::string& out, char32_t c)
{
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// A file's code units: `unit` bytes each, big- or little-endian.
struct Encoding {
    int unit = 1;
    bool big = false;
    const char* name = "UTF-8";
};

constexpr Encoding kUtf32Be{4, true, "UTF-32BE"};
constexpr Encoding kUtf32Le{4, false, "UTF-32LE"};
constexpr Encoding kUtf16Be{2, true, "UTF-16BE"};
constexpr Encoding kUtf16Le{2, false, "UTF-16LE"};

char32_t codeUnit(const std::string& bytes, std::size_t i, Encoding e)
{
    char32_t value = 0;
    for (int k = 0; k < e.unit; ++k) {
        const char32_t byte = static_cast<unsigned char>(bytes[i + static_cast<std::size_t>(k)]);
        value |= byte << (8 * (e.big ? e.unit - 1 - k : k));
    }
    return value;
}

constexpr char32_t kNoCharacter = 0xFFFFFFFF;

// The character of `bytes` in `e` that starts at byte `i`, and its size in
// bytes: kNoCharacter for a unit that is none (above U+10FFFF, a surrogate
// that is not the first of a pair followed by the second, a unit cut off at
// the end of the file).
struct Character {
    char32_t code;
    std::size_t size;
};

Character characterAt(const std::string& bytes, std::size_t i, Encoding e)
{
    const auto width = static_cast<std::size_t>(e.unit);
    if (i + width > bytes.size()) return {kNoCharacter, bytes.size() - i};
    const char32_t c = codeUnit(bytes, i, e);
    if (e.unit == 2 && c >= 0xD800 && c <= 0xDBFF && i + 2 * width <= bytes.size()) {
        const char32_t low = codeUnit(bytes, i + width, e);
        if (low >= 0xDC00 && low <= 0xDFFF) return {0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00), 2 * width};
    }
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return {kNoCharacter, width};
    return {c, width};
}

// Whether `bytes`, with no byte order mark, keep the pattern of text in `e`
// on their first line that holds anything (the line breaks before it, then
// its units through its own line break, or to the end of the file): whole
// code units below U+0100, whose other bytes are zero as in an ASCII
// character.
bool firstLineKeepsThePatternOf(const std::string& bytes, Encoding e)
{
    const auto width = static_cast<std::size_t>(e.unit);
    bool something = false;
    std::size_t i = 0;
    for (; i + width <= bytes.size(); i += width) {
        const char32_t c = codeUnit(bytes, i, e);
        if (c > 0xFF) return false;
        if (c == '\n' && something) return true;
        if (c != '\n' && c != '\r') something = true;
    }
    return something && i == bytes.size();
}

// The characters of `bytes` read in `e`: how many lie from U+0001 to U+00FF
// (an ASCII character's, whose other bytes are zero), how many above, and the
// units that are no character.
struct Tally {
    std::size_t narrow = 0, wide = 0, none = 0;
    std::size_t first_none = 0;  // the byte where the first unit that is no character starts
    bool cut_off = false;        // the file ends inside a unit
    bool starts_narrow = false;  // its first two characters are narrow ones
};

Tally tally(const std::string& bytes, Encoding e)
{
    Tally t;
    std::size_t narrow_at_start = 0;
    for (std::size_t i = 0, n = 0; i < bytes.size(); ++n) {
        const Character c = characterAt(bytes, i, e);
        if (c.code == kNoCharacter) {
            if (t.none++ == 0) t.first_none = i;
            t.cut_off = i + static_cast<std::size_t>(e.unit) > bytes.size();
        } else if (c.code > 0xFF) {
            ++t.wide;
        } else if (c.code != 0) {
            ++t.narrow;
            if (n == narrow_at_start && n < 2) ++narrow_at_start;
        }
        i += c.size;
    }
    t.starts_narrow = narrow_at_start == 2;
    return t;
}

std::string decoded(const std::string& bytes, std::size_t start, Encoding e)
{
    std::string out;
    out.reserve(bytes.size() - start);
    for (std::size_t i = start; i < bytes.size();) {
        const Character c = characterAt(bytes, i, e);
        appendUtf8(out, c.code == kNoCharacter ? 0xFFFD : c.code);
        i += c.size;
    }
    return out;
}

// A file without a byte order mark that starts as text in `e` but does not
// read in it (`t`).
[[noreturn]] void refuseAsNotRead(const std::string& bytes, Encoding e, const Tally& t)
{
    const std::string why =
        t.none == 0 ? std::string("too few of its characters are ASCII to tell it from UTF-8 holding NUL bytes")
        : t.cut_off && t.none == 1
            ? fmt::format("it ends inside a character (its {} bytes are not a whole number of {}-byte units)",
                          bytes.size(), e.unit)
            : fmt::format("its unit at byte offset {} is no character", t.first_none);
    throw std::runtime_error(fmt::format(
        "the file looks like {} without a byte order mark, but {}: save it as UTF-8, or with a byte order mark",
        e.name, why));
}

}  // namespace

// Without a byte order mark: a UTF-8 file holds a zero byte only where it
// holds a NUL, which is refused, while UTF-16 holds one in every ASCII
// character and UTF-32 in every character. Such a file is read in the first
// of UTF-32BE, UTF-32LE, UTF-16BE and UTF-16LE whose pattern it keeps: its
// first line that holds anything is ASCII characters in that encoding, or the
// whole file reads in it (every unit a character, none cut off at the end)
// with more characters from U+0001 to U+00FF than above, as YAML's keys,
// colons, blanks and line breaks are (the first test alone read every file
// of ASCII text, but not one with other characters on its first line). UTF-8
// text with a NUL byte or a few keeps neither: read in UTF-16 it is one line
// of characters above U+00FF, save those next to its NUL bytes, and read in
// UTF-32 most of its units are above U+10FFFF. A file whose first two
// characters are ASCII in an encoding whose pattern it does not keep is
// refused as such: read as UTF-8 it would be refused for a NUL byte at its
// start, which is not what is wrong with it.
std::string asUtf8(const std::string& bytes)
{
    const auto starts = [&](const char* mark, std::size_t size) { return bytes.compare(0, size, mark, size) == 0; };
    if (starts("\xEF\xBB\xBF", 3)) return bytes.substr(3);
    if (starts("\0\0\xFE\xFF", 4)) return decoded(bytes, 4, kUtf32Be);
    if (starts("\xFF\xFE\0\0", 4)) return decoded(bytes, 4, kUtf32Le);
    if (starts("\xFE\xFF", 2)) return decoded(bytes, 2, kUtf16Be);
    if (starts("\xFF\xFE", 2)) return decoded(bytes, 2, kUtf16Le);
    if (bytes.find('\0') == std::string::npos) return bytes;

    for (const Encoding e : {kUtf32Be, kUtf32Le, kUtf16Be, kUtf16Le}) {
        if (firstLineKeepsThePatternOf(bytes, e)) return decoded(bytes, 0, e);
        const Tally t = tally(bytes, e);
        if (t.none == 0 && t.narrow > t.wide) return decoded(bytes, 0, e);
        // Text in `e` at its start, but no further: no later encoding is
        // tried (UTF-32 read as UTF-16 is its characters with a NUL after each).
        if (t.starts_narrow) refuseAsNotRead(bytes, e, t);
    }
    return bytes;
}
