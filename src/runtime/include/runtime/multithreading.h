#pragma once
// The two loops of a run. The simulation thread advances the solver one frame
// at a time and fires the events; the render loop on the calling thread
// colours and shows (or encodes) each finished frame. They hand frames over
// through the CommandBuffer's atomics: one frame in flight, no lock. A side
// that waits for the other sleeps on CommandBuffer::handshake_bell.

#include <exception>
#include <memory>
#include <string>

#include "driver/Event.h"
#include "driver/SolverBase.h"

class CommandBuffer;
struct ControlSet;

// How a simulation thread ended, for the caller that joined it.
struct SimulationOutcome {
    std::exception_ptr error;  // an exception of the solver, an event or an export
    std::string device_error;  // the first CUDA error a step found; empty when none
    std::string stop_message;  // why the state check ended the run; empty when it did not
};

// The thread bodies. Each owns the solver from its start and releases it
// (with its Controller and lattice) when it returns. An exception on the
// thread is caught and stored in `outcome`; so are the solver's device error
// and stop message. However the thread ends, it stops both loops (sim_running
// false, end and exit_render_loop set). The slow body also refreshes the plot
// request and prints the solver time on every frame.
void simulationThread(CommandBuffer* cb, std::unique_ptr<SolverBase> solver, Events* eventHandle,
                      SimulationOutcome* outcome = nullptr);
void simulationThreadSlow(CommandBuffer* cb, std::unique_ptr<SolverBase> solver, Events* eventHandle,
                          SimulationOutcome* outcome = nullptr);

using SimulationBody = void (*)(CommandBuffer*, std::unique_ptr<SolverBase>, Events*, SimulationOutcome*);

// Runs until RenderConfig::N_FRAMES frames are handled, `end` is seen after a
// handled frame, or exit_render_loop is set. Each published frame is handled
// once. Before the first frame is handled and after each handled frame it
// asks the interrupt check of its thread (config/interrupt.h) and raises
// RunInterrupted when that reports one, without releasing the simulation
// thread (so an interrupt before the first frame starts no encoder). It
// reports the first handled frame to the run's output commit
// (CommandBuffer::outputs), and commits after a handled frame that did not
// end the run or bring an interrupt once the back-end's encoders have shown
// that they write. On leaving, by any way including an exception (which
// propagates), it sets sim_running false and end and exit_render_loop true.
// While no window is open it sleeps between frames.
void renderLoop(ControlSet& control_set);

// Estimated minutes left: wall time per frame times the frames still to go
// until the case's exit time; 0 once that time is reached or passed.
float remainingMinutes(double frame_ms, double exit_time_us, double solver_time_us, double dt_s,
                       long long runs_per_frame);
