#pragma once
// Small fixtures of the rendering tests: a staged lattice record whose field
// planes a test writes cell by cell, and a run's shared state for the
// post-processor and the direct renderer, built by hand (no files).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include "config/CommandBuffer.h"
#include "config/Config.h"
#include "config/RenderConfig.h"
#include "config/solver_typedefs.h"
#include "platform/device.h"

inline constexpr int kFieldPlanes = 7;

// The field planes (`fields` and `fieldBuffer`) of a nx x ny staged lattice.
template <class T, class T4>
class FieldLattice {
public:
    using Record = SystemVariables<T4, 49, 8>;

    FieldLattice(int nx, int ny) : nx_(nx), ny_(ny)
    {
        const size_t scalars = static_cast<size_t>(kFieldPlanes) * nx * ny;
        const size_t elements = (scalars + 3) / 4;
        for (Buffer<T4>* b : {&record_.fields, &record_.fieldBuffer}) {
            EXPECT_EQ(cudaMalloc(reinterpret_cast<void**>(&b->data), elements * sizeof(T4)), cudaSuccess);
            b->size = elements * sizeof(T4);
            std::vector<T> zeros(elements * 4, T(0));
            cudaMemcpy(b->data, zeros.data(), b->size, cudaMemcpyHostToDevice);
        }
        EXPECT_EQ(cudaMalloc(reinterpret_cast<void**>(&device_record_), sizeof(Record)), cudaSuccess);
        upload();
    }
    ~FieldLattice()
    {
        cudaFree(record_.fields.data);
        cudaFree(record_.fieldBuffer.data);
        cudaFree(device_record_);
    }

    // Device memory of the CPU layer is host memory: planes are written in place.
    T& fields(int plane, int x, int y) { return scalars(record_.fields)[index(plane, x, y)]; }
    T& fieldBuffer(int plane, int x, int y) { return scalars(record_.fieldBuffer)[index(plane, x, y)]; }
    // Plane `plane` of every cell from f(x, y).
    template <class F>
    void fillFields(int plane, F f)
    {
        for (int y = 0; y < ny_; ++y)
            for (int x = 0; x < nx_; ++x) fields(plane, x, y) = T(f(x, y));
    }
    template <class F>
    void fillFieldBuffer(int plane, F f)
    {
        for (int y = 0; y < ny_; ++y)
            for (int x = 0; x < nx_; ++x) fieldBuffer(plane, x, y) = T(f(x, y));
    }
    Record* device() { return device_record_; }
    int nx() const { return nx_; }
    int ny() const { return ny_; }

private:
    void upload() { cudaMemcpy(device_record_, &record_, sizeof(Record), cudaMemcpyHostToDevice); }
    static T* scalars(Buffer<T4>& b) { return reinterpret_cast<T*>(b.data); }
    size_t index(int plane, int x, int y) const
    {
        return static_cast<size_t>(plane) * nx_ * ny_ + static_cast<size_t>(nx_) * y + x;
    }

    int nx_;
    int ny_;
    Record record_{};
    Record* device_record_ = nullptr;
};

// A device array of floats filled from and read back to the host.
template <class V>
class DeviceArray {
public:
    explicit DeviceArray(size_t count, V fill = V{}) : count_(count)
    {
        EXPECT_EQ(cudaMalloc(reinterpret_cast<void**>(&data_), count * sizeof(V)), cudaSuccess);
        std::vector<V> host(count, fill);
        set(host);
    }
    explicit DeviceArray(const std::vector<V>& host) : DeviceArray(host.size()) { set(host); }
    ~DeviceArray() { cudaFree(data_); }
    DeviceArray(const DeviceArray&) = delete;
    DeviceArray& operator=(const DeviceArray&) = delete;

    void set(const std::vector<V>& host) { cudaMemcpy(data_, host.data(), count_ * sizeof(V), cudaMemcpyHostToDevice); }
    std::vector<V> get() const
    {
        std::vector<V> host(count_);
        cudaMemcpy(host.data(), data_, count_ * sizeof(V), cudaMemcpyDeviceToHost);
        return host;
    }
    V* data() { return data_; }

private:
    V* data_ = nullptr;
    size_t count_;
};

// A logger writing into a string, for tests that read what was logged.
struct CapturedLog {
    std::ostringstream text;
    std::shared_ptr<spdlog::logger> log;
    CapturedLog()
    {
        auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(text);
        log = std::make_shared<spdlog::logger>("rendering-test", sink);
        log->set_level(spdlog::level::trace);
    }
    std::string str() { log->flush(); return text.str(); }
    int count(const std::string& needle)
    {
        const std::string s = str();
        int n = 0;
        for (size_t p = s.find(needle); p != std::string::npos; p = s.find(needle, p + 1)) ++n;
        return n;
    }
};

// The shared state of a two-dimensional run drawn into a W x H window.
struct RunState {
    CommandBuffer com;
    RenderConfig render;
    std::shared_ptr<Config> config = std::make_shared<Config>();

    RunState(unsigned W, unsigned H, renderProvider provider)
    {
        render.window_size = dim3(W, H, 1);
        render.contextProvider = provider;
        config->dims.screen = dim3(W, H, 1);
        config->dims.sim = dim3(W, H, 1);
        com.renderConfig = &render;
        com.config = config;
    }
    void setCommand(const std::string& cmd)
    {
        ASSERT_LT(cmd.size(), sizeof(render.cmd));
        std::snprintf(render.cmd, sizeof(render.cmd), "%s", cmd.c_str());
    }
    void addOutput(const std::string& output, int id)
    {
        config->fields_to_raster.emplace_back("field" + std::to_string(config->fields_to_raster.size()), output, id,
                                              0.0f, 1.0f, true);
    }
};
