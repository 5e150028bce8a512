/*
 * Owns the two zero-filled sample buffers of a device and rolls new samples into them.
 */
#include "devices/GenericDevice.h"

GenericDevice::GenericDevice()
{
    data.size = sample_count;
    data.memory = new float[sample_count]();
    data.util = new float[sample_count]();
}

GenericDevice::~GenericDevice()
{
    delete[] data.memory;
    delete[] data.util;
}

void GenericDevice::update_buffer(float memory, float util)
{
    // With 100 slots, samples fill positions 1 to 99, and from then on each new sample shifts the
    // others down one place.
    if (data.index < data.size - 1) {
        ++data.index;
    } else {
        for (int k = 0; k < data.size - 1; ++k) {
            data.memory[k] = data.memory[k + 1];
            data.util[k] = data.util[k + 1];
        }
    }
    data.memory[data.index] = memory;
    data.util[data.index] = util;
}
