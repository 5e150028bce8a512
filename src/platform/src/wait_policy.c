/* OpenMP reads its wait policy once, when its runtime library starts, and by
 * default lets idle workers spin for milliseconds after every parallel region,
 * which on a shared machine takes cores from every other process. Every module
 * and program of the CPU build needs this library, which is marked to be
 * initialised before any other (-z initfirst): when Python loads the module
 * `solver`, it asks for passive waits before the OpenMP runtime starts. A policy
 * the user has set stays. A program that starts with this library gets here
 * before the C library has its environment (environ is still null) and leaves
 * it alone; `make bench` exports the policy for the benchmarks. */

#include <stdlib.h>

extern char** environ;

__attribute__((constructor)) static void solver_prefer_passive_waits(void)
{
    if (environ != NULL) setenv("OMP_WAIT_POLICY", "PASSIVE", 0);
}
