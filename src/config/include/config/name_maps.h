#pragma once
// Words of the settings and case files and the enumerators they name.
//
// Lookups subscript the maps: a word a map does not hold is added with the
// value 0 (an enumerator without a word gets the empty word) and nothing is
// reported. The maps are shared by the whole process; they are read during
// run assembly, before any other thread of the run starts.

#include <map>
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

extern std::map<std::string, renderProvider> renderer_map;
extern std::map<renderProvider, std::string> renderer_reverse_map;

extern std::map<std::string, bufferingType> buffering_map;
