#pragma once
// Making the folder a file of the run is written in, where the run opens it.

#include <filesystem>
#include <functional>
#include <system_error>

// Walks the absolute path `absolute` as the system takes it, part by part:
// "." skipped, ".." to the folder above the one reached, and each symbolic
// link replaced by its target where it stands, also one whose target is not
// there. `step` is called with each part reached that is not a link, its
// status and the error of asking for it (not_found for a part that is not
// there, with its error); it may make that part. The walk ends at the first
// error `step` returns, or ELOOP after more links than the system follows (a
// loop, or a chain too long); `at` is then the part it ended at, else the
// path the walk reached.
using PathStep = std::function<std::error_code(const std::filesystem::path& part, std::filesystem::file_status status,
                                               const std::error_code& status_error)>;
std::error_code walk_path(const std::filesystem::path& absolute, const PathStep& step, std::filesystem::path& at);

// The symbolic links the system follows in one path before it gives up
// ("Too many levels of symbolic links").
inline constexpr int kMostLinks = 40;

// Makes `folder` and the missing folders above it, as the system takes the
// path: each symbolic link followed where it stands, also one whose target
// does not exist yet (its target is made, as writing a file through such a
// link creates the file), and a missing folder before a ".." made too (the
// system looks it up). An existing folder is left as it is. Returns the
// system's reason when a folder cannot be made, with that folder (absolute)
// in `failed`; a file where a folder would be is "Not a directory".
std::error_code make_folders(const std::filesystem::path& folder, std::filesystem::path& failed);
