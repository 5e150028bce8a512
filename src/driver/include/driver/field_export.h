#pragma once
// Snapshots of the field planes: an HDF5 file (root attributes with the run's
// reference values and six 2-D float datasets) and a legacy VTK file of
// structured points. Both read the planes through a FieldReader, so the same
// writers serve device data (exports of a run) and host data.
//
// Written fields, two-dimensional staged layout (planes 2..5 density, ux, uy,
// T in lattice units; planes 0 and 1 hold packed multipliers and are never
// written as such):
//   HDF5 "density" "vx" "vy" "temperature" "pressure" "density_gradient"
//   VTK  "density" "vx" "vy" "temperature" "pressure" "Mach"
// where pressure = rho T, density_gradient = |grad rho| (central differences,
// one-sided at the edges) and Mach = |u| / sqrt(1.4 T).
// One-dimensional layout (planes 0..3): "density", "velocity", "temperature",
// "pressure" in both formats, unscaled (lattice units, pressure in pascal).
// Every value is converted to single precision, scaled, and written as 0 when
// the result is NaN.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class Config;

enum class FieldLayout { Staged2D, Lattice1D };

// The reference values written as root attributes (and used for the scales).
struct ExportMeta {
    std::uint64_t nx = 1;
    std::uint64_t ny = 1;
    double dx = 0.0;
    double mx = 0.0;
    double px = 0.0;
    double res = 0.0;
    double noseX = 0.0;
    double noseY = 0.0;
    double P0 = 0.0;
    double T0 = 0.0;
    double rho0 = 0.0;
    double GasConstant = 0.0;
    double Gamma = 0.0;
    std::uint64_t origin = 0;
};

// From the case: lattice extent, spacing, domain, wedge, reference gas.
ExportMeta exportMeta(const Config& config);

// Copies `count` scalars from element `offset` of the field data to `dst`;
// throws std::runtime_error when it cannot.
template <class T>
using FieldReader = std::function<void(T* dst, std::uint64_t offset, std::uint64_t count)>;

// Reader of `elements` scalars of field data in GPU memory (checked
// device-to-host copies); a read beyond them throws.
template <class T>
FieldReader<T> deviceFieldReader(const void* device_fields, std::uint64_t elements);
// Reader of `elements` scalars of field data in host memory.
template <class T>
FieldReader<T> hostFieldReader(const void* host_fields, std::uint64_t elements);

// Creates (truncates) the HDF5 file `path`. Rows are moved in blocks of
// `rows_per_block` (0: max(1, 2^28 / nx)). Every HDF5 call and copy is
// checked: a failure throws std::runtime_error naming the path and the step
// that failed; the file may then be incomplete. A non-empty `file` is where
// the snapshot `path` is written (its temporary before the run's commit);
// messages name `path`.
template <class T>
void writeFieldsHDF5(const std::string& path, const FieldReader<T>& read, FieldLayout layout, const ExportMeta& meta,
                     std::uint64_t rows_per_block = 0, const std::string& file = {});

// Creates (truncates) the legacy VTK file `path` (big-endian float32 data).
// Throws std::runtime_error naming the path when it cannot be written.
template <class T>
void writeFieldsVTK(const std::string& path, const FieldReader<T>& read, FieldLayout layout, const ExportMeta& meta);
