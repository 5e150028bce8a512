#pragma once
// One NVML initialisation, shut down again when the session ends. NVML counts
// its initialisations, so sessions may overlap.

#include "devices/NvmlApi.h"

class NvmlSession {
public:
    explicit NvmlSession(const NvmlApi& api = NvmlApi::system());
    ~NvmlSession();
    NvmlSession(const NvmlSession&) = delete;
    NvmlSession& operator=(const NvmlSession&) = delete;

    bool ok() const { return ok_; }
    const NvmlApi& api() const { return api_; }

private:
    NvmlApi api_;
    bool ok_ = false;
};
