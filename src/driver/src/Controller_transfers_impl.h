/*
 * Copies device field data back to the host for the Controller: single values, blocks into the
 * host field buffer, the plot buffer the user interface asked for, and whole-field exports to HDF5
 * and VTK. Each copy is range-checked against device_field_elements before cudaMemcpy runs, and
 * block copies are also checked against host_field_elements. Single reads report failure as quiet
 * NaN, while block and plot reads throw. Both exports go through exportFields, which fills the
 * shared metadata and logs any writer exception before rethrowing it. The VTK export reads the
 * host buffer, so it writes only what an earlier getField or getFields copied there; the HDF5
 * export reads the device field directly.
 */
#pragma once
// Values, field blocks, plot requests and field exports read back from the GPU.

#include <filesystem>
#include <system_error>

#include "Controller_construction_impl.h"
#include "config/OutputStaging.h"
#include "config/output_folders.h"

// Reads one element. An index outside [0, device_field_elements) or a failed copy gives quiet NaN,
// so a caller cannot tell a bad address from a NaN stored in the field.
template <class TC, class TS, class T4_, int DIM, int k>
TC Controller<TC, TS, T4_, DIM, k>::_callTransfer(long long index)
{
    TC value = std::numeric_limits<TC>::quiet_NaN();
    // The negative test comes first, so the unsigned cast cannot wrap a negative index into range.
    if (index < 0 || static_cast<std::uint64_t>(index) >= device_field_elements) return value;
    const TC* data = static_cast<const TC*>(manager().getDeviceFieldData());
    if (cudaMemcpy(&value, data + index, sizeof(TC), cudaMemcpyDeviceToHost) != cudaSuccess) {
        return std::numeric_limits<TC>::quiet_NaN();
    }
    return value;
}

template <class TC, class TS, class T4_, int DIM, int k>
void Controller<TC, TS, T4_, DIM, k>::_callTransfer(long long offset, long long size)
{
    // The checks are ordered so that nothing underflows or overflows. The offset is confirmed to
    // be at most device_field_elements before it is subtracted, and size is compared with the
    // remaining room rather than with offset + size. Example: 100 device elements, offset 90, size
    // 20 gives 20 > 10, so it throws. The block must also fit the host buffer.
    const bool fits = offset >= 0 && size >= 0 && static_cast<std::uint64_t>(offset) <= device_field_elements &&
                      static_cast<std::uint64_t>(size) <= device_field_elements - static_cast<std::uint64_t>(offset) &&
                      static_cast<std::uint64_t>(size) <= host_field_elements;
    if (!fits) throw std::runtime_error("Transfer failed");
    const TC* source = static_cast<const TC*>(manager().getDeviceFieldData()) + offset;
    if (cudaMemcpy(manager().getHostFieldData(), source, static_cast<std::uint64_t>(size) * sizeof(TC),
                   cudaMemcpyDeviceToHost) != cudaSuccess) {
        throw std::runtime_error("Transfer failed");
    }
}

template <class TC, class TS, class T4_, int DIM, int k>
void Controller<TC, TS, T4_, DIM, k>::_callTransfer()
{
    // Copies a fixed block of 1000 elements starting at element 1500000. A device field shorter
    // than 1501000 elements, or a host buffer under 1000, makes the range check throw.
    _callTransfer(1500000, 1000);
}

template <class TC, class TS, class T4_, int DIM, int k>
TC Controller<TC, TS, T4_, DIM, k>::getVoxelValue(long long address)
{
    return _callTransfer(address);
}

template <class TC, class TS, class T4_, int DIM, int k>
TC Controller<TC, TS, T4_, DIM, k>::getVoxelValue(int x, int y, long long plane)
{
    const long long nx = dim.sim.x, ny = dim.sim.y;
    // Row-major address computed in long long. Example: nx 100, ny 50, (3, 2, plane 1) gives 3 +
    // 200 + 5000 = 5203. Only the final address is range-checked, not each axis.
    return _callTransfer(x + nx * y + nx * ny * plane);
}

template <class TC, class TS, class T4_, int DIM, int k>
void Controller<TC, TS, T4_, DIM, k>::getField(int id)
{
    const long long n = static_cast<long long>(dim.sim.x) * dim.sim.y;
    const long long offset = n * id;
    const long long available = static_cast<long long>(std::min(device_field_elements, host_field_elements));
    // Copies up to eight planes from plane id, clipped to what both buffers hold. The max with 0
    // turns a start past the available end into a zero-length copy, which still throws if the
    // offset also exceeds the device field. Example: planes of 10000 cells, id 2, 50000 available
    // gives offset 20000 and size min(80000, 30000) = 30000.
    _callTransfer(offset, std::max(0LL, std::min(8 * n, available - offset)));
}

template <class TC, class TS, class T4_, int DIM, int k>
void Controller<TC, TS, T4_, DIM, k>::getFields()
{
    _callTransfer();
}

template <class TC, class TS, class T4_, int DIM, int k>
void* Controller<TC, TS, T4_, DIM, k>::getFieldPlot(int)
{
    // The user interface sets the request and plots the buffer while the simulation runs.
    const std::lock_guard<std::mutex> lock(command_buffer->control_mutex);
    Request& request = command_buffer->request;
    if (!request.buffer.data || request.address >= device_field_elements) return request.buffer.data;
    // The int argument is not used; the request decides what is copied. The count is the smallest
    // of the requested size, the elements the buffer can hold, and the device elements left after
    // address. Example: address 900, size 500, a 2400-byte buffer of double (300 elements), 1000
    // device elements gives min(500, 300, 100) = 100.
    const std::uint64_t count = std::min({request.size, request.buffer.size / sizeof(TC),
                                          device_field_elements - request.address});
    const TC* source = static_cast<const TC*>(manager().getDeviceFieldData()) + request.address;
    if (count > 0 && cudaMemcpy(request.buffer.data, source, count * sizeof(TC), cudaMemcpyDeviceToHost) != cudaSuccess) {
        throw std::runtime_error("Transfer failed");
    }
    return request.buffer.data;
}

template <class TC, class TS, class T4_, int DIM, int k>
template <class Write>
void Controller<TC, TS, T4_, DIM, k>::exportFields(const Write& write)
{
    // The config's metadata is taken first, then nx and ny are overwritten with the simulated
    // grid. The layout follows DIM.
    ExportMeta meta = exportMeta(*command_buffer->config);
    meta.nx = dim.sim.x;
    meta.ny = dim.sim.y;
    const FieldLayout layout = DIM == 1 ? FieldLayout::Lattice1D : FieldLayout::Staged2D;
    try {
        write(layout, meta);
    } catch (const std::exception& e) {
        // The error is logged and flushed before the rethrow, so it reaches the log even if the
        // caller does not catch it.
        log->error("{}", e.what());
        log->flush();
        throw;
    }
}

template <class TC, class TS, class T4_, int DIM, int k>
void Controller<TC, TS, T4_, DIM, k>::exportAsHDF5(std::string name)
{
    // Before the run's commit the snapshot goes to a temporary beside it.
    const std::string file =
        command_buffer != nullptr && command_buffer->outputs
            ? command_buffer->outputs->open(name, "the snapshot file '" + name + "'")
            : name;
    exportFields([&](FieldLayout layout, const ExportMeta& meta) {
        // The run made the snapshot's folder when it started; one gone since
        // is made again, and one that cannot be made is reported with its own
        // reason, not with the "No such file or directory" of the file in it.
        std::filesystem::path failed;
        if (const std::error_code error = make_folders(std::filesystem::path(file).parent_path(), failed))
            throw std::runtime_error(fmt::format("HDF5 export to {} failed: creating the folder {} failed: {}", name,
                                                 failed.string(), error.message()));
        // Reads straight from device memory, so no earlier getField is needed for this export.
        writeFieldsHDF5<TC>(name, deviceFieldReader<TC>(manager().getDeviceFieldData(), device_field_elements), layout,
                            meta, 0, file);
    });
}

template <class TC, class TS, class T4_, int DIM, int k>
void Controller<TC, TS, T4_, DIM, k>::exportAsVTK(std::string name)
{
    exportFields([&](FieldLayout layout, const ExportMeta& meta) {
        // Reads the host buffer, so it writes whatever the last getField or getFields copied
        // there.
        writeFieldsVTK<TC>(name, hostFieldReader<TC>(manager().getHostFieldData(), host_field_elements), layout, meta);
    });
}
