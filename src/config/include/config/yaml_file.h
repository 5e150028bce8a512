#pragma once
// Reading a settings or case file into a YAML document.

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <type_traits>

#include <fmt/format.h>
#include <yaml-cpp/yaml.h>

// Parses the file at `path` (relative paths resolve against the working
// directory). Throws std::runtime_error "<path>: <reason>" when the path is missing,
// is not a regular file (a folder, a FIFO, a device), cannot be opened or
// holds no mapping of keys (an empty file, a single value, a list), and when a
// key is given more than once in one mapping (naming its path, how many times
// and all its lines: "physics.gamma is given 3 times, on lines 12, 13 and 14:
// give it once"), and when a key or value holds a NUL character (a YAML "\0",
// naming the key: "output.path = "a\0b" holds a NUL character (\0): ..."). A
// NUL byte anywhere in the file (in a value, a key, quotes or a comment) is
// refused before the YAML reader sees it, by its line and column and, when a
// key or value of that line starts before it, the key: "<path>: a NUL
// character (\0) on line 5 at column 14, on the line of the key
// fields_to_rasterize.mach.output: ..." (" in the key physics.ga\0mma" for one
// in a key; line and column alone on a line no key holds: a comment, blanks).
// Columns count characters. A file in UTF-16 or UTF-32 (told by a byte order
// mark or, without one, by where its zero bytes lie: asUtf8 in file_text.h) is
// decoded first, and a NUL character in it refused the same way; any other
// file is read as UTF-8, so a NUL as its first or second byte is refused at
// line 1. A file without a byte order mark that starts as UTF-16 or UTF-32
// text but does not read as it is refused saying so: "<path>: the file looks
// like UTF-16LE without a byte order mark, but <why>: save it as UTF-8, or
// with a byte order mark". A file that is not YAML raises the YAML reader's
// parse error, which gives the line and column.
YAML::Node loadYamlFile(const std::string& path);

// `text` with each NUL character shown as \0, for messages that refuse it.
std::string showingNul(const std::string& text);

// For a YAML reader's message that gives a place in the file at `path` ("error
// at line L, column C"): " (<key>: <value> on line L)", the entry found there;
// empty when the message gives no place or the file no longer has it.
std::string yamlErrorContext(const std::string& path, const std::string& message);

// `message` with a YAML reader's note of a key it did not find ("invalid node;
// first invalid key: "K"") put as `missing key "K"`, followed, when one map of
// the file at `path` lacks K but holds a key that may be K misspelt, by that
// map and its keys: `; the map commands has: "kernel_debug", "runs_per_fram"`.
// Any other message is returned as it is.
std::string explainMissingKey(const std::string& path, const std::string& message);


// A value that is there but cannot be meant (a number its type cannot hold, a
// ratio of zero, a shock outside the lattice...). Unlike a missing key, it ends
// the load also inside an optional block: a block that is there must be right.
struct InvalidValue : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The largest magnitude a number of the files may have: the kernels compute in
// single precision, and a larger length, position or limit is infinite there.
inline constexpr double kLargestNumber = std::numeric_limits<float>::max();

// The number at `node` as T; `key` names it. A missing key, or a word that is
// no number, throws the YAML reader's exception, as node.as<T>() does. A number
// T cannot hold throws InvalidValue "<key> = <value> is ...": for a whole-number
// type a fraction or a number outside the type's range (never truncated or
// wrapped; 4.0 and 1e3 are whole numbers), for a floating type NaN, an infinity or a magnitude above
// kLargestNumber.
template <typename T>
T readNumber(const YAML::Node& node, const std::string& key)
{
    static_assert(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>, "readNumber reads numbers");
    if constexpr (std::is_integral_v<T>) {
        try {
            return node.as<T>();
        } catch (const YAML::BadConversion&) {
            double number = 0.0;
            if (!node.IsScalar() || !YAML::convert<double>::decode(node, number)) throw;
            // A whole number written with a point or an exponent (4.0, 1e3).
            const double end = std::ldexp(1.0, std::numeric_limits<T>::digits);  // 2^31, 2^32, 2^63...
            const double start = std::is_signed_v<T> ? -end : 0.0;
            if (std::trunc(number) == number && number >= start && number < end) return static_cast<T>(number);
            throw InvalidValue(fmt::format("{} = {} is not a whole number from {} to {}", key, node.Scalar(),
                                           +std::numeric_limits<T>::min(), +std::numeric_limits<T>::max()));
        }
    } else {
        const double value = node.as<double>();
        if (!std::isfinite(value)) throw InvalidValue(fmt::format("{} = {} is not a finite number", key, value));
        if (std::fabs(value) > kLargestNumber)
            throw InvalidValue(fmt::format("{} = {} is outside the range a run holds ({:g} to {:g})", key, value,
                                           -kLargestNumber, kLargestNumber));
        return static_cast<T>(value);
    }
}
