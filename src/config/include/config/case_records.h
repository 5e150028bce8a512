#pragma once
// Entries of the case file's lists: timed and capture events, and the fields
// rasterised by headless encoding runs.

#include <string>
#include <utility>

struct EventParse {
    double time = 0.0;  // read from the file as an integer
    std::string name;

    EventParse() = default;
    EventParse(double time_, std::string name_) : time(time_), name(std::move(name_)) {}
};

// Field indices run from -1 (no field is computed) to the last plane of the
// post-processed fields.
inline constexpr int kNoField = -1;
inline constexpr int kLastField = 6;

struct FieldRasterConfig {
    std::string name;
    std::string output;
    int id = -1;  // field index; -1 none
    float min = 0.0f;
    float max = 0.0f;
    bool autoset = false;

    FieldRasterConfig() = default;
    FieldRasterConfig(std::string name_, std::string output_, int id_, float min_, float max_, bool autoset_)
        : name(std::move(name_)), output(std::move(output_)), id(id_), min(min_), max(max_), autoset(autoset_)
    {
    }
};
