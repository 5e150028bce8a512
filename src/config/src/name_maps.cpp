/*
 * Maps the words a file may give to enum or index values, and maps values back to one display name
 * each.
 */
#include "config/name_maps.h"

// Several spellings share an index: 0 for the single-precision words, 1 for the double-precision
// ones.
std::map<std::string, int> precision_map{
    {"fp32", 0}, {"FP32", 0}, {"float", 0}, {"float32", 0},
    {"double", 1}, {"FP64", 1}, {"fp64", 1}, {"float64", 1},
};

std::map<initMode, std::string> reverse_precision_map{
    {Device, "Device"},
    {Host, "Host"},
    {Shared, "Shared"},
};

// The two groups overlap in value, e.g. "Device" and "HostPinned" both give 0.
std::map<std::string, int> enum_map{
    {"Device", 0}, {"device", 0},
    {"Host", 1}, {"host", 1},
    {"Shared", 2}, {"shared", 2},
    {"HostPinned", 0}, {"HostGeneric", 1}, {"DevicePure", 2}, {"DeviceAsync", 3},
};

std::map<memoryType, std::string> enum_reverse_map{
    {HostPinned, "HostPinned"},
    {HostGeneric, "HostGeneric"},
    {DevicePure, "DevicePure"},
    {DeviceAsync, "DeviceAsync"},
};

// Several spellings share one mode, e.g. "float4" and "float4_32a" both give float32_4; the
// reverse map returns "float4_32a".
std::map<std::string, precisionMode> compute_precision_map{
    {"float4_32a", float32_4}, {"float4", float32_4},
    {"double4_16a", double64_4_16a},
    {"double4_32a", double64_4_32a},
    {"half", float_16}, {"float_16", float_16},
    {"float", float_32}, {"float_32", float_32},
    {"double", float_64}, {"float_64", float_64},
};

std::map<precisionMode, std::string> compute_precision_reverse_map{
    {float32_4, "float4_32a"},
    {double64_4_16a, "double4_16a"},
    {double64_4_32a, "double4_32a"},
    {float_16, "float_16"},
    {float_32, "float_32"},
    {float_64, "float_64"},
};

std::map<std::string, renderProvider> renderer_map{
    {"GLFW", GLFW}, {"glfw", GLFW},
    {"EGL", EGL}, {"egl", EGL},
    {"direct", DIRECT}, {"DIRECT", DIRECT},
};

std::map<renderProvider, std::string> renderer_reverse_map{
    {GLFW, "GLFW"},
    {EGL, "EGL"},
};

std::map<std::string, bufferingType> buffering_map{
    {"full", full},
    {"compressed", compressed},
};
