#!/usr/bin/env bash
# The CUDA backend: compiles every .cu file with nvcc as relocatable device code
# and links it, for the architectures in SOLVER_CUDA_ARCHS (default: all four).
set -euo pipefail
cd "$(dirname "$0")/.."
NVCC=$(command -v nvcc || true)
[ -n "$NVCC" ] || { [ -x /usr/local/cuda/bin/nvcc ] && NVCC=/usr/local/cuda/bin/nvcc; }
if [ -z "$NVCC" ]; then
  echo "cuda: nvcc not found; skipping the CUDA build"
  exit 0
fi
ARCHS=${SOLVER_CUDA_ARCHS:-"80;86;89;120"}
# "80 86", "80,86" and "80;86" all name two architectures.
ARCHS=$(echo "$ARCHS" | tr ' ,' ';;' | tr -s ';' | sed 's/^;//; s/;$//')
BUILD_DIR=${CUDA_BUILD_DIR:-build-cuda}
echo "cuda: building for architectures ${ARCHS}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSOLVER_BACKEND=CUDA \
  -DCMAKE_CUDA_COMPILER="$NVCC" -DCMAKE_CUDA_ARCHITECTURES="$ARCHS" \
  -DPython_EXECUTABLE="$PWD/.venv/bin/python" >/dev/null
cmake --build "$BUILD_DIR"
echo "cuda: compiled and linked"
