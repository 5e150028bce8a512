/*
 * Fills a command template's printf-style integer conversions with the width and then the height,
 * and turns any other conversion into std::invalid_argument naming the key and template.
 * format_encoder_command scans the template and parses each conversion's flags and width. It hands
 * each checked conversion to format_one, which formats it with snprintf. Having no conversion at
 * all is allowed, but exactly one is refused. output_is_last_word tells whether a command ends in
 * whitespace.
 */
#include "config/encoder_command.h"

#include <cctype>
#include <cstdio>
#include <stdexcept>

#include <fmt/format.h>

namespace {

bool is_flag(char c) { return c == '-' || c == '+' || c == ' ' || c == '#' || c == '0'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_signed_conversion(char c) { return c == 'd' || c == 'i'; }
bool is_unsigned_conversion(char c) { return c == 'u' || c == 'x' || c == 'X' || c == 'o'; }

// Formats one validated conversion ("%" flags width conv) of a 32-bit value.
std::string format_one(const std::string& flags, const std::string& width, char conversion, unsigned int value)
{
    // The "ll" modifier makes the spec match the long long or unsigned long long passed in, e.g.
    // flags "0", width "4" and 'd' give "%04lld".
    const std::string spec = "%" + flags + width + "ll" + conversion;
    auto print = [&](char* buffer, std::size_t size) {
        return is_signed_conversion(conversion)
                   ? std::snprintf(buffer, size, spec.c_str(), static_cast<long long>(value))
                   : std::snprintf(buffer, size, spec.c_str(), static_cast<unsigned long long>(value));
    };
    // The first call, with no buffer, only measures the text; the buffer gets one extra byte for
    // snprintf's closing NUL, which resize then drops.
    const int n = print(nullptr, 0);
    if (n < 0) throw std::invalid_argument("cannot format " + spec);
    std::string text(static_cast<std::size_t>(n) + 1, '\0');
    print(text.data(), text.size());
    text.resize(static_cast<std::size_t>(n));
    return text;
}

}  // namespace

std::string format_encoder_command(const std::string& templ, unsigned int width, unsigned int height,
                                   std::size_t max_length, const std::string& key)
{
    auto refuse = [&](const std::string& why) {
        return std::invalid_argument(fmt::format("{}: {} (template \"{}\")", key, why, templ));
    };

    const unsigned int values[2] = {width, height};
    int used = 0;
    std::string out;
    for (std::size_t i = 0; i < templ.size(); ++i) {
        const char c = templ[i];
        if (c != '%') {
            out += c;
            continue;
        }
        const std::size_t start = i++;
        // "%%" writes one '%' and uses no value.
        if (i < templ.size() && templ[i] == '%') {
            out += '%';
            continue;
        }
        std::string flags, digits;
        while (i < templ.size() && is_flag(templ[i])) flags += templ[i++];
        while (i < templ.size() && is_digit(templ[i])) digits += templ[i++];
        // More than three width digits is refused, so no field is padded past 999 characters.
        if (digits.size() > 3) throw refuse("field width too large in \"" + templ.substr(start, i - start) + "\"");
        if (i >= templ.size()) throw refuse("incomplete conversion at the end");
        const char conversion = templ[i];
        if (!is_signed_conversion(conversion) && !is_unsigned_conversion(conversion))
            throw refuse("unsupported conversion \"" + templ.substr(start, i - start + 1) +
                         "\"; only two integer conversions (width, height) and %% are allowed");
        // Only two values exist, width at index 0 and height at 1, so a third conversion has
        // nothing to fill.
        if (used == 2) throw refuse("more than two conversions; only width and height can be filled in");
        out += format_one(flags, digits, conversion, values[used++]);
    }
    // No conversion at all is a plain command, copied as it stands.
    if (used == 1) throw refuse("one integer conversion found; width and height need two");
    // The limit applies to the formatted text, e.g. width 1920 through "%d" adds four characters.
    if (out.size() > max_length)
        throw refuse(fmt::format("the command is {} characters long, more than {}", out.size(), max_length));
    return out;
}

bool output_is_last_word(const std::string& command)
{
    // An empty command gives false; e.g. "cmd -o " gives true.
    return !command.empty() && std::isspace(static_cast<unsigned char>(command.back()));
}
