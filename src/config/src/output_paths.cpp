/*
 * Checks the paths of the files a run will write before it writes them, throwing InvalidValue that
 * names the setting's key. opened_path first refuses any name over kLongestName, then resolves the
 * path with walk_path, using a step that checks nothing. refuse_long_path takes that resolved
 * path, and the path as written, and measures both against the PATH_MAX found at the nearest
 * existing folder. refuse_unwritable_folder checks that the nearest existing folder is a folder
 * this process may write.
 */
#include "output_paths.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include <fmt/format.h>

#include "config/output_folders.h"
#include "config/yaml_file.h"

namespace output_paths {

namespace fs = std::filesystem;

namespace {

// PATH_MAX of Linux, its closing NUL counted.
constexpr std::size_t kLongestPath = 4096;

}  // namespace

void refuse_long_names(const std::string& path, const std::string& key)
{
    // Iterating a path yields the root "/" and then each name, so "out/<256 bytes>" throws on its
    // second part.
    for (const fs::path& part : fs::path(path)) {
        const std::size_t bytes = part.native().size();
        if (bytes > kLongestName)
            throw InvalidValue(fmt::format("{} ('{}') holds a name of {} bytes, longer than the {} bytes a file "
                                           "system takes for a name; give a shorter name",
                                           key, path, bytes, kLongestName));
    }
}

fs::path opened_path(const std::string& path, const std::string& key)
{
    refuse_long_names(path, key);
    std::error_code error;
    const fs::path absolute = fs::absolute(path, error);
    // Without a working directory, the path is only tidied: "a/./b/../c" becomes "a/c".
    if (error) return fs::path(path).lexically_normal();
    fs::path at;
    // A part that cannot be asked for (a name too long) is taken as it stands.
    error = walk_path(
        absolute, [](const fs::path&, fs::file_status, const std::error_code&) { return std::error_code(); }, at);
    // walk_path builds its error in the generic category, so an ELOOP from it compares equal here;
    // `at` holds the link where the walk stopped.
    if (error == std::errc::too_many_symbolic_link_levels)
        throw InvalidValue(fmt::format("{} ('{}') leads through more than {} symbolic links (a loop, or a chain "
                                       "too long) at {}: the system cannot open it",
                                       key, path, kMostLinks, at.string()));
    // A link that could not be read (gone meanwhile): the path as written.
    if (error) return absolute.lexically_normal();
    // After a clean walk, `at` is the folder reached with every link resolved.
    return at;
}

fs::path nearest_existing(const fs::path& path)
{
    fs::path at = path;
    std::error_code error;
    while (!at.empty() && at.has_relative_path() && !fs::exists(fs::symlink_status(at, error))) at = at.parent_path();
    return at;
}

std::size_t path_limit(const fs::path& path)
{
    const fs::path folder = nearest_existing(path);
    // When nothing of a relative path exists, the working directory is asked.
    const long limit = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_PATH_MAX);
    // Clamped to kLongestPath: 1024 stays 1024, 8192 becomes 4096, and -1 (no limit, or an error)
    // becomes 4096.
    return limit > 0 && static_cast<std::size_t>(limit) < kLongestPath ? static_cast<std::size_t>(limit)
                                                                         : kLongestPath;
}

void refuse_long_path(const fs::path& opened, const std::string& given, const std::string& key)
{
    const std::size_t limit = path_limit(opened);
    const auto refuse = [&](const fs::path& path, const char* as) {
        // limit counts the closing NUL, so with 4096 a path of 4095 bytes passes and one of 4096
        // is refused.
        if (path.native().size() < limit) return;
        throw InvalidValue(fmt::format("{} ('{}') is a path of {} bytes {} ({}), longer than the {} bytes the system "
                                       "takes for a path ({} with its closing NUL); give a shorter path",
                                       key, given, path.native().size(), as, path.string(), limit - 1, limit));
    };
    refuse(opened, "as the run opens it");
    // Written longer than the file's own path ("a/../b", "./b"): the run hands
    // it to the system as it is written.
    std::error_code error;
    const fs::path written = fs::absolute(given, error);
    // If the working directory cannot be had, the given text is measured as it stands.
    refuse(error ? fs::path(given) : written, "as it is written, against the working directory");
}

void refuse_unwritable_folder(const fs::path& folder, const std::string& subject, const std::string& consequence)
{
    const fs::path there = nearest_existing(folder);
    // A relative path with no existing folder above it is not checked.
    if (there.empty()) return;
    std::error_code error;
    // status follows links, so a link to a folder passes as a folder.
    if (!fs::is_directory(fs::status(there, error)))
        throw InvalidValue(fmt::format("{} lies under {}, which is a file, not a folder: {}", subject, there.string(),
                                       consequence));
    if (!writable(there))
        throw InvalidValue(fmt::format("{} cannot be written: the folder {} is not writable ({})", subject,
                                       there.string(), std::strerror(errno)));
}

// AT_EACCESS checks with the effective user and group rather than the real ones.
bool writable(const fs::path& path) { return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0; }

}  // namespace output_paths
