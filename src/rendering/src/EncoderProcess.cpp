#include "rendering/EncoderProcess.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>

#include <fmt/format.h>

extern char** environ;

namespace {

// The wait status of an encoder whose end could not be learnt.
constexpr int kUnknownStatus = -1;

// The longest line kept of the encoder's standard error.
constexpr std::size_t kMaxLine = 1000;

void closeIfOpen(int& fd)
{
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// A pipe whose two ends are close-on-exec and above the standard streams, so
// that only the ends handed over on purpose reach an encoder (no other
// encoder's input among them: its encoder would never see the end of it).
void makePipe(int ends[2])
{
    if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error(std::strerror(errno));
    for (int i = 0; i < 2; ++i) {
        if (ends[i] > STDERR_FILENO) continue;
        const int moved = ::fcntl(ends[i], F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        const int error = errno;
        ::close(ends[i]);
        ends[i] = moved;
        if (moved < 0) {
            closeIfOpen(ends[1 - i]);
            throw std::runtime_error(std::strerror(error));
        }
    }
}

void writeAllIgnoringErrors(int fd, const char* data, std::size_t bytes)
{
    while (bytes > 0) {
        const ssize_t n = ::write(fd, data, bytes);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data += n;
        bytes -= static_cast<std::size_t>(n);
    }
}

using Clock = std::chrono::steady_clock;

int millisecondsUntil(Clock::time_point t)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(t - Clock::now()).count();
    return static_cast<int>(std::max<long long>(0, left));
}

// A process of group `group` that has not ended (a zombie has: it holds no
// file open any more), or 0 when none is left. Read from /proc: the group's
// leader, while it is not waited for, keeps the group's id from naming any
// other group, and a zombie still counts as a member for kill(2).
pid_t liveMemberOf(pid_t group)
{
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return 0;
    pid_t found = 0;
    while (const dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0') continue;
        std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
        // "<pid> (<name>) <state> <parent> <group> ...": the name may hold
        // anything, a line end too.
        const std::string line{std::istreambuf_iterator<char>(stat), std::istreambuf_iterator<char>()};
        const std::size_t paren = line.rfind(')');
        if (paren == std::string::npos) continue;
        char state = 0;
        long parent = 0;
        long member_of = 0;
        if (std::sscanf(line.c_str() + paren + 1, " %c %ld %ld", &state, &parent, &member_of) != 3) continue;
        if (member_of == group && state != 'Z' && state != 'X') {
            found = static_cast<pid_t>(pid);
            break;
        }
    }
    ::closedir(proc);
    return found;
}

// Waits until `until` at most for every process of group `group` to end;
// returns one still there then, or 0.
pid_t waitForGroup(pid_t group, Clock::time_point until)
{
    for (;;) {
        const pid_t live = liveMemberOf(group);
        if (live == 0 || Clock::now() >= until) return live;
        ::usleep(5000);
    }
}

}  // namespace

// The last line of the encoder's standard error, filled by the reader thread.
// ffmpeg ends its progress lines with a carriage return: both ends count.
struct EncoderProcess::ErrorTail {
    void add(const char* data, std::size_t bytes)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        for (std::size_t i = 0; i < bytes; ++i) {
            const char c = data[i];
            if (c == '\n' || c == '\r') {
                if (!partial.empty()) last = std::exchange(partial, std::string());
            } else if (partial.size() < kMaxLine) {
                partial += c;
            }
        }
    }
    std::string line() const
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return partial.empty() ? last : partial;
    }

    mutable std::mutex mutex;
    std::string partial;  // the line being written
    std::string last;     // the last whole line that was not empty
};

namespace {

// Forwards the encoder's standard error to the process's until the encoder
// and everything it started have closed it, or until the run closes the other
// end of `stop`; then takes what is left in the pipe without waiting for more.
// Owns both descriptors.
void forwardErrors(int from, int stop, const std::shared_ptr<EncoderProcess::ErrorTail>& tail)
{
    char buffer[4096];
    pollfd fds[2] = {{from, POLLIN, 0}, {stop, POLLIN, 0}};
    bool stopping = false;
    int reads_left = 64;  // once stopping: what an encoder still writing gets
    for (;;) {
        if (!stopping) {
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                break;
            }
            if (fds[0].revents == 0 && fds[1].revents != 0) {
                stopping = true;
                ::fcntl(from, F_SETFL, ::fcntl(from, F_GETFL) | O_NONBLOCK);
                continue;
            }
        } else if (reads_left-- == 0) {
            break;
        }
        const ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // the end, or (stopping) nothing left
        tail->add(buffer, static_cast<std::size_t>(n));
        writeAllIgnoringErrors(STDERR_FILENO, buffer, static_cast<std::size_t>(n));
    }
    ::close(from);
    ::close(stop);
}

}  // namespace

EncoderProcess::EncoderProcess(const std::string& command) : tail_(std::make_shared<ErrorTail>())
{
    int in[2] = {-1, -1};
    int err[2] = {-1, -1};
    int stop[2] = {-1, -1};
    const auto closeAll = [&] {
        for (int* ends : {in, err, stop}) {
            closeIfOpen(ends[0]);
            closeIfOpen(ends[1]);
        }
    };
    try {
        makePipe(in);
        makePipe(err);
        makePipe(stop);
    } catch (...) {
        closeAll();
        throw;
    }

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    // A process group of its own: the terminal's Ctrl-C does not reach it.
    posix_spawnattr_setpgroup(&attributes, 0);
    // SIGPIPE and SIGXFSZ as a program expects them (the run ignores both).
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGXFSZ);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    char shell[] = "/bin/sh";
    char name[] = "sh";
    char dash_c[] = "-c";
    std::string text = command;
    char* argv[] = {name, dash_c, text.data(), nullptr};
    const int error = ::posix_spawn(&pid_, shell, &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        closeAll();
        throw std::runtime_error(std::strerror(error));
    }
    closeIfOpen(in[0]);
    closeIfOpen(err[1]);
    // The run's end of the pipe alone (the encoder's end stays blocking): a
    // write to a full pipe returns at once, so that write() can wait for room
    // in steps.
    ::fcntl(in[1], F_SETFL, ::fcntl(in[1], F_GETFL) | O_NONBLOCK);
    input_ = in[1];
    stop_ = stop[1];
    try {
        reader_ = std::thread(forwardErrors, err[0], stop[0], tail_);
    } catch (...) {
        ::close(err[0]);
        ::close(stop[0]);
        close();
        throw;
    }
}

EncoderProcess::~EncoderProcess() { close(); }

EncoderProcess::Write EncoderProcess::write(const void* data, std::size_t bytes, int limit_ms,
                                            const std::function<bool()>& stop)
{
    const Clock::time_point start = Clock::now();
    const Clock::time_point limit =
        limit_ms == kNoLimit ? Clock::time_point::max() : start + std::chrono::milliseconds(limit_ms);
    Clock::time_point next_ask = start + std::chrono::milliseconds(kStopPollMs);
    const char* at = static_cast<const char*>(data);
    while (bytes > 0) {
        // The pipe does not block (see the constructor): a full one says EAGAIN.
        const ssize_t n = ::write(input_, at, bytes);
        if (n > 0) {
            at += n;
            bytes -= static_cast<std::size_t>(n);
            written_ += static_cast<std::uint64_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) {
            write_error_ = errno;
            return Write::Failed;
        }
        const Clock::time_point now = Clock::now();
        if (now >= limit) return Write::TimedOut;
        if (stop && now >= next_ask) {
            if (stop()) return Write::Stopped;
            next_ask = now + std::chrono::milliseconds(kStopPollMs);
        }
        // Until there is room, or the next question or the limit is due. A
        // reader that is gone wakes the poll too: the next write fails.
        const Clock::time_point until = std::min(limit, stop ? next_ask : Clock::time_point::max());
        pollfd room{input_, POLLOUT, 0};
        ::poll(&room, 1, until == Clock::time_point::max() ? -1 : millisecondsUntil(until));
    }
    return Write::Done;
}

EncoderProcess::Wait EncoderProcess::waitUntilRead(int limit_ms, const std::function<bool()>& stop)
{
    const Clock::time_point start = Clock::now();
    Clock::time_point next_ask = start + std::chrono::milliseconds(kStopPollMs);
    for (;;) {
        if (bytesRead() == written_) return Wait::Read;
        // A pipe whose reader is gone reports an error to its writer.
        pollfd end{input_, 0, 0};
        if (input_ < 0 || ::poll(&end, 1, 0) < 0 || (end.revents & POLLERR) != 0) return Wait::Closed;
        const Clock::time_point now = Clock::now();
        if (now - start >= std::chrono::milliseconds(limit_ms)) return Wait::TimedOut;
        if (stop && now >= next_ask) {
            if (stop()) return Wait::Stopped;
            next_ask = now + std::chrono::milliseconds(kStopPollMs);
        }
        ::usleep(1000);
    }
}

std::uint64_t EncoderProcess::bytesRead() const
{
    if (closed_) return read_when_closed_;
    int unread = 0;
    // The pipe's count is the same from either end, also once the reader is gone.
    if (input_ < 0 || ::ioctl(input_, FIONREAD, &unread) != 0 || unread < 0) return 0;
    return written_ - std::min<std::uint64_t>(written_, static_cast<std::uint64_t>(unread));
}

// After terminate(), the rest of end(): a terminated encoder is not left to
// finish.
int EncoderProcess::close(const std::function<bool()>& stop) { return finish(terminated_, stop); }

void EncoderProcess::terminate()
{
    if (closed_ || terminated_) return;
    signalGroup();
}

void EncoderProcess::signalGroup()
{
    terminated_ = true;
    terminated_at_ = Clock::now();
    // The group is the encoder's own (see the constructor), and its leader is
    // not waited for yet, so its id names no other group until it is.
    if (pid_ > 0) ::kill(-pid_, SIGTERM);
}

int EncoderProcess::end()
{
    terminate();
    return finish(true, {});
}

int EncoderProcess::reapGroup()
{
    // Until no process of the group is left: the shell may have started the
    // encoder as a child of its own, which may make its file after the shell
    // has ended.
    if (waitForGroup(pid_, terminated_at_ + std::chrono::milliseconds(kEndGraceMs)) != 0) {
        ::kill(-pid_, SIGKILL);
        lingering_ = waitForGroup(pid_, Clock::now() + std::chrono::milliseconds(kKilledWaitMs));
    }
    // With a process left (stuck in the kernel), the leader is not waited
    // for should it be that one: how it ended stays unknown.
    int status = 0;
    pid_t waited;
    do {
        waited = ::waitpid(pid_, &status, lingering_ != 0 ? WNOHANG : 0);
    } while (waited < 0 && errno == EINTR);
    return waited == pid_ ? status : kUnknownStatus;
}

int EncoderProcess::finish(bool terminated, const std::function<bool()>& stop)
{
    if (closed_) return status_;
    read_when_closed_ = bytesRead();
    closed_ = true;
    closeIfOpen(input_);
    status_ = kUnknownStatus;
    if (pid_ > 0 && terminated) {
        status_ = reapGroup();
    } else if (pid_ > 0) {
        // The encoder finishes its file in its own time, unless `stop` says
        // the run can wait no longer; without `stop` the wait blocks.
        Clock::time_point next_ask = Clock::now();
        for (;;) {
            int status = 0;
            const pid_t waited = ::waitpid(pid_, &status, stop ? WNOHANG : 0);
            if (waited == pid_) {
                status_ = status;
                break;
            }
            if (waited < 0 && errno != EINTR) break;
            if (!stop) continue;
            const Clock::time_point now = Clock::now();
            if (now >= next_ask) {
                if (stop()) {
                    ended_after_stop_ = true;
                    signalGroup();
                    status_ = reapGroup();
                    break;
                }
                next_ask = now + std::chrono::milliseconds(kStopPollMs);
            }
            ::usleep(2000);
        }
    }
    // Whatever the encoder wrote before it ended is in the pipe now.
    closeIfOpen(stop_);
    if (reader_.joinable()) reader_.join();
    return status_;
}

std::string EncoderProcess::describeEnd(int status)
{
    if (status == kUnknownStatus) return "ended; how is not known";
    const auto killedBy = [](int signal) {
        const char* name = ::strsignal(signal);
        return fmt::format("was killed by signal {} ({})", signal, name != nullptr ? name : "unknown");
    };
    if (WIFEXITED(status)) {
        // The shell's report of the command it ran being killed.
        const int code = WEXITSTATUS(status);
        if (code > 128 && code - 128 < NSIG) return killedBy(code - 128);
        return fmt::format("exited with status {}", code);
    }
    if (WIFSIGNALED(status)) return killedBy(WTERMSIG(status));
    return fmt::format("ended with the wait status {}", status);
}

bool EncoderProcess::endedWell(int status)
{
    return status != kUnknownStatus && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string EncoderProcess::lastErrorLine() const { return tail_->line(); }
