// A program that loads a module of the CPU build as Python loads `solver`
// (dlopen), lets the module run tiny parallel regions with idle gaps between
// them, and prints the CPU seconds the process spent meanwhile.

#include <dlfcn.h>
#include <sys/resource.h>

#include <cstdio>

namespace {

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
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
    const double before = cpuSeconds();
    regions();
    std::printf("%.3f\n", cpuSeconds() - before);
    return 0;
}
