#!/usr/bin/env bash
# Configures and builds the CPU backend in build/ (Release).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DPython_EXECUTABLE="$PWD/.venv/bin/python" >/dev/null
cmake --build "$BUILD_DIR" "$@"
# A checkout's own .venv (a real folder, as on a fresh clone) finds the module
# of this build through a .pth file; a .venv shared by several checkouts (a
# symbolic link) is left alone, and the scripts set PYTHONPATH instead.
if [ -d .venv ] && [ ! -L .venv ] && [ -d "$BUILD_DIR/python" ]; then
  site=$(.venv/bin/python -c 'import sysconfig; print(sysconfig.get_paths()["purelib"])')
  echo "$PWD/$BUILD_DIR/python" > "$site/solver-build.pth"
fi
