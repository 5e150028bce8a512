#pragma once
// Placeholder for a hardware video encoder. Frames reach the external encoder
// through the renderer's pipe; this handle keeps only the frame size.

#include "platform/device.h"

class NVENCHandler {
public:
    explicit NVENCHandler(dim3 frame_size) : frame_size(frame_size) {}
    // Takes a graphics resource for a future encoder; nothing is registered.
    void bind(void* resource) { (void)resource; }

    dim3 frame_size;
};
