#pragma once
// File mode bits that hold for root too. Root reads, writes and searches any
// file through two capabilities (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH); a
// test of a refusal that rests on mode bits (a folder or file that cannot be
// written) drops them from the calling thread's effective set for its scope,
// so it runs also where the suite runs as root (CI). The permitted set keeps
// them, and the scope's end takes them up again. Threads started within the
// scope inherit the reduced set.

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

class ModeBitsApply {
public:
    // `scratch`: a folder the test may write into, where a read-only probe
    // file shows that the drop took effect.
    explicit ModeBitsApply(const std::filesystem::path& scratch)
    {
        if (::geteuid() != 0) return;  // mode bits apply already
        header_.version = _LINUX_CAPABILITY_VERSION_3;
        header_.pid = 0;
        if (::syscall(SYS_capget, &header_, saved_) != 0) {
            reason_ = std::string("capget: ") + std::strerror(errno);
            return;
        }
        __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
        reduced[0].effective &= ~(CAP_TO_MASK(CAP_DAC_OVERRIDE) | CAP_TO_MASK(CAP_DAC_READ_SEARCH));
        if (::syscall(SYS_capset, &header_, reduced) != 0) {
            reason_ = std::string("capset: ") + std::strerror(errno);
            return;
        }
        dropped_ = true;
        // Access checks by the effective set (faccessat2) must see the drop.
        const std::filesystem::path probe = scratch / "mode-bits-probe";
        std::ofstream(probe) << "read only";
        std::filesystem::permissions(probe, std::filesystem::perms::owner_read);
        if (::faccessat(AT_FDCWD, probe.c_str(), W_OK, AT_EACCESS) == 0)
            reason_ = "faccessat(AT_EACCESS) still lets root write a read-only file (no faccessat2 here)";
        std::filesystem::remove(probe);
    }
    ~ModeBitsApply()
    {
        if (dropped_) ::syscall(SYS_capset, &header_, saved_);
    }
    ModeBitsApply(const ModeBitsApply&) = delete;
    ModeBitsApply& operator=(const ModeBitsApply&) = delete;

    // Why mode bits do not hold for this thread, or "" when they do.
    const std::string& unavailable() const { return reason_; }

private:
    __user_cap_header_struct header_{};
    __user_cap_data_struct saved_[2]{};
    bool dropped_ = false;
    std::string reason_;
};
