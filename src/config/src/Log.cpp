/*
 * Wraps a named file logger and writes parameter tables to it, using the class's fixed column
 * widths.
 */
#include "config/Log.h"

#include "config/logger.h"
#include "config/parameter_table.h"

Log::Log(const std::string& path, const std::string& name) : logger(make_file_logger(name, path, true)) {}

void Log::log_table(const std::string& title, const std::vector<Row>& rows)
{
    write_parameter_table(*logger, TableLayout{table_width, col_name, col_value, col_unit}, title, rows);
}
