#pragma once
// Conditions evaluated once per frame on the simulation thread, each with an
// action that runs once, when its condition first holds.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "driver/SolverBase.h"

class Events;

class Event {
public:
    virtual ~Event() = default;
    // Runs the action if the condition holds, and then marks the event for removal.
    virtual void dispatch(std::unique_ptr<SolverBase>& solver, Events& events) = 0;

    bool clear = false;
    bool fired = false;
};

// The parameters of one event.
struct VoxelEvent {
    double value = 0.0;            // timed and capture events: time in microseconds; density event: threshold
    std::int64_t address = 0;      // density event: element index in the device field data
    double event_start = 0.0;      // capture events: solver time at creation
    std::string name;              // "EXT" ends the run
};

template <class P>
class TypedEvent : public Event {
public:
    using Condition = std::function<bool(std::unique_ptr<SolverBase>&, P&)>;
    using Callback = std::function<void(std::unique_ptr<SolverBase>&, P&, Events&)>;

    TypedEvent(P params_, Condition condition_, Callback callback_)
        : params(std::move(params_)), condition(std::move(condition_)), callback(std::move(callback_))
    {
    }
    ~TypedEvent() override = default;

    void dispatch(std::unique_ptr<SolverBase>& solver, Events& events) override
    {
        if (!condition(solver, params)) return;
        callback(solver, params, events);
        fired = true;
        clear = true;
    }

    P params;
    Condition condition;
    Callback callback;
};

// An ordered list of owned events.
class Events {
public:
    void push(std::unique_ptr<Event> event) { events.push_back(std::move(event)); }

    // Dispatches every event once; events appended by a callback during the pass
    // are dispatched in the same pass, after the others. Then removes the fired
    // events, keeping the order of the rest. An exception of a callback leaves
    // the pass (the list stays valid; fired events are removed next pass).
    void process(std::unique_ptr<SolverBase>& solver);

    std::vector<std::unique_ptr<Event>> events;
};
