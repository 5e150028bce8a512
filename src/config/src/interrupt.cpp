/*
 * Keeps one interrupt check per thread as a stack: each InterruptCheck becomes the thread's
 * current check until it is destroyed, and then the one before it is restored.
 */
#include "config/interrupt.h"

#include <utility>

namespace {

thread_local InterruptCheck* installed = nullptr;

}  // namespace

InterruptCheck::InterruptCheck(std::function<bool()> check) : check_(std::move(check)), previous_(installed)
{
    installed = this;
}

InterruptCheck::~InterruptCheck() { installed = previous_; }

bool interruptRequested()
{
    if (installed == nullptr || !installed->check_) return false;
    // A true answer is latched, so check_ is never called again once it has returned true.
    if (!installed->reported_) installed->reported_ = installed->check_();
    return installed->reported_;
}
