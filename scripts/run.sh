#!/usr/bin/env bash
# Runs the built-in wedge study end to end in ./results/: a plane shock strikes
# a wedge and reflects. Writes a video of the density and HDF5 snapshots.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
scripts/setup.sh
scripts/build.sh --target solver_module
ROOT=$PWD
mkdir -p results
cd results
start=$(date +%s)
PYTHONPATH="$ROOT/$BUILD_DIR/python" "$ROOT/.venv/bin/python" -c "import solver; solver.wedge_shock_study()"
echo
echo "The wedge study took $(( $(date +%s) - start )) s."
echo "Video of the density:   $PWD/WedgeImpact/density.mp4"
echo "HDF5 snapshots:         $(ls "$PWD"/WedgeImpact/wedge_* | tr '\n' ' ')"
echo "Logs:                   $PWD/logs/WedgeImpact/"
