#pragma once
// What each export writes: the field list of a format and layout, and the
// computation of a block of rows of one field from the planes.

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "driver/field_export.h"

namespace field_export {

enum class Kind {
    Plane,     // the plane's value
    Pressure,  // rho T (planes 2, 5)
    Gradient,  // |grad rho| (plane 2), central differences, one-sided at the edges
    Mach,      // |u| / sqrt(1.4 T) (planes 3, 4, 5)
};

struct Field {
    std::string name;
    Kind kind;
    int plane;    // for Kind::Plane
    float scale;  // computed in double, rounded to single precision
};

enum class Format { HDF5, VTK };

std::vector<Field> fieldList(Format format, FieldLayout layout, const ExportMeta& meta);

// Computes rows [row, row + rows) of `field` into `out` (rows·nx floats), reading
// the planes through `read`. `staging` is reused between calls.
template <class T>
void computeRows(const Field& field, const FieldReader<T>& read, const ExportMeta& meta, std::uint64_t row,
                 std::uint64_t rows, std::vector<T>& staging, std::vector<float>& out)
{
    const std::uint64_t nx = meta.nx, ny = meta.ny, n = nx * ny;
    const auto finish = [&](std::uint64_t i, T value) {
        const float v = static_cast<float>(value) * field.scale;
        out[i] = std::isnan(v) ? 0.0f : v;
    };
    const std::uint64_t count = rows * nx;
    out.resize(count);

    if (field.kind == Kind::Plane) {
        staging.resize(count);
        read(staging.data(), static_cast<std::uint64_t>(field.plane) * n + row * nx, count);
        for (std::uint64_t i = 0; i < count; ++i) finish(i, staging[i]);
        return;
    }
    if (field.kind == Kind::Pressure || field.kind == Kind::Mach) {
        const int first = field.kind == Kind::Pressure ? 2 : 3;
        staging.resize(4 * count);
        for (int p = first; p <= 5; ++p)
            read(staging.data() + (p - 2) * count, static_cast<std::uint64_t>(p) * n + row * nx, count);
        const T* rho = staging.data();
        const T* ux = staging.data() + count;
        const T* uy = staging.data() + 2 * count;
        const T* temperature = staging.data() + 3 * count;
        for (std::uint64_t i = 0; i < count; ++i) {
            if (field.kind == Kind::Pressure) {
                finish(i, rho[i] * temperature[i]);
            } else {
                finish(i, std::sqrt(ux[i] * ux[i] + uy[i] * uy[i]) / std::sqrt(T(1.4) * temperature[i]));
            }
        }
        return;
    }

    // Gradient: one halo row on each side where the lattice has it.
    const std::uint64_t lo = row > 0 ? row - 1 : 0;
    const std::uint64_t hi = row + rows < ny ? row + rows + 1 : ny;
    staging.resize((hi - lo) * nx);
    read(staging.data(), 2 * n + lo * nx, (hi - lo) * nx);
    const auto at = [&](std::uint64_t x, std::uint64_t y) { return staging[(y - lo) * nx + x]; };
    const auto derivative = [](T minus, T plus, std::uint64_t span) { return (plus - minus) / static_cast<T>(span); };
    for (std::uint64_t y = row; y < row + rows; ++y) {
        for (std::uint64_t x = 0; x < nx; ++x) {
            T gx = 0, gy = 0;
            if (nx > 1) {
                const std::uint64_t x0 = x > 0 ? x - 1 : 0, x1 = x + 1 < nx ? x + 1 : nx - 1;
                gx = derivative(at(x0, y), at(x1, y), x1 - x0);
            }
            if (ny > 1) {
                const std::uint64_t y0 = y > 0 ? y - 1 : 0, y1 = y + 1 < ny ? y + 1 : ny - 1;
                gy = derivative(at(x, y0), at(x, y1), y1 - y0);
            }
            finish((y - row) * nx + x, std::sqrt(gx * gx + gy * gy));
        }
    }
}

}  // namespace field_export
