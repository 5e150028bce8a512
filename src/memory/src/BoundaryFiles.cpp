/*
 * Reads the obstacle description of a case from two binary files and checks it against the lattice
 * before anything else depends on it. The mask file is a 12-byte header of three 32-bit integers,
 * then one 32-bit word per cell stored column by column; readBoundaryMask turns it into row-major
 * lattice order. The normals file is a flat list of float pairs, eight bytes each.
 * readBoundaryFiles reads the mask first and the normals only when there is a mask, then
 * checkNormalIndices makes sure every wall cell's index points into that list.
 * missingBoundaryFiles only opens the named files, to build a warning text.
 */
#include "memory/BoundaryFiles.h"

#include <fmt/format.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "memory/host_memory.h"

namespace {

// Only a regular file is read. A folder opens as a stream on Linux and then
// reports nonsense lengths; opening a FIFO waits for a writer, forever if none
// comes; a device has no length. A missing file is no error here.
void refuseNonRegular(const std::string& path, const char* what)
{
    namespace fs = std::filesystem;
    // A failed status query leaves `status` as none or not-found, so exists() is false and the
    // file is treated as missing; the open that follows then decides.
    std::error_code ignored;
    const fs::file_status status = fs::status(path, ignored);
    if (!fs::exists(status) || fs::is_regular_file(status)) return;
    if (fs::is_directory(status))
        throw std::runtime_error(fmt::format("{} '{}' is a folder, not a file", what, path));
    throw std::runtime_error(fmt::format("{} '{}' is not a regular file (it is a {}); it is not read", what, path,
                                         fs::is_fifo(status)          ? "FIFO"
                                         : fs::is_character_file(status) ? "character device"
                                         : fs::is_block_file(status)  ? "block device"
                                         : fs::is_socket(status)      ? "socket"
                                                                      : "special file"));
}

// Length in bytes of an open stream, which is left positioned at the start. A failed tellg gives
// -1, which is returned as 0, the same as an empty file.
std::uint64_t fileLength(std::ifstream& in)
{
    in.seekg(0, std::ios::end);
    const std::streamoff length = in.tellg();
    in.seekg(0, std::ios::beg);
    return length > 0 ? static_cast<std::uint64_t>(length) : 0;
}

}  // namespace

// Returns nothing when the file cannot be opened, and also for an empty path, since an empty name
// neither has a status nor opens. Every other problem throws, so a present but bad file never
// passes silently as "no obstacle".
std::optional<std::vector<std::uint32_t>> readBoundaryMask(const std::string& path, std::uint32_t nx,
                                                           std::uint32_t ny)
{
    refuseNonRegular(path, "Boundary mask file");
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;

    constexpr std::uint64_t header_bytes = 12;
    const std::uint64_t length = fileLength(in);
    if (length < header_bytes)
        throw std::runtime_error(fmt::format("Boundary mask file '{}': incomplete header ({} of 12 bytes)", path, length));

    // The read cannot run short, since the length check above guarantees the 12 header bytes. The
    // header's third integer is not compared with anything.
    std::int32_t header[3] = {};
    in.read(reinterpret_cast<char*>(header), sizeof(header));
    // Both sides are widened to 64 bits before comparing, so a negative header value never matches
    // an unsigned lattice size.
    const std::int64_t width = header[0];
    const std::int64_t height = header[1];
    if (width != static_cast<std::int64_t>(nx) || height != static_cast<std::int64_t>(ny))
        throw std::runtime_error(fmt::format("Boundary mask file '{}': header gives {} x {} cells, the lattice has {} x {}",
                                             path, width, height, nx, ny));

    const std::uint64_t cells = static_cast<std::uint64_t>(nx) * static_cast<std::uint64_t>(ny);
    // Trailing bytes beyond the cell words are allowed. Example: a 100 x 50 lattice needs 5000
    // words, so at least 12 + 20000 = 20012 bytes.
    const std::uint64_t available = (length - header_bytes) / 4;
    if (available < cells)
        throw std::runtime_error(fmt::format("Boundary mask file '{}' holds {} of its {} cell words", path, available, cells));

    // The mask is held whole in host memory: a lattice's mask larger than the
    // memory free is refused before any of it is allocated.
    const std::uint64_t bytes = cells * 4;
    const auto refusal = [&](const std::string& why) {
        return std::runtime_error(fmt::format(
            "Boundary mask file '{}': its {} x {} cell words need {} bytes ({:.1f} GB) of host memory, {}; nothing "
            "was read",
            path, nx, ny, bytes, static_cast<double>(bytes) / 1e9, why));
    };
    // availableHostMemory gives 0 when it cannot tell, and then this check is skipped and only the
    // allocation below can refuse the mask.
    if (const std::uint64_t free = availableHostMemory(); free > 0 && bytes > free)
        throw refusal(fmt::format("but the host has {} bytes ({:.1f} GB) free", free, static_cast<double>(free) / 1e9));
    std::vector<std::uint32_t> mask;
    try {
        // resize zero-fills every word, and each one is then overwritten from the file.
        mask.resize(cells);
    } catch (const std::bad_alloc&) {
        throw refusal("which could not be allocated");
    } catch (const std::length_error&) {
        throw refusal("more than one array can hold");
    }

    // Column by column into lattice order.
    std::vector<std::uint32_t> column(ny);
    // In the file, the word of cell (x, y) sits at byte 12 + 4*(x*ny + y); in memory it goes to
    // index nx*y + x. Example with nx = 3 and ny = 2: the file's fourth word, x = 1 and y = 1,
    // lands at mask[4].
    for (std::uint64_t x = 0; x < nx; ++x) {
        // The length was already checked, so this read fails only on an I/O error.
        if (!in.read(reinterpret_cast<char*>(column.data()), static_cast<std::streamsize>(std::uint64_t{ny} * 4)))
            throw std::runtime_error(fmt::format("Boundary mask file '{}': reading its cell words failed", path));
        for (std::uint64_t y = 0; y < ny; ++y) {
            const std::uint32_t word = column[y];
            // A word without an index is a solid cell whatever its kind bits say.
            if (boundary::cellKind(word) > boundary::max_kind && boundary::normalIndex(word) != boundary::no_normal)
                throw std::runtime_error(fmt::format(
                    "Boundary mask file '{}': cell ({}, {}) (word 0x{:08X} at byte {}) is of kind {}, which no "
                    "boundary rule knows; a cell with an index is of kind 0 (ordinary), 1 (wall) or 2 (nozzle inflow)",
                    path, x, y, word, header_bytes + 4 * (x * ny + y), boundary::cellKind(word)));
            // Row-major store: checkNormalIndices recovers x and y from this layout with cell % nx
            // and cell / nx.
            mask[nx * y + x] = word;
        }
    }
    return mask;
}

namespace {

// The normals of the file at `path`; nothing when it cannot be opened.
std::optional<std::vector<Vec2<float>>> normalsIfOpened(const std::string& path)
{
    // Returns nothing when the file cannot be opened; a bad file throws instead.
    refuseNonRegular(path, "Boundary normals file");
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    // Trailing bytes that do not fill a whole pair are ignored. The count limit is checked before
    // the vector is sized, so an oversized file allocates nothing.
    const std::uint64_t count = fileLength(in) / 8;
    if (count > boundary::max_normals)
        throw std::runtime_error(fmt::format(
            "Boundary normals file '{}' holds {} normals; mask words address at most {}", path, count,
            boundary::max_normals));
    std::vector<Vec2<float>> normals(count);
    for (std::uint64_t i = 0; i < count; ++i) {
        float pair[2] = {};
        if (!in.read(reinterpret_cast<char*>(pair), sizeof(pair)))
            throw std::runtime_error(fmt::format("Boundary normals file '{}': reading its normals failed", path));
        // NaN and infinite components are refused. The byte range in the message is 8*i to 8*i+7
        // because each pair is two four-byte floats.
        if (!std::isfinite(pair[0]) || !std::isfinite(pair[1]))
            throw std::runtime_error(fmt::format("Boundary normals file '{}': normal {} (bytes {} to {}) is ({}, {}), "
                                                 "not a finite offset",
                                                 path, i, 8 * i, 8 * i + 7, pair[0], pair[1]));
        normals[i].x = pair[0];
        normals[i].y = pair[1];
    }
    return normals;
}

}  // namespace

// An unopenable or unnamed file gives an empty list, which is indistinguishable from an empty
// file.
std::vector<Vec2<float>> readBoundaryNormals(const std::string& path)
{
    return normalsIfOpened(path).value_or(std::vector<Vec2<float>>{});
}

// Only wall-kind cells are checked. A wall cell passes when its index is the no-normal marker or
// below normal_count. Example: with 3 normals, index 2 passes and index 3 throws, naming the
// cell's (x, y).
void checkNormalIndices(const std::vector<std::uint32_t>& mask, std::uint32_t nx, std::size_t normal_count,
                        const std::string& mask_path, const std::string& normals_path)
{
    for (std::size_t cell = 0; cell < mask.size(); ++cell) {
        const std::uint32_t word = mask[cell];
        if (boundary::cellKind(word) != boundary::wall_kind) continue;
        const std::uint32_t index = boundary::normalIndex(word);
        if (index == boundary::no_normal || index < normal_count) continue;
        // An empty normals path means normal_count is 0, so the message says that no file was
        // named rather than giving a count.
        if (normals_path.empty())
            throw std::runtime_error(fmt::format(
                "Boundary mask file '{}': wall cell ({}, {}) points to normal {}, but the case names no normals file "
                "(boundary_files.normals)",
                mask_path, cell % nx, cell / nx, index));
        throw std::runtime_error(fmt::format(
            "Boundary mask file '{}': wall cell ({}, {}) points to normal {}, but '{}' holds {} normals", mask_path,
            cell % nx, cell / nx, index, normals_path, normal_count));
    }
}

// Returns one warning about the first file that cannot be opened, with the system's errno text, or
// an empty string when nothing is wrong. Empty paths are never reported.
std::string missingBoundaryFiles(const std::string& mask_path, const std::string& normals_path)
{
    const auto unopened = [](const std::string& path) -> std::string {
        if (path.empty()) return "";
        std::ifstream in(path, std::ios::binary);
        if (in) return "";
        return std::strerror(errno);
    };
    if (const std::string reason = unopened(mask_path); !reason.empty())
        return fmt::format("The boundary mask file '{}' (boundary_files.boundary) cannot be opened ({}): the run has "
                           "no obstacle",
                           mask_path, reason);
    // A normals failure is reported only when a mask path is named, since without a mask the
    // normals are never read.
    if (const std::string reason = unopened(normals_path); !mask_path.empty() && !reason.empty())
        return fmt::format("The boundary normals file '{}' (boundary_files.normals) cannot be opened ({}): the run has "
                           "no obstacle (the mask '{}' is not used without its normals)",
                           normals_path, reason, mask_path);
    return "";
}

// The mask must be read first: both whether normals are read and the check below depend on it.
BoundaryFiles readBoundaryFiles(const std::string& mask_path, const std::string& normals_path, std::uint32_t nx,
                                std::uint32_t ny)
{
    BoundaryFiles files;
    files.mask = readBoundaryMask(mask_path, nx, ny);
    if (!files.mask) return files;  // no obstacle file: no normals either
    // No normals file named: the mask's wall cells must need no normal.
    if (!normals_path.empty()) {
        std::optional<std::vector<Vec2<float>>> normals = normalsIfOpened(normals_path);
        if (!normals) {
            files.mask.reset();  // named but not there: no obstacle, as without a mask file
            return files;
        }
        files.normals = std::move(*normals);
    }
    // When no normals file is named, the count is 0, so any wall cell whose index is not the
    // no-normal marker is refused here.
    checkNormalIndices(*files.mask, nx, files.normals.size(), mask_path, normals_path);
    return files;
}
