#pragma once
// Boxed parameter tables in a log: an empty line, the title centred in the
// table width, a separator, one line per row (name left-aligned, value
// right-aligned, unit left-aligned; widths count characters, not bytes) and a
// closing separator. Each line is one info message; with the pattern "%v" the
// file holds the lines exactly.

#include <string>
#include <vector>

#include "config/Row.h"

namespace spdlog {
class logger;
}

struct TableLayout {
    int table_width = 60;
    int col_name = 20;
    int col_value = 30;
    int col_unit = 5;
};

void write_parameter_table(spdlog::logger& logger, const TableLayout& layout, const std::string& title,
                           const std::vector<Row>& rows);
