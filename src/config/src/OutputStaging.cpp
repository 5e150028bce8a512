#include "config/OutputStaging.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace {

// Numbers the temporaries of this process; with its id they name no file of
// another output or of an earlier run (a name that exists anyway is skipped).
std::atomic<unsigned long> g_next{1};

// `output` with its symbolic links followed, also a last one whose target does
// not exist yet (the encoder would create that target through it). A loop of
// links is given back as it stands.
fs::path followLinks(const fs::path& output)
{
    fs::path at = output;
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(at, error))) return at;
        const fs::path target = fs::read_symlink(at, error);
        if (error) return at;
        at = target.is_absolute() ? target : at.parent_path() / target;
    }
    return output;
}

// Whether `target` can be replaced by a renamed file: it is a regular file or
// nothing at all.
bool replaceable(const fs::path& target)
{
    std::error_code error;
    const fs::file_status status = fs::symlink_status(target, error);
    return status.type() == fs::file_type::not_found || status.type() == fs::file_type::regular;
}

fs::path temporaryBeside(const fs::path& target)
{
    const std::string name = target.filename().string();
    const std::string extension = target.extension().string();
    for (;;) {
        const fs::path candidate =
            target.parent_path() / ("." + name + ".unfinished-" + std::to_string(::getpid()) + "-" +
                                    std::to_string(g_next.fetch_add(1)) + extension);
        std::error_code error;
        if (fs::symlink_status(candidate, error).type() == fs::file_type::not_found) return candidate;
    }
}

}  // namespace

OutputStaging::~OutputStaging()
{
    try {
        discard();
    } catch (...) {
        // Removal reports nothing; a lock that fails leaves the files.
    }
}

std::string OutputStaging::open(const std::string& output)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    if (committed_ || discarded_ || output.empty() || output == "-") return output;
    for (const Staged& staged : staged_) {
        // Written again before the commit (a snapshot event twice): a new file
        // in the same temporary.
        if (staged.output == output) return staged.temporary;
    }
    const fs::path target = followLinks(output);
    if (!replaceable(target)) return output;
    Staged staged{output, target.string(), temporaryBeside(target).string()};
    staged_.push_back(staged);
    return staged.temporary;
}

std::string OutputStaging::location(const std::string& output) const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    for (const Staged& staged : staged_) {
        if (staged.output == output) return staged.temporary;
    }
    return output;
}

void OutputStaging::commit()
{
    std::string failures;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (discarded_) return;
        committed_ = true;
        std::vector<Staged> waiting;
        for (const Staged& staged : staged_) {
            std::error_code error;
            if (fs::symlink_status(staged.temporary, error).type() == fs::file_type::not_found) {
                waiting.push_back(staged);
                continue;
            }
            if (std::rename(staged.temporary.c_str(), staged.target.c_str()) == 0) continue;
            const int reason = errno;
            if (!failures.empty()) failures += "; ";
            failures += "The output " + staged.output + " could not be replaced by the new file (" +
                        std::strerror(reason) + "); what the run wrote to it is kept in " + staged.temporary;
        }
        staged_ = std::move(waiting);
    }
    if (!failures.empty()) throw std::runtime_error(failures);
}

void OutputStaging::discard()
{
    const std::lock_guard<std::mutex> lock(mutex_);
    if (committed_ || discarded_) return;
    discarded_ = true;
    for (const Staged& staged : staged_) {
        std::error_code error;
        const fs::file_type type = fs::symlink_status(staged.temporary, error).type();
        if (type != fs::file_type::not_found && type != fs::file_type::directory) fs::remove(staged.temporary, error);
    }
    staged_.clear();
}

bool OutputStaging::committed() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return committed_;
}

void OutputStaging::firstFrameOut()
{
    const std::lock_guard<std::mutex> lock(mutex_);
    first_frame_out_ = true;
}

bool OutputStaging::isFirstFrameOut() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return first_frame_out_;
}
