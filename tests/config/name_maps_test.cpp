/*
 * Checks the maps between words of the configuration files and enum values. For each listed value,
 * the reverse map's word must read back to that value; a table pins the words the files use to
 * their values; wordOf must refuse a word a map lacks, without growing the map.
 */
#include <gtest/gtest.h>

#include "config/RenderConfig.h"
#include "config/name_maps.h"

namespace {

TEST(NameMaps, EveryPrecisionModeRoundTrips)
{
    // Each mode needs a non-empty word, and that word must map back to the same mode.
    for (precisionMode m : {float32_4, double64_4_16a, double64_4_32a, float_16, float_32, float_64}) {
        const std::string word = compute_precision_reverse_map[m];
        EXPECT_FALSE(word.empty()) << int(m);
        EXPECT_EQ(compute_precision_map[word], m) << word;
    }
}

TEST(NameMaps, EveryMemoryTypeRoundTrips)
{
    for (memoryType m : {HostPinned, HostGeneric, DevicePure, DeviceAsync}) {
        const std::string word = enum_reverse_map[m];
        EXPECT_FALSE(word.empty()) << int(m);
        // enum_map yields an int, hence the cast before comparing with the enum.
        EXPECT_EQ(static_cast<memoryType>(enum_map[word]), m) << word;
    }
}

TEST(NameMaps, MemoryModesWithWordsRoundTrip)
{
    for (initMode m : {Device, Host, Shared}) {
        // .at throws when a mode has no word; Experimental is expected to have none.
        const std::string word = reverse_precision_map.at(m);
        EXPECT_EQ(static_cast<initMode>(enum_map[word]), m) << word;
    }
    EXPECT_EQ(reverse_precision_map.count(Experimental), 0u);
}

TEST(NameMaps, RenderersRoundTripExceptDirect)
{
    // DIRECT has no reverse word: it is reached only from "direct" or "DIRECT" in renderer_map,
    // and renderer_map1 does not hold it.
    for (renderProvider r : {GLFW, EGL}) EXPECT_EQ(renderer_map[renderer_reverse_map.at(r)], r);
    EXPECT_EQ(renderer_reverse_map.count(DIRECT), 0u);
    EXPECT_EQ(renderer_map["direct"], DIRECT);
    EXPECT_EQ(renderer_map["DIRECT"], DIRECT);
    EXPECT_EQ(renderer_map1.count("direct"), 0u);
}

struct WordCase {
    const char* word;
    // A column with a non-negative value is checked against its map.
    int compute_precision;  // -1: not checked
    int precision;          // -1: not checked
    int memory;             // -1: not checked
};

TEST(NameMaps, WordsOfTheFiles)
{
    // In enum_map, "Device" is expected to give HostPinned and "shared" DevicePure.
    const WordCase cases[] = {
        {"float", float_32, 0, -1},       {"float4", float32_4, -1, -1},   {"half", float_16, -1, -1},
        {"double", float_64, 1, -1},      {"double4_32a", double64_4_32a, -1, -1},
        {"fp32", -1, 0, -1},              {"FP64", -1, 1, -1},             {"float64", -1, 1, -1},
        {"Device", -1, -1, HostPinned},   {"shared", -1, -1, DevicePure},  {"DeviceAsync", -1, -1, DeviceAsync},
    };
    for (const auto& c : cases) {
        if (c.compute_precision >= 0) {
            EXPECT_EQ(compute_precision_map[c.word], c.compute_precision) << c.word;
        }
        if (c.precision >= 0) {
            EXPECT_EQ(precision_map[c.word], c.precision) << c.word;
        }
        if (c.memory >= 0) {
            EXPECT_EQ(enum_map[c.word], c.memory) << c.word;
        }
    }
    // float_16 has two words ("half" and "float_16"); its reverse word must be "float_16".
    EXPECT_EQ(compute_precision_reverse_map[float_16], "float_16");
    EXPECT_EQ(buffering_map["compressed"], compressed);
}

TEST(NameMaps, ReadersRefuseAWordTheMapDoesNotHold)
{
    // Words are matched exactly: "Float" is not "float".
    EXPECT_EQ(wordOf(compute_precision_map, "float", "runtime.precision.compute"), float_32);
    const std::size_t words = compute_precision_map.size();
    try {
        wordOf(compute_precision_map, "Float", "runtime.precision.compute");
        ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& e) {
        // The message lists the accepted words in sorted order.
        EXPECT_STREQ(e.what(), "runtime.precision.compute: \"Float\" is not one of the accepted words (double, "
                               "double4_16a, double4_32a, float, float4, float4_32a, float_16, float_32, float_64, "
                               "half)");
    }
    // The size taken before the refused look-up shows that wordOf left the map as it was.
    EXPECT_EQ(compute_precision_map.size(), words) << "the refused word was added";
    EXPECT_THROW(wordOf(renderer_map, "vulkan", "runtime.rendering.renderer"), std::invalid_argument);
    EXPECT_THROW(wordOf(precision_map, "quad", "simulation.precision"), std::invalid_argument);
}

}  // namespace
