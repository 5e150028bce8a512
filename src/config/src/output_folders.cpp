#include "config/output_folders.h"

#include <sys/stat.h>

#include <cerrno>
#include <deque>

namespace fs = std::filesystem;

namespace {

// The symbolic links the system follows in one path before it gives up.
constexpr int kMostLinks = 40;

std::error_code system_error(int reason) { return {reason, std::generic_category()}; }

}  // namespace

std::error_code make_folders(const fs::path& folder, fs::path& failed)
{
    std::error_code error;
    if (folder.empty() || fs::is_directory(folder, error)) return {};
    const fs::path absolute = fs::absolute(folder, error);
    if (error) {
        failed = folder;
        return error;
    }
    // The path is walked as the system walks it, each missing folder made
    // where the walk has got to: a folder named before a ".." is made too,
    // as the system looks it up, and a link is followed to its target.
    const fs::path relative = absolute.relative_path();
    std::deque<fs::path> rest(relative.begin(), relative.end());
    fs::path at = absolute.root_path();
    int links = 0;
    while (!rest.empty()) {
        const fs::path part = rest.front();
        rest.pop_front();
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            at = at.parent_path();
            continue;
        }
        const fs::path next = at / part;
        const fs::file_status status = fs::symlink_status(next, error);
        if (fs::is_symlink(status)) {
            if (++links > kMostLinks) {
                failed = next;
                return system_error(ELOOP);
            }
            const fs::path target = fs::read_symlink(next, error);
            if (error) {
                failed = next;
                return error;
            }
            if (target.is_absolute()) at = target.root_path();
            const fs::path target_rest = target.relative_path();
            rest.insert(rest.begin(), target_rest.begin(), target_rest.end());
            continue;
        }
        if (status.type() == fs::file_type::not_found) {
            if (::mkdir(next.c_str(), 0777) != 0) {
                const int reason = errno;
                // Made meanwhile, or a file made there meanwhile.
                if (!(reason == EEXIST && fs::is_directory(next, error))) {
                    failed = next;
                    return system_error(reason == EEXIST ? ENOTDIR : reason);
                }
            }
        } else if (error) {
            failed = next;
            return error;
        } else if (!fs::is_directory(status)) {
            failed = next;
            return system_error(ENOTDIR);
        }
        at = next;
    }
    return {};
}
