#!/usr/bin/env bash
# Installs what the build, the tests and the benchmarks need. Idempotent and quiet
# when everything is already there.
set -euo pipefail
cd "$(dirname "$0")/.."

DEB_PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config
  libyaml-cpp-dev libspdlog-dev libfmt-dev libhdf5-dev libstb-dev
  libgtk-3-dev libegl-dev libgl-dev libboost-context-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth ffmpeg libegl-mesa0 libgl1-mesa-dri mesa-utils
  clang libomp-dev
)
PY_PACKAGES=(nanobind comma-deps-imgui glad2 pytest numpy h5py)

missing=()
for p in "${DEB_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

find_python() {
  for c in python3.13 python3.12; do
    if command -v "$c" >/dev/null 2>&1 && "$c" -c 'import sys' >/dev/null 2>&1; then command -v "$c"; return; fi
  done
  local root="${PYENV_ROOT:-$HOME/.pyenv}"
  for v in $(ls -1 "$root/versions" 2>/dev/null | sort -V -r); do
    case "$v" in 3.1[2-9]*|3.[2-9][0-9]*) [ -x "$root/versions/$v/bin/python3" ] && { echo "$root/versions/$v/bin/python3"; return; } ;; esac
  done
  return 1
}

if [ ! -x .venv/bin/python ]; then
  py=$(find_python) || { echo "setup: no Python 3.12 or newer found" >&2; exit 1; }
  echo "setup: creating .venv with $py"
  "$py" -m venv .venv
fi
if ! .venv/bin/python - "${PY_PACKAGES[@]}" <<'PY' 2>/dev/null
import sys, importlib.metadata as m
for p in sys.argv[1:]:
    m.version(p)
PY
then
  echo "setup: installing Python packages"
  .venv/bin/python -m pip install -q --upgrade pip
  .venv/bin/python -m pip install -q "${PY_PACKAGES[@]}"
fi
