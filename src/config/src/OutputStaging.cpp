#include "config/OutputStaging.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "config/output_folders.h"

namespace fs = std::filesystem;

namespace {

// Numbers the temporaries of this process; with its id they name no file of
// another output or of an earlier run (a name that exists anyway is skipped).
std::atomic<unsigned long> g_next{1};

// `output` with its symbolic links followed, also a last one whose target does
// not exist yet (the encoder would create that target through it). A path
// through more links than the system follows (a loop, or a chain too long) is
// given back as it stands.
fs::path followLinks(const fs::path& output)
{
    fs::path at = output;
    for (int hops = 0;; ++hops) {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(at, error))) return at;
        if (hops == 40) break;  // as many as the system follows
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

// The most bytes a file name may have in `folder` (255 where the system does
// not say, and never more).
std::size_t nameLimit(const fs::path& folder)
{
    const long limit = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    return limit > 0 && limit < 255 ? static_cast<std::size_t>(limit) : 255;
}

// `text` cut to at most `bytes` bytes, not inside a UTF-8 sequence.
std::string cutTo(const std::string& text, std::size_t bytes)
{
    if (text.size() <= bytes) return text;
    std::size_t end = bytes;
    std::size_t lead = end;
    while (lead > 0 && end - lead < 4 && (static_cast<unsigned char>(text[lead - 1]) & 0xC0) == 0x80) --lead;
    if (lead > 0) {
        const auto first = static_cast<unsigned char>(text[lead - 1]);
        const std::size_t length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
        if (end - (lead - 1) < length) end = lead - 1;
    }
    return text.substr(0, end);
}

// A whole number of digits without a leading zero, or -1.
long wholeNumber(const std::string& digits)
{
    if (digits.empty() || digits.size() > 18 || digits[0] == '0') return -1;
    for (char c : digits)
        if (c < '0' || c > '9') return -1;
    return std::stol(digits);
}

// Whether the process `pid` is known to have ended: the system says there is
// no such process (one it may not signal still runs).
bool processEnded(long pid)
{
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max() || pid == static_cast<long>(::getpid())) return false;
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// Removes the temporaries of `target` that a run killed before its commit
// left beside it: regular files named exactly as a temporary of that target,
// whose process no longer runs. One line for each removed.
std::vector<std::string> removeLeftTemporaries(const fs::path& target, const std::string& what)
{
    std::vector<std::string> notes;
    const fs::path folder = target.parent_path();
    const std::string name = target.filename().string();
    const std::string extension = target.extension().string();
    const std::size_t limit = nameLimit(folder);
    std::error_code error;
    fs::directory_iterator entries(folder.empty() ? fs::path(".") : folder, error);
    if (error) return notes;
    const std::string marker = ".unfinished-";
    for (const fs::directory_entry& entry : entries) {
        const std::string found = entry.path().filename().string();
        if (found.size() < 2 || found[0] != '.') continue;
        const std::size_t at = found.rfind(marker);
        if (at == std::string::npos) continue;
        const std::string numbers = found.substr(at + marker.size());
        const std::size_t dash = numbers.find('-');
        if (dash == std::string::npos) continue;
        std::size_t digits_end = dash + 1;
        while (digits_end < numbers.size() && numbers[digits_end] >= '0' && numbers[digits_end] <= '9') ++digits_end;
        const long pid = wholeNumber(numbers.substr(0, dash));
        const long n = wholeNumber(numbers.substr(dash + 1, digits_end - dash - 1));
        if (pid <= 0 || n <= 0) continue;
        if (OutputStaging::temporaryName(name, extension, pid, static_cast<unsigned long>(n), limit) != found) continue;
        std::error_code status_error;
        if (!fs::is_regular_file(fs::symlink_status(entry.path(), status_error)) || status_error) continue;
        if (!processEnded(pid)) continue;
        std::error_code removal;
        if (!fs::remove(entry.path(), removal) || removal) continue;
        // Named as the output is: beside it, relative where it is.
        notes.push_back(fmt::format("Removed {}, a temporary of {} left by process {}, which no longer runs (a run "
                                    "that was killed before its commit)",
                                    (folder / found).string(), what, pid));
    }
    return notes;
}

// `what` (an output as messages name it) at the start of a sentence.
std::string startOfSentence(std::string what)
{
    if (what.starts_with("the ")) what[0] = 'T';
    return what;
}

// A name for a new temporary beside `target`, that no file has.
fs::path temporaryBeside(const fs::path& target, const std::string& what)
{
    const std::string name = target.filename().string();
    const std::string extension = target.extension().string();
    const std::size_t limit = nameLimit(target.parent_path());
    // A name that exists is skipped; as many as this are not left behind by
    // anything but a fault.
    constexpr int kTries = 1000;
    for (int tries = 0; tries < kTries; ++tries) {
        const fs::path candidate =
            target.parent_path() /
            OutputStaging::temporaryName(name, extension, static_cast<long>(::getpid()), g_next.fetch_add(1), limit);
        struct stat info {};
        if (::lstat(candidate.c_str(), &info) == 0) continue;
        const int reason = errno;
        // ENOTDIR: the folder is a file; the writer says so, naming the output.
        if (reason == ENOENT || reason == ENOTDIR) return candidate;
        throw std::runtime_error(fmt::format("{} cannot be written: looking up its temporary name {} failed: {}",
                                             startOfSentence(what), candidate.string(), std::strerror(reason)));
    }
    throw std::runtime_error(fmt::format("{} cannot be written: {} temporary names beside it were tried, and each "
                                         "is taken by a file",
                                         startOfSentence(what), kTries));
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

std::string OutputStaging::temporaryName(const std::string& name, const std::string& extension, long pid,
                                         unsigned long n, std::size_t limit)
{
    const std::string tail = ".unfinished-" + std::to_string(pid) + "-" + std::to_string(n);
    // An extension that leaves no byte of the name is dropped.
    const std::string kept = 1 + cutTo(name, 1).size() + tail.size() + extension.size() <= limit ? extension : "";
    const std::size_t room = limit > 1 + tail.size() + kept.size() ? limit - 1 - tail.size() - kept.size() : 0;
    std::string temporary(1, '.');
    temporary += cutTo(name, room);
    temporary += tail;
    temporary += kept;
    return temporary;
}

std::size_t OutputStaging::longestTemporaryPath(const std::string& file)
{
    const fs::path path(file);
    const std::string name = path.filename().string();
    const std::string extension = path.extension().string();
    const std::string tail = ".unfinished-" + std::to_string(std::numeric_limits<pid_t>::max()) + "-" +
                             std::to_string(std::numeric_limits<unsigned long>::max());
    // A name cut to fit is no longer than the limit.
    const std::size_t limit = nameLimit(path.parent_path());
    const std::size_t longest = std::min(limit, 1 + name.size() + tail.size() + extension.size());
    return (path.parent_path() / "x").native().size() - 1 + longest;
}

std::string OutputStaging::fileOf(const std::string& output) { return followLinks(output).string(); }

void OutputStaging::onNote(std::function<void(const std::string&)> note)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    note_ = std::move(note);
}

std::string OutputStaging::open(const std::string& output, const std::string& what)
{
    std::vector<std::string> notes;
    std::function<void(const std::string&)> note;
    std::string file;
    std::exception_ptr failure;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        try {
            file = openLocked(output, what.empty() ? "the output '" + output + "'" : what, notes);
        } catch (...) {
            // Reported after what was removed before it.
            failure = std::current_exception();
        }
        note = note_;
    }
    if (note)
        for (const std::string& line : notes) note(line);
    if (failure) std::rethrow_exception(failure);
    return file;
}

std::string OutputStaging::openLocked(const std::string& output, const std::string& what,
                                      std::vector<std::string>& notes)
{
    if (output.empty() || output == "-") return output;
    for (const Staged& staged : staged_) {
        // Written again before the commit (a snapshot event twice): a new file
        // in the same temporary.
        if (!committed_ && !discarded_ && staged.output == output) return staged.temporary;
    }
    const fs::path target = followLinks(output);
    if (target != fs::path(output)) {
        // A link whose target's folder is missing: made, as an output's own
        // folder is (one that cannot be made is left for the writer's error).
        fs::path ignored;
        make_folders(target.parent_path(), ignored);
    }
    if (!replaceable(target)) return output;
    // Once for each file the run writes, also one first written after the
    // commit (a later snapshot).
    if (std::find(swept_.begin(), swept_.end(), target.string()) == swept_.end()) {
        swept_.push_back(target.string());
        notes = removeLeftTemporaries(target, what);
    }
    if (committed_ || discarded_) return output;
    Staged staged{output, what, target.string(), temporaryBeside(target, what).string()};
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
        if (stopped_) return;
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
            failures += startOfSentence(staged.what) + " could not be replaced by the new file (" +
                        std::strerror(reason) + "); what the run wrote to it is kept in " + staged.temporary;
        }
        staged_ = std::move(waiting);
    }
    if (!failures.empty()) throw std::runtime_error(failures);
}

void OutputStaging::stop()
{
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!committed_) stopped_ = true;
}

void OutputStaging::discard()
{
    const std::lock_guard<std::mutex> lock(mutex_);
    if (committed_ || discarded_) return;
    stopped_ = true;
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

bool OutputStaging::stopped() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return stopped_;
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
