#!/usr/bin/env bash
# Builds and runs every benchmark; each prints "name: value" lines.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
# Passive OpenMP waits unless the caller chose a policy: spinning idle workers
# take cores from everything else on a shared machine.
export OMP_WAIT_POLICY=${OMP_WAIT_POLICY:-PASSIVE}
scripts/build.sh
for bench in $(cat "$BUILD_DIR/bench/benchmarks.txt"); do
  echo "== $bench"
  "$BUILD_DIR/bench/$bench"
done
# Registers, stack frames and spills of every step-kernel instance on every
# target GPU, and the double-precision instructions of the float step kernels.
echo "== kernel_resources"
PYTHON=.venv/bin/python
[ -x "$PYTHON" ] || PYTHON=python3
"$PYTHON" scripts/kernel_resources.py
