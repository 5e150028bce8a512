// The post-processing kernels against values worked out by hand: the colour
// lookup as one table of cases through both colour kernels, the limits
// reduction over raster sizes around its pass boundaries, and the field
// kernels' borders and formulas on small lattices.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "config/LaunchConfig.h"
#include "render_fixtures.h"
#include "rendering/Colormaps.h"
#include "rendering/Postprocessor.h"
#include "rendering/postprocessing_kernels.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

struct RGB {
    int r, g, b;
};

RGB bytesOf(const ImVec4& c)
{
    auto byte = [](float v) { return static_cast<int>(std::min(std::max(v, 0.0f), 1.0f) * 255.0f); };
    return {byte(c.x), byte(c.y), byte(c.z)};
}

ImVec4 blend(int lo, float f)
{
    const ImVec4& a = turbo[lo];
    const ImVec4& b = turbo[lo + 1];
    return ImVec4((1 - f) * a.x + f * b.x, (1 - f) * a.y + f * b.y, (1 - f) * a.z + f * b.z, 0.0f);
}

struct ColourCase {
    const char* name;
    float v, x, y;
    ImVec4 expected;  // w = 1 marks black (a NaN position)
};

const ImVec4 kBlack(0, 0, 0, 1);

void PrintTo(const ColourCase& c, std::ostream* os) { *os << c.name; }

std::vector<ColourCase> colourCases()
{
    return {
        {"ValueAtFirstLimitTakesEntry0", 2.0f, 2.0f, 1.0f, turbo[0]},
        {"ValueAtSecondLimitTakesEntry255", 1.0f, 2.0f, 1.0f, turbo[255]},
        {"BelowTheRangeClampsToEntry0", -5.0f, 0.0f, 1.0f, turbo[0]},
        {"AboveTheRangeClampsToEntry255", 5.0f, 0.0f, 1.0f, turbo[255]},
        {"JustBelow255Interpolates", 254.5f, 0.0f, 256.0f, blend(254, 0.5f)},
        {"ExactEntry", 100.0f, 0.0f, 256.0f, turbo[100]},
        {"HalfwayBlendsNeighbours", 127.5f, 0.0f, 256.0f, blend(127, 0.5f)},
        {"QuarterBlend", 10.25f, 0.0f, 256.0f, blend(10, 0.25f)},
        {"NaNValueIsBlack", kNaN, 0.0f, 1.0f, kBlack},
        {"NaNLimitIsBlack", 0.5f, kNaN, 1.0f, kBlack},
        {"EqualLimitsValueAtLimitIsBlack", 3.0f, 3.0f, 3.0f, kBlack},
        {"EqualLimitsValueAboveTakes255", 4.0f, 3.0f, 3.0f, turbo[255]},
        {"EqualLimitsValueBelowTakes0", 2.0f, 3.0f, 3.0f, turbo[0]},
        {"ReducedOrientationMaximumIsDarkRed", 10.0f, 10.0f, -2.0f, turbo[0]},
        {"ReducedOrientationMinimumIsDarkBlue", -2.0f, 10.0f, -2.0f, turbo[255]},
    };
}

class ColourMapping : public ::testing::TestWithParam<ColourCase> {
protected:
    // A 3 x 2 raster: only pixels (0, 0) and (1, 0) are coloured, the last
    // column and the last row never are.
    static constexpr unsigned W = 3, H = 2;
    DeviceArray<ImVec4> cmap{std::vector<ImVec4>(turbo, turbo + kColormapEntries)};
    LaunchConfig shape = getLaunchConfig(dim3(W, H, 1), dim3(16, 16, 1));
};

TEST_P(ColourMapping, RGB8Frame)
{
    const ColourCase& c = GetParam();
    DeviceArray<float> raster(std::vector<float>{c.v, c.v, 7.0f, 7.0f, 7.0f, 7.0f});
    DeviceArray<unsigned char> rgb(W * H * 3, 0xA5);
    platform::launch(map_colors, shape.block, shape.thread, rgb.data(), raster.data(), c.x, c.y, cmap.data(),
                     dim3(W, H, 1));
    ASSERT_EQ(cudaDeviceSynchronize(), cudaSuccess);
    const auto bytes = rgb.get();
    const RGB want = c.expected.w == 1 ? RGB{0, 0, 0} : bytesOf(c.expected);
    for (int p : {0, 1}) {
        EXPECT_EQ(bytes[3 * p], want.r) << "pixel " << p;
        EXPECT_EQ(bytes[3 * p + 1], want.g) << "pixel " << p;
        EXPECT_EQ(bytes[3 * p + 2], want.b) << "pixel " << p;
    }
    for (int p = 2; p < 6; ++p)
        for (int k = 0; k < 3; ++k) EXPECT_EQ(bytes[3 * p + k], 0xA5) << "untouched pixel " << p;
}

TEST_P(ColourMapping, ChannelBuffers)
{
    const ColourCase& c = GetParam();
    DeviceArray<float> r(std::vector<float>{c.v, c.v, 7.0f, 7.0f, 7.0f, 7.0f});
    DeviceArray<float> g(W * H, -1.0f);
    DeviceArray<float> b(W * H, -2.0f);
    GraphicsResource3D res;
    res.r.buffer = r.data();
    res.g.buffer = g.data();
    res.b.buffer = b.data();
    platform::launch(map_colors_debug, shape.block, shape.thread, res, c.x, c.y, cmap.data(), dim3(W, H, 1));
    ASSERT_EQ(cudaDeviceSynchronize(), cudaSuccess);
    const auto rr = r.get(), gg = g.get(), bb = b.get();
    const ImVec4 want = c.expected.w == 1 ? ImVec4(0, 0, 0, 0) : c.expected;
    for (int p : {0, 1}) {
        EXPECT_NEAR(rr[p], want.x, 1e-6) << "pixel " << p;
        EXPECT_NEAR(gg[p], want.y, 1e-6) << "pixel " << p;
        EXPECT_NEAR(bb[p], want.z, 1e-6) << "pixel " << p;
    }
    // The last column and row keep the raster value in red and their old green and blue.
    for (int p = 2; p < 6; ++p) {
        EXPECT_EQ(rr[p], 7.0f);
        EXPECT_EQ(gg[p], -1.0f);
        EXPECT_EQ(bb[p], -2.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ColourMapping, ::testing::ValuesIn(colourCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ColourMapping, TurboEndsAreTheDocumentedBytes)
{
    const RGB hot = bytesOf(turbo[0]);
    const RGB cold = bytesOf(turbo[255]);
    EXPECT_EQ(hot.r, 122);
    EXPECT_EQ(hot.g, 4);
    EXPECT_EQ(hot.b, 2);
    EXPECT_EQ(cold.r, 48);
    EXPECT_EQ(cold.g, 18);
    EXPECT_EQ(cold.b, 59);
}

// ---- limits reduction ----

struct LimitsCase {
    std::string name;
    std::vector<float> values;
    float max, min;  // NaN: expected NaN
};

void PrintTo(const LimitsCase& c, std::ostream* os) { *os << c.name; }

void expectSame(float got, float want, const std::string& what)
{
    if (std::isnan(want))
        EXPECT_TRUE(std::isnan(got)) << what << " = " << got;
    else
        EXPECT_EQ(got, want) << what;
}

// Values in +-[1, 5] with the maximum 7.5 and the minimum -9.25 planted at
// positions that vary with n.
LimitsCase plantedCase(int n)
{
    std::mt19937 rng(static_cast<unsigned>(n));
    std::uniform_real_distribution<float> mag(1.0f, 5.0f);
    std::vector<float> v(n);
    for (int i = 0; i < n; ++i) v[i] = (i % 2 ? -1.0f : 1.0f) * mag(rng);
    if (n == 1) return {"n1", {7.5f}, 7.5f, 7.5f};
    v[(n * 7) / 11] = 7.5f;
    v[n - 1 - (n * 3) / 13] = -9.25f;
    std::string name = std::to_string(n);
    name.insert(name.begin(), 'n');
    return {name, v, 7.5f, -9.25f};
}

std::vector<LimitsCase> limitsCases()
{
    std::vector<LimitsCase> cases;
    for (int n : {1, 99, 100, 101, 25599, 25600, 25601, 1920 * 1080}) cases.push_back(plantedCase(n));

    cases.push_back({"AllZeros", std::vector<float>(1000, 0.0f), kNaN, kNaN});
    {
        // Negative values; the zeros all sit in whole 100-value chunks, which drop out.
        std::vector<float> v(1000, -3.0f);
        for (int i = 200; i < 400; ++i) v[i] = 0.0f;
        v[700] = -0.5f;
        v[900] = -8.0f;
        cases.push_back({"ZerosOnlyInAllZeroChunks", v, -0.5f, -8.0f});
        // One zero in a chunk with numbers counts for the maximum, never the minimum.
        v[555] = 0.0f;
        cases.push_back({"ZeroBesideNumbersIsTheMaximum", v, 0.0f, -8.0f});
    }
    {
        std::vector<float> v = plantedCase(30000).values;
        for (int i = 0; i < 30000; i += 37) v[i] = kNaN;
        for (int i = 100; i < 200; ++i) v[i] = kNaN;  // a chunk of NaN only
        v[(30000 * 7) / 11] = 7.5f;
        v[30000 - 1 - (30000 * 3) / 13] = -9.25f;
        cases.push_back({"NaNSlotsAreIgnored", v, 7.5f, -9.25f});
    }
    cases.push_back({"OnlyNaN", std::vector<float>(150, kNaN), kNaN, kNaN});
    return cases;
}

class LimitsReduction : public ::testing::TestWithParam<LimitsCase> {};

TEST_P(LimitsReduction, MaximumAndSmallestNonZero)
{
    const LimitsCase& c = GetParam();
    DeviceArray<float> data(c.values);
    const auto [mx, mn] = data_limits(data.data(), static_cast<int>(c.values.size()));
    EXPECT_EQ(cudaGetLastError(), cudaSuccess);
    expectSame(mx, c.max, "maximum");
    expectSame(mn, c.min, "minimum");
    // The caller's raster is left as it was.
    EXPECT_EQ(std::memcmp(data.get().data(), c.values.data(), c.values.size() * sizeof(float)), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, LimitsReduction, ::testing::ValuesIn(limitsCases()),
                         [](const auto& info) { return info.param.name; });

TEST(LimitsReduction, EmptyRasterLaunchesNothing)
{
    const auto [mx, mn] = data_limits(nullptr, 0);
    EXPECT_TRUE(std::isnan(mx));
    EXPECT_TRUE(std::isnan(mn));
}

TEST(LimitsReduction, OversizedBlockFailsItsAssertion)
{
    DeviceArray<float> in(300, 1.0f);
    DeviceArray<float> out(2, 0.0f);
    platform::launch(limits_kernel, dim3(1, 1, 1), dim3(257, 1, 1), in.data(), out.data(), 300, 1);
    EXPECT_NE(cudaDeviceSynchronize(), cudaSuccess);
    cudaDeviceReset();
}

// ---- field kernels ----

template <class P>
class FieldKernels : public ::testing::Test {};
using Precisions = ::testing::Types<std::pair<float, float4>, std::pair<double, double4>>;
TYPED_TEST_SUITE(FieldKernels, Precisions);

template <class T, class T4>
std::vector<float> runVMag(FieldLattice<T, T4>& lattice, dim3 screen, int field, float fill = 55.0f)
{
    DeviceArray<float> out(screen.x * screen.y, fill);
    const LaunchConfig s = getLaunchConfig(screen, dim3(16, 16, 1));
    using Kernel = void (*)(float*, SystemVariables<T4, 49, 8>*, dim3, dim3, int);
    platform::launch(static_cast<Kernel>(post_proc_v_mag<T, T4>), s.block, s.thread, out.data(), lattice.device(), screen,
                     dim3(lattice.nx(), lattice.ny(), 1), field);
    EXPECT_EQ(cudaDeviceSynchronize(), cudaSuccess);
    return out.get();
}

template <class T, class T4>
std::vector<float> runGrad3(FieldLattice<T, T4>& lattice, dim3 screen, float fill)
{
    DeviceArray<float> out(screen.x * screen.y, fill);
    const LaunchConfig s = getLaunchConfig(screen, dim3(16, 16, 1));
    platform::launch(post_proc_grad3<T, T4>, s.block, s.thread, out.data(), lattice.device(), screen,
                     dim3(lattice.nx(), lattice.ny(), 1), 2);
    EXPECT_EQ(cudaDeviceSynchronize(), cudaSuccess);
    return out.get();
}

TYPED_TEST(FieldKernels, QuantitiesAndBorder)
{
    using T = typename TypeParam::first_type;
    using T4 = typename TypeParam::second_type;
    const int nx = 20, ny = 16;
    FieldLattice<T, T4> lattice(nx, ny);
    auto rho = [](int x, int y) { return 1.0 + 0.01 * x + 0.02 * y; };
    auto ux = [](int x, int) { return 0.1 + 0.001 * x; };
    auto uy = [](int, int y) { return -0.05 + 0.002 * y; };
    auto temp = [](int, int y) { return 0.8 + 0.001 * y; };
    lattice.fillFields(2, rho);
    lattice.fillFields(3, ux);
    lattice.fillFields(4, uy);
    lattice.fillFields(5, temp);
    const dim3 screen(nx, ny, 1);
    for (int field = 1; field <= 6; ++field) {
        const auto out = runVMag(lattice, screen, field);
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x) {
                const float got = out[nx * y + x];
                if (x < 4 || y < 4 || x > nx - 4 || y > ny - 4) {
                    EXPECT_EQ(got, 0.0f) << "border " << x << "," << y;
                    continue;
                }
                double want = 0.0;
                switch (field) {
                case 1: want = rho(x, y); break;
                case 2: want = rho(x, y) * temp(x, y); break;
                case 3: want = temp(x, y); break;
                case 4: want = std::hypot(ux(x, y), uy(x, y)) / std::sqrt(1.4 * temp(x, y)); break;
                case 5: want = ux(x, y); break;
                case 6: want = uy(x, y); break;
                }
                EXPECT_NEAR(got, want, 2e-6 * std::abs(want) + 1e-7) << "field " << field << " at " << x << "," << y;
            }
    }
}

TYPED_TEST(FieldKernels, ScreenLargerAndSmallerThanTheLattice)
{
    using T = typename TypeParam::first_type;
    using T4 = typename TypeParam::second_type;
    const int nx = 20, ny = 16;
    FieldLattice<T, T4> lattice(nx, ny);
    lattice.fillFields(2, [](int x, int y) { return 100 * y + x; });
    // Twice the lattice: pixel p shows cell p / 2.
    auto big = runVMag(lattice, dim3(40, 32, 1), 1);
    EXPECT_EQ(big[40 * 7 + 9], 100.0f * 3 + 4);
    EXPECT_EQ(big[40 * 20 + 33], 100.0f * 10 + 16);
    // Half the lattice: pixel p shows cell 2p.
    auto small = runVMag(lattice, dim3(10, 8, 1), 1);
    EXPECT_EQ(small[10 * 4 + 5], 100.0f * 8 + 10);
    // Pixels outside the screen are never written (one screen-sized raster).
    EXPECT_EQ(small.size(), 80u);
}

TYPED_TEST(FieldKernels, GradientOfARampIsItsSlope)
{
    using T = typename TypeParam::first_type;
    using T4 = typename TypeParam::second_type;
    const int nx = 20, ny = 16;
    FieldLattice<T, T4> lattice(nx, ny);
    const double s = 0.03, q = -0.02;
    lattice.fillFieldBuffer(2, [&](int x, int y) { return 1.0 + s * x + q * y; });
    lattice.fillFields(2, [](int, int) { return -1; });  // the kernel reads fieldBuffer only
    const float slope = static_cast<float>(std::hypot(s, q));
    const float sentinel = 123.0f;
    // Twice the lattice, so that pixels fall on the outer ring and on the second cell from the edge.
    const int sx = 40, sy = 32;
    const auto out = runGrad3(lattice, dim3(sx, sy, 1), sentinel);
    for (int py = 0; py < sy; ++py)
        for (int px = 0; px < sx; ++px) {
            const float got = out[sx * py + px];
            if (px < 2 || py < 2 || px > sx - 3 || py > sy - 3) {
                EXPECT_EQ(got, sentinel) << "unwritten border " << px << "," << py;
                continue;
            }
            const int cx = px / 2, cy = py / 2;
            if (cx == 0 || cy == 0 || cx >= nx - 1 || cy >= ny - 1) {
                EXPECT_TRUE(std::isnan(got)) << "outer ring " << px << "," << py;
                continue;
            }
            EXPECT_NEAR(got, slope, 1e-5) << px << "," << py;
        }
}

TYPED_TEST(FieldKernels, GradientIsFourthOrder)
{
    using T = typename TypeParam::first_type;
    using T4 = typename TypeParam::second_type;
    // rho = x^2 / 100: the 4th-order stencil gives 2x / 100 exactly, and the
    // 3 x 3 mean of |2x| / 100 around an interior cell is 2 cx / 100.
    const int nx = 24, ny = 12;
    FieldLattice<T, T4> lattice(nx, ny);
    lattice.fillFieldBuffer(2, [](int x, int) { return x * x / 100.0; });
    const auto out = runGrad3(lattice, dim3(nx, ny, 1), 0.0f);
    for (int cx = 3; cx <= nx - 4; ++cx) EXPECT_NEAR(out[nx * 5 + cx], 2.0 * cx / 100.0, 2e-5) << cx;
    // At the second cell from the edge only the neighbours with x >= 2 count: cells 2 and 3.
    EXPECT_NEAR(out[nx * 5 + 2], (2.0 * 2 + 2.0 * 3) / 2 / 100.0, 2e-5);
}

TYPED_TEST(FieldKernels, GradientWithNoStencilInsideIsNaN)
{
    using T = typename TypeParam::first_type;
    using T4 = typename TypeParam::second_type;
    // On a 4 x 4 lattice no cell has its stencil inside: 2 <= n < 2 is empty.
    FieldLattice<T, T4> lattice(4, 4);
    const auto out = runGrad3(lattice, dim3(8, 8, 1), 0.0f);
    for (int py = 2; py <= 5; ++py)
        for (int px = 2; px <= 5; ++px) EXPECT_TRUE(std::isnan(out[8 * py + px])) << px << "," << py;
}

// ---- kernels of the population-array record ----

// One field plane of a population-array record, filled from f(x, y).
template <class T, class T4>
struct ArrayFields {
    Variables<T4, T4> record{};
    Variables<T4, T4>* device = nullptr;
    int nx, ny;
    template <class F>
    ArrayFields(int nx_, int ny_, int plane, F f) : nx(nx_), ny(ny_)
    {
        const size_t scalars = static_cast<size_t>(plane + 1) * nx * ny;
        cudaMalloc(reinterpret_cast<void**>(&record.fields.data), (scalars + 3) / 4 * sizeof(T4));
        T* planes = reinterpret_cast<T*>(record.fields.data);
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x) planes[static_cast<size_t>(plane) * nx * ny + nx * y + x] = T(f(x, y));
        cudaMalloc(reinterpret_cast<void**>(&device), sizeof(record));
        cudaMemcpy(device, &record, sizeof(record), cudaMemcpyHostToDevice);
    }
    ~ArrayFields()
    {
        cudaFree(record.fields.data);
        cudaFree(device);
    }
    std::vector<float> gradient(dim3 screen, int plane)
    {
        DeviceArray<float> out(screen.x * screen.y, 55.0f);
        const LaunchConfig s = getLaunchConfig(screen, dim3(16, 16, 1));
        platform::launch(post_proc_gradient<T, T4>, s.block, s.thread, out.data(), device, screen,
                         dim3(nx, ny, 1), plane);
        EXPECT_EQ(cudaDeviceSynchronize(), cudaSuccess);
        return out.get();
    }
};

TYPED_TEST(FieldKernels, PopulationArrayGradientOfARamp)
{
    using T = typename TypeParam::first_type;
    using T4 = typename TypeParam::second_type;
    // f = 0.3 x - 0.2 y: the Scharr stencil gives gx = 0.3, gy = -0.2 in every interior cell.
    ArrayFields<T, T4> lattice(12, 10, 1, [](int x, int y) { return 0.3 * x - 0.2 * y; });
    const float want = 0.3f * 0.3f + 0.2f * 0.2f;
    for (dim3 screen : {dim3(12, 10, 1), dim3(5, 4, 1), dim3(30, 25, 1)}) {
        const auto out = lattice.gradient(screen, 1);
        for (size_t i = 0; i < out.size(); ++i) ASSERT_NEAR(out[i], want, 1e-5) << screen.x << " px " << i;
    }
    // A lattice two cells wide has no interior cell.
    ArrayFields<T, T4> thin(2, 10, 0, [](int x, int) { return x; });
    for (float v : thin.gradient(dim3(4, 4, 1), 0)) EXPECT_TRUE(std::isnan(v));
}

TYPED_TEST(FieldKernels, PopulationArrayFieldTimes300)
{
    using T = typename TypeParam::first_type;
    using T4 = typename TypeParam::second_type;
    ArrayFields<T, T4> lattice(10, 10, 2, [](int x, int y) { return 0.001 * (10 * y + x); });
    DeviceArray<float> out(100, -7.0f);
    using Kernel = void (*)(float*, Variables<T4, T4>*, dim3, dim3, int);
    platform::launch(static_cast<Kernel>(post_proc_v_mag<T, T4>), dim3(1, 1, 1), dim3(10, 10, 1), out.data(),
                     lattice.device, dim3(10, 10, 1), dim3(10, 10, 1), 2);
    ASSERT_EQ(cudaDeviceSynchronize(), cudaSuccess);
    const auto v = out.get();
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            if (x < 4 || y < 4 || x > 6 || y > 6)
                EXPECT_EQ(v[10 * y + x], -7.0f) << "border left unwritten";
            else
                EXPECT_NEAR(v[10 * y + x], 0.3 * (10 * y + x), 1e-4);
        }
}

TEST(FieldKernels, TestSuiteZeroesItsExtentOnly)
{
    DeviceArray<float> out(40, 9.0f);
    platform::launch(test_suite, dim3(2, 2, 1), dim3(4, 4, 1), out.data(), dim3(6, 5, 1));
    ASSERT_EQ(cudaDeviceSynchronize(), cudaSuccess);
    const auto v = out.get();
    for (int i = 0; i < 40; ++i) EXPECT_EQ(v[i], i < 30 ? 0.0f : 9.0f) << i;
}

}  // namespace
