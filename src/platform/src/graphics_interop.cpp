// Graphics interop of the CPU device layer. A registered graphics buffer has a
// host shadow that kernels write while the resource is mapped; unmapping hands
// the shadow to the graphics side, which uploads it into its buffer.

#include <new>

#include "platform/device.h"

struct cudaGraphicsResource {
    void* shadow = nullptr;
    size_t bytes = 0;
    platform::cpu::GraphicsUpload upload = nullptr;
    void* context = nullptr;
    bool mapped = false;
};

namespace {

cudaError_t fail(cudaError_t error)
{
    platform::cpu::set_last_error(error);
    return error;
}

}  // namespace

namespace platform::cpu {

cudaError_t register_graphics_buffer(cudaGraphicsResource_t* resource, size_t bytes, GraphicsUpload upload,
                                     void* context)
{
    if (!resource || !upload) return fail(cudaErrorInvalidValue);
    if (cudaError_t s = sticky_error()) return s;
    auto* r = new (std::nothrow) cudaGraphicsResource;
    if (!r) return fail(cudaErrorMemoryAllocation);
    // A zero-sized buffer still gets a distinct shadow address.
    if (cudaError_t s = cudaMalloc(&r->shadow, bytes ? bytes : 1); s != cudaSuccess) {
        delete r;
        return s;
    }
    r->bytes = bytes;
    r->upload = upload;
    r->context = context;
    *resource = r;
    return cudaSuccess;
}

}  // namespace platform::cpu

cudaError_t cudaGraphicsMapResources(int count, cudaGraphicsResource_t* resources, cudaStream_t)
{
    if (cudaError_t s = platform::cpu::sticky_error()) return s;
    if (count < 0 || (count > 0 && !resources)) return fail(cudaErrorInvalidValue);
    for (int i = 0; i < count; ++i) {
        if (!resources[i]) return fail(cudaErrorInvalidResourceHandle);
        if (resources[i]->mapped) return fail(cudaErrorAlreadyMapped);
    }
    for (int i = 0; i < count; ++i) resources[i]->mapped = true;
    return cudaSuccess;
}

cudaError_t cudaGraphicsUnmapResources(int count, cudaGraphicsResource_t* resources, cudaStream_t)
{
    if (cudaError_t s = platform::cpu::sticky_error()) return s;
    if (count < 0 || (count > 0 && !resources)) return fail(cudaErrorInvalidValue);
    for (int i = 0; i < count; ++i) {
        if (!resources[i]) return fail(cudaErrorInvalidResourceHandle);
        if (!resources[i]->mapped) return fail(cudaErrorNotMapped);
    }
    for (int i = 0; i < count; ++i) {
        cudaGraphicsResource* r = resources[i];
        r->upload(r->context, r->shadow, r->bytes);
        r->mapped = false;
    }
    return cudaSuccess;
}

cudaError_t cudaGraphicsResourceGetMappedPointer(void** devPtr, size_t* size, cudaGraphicsResource_t resource)
{
    if (!devPtr) return fail(cudaErrorInvalidValue);
    if (!resource) return fail(cudaErrorInvalidResourceHandle);
    if (!resource->mapped) return fail(cudaErrorNotMapped);
    *devPtr = resource->shadow;
    if (size) *size = resource->bytes;
    return cudaSuccess;
}

cudaError_t cudaGraphicsUnregisterResource(cudaGraphicsResource_t resource)
{
    if (!resource) return fail(cudaErrorInvalidResourceHandle);
    // A mapped resource is released as it stands: nothing is uploaded, so no
    // graphics call is made while another context may be current.
    cudaFree(resource->shadow);
    delete resource;
    return cudaSuccess;
}
