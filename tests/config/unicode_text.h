#pragma once
// Text in the encodings of Unicode a settings, case or probe file may be
// saved in, for the tests of how the reader tells them.

#include <cstddef>
#include <string>

namespace config_test {

struct Utf {
    const char* name;
    int unit;  // bytes of a code unit
    bool big_endian;
    std::string bom;
};

inline const Utf kUtf8{"UTF-8", 1, false, "\xEF\xBB\xBF"};
inline const Utf kUtf16Le{"UTF-16LE", 2, false, "\xFF\xFE"};
inline const Utf kUtf16Be{"UTF-16BE", 2, true, "\xFE\xFF"};
inline const Utf kUtf32Le{"UTF-32LE", 4, false, std::string("\xFF\xFE\0\0", 4)};
inline const Utf kUtf32Be{"UTF-32BE", 4, true, std::string("\0\0\xFE\xFF", 4)};

// The code points of `utf8`, which is valid UTF-8 (a NUL byte is U+0000).
inline std::u32string codePoints(const std::string& utf8)
{
    std::u32string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const int more = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
        char32_t c = more == 0 ? lead : lead & (0x3F >> more);
        for (int k = 1; k <= more; ++k) c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        out += c;
        i += 1 + static_cast<std::size_t>(more);
    }
    return out;
}

inline void appendUnit(std::string& out, char32_t unit, const Utf& e)
{
    for (int k = 0; k < e.unit; ++k)
        out += static_cast<char>((unit >> (8 * (e.big_endian ? e.unit - 1 - k : k))) & 0xFF);
}

// `utf8` in `e`, without a byte order mark.
inline std::string encoded(const std::string& utf8, const Utf& e)
{
    if (e.unit == 1) return utf8;
    std::string out;
    for (const char32_t c : codePoints(utf8)) {
        if (e.unit == 2 && c > 0xFFFF) {
            appendUnit(out, 0xD800 + ((c - 0x10000) >> 10), e);
            appendUnit(out, 0xDC00 + ((c - 0x10000) & 0x3FF), e);
        } else {
            appendUnit(out, c, e);
        }
    }
    return out;
}

}  // namespace config_test
