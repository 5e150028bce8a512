#include "config/output_folders.h"

#include <sys/stat.h>

#include <cerrno>
#include <deque>

namespace fs = std::filesystem;

namespace {

std::error_code system_error(int reason) { return {reason, std::generic_category()}; }

}  // namespace

std::error_code walk_path(const fs::path& absolute, const PathStep& step, fs::path& at)
{
    const fs::path relative = absolute.relative_path();
    std::deque<fs::path> rest(relative.begin(), relative.end());
    fs::path folder = absolute.root_path();  // reached, and no link
    int links = 0;
    while (!rest.empty()) {
        const fs::path part = rest.front();
        rest.pop_front();
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            folder = folder.parent_path();
            continue;
        }
        at = folder / part;
        std::error_code error;
        const fs::file_status status = fs::symlink_status(at, error);
        if (fs::is_symlink(status)) {
            if (++links > kMostLinks) return system_error(ELOOP);
            const fs::path target = fs::read_symlink(at, error);
            if (error) return error;
            // A relative target from the folder that holds the link.
            if (target.is_absolute()) folder = target.root_path();
            const fs::path target_rest = target.relative_path();
            rest.insert(rest.begin(), target_rest.begin(), target_rest.end());
            continue;
        }
        if (const std::error_code stopped = step(at, status, error)) return stopped;
        folder = at;
    }
    at = folder;
    return {};
}

std::error_code make_folders(const fs::path& folder, fs::path& failed)
{
    std::error_code error;
    if (folder.empty() || fs::is_directory(folder, error)) return {};
    const fs::path absolute = fs::absolute(folder, error);
    if (error) {
        failed = folder;
        return error;
    }
    // Each missing folder is made where the walk has got to: a folder named
    // before a ".." is made too, as the system looks it up, and a link is
    // followed to its target.
    fs::path at;
    error = walk_path(
        absolute,
        [](const fs::path& next, fs::file_status status, const std::error_code& error) -> std::error_code {
            if (status.type() == fs::file_type::not_found) {
                if (::mkdir(next.c_str(), 0777) == 0) return {};
                const int reason = errno;
                std::error_code ignored;
                // Made meanwhile, or a file made there meanwhile.
                if (reason == EEXIST && fs::is_directory(next, ignored)) return {};
                return system_error(reason == EEXIST ? ENOTDIR : reason);
            }
            if (error) return error;
            return fs::is_directory(status) ? std::error_code() : system_error(ENOTDIR);
        },
        at);
    if (error) failed = at;
    return error;
}
