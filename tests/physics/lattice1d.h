#pragma once
// Test fixture of the D1Q7 pipeline: the reference gas of the acoustic case,
// and a one-row lattice in device memory stepped by the kernels and swapped on
// the host as the controller does.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "config/LaunchConfig.h"
#include "config/physics_typedefs.h"
#include "config/solver_typedefs.h"
#include "physics/kernels/pipeline1d.h"
#include "physics/model/constants/reference_temperatures.h"
#include "platform/device.h"

namespace physics_test {

inline constexpr double kR = 287.0580139160156;
inline constexpr double kTref = 293.0;
inline constexpr double kP = 100000.0;
inline constexpr double kT0 = Pipeline1D::REFERENCE_TEMPERATURE;

// The reference gas of the acoustic case, at rest.
inline SolverParams acousticParams(std::int64_t nx, double amplitude)
{
    SolverParams p;
    p.variables[Pressure] = kP;
    p.variables[Temperature] = kTref;
    p.variables[GasConstant] = kR;
    p.variables[Density] = kP / (kTref * kR);
    p.variables[Csound] = std::sqrt(1.4 * kR * kTref);
    p.dx = 1.0;
    p.sigma = 6.0;
    p.A = amplitude;
    p.CENTER = nx / 2;
    p.N_PULSE = -nx / 4;  // the pulse starts at nx/4
    p.beta = 0.9;
    return p;
}

struct Totals {
    double mass = 0, momentum = 0, energy = 0;
};

// Which kernels step the lattice: f and g, or f alone (planes 0-6).
enum class Populations { Two, One };

// A one-row D1Q7 lattice in device memory with its record, stepped by the
// kernels and swapped on the host as the controller does.
class Lattice1D {
public:
    explicit Lattice1D(std::int64_t nx, Populations kind = Populations::Two) : nx_(nx), kind_(kind)
    {
        allocate(host_.dist, 14);
        allocate(host_.distBuffer, 14);
        allocate(host_.fields, 4);
        allocate(host_.fieldBuffer, 4);
        EXPECT_EQ(cudaMalloc(&device_, sizeof(host_)), cudaSuccess);
        upload();
    }
    ~Lattice1D()
    {
        cudaFree(host_.dist.data);
        cudaFree(host_.distBuffer.data);
        cudaFree(host_.fields.data);
        cudaFree(host_.fieldBuffer.data);
        cudaFree(device_);
    }

    void init(const SolverParams& params)
    {
        const auto cfg = getLaunchConfig(dims(), dim3(64, 1, 1));
        if (kind_ == Populations::One) {
            platform::launch(Pipeline1D::init_kernel<double, double, double4, 7, false>, cfg.block, cfg.thread, dims(),
                             device_);
        } else {
            platform::launch(Pipeline1D::init_kernel_dual<double, double, double4, 7, false>, cfg.block, cfg.thread,
                             dims(), device_, params);
        }
        ASSERT_EQ(cudaDeviceSynchronize(), cudaSuccess);
    }

    template <bool debug = false>
    void step(const SolverParams& params)
    {
        const auto cfg = getLaunchConfig(dims(), dim3(64, 1, 1));
        if (kind_ == Populations::One) {
            platform::launch(Pipeline1D::main_kernel<double, double, double4, 7, debug>, cfg.block, cfg.thread, dims(),
                             device_);
        } else {
            platform::launch(Pipeline1D::main_kernel_dual<double, double, double4, 7, debug>, cfg.block, cfg.thread,
                             dims(), device_, params);
        }
        ASSERT_EQ(cudaDeviceSynchronize(), cudaSuccess);
        std::swap(host_.dist, host_.distBuffer);
        upload();
    }

    std::vector<double> populations() const { return download(host_.dist, 14); }
    // Replaces every population (f_i in plane i, g_i in plane 7 + i, nx per plane).
    void setPopulations(const std::vector<double>& d)
    {
        ASSERT_EQ(d.size(), std::size_t(14 * nx_));
        ASSERT_EQ(cudaMemcpy(host_.dist.data, d.data(), d.size() * sizeof(double), cudaMemcpyHostToDevice),
                  cudaSuccess);
    }
    std::vector<double> fields() const { return download(host_.fields, 4); }

    Totals totals() const
    {
        const auto d = populations();
        Totals t;
        for (std::int64_t x = 0; x < nx_; ++x) {
            for (int i = 0; i < 7; ++i) {
                // The single-population kernels leave the g planes unwritten.
                const double f = d[i * nx_ + x], g = kind_ == Populations::Two ? d[(7 + i) * nx_ + x] : 0.0;
                const int c = i - 3;
                t.mass += f;
                t.momentum += f * c;
                t.energy += f * c * c + g;
            }
        }
        return t;
    }

    std::int64_t nx() const { return nx_; }

private:
    dim3 dims() const { return dim3(static_cast<unsigned>(nx_), 1, 1); }
    void allocate(Buffer<double4>& b, int planes)
    {
        const std::size_t bytes = planes * nx_ * sizeof(double);
        EXPECT_EQ(cudaMalloc(&b.data, bytes), cudaSuccess);
        b.size = bytes;
        b.type = DevicePure;
    }
    void upload() { ASSERT_EQ(cudaMemcpy(device_, &host_, sizeof(host_), cudaMemcpyHostToDevice), cudaSuccess); }
    std::vector<double> download(const Buffer<double4>& b, int planes) const
    {
        std::vector<double> out(planes * nx_);
        EXPECT_EQ(cudaMemcpy(out.data(), b.data, out.size() * sizeof(double), cudaMemcpyDeviceToHost), cudaSuccess);
        return out;
    }

    std::int64_t nx_;
    Populations kind_;
    Variables<double4, double4> host_;
    Variables<double4, double4>* device_ = nullptr;
};

}  // namespace physics_test
