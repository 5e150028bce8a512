#pragma once
// Lines of a YAML file with a NUL byte in them, for the tests of the readers
// that refuse one: the YAML reader would take a NUL outside quotes for a
// backslash, so each place is tried before the letters that make escapes
// ("\0", "\n", "\t", "\a", "\x41").

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

struct NulPlace {
    std::string name;    // where the NUL is, and the letter after it
    std::string line;    // the line "<indent><key>: <value>" with the NUL
    std::size_t column;  // of the NUL, from 1
    // What the refusal says of the entry: " in the key <path>" (the NUL shown
    // as \0) or ", on the line of the key <path>".
    std::string entry;
};

// The line `indent` `key`: `value` with a NUL put into it: into the value, the
// key, the value in double quotes, and after the value at the end of the line,
// each before each letter. `parent` is the dotted path of the map that holds
// `key` ("runtime.logging.").
inline std::vector<NulPlace> nulPlaces(const std::string& indent, const std::string& key, const std::string& value,
                                       const std::string& parent)
{
    std::vector<NulPlace> places;
    const std::string on_line = ", on the line of the key " + parent + key;
    for (const char letter : std::string("0ntax")) {
        const std::string nul = std::string(1, '\0') + letter;
        const std::string after = std::string(" before '") + letter + "'";
        places.push_back({"unquoted value" + after, indent + key + ": " + value.substr(0, 2) + nul + value.substr(2),
                          indent.size() + key.size() + 2 + 2 + 1, on_line});
        places.push_back({"key" + after, indent + key.substr(0, 2) + nul + key.substr(2) + ": " + value,
                          indent.size() + 2 + 1,
                          " in the key " + parent + key.substr(0, 2) + "\\0" + letter + key.substr(2)});
        places.push_back({"quoted value" + after,
                          indent + key + ": \"" + value.substr(0, 2) + nul + value.substr(2) + "\"",
                          indent.size() + key.size() + 3 + 2 + 1, on_line});
        places.push_back({"end of line" + after, indent + key + ": " + value + nul,
                          indent.size() + key.size() + 2 + value.size() + 1, on_line});
    }
    return places;
}

// A whole file with NUL bytes in it, where they may be mistaken for the zero
// bytes of UTF-16 or UTF-32 (the first bytes of the file) or where no key or
// value holds their line.
struct NulInFile {
    std::string name;
    std::string text;
    std::size_t line, column;  // of the first NUL, from 1
    std::string entry;         // as in NulPlace; empty where no key holds the line
};

// `text` (a YAML file ending in a line break) with NUL bytes put at its first
// byte, its second byte, after its last line break, on a comment line and on
// a line of blanks added at its end, and a file of NUL bytes or of one value
// alone. `first_key` is the key path of the first line; empty when that line
// is a comment.
inline std::vector<NulInFile> nulsOffTheEntries(const std::string& text, const std::string& first_key)
{
    const std::string nul(1, '\0');
    const std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    return {
        {"the first byte", nul + text, 1, 1, first_key.empty() ? "" : " in the key \\0" + first_key},
        {"the second byte", text.substr(0, 1) + nul + text.substr(1), 1, 2,
         first_key.empty() ? "" : " in the key " + first_key.substr(0, 1) + "\\0" + first_key.substr(1)},
        {"after the last line break", text + nul, lines + 1, 1, ""},
        {"a comment line", text + nul + "# a note\n", lines + 1, 1, ""},
        {"a line of blanks", text + nul + "   \n", lines + 1, 1, ""},
        {"a file of NUL bytes", std::string(1200, '\0'), 1, 1, ""},
        {"a file of one value", "one value" + nul + "\n", 1, 10, ""},
    };
}

// `text` with its line `number` (from 1) replaced by `line`.
inline std::string withLine(const std::string& text, std::size_t number, const std::string& line)
{
    std::size_t start = 0;
    for (std::size_t n = 1; n < number; ++n) start = text.find('\n', start) + 1;
    const std::size_t end = text.find('\n', start);
    return text.substr(0, start) + line + text.substr(end);
}

// The text of a refusal with a NUL byte in it shown, for a test's output.
inline std::string shownNul(const std::string& text)
{
    std::string shown;
    for (const char c : text) shown += c == '\0' ? std::string("<NUL>") : std::string(1, c);
    return shown;
}
