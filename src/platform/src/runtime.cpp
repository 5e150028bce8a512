// CUDA runtime calls served from host memory, for the CPU device layer.

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "platform/device.h"

namespace platform::cpu {
namespace {

struct Allocation {
    size_t bytes;
    cudaMemoryType type;
};

// Guards g_allocations only; the counters and error codes below are atomics, read and updated
// outside it.
std::mutex g_mutex;
// Ordered by address so that find_range can use upper_bound to locate the one allocation that
// could contain a given pointer.
std::map<const char*, Allocation> g_allocations;  // by start address
// Sum of the requested (unrounded) sizes of live allocations, compared against budget() by
// allocate and reported by cudaMemGetInfo.
std::atomic<size_t> g_live{0};
// Holds the first error passed to set_sticky_error; while it is non-zero most entry points return
// it instead of doing their work, until cudaDeviceReset clears it.
std::atomic<int> g_sticky{cudaSuccess};
// How many upcoming non-empty allocations are to fail with cudaErrorMemoryAllocation.
std::atomic<int> g_inject{0};
// Zero means no limit; otherwise budget() reports at most this many bytes.
std::atomic<size_t> g_budget_limit{0};
// Each thread has its own last error, so cudaGetLastError on one thread never sees or clears
// another thread's failure.
thread_local cudaError_t t_last = cudaSuccess;

constexpr size_t kAlignment = 64;
// Allocations from this size on are checked against the memory the machine
// has available at that moment.
constexpr size_t kCheckedBytes = size_t(1) << 20;

// Records the error as this thread's last error and hands it back, so failing paths read `return
// fail(...)`.
cudaError_t fail(cudaError_t error)
{
    t_last = error;
    return error;
}

// Returns the number after `key` on its /proc/meminfo line, taken as KiB and converted to bytes:
// "MemAvailable:   2048 kB" gives 2048 * 1024 = 2097152. Returns 0 when the file cannot be read,
// the key is absent or no number follows it.
size_t meminfo_bytes(const char* key)
{
    std::ifstream in("/proc/meminfo");
    std::string line;
    const size_t key_len = std::strlen(key);
    while (std::getline(in, line)) {
        if (line.compare(0, key_len, key) == 0) {
            std::istringstream fields(line.substr(key_len));
            unsigned long long kib = 0;
            if (fields >> kib) return static_cast<size_t>(kib) * 1024;
        }
    }
    return 0;
}

// The device memory budget: the memory available when the layer first looks.
size_t budget()
{
    // Read once, on the first call; an unreadable value falls back to 8 GiB (8 << 30 bytes).
    static const size_t bytes = [] {
        size_t b = meminfo_bytes("MemAvailable:");
        return b ? b : size_t(8) << 30;
    }();
    // The limit is read on every call, so limit_memory_budget takes effect at once, and it can
    // only lower the budget: 16 GiB found and a 1 GiB limit give 1 GiB, while a 32 GiB limit
    // leaves 16 GiB.
    const size_t limit = g_budget_limit.load();
    return limit ? std::min(bytes, limit) : bytes;
}

// Whether the machine can back `bytes` more now. Device memory is filled on
// allocation, so an allocation it cannot back would push it into swap for
// minutes before failing; it is refused instead.
bool machine_can_back(size_t bytes)
{
    // Requests under 1 MiB skip reading /proc/meminfo.
    if (bytes < kCheckedBytes) return true;
    const size_t available = meminfo_bytes("MemAvailable:");
    // When MemAvailable cannot be read the request is allowed.
    return available == 0 || bytes <= available;
}

// Returns the text after the colon of the first "model name" line with leading blanks and tabs
// removed (an empty string when nothing follows the colon), or a fixed name when no such line
// exists.
std::string cpu_model_name()
{
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("model name", 0) == 0) {
            auto colon = line.find(':');
            if (colon != std::string::npos) {
                auto start = line.find_first_not_of(" \t", colon + 1);
                return start == std::string::npos ? std::string() : line.substr(start);
            }
        }
    }
    return "CPU device layer";
}

int core_count()
{
    // hardware_concurrency() may report 0 when the count is unknown; that case is reported as one
    // core.
    unsigned n = std::thread::hardware_concurrency();
    return n ? static_cast<int>(n) : 1;
}

// The allocation that holds [p, p + bytes), or nullptr.
const Allocation* find_range(const void* p, size_t bytes, const char** start = nullptr)
{
    // Callers must hold g_mutex. upper_bound finds the first allocation starting after p, so the
    // entry before it is the only one that can contain p.
    const char* c = static_cast<const char*>(p);
    auto it = g_allocations.upper_bound(c);
    if (it == g_allocations.begin()) return nullptr;
    --it;
    const size_t offset = static_cast<size_t>(c - it->first);
    // Written as a subtraction so that a huge `bytes` cannot wrap. With 100 recorded bytes, p at
    // offset 90 and bytes 10 passes, but bytes 11 fails; the bound uses the requested size, not
    // the 64-byte rounded one.
    if (offset > it->second.bytes || bytes > it->second.bytes - offset) return nullptr;
    if (start) *start = it->first;
    return &it->second;
}

bool is_device_range(const void* p, size_t bytes)
{
    std::lock_guard lock(g_mutex);
    const Allocation* a = find_range(p, bytes);
    return a && a->type == cudaMemoryTypeDevice;
}

cudaError_t allocate(void** ptr, size_t bytes, cudaMemoryType type)
{
    if (!ptr) return fail(cudaErrorInvalidValue);
    // A sticky error is returned without touching *ptr or this thread's last error.
    if (cudaError_t s = sticky_error()) return s;
    *ptr = nullptr;
    // Zero bytes succeed with a null pointer, record nothing and consume no injected failure.
    if (bytes == 0) return cudaSuccess;
    int pending = g_inject.load();
    // Decrements the counter only while it is positive; on success `pending` keeps the value seen
    // before the decrement, so a positive value means this call used one injected failure. A
    // failed exchange reloads `pending` and tries again.
    while (pending > 0 && !g_inject.compare_exchange_weak(pending, pending - 1)) {}
    // `bytes > budget()` is checked first, which keeps the following sum from wrapping for any
    // request that could otherwise pass.
    if (pending > 0 || bytes > budget() || g_live.load() + bytes > budget() || !machine_can_back(bytes))
        return fail(cudaErrorMemoryAllocation);
    // Rounds up to a multiple of 64, as aligned_alloc requires of its size: 100 bytes become 128,
    // and 64 stays 64.
    const size_t rounded = (bytes + kAlignment - 1) / kAlignment * kAlignment;
    void* p = std::aligned_alloc(kAlignment, rounded);
    if (!p) return fail(cudaErrorMemoryAllocation);
#if defined(SOLVER_POISON_DEVICE_MEMORY)
    // GPU memory is not cleared on allocation; NaN bytes make reliance on zeros visible.
    if (type == cudaMemoryTypeDevice) std::memset(p, 0xFF, rounded);
#endif
    {
        std::lock_guard lock(g_mutex);
        // The map records the requested size; the extra rounded bytes are outside every range
        // check.
        g_allocations[static_cast<const char*>(p)] = Allocation{bytes, type};
    }
    g_live += bytes;
    *ptr = p;
    return cudaSuccess;
}

cudaError_t release(void* ptr, cudaMemoryType type)
{
    // While a sticky error is set nothing is freed, and the allocation stays recorded and counted
    // in g_live.
    if (cudaError_t s = sticky_error()) return s;
    if (!ptr) return cudaSuccess;
    size_t bytes = 0;
    {
        std::lock_guard lock(g_mutex);
        auto it = g_allocations.find(static_cast<const char*>(ptr));
        // The pointer must be an allocation's exact start and of the matching type, so freeing
        // device memory with cudaFreeHost fails and leaves it allocated.
        if (it == g_allocations.end() || it->second.type != type) return fail(cudaErrorInvalidValue);
        bytes = it->second.bytes;
        g_allocations.erase(it);
    }
    g_live -= bytes;
    std::free(ptr);
    return cudaSuccess;
}

// Codes not listed here share the one fallback string; error_string below uses the same fallback.
const char* error_name(cudaError_t e)
{
    switch (e) {
    case cudaSuccess: return "cudaSuccess";
    case cudaErrorInvalidValue: return "cudaErrorInvalidValue";
    case cudaErrorMemoryAllocation: return "cudaErrorMemoryAllocation";
    case cudaErrorInitializationError: return "cudaErrorInitializationError";
    case cudaErrorInvalidConfiguration: return "cudaErrorInvalidConfiguration";
    case cudaErrorInvalidSymbol: return "cudaErrorInvalidSymbol";
    case cudaErrorInvalidDevicePointer: return "cudaErrorInvalidDevicePointer";
    case cudaErrorInvalidMemcpyDirection: return "cudaErrorInvalidMemcpyDirection";
    case cudaErrorNoDevice: return "cudaErrorNoDevice";
    case cudaErrorInvalidDevice: return "cudaErrorInvalidDevice";
    case cudaErrorInvalidResourceHandle: return "cudaErrorInvalidResourceHandle";
    case cudaErrorNotMapped: return "cudaErrorNotMapped";
    case cudaErrorAlreadyMapped: return "cudaErrorAlreadyMapped";
    case cudaErrorIllegalAddress: return "cudaErrorIllegalAddress";
    case cudaErrorAssert: return "cudaErrorAssert";
    case cudaErrorLaunchFailure: return "cudaErrorLaunchFailure";
    case cudaErrorNotSupported: return "cudaErrorNotSupported";
    case cudaErrorUnknown: return "cudaErrorUnknown";
    }
    return "unrecognized error code";
}

const char* error_string(cudaError_t e)
{
    switch (e) {
    case cudaSuccess: return "no error";
    case cudaErrorInvalidValue: return "invalid argument";
    case cudaErrorMemoryAllocation: return "out of memory";
    case cudaErrorInitializationError: return "initialization error";
    case cudaErrorInvalidConfiguration: return "invalid configuration argument";
    case cudaErrorInvalidSymbol: return "invalid device symbol";
    case cudaErrorInvalidDevicePointer: return "invalid device pointer";
    case cudaErrorInvalidMemcpyDirection: return "invalid copy direction for memcpy";
    case cudaErrorNoDevice: return "no CUDA-capable device is detected";
    case cudaErrorInvalidDevice: return "invalid device ordinal";
    case cudaErrorInvalidResourceHandle: return "invalid resource handle";
    case cudaErrorNotMapped: return "resource not mapped";
    case cudaErrorAlreadyMapped: return "resource already mapped";
    case cudaErrorIllegalAddress: return "an illegal memory access was encountered";
    case cudaErrorAssert: return "device-side assert triggered";
    case cudaErrorLaunchFailure: return "unspecified launch failure";
    case cudaErrorNotSupported: return "operation not supported";
    case cudaErrorUnknown: return "unknown error";
    }
    return "unrecognized error code";
}

}  // namespace

void set_sticky_error(cudaError_t error)
{
    // Only the first error sticks: the exchange succeeds only while the value is still
    // cudaSuccess, so later errors are dropped until cudaDeviceReset.
    int expected = cudaSuccess;
    g_sticky.compare_exchange_strong(expected, error);
}

void set_last_error(cudaError_t error) { t_last = error; }

cudaError_t sticky_error() { return static_cast<cudaError_t>(g_sticky.load()); }

// Replaces any count still pending rather than adding to it.
void inject_allocation_failures(int count) { g_inject = count; }

void limit_memory_budget(size_t bytes) { g_budget_limit = bytes; }

size_t live_bytes() { return g_live.load(); }

// The copied range [offset, offset + bytes) must fit within symbol_size; the symbol is dst when
// to_symbol is set and src otherwise. With symbol_size 16 and offset 8, 8 bytes pass and 9 fail. A
// zero-byte copy succeeds even with null pointers once the offset fits.
cudaError_t copy_symbol(void* dst, const void* src, size_t bytes, size_t offset, size_t symbol_size, bool to_symbol)
{
    if (cudaError_t s = sticky_error()) return s;
    if (offset > symbol_size || bytes > symbol_size - offset) return fail(cudaErrorInvalidValue);
    if (bytes == 0) return cudaSuccess;
    if (!dst || !src) return fail(cudaErrorInvalidValue);
    if (to_symbol) {
        std::memcpy(static_cast<char*>(dst) + offset, src, bytes);
    } else {
        std::memcpy(dst, static_cast<const char*>(src) + offset, bytes);
    }
    return cudaSuccess;
}

}  // namespace platform::cpu

using namespace platform::cpu;

cudaError_t cudaMalloc(void** ptr, size_t bytes) { return allocate(ptr, bytes, cudaMemoryTypeDevice); }
cudaError_t cudaMallocHost(void** ptr, size_t bytes) { return allocate(ptr, bytes, cudaMemoryTypeHost); }
cudaError_t cudaFree(void* ptr) { return release(ptr, cudaMemoryTypeDevice); }
cudaError_t cudaFreeHost(void* ptr) { return release(ptr, cudaMemoryTypeHost); }

cudaError_t cudaMemcpy(void* dst, const void* src, size_t bytes, cudaMemcpyKind kind)
{
    if (cudaError_t s = sticky_error()) return s;
    // Any kind outside the enum's range is refused before the byte count is looked at.
    if (kind < cudaMemcpyHostToHost || kind > cudaMemcpyDefault) return fail(cudaErrorInvalidMemcpyDirection);
    if (bytes == 0) return cudaSuccess;
    if (!dst || !src) return fail(cudaErrorInvalidValue);
    // A device side must lie inside one device allocation, as on a GPU.
    const bool dst_device = kind == cudaMemcpyHostToDevice || kind == cudaMemcpyDeviceToDevice;
    const bool src_device = kind == cudaMemcpyDeviceToHost || kind == cudaMemcpyDeviceToDevice;
    if ((dst_device && !is_device_range(dst, bytes)) || (src_device && !is_device_range(src, bytes))) {
        return fail(cudaErrorInvalidValue);
    }
    // memmove, so overlapping source and destination ranges copy correctly.
    std::memmove(dst, src, bytes);
    return cudaSuccess;
}

// The copy completes before returning, and the stream is ignored.
cudaError_t cudaMemcpyAsync(void* dst, const void* src, size_t bytes, cudaMemcpyKind kind, cudaStream_t)
{
    return cudaMemcpy(dst, src, bytes, kind);
}

cudaError_t cudaMemset(void* dst, int value, size_t bytes)
{
    if (cudaError_t s = sticky_error()) return s;
    if (bytes == 0) return cudaSuccess;
    // Only device allocations qualify; memory from cudaMallocHost is refused like any other
    // pointer.
    if (!dst || !is_device_range(dst, bytes)) return fail(cudaErrorInvalidValue);
    std::memset(dst, value, bytes);
    return cudaSuccess;
}

cudaError_t cudaMemGetInfo(size_t* free, size_t* total)
{
    if (cudaError_t s = sticky_error()) return s;
    if (!free || !total) return fail(cudaErrorInvalidValue);
    const size_t b = budget();
    const size_t live = g_live.load();
    *total = b;
    *free = live < b ? b - live : 0;
    return cudaSuccess;
}

// Every call completes synchronously, so there is nothing to wait for; only a sticky error is
// reported.
cudaError_t cudaDeviceSynchronize() { return sticky_error(); }

// Clears the sticky error and only the calling thread's last error; allocations, g_live, the
// injected-failure count and the budget limit are all kept.
cudaError_t cudaDeviceReset()
{
    g_sticky = cudaSuccess;
    t_last = cudaSuccess;
    return cudaSuccess;
}

cudaError_t cudaGetLastError()
{
    // A sticky error is returned on every call and never cleared here, unlike the per-thread
    // error, which is cleared once read.
    if (cudaError_t s = sticky_error()) return s;
    cudaError_t e = t_last;
    t_last = cudaSuccess;
    return e;
}

cudaError_t cudaPeekAtLastError()
{
    if (cudaError_t s = sticky_error()) return s;
    return t_last;
}

const char* cudaGetErrorString(cudaError_t error) { return error_string(error); }
const char* cudaGetErrorName(cudaError_t error) { return error_name(error); }

// Exactly one device, ordinal 0, is reported; cudaSetDevice accepts only that ordinal.
cudaError_t cudaGetDeviceCount(int* count)
{
    if (!count) return fail(cudaErrorInvalidValue);
    *count = 1;
    return cudaSuccess;
}

cudaError_t cudaGetDevice(int* device)
{
    if (!device) return fail(cudaErrorInvalidValue);
    *device = 0;
    return cudaSuccess;
}

cudaError_t cudaSetDevice(int device) { return device == 0 ? cudaSuccess : fail(cudaErrorInvalidDevice); }

cudaError_t cudaGetDeviceProperties(cudaDeviceProp* prop, int device)
{
    if (!prop) return fail(cudaErrorInvalidValue);
    if (device != 0) return fail(cudaErrorInvalidDevice);
    // Zeroing first leaves every field not set below at 0; snprintf truncates a long model name to
    // fit prop->name with its terminating NUL.
    std::memset(prop, 0, sizeof(*prop));
    const std::string name = cpu_model_name();
    std::snprintf(prop->name, sizeof(prop->name), "%s", name.c_str());
    prop->totalGlobalMem = budget();
    prop->sharedMemPerBlock = 48 * 1024;
    prop->sharedMemPerBlockOptin = 48 * 1024;
    prop->regsPerBlock = 65536;
    prop->regsPerMultiprocessor = 65536;
    prop->warpSize = 32;
    prop->memPitch = SIZE_MAX;
    prop->maxThreadsPerBlock = 1024;
    prop->maxThreadsDim[0] = 1024;
    prop->maxThreadsDim[1] = 1024;
    prop->maxThreadsDim[2] = 64;
    prop->maxGridSize[0] = 2147483647;
    prop->maxGridSize[1] = 65535;
    prop->maxGridSize[2] = 65535;
    prop->totalConstMem = 64 * 1024;
    prop->major = 8;
    prop->minor = 0;
    prop->textureAlignment = 512;
    // One multiprocessor per hardware thread.
    prop->multiProcessorCount = core_count();
    prop->integrated = 1;
    prop->canMapHostMemory = 1;
    prop->concurrentKernels = 0;
    prop->unifiedAddressing = 1;
    prop->maxThreadsPerMultiProcessor = 2048;
    prop->sharedMemPerMultiprocessor = 48 * 1024;
    return cudaSuccess;
}

cudaError_t cudaDeviceGetAttribute(int* value, cudaDeviceAttr attr, int device)
{
    if (!value) return fail(cudaErrorInvalidValue);
    if (device != 0) return fail(cudaErrorInvalidDevice);
    switch (attr) {
    case cudaDevAttrMaxThreadsPerBlock: *value = 1024; break;
    case cudaDevAttrMaxBlockDimX: *value = 1024; break;
    case cudaDevAttrMaxGridDimX: *value = 2147483647; break;
    case cudaDevAttrMaxSharedMemoryPerBlock: *value = 48 * 1024; break;
    case cudaDevAttrWarpSize: *value = 32; break;
    case cudaDevAttrMultiProcessorCount: *value = core_count(); break;
    case cudaDevAttrComputeCapabilityMajor: *value = 8; break;
    case cudaDevAttrComputeCapabilityMinor: *value = 0; break;
    // Vector units run float at twice the double rate.
    case cudaDevAttrSingleToDoublePrecisionPerfRatio: *value = 2; break;
    // Any attribute not listed above fails with cudaErrorInvalidValue.
    default: return fail(cudaErrorInvalidValue);
    }
    return cudaSuccess;
}

cudaError_t cudaPointerGetAttributes(cudaPointerAttributes* attributes, const void* ptr)
{
    if (!attributes) return fail(cudaErrorInvalidValue);
    *attributes = cudaPointerAttributes{cudaMemoryTypeUnregistered, -2, nullptr, nullptr};
    std::lock_guard lock(g_mutex);
    const char* start = nullptr;
    // A one-byte range, so any address inside an allocation matches, not only its start, while an
    // address one past its end does not.
    if (const Allocation* a = find_range(ptr, 1, &start)) {
        attributes->type = a->type;
        attributes->device = 0;
        // The queried address itself is reported, not the start of its allocation.
        attributes->devicePointer = const_cast<void*>(ptr);
        attributes->hostPointer = a->type == cudaMemoryTypeHost ? const_cast<void*>(ptr) : nullptr;
    }
    return cudaSuccess;
}

// Streams carry no state; each handle is just a distinct heap object.
struct CUstream_st {};

cudaError_t cudaStreamCreate(cudaStream_t* stream)
{
    if (!stream) return fail(cudaErrorInvalidValue);
    *stream = new CUstream_st;
    return cudaSuccess;
}

cudaError_t cudaStreamDestroy(cudaStream_t stream)
{
    // Deleting a null handle does nothing, so destroying the default stream succeeds.
    delete stream;
    return cudaSuccess;
}

// Work on a stream is already finished when its call returns, as with cudaDeviceSynchronize.
cudaError_t cudaStreamSynchronize(cudaStream_t) { return sticky_error(); }
