#pragma once
// The solver factory: the Solver instance for the case's dimension and the
// settings' compute and storage precisions.

#include <memory>

#include "driver/SolverBase.h"

class CommandBuffer;
namespace spdlog {
class logger;
}

// Fills `solver`, or logs the reason on `logger` and throws
// std::runtime_error("Error dispatching solver. Check Runtime.log") when no
// instance serves the combination or its construction fails.
void dispatchPrecision(CommandBuffer& cb, std::unique_ptr<SolverBase>& solver, std::shared_ptr<spdlog::logger>& logger);
