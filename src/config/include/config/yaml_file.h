#pragma once
// Reading a settings or case file into a YAML document.

#include <string>

#include <yaml-cpp/yaml.h>

// Parses the file at `path` (relative paths resolve against the working
// directory). Throws std::runtime_error "<path>: <reason>" when the path is missing,
// is not a regular file (a folder, a FIFO, a device), cannot be opened or
// holds no mapping of keys (an empty file, a single value, a list); a file
// that is not YAML raises the YAML reader's parse error, which gives the line
// and column.
YAML::Node loadYamlFile(const std::string& path);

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
