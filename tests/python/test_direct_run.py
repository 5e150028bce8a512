"""Two-dimensional runs rendered headless into encoder pipes."""

import os
import pathlib
import re
import subprocess
import sys

import h5py
import numpy as np
import pytest

import solver
from conftest import settings_2d, tube_case

FRAME_BYTES = 64 * 32 * 3


def test_each_output_gets_one_rgb_frame_per_handled_frame(run_files, tmp_path):
    settings, case = run_files.write(settings_2d(str(tmp_path / "logs") + "/"), tube_case())
    solver.custom(settings, case, str(tmp_path))
    density = (tmp_path / "64x32_density.rgb").read_bytes()
    pressure = (tmp_path / "64x32_pressure.rgb").read_bytes()
    # N_FRAMES = 5: five frames in each pipe, nothing else.
    assert len(density) == 5 * FRAME_BYTES
    assert len(pressure) == 5 * FRAME_BYTES
    last = np.frombuffer(density[-FRAME_BYTES:], dtype=np.uint8).reshape(32, 64, 3)
    # Both gas states show: more than one colour across the tube.
    assert len(np.unique(last.reshape(-1, 3), axis=0)) > 2

    snapshot = tmp_path / "results" / "tube_2"
    with h5py.File(snapshot, "r") as f:
        density_field = np.asarray(f["density"])
        assert density_field.shape == (16, 64)
        rows = density_field / density_field[:, :1]
        # High state on the left, half the density on the right, uniform across rows.
        assert rows[:, 0] == pytest.approx(1.0)
        assert rows[:, -1] == pytest.approx(0.5, rel=1e-3)
        assert np.ptp(density_field, axis=0).max() < 1e-5 * density_field.max()
    events = (tmp_path / "logs" / "Events.log").read_text()
    assert "Export results/tube_2 written after step" in events


def test_exception_in_a_two_dimensional_run_reaches_python_and_the_next_run_works(run_files, tmp_path):
    # An encoder that exits at once, without reading a frame.
    settings, case = run_files.write(settings_2d(str(tmp_path / "logs") + "/", n_frames=100, encoder="sh -c 'exit 3' "),
                                     tube_case())
    with pytest.raises(RuntimeError, match=r"The encoder of fields_to_rasterize\.\w+\.output .* exited with status 3"):
        solver.custom(settings, case, str(tmp_path))
    settings, case = run_files.write(settings_2d(str(tmp_path / "logs") + "/"), tube_case())
    solver.custom(settings, case, str(tmp_path))
    assert (tmp_path / "results" / "tube_2").exists()


def test_folders_reached_through_links_whose_targets_are_not_there_yet_are_made(run_files, tmp_path):
    # The logging folder, a video's folder and the snapshots' folder: each a
    # link to a folder that the run makes, as writing through a link makes a
    # file.
    for link in ["logs", "videos", "results"]:
        (tmp_path / link).symlink_to(tmp_path / "elsewhere" / link)
    settings, case = run_files.write(settings_2d(str(tmp_path / "logs") + "/", encoder="cat > "),
                                     tube_case(pressure_output="videos/pressure.rgb"))
    solver.custom(settings, case, str(tmp_path))
    made = tmp_path / "elsewhere"
    assert "Event Triggered: snap" in (made / "logs" / "Events.log").read_text()
    assert (made / "videos" / "pressure.rgb").stat().st_size == 5 * FRAME_BYTES
    assert h5py.is_hdf5(made / "results" / "tube_2")


def cold_tube_case(dynamic_weights):
    """The tube with its low state at 0.698 / 2.5 = 0.279: below the range where
    every weight of the temperature-dependent model is positive, a state the
    constant-weight model goes on from."""
    case = tube_case().replace("T_ratio: 1.0", "T_ratio: 2.5")
    if dynamic_weights:
        # That path always has the wedge: its nose goes past the middle of the last column.
        case = (case.replace("Dynamic_weights: false", "Dynamic_weights: true")
                .replace("width: 4,", "width: 12,").replace("noseX: 0.9,", "noseX: 0.9921875,"))
    return case


def test_state_check_stop_reaches_python_with_its_own_message(run_files, tmp_path):
    settings, case = run_files.write(settings_2d(str(tmp_path / "logs") + "/"), cold_tube_case(True))
    with pytest.raises(RuntimeError) as stop:
        solver.custom(settings, case, str(tmp_path))
    # It is no device error: no "Cuda Error detected : " before it.
    assert re.fullmatch(r"Temperature out of range after step 2: cell \(\d+, \d+\) has the lattice temperature "
                        r"0\.\d+, outside 0\.3675 < T < 1\.6325 where every lattice weight is positive; "
                        r"the run stops", str(stop.value)), str(stop.value)
    # The run's Events.log has it too, as it has the constant-weight warning.
    assert str(stop.value) in (tmp_path / "logs" / "Events.log").read_text()

    settings, case = run_files.write(settings_2d(str(tmp_path / "logs") + "/"), cold_tube_case(False))
    solver.custom(settings, case, str(tmp_path))
    assert len((tmp_path / "64x32_density.rgb").read_bytes()) == 5 * FRAME_BYTES


def child_processes():
    me = os.getpid()
    children = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            stat = open(f"/proc/{entry}/stat").read()
        except OSError:
            continue
        fields = stat[stat.rindex(")") + 2:].split()
        if int(fields[1]) == me and fields[0] != "Z":
            children.append(int(entry))
    return children


def test_failure_before_the_loops_starts_no_encoder(run_files, tmp_path):
    # The lattice does not fit in memory: the solver cannot be made, after the
    # renderer has been.
    settings, case_path = run_files.write(settings_2d(str(tmp_path / "logs") + "/"), tube_case(nx=40000, ny=40000))
    with pytest.raises(RuntimeError, match="cudaErrorMemoryAllocation: the 40000 x 40000"):
        solver.custom(settings, case_path, str(tmp_path))
    assert not (tmp_path / "64x32_density.rgb").exists()
    assert child_processes() == []


def corner_alone_case(scale, capture_events="{}"):
    """The wedge cut by the inflow edge: its nose 176 cells left of a 48 x 48
    lattice, W 200, H 24 (faces at 3.4 degrees, base at column 24), in a
    Mach 0.7 stream at the reference temperature; every length times
    `scale`. Both x edges hold the free stream, rows are copied outwards."""
    n, width, height = 48 * scale, 200 * scale, 24 * scale
    return f"""\
simulation:
  precision: fp32
  domain: {{Nx: {n}, Ny: {n}, Nz: 1}}
physics: {{temperature: 300.0, GasConstant: 287.0, gamma: 1.4, viscosity: 1.8e-5, pressure: 101325.0, cv: 717.5}}
render_window: {{x: 64, y: 32}}
runtime:
  solver: {{alphaMode: false, Dynamic_weights: false}}
wall_boundaries: {{x: 1, y: 4}}
general_boundaries: {{boundary_enable: true, default_boundary: true, nozzle_flow: false}}
riemann: false
v_inf_x: 0.691951
T_MAX: 0.697954
shock: {{P_ratio: 1.0, T_ratio: 1.0, location: 0, trigger: 0.0, trigger2: 0.0, trigger3: 0.0}}
wedge: {{width: {width}, height: {height}, char_height: {0.2 * height}, noseX: {-176 * scale / n!r}, noseY: 0.5}}
domain: {{mx: 0.0, px: 1.0}}
events:
  snap:
    time: 2
fields_to_rasterize:
  density: {{output: density.rgb, min: 0.5, max: 1.0, id: 1, autoset: false}}
capture_events: {capture_events}
output:
  path: results/corner_
"""


@pytest.mark.parametrize("scale", [1, 2], ids=["48x48", "96x96"])
def test_wedge_cut_by_the_inflow_edge_runs_with_a_warning(run_files, tmp_path, capfd, scale):
    settings, case = run_files.write(settings_2d(str(tmp_path / "logs") + "/", tx=16, ty=4), corner_alone_case(scale))
    solver.custom(settings, case, str(tmp_path))
    n = 48 * scale
    warning = (f"The wedge's nose (wedge.noseX = -3.6666666666666665, wedge.noseY = 0.5) lies outside the {n} x {n} "
               "lattice: the density event that marks the shock reaching the nose is not set up and never fires "
               "(no capture event depends on it)")
    out = capfd.readouterr().out
    assert out.count(warning) == 1, out
    assert (tmp_path / "logs" / "Events.log").read_text().count(warning) == 1
    assert len((tmp_path / "64x32_density.rgb").read_bytes()) == 5 * FRAME_BYTES

    with h5py.File(tmp_path / "results" / "corner_2", "r") as f:
        density = np.asarray(f["density"])
    assert density.shape == (n, n)
    middle, base = n // 2, 24 * scale
    # The wedge's solid cells (0) fill the middle rows from the edge columns,
    # which hold the free stream, to the band (5 columns up to the base); the
    # band and the wake behind the base, and the rows above and below, hold gas.
    assert np.all(density[middle - 5 * scale:middle + 5 * scale, 3:base - 5] == 0)
    assert np.all(density[middle - 5 * scale:middle + 5 * scale, :3] > 0)
    assert np.all(density[middle, base - 4:] > 0)
    assert np.all(density[:middle - 13 * scale] > 0) and np.all(density[middle + 13 * scale:] > 0)
    assert np.all(np.isfinite(density))


# Capture events count from the shock reaching the nose cell: with the nose
# outside the lattice the case file is refused at load, its step named, and an
# earlier run's files stay as a refused case file leaves them: runtime.log and
# casefile.log rewritten (holding only this load's lines), the other logs and
# the outputs kept.
def test_wedge_cut_by_the_inflow_edge_is_refused_at_load_with_capture_events(run_files, tmp_path):
    logs = tmp_path / "logs"
    logs.mkdir()
    earlier = {name: f"{name} of an earlier run\n" for name in
               ("Events.log", "Runtime.log", "PreprocessPipeline.log", "Solver.log", "casefile.log")}
    for name, text in earlier.items():
        (logs / name).write_text(text)
    (tmp_path / "runtime.log").write_text("runtime.log of an earlier run\n")
    video = tmp_path / "64x32_density.rgb"
    video.write_bytes(b"frames of an earlier run")
    case = corner_alone_case(2, capture_events="{first: {time: 5}, EXT: {time: 9}}")
    settings, case_path = run_files.write(settings_2d(str(logs) + "/", tx=16, ty=4), case)
    with pytest.raises(RuntimeError) as refusal:
        solver.custom(settings, case_path, str(tmp_path))
    reason = ("The wedge's nose (wedge.noseX = -3.6666666666666665, wedge.noseY = 0.5) lies outside the 96 x 96 "
              "lattice, but capture_events (first, EXT) count from the shock reaching the nose cell")
    assert str(refusal.value).startswith(
        f"Error loading settings. In the case file {case_path}: Capture events could not be loaded. Reason: "
        + reason), str(refusal.value)
    assert str(refusal.value).endswith(f" (log: {tmp_path / 'runtime.log'})"), str(refusal.value)
    runtime_log = (tmp_path / "runtime.log").read_text()
    assert "earlier run" not in runtime_log and reason in runtime_log
    assert "earlier run" not in (logs / "casefile.log").read_text()
    for name, text in earlier.items():
        if name != "casefile.log":
            assert (logs / name).read_text() == text, name
    assert video.read_bytes() == b"frames of an earlier run"


def test_dispatch_lines_stay_in_the_pipeline_log(run_files, tmp_path):
    settings, case = run_files.write(settings_2d(str(tmp_path / "logs") + "/", n_frames=2), tube_case())
    solver.custom(settings, case, str(tmp_path))
    log = (tmp_path / "logs" / "PreprocessPipeline.log").read_text()
    assert "Dispatching UI provider / renderer" in log
    assert "Defined Context is DIRECT / Headless with ffmpeg" in log


SHADERS = pathlib.Path(__file__).resolve().parents[2] / "shaders"


def gl_settings(tmp_path, renderer, folder):
    text = settings_2d(str(tmp_path / folder / "logs") + "/", renderer=renderer, n_frames=3)
    for name, shader in [("c.glsl", "compute.glsl"), ("v.glsl", "vertex.glsl"), ("f.glsl", "fragment.glsl")]:
        text = text.replace(name, str(SHADERS / shader))
    return text


@pytest.mark.parametrize("renderers", [["egl"], ["glfw"], ["egl", "glfw", "glfw", "egl", "egl"]],
                         ids=["egl", "glfw", "egl-glfw-glfw-egl-egl"])
def test_gl_contexts_run_to_the_frame_budget_one_after_another(tmp_path, renderers):
    if "glfw" in renderers and not os.environ.get("DISPLAY"):
        pytest.skip("the window needs an X server (scripts/test.sh runs the suite under xvfb-run)")
    runs = []
    for i, renderer in enumerate(renderers):
        folder = tmp_path / f"run{i}"
        folder.mkdir()
        (folder / "settings.yaml").write_text(gl_settings(tmp_path, renderer, f"run{i}"))
        (folder / "case.yaml").write_text(tube_case())
        runs.append((str(folder / "settings.yaml"), str(folder / "case.yaml"), str(folder)))
    # Every switch between the window and the headless context happens in one
    # interpreter; a child process, so that a crash fails the test instead of pytest.
    code = "import sys, solver\n" + "".join(
        f"solver.custom({s!r}, {c!r}, {d!r}); print('run {i} done', flush=True)\n"
        for i, (s, c, d) in enumerate(runs))
    done = subprocess.run([sys.executable, "-c", code], cwd=tmp_path, capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, done.stderr[-2000:]
    assert re.findall(r"run \d+ done", done.stdout) == [f"run {i} done" for i in range(len(runs))]
    assert (tmp_path / "results" / "tube_2").exists()
