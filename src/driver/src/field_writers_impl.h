/*
 * Reads lattice planes through bounds-checked device or host readers and exports derived fields in
 * one of two forms. One is an HDF5 file assembled in memory and then streamed to disk; the other
 * is a legacy binary VTK file. Both writers take the field list and per-block computation from
 * export_fields.h and process the lattice in blocks of whole rows so staging stays bounded. Every
 * failure is turned into a runtime_error naming the export path. HDF5 identifiers live in
 * H5Handle, and the explicit close calls report failures on the normal path.
 */
#pragma once
// Definitions of the HDF5 and VTK writers and the field readers; included by the
// per-precision instantiation files only.

#include <fmt/format.h>
#include <hdf5.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "driver/field_export.h"
#include "export_fields.h"
#include "hdf5_handle.h"
#include "output_file.h"
#include "platform/device.h"

namespace field_export {

inline void checkRange(const void* base, std::uint64_t offset, std::uint64_t count, std::uint64_t elements)
{
    if (!base) throw std::runtime_error("no field data");
    // Written as count > elements - offset so that offset + count cannot wrap around. With 100
    // elements, offset 90 and count 20 is refused since 20 > 10, while offset 100 and count 0
    // passes.
    if (offset > elements || count > elements - offset) {
        throw std::runtime_error(fmt::format("field elements {}..{} lie beyond the {} elements of the field data",
                                             offset, offset + count, elements));
    }
}

// A lattice without cells has nothing to write (and no row length to divide by).
inline void checkLattice(const ExportMeta& meta)
{
    if (meta.nx == 0 || meta.ny == 0)
        throw std::runtime_error(fmt::format("the lattice of {} x {} cells has nothing to export", meta.nx, meta.ny));
}

}  // namespace field_export

template <class T>
FieldReader<T> deviceFieldReader(const void* device_fields, std::uint64_t elements)
{
    const T* base = static_cast<const T*>(device_fields);
    // The reader captures only the pointer and the element count. Offsets and counts are in
    // elements and are converted to bytes for the cudaMemcpy from device to host.
    return [base, elements](T* dst, std::uint64_t offset, std::uint64_t count) {
        field_export::checkRange(base, offset, count, elements);
        const cudaError_t status = cudaMemcpy(dst, base + offset, count * sizeof(T), cudaMemcpyDeviceToHost);
        if (status != cudaSuccess) {
            throw std::runtime_error(fmt::format("copying field elements {}..{} from the device failed: {}", offset,
                                                 offset + count, cudaGetErrorString(status)));
        }
    };
}

template <class T>
FieldReader<T> hostFieldReader(const void* host_fields, std::uint64_t elements)
{
    const T* base = static_cast<const T*>(host_fields);
    // Same contract as the device reader, but copied with memcpy from host memory.
    return [base, elements](T* dst, std::uint64_t offset, std::uint64_t count) {
        field_export::checkRange(base, offset, count, elements);
        std::memcpy(dst, base + offset, count * sizeof(T));
    };
}

namespace field_export {

inline void writeScalarAttribute(hid_t file, hid_t space, const char* name, hid_t type, const void* value)
{
    // The attribute is attached through the file identifier. It is closed explicitly so a failed
    // close throws instead of being dropped by the destructor.
    H5Handle attribute(H5Acreate2(file, name, type, space, H5P_DEFAULT, H5P_DEFAULT), H5Aclose, "creating an attribute");
    h5check(H5Awrite(attribute.get(), type, value), "writing an attribute");
    attribute.close("closing an attribute");
}

inline void writeRootAttributes(hid_t file, const ExportMeta& meta)
{
    H5Handle scalar(H5Screate(H5S_SCALAR), H5Sclose, "creating the scalar dataspace");
    const auto u64 = [&](const char* name, std::uint64_t value) {
        // Copied into unsigned long long so the stored bytes match the H5T_NATIVE_ULLONG type
        // declared for the attribute.
        const unsigned long long v = value;
        writeScalarAttribute(file, scalar.get(), name, H5T_NATIVE_ULLONG, &v);
    };
    const auto f64 = [&](const char* name, double value) {
        writeScalarAttribute(file, scalar.get(), name, H5T_NATIVE_DOUBLE, &value);
    };
    u64("nx", meta.nx);
    u64("ny", meta.ny);
    f64("dx", meta.dx);
    // dy receives dx, as ExportMeta carries a single spacing.
    f64("dy", meta.dx);
    f64("mx", meta.mx);
    f64("px", meta.px);
    f64("res", meta.res);
    f64("noseX", meta.noseX);
    f64("noseY", meta.noseY);
    f64("P0", meta.P0);
    f64("T0", meta.T0);
    f64("rho0", meta.rho0);
    f64("GasConstant", meta.GasConstant);
    f64("Gamma", meta.Gamma);
    u64("origin", meta.origin);
    scalar.close("closing the scalar dataspace");
}

template <class T>
void writeDatasets(hid_t file, const FieldReader<T>& read, FieldLayout layout, const ExportMeta& meta,
                   std::uint64_t rows_per_block)
{
    const std::uint64_t nx = meta.nx, ny = meta.ny;
    const hsize_t dims[2] = {ny, nx};
    H5Handle space(H5Screate_simple(2, dims, nullptr), H5Sclose, "creating the field dataspace");
    H5Handle properties(H5Pcreate(H5P_DATASET_CREATE), H5Pclose, "creating the dataset properties");
    // Chunks are at most 256 x 256 and shrink to the lattice on small axes, since a chunk may not
    // exceed a fixed-size dataset's dimensions.
    const hsize_t chunk[2] = {std::min<hsize_t>(ny, 256), std::min<hsize_t>(nx, 256)};
    h5check(H5Pset_chunk(properties.get(), 2, chunk), "setting the chunk shape");
    // Shuffle is set before deflate so bytes are regrouped before compression; filters run in the
    // order they are added.
    h5check(H5Pset_shuffle(properties.get()), "setting the shuffle filter");
    h5check(H5Pset_deflate(properties.get(), 6), "setting the deflate filter");

    // Zero means about 2^28 values per block, so nx = 4096 gives 65536 rows. The max keeps at
    // least one row when nx exceeds 2^28.
    if (rows_per_block == 0) rows_per_block = std::max<std::uint64_t>(1, (std::uint64_t{1} << 28) / nx);
    const std::uint64_t block_rows = std::min(ny, rows_per_block);
    // Staging for one block of rows of up to four planes (or one plane and the
    // gradient's two halo rows), kept for all fields and freed with the export.
    std::vector<T> staging;
    std::vector<float> out;
    // Reserving up front keeps the resizes inside computeRows from reallocating on each block.
    staging.reserve(std::max(4 * block_rows, block_rows + 2) * nx);
    out.reserve(block_rows * nx);
    for (const Field& field : fieldList(Format::HDF5, layout, meta)) {
        H5Handle dataset(H5Dcreate2(file, field.name.c_str(), H5T_NATIVE_FLOAT, space.get(), H5P_DEFAULT,
                                    properties.get(), H5P_DEFAULT),
                         H5Dclose, "creating a dataset");
        H5Handle file_space(H5Dget_space(dataset.get()), H5Sclose, "getting a dataset's dataspace");
        // The last block may be shorter: ny = 1000 with 256-row blocks writes 256, 256, 256 and
        // then 232 rows.
        for (std::uint64_t row = 0; row < ny; row += block_rows) {
            const std::uint64_t rows = std::min(block_rows, ny - row);
            computeRows(field, read, meta, row, rows, staging, out);
            // The file selection and the memory dataspace both cover rows x nx, which matches the
            // size computeRows leaves in out.
            const hsize_t start[2] = {row, 0};
            const hsize_t count[2] = {rows, nx};
            h5check(H5Sselect_hyperslab(file_space.get(), H5S_SELECT_SET, start, nullptr, count, nullptr),
                    "selecting rows of a dataset");
            H5Handle memory_space(H5Screate_simple(2, count, nullptr), H5Sclose, "creating a row dataspace");
            h5check(H5Dwrite(dataset.get(), H5T_NATIVE_FLOAT, memory_space.get(), file_space.get(), H5P_DEFAULT,
                             out.data()),
                    "writing rows of a dataset");
            memory_space.close("closing a row dataspace");
        }
        file_space.close("closing a dataset's dataspace");
        dataset.close("closing a dataset");
    }
    properties.close("closing the dataset properties");
    space.close("closing the field dataspace");
}

// The library rewrites a file it holds open when that file is closed, so a file
// this process has open in it is not written over.
inline void checkNotOpenInLibrary(const std::string& path)
{
    // With no open files, or an error shown by a negative count, there is nothing to compare.
    const ssize_t count = H5Fget_obj_count(H5F_OBJ_ALL, H5F_OBJ_FILE);
    if (count <= 0) return;
    std::vector<hid_t> files(static_cast<std::size_t>(count));
    const ssize_t listed = H5Fget_obj_ids(H5F_OBJ_ALL, H5F_OBJ_FILE, files.size(), files.data());
    for (ssize_t i = 0; i < listed; ++i) {
        const ssize_t length = H5Fget_name(files[i], nullptr, 0);
        // A zero or negative name length skips that file. The second call fills a buffer one
        // longer for the terminator, and the file is skipped unless that call returns the same
        // length.
        if (length <= 0) continue;
        std::string name(static_cast<std::size_t>(length) + 1, '\0');
        if (H5Fget_name(files[i], name.data(), name.size()) != length) continue;
        name.resize(static_cast<std::size_t>(length));
        // The error_code overload makes a path that does not exist yet, or a name that cannot be
        // resolved, compare as not equivalent instead of throwing.
        std::error_code unknown;
        if (std::filesystem::equivalent(name, path, unknown))
            throw std::runtime_error("creating the file failed: the file is open in this process");
    }
}

// The HDF5 file is built in memory and written out by the export itself: the
// library cannot close a file once one of its own writes has failed (HDF5 1.10
// frees the file but keeps its identifier, and the library's shutdown at exit
// then crashes or loops on it), so it never writes to the disk.
template <class T>
std::vector<char> hdf5Image(const std::string& name, const FieldReader<T>& read, FieldLayout layout,
                            const ExportMeta& meta, std::uint64_t rows_per_block)
{
    H5Handle access(H5Pcreate(H5P_FILE_ACCESS), H5Pclose, "creating the file access properties");
    // The image grows by about one uncompressed field at a time.
    const std::size_t increment = std::clamp<std::uint64_t>(meta.nx * meta.ny * sizeof(float), std::uint64_t{1} << 20,
                                                            std::uint64_t{1} << 28);
    // The false backing-store flag keeps the core driver from writing the image to name when the
    // file closes.
    h5check(H5Pset_fapl_core(access.get(), increment, false), "choosing the in-memory file driver");
    H5Handle file(H5Fcreate(name.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, access.get()), H5Fclose, "creating the file");
    writeRootAttributes(file.get(), meta);
    writeDatasets<T>(file.get(), read, layout, meta, rows_per_block);
    // Flushed so the image taken next holds every dataset and attribute. The first
    // H5Fget_file_image call, with a null buffer, returns the size; the second copies exactly that
    // many bytes.
    h5check(H5Fflush(file.get(), H5F_SCOPE_LOCAL), "flushing the file");
    const ssize_t size = H5Fget_file_image(file.get(), nullptr, 0);
    if (size < 0) throw std::runtime_error("sizing the file image failed");
    std::vector<char> image(static_cast<std::size_t>(size));
    if (H5Fget_file_image(file.get(), image.data(), image.size()) != size)
        throw std::runtime_error("copying the file image failed");
    file.close("closing the file");
    access.close("closing the file access properties");
    return image;
}

}  // namespace field_export

template <class T>
void writeFieldsHDF5(const std::string& path, const FieldReader<T>& read, FieldLayout layout, const ExportMeta& meta,
                     std::uint64_t rows_per_block, const std::string& file)
{
    using namespace field_export;
    std::cout << "Exporting simulation frame into HDF5 " << path << "..." << std::flush;
    try {
        checkLattice(meta);
        checkNotOpenInLibrary(path);
        // The output is opened before the image is built, so a destination that cannot be created
        // fails before any field is computed. A non-empty file sends the bytes there, while path
        // still names the in-memory file and the messages.
        OutputFile output(file.empty() ? path : file, "creating the file failed");
        const std::vector<char> image = hdf5Image<T>(path, read, layout, meta, rows_per_block);
        // In pieces of a quarter megabyte: writes of megabytes at a time made the
        // kernel's copy into the page cache several times slower here.
        constexpr std::size_t piece = std::size_t{1} << 18;
        // The loop stops early once the stream is in a failed state.
        for (std::size_t at = 0; at < image.size() && output.stream(); at += piece)
            output.stream().write(image.data() + at, static_cast<std::streamsize>(std::min(piece, image.size() - at)));
        output.finish();
        std::cout << "Done!" << std::endl;
    } catch (const std::exception& e) {
        // Every failure, including those from the readers, ends the progress line and is rethrown
        // with the path prefixed.
        std::cout << std::endl;
        throw std::runtime_error(fmt::format("HDF5 export to {} failed: {}", path, e.what()));
    }
}

template <class T>
void writeFieldsVTK(const std::string& path, const FieldReader<T>& read, FieldLayout layout, const ExportMeta& meta)
{
    using namespace field_export;
    try {
        checkLattice(meta);
        OutputFile file(path, "cannot create the file");
        std::ostream& out = file.stream();
        const std::uint64_t nx = meta.nx, ny = meta.ny;
        // A legacy VTK header for a structured grid of nx x ny x 1 points with square spacing dx.
        // The BINARY keyword requires the data that follows to be big-endian.
        out << "# vtk DataFile Version 3.0\n"
            << "Simulation Fields\n"
            << "BINARY\n"
            << "DATASET STRUCTURED_POINTS\n"
            << "DIMENSIONS " << nx << " " << ny << " 1\n"
            << "ORIGIN 0.0 0.0 0.0\n"
            << "SPACING " << meta.dx << " " << meta.dx << " 1.0\n"
            << "\n"
            << "POINT_DATA " << nx * ny << "\n";

        // About 2^20 values per write.
        const std::uint64_t block_rows = std::min(ny, std::max<std::uint64_t>(1, (std::uint64_t{1} << 20) / nx));
        // These buffers are reused across blocks and fields. block_rows is about 2^20 / nx, for
        // example 349 rows for nx = 3000.
        std::vector<T> staging;
        std::vector<float> values;
        std::vector<std::uint32_t> big_endian;
        for (const Field& field : fieldList(Format::VTK, layout, meta)) {
            out << "SCALARS " << field.name << " float 1\n" << "LOOKUP_TABLE default\n";
            for (std::uint64_t row = 0; row < ny; row += block_rows) {
                const std::uint64_t rows = std::min(block_rows, ny - row);
                computeRows(field, read, meta, row, rows, staging, values);
                big_endian.resize(values.size());
                for (std::size_t i = 0; i < values.size(); ++i) {
                    std::uint32_t word = std::bit_cast<std::uint32_t>(values[i]);
                    // Each float's bits are byte-swapped on little-endian hosts; on big-endian
                    // hosts they are already in order.
                    if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap32(word);
                    big_endian[i] = word;
                }
                out.write(reinterpret_cast<const char*>(big_endian.data()),
                          static_cast<std::streamsize>(big_endian.size() * sizeof(std::uint32_t)));
            }
            // A newline ends each field's binary block before the next SCALARS header.
            out << "\n";
        }
        file.finish();
    } catch (const std::exception& e) {
        throw std::runtime_error(fmt::format("VTK export to {} failed: {}", path, e.what()));
    }
}

// Explicitly instantiates the readers and both writers for T in the file that expands this macro,
// so the template definitions above need not be visible to callers.
#define SOLVER_INSTANTIATE_FIELD_WRITERS(T)                                                                       \
    template FieldReader<T> deviceFieldReader<T>(const void*, std::uint64_t);                                    \
    template FieldReader<T> hostFieldReader<T>(const void*, std::uint64_t);                                      \
    template void writeFieldsHDF5<T>(const std::string&, const FieldReader<T>&, FieldLayout, const ExportMeta&, \
                                     std::uint64_t, const std::string&);                                         \
    template void writeFieldsVTK<T>(const std::string&, const FieldReader<T>&, FieldLayout, const ExportMeta&);
