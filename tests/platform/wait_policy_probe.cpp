// A program that loads a module of the CPU build as Python loads `solver`
// (dlopen), lets the module run tiny parallel regions with idle gaps between
// them, and prints the CPU seconds its workers spent meanwhile, then those
// that a thread of its own spent spinning over the same window: the share of
// a processor that a thread which never sleeps gets on the machine as loaded
// as it is.

#include <dlfcn.h>
#include <sys/resource.h>
#include <time.h>

#include <atomic>
#include <cstdio>
#include <thread>

namespace {

double processCpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) return 2;
    void* module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        std::printf("%s\n", dlerror());
        return 1;
    }
    auto regions = reinterpret_cast<void (*)()>(dlsym(module, "wait_policy_probe_regions"));
    if (!regions) return 1;

    std::atomic<bool> started{false}, stop{false};
    double spinner_cpu = 0;
    std::thread spinner([&] {
        const double start = threadCpuSeconds();
        started.store(true);
        while (!stop.load(std::memory_order_relaxed)) {
        }
        spinner_cpu = threadCpuSeconds() - start;
    });
    while (!started.load()) {
    }
    const double before = processCpuSeconds();
    regions();
    const double process_cpu = processCpuSeconds() - before;
    stop.store(true);
    spinner.join();
    std::printf("%.4f %.4f\n", process_cpu - spinner_cpu, spinner_cpu);
    return 0;
}
