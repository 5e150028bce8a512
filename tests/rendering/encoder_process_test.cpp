// One encoder process on its own: what is written to its standard input
// reaches it whole, also when signals interrupt the writes.

#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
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
    EncoderProcess::Write written = EncoderProcess::Write::Failed;
    {
        const InterruptingTimer timer;
        written = encoder.write(data.data(), data.size());
    }
    const int status = encoder.close();
    std::signal(SIGPIPE, previous_sigpipe);

    EXPECT_EQ(written, EncoderProcess::Write::Done) << std::strerror(encoder.writeError());
    EXPECT_TRUE(EncoderProcess::endedWell(status)) << EncoderProcess::describeEnd(status);
    EXPECT_GT(g_alarms.load(), 0);  // the signal did come during the write
    std::ifstream in(received, std::ios::binary);
    const std::vector<char> arrived{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_EQ(arrived.size(), data.size());
    EXPECT_TRUE(arrived == data);
}

// A write into a full pipe and the wait for an encoder to read what it was
// given end when the encoder takes it, when the time limit passes, or when
// the stop check, asked every tenth of a second, reports true; an encoder
// that takes nothing meanwhile holds up neither. A frame larger than a pipe
// holds (64 KiB) cannot all be written before the encoder reads.
TEST(EncoderProcess, WriteAndWaitForTheReadEndAtTheLimitOrAtTheStopCheck)
{
    struct Case {
        const char* name;
        const char* command;
        std::size_t bytes;
        int limit_ms;
        int stop_at_ask;  // the stop check reports true from this ask on (0: never)
        EncoderProcess::Write written;
        EncoderProcess::Wait ends;  // the wait that follows a whole write
    };
    using Write = EncoderProcess::Write;
    using Wait = EncoderProcess::Wait;
    const Case cases[] = {
        {"an encoder that reads", "cat > /dev/null", 64, 10000, 0, Write::Done, Wait::Read},
        {"an encoder slow to start, past the limit", "sleep 30; cat > /dev/null", 64, 300, 0, Write::Done,
         Wait::TimedOut},
        {"an encoder slow to start, stopped", "sleep 30; cat > /dev/null", 64, 30000, 2, Write::Done, Wait::Stopped},
        {"a large frame, an encoder that reads", "cat > /dev/null", 4u << 20, 10000, 0, Write::Done, Wait::Read},
        {"a large frame, an encoder slow to start, past the limit", "sleep 30; cat > /dev/null", 256u << 10, 300, 0,
         Write::TimedOut, Wait::Read},
        {"a large frame, an encoder slow to start, stopped", "sleep 30; cat > /dev/null", 256u << 10, 30000, 2,
         Write::Stopped, Wait::Read},
    };
    const auto previous_sigpipe = std::signal(SIGPIPE, SIG_IGN);  // as the run has it
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EncoderProcess encoder(c.command);
        const std::vector<char> frame(c.bytes);
        int asks = 0;
        const auto stop = [&] { return ++asks == c.stop_at_ask; };
        const auto started = std::chrono::steady_clock::now();
        const EncoderProcess::Write written = encoder.write(frame.data(), frame.size(), c.limit_ms, stop);
        EXPECT_EQ(written, c.written);
        if (written == Write::Done) {
            EXPECT_EQ(encoder.waitUntilRead(c.limit_ms, stop), c.ends);
        }
        const auto took = std::chrono::steady_clock::now() - started;
        if (c.stop_at_ask > 0) {
            EXPECT_EQ(asks, c.stop_at_ask);
        }
        // Each question a tenth of a second after the one before.
        EXPECT_LT(took, std::chrono::milliseconds(std::min(c.limit_ms, 100 * std::max(1, c.stop_at_ask)) + 2000));
        encoder.end();
    }
    std::signal(SIGPIPE, previous_sigpipe);
}

// Whether process `pid` is gone (or has ended and waits to be reaped).
bool processGone(const std::string& pid)
{
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    const std::size_t paren = line.rfind(')');
    return paren != std::string::npos && line.size() > paren + 2 && line[paren + 2] == 'Z';
}

// end() does not wait for the encoder to finish: its whole process group is
// terminated, also a process the shell started and waits for, which would
// otherwise go on and make its file after the run, and it returns once that
// process has ended too.
TEST(EncoderProcess, EndTerminatesTheEncoderAndWhatItStarted)
{
    const TempDir dir;
    const std::string pid_file = dir.prefix() + "sleeper";
    const std::string made = dir.prefix() + "made";
    EncoderProcess encoder("sleep 30 & echo $! > '" + pid_file + "'; wait; cat > '" + made + "'");
    std::string sleeper;
    for (int tries = 0; tries < 5000; ++tries) {
        std::ifstream in(pid_file);
        // A whole line: the shell has written it.
        if (std::getline(in, sleeper) && !in.eof() && !sleeper.empty()) break;
        sleeper.clear();
        usleep(1000);
    }
    ASSERT_FALSE(sleeper.empty());
    const int status = encoder.end();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << EncoderProcess::describeEnd(status);
    EXPECT_EQ(encoder.end(), status);  // once
    // end() returns once the whole group has ended.
    EXPECT_TRUE(processGone(sleeper)) << "the encoder's sleep " << sleeper << " still runs";
    EXPECT_FALSE(std::filesystem::exists(made));
}

}  // namespace
