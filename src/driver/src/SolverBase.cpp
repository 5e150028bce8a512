/*
 * Points solverTime at the command buffer's field, so the buffer must outlive the solver.
 */
#include "driver/SolverBase.h"

#include "config/CommandBuffer.h"

SolverBase::SolverBase(CommandBuffer* command_buffer) : solverTime(&command_buffer->solverTime) {}
