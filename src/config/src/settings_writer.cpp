/*
 * Saves the runtime, memory, lattice and rendering settings as YAML. save builds a node from the
 * fields, turning enumerators into the reader's words, and replaceFile writes the text through a
 * scratch file renamed over the target.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>

#include <yaml-cpp/yaml.h>

#include "config/SettingsConfig.h"

namespace {

// The reverse maps hold no word for DIRECT and Experimental; write words that
// the readers map back to the same enumerators.
std::string renderer_word(renderProvider provider)
{
    if (provider == DIRECT) return "DIRECT";
    return renderer_reverse_map[provider];
}

std::string memory_mode_word(initMode mode)
{
    if (mode == Experimental) return "DeviceAsync";
    return reverse_precision_map[mode];
}

[[noreturn]] void refuseWrite(const std::string& path, int error)
{
    throw std::runtime_error("Cannot write the settings file " + path + ": " + std::strerror(error));
}

// Writes `text` into a new file beside `path` and renames it over `path`, so a
// write that fails (a full disk, a size limit) leaves the file that was there
// as it was. A symbolic link is followed: its target is replaced.
void replaceFile(const std::string& path, const std::string& text)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path target = path;
    if (fs::is_symlink(fs::symlink_status(target, ec))) {
        // The scratch file is made beside the link's final target, so the rename replaces the
        // target and leaves the link in place.
        target = fs::weakly_canonical(target, ec);
        if (ec) refuseWrite(path, ec.value());
    }

    // The process id and a shared counter keep scratch names apart across processes and across
    // concurrent saves in one process.
    static std::atomic<unsigned> serial{0};
    const std::string scratch =
        target.string() + ".saving-" + std::to_string(getpid()) + "-" + std::to_string(serial++);
    // O_EXCL makes the open fail on a leftover file of the same name rather than write into it.
    const int fd = open(scratch.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) refuseWrite(path, errno);
    auto fail = [&](int error) {
        close(fd);
        unlink(scratch.c_str());
        refuseWrite(path, error);
    };
    struct stat existing {};
    // The replaced file's permission bits are copied so the rename keeps its mode; a file new to
    // the folder gets 0666 less the umask.
    if (stat(target.c_str(), &existing) == 0 && fchmod(fd, existing.st_mode & 07777) != 0) fail(errno);
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            // A call cut short by a signal is retried, and a partial write goes on from `done`.
            if (errno == EINTR) continue;
            fail(errno);
        }
        done += static_cast<std::size_t>(n);
    }
    // close can report a write that failed late, so it is checked before the rename can replace
    // the old file.
    if (close(fd) != 0) {
        const int error = errno;
        unlink(scratch.c_str());
        refuseWrite(path, error);
    }
    // The rename stays within the target's folder, where POSIX makes it replace the old file in
    // one step.
    if (rename(scratch.c_str(), target.c_str()) != 0) {
        const int error = errno;
        unlink(scratch.c_str());
        refuseWrite(path, error);
    }
}

}  // namespace

void SettingsConfig::save(const std::string& path) const
{
    YAML::Node doc;
    doc["runtime"]["thread_config"]["x"] = sim_threads.x;
    doc["runtime"]["thread_config"]["y"] = sim_threads.y;
    doc["runtime"]["thread_config"]["z"] = sim_threads.z;
    doc["runtime"]["precision"]["DRAM"] = compute_precision_reverse_map[precision_modes[DRAMType]];
    doc["runtime"]["precision"]["register"] = compute_precision_reverse_map[precision_modes[RegisterType]];
    doc["runtime"]["precision"]["compute"] = compute_precision_reverse_map[precision_modes[ComputeType]];
    doc["memory"]["mode"] = memory_mode_word(mode);
    // buffer_types holds four entries in a fixed order: host fields, host distributions, device
    // fields, device distributions.
    doc["memory"]["buffers"]["host"]["fields"] = enum_reverse_map[buffer_types[0]];
    doc["memory"]["buffers"]["host"]["distributions"] = enum_reverse_map[buffer_types[1]];
    doc["memory"]["buffers"]["device"]["fields"] = enum_reverse_map[buffer_types[2]];
    doc["memory"]["buffers"]["device"]["distributions"] = enum_reverse_map[buffer_types[3]];
    doc["lattice"]["distributions"] = static_cast<long long>(n_dist);
    doc["lattice"]["fields"] = static_cast<long long>(n_fields);
    doc["runtime"]["rendering"]["renderer"] = renderer_word(contextProvider);

    YAML::Emitter out;
    out << doc;

    // A newline is appended after the emitter's text so the file ends with one.
    replaceFile(path, std::string(out.c_str()) + '\n');
}
