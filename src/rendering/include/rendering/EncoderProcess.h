#pragma once
// One encoder of a headless run: `/bin/sh -c <command>` started with a pipe
// as its standard input, in a process group of its own, so that a terminal's
// Ctrl-C (sent to the foreground process group) reaches the run alone and the
// run closes the encoder in order.
//
// The encoder ends with its standard input: close() (and the destructor)
// close the pipe and wait for the encoder to finish its file. When the
// process ends in any other way (killed, crashed), the system closes the pipe
// and the encoder gets the same end of input, so it finishes the frames it
// received and exits instead of being killed half-way through its file.
//
// The encoder's standard error goes through a pipe that a thread of the run
// reads at once (so a full pipe never blocks the encoder) and forwards to the
// process's standard error; the last line it wrote is kept for error messages.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

class EncoderProcess {
public:
    // Starts the command. Throws std::runtime_error "<reason>" (strerror of the
    // failing call) when a pipe or the process cannot be made.
    explicit EncoderProcess(const std::string& command);
    // close(), once.
    ~EncoderProcess();
    EncoderProcess(const EncoderProcess&) = delete;
    EncoderProcess& operator=(const EncoderProcess&) = delete;

    enum class Write { Done, Failed, TimedOut, Stopped };
    // Writes all `bytes` to the encoder's standard input (Done), going on
    // after a signal interrupts the write. While the pipe is full the write
    // waits for room, asking `stop` every kStopPollMs, and ends with part of
    // the bytes written when `stop` returns true (Stopped) or when it has
    // taken `limit_ms` milliseconds in all (TimedOut; kNoLimit: never). Failed
    // when a write fails: writeError() is its errno (EPIPE once the encoder
    // has closed its input). Needs SIGPIPE ignored.
    Write write(const void* data, std::size_t bytes, int limit_ms = kNoLimit, const std::function<bool()>& stop = {});
    static constexpr int kNoLimit = -1;
    int writeError() const { return write_error_; }

    // Closes the encoder's standard input and waits for it to end; returns its
    // wait status. Later calls return the same status. While it waits, `stop`
    // is asked every kStopPollMs; should it return true, the encoder is ended
    // as end() ends it (endedAfterStop() tells), so that an encoder which does
    // not end with its input cannot hold a run that is being stopped.
    int close(const std::function<bool()>& stop = {});
    bool endedAfterStop() const { return ended_after_stop_; }
    // close(), but the encoder is not left to finish its file (for an encoder
    // whose file the run throws away): its process group is sent SIGTERM, and
    // SIGKILL when a process of it is still there kEndGraceMs after the
    // SIGTERM; returns once no process of the group is left (not only the
    // shell: what it started may still be making its file), or, should one
    // outlive SIGKILL by kKilledWaitMs (a process stuck in the kernel), once
    // that wait has passed: lingering() names that process.
    int end();
    // The SIGTERM of end() alone, at once (so that the graces of several
    // encoders run together); end() or close() then does the rest of end().
    void terminate();
    static constexpr int kEndGraceMs = 1000;
    static constexpr int kKilledWaitMs = 2000;
    // A process of the encoder's group that end() left running, or 0.
    pid_t lingering() const { return lingering_; }

    // "exited with status <n>" or "was killed by signal <n> (<name>)". The
    // shell that runs the command reports a command killed by signal n as the
    // exit status 128 + n: that status is told as the signal too.
    static std::string describeEnd(int status);
    // Whether a wait status is an exit with status 0.
    static bool endedWell(int status);

    enum class Wait { Read, Closed, TimedOut, Stopped };
    // Waits until the encoder has read everything written to it (Read), it
    // has closed its input (Closed), `limit_ms` milliseconds have passed
    // (TimedOut), or `stop`, asked every kStopPollMs while it waits, returns
    // true (Stopped).
    Wait waitUntilRead(int limit_ms, const std::function<bool()>& stop = {});
    static constexpr int kStopPollMs = 100;

    // How many bytes of its input the encoder has read: those written minus
    // those still in the pipe. After close(), what it had read when the run
    // closed its input.
    std::uint64_t bytesRead() const;

    // The last line the encoder wrote to its standard error so far (without
    // the line end), or "" when it wrote none.
    std::string lastErrorLine() const;

    pid_t pid() const { return pid_; }

    // The end of the standard error that lastErrorLine() returns.
    struct ErrorTail;

private:
    // close(), or after terminate() the rest of end().
    int finish(bool terminated, const std::function<bool()>& stop);
    // The SIGTERM of terminate(), also once the input is closed.
    void signalGroup();
    // After signalGroup(): SIGKILL once kEndGraceMs have passed with a process
    // of the group left, and the wait until none is; returns the leader's
    // wait status, or kUnknownStatus should a process outlive SIGKILL.
    int reapGroup();

    pid_t pid_ = -1;
    int input_ = -1;
    int stop_ = -1;  // write end of the pipe that tells the reader to stop
    int status_ = 0;
    bool closed_ = false;
    bool terminated_ = false;
    bool ended_after_stop_ = false;
    std::chrono::steady_clock::time_point terminated_at_;
    std::uint64_t written_ = 0;
    std::uint64_t read_when_closed_ = 0;
    int write_error_ = 0;
    pid_t lingering_ = 0;
    std::shared_ptr<ErrorTail> tail_;
    std::thread reader_;
};
