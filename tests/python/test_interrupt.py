"""Ctrl-C during a run: the run stops in order and raises KeyboardInterrupt,
and the process can start another run afterwards."""

import os
import pathlib
import shutil
import signal
import subprocess
import sys
import time

import pytest

from conftest import SHIPPED_ENCODER, settings_2d, tube_case

FRAME_BYTES = 64 * 32 * 3

# A child started from a shell that ignores SIGINT (a background job of a
# non-interactive shell) would inherit the ignored signal and never see the
# Ctrl-C these tests send. This wrapper sets SIGINT to its default, as a
# terminal starts a program, and replaces itself with the child.
DEFAULT_SIGINT = ("import os, signal, sys; signal.signal(signal.SIGINT, signal.SIG_DFL); "
                  "os.execv(sys.argv[1], sys.argv[1:])")


def start_child(code, *args, **kw):
    """`python -c code args...` with SIGINT at its default, whatever this process has."""
    return subprocess.Popen([sys.executable, "-c", DEFAULT_SIGINT, sys.executable, "-c", code, *args], **kw)


CHILD = """\
import sys
import solver
settings, second_settings, case, folder = sys.argv[1:]
try:
    solver.custom(settings, case, folder)
except KeyboardInterrupt:
    print("<<interrupted>>", flush=True)
else:
    print("<<ran to its end>>", flush=True)
solver.custom(second_settings, case, folder)
print("<<second run done>>", flush=True)
"""


# To the process alone, or to its process group as Ctrl-C in a terminal does;
# the encoders, in process groups of their own, are closed by the run.
@pytest.mark.parametrize("group", [False, True], ids=["process", "process-group"])
def test_sigint_stops_the_run_with_keyboard_interrupt_and_the_next_run_works(tmp_path, group):
    logs = str(tmp_path / "logs") + "/"
    # Minutes of frames unless interrupted.
    (tmp_path / "long.yaml").write_text(settings_2d(logs, n_frames=100000))
    (tmp_path / "short.yaml").write_text(settings_2d(logs, n_frames=3, encoder="cat > second_%dx%d_"))
    (tmp_path / "case.yaml").write_text(tube_case())
    child = start_child(CHILD, str(tmp_path / "long.yaml"), str(tmp_path / "short.yaml"), str(tmp_path / "case.yaml"),
                        str(tmp_path), cwd=tmp_path, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                        start_new_session=True)
    frames = tmp_path / "64x32_density.rgb"
    deadline = time.monotonic() + 120
    # Frames reaching the encoder: both loops are running.
    while child.poll() is None and time.monotonic() < deadline:
        if frames.exists() and frames.stat().st_size >= 2 * FRAME_BYTES:
            break
        time.sleep(0.05)
    assert child.poll() is None, child.communicate()[1][-2000:]
    if group:
        os.killpg(child.pid, signal.SIGINT)
    else:
        child.send_signal(signal.SIGINT)
    try:
        out, err = child.communicate(timeout=60)
    except subprocess.TimeoutExpired:
        child.kill()
        child.communicate()
        pytest.fail("the run went on after SIGINT")
    assert child.returncode == 0, err[-2000:]
    assert "<<interrupted>>" in out
    assert out.index("<<interrupted>>") < out.index("<<second run done>>")
    # The interrupted run's encoders were closed after whole frames.
    assert frames.stat().st_size % FRAME_BYTES == 0
    assert (tmp_path / "second_64x32_density.rgb").stat().st_size == 3 * FRAME_BYTES


# The encoder of the built-in cases.
FFMPEG = SHIPPED_ENCODER


@pytest.mark.skipif(not shutil.which("ffmpeg") or not shutil.which("ffprobe"), reason="ffmpeg/ffprobe not installed")
def test_two_ctrl_c_at_the_terminal_leave_a_playable_video(tmp_path):
    logs = str(tmp_path / "logs") + "/"
    # Frames large enough that the encoder takes a while to finish its file.
    (tmp_path / "settings.yaml").write_text(settings_2d(logs, n_frames=100000, encoder=FFMPEG, wx=640, wy=320))
    (tmp_path / "case.yaml").write_text(
        tube_case(pressure_output="pressure.mp4").replace("output: density.rgb", "output: density.mp4")
        .replace("render_window: {x: 64, y: 32}", "render_window: {x: 640, y: 320}"))
    code = (f"import solver; solver.custom({str(tmp_path / 'settings.yaml')!r}, {str(tmp_path / 'case.yaml')!r}, "
            f"{str(tmp_path)!r})")
    out = open(tmp_path / "out.txt", "w")
    # A session of its own stands for the terminal: its process group is the
    # foreground group that Ctrl-C reaches.
    child = start_child(code, cwd=tmp_path, stdout=out, stderr=subprocess.PIPE, text=True, start_new_session=True)
    try:
        deadline = time.monotonic() + 120
        # Frames reaching the encoders: one "ETA:" line per output and frame.
        while child.poll() is None and time.monotonic() < deadline:
            if (tmp_path / "out.txt").read_text().count("ETA:") >= 100:
                break
            time.sleep(0.05)
        assert child.poll() is None, child.communicate()[1][-2000:]
        os.killpg(child.pid, signal.SIGINT)
        time.sleep(0.05)
        os.killpg(child.pid, signal.SIGINT)
        _, err = child.communicate(timeout=60)
    finally:
        if child.poll() is None:
            child.kill()
            child.communicate()
        out.close()
    assert "KeyboardInterrupt" in err, err[-2000:]
    for video in ["density.mp4", "pressure.mp4"]:
        probe = subprocess.run(["ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                                "stream=nb_read_frames", "-of", "csv=p=0", str(tmp_path / video)],
                               capture_output=True, text=True, timeout=60)
        assert probe.returncode == 0, probe.stderr
        assert int(probe.stdout.strip()) >= 1, probe.stdout


# The run function is called with a SIGINT pending, as when the Ctrl-C arrives
# while the run loads its files or sets up: the signal is sent from C right
# before the call, which is made from C too, so no Python code runs between
# the two to handle it first.
EARLY_CHILD = """\
import ctypes, functools, operator, os, signal, sys
import solver
run = getattr(solver, sys.argv[1])
kill = ctypes.CDLL(None).kill
try:
    list(map(operator.call, [functools.partial(kill, os.getpid(), signal.SIGINT),
                             functools.partial(run, *sys.argv[2:])]))
except KeyboardInterrupt:
    print("<<interrupted>>", flush=True)
else:
    print("<<ran to its end>>", flush=True)
"""

EARLIER = b"what an earlier run wrote\n"


def tube_run(tmp_path):
    logs = str(tmp_path / "logs") + "/"
    (tmp_path / "settings.yaml").write_text(settings_2d(logs, n_frames=3))
    # A snapshot due in the first frame.
    (tmp_path / "case.yaml").write_text(tube_case(events="  snap:\n    time: 0"))
    return ["custom", str(tmp_path / "settings.yaml"), str(tmp_path / "case.yaml"), str(tmp_path)]


# Each row: the run's arguments, the files of an earlier run in its way, and
# files the interrupted run must not make.
EARLY_RUNS = [
    ("videos and a snapshot", tube_run, ["64x32_density.rgb", "results/tube_0"], ["64x32_pressure.rgb"]),
    ("probe files", lambda tmp_path: ["gaussian_pulse"],
     ["GaussianPulse/res_4x/probe_1_signal.txt", "GaussianPulse/res_4x/probe_mm_10_signal.txt"],
     ["GaussianPulse/res_4x/probe_p_1_signal.txt"]),
]


@pytest.mark.parametrize("arguments, earlier, absent", [r[1:] for r in EARLY_RUNS], ids=[r[0] for r in EARLY_RUNS])
def test_sigint_before_the_first_frame_leaves_every_earlier_output_as_it_was(tmp_path, arguments, earlier, absent):
    for name in earlier:
        (tmp_path / name).parent.mkdir(parents=True, exist_ok=True)
        (tmp_path / name).write_bytes(EARLIER)
    child = start_child(EARLY_CHILD, *arguments(tmp_path), cwd=tmp_path, stdout=subprocess.PIPE,
                        stderr=subprocess.PIPE, text=True)
    out, err = child.communicate(timeout=600)
    assert child.returncode == 0, err[-2000:]
    assert "<<interrupted>>" in out, out
    # The run had started: its log was opened.
    assert (tmp_path / "runtime.log").exists()
    for name in earlier:
        assert (tmp_path / name).read_bytes() == EARLIER, name
    for name in absent:
        assert not (tmp_path / name).exists(), name


# Reads its first frame 6 s after it starts, as ffmpeg may on a loaded machine;
# the output is the command's last word, so it gets its temporary. (Quoted for
# the settings' double-quoted YAML string.)
SLOW_ENCODER = r"sh -c 'sleep 6; exec cat > \"$0\"' "
# Reads nothing for half a minute: longer than the run waits for a first frame.
STUCK_ENCODER = r"sh -c 'sleep 30; exec cat > \"$0\"' "


def encoders_started(pid):
    """Whether process `pid` has started a child (the run's encoders start with its first frame)."""
    for task in pathlib.Path(f"/proc/{pid}/task").glob("*"):
        try:
            if (task / "children").read_text().strip():
                return True
        except OSError:
            pass
    return False


# Ctrl-C while the run waits for an encoder to read its first frame: after the
# first frame has gone out (a frame a pipe holds, 6 KiB), or while the first
# frame's write waits for room (96 KiB, more than a pipe's 64 KiB). The run
# raises KeyboardInterrupt within a second, long before the encoders would
# read, without committing: the earlier videos and snapshot stay byte for
# byte, and no temporary is left.
@pytest.mark.parametrize("encoder, wx, wy, wait", [(SLOW_ENCODER, 64, 32, 0.5), (STUCK_ENCODER, 256, 128, 2.0)],
                         ids=["slow-to-start", "stuck-with-a-frame-larger-than-a-pipe"])
def test_sigint_while_an_encoder_has_not_read_its_first_frame_keeps_the_earlier_outputs(tmp_path, encoder, wx, wy,
                                                                                      wait):
    logs = str(tmp_path / "logs") + "/"
    (tmp_path / "settings.yaml").write_text(settings_2d(logs, n_frames=100, encoder=encoder, wx=wx, wy=wy))
    (tmp_path / "case.yaml").write_text(tube_case(events="  snap:\n    time: 0").replace(
        "render_window: {x: 64, y: 32}", f"render_window: {{x: {wx}, y: {wy}}}"))
    earlier = ["density.rgb", "pressure.rgb", "results/tube_0"]
    for name in earlier:
        (tmp_path / name).parent.mkdir(parents=True, exist_ok=True)
        (tmp_path / name).write_bytes(EARLIER)
    code = ("import solver\ntry:\n"
            f"    solver.custom({str(tmp_path / 'settings.yaml')!r}, {str(tmp_path / 'case.yaml')!r}, "
            f"{str(tmp_path)!r})\n"
            "except KeyboardInterrupt:\n    print('<<interrupted>>', flush=True)\n")
    out = open(tmp_path / "out.txt", "w")
    child = start_child(code, cwd=tmp_path, stdout=out, stderr=subprocess.PIPE, text=True)
    try:
        deadline = time.monotonic() + 120
        # The first frame is going out to the encoders.
        while child.poll() is None and time.monotonic() < deadline and not encoders_started(child.pid):
            time.sleep(0.05)
        assert child.poll() is None, child.communicate()[1][-2000:]
        time.sleep(wait)  # into the first frame's write or the wait for its read
        sent = time.monotonic()
        child.send_signal(signal.SIGINT)
        while child.poll() is None and time.monotonic() < sent + 60:
            if "<<interrupted>>" in (tmp_path / "out.txt").read_text():
                break
            time.sleep(0.01)
        took = time.monotonic() - sent
        _, err = child.communicate(timeout=60)
    finally:
        if child.poll() is None:
            child.kill()
            child.communicate()
        out.close()
    assert child.returncode == 0, err[-2000:]
    assert "<<interrupted>>" in (tmp_path / "out.txt").read_text()
    assert took < 1, took
    for name in earlier:
        assert (tmp_path / name).read_bytes() == EARLIER, name
    assert [p.name for p in tmp_path.rglob("*.unfinished-*")] == []
