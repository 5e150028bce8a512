// The boundary-mask and normals files: transposed cell order, refused files,
// and the normal indices of wall cells.

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "error_of.h"
#include "memory/BoundaryFiles.h"
#include "temp_dir.h"

namespace {

// Header words followed by the cell words in file (column) order.
void writeMask(const std::string& path, std::int32_t w, std::int32_t h, const std::vector<std::uint32_t>& words)
{
    std::vector<std::uint8_t> bytes;
    appendWords(bytes, std::vector<std::int32_t>{w, h, 0});
    appendWords(bytes, words);
    writeBytes(path, bytes);
}

TEST(BoundaryMask, ColumnOrderOfTheFileBecomesLatticeOrder)
{
    TempDir dir;
    const std::string path = dir.file("mask.bin");
    // Cells (x, y) of a 2 x 3 lattice, stored column by column: a = (0,0),
    // b = (0,1), c = (0,2), d = (1,0), e = (1,1), f = (1,2).
    const std::uint32_t a = 0x11, b = 0x22, c = 0x33, d = 0x44, e = 0x55, f = 0x66;
    writeMask(path, 2, 3, {a, b, c, d, e, f});

    const auto mask = readBoundaryMask(path, 2, 3);
    ASSERT_TRUE(mask.has_value());
    EXPECT_EQ(*mask, (std::vector<std::uint32_t>{a, d, b, e, c, f}));
}

TEST(BoundaryMask, MissingFileIsNoMask)
{
    TempDir dir;
    EXPECT_FALSE(readBoundaryMask(dir.file("absent.bin"), 4, 4).has_value());
}

TEST(BoundaryMask, FilesThatDoNotFitTheLatticeAreRefusedNamingTheFile)
{
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        const char* expected;  // part of the message
    };
    const auto file = [](std::int32_t w, std::int32_t h, std::size_t words) {
        std::vector<std::uint8_t> bytes;
        appendWords(bytes, std::vector<std::int32_t>{w, h, 0});
        appendWords(bytes, std::vector<std::uint32_t>(words, 0u));
        return bytes;
    };
    const Case cases[] = {
        {"empty file", {}, "incomplete header"},
        {"header cut short", {2, 0, 0, 0, 3, 0}, "incomplete header"},
        {"width differs", file(3, 3, 9), "header gives 3 x 3 cells, the lattice has 2 x 3"},
        {"height differs", file(2, 2, 4), "header gives 2 x 2 cells, the lattice has 2 x 3"},
        {"negative width", file(-2, 3, 6), "header gives -2 x 3 cells"},
        {"huge dimensions", file(0x7fffffff, 0x7fffffff, 0), "header gives 2147483647 x 2147483647 cells"},
        {"one cell word missing", file(2, 3, 5), "holds 5 of its 6 cell words"},
        {"no cell words", file(2, 3, 0), "holds 0 of its 6 cell words"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file("mask.bin");
        writeBytes(path, c.bytes);
        const std::string message = errorOf([&] { readBoundaryMask(path, 2, 3); });
        EXPECT_NE(message.find(c.expected), std::string::npos) << message;
        EXPECT_NE(message.find(path), std::string::npos) << message;
    }
}

// Kinds 0 to 2 each have a rule, and a word without an index is a solid cell
// whatever its kind; a word of another kind with an index is refused naming the
// cell and the word's place in the file.
TEST(BoundaryMask, CellsOfAKindNoRuleKnowsAreRefused)
{
    struct Case {
        const char* what;
        std::uint32_t word;
        const char* refusal;  // empty: accepted
    };
    const Case cases[] = {
        {"ordinary", 0u, ""},
        {"wall", (1u << 29) | 3u, ""},
        {"nozzle inflow", (2u << 29) | 7u, ""},
        {"solid (no index)", boundary::no_normal, ""},
        {"solid of kind 6", (6u << 29) | 0xFFFFFFu, ""},
        {"solid, every bit set", 0xFFFFFFFFu, ""},
        {"kind 3", (3u << 29) | 1u, "cell (1, 2) (word 0x60000001 at byte 32) is of kind 3, which no boundary rule knows"},
        {"kind 4", (4u << 29) | 1u, "cell (1, 2) (word 0x80000001 at byte 32) is of kind 4"},
        {"kind 7", (7u << 29) | 5u, "is of kind 7"},
    };
    TempDir dir;
    const std::string path = dir.file("mask.bin");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cell (1, 2) of a 2 x 3 lattice: word 5 in column order, after the 12 header bytes.
        writeMask(path, 2, 3, {0, 0, 0, 0, 0, c.word});
        const std::string message = errorOf([&] { readBoundaryMask(path, 2, 3); });
        if (std::string(c.refusal).empty()) {
            EXPECT_EQ(message, "no error");
        } else {
            EXPECT_NE(message.find(c.refusal), std::string::npos) << message;
            EXPECT_NE(message.find(path), std::string::npos) << message;
        }
    }
}

// A sparse file of 2^38 cell words, 1 TiB: the mask is refused naming the file
// and the bytes it needs, before any of it is allocated or read.
TEST(BoundaryMask, AMaskLargerThanTheFreeHostMemoryIsRefusedNamingTheFile)
{
    TempDir dir;
    const std::string path = dir.file("huge_mask.bin");
    constexpr std::uint32_t side = 1u << 19;
    writeMask(path, static_cast<std::int32_t>(side), static_cast<std::int32_t>(side), {});
    std::filesystem::resize_file(path, 12 + 4 * std::uint64_t{side} * side);

    const std::string message = errorOf([&] { readBoundaryMask(path, side, side); });
    EXPECT_EQ(message.rfind("Boundary mask file '" + path +
                                "': its 524288 x 524288 cell words need 1099511627776 bytes (1099.5 GB) of host "
                                "memory, but the host has ",
                            0),
              0u)
        << message;
    EXPECT_NE(message.find("free; nothing was read"), std::string::npos) << message;
}

TEST(BoundaryMask, TrailingBytesAfterTheCellsAreIgnored)
{
    TempDir dir;
    const std::string path = dir.file("mask.bin");
    writeMask(path, 1, 2, {7, 9, 0xdead});
    EXPECT_EQ(readBoundaryMask(path, 1, 2).value(), (std::vector<std::uint32_t>{7, 9}));
}

TEST(BoundaryNormals, WholePairsAreRead)
{
    TempDir dir;
    const std::string path = dir.file("normals.bin");
    std::vector<std::uint8_t> bytes;
    appendWords(bytes, std::vector<float>{0.5f, -1.f, 2.f, 0.25f, 9.f});  // 20 bytes: 2 pairs and a half
    writeBytes(path, bytes);

    const auto normals = readBoundaryNormals(path);
    ASSERT_EQ(normals.size(), 2u);
    EXPECT_EQ(normals[0].x, 0.5f);
    EXPECT_EQ(normals[0].y, -1.f);
    EXPECT_EQ(normals[1].x, 2.f);
    EXPECT_EQ(normals[1].y, 0.25f);
}

// An image point at NaN or infinity cannot be sampled: such a normal is
// refused naming its record.
TEST(BoundaryNormals, NormalsThatAreNotFiniteAreRefusedNamingTheRecord)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        std::vector<float> values;
        const char* refusal;
    };
    const Case cases[] = {
        {"NaN x", {0.5f, 1.f, nan, 0.f}, "normal 1 (bytes 8 to 15) is (nan, 0), not a finite offset"},
        {"infinite y", {0.5f, inf, 1.f, 0.f}, "normal 0 (bytes 0 to 7) is (0.5, inf), not a finite offset"},
        {"negative infinity", {1.f, 1.f, 1.f, 1.f, -inf, 2.f}, "normal 2 (bytes 16 to 23) is (-inf, 2)"},
    };
    TempDir dir;
    const std::string path = dir.file("normals.bin");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> bytes;
        appendWords(bytes, c.values);
        writeBytes(path, bytes);
        const std::string message = errorOf([&] { readBoundaryNormals(path); });
        EXPECT_NE(message.find(c.refusal), std::string::npos) << message;
        EXPECT_NE(message.find(path), std::string::npos) << message;
    }
}

// A case that names a boundary file that is not there runs on, and is told so.
TEST(BoundaryFilePaths, FilesThatCannotBeOpenedAreNamedInAWarning)
{
    TempDir dir;
    const std::string mask = dir.file("mask.bin");
    const std::string normals = dir.file("normals.bin");
    writeMask(mask, 1, 1, {0});
    writeBytes(normals, {});
    const std::string absent = dir.file("absent.bin");
    struct Case {
        const char* what;
        std::string mask, normals;
        std::string warning;  // empty: none
    };
    const Case cases[] = {
        {"both files there", mask, normals, ""},
        {"no files named", "", "", ""},
        {"mask without normals named", mask, "", ""},
        {"mask missing",
         absent,
         normals,
         "The boundary mask file '" + absent +
             "' (boundary_files.boundary) cannot be opened (No such file or directory): the run has no obstacle"},
        {"both missing", absent, absent, "The boundary mask file '" + absent + "'"},
        {"normals missing",
         mask,
         absent,
         "The boundary normals file '" + absent +
             "' (boundary_files.normals) cannot be opened (No such file or directory): the run has no obstacle (the "
             "mask '" + mask + "' is not used without its normals)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string warning = missingBoundaryFiles(c.mask, c.normals);
        if (c.warning.empty()) {
            EXPECT_EQ(warning, "");
        } else {
            EXPECT_EQ(warning.rfind(c.warning, 0), 0u) << warning;
        }
    }
}

// A mask is used with its normals file or not at all: when the normals file
// named cannot be opened, the run has no obstacle, as without a mask file (the
// warning above says so); without a normals file named, a wall cell that
// points at a normal is refused naming the key.
TEST(BoundaryFilePaths, AMaskWhoseNormalsFileCannotBeOpenedIsNotUsed)
{
    TempDir dir;
    const std::uint32_t wall = 1u << 29;
    const std::string with_wall = dir.file("wall_mask.bin");
    writeMask(with_wall, 2, 1, {0, wall | 0});
    const std::string ordinary = dir.file("ordinary_mask.bin");
    writeMask(ordinary, 2, 1, {0, 0});
    const std::string normals = dir.file("normals.bin");
    std::vector<std::uint8_t> bytes;
    appendWords(bytes, std::vector<float>{1.f, 0.f});
    writeBytes(normals, bytes);
    const std::string absent = dir.file("absent.bin");

    struct Case {
        const char* what;
        std::string mask, normals;
        bool mask_used;
        std::size_t normals_read;
        std::string refusal;  // empty: accepted
    };
    const Case cases[] = {
        {"wall cell with its normal", with_wall, normals, true, 1, ""},
        {"wall cell, normals file missing", with_wall, absent, false, 0, ""},
        {"ordinary cells, normals file missing", ordinary, absent, false, 0, ""},
        {"ordinary cells, no normals file named", ordinary, "", true, 0, ""},
        {"wall cell, no normals file named", with_wall, "", false, 0,
         "Boundary mask file '" + with_wall +
             "': wall cell (1, 0) points to normal 0, but the case names no normals file (boundary_files.normals)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BoundaryFiles files;
        const std::string message = errorOf([&] { files = readBoundaryFiles(c.mask, c.normals, 2, 1); });
        if (!c.refusal.empty()) {
            EXPECT_EQ(message, c.refusal);
            continue;
        }
        EXPECT_EQ(message, "no error");
        EXPECT_EQ(files.mask.has_value(), c.mask_used);
        EXPECT_EQ(files.normals.size(), c.normals_read);
    }
}

TEST(BoundaryNormals, EmptyOrMissingFileHoldsNone)
{
    TempDir dir;
    writeBytes(dir.file("empty.bin"), {});
    EXPECT_TRUE(readBoundaryNormals(dir.file("empty.bin")).empty());
    EXPECT_TRUE(readBoundaryNormals(dir.file("absent.bin")).empty());
}

TEST(NormalIndices, WallCellsMustPointAtANormalRead)
{
    const std::uint32_t wall = 1u << 29, nozzle = 2u << 29, solid = wall | boundary::no_normal;
    struct Case {
        const char* what;
        std::vector<std::uint32_t> mask;
        std::size_t normals;
        const char* refusal;  // empty: accepted
    };
    const Case cases[] = {
        {"ordinary cells", {0, 0, 0, 0}, 0, ""},
        {"wall cells within the normals", {wall | 0, 0, wall | 1, 0}, 2, ""},
        {"solid cell without index", {solid, solid, 0, 0}, 0, ""},
        {"nozzle cells are not checked", {nozzle | 5, 0, 0, 0}, 0, ""},
        {"bits 24-28 are not part of the index", {wall | (0x1fu << 24) | 1, 0, 0, 0}, 2, ""},
        {"index equal to the count", {0, 0, 0, wall | 2}, 2, "wall cell (1, 1) points to normal 2, but 'n.bin' holds 2 normals"},
        {"no normals at all", {0, wall | 0, 0, 0}, 0, "wall cell (1, 0) points to normal 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string message = errorOf([&] { checkNormalIndices(c.mask, 2, c.normals, "m.bin", "n.bin"); });
        if (std::string(c.refusal).empty()) {
            EXPECT_EQ(message, "no error");
        } else {
            EXPECT_NE(message.find(c.refusal), std::string::npos) << message;
            EXPECT_NE(message.find("m.bin"), std::string::npos) << message;
        }
    }
}

// Paths that name a folder, and a normals file larger than any mask can
// address, are refused naming the path before anything is read.
TEST(BoundaryFilePaths, FoldersAndOversizedNormalsAreRefused)
{
    TempDir dir;
    const std::string folder = dir.file("a_folder");
    std::filesystem::create_directory(folder);
    const std::string mask = dir.file("mask.bin");
    writeMask(mask, 1, 1, {0});
    // Sparse: one pair more than 24 index bits address, without writing 128 MiB.
    const std::string huge = dir.file("huge_normals.bin");
    writeBytes(huge, {});
    std::filesystem::resize_file(huge, (boundary::max_normals + 1) * 8);

    struct Case {
        const char* what;
        std::string mask, normals;
        std::string refusal;  // empty: accepted
    };
    const Case cases[] = {
        {"mask path is a folder", folder, dir.file("absent.bin"),
         "Boundary mask file '" + folder + "' is a folder, not a file"},
        {"normals path is a folder", mask, folder, "Boundary normals file '" + folder + "' is a folder, not a file"},
        {"normals beyond the index bits", mask, huge,
         "Boundary normals file '" + huge + "' holds 16777217 normals; mask words address at most 16777216"},
        {"normals are not read without a mask", dir.file("absent.bin"), huge, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string message = errorOf([&] { readBoundaryFiles(c.mask, c.normals, 1, 1); });
        if (c.refusal.empty()) {
            EXPECT_EQ(message, "no error");
        } else {
            EXPECT_EQ(message, c.refusal);
        }
    }
}

}  // namespace
