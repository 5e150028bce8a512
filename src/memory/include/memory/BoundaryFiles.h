#pragma once
// Readers of the boundary-mask file and the normals file of a case.
//
// Mask file (binary, little-endian): int32 width W, int32 height H, one
// reserved int32, then W*H uint32 cell words column by column (the word of cell
// (x, y) at position x*H + y). Normals file: float32 pairs (x, y), no header;
// a trailing partial pair is ignored.
//
// Mask word: cell kind in bits 29-31, index into the normals in bits 0-23
// (0xFFFFFF for none).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "config/solver_typedefs.h"

namespace boundary {

inline constexpr std::uint32_t no_normal = 0xFFFFFFu;
inline constexpr std::uint32_t wall_kind = 1u;
// Kinds a mask cell may have: 0 ordinary, 1 wall, 2 nozzle inflow.
inline constexpr std::uint32_t max_kind = 2u;
// A mask word's 24 index bits address at most this many normals.
inline constexpr std::uint64_t max_normals = std::uint64_t{1} << 24;

inline std::uint32_t cellKind(std::uint32_t word) { return word >> 29; }
inline std::uint32_t normalIndex(std::uint32_t word) { return word & 0xFFFFFFu; }

}  // namespace boundary

// Reads the mask of an nx x ny lattice into lattice order (word of cell (x, y)
// at nx*y + x). Returns nothing when the file cannot be opened. Throws
// std::runtime_error naming the file when it is not a regular file (a folder,
// a FIFO, a device), when its header is incomplete or disagrees with the
// lattice, when the file holds fewer cell words than the header says, when the
// mask needs more host memory than is free or can be allocated (naming the
// bytes, before reading any word), or when a cell with a normal index is of a
// kind above max_kind (naming the cell and the word's byte); a word without an
// index is a solid cell of any kind.
std::optional<std::vector<std::uint32_t>> readBoundaryMask(const std::string& path, std::uint32_t nx,
                                                           std::uint32_t ny);

// Reads the normals; a file that cannot be opened holds none. Throws
// std::runtime_error naming the file, before opening it, when it is not a
// regular file (a folder, a FIFO, a device) or when it
// holds more normals than a mask word can address (boundary::max_normals), and
// when a normal is NaN or infinite (naming the normal and its bytes).
std::vector<Vec2<float>> readBoundaryNormals(const std::string& path);

// Throws std::runtime_error naming both files when a wall cell (kind 1) of the
// mask points past the `normal_count` normals read (naming the key
// boundary_files.normals when `normals_path` is empty).
void checkNormalIndices(const std::vector<std::uint32_t>& mask, std::uint32_t nx, std::size_t normal_count,
                        const std::string& mask_path, const std::string& normals_path);

// A case that names a boundary file which cannot be opened runs without an
// obstacle: the warning that says so, naming the file and the reason, for the
// mask, else for the normals when there is a mask; empty when each file named
// opens (an empty path names none).
std::string missingBoundaryFiles(const std::string& mask_path, const std::string& normals_path);

// What the two boundary files of a case hold, read and checked together
// (readBoundaryFiles). A mask whose normals file is named but cannot be opened
// is dropped as a missing mask is: the run has no obstacle (see
// missingBoundaryFiles). Without a normals path the mask is kept, and a wall
// cell that points at a normal is refused.
struct BoundaryFiles {
    std::optional<std::vector<std::uint32_t>> mask;  // none: no mask file, every cell ordinary
    std::vector<Vec2<float>> normals;                // read only with a mask
};

BoundaryFiles readBoundaryFiles(const std::string& mask_path, const std::string& normals_path, std::uint32_t nx,
                                std::uint32_t ny);
