#pragma once
// A small tmpfs mounted for one child process only (see runInChild): a
// read-only folder or a full disk that fail even for root, where a folder made
// read-only by its mode does not. Needs a mount namespace, which an
// unprivileged test run may not be allowed to make.

#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "child_process.h"

// In a child process: mounts a tmpfs with `flags` (MS_RDONLY or 0) and
// `options` ("size=64k") on the folder `at`, in a mount namespace of the
// child's own. Returns why it could not, or "" once mounted.
inline std::string mountPrivateTmpfs(const std::string& at, unsigned long flags, const char* options)
{
    if (unshare(CLONE_NEWNS) != 0) return std::string("unshare: ") + std::strerror(errno);
    if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("making the mounts private: ") + std::strerror(errno);
    if (mount("solver-test", at.c_str(), "tmpfs", flags, options) != 0)
        return std::string("mounting a tmpfs: ") + std::strerror(errno);
    return "";
}

// Why a child cannot mount a private tmpfs here, or "" when it can.
inline std::string privateMountsUnavailable(const std::string& scratch_folder)
{
    const std::string at = scratch_folder + "/mount-probe";
    std::filesystem::create_directories(at);
    const ChildOutcome outcome = runInChild([&] {
        const std::string reason = mountPrivateTmpfs(at, MS_RDONLY, "size=4k");
        std::cout << reason;
        return reason.empty() ? 0 : 1;
    });
    std::filesystem::remove(at);
    if (outcome.exited && outcome.code == 0) return "";
    return outcome.output.empty() ? std::string("the probe child failed") : outcome.output;
}
