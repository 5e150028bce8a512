// Field export: the HDF5 file read back with the C API (attributes, dataset
// shapes, chunking, filters, scaled values, NaN as 0, derived fields), the
// legacy VTK layout, and failures that are raised instead of lost, leave no
// file behind and leave the process able to exit cleanly.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "child_process.h"
#include "driver/field_export.h"
#include "error_of.h"
#include "hdf5_reader.h"
#include "platform/device.h"
#include "private_mount.h"
#include "temp_dir.h"

namespace {

// Planes in the staged layout as fillStaged fills it: two planes the export must ignore, then rho,
// ux, uy, temperature, and a constant seventh plane.
constexpr int staged_planes = 7;

// Every test uses this metadata, and the HDF5 test reads each value back as an attribute. No dy is
// set here, yet the file is expected to carry dy equal to dx. Changing a value here means changing
// those expectations too.
ExportMeta sampleMeta(std::uint64_t nx, std::uint64_t ny)
{
    ExportMeta meta;
    meta.nx = nx;
    meta.ny = ny;
    meta.dx = 0.00125;
    meta.mx = -0.5;
    meta.px = 1.5;
    meta.res = 40.0;
    meta.noseX = 0.3;
    meta.noseY = 0.5;
    meta.P0 = 101325.0;
    meta.T0 = 300.0;
    meta.rho0 = 1.2;
    meta.GasConstant = 287.0;
    meta.Gamma = 1.4;
    meta.origin = 17;
    return meta;
}

// Field planes on the device, filled on the host by the test.
template <class T>
class DevicePlanes {
public:
    // n_ is declared before host_, so it is set before host_ is sized from it. The host copy
    // starts zeroed and reaches the device only through upload, so every at() write must come
    // before upload().
    DevicePlanes(std::uint64_t nx, std::uint64_t ny, int planes) : n_(nx * ny), host_(n_ * planes)
    {
        EXPECT_EQ(cudaMalloc(&device_, host_.size() * sizeof(T)), cudaSuccess);
    }
    ~DevicePlanes() { cudaFree(device_); }
    // Plane-major indexing: cell c of plane k is element k·nx·ny + c. For example, with nx = 300
    // and ny = 7 the rho of cell 5 is element 2·2100 + 5 = 4205.
    T& at(int plane, std::uint64_t cell) { return host_[plane * n_ + cell]; }
    std::uint64_t elements() const { return host_.size(); }
    // Copies the whole host array on each call and returns the device pointer a deviceFieldReader
    // reads from. The buffer stays owned here and is freed in the destructor, so the reader must
    // not outlive this object.
    const void* upload()
    {
        EXPECT_EQ(cudaMemcpy(device_, host_.data(), host_.size() * sizeof(T), cudaMemcpyHostToDevice), cudaSuccess);
        return device_;
    }

private:
    std::uint64_t n_;
    std::vector<T> host_;
    T* device_ = nullptr;
};

// A smooth staged state: rho linear in x and y (so the one-sided and central
// differences are both exact), velocities and temperature varying per cell.
template <class T>
struct State {
    // The gradient of rho is (0.01, −0.02) per cell everywhere, so its magnitude is sqrt(0.0001 +
    // 0.0004) ≈ 0.02236 in every cell; the HDF5 test expects exactly this.
    static T rho(std::uint64_t x, std::uint64_t y) { return T(0.5) + T(0.01) * T(x) - T(0.02) * T(y); }
    static T ux(std::uint64_t x, std::uint64_t y) { return T(0.1) + T(0.001) * T(x * y); }
    static T uy(std::uint64_t x, std::uint64_t y) { return T(-0.05) * T(y); }
    static T temp(std::uint64_t x, std::uint64_t y) { return T(0.6) + T(0.003) * T(x + y); }
};

// Cells are row-major, c = nx·y + x. Planes 0 and 1 hold values far from the state, so if either
// reached an exported field the comparison would fail.
template <class T>
void fillStaged(DevicePlanes<T>& planes, std::uint64_t nx, std::uint64_t ny)
{
    for (std::uint64_t y = 0; y < ny; ++y) {
        for (std::uint64_t x = 0; x < nx; ++x) {
            const std::uint64_t c = nx * y + x;
            planes.at(0, c) = T(12345);  // packed multipliers: must not reach the file
            planes.at(1, c) = T(-777);
            planes.at(2, c) = State<T>::rho(x, y);
            planes.at(3, c) = State<T>::ux(x, y);
            planes.at(4, c) = State<T>::uy(x, y);
            planes.at(5, c) = State<T>::temp(x, y);
            planes.at(6, c) = T(3);
        }
    }
}

// gtest makes a new fixture for each test and each type, so every run gets its own dir.
template <class T>
class FieldExportTest : public ::testing::Test {
protected:
    TempDir dir;
};

using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(FieldExportTest, Precisions);

TYPED_TEST(FieldExportTest, HDF5FileHoldsAttributesAndScaledDatasets)
{
    using T = TypeParam;
    // nx = 300 is above the 256 chunk width checked below, and ny = 7 with three-row blocks gives
    // blocks of 3, 3 and 1 rows, so the last block is partial.
    const std::uint64_t nx = 300, ny = 7;
    DevicePlanes<T> planes(nx, ny, staged_planes);
    fillStaged(planes, nx, ny);
    // Cell 5 is (x = 5, y = 0). Its NaN must come out as 0 in density and pressure, and it zeroes
    // the gradient at itself and at (4,0), (6,0) and (5,1).
    planes.at(2, 5) = std::numeric_limits<T>::quiet_NaN();  // a solid cell
    const ExportMeta meta = sampleMeta(nx, ny);
    const std::string path = this->dir.file("frame.h5");
    // Three rows per block: the gradient's halo crosses block seams.
    writeFieldsHDF5<T>(path, deviceFieldReader<T>(planes.upload(), planes.elements()), FieldLayout::Staged2D, meta, 3);

    const hid_t file = H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
    ASSERT_GE(file, 0);
    bool ok = false;
    struct U64 {
        const char* name;
        unsigned long long value;
    };
    // Three unsigned 64-bit attributes here and twelve doubles below make 15, the root attribute
    // count checked below, so any extra attribute fails that check.
    for (const U64 a : {U64{"nx", nx}, U64{"ny", ny}, U64{"origin", 17}}) {
        EXPECT_EQ(readAttribute<unsigned long long>(file, a.name, H5T_NATIVE_ULLONG, ok), a.value) << a.name;
        EXPECT_TRUE(ok) << a.name;
    }
    struct F64 {
        const char* name;
        double value;
    };
    for (const F64 a : {F64{"dx", 0.00125}, F64{"dy", 0.00125}, F64{"mx", -0.5}, F64{"px", 1.5}, F64{"res", 40.0},
                        F64{"noseX", 0.3}, F64{"noseY", 0.5}, F64{"P0", 101325.0}, F64{"T0", 300.0},
                        F64{"rho0", 1.2}, F64{"GasConstant", 287.0}, F64{"Gamma", 1.4}}) {
        EXPECT_EQ(readAttribute<double>(file, a.name, H5T_NATIVE_DOUBLE, ok), a.value) << a.name;
        EXPECT_TRUE(ok) << a.name;
    }
    EXPECT_EQ(rootAttributeNames(file).size(), 15u);

    // Each factor is computed in double and rounded to float once, matching how the values are
    // compared with ASSERT_FLOAT_EQ. Density uses 4·rho0; velocity uses sqrt(T0·R·Gamma) divided
    // by a fixed constant.
    const float density_scale = static_cast<float>(4.0 * 1.2);
    const float velocity_scale = static_cast<float>(std::sqrt(300.0 * (287.0 * 1.4)) / 0.9885016944851435);
    const float temperature_scale = static_cast<float>(300.0 / 0.697954);
    const float pressure_scale = 1.432759165763855f;
    // Computed in T, so the float run expects a float-rounded gradient and gets the wider
    // tolerance below.
    const T gradient = std::sqrt(T(0.01) * T(0.01) + T(0.02) * T(0.02));

    for (const char* name : {"density", "vx", "vy", "temperature", "pressure", "density_gradient"}) {
        SCOPED_TRACE(name);
        const H5Dataset d = readDataset(file, name);
        // Rows come first: each dataset is ny rows of nx values.
        EXPECT_EQ(d.dims, (std::vector<hsize_t>{ny, nx}));
        // The chunk spans all 7 rows; its width is capped at 256 although nx is 300.
        EXPECT_EQ(d.chunk, (std::vector<hsize_t>{ny, 256}));
        EXPECT_EQ(d.filters, (std::vector<H5Z_filter_t>{H5Z_FILTER_SHUFFLE, H5Z_FILTER_DEFLATE}));
        EXPECT_EQ(d.deflate_level, 6u);
        EXPECT_TRUE(d.is_float32);
        ASSERT_EQ(d.values.size(), nx * ny);
        for (std::uint64_t y = 0; y < ny; ++y) {
            for (std::uint64_t x = 0; x < nx; ++x) {
                const std::uint64_t c = nx * y + x;
                const float got = d.values[c];
                const std::string n = name;
                // The cells whose difference stencil touches cell 5: itself, its left and right
                // neighbours in row 0, and (5,1) at index nx + 5 = 305.
                const bool nan_neighbour = c == 5 || (y == 0 && (x == 4 || x == 6)) || c == nx + 5;
                // Only rho is NaN at cell 5. Pressure is rho times temperature, so both are
                // expected as 0, while vx, vy and temperature keep their values there.
                if (c == 5 && (n == "density" || n == "pressure")) {
                    EXPECT_EQ(got, 0.0f) << "NaN is written as 0";
                    continue;
                }
                if (n == "density_gradient" && nan_neighbour) {
                    EXPECT_EQ(got, 0.0f) << x << "," << y;
                    continue;
                }
                float want = 0;
                if (n == "density") want = static_cast<float>(State<T>::rho(x, y)) * density_scale;
                if (n == "vx") want = static_cast<float>(State<T>::ux(x, y)) * velocity_scale;
                if (n == "vy") want = static_cast<float>(State<T>::uy(x, y)) * velocity_scale;
                if (n == "temperature") want = static_cast<float>(State<T>::temp(x, y)) * temperature_scale;
                // The product is formed in T and then rounded to float before scaling, the same
                // order as the other fields.
                if (n == "pressure")
                    want = static_cast<float>(State<T>::rho(x, y) * State<T>::temp(x, y)) * pressure_scale;
                if (n == "density_gradient") {
                    // The float run allows 2e-4 because rounding of the staged rho values in float
                    // perturbs the differences. Double is held to 1e-6.
                    ASSERT_NEAR(got, static_cast<float>(gradient), (std::is_same_v<T, float> ? 2e-4 : 1e-6))
                        << x << "," << y;
                    continue;
                }
                ASSERT_FLOAT_EQ(got, want) << x << "," << y;  // the state is recomputed here, maybe contracted differently
            }
        }
    }
    H5Fclose(file);
}

TYPED_TEST(FieldExportTest, ChunksFollowTheLatticeAndASecondExportTruncates)
{
    using T = TypeParam;
    struct Case {
        std::uint64_t nx, ny;
        std::vector<hsize_t> chunk;
    };
    // Each chunk dimension is expected to be min(dimension, 256): 300×200 gives {200,256}, 100×50
    // gives {50,100}, 600×300 gives {256,256}. All cases write the same path, so dims and the nx
    // attribute must reflect the latest write each time.
    for (const Case& c : {Case{300, 200, {200, 256}}, Case{100, 50, {50, 100}}, Case{600, 300, {256, 256}}}) {
        DevicePlanes<T> planes(c.nx, c.ny, staged_planes);
        fillStaged(planes, c.nx, c.ny);
        const std::string path = this->dir.file("same.h5");
        writeFieldsHDF5<T>(path, deviceFieldReader<T>(planes.upload(), planes.elements()), FieldLayout::Staged2D,
                           sampleMeta(c.nx, c.ny));
        const hid_t file = H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
        ASSERT_GE(file, 0);
        const H5Dataset d = readDataset(file, "vx");
        EXPECT_EQ(d.dims, (std::vector<hsize_t>{c.ny, c.nx}));
        EXPECT_EQ(d.chunk, c.chunk);
        bool ok = false;
        EXPECT_EQ(readAttribute<unsigned long long>(file, "nx", H5T_NATIVE_ULLONG, ok), c.nx);
        H5Fclose(file);
    }
}

TYPED_TEST(FieldExportTest, OneDimensionalExportWritesItsOwnPlanes)
{
    using T = TypeParam;
    const std::uint64_t nx = 50;
    // The lattice has one row. Plane 0 holds density 1+x, plane 1 velocity, plane 2 temperature
    // and plane 3 pressure 100·x.
    DevicePlanes<T> planes(nx, 1, 4);  // exactly the four planes of a 1-D lattice
    for (std::uint64_t x = 0; x < nx; ++x) {
        planes.at(0, x) = T(1) + T(x);
        planes.at(1, x) = T(0.5);
        planes.at(2, x) = T(0.25);
        planes.at(3, x) = T(100) * T(x);
    }
    const std::string path = this->dir.file("line.h5");
    writeFieldsHDF5<T>(path, deviceFieldReader<T>(planes.upload(), planes.elements()), FieldLayout::Lattice1D, sampleMeta(nx, 1));
    const hid_t file = H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
    ASSERT_GE(file, 0);
    const H5Dataset density = readDataset(file, "density");
    const H5Dataset pressure = readDataset(file, "pressure");
    EXPECT_EQ(density.dims, (std::vector<hsize_t>{1, nx}));
    // Raw plane values are expected unscaled: density at x = 7 is 1+7 = 8 and pressure is 100·7 =
    // 700.
    EXPECT_EQ(density.values[7], 8.0f);
    EXPECT_EQ(pressure.values[7], 700.0f);
    EXPECT_EQ(readDataset(file, "velocity").values[3], 0.5f);
    EXPECT_EQ(readDataset(file, "temperature").values[3], 0.25f);
    H5Fclose(file);
}

TYPED_TEST(FieldExportTest, FailuresAreRaisedWithThePath)
{
    using T = TypeParam;
    const std::uint64_t nx = 20, ny = 4;
    // Only three planes are uploaded, so reading the temperature plane runs past the end of the
    // data and the write must fail.
    DevicePlanes<T> planes(nx, ny, 3);  // too few planes: the temperature rows lie beyond the data
    const std::string bad_folder = this->dir.file("missing/frame.h5");
    const ExportMeta meta = sampleMeta(nx, ny);
    const auto reader = deviceFieldReader<T>(planes.upload(), planes.elements());
    // Only a std::runtime_error is caught, and its message must contain the path. Any other
    // exception type escapes and fails the test.
    const auto expectFailure = [](auto&& call, const std::string& needle) {
        try {
            call();
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(needle), std::string::npos) << e.what();
        }
    };
    H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);  // the library's own error print is not under test
    expectFailure([&] { writeFieldsHDF5<T>(bad_folder, reader, FieldLayout::Staged2D, meta); }, bad_folder);
    const std::string short_data = this->dir.file("short.h5");
    expectFailure([&] { writeFieldsHDF5<T>(short_data, reader, FieldLayout::Staged2D, meta); }, short_data);
    // The reader offers no data at all. The failure must still name the path of the missing
    // folder.
    expectFailure([&] { writeFieldsVTK<T>(bad_folder, hostFieldReader<T>(nullptr, 0), FieldLayout::Staged2D, meta); },
                  bad_folder);
}

// A lattice without cells is refused by both writers, and no file is left.
TYPED_TEST(FieldExportTest, LatticesWithoutCellsAreRefusedByBothWriters)
{
    using T = TypeParam;
    const std::vector<T> host(16, T(1));
    const auto reader = hostFieldReader<T>(host.data(), host.size());
    struct Case {
        std::uint64_t nx, ny;
        const char* reason;
    };
    // Either dimension being zero is refused, and the full message is compared: format, path, then
    // the reason.
    const Case cases[] = {{0, 4, "the lattice of 0 x 4 cells has nothing to export"},
                          {4, 0, "the lattice of 4 x 0 cells has nothing to export"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        const std::string vtk = this->dir.file("empty.vtk"), h5 = this->dir.file("empty.h5");
        const ExportMeta meta = sampleMeta(c.nx, c.ny);
        EXPECT_EQ(errorOf([&] { writeFieldsVTK<T>(vtk, reader, FieldLayout::Staged2D, meta); }),
                  "VTK export to " + vtk + " failed: " + c.reason);
        EXPECT_EQ(errorOf([&] { writeFieldsHDF5<T>(h5, reader, FieldLayout::Staged2D, meta); }),
                  "HDF5 export to " + h5 + " failed: " + c.reason);
        // Neither writer may leave a file behind after refusing.
        EXPECT_FALSE(std::filesystem::exists(vtk));
        EXPECT_FALSE(std::filesystem::exists(h5));
    }
}

TYPED_TEST(FieldExportTest, VTKFileIsStructuredPointsOfBigEndianFloats)
{
    using T = TypeParam;
    // n = 18 cells, which gives the POINT_DATA 18 line in the header.
    const std::uint64_t nx = 6, ny = 3, n = nx * ny;
    std::vector<T> host(staged_planes * n);
    for (std::uint64_t c = 0; c < n; ++c) {
        // Only rho, ux, uy and temperature are set; planes 0, 1 and 6 stay zero.
        host[2 * n + c] = T(1);
        host[3 * n + c] = T(0.3);
        host[4 * n + c] = T(0.4);
        host[5 * n + c] = T(0.25);
    }
    // A NaN in ux at cell 4 is expected to come out as 0 in vx.
    host[3 * n + 4] = std::numeric_limits<T>::quiet_NaN();
    const std::string path = this->dir.file("frame.vtk");
    writeFieldsVTK<T>(path, hostFieldReader<T>(host.data(), host.size()), FieldLayout::Staged2D, sampleMeta(nx, ny));

    const std::string text = readText(path);
    const std::string head =
        "# vtk DataFile Version 3.0\nSimulation Fields\nBINARY\nDATASET STRUCTURED_POINTS\nDIMENSIONS 6 3 1\n"
        "ORIGIN 0.0 0.0 0.0\nSPACING 0.00125 0.00125 1.0\n\nPOINT_DATA 18\n";
    ASSERT_EQ(text.substr(0, head.size()), head);

    // Each field is its label, then n big-endian 32-bit floats, then a newline. The bytes are
    // swapped unconditionally, so the decoding assumes a little-endian host.
    const auto field = [&](const std::string& name) {
        const std::string label = "SCALARS " + name + " float 1\nLOOKUP_TABLE default\n";
        const std::size_t at = text.find(label);
        EXPECT_NE(at, std::string::npos) << name;
        std::vector<float> values(n);
        const std::size_t data = at + label.size();
        EXPECT_EQ(text[data + 4 * n], '\n') << name;
        for (std::uint64_t i = 0; i < n; ++i) {
            std::uint32_t word;
            std::memcpy(&word, text.data() + data + 4 * i, 4);
            values[i] = std::bit_cast<float>(__builtin_bswap32(word));
        }
        return values;
    };
    EXPECT_EQ(field("density")[0], static_cast<float>(4.0 * 1.2));
    // The VTK velocity scale is sqrt(T0·R), without Gamma, unlike the HDF5 one.
    EXPECT_EQ(field("vx")[0], 0.3f * static_cast<float>(std::sqrt(300.0 * 287.0)));
    EXPECT_EQ(field("vx")[4], 0.0f);
    EXPECT_EQ(field("temperature")[0], 0.25f * 300.0f);
    // Pressure is rho·temperature = 1·0.25 and is written unscaled.
    EXPECT_EQ(field("pressure")[0], 0.25f);
    // The speed is sqrt(0.3² + 0.4²) = 0.5, over the sound speed sqrt(1.4·0.25).
    EXPECT_NEAR(field("Mach")[0], 0.5 / std::sqrt(1.4 * 0.25), 1e-6);
    // Six fields, each 4n bytes plus its two label lines and the trailing newline.
    std::size_t labels = 0;
    for (const char* name : {"density", "vx", "vy", "temperature", "pressure", "Mach"})
        labels += std::string("SCALARS ").size() + std::strlen(name) + std::string(" float 1\nLOOKUP_TABLE default\n").size();
    // With n = 18, each field adds 72 data bytes and one newline after its label lines. Any extra
    // byte anywhere fails this check.
    EXPECT_EQ(text.size(), head.size() + labels + 6 * (4 * n + 1));
}

// Counts the entries of /proc/self/fd, so it works only on Linux. The iterator's own descriptor is
// included on every call, so it cancels out in a difference of two counts.
int openDescriptors()
{
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

// Data that deflate cannot shrink much, so that the file grows past small size limits.
std::vector<float> noisyPlanes(std::uint64_t cells)
{
    // A fixed seed gives the same data on every run. state >> 8 is below 2^24, so each value lies
    // in [0.5, about 0.668).
    std::vector<float> host(staged_planes * cells);
    std::uint32_t state = 12345;
    for (float& v : host) {
        state = state * 1664525u + 1013904223u;
        v = 0.5f + static_cast<float>(state >> 8) * 1e-8f;
    }
    return host;
}

// Each export fails; afterwards the process holds no HDF5 object and no more
// file descriptors than before, no partly written file is left at the path,
// and the process exits normally, without the HDF5 library complaining about
// objects it cannot close at shutdown.
TEST(FieldExportFailure, LeavesNothingOpenAndNoPartialFile)
{
    TempDir dir;
    const std::uint64_t nx = 64, ny = 64;
    const std::vector<float> host = noisyPlanes(nx * ny);
    std::filesystem::create_directories(dir.file("folder"));
    std::ofstream(dir.file("plain")) << "a file where a folder is meant";
    struct Case {
        const char* name;
        std::string path;
        // With a nonzero limit, the process's file size limit is lowered to this many bytes.
        rlim_t file_size_limit;      // 0: none
        std::uint64_t elements;      // of the field data the reader offers
        bool regular_file;           // the path names a file the export creates
        std::string reason;          // the end of the message: the system's reason, when it has one
    };
    // Five planes cover 0 to 4, so the temperature plane (plane 5) is missing entirely.
    const std::uint64_t all = host.size(), short_of_temperature = 5 * nx * ny;
    std::vector<Case> cases = {
        {"missing folder", dir.file("missing/frame"), 0, all, false, ": No such file or directory"},
        {"path is a folder", dir.file("folder"), 0, all, false, ": Is a directory"},
        {"parent is a file", dir.file("plain/frame"), 0, all, false, ": Not a directory"},
        {"file size limit within the header", dir.file("small"), 100, all, true, ": File too large"},
        {"file size limit within the data", dir.file("medium"), 40000, all, true, ": File too large"},
        {"field data ends before the temperature", dir.file("short"), 0, short_of_temperature, true, ""},
    };
    // /dev/full exists only on some systems; the case is added only where it is present.
    if (std::filesystem::exists("/dev/full"))
        cases.push_back({"device without space", "/dev/full", 0, all, false, ": No space left on device"});

    for (const char* format : {"HDF5", "VTK"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(format) + ": " + c.name);
            const ExportMeta meta = sampleMeta(nx, ny);
            // The lambda runs in a child process, so the size limit and the ignored SIGXFSZ set
            // there do not carry over to other cases. Problems are reported through the child's
            // output and exit code.
            const ChildOutcome outcome = runInChild([&] {
                // Shutdown problems are only reported while the library prints its errors.
                H5Eset_auto2(H5E_DEFAULT, reinterpret_cast<H5E_auto2_t>(H5Eprint2), stderr);
                if (c.file_size_limit > 0) {
                    // With SIGXFSZ ignored, a write past the limit fails with EFBIG ("File too
                    // large") instead of the signal ending the process.
                    signal(SIGXFSZ, SIG_IGN);
                    const rlimit limit{c.file_size_limit, c.file_size_limit};
                    setrlimit(RLIMIT_FSIZE, &limit);
                }
                // Counted after the limits are set and before the export, so only descriptors the
                // export leaves open show up in the difference.
                const int descriptors = openDescriptors();
                const auto reader = hostFieldReader<float>(host.data(), c.elements);
                const std::string message =
                    errorOf([&] {
                        if (std::string(format) == "HDF5") {
                            writeFieldsHDF5<float>(c.path, reader, FieldLayout::Staged2D, meta);
                        } else {
                            writeFieldsVTK<float>(c.path, reader, FieldLayout::Staged2D, meta);
                        }
                    });
                std::cout << "\nmessage: " << message << std::endl;
                int faults = 0;
                // rfind at position 0 is a prefix test: the message must start with "<format>
                // export to <path> failed: ".
                if (message.rfind(std::string(format) + " export to " + c.path + " failed: ", 0) != 0) {
                    std::cout << "FAULT: the failure is not reported with the path" << std::endl;
                    ++faults;
                }
                if (!c.reason.empty() && !message.ends_with(c.reason)) {
                    std::cout << "FAULT: the message does not end with the reason \"" << c.reason << "\""
                              << std::endl;
                    ++faults;
                }
                // Counts open objects of every kind across all HDF5 files in the process; any
                // count above zero means the export left something open.
                const ssize_t objects = H5Fget_obj_count(H5F_OBJ_ALL, H5F_OBJ_ALL);
                if (objects != 0) {
                    std::cout << "FAULT: " << objects << " HDF5 objects left open" << std::endl;
                    ++faults;
                }
                const int leaked = openDescriptors() - descriptors;
                if (leaked != 0) {
                    std::cout << "FAULT: " << leaked << " file descriptors left open" << std::endl;
                    ++faults;
                }
                // Exit code 0 only if none of the checks above printed a problem line.
                return faults == 0 ? 0 : 1;
            });
            EXPECT_TRUE(outcome.exited && outcome.code == 0)
                << "exit code " << outcome.code << ", signal " << outcome.signal << "\n"
                << outcome.output;
            // The library prints this when it cannot close objects at shutdown. It can appear only
            // because the child turned the library's error printing on.
            EXPECT_EQ(outcome.output.find("infinite loop closing library"), std::string::npos) << outcome.output;
            EXPECT_EQ(outcome.output.find("FAULT"), std::string::npos) << outcome.output;
            // Only paths the export itself creates are checked; the other cases name a folder, a
            // device, or a path that cannot be created.
            if (c.regular_file) {
                EXPECT_FALSE(std::filesystem::exists(c.path)) << "a partly written file is left";
            }
        }
    }
}

// On a read-only file system and on a full one (a small tmpfs of the child's
// own, since a folder made read-only by its mode does not stop root), the export
// names the system's reason and leaves no file.
TEST(FieldExportFailure, NamesTheReasonOfAReadOnlyOrFullFileSystem)
{
    TempDir dir;
    if (const std::string why = privateMountsUnavailable(dir.path().string()); !why.empty())
        GTEST_SKIP() << "no private tmpfs can be mounted here: " << why;
    const std::uint64_t nx = 64, ny = 64;  // about 100 kB of data that deflate cannot shrink much
    const std::vector<float> host = noisyPlanes(nx * ny);
    struct Case {
        const char* name;
        unsigned long flags;
        const char* options;
        const char* reason;
    };
    // The full case uses a 16k tmpfs, well below the roughly 100 kB of data, so the write runs out
    // of space. The read-only case fails on creating the file.
    const Case cases[] = {{"read-only file system", MS_RDONLY, "size=64k", "Read-only file system"},
                          {"file system without space", 0, "size=16k", "No space left on device"}};
    const std::string mount_point = dir.file("mounted");
    std::filesystem::create_directories(mount_point);
    for (const char* format : {"HDF5", "VTK"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(format) + ": " + c.name);
            const std::string path = mount_point + "/frame";
            const ChildOutcome outcome = runInChild([&] {
                // The mount is made inside the child. If it fails, the child returns 2, and the
                // ASSERT on the exit code below reports the printed reason.
                if (const std::string why = mountPrivateTmpfs(mount_point, c.flags, c.options); !why.empty()) {
                    std::cout << why;
                    return 2;
                }
                const auto reader = hostFieldReader<float>(host.data(), host.size());
                std::cout << errorOf([&] {
                    if (std::string(format) == "HDF5") {
                        writeFieldsHDF5<float>(path, reader, FieldLayout::Staged2D, sampleMeta(nx, ny));
                    } else {
                        writeFieldsVTK<float>(path, reader, FieldLayout::Staged2D, sampleMeta(nx, ny));
                    }
                }) << "\n";
                if (std::filesystem::exists(path)) std::cout << "a partly written file is left\n";
                return 0;
            });
            ASSERT_TRUE(outcome.exited && outcome.code == 0) << outcome.output;
            const std::string failed = std::string(format) + " export to " + path + " failed: ";
            EXPECT_NE(outcome.output.find(failed), std::string::npos) << outcome.output;
            // The reason followed by a newline shows that the message ends with the system's
            // reason.
            EXPECT_NE(outcome.output.find(std::string(c.reason) + "\n"), std::string::npos) << outcome.output;
            EXPECT_EQ(outcome.output.find("a partly written file is left"), std::string::npos) << outcome.output;
        }
    }
}

// A file this process holds open in HDF5 would be rewritten by the library when
// it is closed: the export refuses it and leaves it as it was.
TEST(FieldExportFailure, FileOpenInTheLibraryIsNotWrittenOver)
{
    TempDir dir;
    const std::string path = dir.file("open.h5");
    // Keeps the file open in the library for the whole export; the export must refuse to create
    // it.
    const hid_t open = H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
    ASSERT_GE(open, 0);
    const std::vector<float> host = noisyPlanes(16);
    EXPECT_EQ(errorOf([&] {
                  writeFieldsHDF5<float>(path, hostFieldReader<float>(host.data(), host.size()), FieldLayout::Staged2D,
                                         sampleMeta(4, 4));
              }),
              "HDF5 export to " + path + " failed: creating the file failed: the file is open in this process");
    // The handle must still close cleanly after the refused export.
    EXPECT_GE(H5Fclose(open), 0);
    const hid_t reopened = H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
    EXPECT_GE(reopened, 0);
    // No density dataset in the reopened file shows the export wrote nothing into it.
    EXPECT_EQ(H5Lexists(reopened, "density", H5P_DEFAULT), 0);
    H5Fclose(reopened);
}

}  // namespace
