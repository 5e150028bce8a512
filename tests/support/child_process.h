#pragma once
// Running a piece of a test in a forked child process, for what must not touch
// the test process itself (lowered resource limits, ignored signals, a library
// shutdown).

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <string>

#include "error_of.h"

// How a child process that ran `body` ended, and what it wrote on stdout and stderr.
struct ChildOutcome {
    bool exited = false;
    int code = -1;
    int signal = 0;
    std::string output;
};

inline ChildOutcome runInChild(const std::function<int()>& body)
{
    ChildOutcome outcome;
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) {
        ADD_FAILURE() << "pipe failed";
        return outcome;
    }
    std::cout.flush();
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        ADD_FAILURE() << "fork failed";
        close(pipe_fds[0]);
        close(pipe_fds[1]);
        return outcome;
    }
    if (pid == 0) {
        dup2(pipe_fds[1], STDOUT_FILENO);
        dup2(pipe_fds[1], STDERR_FILENO);
        close(pipe_fds[0]);
        close(pipe_fds[1]);
        const int code = body();
        std::cout.flush();
        std::exit(code);  // runs the exit handlers, HDF5's library shutdown among them
    }
    close(pipe_fds[1]);
    char buffer[4096];
    for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) outcome.output.append(buffer, n);
    close(pipe_fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    outcome.exited = WIFEXITED(status);
    if (outcome.exited) outcome.code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
    return outcome;
}

// errorOf(call) in a child whose files may grow to `file_size_limit` bytes
// (none when 0; a write past the limit fails instead of raising SIGXFSZ).
inline std::string errorInChild(rlim_t file_size_limit, const std::function<void()>& call)
{
    const ChildOutcome outcome = runInChild([&] {
        if (file_size_limit > 0) {
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{file_size_limit, file_size_limit};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
        }
        std::cout << errorOf(call) << std::flush;
        return 0;
    });
    if (!outcome.exited || outcome.code != 0) {
        ADD_FAILURE() << "the child ended with code " << outcome.code << ", signal " << outcome.signal << ": "
                      << outcome.output;
    }
    return outcome.output;
}
