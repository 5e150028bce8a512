#pragma once
// The paths of the files a run writes, as the load checks them: the path the
// run opens for a name it is given, and the limits the system sets on a name
// and on a whole path.

#include <cstddef>
#include <filesystem>
#include <string>

namespace output_paths {

// The most bytes one name in a path may have (a file's or a folder's).
inline constexpr std::size_t kLongestName = 255;

// Throws InvalidValue naming `key` when a name in `path` is longer than
// kLongestName.
void refuse_long_names(const std::string& path, const std::string& key);

// The path the run opens for `path`: absolute against the working directory,
// each symbolic link followed where it stands, also one whose target does not
// exist yet (writing through it creates the target), and "." and ".." taken
// as the system takes them. Throws InvalidValue naming `key` for a path that
// leads through more links than the system follows (a loop, or a chain too
// long), or that holds a name longer than a file name may be.
std::filesystem::path opened_path(const std::string& path, const std::string& key);

// The most bytes a path may have, its closing NUL counted (PATH_MAX), where
// `path` lies: as the system says for the nearest folder of it that is there,
// 4096 where it does not say, and never more.
std::size_t path_limit(const std::filesystem::path& path);

// Throws InvalidValue "<key> ('<given>') is a path of <n> bytes as the run
// opens it (<opened>), ..." when `opened` (the path the run opens for `given`)
// and its closing NUL do not fit in path_limit; so too for `given` made
// absolute against the working directory ("... as it is written, ...").
void refuse_long_path(const std::filesystem::path& opened, const std::string& given, const std::string& key);

// The nearest of `path` and the folders above it that is there (the root at
// the last; empty for a relative path none of whose folders is there).
std::filesystem::path nearest_existing(const std::filesystem::path& path);

// Throws InvalidValue when a file cannot be written in `folder`: the nearest
// of it and the folders above it that is there (as missing ones are made) is
// a file ("<subject> lies under <that>, which is a file, not a folder:
// <consequence>") or may not be written ("<subject> cannot be written: the
// folder <that> is not writable (<reason>)").
void refuse_unwritable_folder(const std::filesystem::path& folder, const std::string& subject,
                              const std::string& consequence);

// Whether this process may write `path` as its writers open it: by the
// effective user and its capabilities (root may write a file of any mode).
// errno holds the reason when it may not.
bool writable(const std::filesystem::path& path);

}  // namespace output_paths
