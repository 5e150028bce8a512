#pragma once
// Words of the settings and case files and the enumerators they name.
//
// The readers of the settings and case files translate a word with `wordOf`,
// which refuses a word that its map does not hold. Subscripting a map instead
// adds such a word with the value 0 (an enumerator without a word gets the
// empty word) and reports nothing. The maps are shared by the whole process;
// they are read during run assembly, before any other thread of the run starts.

#include <map>
#include <stdexcept>
#include <string>

#include "config/solver_typedefs.h"

// Precision of a case (`simulation.precision`): 0 single, 1 double.
extern std::map<std::string, int> precision_map;
extern std::map<initMode, std::string> reverse_precision_map;

// Memory modes and memory types share one map; the value is taken as an
// initMode for `memory.mode` and as a memoryType for the buffer words.
extern std::map<std::string, int> enum_map;
extern std::map<memoryType, std::string> enum_reverse_map;

extern std::map<std::string, precisionMode> compute_precision_map;
extern std::map<precisionMode, std::string> compute_precision_reverse_map;

// The settings' word of `mode` ("float_32", "double4_32a", ...); its number
// for a value no word names.
inline std::string precisionWord(precisionMode mode)
{
    const auto it = compute_precision_reverse_map.find(mode);
    return it == compute_precision_reverse_map.end() ? std::to_string(static_cast<int>(mode)) : it->second;
}

extern std::map<std::string, renderProvider> renderer_map;
extern std::map<renderProvider, std::string> renderer_reverse_map;

extern std::map<std::string, bufferingType> buffering_map;

// The value of `word` in `map`. A word the map does not hold (words match
// exactly, case included) throws std::invalid_argument naming the file's key,
// the word and the words the key accepts.
template <typename Value>
Value wordOf(const std::map<std::string, Value>& map, const std::string& word, const std::string& key)
{
    if (const auto it = map.find(word); it != map.end()) return it->second;
    std::string accepted;
    for (const auto& entry : map) accepted += (accepted.empty() ? "" : ", ") + entry.first;
    throw std::invalid_argument(key + ": \"" + word + "\" is not one of the accepted words (" + accepted + ")");
}
