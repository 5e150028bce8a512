#include <algorithm>

#include "driver/Event.h"

void Events::process(std::unique_ptr<SolverBase>& solver)
{
    // The length is re-read every round: callbacks may append.
    for (std::size_t i = 0; i < events.size(); ++i) events[i]->dispatch(solver, *this);
    std::erase_if(events, [](const std::unique_ptr<Event>& event) { return event->clear; });
}
