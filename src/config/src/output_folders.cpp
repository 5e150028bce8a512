#include "config/output_folders.h"

#include <sys/stat.h>

#include <cerrno>
#include <exception>

#include "output_paths.h"

namespace fs = std::filesystem;

std::error_code make_folders(const fs::path& folder, fs::path& failed)
{
    std::error_code error;
    if (folder.empty() || fs::is_directory(folder, error)) return {};
    fs::path opened;
    try {
        opened = output_paths::opened_path(folder.string(), "the folder");
    } catch (const std::exception&) {
        // A loop of links or a name too long: the system gives its reason.
        fs::create_directories(folder, error);
        if (error) failed = folder;
        return error;
    }
    // The path as opened holds no link: what is missing below the nearest
    // folder that is there is made one folder at a time.
    const fs::path there = output_paths::nearest_existing(opened);
    if (there == opened) {
        // A file where the folder would be.
        if (fs::is_directory(fs::status(there, error))) return {};
        failed = there;
        return std::make_error_code(std::errc::not_a_directory);
    }
    fs::path at = there;
    for (const fs::path& part : opened.lexically_relative(there)) {
        if (part.empty() || part == ".") continue;
        at /= part;
        if (::mkdir(at.c_str(), 0777) == 0) continue;
        const int reason = errno;
        if (reason == EEXIST && fs::is_directory(at, error)) continue;  // made meanwhile
        failed = at;
        return {reason == EEXIST ? ENOTDIR : reason, std::generic_category()};
    }
    return {};
}
