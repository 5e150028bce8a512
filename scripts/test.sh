#!/usr/bin/env bash
# CPU build, every test, then the CUDA compile-and-link check.
# JOBS sets how many tests run at once (default: all cores).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
scripts/build.sh
# Tests that open a window or an EGL context need an X server and OpenGL 4.6.
export MESA_GL_VERSION_OVERRIDE=4.6 MESA_GLSL_VERSION_OVERRIDE=460
jobs=${JOBS:-$(nproc)}
# Test processes run side by side, each with a worker per core: waiting workers
# must sleep rather than spin, or every launch pays for the oversubscription.
export OMP_WAIT_POLICY=PASSIVE
xvfb-run -a -s "-screen 0 1280x1024x24" \
  ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$jobs" --timeout 900
if [ -x .venv/bin/python ] && [ -d tests/python ]; then
  PYTHONPATH="$PWD/$BUILD_DIR/python" xvfb-run -a -s "-screen 0 1280x1024x24" .venv/bin/python -m pytest -q tests/python
fi
# One architecture keeps the check inside the time budget; `make cuda` builds all four.
SOLVER_CUDA_ARCHS=${SOLVER_CUDA_ARCHS:-80} scripts/cuda.sh
