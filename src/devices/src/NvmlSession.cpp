#include "devices/NvmlSession.h"

// Holds a copy of the table and shuts NVML down only if its own initialisation succeeded.
NvmlSession::NvmlSession(const NvmlApi& api) : api_(api), ok_(api_.init() == NVML_SUCCESS) {}

NvmlSession::~NvmlSession()
{
    if (ok_) api_.shutdown();
}
