#pragma once
// A named file logger that writes parameter tables, and the "cuda" log of a
// component.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "config/Row.h"

namespace spdlog {
class logger;
}

class Log {
public:
    // A synchronous file logger registered under `name` on `path` (truncated).
    // A logger already registered under `name` is replaced. No pattern is set:
    // an owner that wants bare table lines sets "%v".
    Log(const std::string& path, const std::string& name);

    void log_table(const std::string& title, const std::vector<Row>& rows);

    std::shared_ptr<spdlog::logger> logger;
    static constexpr std::int32_t table_width = 60;
    static constexpr std::int32_t col_name = 20;
    static constexpr std::int32_t col_value = 30;
    static constexpr std::int32_t col_unit = 5;
    std::string separator = std::string(table_width, '-');
};

class Logs {
public:
    explicit Logs(const std::string& path) : cudaLog(path, "cuda") {}

    Log cudaLog;
};
