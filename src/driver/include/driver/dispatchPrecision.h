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
// std::runtime_error("Error dispatching solver. <reason>") when no instance
// serves the combination (naming the settings' precision words and the
// combinations served) or its construction fails (with that failure).
void dispatchPrecision(CommandBuffer& cb, std::unique_ptr<SolverBase>& solver, std::shared_ptr<spdlog::logger>& logger);
