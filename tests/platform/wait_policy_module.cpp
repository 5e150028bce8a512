// The module side of wait_policy_probe: tiny parallel regions on up to four
// workers, each followed by a 20 ms idle gap. No more workers than the process
// may run on: with more, OpenMP cuts spinning short even when asked to spin.

#include <omp.h>
#include <unistd.h>

#include <algorithm>

extern "C" void wait_policy_probe_regions()
{
    volatile double sink = 0;
    const int workers = std::min(4, omp_get_num_procs());
    for (int r = 0; r < 10; ++r) {
        // Each worker sums its share; only the reduction touches the total.
        double sum = 0;
#pragma omp parallel for num_threads(workers) reduction(+ : sum)
        for (int i = 0; i < 1000; ++i) sum += i;
        sink = sink + sum;
        usleep(20000);
    }
}
