/*
 * Logs a titled table line by line: a blank line, the title centred in table_width, a dashed rule,
 * each row as a left-aligned name, a right-aligned value and a left-aligned unit, then a closing
 * rule.
 */
#include "config/parameter_table.h"

#include <spdlog/spdlog.h>

void write_parameter_table(spdlog::logger& logger, const TableLayout& layout, const std::string& title,
                           const std::vector<Row>& rows)
{
    const std::string separator(static_cast<std::size_t>(layout.table_width), '-');
    logger.info("");
    logger.info("{:^{}}", title, layout.table_width);
    logger.info("{}", separator);
    for (const Row& row : rows)
        logger.info(" {:<{}}  {:>{}}  {:<{}} ", row.name, layout.col_name, row.value, layout.col_value, row.unit,
                    layout.col_unit);
    logger.info("{}", separator);
}
