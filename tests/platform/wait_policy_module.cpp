// The module side of wait_policy_probe: tiny parallel regions on four workers,
// each followed by a 20 ms idle gap.

#include <omp.h>
#include <unistd.h>

extern "C" void wait_policy_probe_regions()
{
    volatile double sink = 0;
    for (int r = 0; r < 10; ++r) {
        // Each worker sums its share; only the reduction touches the total.
        double sum = 0;
#pragma omp parallel for num_threads(4) reduction(+ : sum)
        for (int i = 0; i < 1000; ++i) sum += i;
        sink = sink + sum;
        usleep(20000);
    }
}
