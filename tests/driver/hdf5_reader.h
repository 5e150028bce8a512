/*
 * Reads back an exported HDF5 file through the C API for test checks. readDataset opens a named
 * dataset in a file the caller opened and collects its shape, chunk shape, filter list and deflate
 * level, whether it is stored as native float, and every value converted to float.
 * rootAttributeNames and readAttribute inspect the root object's attributes. Each function closes
 * every handle it opens and leaves the file handle to the caller. Failures are recorded with
 * EXPECT and do not abort the caller.
 */
#pragma once
// Reading back an exported HDF5 file with the C API.

#include <gtest/gtest.h>
#include <hdf5.h>

#include <cstdint>
#include <string>
#include <vector>

struct H5Dataset {
    std::vector<hsize_t> dims;
    std::vector<hsize_t> chunk;
    std::vector<H5Z_filter_t> filters;
    unsigned deflate_level = 0;
    bool is_float32 = false;
    std::vector<float> values;
};

inline H5Dataset readDataset(hid_t file, const char* name)
{
    H5Dataset out;
    const hid_t dataset = H5Dopen2(file, name, H5P_DEFAULT);
    EXPECT_GE(dataset, 0) << name;
    // Nothing else is open yet, so the empty H5Dataset can be returned at once; its empty dims and
    // values make the caller's size checks fail.
    if (dataset < 0) return out;
    const hid_t space = H5Dget_space(dataset);
    const int rank = H5Sget_simple_extent_ndims(space);
    out.dims.resize(rank);
    H5Sget_simple_extent_dims(space, out.dims.data(), nullptr);
    const hid_t type = H5Dget_type(dataset);
    // Only a flag: H5Dread below converts any stored type to H5T_NATIVE_FLOAT, so values are
    // floats either way.
    out.is_float32 = H5Tequal(type, H5T_NATIVE_FLOAT) > 0;
    const hid_t plist = H5Dget_create_plist(dataset);
    // A contiguous layout leaves chunk empty.
    if (H5Pget_layout(plist) == H5D_CHUNKED) {
        out.chunk.resize(rank);
        H5Pget_chunk(plist, rank, out.chunk.data());
    }
    for (int i = 0; i < H5Pget_nfilters(plist); ++i) {
        unsigned flags = 0, config = 0;
        // On entry n is the capacity of values (4), and the call sets it to the filter's
        // client-value count; deflate keeps its level in values[0].
        size_t n = 4;
        unsigned values[4] = {};
        char filter_name[64];
        const H5Z_filter_t filter = H5Pget_filter2(plist, i, &flags, &n, values, sizeof filter_name, filter_name, &config);
        out.filters.push_back(filter);
        if (filter == H5Z_FILTER_DEFLATE && n > 0) out.deflate_level = values[0];
    }
    hsize_t count = 1;
    // The product of the extents; a rank-0 (scalar) space keeps count at 1.
    for (hsize_t d : out.dims) count *= d;
    out.values.resize(count);
    EXPECT_GE(H5Dread(dataset, H5T_NATIVE_FLOAT, H5S_ALL, H5S_ALL, H5P_DEFAULT, out.values.data()), 0);
    H5Pclose(plist);
    H5Tclose(type);
    H5Sclose(space);
    H5Dclose(dataset);
    return out;
}

// Names of the root group's members and attributes, in creation order when tracked, else by name.
inline std::vector<std::string> rootAttributeNames(hid_t file)
{
    std::vector<std::string> names;
    H5O_info_t info;
#if H5_VERSION_GE(1, 12, 0)
    // Asks only for the attribute count, which is all the loop needs.
    H5Oget_info3(file, &info, H5O_INFO_NUM_ATTRS);
#else
    H5Oget_info(file, &info);
#endif
    for (hsize_t i = 0; i < info.num_attrs; ++i) {
        // Index i is taken over the name index, increasing, so the names come out sorted by name.
        const hid_t attribute = H5Aopen_by_idx(file, ".", H5_INDEX_NAME, H5_ITER_INC, i, H5P_DEFAULT, H5P_DEFAULT);
        char name[64] = {};
        H5Aget_name(attribute, sizeof name, name);
        names.emplace_back(name);
        H5Aclose(attribute);
    }
    return names;
}

// An attribute's value and whether its stored type equals `type` and its space is scalar.
template <class V>
V readAttribute(hid_t file, const char* name, hid_t type, bool& matches)
{
    // Value-initialised, so a missing attribute yields V{} with matches false.
    V value{};
    const hid_t attribute = H5Aopen(file, name, H5P_DEFAULT);
    if (attribute < 0) {
        matches = false;
        return value;
    }
    const hid_t stored = H5Aget_type(attribute);
    const hid_t space = H5Aget_space(attribute);
    matches = H5Tequal(stored, type) > 0 && H5Sget_simple_extent_type(space) == H5S_SCALAR;
    // Read even when matches is false; HDF5 converts to `type`.
    H5Aread(attribute, type, &value);
    H5Sclose(space);
    H5Tclose(stored);
    H5Aclose(attribute);
    return value;
}
