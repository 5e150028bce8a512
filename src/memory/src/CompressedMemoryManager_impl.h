/*
 * Staged lattice memory: a host and a device Record each hold 2Q population planes, staging planes
 * (the first 2K are allocated), a field array with its spare, a boundary mask and normals. The
 * device Record's pointers live in a host-side image, and upload copies that image to one GPU
 * record that the kernels read. Construction runs loadConfiguration, which sets buffer types and
 * plane size and must come first, then initialize, which reads the boundary files, allocates,
 * loads the boundary and uploads. Within a step, swapDevicePointers (also run by getDevicePointer)
 * exchanges the fields and resets buffer_start to 1. Each swapBuffers then exchanges the next K
 * population planes, and their partners Q further on, with the staging planes.
 */
#pragma once
// Member definitions of CompressedMemoryManager; included by the
// per-precision instantiation files only.

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <cstring>
#include <stdexcept>
#include <utility>
#include <vector>

#include "config/CommandBuffer.h"
#include "config/Config.h"
#include "config/SettingsConfig.h"
#include "config/logger.h"
#include "memory/BoundaryFiles.h"
#include "memory/BufferInfo.h"
#include "memory/CompressedMemoryManager.h"
#include "memory/allocateBuffer.h"
#include "memory/memory_request.h"
#include "memory/plane_sizes.h"
#include "platform/device.h"

namespace staged_detail {

// The runtime's last error is cleared before throwing, so the failure is reported once, through
// the exception.
inline void check(cudaError_t status, const char* what)
{
    if (status == cudaSuccess) return;
    cudaGetLastError();
    throw std::runtime_error(fmt::format("{}: {}", what, cudaGetErrorString(status)));
}

// The lattice size comes from the loaded case's simulation dimensions; without a case,
// construction fails before any logger or allocation exists.
inline dim3 caseLattice(const CommandBuffer& command_buffer)
{
    if (!command_buffer.config) throw std::runtime_error("No case loaded: the lattice size is unknown");
    return command_buffer.config->dims.sim;
}

}  // namespace staged_detail

template <typename T, typename T4, int Q, int K>
CompressedMemoryManager<T, T4, Q, K>::CompressedMemoryManager(CommandBuffer& command_buffer)
    : CompressedMemoryManager(command_buffer, staged_detail::caseLattice(command_buffer))
{
}

template <typename T, typename T4, int Q, int K>
CompressedMemoryManager<T, T4, Q, K>::CompressedMemoryManager(CommandBuffer& command_buffer, dim3 lattice)
    : command_buffer(command_buffer)
{
    // The "%v" pattern writes message text only, so the buffer table appears in the log without
    // time or level prefixes.
    log = make_file_logger("test", command_buffer.settings->log_path + "memory.log", true);
    log->set_pattern("%v");
    separator = std::string(65, '-');
    loadConfiguration(lattice);
    initialize();
    logBufferTable();
    log->flush();
}

template <typename T, typename T4, int Q, int K>
CompressedMemoryManager<T, T4, Q, K>::~CompressedMemoryManager()
{
    release();
}

template <typename T, typename T4, int Q, int K>
void CompressedMemoryManager<T, T4, Q, K>::loadConfiguration(dim3 lattice)
{
    this->lattice = lattice;
    // Index use: 0 host fields, 1 host populations, 2 device fields, 3 device populations. The
    // mask and normals take their record's field type.
    const memoryType* types = command_buffer.settings->buffer_types;
    for (int i = 0; i < 2 * Q; ++i) {
        hostVariables.dist[i].type = hostVariables.distBuffer[i].type = types[1];
        deviceVariables.dist[i].type = deviceVariables.distBuffer[i].type = types[3];
    }
    hostVariables.fields.type = hostVariables.fieldBuffer.type = types[0];
    hostVariables.boundary_mask.type = hostVariables.normals.type = types[0];
    deviceVariables.fields.type = deviceVariables.fieldBuffer.type = types[2];
    deviceVariables.boundary_mask.type = deviceVariables.normals.type = types[2];

    // Multiplied in 64 bits so that large lattices do not overflow. Example: for 1000 cells,
    // float4 planes get (1000/16 + 1)*4 = 252 elements (1008 floats), and double4 planes get
    // (1000/32 + 1)*8 = 256 elements.
    texture_size = static_cast<std::int64_t>(static_cast<std::uint64_t>(lattice.x) * lattice.y * lattice.z);
    texture_size4 = static_cast<std::int64_t>(stagedPlaneElements<T4>(static_cast<std::uint64_t>(texture_size)));
    loaded = true;
}

template <typename T, typename T4, int Q, int K>
void CompressedMemoryManager<T, T4, Q, K>::initialize()
{
    // A throwing constructor runs no destructor, so this catch is what frees a partial allocation.
    // It rethrows as std::runtime_error carrying the same text.
    try {
        // The files are read and checked before anything is allocated.
        const BoundaryFiles files = readBoundaryFiles(command_buffer.boundary_file, command_buffer.boundary_normals,
                                                      lattice.x, lattice.y);
        // The files are checked before this call, so a bad mask or normals file costs no
        // allocation or free-memory check.
        allocateBuffers();
        loadBoundary(files);
        staged_detail::check(upload(), "Uploading the lattice record failed");
    } catch (const std::exception& e) {
        log->error("{}", e.what());
        log->flush();
        release();
        throw std::runtime_error(e.what());
    }
    // Set only after every step has succeeded.
    initialized = true;
}

template <typename T, typename T4, int Q, int K>
void CompressedMemoryManager<T, T4, Q, K>::allocateBuffers()
{
    const auto plane = static_cast<unsigned long long>(texture_size4);
    // The whole lattice is weighed against the free memory before any array exists.
    MemoryRequest request;
    request.add(DevicePure, sizeof(Record));
    // Each array is counted under its own memory type, so "device" buffers that the settings place
    // in host memory are weighed against host memory. The normals are not counted; they are
    // allocated later, in loadBoundary.
    for (const Record* record : {&hostVariables, &deviceVariables}) {
        for (int i = 0; i < 2 * Q; ++i) request.add(record->dist[i], plane);
        for (int j = 0; j < 2 * K; ++j) request.add(record->distBuffer[j], plane);
        request.add(record->fields, 7 * plane);
        request.add(record->fieldBuffer, 7 * plane);
        // Four T4 planes always hold more than one 32-bit word per cell, so the whole mask fits.
        request.add(record->boundary_mask, 4 * plane);
    }
    // Throws before the first allocation when either the device or the pinned total exceeds what
    // is free.
    request.requireAvailable(fmt::format("the {} x {} lattice", lattice.x, lattice.y));

    try {
        // The GPU record is the only array allocated by raw bytes, so its failure is named here by
        // hand.
        deviceVariablePointer = static_cast<Record*>(allocateBytes(DevicePure, sizeof(Record)));
    } catch (const std::runtime_error& e) {
        throw std::runtime_error(namedAllocationFailure(e.what(), "the lattice record", sizeof(Record), DevicePure));
    }
    // A failure throws with the array's name and size. The arrays already made are freed by
    // initialize's catch.
    for (int i = 0; i < 2 * Q; ++i) {
        allocateNamed(fmt::format("host population plane {}", i), plane, hostVariables.dist[i]);
        allocateNamed(fmt::format("device population plane {}", i), plane, deviceVariables.dist[i]);
    }
    for (int j = 0; j < 2 * K; ++j) {
        allocateNamed(fmt::format("host staging plane {}", j), plane, hostVariables.distBuffer[j]);
        allocateNamed(fmt::format("device staging plane {}", j), plane, deviceVariables.distBuffer[j]);
    }
    allocateNamed("host fields", 7 * plane, hostVariables.fields);
    allocateNamed("host field buffer", 7 * plane, hostVariables.fieldBuffer);
    allocateNamed("device fields", 7 * plane, deviceVariables.fields);
    allocateNamed("device field buffer", 7 * plane, deviceVariables.fieldBuffer);
    allocateNamed("host boundary mask", 4 * plane, hostVariables.boundary_mask);
    allocateNamed("device boundary mask", 4 * plane, deviceVariables.boundary_mask);

    // The first step warm-starts from the multipliers in the field planes, so
    // both field buffers start cleared; the mask starts as ordinary cells.
    clearBuffer(deviceVariables.fields);
    clearBuffer(deviceVariables.fieldBuffer);
    clearBuffer(deviceVariables.boundary_mask);
    clearBuffer(hostVariables.boundary_mask);
}

template <typename T, typename T4, int Q, int K>
void CompressedMemoryManager<T, T4, Q, K>::loadBoundary(const BoundaryFiles& files)
{
    if (!files.mask) return;  // no obstacle file: every cell stays ordinary, no normals
    // The mask length is nx*ny words, which the reader guaranteed and which fits in the four
    // planes allocated.
    const std::vector<std::uint32_t>* mask = &*files.mask;
    const std::vector<Vec2<float>>& normals = files.normals;

    using staged_detail::check;
    const size_t mask_bytes = mask->size() * sizeof(std::uint32_t);
    std::memcpy(hostVariables.boundary_mask.data, mask->data(), mask_bytes);
    // The copies go by address, since the settings may place the "device"
    // buffers in host memory.
    check(cudaMemcpy(deviceVariables.boundary_mask.data, mask->data(), mask_bytes, cudaMemcpyDefault),
          "Uploading the boundary mask failed");

    // The normal buffers exist only when the file gave at least one normal. Otherwise they stay
    // empty records, and kernels see an empty normals buffer.
    if (normals.empty()) return;
    allocateNamed("host boundary normals", normals.size(), hostVariables.normals);
    allocateNamed("device boundary normals", normals.size(), deviceVariables.normals);
    std::memcpy(hostVariables.normals.data, normals.data(), hostVariables.normals.size);
    // The device copy is made from the host copy, so both move exactly the byte length the
    // allocation recorded.
    check(cudaMemcpy(deviceVariables.normals.data, hostVariables.normals.data, hostVariables.normals.size,
                     cudaMemcpyDefault),
          "Uploading the boundary normals failed");
}

template <typename T, typename T4, int Q, int K>
cudaError_t CompressedMemoryManager<T, T4, Q, K>::upload()
{
    // Copies the host-side image, which holds the current device array pointers, to the GPU
    // record. It returns the status instead of throwing, so swap callers can leave the error to a
    // later query.
    return cudaMemcpy(deviceVariablePointer, &deviceVariables, sizeof(Record), cudaMemcpyHostToDevice);
}

template <typename T, typename T4, int Q, int K>
void* CompressedMemoryManager<T, T4, Q, K>::getDevicePointer()
{
    // This has a side effect: every call exchanges the field arrays, uploads and resets
    // buffer_start to 1, so it belongs to the step sequence and is not a plain getter.
    swapDevicePointers();
    return deviceVariablePointer;
}

template <typename T, typename T4, int Q, int K>
void CompressedMemoryManager<T, T4, Q, K>::swapBuffers()
{
    // Only pointers are exchanged, so each array still has exactly one owner slot. Example with Q
    // = 49, K = 8, after a reset: planes 1 to 8 and 50 to 57 go to staging slots 0 to 7 and 8 to
    // 15, and buffer_start becomes 9. A call at 41 covers 41 to 48, and at 49 nothing moves.
    // Planes 0 and Q are never exchanged, since the start is 1.
    for (int j = 0; j < K && buffer_start + j < Q; ++j) {
        std::swap(deviceVariables.dist[buffer_start + j].data, deviceVariables.distBuffer[j].data);
        std::swap(deviceVariables.dist[buffer_start + j + Q].data, deviceVariables.distBuffer[j + K].data);
    }
    buffer_start += K;
    // A failed upload shows at the Controller's next error query.
    upload();
}

template <typename T, typename T4, int Q, int K>
void CompressedMemoryManager<T, T4, Q, K>::swapDevicePointers()
{
    // The field arrays are exchanged once per step. Resetting buffer_start starts the population
    // exchanges over from plane 1.
    std::swap(deviceVariables.fields.data, deviceVariables.fieldBuffer.data);
    upload();
    buffer_start = 1;
}

template <typename T, typename T4, int Q, int K>
void CompressedMemoryManager<T, T4, Q, K>::logBufferTable()
{
    constexpr int name_width = 28, type_width = 6, device_width = 8, size_width = 14;
    // Each segment is its column width plus two for the padding spaces: 28+2, 6+2, 8+2 and 14+2.
    const std::string border = fmt::format("+{:-<{}}+{:-<{}}+{:-<{}}+{:-<{}}+", "", 30, "", 8, "", 10, "", 16);
    double total_mib = 0.0;
    const auto row = [&](const BufferInfo& info, double mib) {
        log->info(" {:<{}}  {:>{}d}  {:>{}d}  {:>{}.1f} ", info.name, name_width,
                  static_cast<int>(info.attributes.type), type_width, info.attributes.device, device_width, mib,
                  size_width);
    };
    const auto buffer_row = [&](Buffer<T4>& buffer) {
        // Sizes are in MiB (bytes / 1048576), although the header says "Mb".
        const double mib = static_cast<double>(buffer.size) / (1024.0 * 1024.0);
        row(getBufferInfo(buffer), mib);
        total_mib += mib;
    };
    const auto section = [&](const char* title) { log->info("{:^{}}", title, 67); };

    log->info("{}", border);
    log->info("| {:<{}} | {:<{}} | {:<{}} | {:<{}} |", "Buffer Name", name_width, "Type", type_width, "Device",
              device_width, "Size (Mb)", size_width);
    log->info("{}", border);
    section("Distributions");
    // Only the device Record is listed, and only its first 2K staging planes, which are the
    // allocated ones. The masks and normals are not listed.
    for (int i = 0; i < 2 * Q; ++i) buffer_row(deviceVariables.dist[i]);
    section("Buffers");
    for (int j = 0; j < 2 * K; ++j) buffer_row(deviceVariables.distBuffer[j]);
    section("Fields");
    buffer_row(deviceVariables.fields);
    section("Field Buffers");
    buffer_row(deviceVariables.fieldBuffer);
    log->info("{}", border);
    // The totals row takes its name, type and device columns from the device fields buffer, and
    // its size is the sum of all rows above.
    row(getBufferInfo(deviceVariables.fields), total_mib);
}

template <typename T, typename T4, int Q, int K>
void CompressedMemoryManager<T, T4, Q, K>::release() noexcept
{
    // Every slot is passed, allocated or not; releaseBuffer skips a record with no array and
    // empties each record it frees.
    for (Record* record : {&hostVariables, &deviceVariables}) {
        for (auto& buffer : record->dist) releaseBuffer(buffer);
        for (auto& buffer : record->distBuffer) releaseBuffer(buffer);
        releaseBuffer(record->fields);
        releaseBuffer(record->fieldBuffer);
        releaseBuffer(record->boundary_mask);
        releaseBuffer(record->normals);
    }
    releaseBytes(DevicePure, deviceVariablePointer);
    deviceVariablePointer = nullptr;
}
