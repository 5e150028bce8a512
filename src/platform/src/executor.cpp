// The CPU grid executor: blocks in parallel on OpenMP workers, the threads of a
// block in order on one worker, as fibers once they reach a block barrier.

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <vector>

#include <boost/context/detail/fcontext.hpp>
#include <omp.h>

#include "platform/device.h"

// Sanitizer builds learn of every fiber switch, so AddressSanitizer checks the
// right stack and ThreadSanitizer keeps one shadow stack per device thread.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SOLVER_FIBERS_ASAN 1
#endif
#if __has_feature(thread_sanitizer)
#define SOLVER_FIBERS_TSAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define SOLVER_FIBERS_ASAN 1
#endif
#if defined(__SANITIZE_THREAD__)
#define SOLVER_FIBERS_TSAN 1
#endif
#ifdef SOLVER_FIBERS_ASAN
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif
#ifdef SOLVER_FIBERS_TSAN
#include <sanitizer/tsan_interface.h>
#endif

thread_local uint3 threadIdx{};
thread_local uint3 blockIdx{};
thread_local dim3 blockDim{};
thread_local dim3 gridDim{};

namespace platform::cpu {
namespace {

namespace bctx = boost::context::detail;

// Fiber stacks are reserved, not committed: a thread touches only what it uses.
constexpr size_t kStackBytes = 512 * 1024;

struct Fiber {
    bctx::fcontext_t self = nullptr;    // where the fiber resumes
    bctx::fcontext_t caller = nullptr;  // the block scheduler, while the fiber runs
    uint3 tid{};
    bool done = false;
    std::exception_ptr error;
    // The fiber's usable stack (above the guard page), for the sanitizers.
    char* stack_bottom = nullptr;
    size_t stack_size = 0;
#ifdef SOLVER_FIBERS_ASAN
    const void* caller_bottom = nullptr;  // the scheduler's stack, learnt at each switch in
    size_t caller_size = 0;
#endif
#ifdef SOLVER_FIBERS_TSAN
    void* tsan = nullptr;  // ThreadSanitizer's state of this device thread
#endif
};

struct BlockWork {
    ThreadBody body;
    const void* launch;
};

// Per-worker state. A worker runs one block at a time.
class Worker {
public:
    ~Worker()
    {
#ifdef SOLVER_FIBERS_TSAN
        for (Fiber& f : fibers_)
            if (f.tsan) __tsan_destroy_fiber(f.tsan);
#endif
        for (char* s : stacks_) munmap(s, kStackBytes);
    }

    // Fibers hold pointers to their records, so the table never grows while a
    // block runs.
    void prepare(unsigned threads)
    {
        if (fibers_.size() < threads) fibers_.resize(threads);
    }

    Fiber& fiber(unsigned i) { return fibers_[i]; }

    void* stack_top(unsigned i)
    {
        while (stacks_.size() <= i) {
            void* s = mmap(nullptr, kStackBytes, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
            if (s == MAP_FAILED) throw DeviceTrap(cudaErrorMemoryAllocation, "no memory for a fiber stack");
            // Guard page at the low end: an overflow faults instead of corrupting a neighbour.
            mprotect(s, static_cast<size_t>(sysconf(_SC_PAGESIZE)), PROT_NONE);
            stacks_.push_back(static_cast<char*>(s));
        }
        return stacks_[i] + kStackBytes;
    }

    const BlockWork* work = nullptr;
    Fiber* current = nullptr;  // the running fiber, or nullptr for a plain thread
    bool in_kernel = false;
#ifdef SOLVER_FIBERS_TSAN
    void* scheduler_tsan = nullptr;  // ThreadSanitizer's state of the worker itself
#endif

private:
    std::vector<Fiber> fibers_;
    std::vector<char*> stacks_;
};

thread_local Worker t_worker;
std::atomic<int> g_workers{0};
std::atomic<long long> g_busy_ns{0};

// The three switches. Scheduler to fiber: `switch_in`. Fiber to scheduler at
// a barrier, resumed later: `switch_out`. Fiber to scheduler for good:
// `switch_out_last`, after which the fiber's stack holds nothing live.
bctx::transfer_t switch_in(Worker& w, Fiber& f)
{
#ifdef SOLVER_FIBERS_TSAN
    w.scheduler_tsan = __tsan_get_current_fiber();
    __tsan_switch_to_fiber(f.tsan, 0);
#endif
#ifdef SOLVER_FIBERS_ASAN
    void* fake_stack = nullptr;
    __sanitizer_start_switch_fiber(&fake_stack, f.stack_bottom, f.stack_size);
#endif
    bctx::transfer_t t = bctx::jump_fcontext(f.self, &f);
#ifdef SOLVER_FIBERS_ASAN
    __sanitizer_finish_switch_fiber(fake_stack, nullptr, nullptr);
#endif
    return t;
}

// Called on the fiber's stack when it first runs.
void entered(Fiber& f)
{
#ifdef SOLVER_FIBERS_ASAN
    __sanitizer_finish_switch_fiber(nullptr, &f.caller_bottom, &f.caller_size);
#endif
}

void switch_out(Worker& w, Fiber& f)
{
#ifdef SOLVER_FIBERS_TSAN
    __tsan_switch_to_fiber(w.scheduler_tsan, 0);
#endif
#ifdef SOLVER_FIBERS_ASAN
    void* fake_stack = nullptr;
    __sanitizer_start_switch_fiber(&fake_stack, f.caller_bottom, f.caller_size);
#endif
    bctx::transfer_t t = bctx::jump_fcontext(f.caller, nullptr);
    f.caller = t.fctx;
#ifdef SOLVER_FIBERS_ASAN
    __sanitizer_finish_switch_fiber(fake_stack, &f.caller_bottom, &f.caller_size);
#endif
}

[[noreturn]] void switch_out_last(Worker& w, Fiber& f)
{
#ifdef SOLVER_FIBERS_TSAN
    __tsan_switch_to_fiber(w.scheduler_tsan, 0);
#endif
#ifdef SOLVER_FIBERS_ASAN
    __sanitizer_start_switch_fiber(nullptr, f.caller_bottom, f.caller_size);
#endif
    bctx::jump_fcontext(f.caller, nullptr);
    __builtin_unreachable();
}

void fiber_entry(bctx::transfer_t t)
{
    Fiber* f = static_cast<Fiber*>(t.data);
    entered(*f);
    f->caller = t.fctx;
    try {
        t_worker.work->body(t_worker.work->launch);
    } catch (...) {
        f->error = std::current_exception();
    }
    f->done = true;
    switch_out_last(t_worker, *f);
}

void start(Worker& w, unsigned i, uint3 tid)
{
    Fiber& f = w.fiber(i);
    char* top = static_cast<char*>(w.stack_top(i));
    f.stack_size = kStackBytes - static_cast<size_t>(sysconf(_SC_PAGESIZE));
    f.stack_bottom = top - f.stack_size;
#ifdef SOLVER_FIBERS_ASAN
    // A fiber abandoned at a barrier (another thread of its block trapped)
    // left its frames' poison on this stack.
    ASAN_UNPOISON_MEMORY_REGION(f.stack_bottom, f.stack_size);
#endif
#ifdef SOLVER_FIBERS_TSAN
    // Likewise its shadow stack: each run of a device thread gets fresh state.
    if (f.tsan) __tsan_destroy_fiber(f.tsan);
    f.tsan = __tsan_create_fiber(0);
#endif
    f.self = bctx::make_fcontext(top, kStackBytes, fiber_entry);
    f.caller = nullptr;
    f.tid = tid;
    f.done = false;
    f.error = nullptr;
}

// Runs fiber f until it reaches the next barrier or returns.
void resume(Worker& w, Fiber& f)
{
    threadIdx = f.tid;
    w.current = &f;
    bctx::transfer_t t = switch_in(w, f);
    w.current = nullptr;
    f.self = t.fctx;
    if (f.error) std::rethrow_exception(f.error);
}

uint3 thread_index(unsigned i, dim3 block)
{
    return uint3{i % block.x, (i / block.x) % block.y, i / (block.x * block.y)};
}

void run_block(Worker& w, dim3 block)
{
    const unsigned n = block.x * block.y * block.z;
    w.prepare(n);
    // Thread 0 runs first as a fiber. If it returns without reaching a barrier,
    // the block has none and the other threads run as plain calls.
    start(w, 0, thread_index(0, block));
    resume(w, w.fiber(0));
    if (w.fiber(0).done) {
        for (unsigned i = 1; i < n; ++i) {
            threadIdx = thread_index(i, block);
            w.work->body(w.work->launch);
        }
        return;
    }
    for (unsigned i = 1; i < n; ++i) {
        start(w, i, thread_index(i, block));
        resume(w, w.fiber(i));
    }
    // Every live thread now waits at the same barrier; each pass releases one.
    bool live = true;
    while (live) {
        live = false;
        for (unsigned i = 0; i < n; ++i) {
            Fiber& f = w.fiber(i);
            if (f.done) continue;
            resume(w, f);
            live = live || !f.done;
        }
    }
}

}  // namespace

bool valid_shape(dim3 grid, dim3 block)
{
    const unsigned long long threads = 1ull * block.x * block.y * block.z;
    return grid.x >= 1 && grid.y >= 1 && grid.z >= 1 && block.x >= 1 && block.y >= 1 && block.z >= 1 &&
           threads <= 1024 && block.x <= 1024 && block.y <= 1024 && block.z <= 64 &&
           grid.x <= 2147483647u && grid.y <= 65535 && grid.z <= 65535;
}

void set_workers(int count) { g_workers = count < 0 ? 0 : count; }

int workers()
{
    const int n = g_workers.load();
    return n > 0 ? n : omp_get_num_procs();
}

double kernel_busy_seconds() { return static_cast<double>(g_busy_ns.load()) * 1e-9; }

void run_grid(dim3 grid, dim3 block, ThreadBody body, const void* launch)
{
    if (sticky_error() != cudaSuccess) return;
    if (!valid_shape(grid, block)) {
        set_last_error(cudaErrorInvalidConfiguration);
        return;
    }
    const auto t0 = std::chrono::steady_clock::now();
    const BlockWork work{body, launch};
    const long long blocks = 1ll * grid.x * grid.y * grid.z;
    std::atomic<int> failure{cudaSuccess};

#pragma omp parallel for schedule(dynamic) num_threads(workers())
    for (long long b = 0; b < blocks; ++b) {
        if (failure.load(std::memory_order_relaxed) != cudaSuccess) continue;
        Worker& w = t_worker;
        const unsigned long long ub = static_cast<unsigned long long>(b);
        blockIdx = uint3{static_cast<unsigned>(ub % grid.x), static_cast<unsigned>((ub / grid.x) % grid.y),
                         static_cast<unsigned>(ub / (1ull * grid.x * grid.y))};
        blockDim = block;
        gridDim = grid;
        w.work = &work;
        w.in_kernel = true;
        cudaError_t code = cudaSuccess;
        try {
            run_block(w, block);
        } catch (const DeviceTrap& trap) {
            code = trap.code();
        } catch (...) {
            code = cudaErrorLaunchFailure;
        }
        w.in_kernel = false;
        w.work = nullptr;
        if (code != cudaSuccess) {
            int expected = cudaSuccess;
            failure.compare_exchange_strong(expected, code);
        }
    }

    g_busy_ns += std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0).count();
    if (failure.load() != cudaSuccess) set_sticky_error(static_cast<cudaError_t>(failure.load()));
}

[[noreturn]] void device_assert_fail(const char* expr, const char* file, unsigned line, const char* func)
{
    if (t_worker.in_kernel) {
        std::fprintf(stderr, "%s:%u: %s: block: [%u,%u,%u], thread: [%u,%u,%u] Assertion `%s` failed.\n", file, line,
                     func, blockIdx.x, blockIdx.y, blockIdx.z, threadIdx.x, threadIdx.y, threadIdx.z, expr);
    } else {
        std::fprintf(stderr, "%s:%u: %s: Assertion `%s` failed.\n", file, line, func, expr);
    }
    throw DeviceTrap(cudaErrorAssert, expr);
}

}  // namespace platform::cpu

void __syncthreads()
{
    platform::cpu::Worker& w = platform::cpu::t_worker;
    if (!w.in_kernel) return;  // host code calling a device function: one thread, nothing to wait for
    platform::cpu::Fiber* f = w.current;
    if (!f) {
        // Thread 0 returned without this barrier, so the block was run without fibers.
        std::fprintf(stderr, "__syncthreads reached by thread [%u,%u,%u] of block [%u,%u,%u] after thread 0 "
                     "returned without it\n", threadIdx.x, threadIdx.y, threadIdx.z, blockIdx.x, blockIdx.y,
                     blockIdx.z);
        throw platform::cpu::DeviceTrap(cudaErrorLaunchFailure, "divergent __syncthreads");
    }
    platform::cpu::switch_out(w, *f);
}

[[noreturn]] void __trap()
{
    std::fprintf(stderr, "trap in block [%u,%u,%u], thread [%u,%u,%u]\n", blockIdx.x, blockIdx.y, blockIdx.z,
                 threadIdx.x, threadIdx.y, threadIdx.z);
    throw platform::cpu::DeviceTrap(cudaErrorLaunchFailure, "trap");
}
