// Anchor of the CUDA link check: a shared object that takes in every subsystem
// library whole, so the device-link step must resolve all device symbols.
#include "platform/device.h"

__global__ void link_check_anchor() {}

extern "C" void solver_link_check_anchor() { platform::launch(link_check_anchor, dim3(1), dim3(1)); }
