#pragma once
// Interrupting a run from its caller. A caller that can be interrupted (the
// Python module, on Ctrl-C) installs a check on the thread that calls a run
// function. The run asks it once its set-up is done, before any output is
// opened; the render loop, which runs on that thread, asks it before the
// first frame goes out and after each handled frame (before the frame can
// commit the run's outputs), and the direct renderer asks it every tenth of
// a second while it waits for an encoder: for room in its pipe, or for it to
// read its first frame. When the check reports an interrupt, the run stops
// in order (both loops stopped, the simulation thread joined, the encoders
// closed), does not commit, and the run function raises RunInterrupted.

#include <functional>
#include <stdexcept>

class RunInterrupted : public std::runtime_error {
public:
    RunInterrupted() : std::runtime_error("The run was interrupted") {}
};

// Installs `check` on the calling thread for its lifetime; the check that was
// installed before comes back when it ends. Once `check` has reported an
// interrupt it is not asked again: the interrupt stays pending.
class InterruptCheck {
public:
    explicit InterruptCheck(std::function<bool()> check);
    ~InterruptCheck();
    InterruptCheck(const InterruptCheck&) = delete;
    InterruptCheck& operator=(const InterruptCheck&) = delete;

private:
    friend bool interruptRequested();
    std::function<bool()> check_;
    InterruptCheck* previous_;
    bool reported_ = false;
};

// Whether the check installed on this thread reports an interrupt; false
// when none is installed.
bool interruptRequested();
