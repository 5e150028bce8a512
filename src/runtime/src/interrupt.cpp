/*
 * Keeps a per-thread stack of interrupt checks: the newest InterruptCheck is consulted, and when
 * it is destroyed the one it covered returns.
 */
#include "runtime/interrupt.h"

#include <utility>

namespace {

thread_local InterruptCheck* installed = nullptr;

}  // namespace

InterruptCheck::InterruptCheck(std::function<bool()> check) : check_(std::move(check)), previous_(installed)
{
    installed = this;
}

InterruptCheck::~InterruptCheck() { installed = previous_; }

// False without an installed check or with an empty function; otherwise the innermost check
// decides.
bool interruptRequested() { return installed != nullptr && installed->check_ && installed->check_(); }
