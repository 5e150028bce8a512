// One encoder process on its own: what is written to its standard input
// reaches it whole, also when signals interrupt the writes.

#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/time.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "rendering/EncoderProcess.h"
#include "temp_dir.h"

namespace {

std::atomic<int> g_alarms{0};

void countAlarm(int) { g_alarms.fetch_add(1, std::memory_order_relaxed); }

// A timer signal every millisecond, its handler installed without
// SA_RESTART: a write blocked on a full pipe returns EINTR when it arrives.
class InterruptingTimer {
public:
    InterruptingTimer()
    {
        struct sigaction action {};
        action.sa_handler = countAlarm;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        sigaction(SIGALRM, &action, &previous_);
        const itimerval every_millisecond{{0, 1000}, {0, 1000}};
        setitimer(ITIMER_REAL, &every_millisecond, nullptr);
    }
    ~InterruptingTimer()
    {
        const itimerval off{};
        setitimer(ITIMER_REAL, &off, nullptr);
        sigaction(SIGALRM, &previous_, nullptr);
    }
    InterruptingTimer(const InterruptingTimer&) = delete;
    InterruptingTimer& operator=(const InterruptingTimer&) = delete;

private:
    struct sigaction previous_ {};
};

// Many pipe buffers' worth (a pipe holds 64 KiB) into an encoder that takes
// nothing for a while: the write blocks on the full pipe again and again
// while the timer interrupts it, goes on each time, and every byte arrives
// in order.
TEST(EncoderProcess, WriteGoesOnWhenASignalInterruptsIt)
{
    const TempDir dir;
    const std::string received = dir.prefix() + "received";
    std::vector<char> data(8u << 20);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 131u) ^ (i >> 16));

    const auto previous_sigpipe = std::signal(SIGPIPE, SIG_IGN);  // as the run has it
    // The encoder's thread that reads its standard error starts with SIGALRM
    // blocked, so the timer's signal always meets the writing thread.
    sigset_t alarm;
    sigset_t saved;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    pthread_sigmask(SIG_BLOCK, &alarm, &saved);
    EncoderProcess encoder("sleep 0.2; cat > '" + received + "'");
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);

    g_alarms = 0;
    int error = 0;
    {
        const InterruptingTimer timer;
        error = encoder.write(data.data(), data.size());
    }
    const int status = encoder.close();
    std::signal(SIGPIPE, previous_sigpipe);

    EXPECT_EQ(error, 0) << std::strerror(error);
    EXPECT_TRUE(EncoderProcess::endedWell(status)) << EncoderProcess::describeEnd(status);
    EXPECT_GT(g_alarms.load(), 0);  // the signal did come during the write
    std::ifstream in(received, std::ios::binary);
    const std::vector<char> arrived{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_EQ(arrived.size(), data.size());
    EXPECT_TRUE(arrived == data);
}

}  // namespace
