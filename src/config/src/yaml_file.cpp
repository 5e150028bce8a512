#include "config/yaml_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <stdexcept>
#include <system_error>

#include <fmt/format.h>

namespace {

// A key given twice in one mapping: the YAML reader keeps both entries and
// answers a look-up with the first, so the second would be dropped unseen.
void refuseRepeatedKeys(const YAML::Node& node, const std::string& where)
{
    if (node.IsSequence()) {
        for (std::size_t i = 0; i < node.size(); ++i) refuseRepeatedKeys(node[i], fmt::format("{}[{}]", where, i));
        return;
    }
    if (!node.IsMap()) return;
    std::map<std::string, int> lines;  // key -> line of its first entry
    for (const auto& entry : node) {
        const std::string key = entry.first.IsScalar() ? entry.first.Scalar() : "?";
        const std::string path = where.empty() ? key : where + "." + key;
        const int line = entry.first.Mark().line + 1;
        if (const auto [first, inserted] = lines.emplace(key, line); !inserted) {
            const std::string where_given = first->second == line ? fmt::format("on line {}", line)
                                                                  : fmt::format("on lines {} and {}", first->second, line);
            throw std::runtime_error(fmt::format("{} is given twice, {}: give it once", path, where_given));
        }
        refuseRepeatedKeys(entry.second, path);
    }
}

}  // namespace

YAML::Node loadYamlFile(const std::string& path)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (!fs::exists(status)) {
        throw std::runtime_error(fmt::format("there is no file {} ({})", path,
                                             error ? error.message() : std::string("No such file or directory")));
    }
    // Opening a FIFO would wait for a writer; a folder opens and reads as an error.
    if (fs::is_directory(status)) throw std::runtime_error(fmt::format("{} is a folder, not a file", path));
    if (!fs::is_regular_file(status)) throw std::runtime_error(fmt::format("{} is not a regular file", path));

    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(fmt::format("{} cannot be opened ({})", path, std::strerror(errno)));
    const YAML::Node root = YAML::Load(in);
    if (root.IsNull()) throw std::runtime_error(fmt::format("{} is empty", path));
    if (!root.IsMap())
        throw std::runtime_error(fmt::format("{} holds a {}, not a mapping of keys", path,
                                             root.IsSequence() ? "list" : "single value"));
    refuseRepeatedKeys(root, "");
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
