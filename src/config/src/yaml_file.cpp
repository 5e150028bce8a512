#include "config/yaml_file.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <regex>
#include <stdexcept>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "file_text.h"

namespace {

// "12", "12 and 13", "12, 13 and 14".
std::string listOfLines(const std::vector<int>& lines)
{
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) text += i + 1 == lines.size() ? " and " : ", ";
        text += std::to_string(lines[i]);
    }
    return text;
}

// A key given more than once in one mapping: the YAML reader keeps every
// entry and answers a look-up with the first, so the others would be dropped
// unseen. The first such key of the file is refused, naming all its lines.
void refuseRepeatedKeys(const YAML::Node& node, const std::string& where)
{
    if (node.IsSequence()) {
        for (std::size_t i = 0; i < node.size(); ++i) refuseRepeatedKeys(node[i], fmt::format("{}[{}]", where, i));
        return;
    }
    if (!node.IsMap()) return;
    std::map<std::string, std::vector<int>> lines;  // key -> the line of each entry, in file order
    for (const auto& entry : node) {
        const std::string key = entry.first.IsScalar() ? entry.first.Scalar() : "?";
        lines[key].push_back(entry.first.Mark().line + 1);
    }
    for (const auto& entry : node) {
        const std::string key = entry.first.IsScalar() ? entry.first.Scalar() : "?";
        const std::string path = where.empty() ? key : where + "." + key;
        const std::vector<int>& given = lines[key];
        if (given.size() > 1) {
            std::vector<int> distinct;  // a flow mapping may repeat a key on one line
            for (const int line : given)
                if (distinct.empty() || distinct.back() != line) distinct.push_back(line);
            throw std::runtime_error(fmt::format("{} is given {}, on line{} {}: give it once", path,
                                                 given.size() == 2 ? std::string("twice")
                                                                   : fmt::format("{} times", given.size()),
                                                 distinct.size() == 1 ? "" : "s", listOfLines(distinct)));
        }
        refuseRepeatedKeys(entry.second, path);
    }
}

// A NUL character in a key or a value (a YAML "\0"): the system ends a path at
// it, and a shell command at it, so the file a run would write or read is
// another than the one the file names. The first such key or value is refused.
void refuseNul(const YAML::Node& node, const std::string& where)
{
    if (node.IsScalar()) {
        if (node.Scalar().find('\0') == std::string::npos) return;
        throw std::runtime_error(fmt::format("{} = \"{}\" holds a NUL character (\\0): a path or word cannot hold "
                                             "one; remove it",
                                             where.empty() ? std::string("a value") : where,
                                             showingNul(node.Scalar())));
    }
    if (node.IsSequence()) {
        for (std::size_t i = 0; i < node.size(); ++i) refuseNul(node[i], fmt::format("{}[{}]", where, i));
        return;
    }
    if (!node.IsMap()) return;
    for (const auto& entry : node) {
        const std::string key = entry.first.IsScalar() ? entry.first.Scalar() : "?";
        if (key.find('\0') != std::string::npos)
            throw std::runtime_error(fmt::format("the key \"{}\" {} holds a NUL character (\\0): a key cannot hold "
                                                 "one; remove it",
                                                 showingNul(key), where.empty() ? "of the top level" : "under " + where));
        refuseNul(entry.second, where.empty() ? key : where + "." + key);
    }
}

// Where the line that holds byte `at` of `text` begins.
std::size_t lineStart(const std::string& text, std::size_t at)
{
    const std::size_t newline = text.rfind('\n', at);
    return newline == std::string::npos ? 0 : newline + 1;
}

// The scalar nodes of a document (keys and values) with the key path each
// belongs to, in file order: "a.b" for a value or key under a.b, "a[2]" for
// an item of a list.
struct PlacedScalar {
    YAML::Mark mark;
    std::string scalar;
    std::string path;  // of the entry it is the key or value of
    bool key = false;
};

void collectScalars(const YAML::Node& node, const std::string& where, std::vector<PlacedScalar>& out)
{
    if (node.IsScalar()) {
        out.push_back(PlacedScalar{node.Mark(), node.Scalar(), where, false});
        return;
    }
    if (node.IsSequence()) {
        for (std::size_t i = 0; i < node.size(); ++i) collectScalars(node[i], fmt::format("{}[{}]", where, i), out);
        return;
    }
    if (!node.IsMap()) return;
    for (const auto& entry : node) {
        const std::string key = entry.first.IsScalar() ? entry.first.Scalar() : "?";
        const std::string path = where.empty() ? key : where + "." + key;
        if (entry.first.IsScalar()) out.push_back(PlacedScalar{entry.first.Mark(), key, path, true});
        collectScalars(entry.second, path, out);
    }
}

// Where the entry that holds the byte at `at` of `text` (a NUL) lies: " in
// the key <path>" when the byte is part of a key, ", on the line of the key
// <path>" when a key or value of that line starts before it; empty when none
// does (a comment line, a line of blanks and NULs, a line of a value begun
// above) or the file is no YAML with the NUL taken out.
std::string entryOfNul(const std::string& text, std::size_t at)
{
    // In place of each NUL a blank, or an underscore where a blank would
    // change the indentation of what follows on its line, so that every other
    // byte keeps its place and no entry is made of NULs alone. One pass: the
    // NULs of a run of NULs and blanks share what follows the run.
    std::string readable = text;
    bool indenting = true;  // only blanks so far on this line
    std::size_t next = 0;   // the first byte from here on that is no blank or NUL
    for (std::size_t i = 0; i < readable.size(); ++i) {
        char& c = readable[i];
        if (c == '\n') {
            indenting = true;
            continue;
        }
        if (c == '\0') {
            if (next <= i) next = std::min(readable.find_first_not_of(std::string(" \t\r\0", 4), i), readable.size());
            const bool nothing_follows = next == readable.size() || readable[next] == '\n' || readable[next] == '#';
            c = indenting && !nothing_follows ? '_' : ' ';
        }
        if (c != ' ' && c != '\t') indenting = false;
    }
    std::vector<PlacedScalar> scalars;
    try {
        collectScalars(YAML::Load(readable), "", scalars);
    } catch (const std::exception&) {
        return "";
    }
    const std::size_t line_start = lineStart(text, at);
    const PlacedScalar* nearest = nullptr;
    for (const PlacedScalar& s : scalars) {
        const auto pos = static_cast<std::size_t>(s.mark.pos);
        if (s.mark.pos < 0 || pos < line_start || pos > at) continue;
        if (nearest == nullptr || pos >= static_cast<std::size_t>(nearest->mark.pos)) nearest = &s;
    }
    if (nearest == nullptr || nearest->path.empty()) return "";  // a value of no key: the file is one value
    if (nearest->key) {
        // A key as written (plain, or in quotes): shown as the file has it.
        for (const std::size_t skip : {std::size_t{0}, std::size_t{1}}) {
            const std::size_t start = static_cast<std::size_t>(nearest->mark.pos) + skip;
            if (start > at || readable.compare(start, nearest->scalar.size(), nearest->scalar) != 0) continue;
            if (at >= start + nearest->scalar.size()) break;
            const std::size_t dot = nearest->path.size() - nearest->scalar.size();
            return fmt::format(" in the key {}{}", nearest->path.substr(0, dot),
                               showingNul(text.substr(start, nearest->scalar.size())));
        }
    }
    return fmt::format(", on the line of the key {}", nearest->path);
}

// A NUL byte in the file: the YAML reader takes one outside quotes for a
// backslash (so "a<NUL>n" would be read as a line break), and the system ends
// a path or a command at one. The first is refused, by its line and column.
void refuseNulBytes(const std::string& text)
{
    const std::size_t at = text.find('\0');
    if (at == std::string::npos) return;
    const std::size_t line_start = lineStart(text, at);
    const auto line = 1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n');
    // Columns count characters, not the bytes of their UTF-8 encoding.
    const auto column = 1 + std::count_if(text.begin() + static_cast<std::ptrdiff_t>(line_start),
                                          text.begin() + static_cast<std::ptrdiff_t>(at),
                                          [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
    throw std::runtime_error(fmt::format("a NUL character (\\0) on line {} at column {}{}: a settings, case or "
                                         "probe file is text and cannot hold one; remove it",
                                         line, column, entryOfNul(text, at)));
}

}  // namespace

std::string showingNul(const std::string& text)
{
    std::string shown;
    for (const char c : text) shown += c == '\0' ? std::string("\\0") : std::string(1, c);
    return shown;
}

YAML::Node loadYamlFile(const std::string& path)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (!fs::exists(status)) {
        if (error && error != std::errc::no_such_file_or_directory && error != std::errc::not_a_directory)
            throw std::runtime_error(fmt::format("{}: it cannot be reached ({})", path, error.message()));
        throw std::runtime_error(fmt::format("{}: there is no such file ({})", path,
                                             error ? error.message() : std::string("No such file or directory")));
    }
    // Opening a FIFO would wait for a writer; a folder opens and reads as an error.
    if (fs::is_directory(status)) throw std::runtime_error(fmt::format("{}: it is a folder, not a file", path));
    if (!fs::is_regular_file(status)) throw std::runtime_error(fmt::format("{}: it is not a regular file", path));

    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(fmt::format("{}: it cannot be opened ({})", path, std::strerror(errno)));
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) throw std::runtime_error(fmt::format("{}: it cannot be read ({})", path, std::strerror(errno)));
    std::string text;
    try {
        text = asUtf8(bytes);
        refuseNulBytes(text);
    } catch (const std::runtime_error& e) {
        throw std::runtime_error(fmt::format("{}: {}", path, e.what()));
    }
    const YAML::Node root = YAML::Load(text);
    if (root.IsNull()) throw std::runtime_error(fmt::format("{}: the file is empty", path));
    if (!root.IsMap())
        throw std::runtime_error(fmt::format("{}: it holds a {}, not a mapping of keys", path,
                                             root.IsSequence() ? "list" : "single value"));
    refuseRepeatedKeys(root, "");
    refuseNul(root, "");
    return root;
}

std::string yamlErrorContext(const std::string& path, const std::string& message)
{
    static const std::regex place(R"(line (\d+), column (\d+))");
    std::smatch found;
    if (!std::regex_search(message, found, place)) return "";
    const unsigned long line_number = std::stoul(found[1].str());
    const unsigned long column = std::stoul(found[2].str());
    std::ifstream in(path);
    std::string line;
    for (unsigned long n = 0; n < line_number && std::getline(in, line); ++n) {
    }
    if (!in || column == 0 || column > line.size()) return "";

    const std::size_t start = column - 1;
    std::size_t end = line.find_first_of(",}]#", start);
    if (end == std::string::npos) end = line.size();
    const std::size_t last = line.find_last_not_of(" \t\r", end - 1);
    const std::string value = line.substr(start, last == std::string::npos || last < start ? 0 : last - start + 1);
    std::string key;
    if (const std::size_t colon = line.rfind(':', start); colon != std::string::npos && colon > 0) {
        const std::size_t before = line.find_last_of("{[, \t", colon - 1);
        const std::size_t key_start = before == std::string::npos ? 0 : before + 1;
        key = line.substr(key_start, colon - key_start);
    }
    if (key.empty()) return fmt::format(" ({} on line {})", value, line_number);
    return fmt::format(" ({}: {} on line {})", key, value, line_number);
}

namespace {

// Edits between `a` and `b`, letters compared without case; adjacent letters
// swapped count as one edit.
std::size_t editDistance(const std::string& a, const std::string& b)
{
    const auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t change = lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
            if (i > 1 && j > 1 && lower(a[i - 1]) == lower(b[j - 2]) && lower(a[i - 2]) == lower(b[j - 1]))
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.size()][b.size()];
}

// How far `found` is from the key `wanted` as a misspelling of it: the edits
// between them, or none when too far apart to be one.
std::optional<std::size_t> misspelling(const std::string& wanted, const std::string& found)
{
    const std::size_t edits = editDistance(wanted, found);
    // A key of one or two letters is told from its neighbours only by case or
    // a letter added.
    const std::size_t allowed = wanted.size() < 3 ? 0 : std::max<std::size_t>(1, wanted.size() / 3);
    const std::size_t shorter = std::min(wanted.size(), found.size());
    const bool prefix = wanted.rfind(found, 0) == 0 || found.rfind(wanted, 0) == 0;
    const bool cut_short = prefix && (shorter >= 3 || wanted.size() + found.size() - 2 * shorter == 1);
    if (edits <= allowed || cut_short) return edits;
    return std::nullopt;
}

struct MapOfTheFile {
    std::string name;  // dotted keys from the top; empty for the top level
    std::vector<std::string> keys;
    std::size_t edits;  // of the key nearest the one wanted
};

// The maps of `node` that lack `wanted` but hold a key that may be it misspelt.
void collectCandidates(const YAML::Node& node, const std::string& name, const std::string& wanted,
                       std::vector<MapOfTheFile>& found)
{
    if (node.IsSequence()) {
        for (std::size_t i = 0; i < node.size(); ++i)
            collectCandidates(node[i], name + "[" + std::to_string(i) + "]", wanted, found);
        return;
    }
    if (!node.IsMap()) return;
    MapOfTheFile map{name, {}, 0};
    std::optional<std::size_t> nearest;
    bool has_wanted = false;
    for (const auto& entry : node) {
        const std::string key = entry.first.IsScalar() ? entry.first.Scalar() : std::string("?");
        map.keys.push_back(key);
        if (key == wanted) has_wanted = true;
        if (const auto edits = misspelling(wanted, key); edits && (!nearest || *edits < *nearest)) nearest = edits;
        collectCandidates(entry.second, name.empty() ? key : name + "." + key, wanted, found);
    }
    if (!has_wanted && nearest) {
        map.edits = *nearest;
        found.push_back(std::move(map));
    }
}

}  // namespace

std::string explainMissingKey(const std::string& path, const std::string& message)
{
    static const std::regex invalid(R"re(invalid node; first invalid key: "([^"]*)")re");
    std::smatch found;
    if (!std::regex_search(message, found, invalid)) return message;
    const std::string wanted = found[1].str();
    std::string reason = fmt::format("missing key \"{}\"", wanted);

    std::vector<MapOfTheFile> candidates;
    try {
        collectCandidates(YAML::LoadFile(path), "", wanted, candidates);
    } catch (const std::exception&) {
        candidates.clear();  // the file changed since: the key alone
    }
    std::size_t fewest = std::numeric_limits<std::size_t>::max();
    for (const MapOfTheFile& map : candidates) fewest = std::min(fewest, map.edits);
    const MapOfTheFile* meant = nullptr;
    int nearest_maps = 0;
    for (const MapOfTheFile& map : candidates) {
        if (map.edits == fewest) {
            meant = &map;
            ++nearest_maps;
        }
    }
    if (nearest_maps == 1) {
        std::string keys;
        for (const std::string& key : meant->keys) keys += (keys.empty() ? "\"" : ", \"") + key + "\"";
        reason += meant->name.empty() ? fmt::format("; the top level of the file has: {}", keys)
                                      : fmt::format("; the map {} has: {}", meant->name, keys);
    }
    return message.substr(0, static_cast<std::size_t>(found.position(0))) + reason +
           message.substr(static_cast<std::size_t>(found.position(0) + found.length(0)));
}
