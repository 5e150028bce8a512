#pragma once

#include <string>

// One row of a parameter table; `value` is already formatted.
struct Row {
    std::string name;
    std::string value;
    std::string unit;
};
