#!/usr/bin/env bash
# Sanitizer builds of the CPU backend, each in its own build folder, running
# every test under the sanitizer.
#
#   scripts/sanitize.sh           AddressSanitizer + UndefinedBehaviorSanitizer
#                                 (float-to-integer overflow included), with
#                                 use-after-return and leak detection; build-asan/
#   scripts/sanitize.sh thread    ThreadSanitizer; build-tsan/. Needs its
#                                 OpenMP runtime (libomp) and that runtime's
#                                 ThreadSanitizer tool (libarcher), which tells
#                                 ThreadSanitizer about OpenMP's synchronisation.
#                                 A planted race between blocks must be reported
#                                 first, or the run fails: a ThreadSanitizer that
#                                 sees nothing proves nothing.
#
# JOBS sets the test parallelism and, unless CMAKE_BUILD_PARALLEL_LEVEL is set,
# the build's (default: all cores).
set -euo pipefail
cd "$(dirname "$0")/.."
MODE=${1:-address}
JOBS=${JOBS:-$(nproc)}
supp="$PWD/scripts/sanitizers"

# Both sanitizer builds use clang. GCC 12's instrumentation reports a null
# pointer for thread-local device built-ins (threadIdx, blockDim) read after a
# block barrier switched fibers; clang's does not.
CLANG=$(command -v clang++ || true)
if [ -z "$CLANG" ]; then
  echo "sanitize: needs clang++" >&2
  exit 1
fi
export CC=clang CXX=clang++

case "$MODE" in
address)
  BUILD_DIR=${ASAN_BUILD_DIR:-build-asan}
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSOLVER_SANITIZE=address \
    -DSOLVER_BUILD_BENCH=OFF -DPython_EXECUTABLE="$PWD/.venv/bin/python" >/dev/null
  export ASAN_OPTIONS="detect_stack_use_after_return=1:detect_leaks=1:strict_init_order=1:check_initialization_order=1:abort_on_error=0:${ASAN_OPTIONS:-}"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
  export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0:${LSAN_OPTIONS:-}"
  # Mesa's software rasteriser (llvmpipe) keeps a pool of worker threads that
  # end as the process exits; LeakSanitizer's exit-time scan, stopping every
  # thread, then crashes now and then ("Tracer caught signal 11") in a window
  # test that passed, most often with several such tests at once. Drawing on
  # the calling thread alone leaves nothing to race with.
  export LP_NUM_THREADS=${LP_NUM_THREADS:-0}
  # The wait-policy test starts a probe program that loads an OpenMP module;
  # LeakSanitizer's exit-time scan crashes in that child, so that one test,
  # which checks a thread setting and no memory, runs in the plain build only.
  # The test of an encoder that cannot start takes every file descriptor
  # away; UndefinedBehaviorSanitizer's vptr check probes memory through a
  # pipe, fails for want of a descriptor and reports a sound object as
  # invalid. It too runs in the plain build only.
  # The base budget runs in the plain build only: its 90 x 72 row steps the
  # very flow of the corner budget's row that runs here (the driver's wedge at
  # Mach 2.5 and the reference temperature, 200 steps of the same kernel) and
  # only sums other cells of it (127 s under the sanitizers on two threads of a
  # loaded machine); its lattice at twice the scale runs the same code on four
  # times the cells, 9 minutes under the sanitizers on two cores.
  # The corner budget runs the wedge of the driver's run here and its
  # three other wedges and temperatures (over a minute each under the sanitizers)
  # in the plain build only. So does the shear layer's run on twice the cells
  # (its once-scale cases run here). The constant-weight model's sound-speed
  # and Mach 2 shock tables run one row each here (70 to 90 s and 30 to 40 s
  # a row under the sanitizers on two cores); their other rows run the same
  # code on other states, in the plain build. The step kernels' oblique-shock
  # table runs one row here too, the temperature-dependent kernel's wedge whose
  # base lies one column beyond the right edge (face and base bands, solid
  # cells and open edge columns in one lattice): 50 s of the table's 206 s
  # under the sanitizers on two threads of a loaded machine. The constant-weight
  # kernel's wedge runs here in the corner budget; the other rows run in the
  # plain build. The uniform float gas's mass table runs its row at T 0.7
  # here; its rows next to the lattice's limits, whose solves stall through
  # their cap (12 s for the table under the sanitizers), and its other rows
  # inside the region run in the plain build. What float keeps of momentum
  # and energy over 2000 steps runs its sound wave here; its other flows, the
  # same kernel on other states, run in the plain build.
  EXCLUDE='^(WaitPolicy\.|DirectRenderer\.EncoderThatCannotStartIsRaisedAtTheFirstFrame$|Scales/WedgeBase\.|Wedges/WedgeCorners\..*/mach_(2_5_half|2_18|1_8)|WakeShearResolution\.|Sound/PulseSpeed\..*/(reference_u|at_rest|cold|mach|fast|hot|slow)|MachTwo/RankineHugoniotShock\..*/into_0_(5|6|65_temperature)|Kernels/WedgeFlow\..*/(constant_weights|temperature_dependent_weights|temperature_dependent_wedge_through_the_right_edge)|Float/UniformFloatGas\..*/ux_(0_000000_T_(8|0_6|0_9|1_5|3_)|1_)|Periodic/FloatConservation\..*/(moving_gas|shear_wave|stream_pulse))'
  ;;
thread)
  BUILD_DIR=${TSAN_BUILD_DIR:-build-tsan}
  # The wait-policy test measures the CPU share of waiting workers, which the
  # instrumentation and a loaded machine distort; it checks a thread setting,
  # not synchronisation, and runs in the plain build only.
  EXCLUDE='^WaitPolicy\.'

  ARCHER=$(ls /usr/lib/llvm-*/lib/libarcher.so 2>/dev/null | sort -V | tail -n 1 || true)
  if [ -z "$ARCHER" ]; then
    echo "tsan: needs libarcher.so (LLVM's OpenMP ThreadSanitizer tool); not found" >&2
    exit 1
  fi
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSOLVER_SANITIZE=thread \
    -DSOLVER_BUILD_BENCH=OFF -DPython_EXECUTABLE="$PWD/.venv/bin/python" >/dev/null
  export OMP_TOOL_LIBRARIES="$ARCHER"
  # The C and C++ libraries of the system are not instrumented; archer speaks for libomp.
  export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:ignore_noninstrumented_modules=1:suppressions=$supp/tsan.supp:${TSAN_OPTIONS:-}"
  ;;
*)
  echo "usage: scripts/sanitize.sh [address|thread]" >&2
  exit 2
  ;;
esac

cmake --build "$BUILD_DIR" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$JOBS}"

if [ "$MODE" = thread ]; then
  # The canary plants a race between two blocks: it must be reported.
  if TSAN_OPTIONS="$TSAN_OPTIONS:exitcode=66" "$BUILD_DIR/tests/platform/platform_race_canary" \
    >"$BUILD_DIR/race_canary.out" 2>&1; then status=0; else status=$?; fi
  if [ "$status" -ne 66 ] || ! grep -q "ThreadSanitizer: data race" "$BUILD_DIR/race_canary.out"; then
    cat "$BUILD_DIR/race_canary.out" >&2
    echo "tsan: the planted race between blocks was not reported (exit $status); the tool is not working" >&2
    exit 1
  fi
  echo "tsan: the planted race between blocks is reported"
fi

export MESA_GL_VERSION_OVERRIDE=4.6 MESA_GLSL_VERSION_OVERRIDE=460
export OMP_WAIT_POLICY=PASSIVE
xvfb-run -a -s "-screen 0 1280x1024x24" \
  ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$JOBS" --timeout 1800 -E "$EXCLUDE"
echo "$MODE sanitizer: every test passed"
