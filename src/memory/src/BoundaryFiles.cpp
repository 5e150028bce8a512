#include "memory/BoundaryFiles.h"

#include <fmt/format.h>

#include <fstream>
#include <stdexcept>

namespace {

std::uint64_t fileLength(std::ifstream& in)
{
    in.seekg(0, std::ios::end);
    const std::streamoff length = in.tellg();
    in.seekg(0, std::ios::beg);
    return length > 0 ? static_cast<std::uint64_t>(length) : 0;
}

}  // namespace

std::optional<std::vector<std::uint32_t>> readBoundaryMask(const std::string& path, std::uint32_t nx,
                                                           std::uint32_t ny)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;

    constexpr std::uint64_t header_bytes = 12;
    const std::uint64_t length = fileLength(in);
    if (length < header_bytes)
        throw std::runtime_error(fmt::format("Boundary mask file '{}': incomplete header ({} of 12 bytes)", path, length));

    std::int32_t header[3] = {};
    in.read(reinterpret_cast<char*>(header), sizeof(header));
    const std::int64_t width = header[0];
    const std::int64_t height = header[1];
    if (width != static_cast<std::int64_t>(nx) || height != static_cast<std::int64_t>(ny))
        throw std::runtime_error(fmt::format("Boundary mask file '{}': header gives {} x {} cells, the lattice has {} x {}",
                                             path, width, height, nx, ny));

    const std::uint64_t cells = static_cast<std::uint64_t>(nx) * static_cast<std::uint64_t>(ny);
    const std::uint64_t available = (length - header_bytes) / 4;
    if (available < cells)
        throw std::runtime_error(fmt::format("Boundary mask file '{}' holds {} of its {} cell words", path, available, cells));

    std::vector<std::uint32_t> columns(cells);
    in.read(reinterpret_cast<char*>(columns.data()), static_cast<std::streamsize>(cells * 4));
    if (!in)
        throw std::runtime_error(fmt::format("Boundary mask file '{}': reading its cell words failed", path));

    std::vector<std::uint32_t> mask(cells);
    for (std::uint64_t x = 0; x < nx; ++x)
        for (std::uint64_t y = 0; y < ny; ++y) mask[nx * y + x] = columns[x * ny + y];
    return mask;
}

std::vector<Vec2<float>> readBoundaryNormals(const std::string& path)
{
    std::vector<Vec2<float>> normals;
    std::ifstream in(path, std::ios::binary);
    if (!in) return normals;
    const std::uint64_t count = fileLength(in) / 8;
    normals.resize(count);
    for (auto& n : normals) {
        float pair[2] = {};
        if (!in.read(reinterpret_cast<char*>(pair), sizeof(pair)))
            throw std::runtime_error(fmt::format("Boundary normals file '{}': reading its normals failed", path));
        n.x = pair[0];
        n.y = pair[1];
    }
    return normals;
}

void checkNormalIndices(const std::vector<std::uint32_t>& mask, std::uint32_t nx, std::size_t normal_count,
                        const std::string& mask_path, const std::string& normals_path)
{
    for (std::size_t cell = 0; cell < mask.size(); ++cell) {
        const std::uint32_t word = mask[cell];
        if (boundary::cellKind(word) != boundary::wall_kind) continue;
        const std::uint32_t index = boundary::normalIndex(word);
        if (index == boundary::no_normal || index < normal_count) continue;
        throw std::runtime_error(fmt::format(
            "Boundary mask file '{}': wall cell ({}, {}) points to normal {}, but '{}' holds {} normals", mask_path,
            cell % nx, cell / nx, index, normals_path, normal_count));
    }
}
