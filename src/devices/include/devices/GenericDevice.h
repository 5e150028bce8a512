#pragma once
// One entry of the device inventory: a GPU or a CPU package, with two rolling
// sample buffers (memory use and utilisation, in percent) that the metrics
// panel plots.

// Rolling sample buffers of one device. `index` is the position of the newest
// sample; both arrays hold `size` floats and start at zero.
struct device_plot {
    float* memory = nullptr;
    float* util = nullptr;
    int size = 0;
    int index = 0;
};

class GenericDevice {
public:
    static constexpr int sample_count = 100;

    GenericDevice();
    virtual void refresh() = 0;
    virtual ~GenericDevice();

    GenericDevice(const GenericDevice&) = delete;
    GenericDevice& operator=(const GenericDevice&) = delete;

    // Appends one sample to both buffers. The first sample lands at position 1;
    // once the newest sample sits at the last position, every older sample moves
    // one place towards the start.
    void update_buffer(float memory, float util);

    int id = 0;
    char name[256] = {};
    bool performance_metrics = false;
    device_plot data;
};
