#!/usr/bin/env bash
# Prints the measured figures of docs/constant-weight-model.md and the README
# as table rows in the page's form: scripts/figures.sh <figure>. Run by hand
# (some take minutes; the machine's load changes the wall times, not the rows).
#
#   border     uniform gases next to the lattice's bounds, float and double
#   fluxes     the equilibrium's sound speed and energy flux over temperature
#   shocks     Mach 2 shocks started on their exact states
#   pulses     small pulses in uniform streams
#   shear      a fast stream beside dead air against Navier-Stokes
#   conservation  what float and double keep of mass, momentum and energy
#   wedge      the wedge table at 90 x 72 (`wedge fine` adds 180 x 144: many minutes)
#   coldwedge  the Mach 2.5 wedge at half the temperature, three lattices
#   speed      the built-in runs: lattice updates, wall time, warnings (minutes)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
BUILD_DIR=${BUILD_DIR:-build}
export OMP_WAIT_POLICY=${OMP_WAIT_POLICY:-PASSIVE}
PYTHON=$root/.venv/bin/python
[ -x "$PYTHON" ] || PYTHON=python3

figure=${1:-}
case "$figure" in
  border | wedge | coldwedge) target=lattice_figures ;;
  fluxes | shocks | pulses | shear | conservation) target=physics_constant_weight_model_test ;;
  speed) target=solver_module ;;
  *)
    sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
    ;;
esac

scripts/build.sh --target "$target" >/dev/null

case "$figure" in
  border | wedge | coldwedge)
    echo "# lattice_figures $*"
    # The rows alone: the runs' own set-up lines go.
    "$BUILD_DIR/figures/lattice_figures" "$@" | grep --line-buffered -E '^[|#]'
    ;;
  fluxes | shocks | pulses | shear | conservation)
    filter=$(case "$figure" in
      fluxes) echo 'Temperatures/EquilibriumFluxes.*' ;;
      shocks) echo 'MachTwo/RankineHugoniotShock.*' ;;
      pulses) echo 'Sound/PulseSpeed.*' ;;
      shear) echo 'Streams/WakeShearLayer.*' ;;
      conservation) echo 'Periodic/FloatConservation.*' ;;
    esac)
    out=$(mktemp --suffix=.json)
    trap 'rm -f "$out"' EXIT
    echo "# physics_constant_weight_model_test --gtest_filter=$filter"
    "$BUILD_DIR/tests/physics/physics_constant_weight_model_test" --gtest_filter="$filter" \
      --gtest_output="json:$out" >/dev/null
    "$PYTHON" - "$figure" "$out" <<'EOF'
import json, sys

figure, path = sys.argv[1], sys.argv[2]
tests = [t for suite in json.load(open(path))["testsuites"] for t in suite["testsuite"]]
def case(t): return t["name"].split("/", 1)[1]
def pct(v): return f"{100 * float(v):+.1f} %"
for t in tests:
    if t.get("failures"):
        print(f"# {t['name']} FAILED: its assertion on the figure no longer holds")
if figure == "fluxes":
    print("| T | sound speed | energy flux at Mach 0.5 |\n|---|---|---|")
    for t in tests:
        sound, flux = t["constant_weights"].split()
        print(f"| {int(case(t).split('_')[1]) / 1000:g} | {float(sound) * 100:+.2f} % | {float(flux) * 100:+.2f} % |")
elif figure == "shocks":
    print("| into (T) | behind (exact) | hottest cell | speed | density behind | h0 across |\n|---|---|---|---|---|---|")
    into = {"into_0_53": 0.533, "into_0_57": 0.57, "into_0_60": 0.60, "into_0_65": 0.651, "into_0_71": 0.711,
            "into_0_65_temperature_dependent": 0.651}
    ratio = (1 + 2 * 1.4 / 2.4 * 3) / (2.4 * 4 / (0.4 * 4 + 2))  # T2 / T1 of a Mach 2 shock
    for t in tests:
        T1 = into[case(t)]
        name = f"{T1:g}" + (" (temperature-dependent)" if "dependent" in case(t) else "")
        print(f"| {name} | {T1 * ratio:.3f} | {float(t['hottest']):.3f} | {pct(t['speed_error'])} | "
              f"{pct(t['density_error'])} | {float(t['h0_ratio']):.3f} |")
elif figure == "pulses":
    # The test's cases: T, |u|, the pulse's direction against the stream.
    cases = {"reference_at_rest": (0.698, 0, "at rest"), "reference_u_1_3": (0.698, 1.3, "along"),
             "reference_u_1_6": (0.698, 1.6, "along"), "mach_2_5_across": (0.698, 2.4713, "across"),
             "cold_0_5_u_1_6_across": (0.5, 1.6, "across"), "cold_0_5_u_2_2_across": (0.5, 2.2, "across"),
             "at_rest_0_45": (0.45, 0, "at rest"), "at_rest_0_4": (0.4, 0, "at rest")}
    print("| T | \\|u\\| | pulse | \\|u\\| + 2.5 sqrt(T) | against u + c (across: c) | against c, in the gas's frame |")
    print("|---|---|---|---|---|---|")
    for t in tests:
        T, u, way = cases[case(t)]
        gas = pct(t["speed_error_gas_frame"]) if way == "along" else "="
        print(f"| {T:g} | {u:g} | {way} | {u + 2.5 * T ** 0.5:.2f} | {pct(t['speed_error'])} | {gas} |")
elif figure == "conservation":
    flows = {"sound_wave": ("sound wave, 1e-3 in density, T 0.7", "32 x 4"),
             "moving_gas": ("uniform gas at u (0.4, -0.25), T 0.5", "4 x 4"),
             "shear_wave": ("shear wave, ux 0.3 + 0.05 sin, uy 0.1, T 0.7", "4 x 32"),
             "stream_pulse": ("pulse, 1 % in density, in a stream (0.5, 0.2), T 0.6", "16 x 16")}
    print("| flow | lattice | precision | mass | momentum x | momentum y | energy |\n|---|---|---|---|---|---|---|")
    for t in tests:
        flow, lattice = flows[case(t)]
        for precision in ("float", "double"):
            drifts = " | ".join(f"{float(v):+.1e}" for v in t[precision].split())
            print(f"| {flow} | {lattice} | {precision} | {drifts} |")
else:
    cases = {"wedge_free_stream": (0.698, 2.4715), "reference_temperature_u_1": (0.698, 1.0),
             "T_1_u_1": (1.0, 1.0), "reference_temperature_u_0_5": (0.698, 0.5)}
    print("| stream T, \\|u\\| | model | Navier-Stokes |\n|---|---|---|")
    for t in tests:
        T, u = cases[case(t)]
        print(f"| {T:g}, {u:g} | {float(t['lattice']):.3f} | {float(t['reference']):.3f} |")
EOF
    ;;
  speed)
    # Each built-in run in a process of its own, in a scratch folder; its
    # "Run took" line and any range warning it printed.
    work=$(mktemp -d)
    python_dir=$(cd "$BUILD_DIR/python" && pwd)
    trap 'rm -rf "$work"' EXIT
    echo "# load average at the start: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores"
    echo "| Run | Lattice updates | Wall time | Million lattice updates a second |"
    echo "| --- | --- | --- | --- |"
    # name | example folder | cells | their count | what it writes ({frames}: its frames)
    for run in "wedge_shock_study|WedgeImpact|480 x 240|480 * 240|{frames} video frames" \
               "riem|RiemannDiscontinuity|600 x 24|600 * 24|2 videos of {frames} frames" \
               "gaussian_pulse|GaussianPulse|65536|65536|50 probes"; do
      IFS='|' read -r name example cells count writes <<<"$run"
      log="$work/$name.log"
      (cd "$work" && PYTHONPATH="$python_dir" "$PYTHON" -c "import solver; solver.$name()" >"$log" 2>&1) ||
        { echo "# $name failed: $(tail -1 "$log")"; continue; }
      # Frames from the per-frame lines (the ETA line of a run with videos),
      # steps from the example's steps per frame.
      per_frame=$(sed -n 's/^ *runs_per_frame: *\([0-9]*\).*/\1/p' "Examples/$example/settings.yaml")
      frames=$(grep -c '^ETA: ' "$log" || true)
      [ "$frames" -gt 0 ] || frames=$(grep -c '| Frame: ' "$log" || true)
      seconds=$(sed -n 's/.*Run took \([0-9.]*\) s.*/\1/p' "$log" | tail -1)
      "$PYTHON" - "$name" "$cells" "$((count))" "$frames" "$per_frame" "$seconds" "$writes" <<'EOF'
import sys
name, cells, count, frames, per_frame, seconds, writes = sys.argv[1:]
steps = int(frames) * int(per_frame)
print(f"| `{name}()` | {cells} cells x {steps} steps, {writes.format(frames=frames)} | {float(seconds):.0f} s "
      f"| {int(count) * steps / float(seconds) / 1e6:.2g} |")
EOF
      echo "# $name: $(grep -c '^Warning: after step' "$log" || true) range warnings"
    done
    echo "# load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
    ;;
esac
