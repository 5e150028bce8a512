#pragma once
// Making the folder a file of the run is written in, where the run opens it.

#include <filesystem>
#include <system_error>

// Makes `folder` and the missing folders above it, as the system takes the
// path: each symbolic link followed where it stands, also one whose target
// does not exist yet (its target is made, as writing a file through such a
// link creates the file), and a missing folder before a ".." made too (the
// system looks it up). An existing folder is left as it is. Returns the
// system's reason when a folder cannot be made, with that folder (absolute)
// in `failed`; a file where a folder would be is "Not a directory".
std::error_code make_folders(const std::filesystem::path& folder, std::filesystem::path& failed);
