#pragma once
// The names of the rasterised fields, by field index (CommandBuffer::
// selected_field, FieldRasterConfig::id): the interactive panel lists them
// and the direct renderer labels its frames with them.

#include <string>

inline constexpr int kFieldCount = 7;
inline constexpr const char* kFieldNames[kFieldCount] = {"density gradient", "density", "pressure", "temperature",
                                                         "mach", "u", "v"};

// The name of field index `field`; "none" for -1 (no field is computed) and
// "plane <n>" for an index past the named ones.
inline std::string fieldName(int field)
{
    if (field >= 0 && field < kFieldCount) return kFieldNames[field];
    if (field >= kFieldCount) return "plane " + std::to_string(field);
    return "none";
}
