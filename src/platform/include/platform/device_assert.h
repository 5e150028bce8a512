#pragma once
// DEVICE_ASSERT(cond): a device-side check that stays in Release builds. On a GPU a
// failed check prints the assertion and ends the launch with the sticky
// cudaErrorAssert; the CPU layer does the same and never aborts the process.

#if defined(SOLVER_BACKEND_CUDA)
#  if defined(__CUDA_ARCH__)
#    define DEVICE_ASSERT(cond) \
        ((cond) ? (void)0 : __assert_fail(#cond, __FILE__, __LINE__, __func__))
#  else
#    include <cstdio>
#    include <cstdlib>
#    define DEVICE_ASSERT(cond) \
        ((cond) ? (void)0 : (std::fprintf(stderr, "%s:%d: %s: Assertion `%s` failed.\n", __FILE__, __LINE__, __func__, #cond), std::abort()))
#  endif
#else
namespace platform::cpu {
[[noreturn]] void device_assert_fail(const char* expr, const char* file, unsigned line, const char* func);
}
#  define DEVICE_ASSERT(cond) \
      ((cond) ? (void)0 : ::platform::cpu::device_assert_fail(#cond, __FILE__, __LINE__, __func__))
#endif
