/*
 * Checks the fixed-width parameter table that Log writes, and how the CUDA logger is named. Each
 * table test writes into a scratch directory and sets the pattern to "%v" so only the message text
 * reaches the file. It flushes, then compares the file line by line using read_lines.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <spdlog/spdlog.h>

#include "config/Log.h"
#include "test_files.h"

namespace {

using config_test::read_lines;

// Builds a run of n spaces, so each expected row spells out its padding column by column.
std::string blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

TEST(ParameterTable, GoldenTextWithMultibyteNames)
{
    const TempDir scratch;
    const std::filesystem::path& dir = scratch.path();
    const auto path = dir / "table.log";
    Log log(path.string(), "config_test_table");
    log.logger->set_pattern("%v");
    log.log_table("Physical Parameters", {
                                             {"Gamma", "1.40000", "-"},
                                             {"μ", "0.00002", "Pa·s"},
                                             {"Gas Constant", "287.00000", "J/(kg·K)"},
                                         });
    // The lines are flushed before the file is read, because the file sink may still hold them in
    // its buffer.
    log.logger->flush();

    // The title is centred in the 60-column width: "Physical Parameters" has 19 characters, which
    // leaves 41 blanks, 20 before it and 21 after.
    const std::string separator(60, '-');
    const std::vector<std::string> expected = {
        "",
        blanks(20) + "Physical Parameters" + blanks(21),
        separator,
        // blank, name in 20, two blanks, value right-aligned in 30, two blanks, unit in 5, blank
        " Gamma" + blanks(15) + "  " + blanks(23) + "1.40000" + "  " + "-" + blanks(4) + " ",
        // "μ" and "·" are two bytes but one position each
        " μ" + blanks(19) + "  " + blanks(23) + "0.00002" + "  " + "Pa·s" + blanks(1) + " ",
        // a unit longer than its column is written whole
        " Gas Constant" + blanks(8) + "  " + blanks(21) + "287.00000" + "  " + "J/(kg·K)" + " ",
        separator,
    };
    EXPECT_EQ(read_lines(path), expected);
    // The Gamma row is plain ASCII, so its byte count equals its width: 1 + 20 + 2 + 30 + 2 + 5 +
    // 1 = 61. Rows holding "μ" or "·" are longer in bytes.
    EXPECT_EQ(expected[3].size(), 61u);
}

TEST(ParameterTable, EmptyTable)
{
    const TempDir scratch;
    const std::filesystem::path& dir = scratch.path();
    const auto path = dir / "empty.log";
    Log log(path.string(), "config_test_table_empty");
    log.logger->set_pattern("%v");
    log.log_table("Odd", {});
    log.logger->flush();
    const std::string separator(60, '-');
    // 57 blanks to add: 28 before, 29 after.
    EXPECT_EQ(read_lines(path), (std::vector<std::string>{"", blanks(28) + "Odd" + blanks(29), separator, separator}));
}

TEST(ParameterTable, CudaLogIsNamedCudaAndReplaceable)
{
    const TempDir scratch;
    const std::filesystem::path& dir = scratch.path();
    Logs first((dir / "cuda.log").string());
    EXPECT_EQ(spdlog::get("cuda"), first.cudaLog.logger);
    // A second Logs object in the same process registers under the same name without failing, and
    // the registry then hands out the newer logger.
    Logs second((dir / "cuda2.log").string());  // a second run in the same process
    EXPECT_EQ(spdlog::get("cuda"), second.cudaLog.logger);
}

}  // namespace
