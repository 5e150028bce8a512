#pragma once
// Lets one loop of a run sleep until the other has changed what it waits for,
// without a lock (an atomic wait: a futex on Linux).
//
// A waiter takes a ticket, then checks its condition, and sleeps on the
// ticket only when the condition does not hold. Whoever changes the state
// behind a condition rings afterwards. A ring between the ticket and the
// sleep makes the sleep return at once, so no change is missed; a ring the
// condition does not care about costs the waiter one more check.

#include <atomic>
#include <cstdint>

class Doorbell {
public:
    std::uint32_t ticket() const noexcept { return rings_.load(std::memory_order_acquire); }

    // Returns once the bell has rung since `ticket` was taken.
    void sleep(std::uint32_t ticket) const noexcept { rings_.wait(ticket, std::memory_order_acquire); }

    void ring() noexcept
    {
        rings_.fetch_add(1, std::memory_order_release);
        rings_.notify_all();
    }

    // Sleeps until `ready()` holds; `ready` reads the state the ringers change.
    template <typename Ready>
    void waitUntil(Ready ready) const
    {
        for (;;) {
            const std::uint32_t seen = ticket();
            if (ready()) return;
            sleep(seen);
        }
    }

private:
    std::atomic<std::uint32_t> rings_{0};
};
