#!/usr/bin/env bash
# Builds and runs every benchmark; each prints "name: value" lines.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
scripts/build.sh
for bench in $(cat "$BUILD_DIR/bench/benchmarks.txt"); do
  echo "== $bench"
  "$BUILD_DIR/bench/$bench"
done
