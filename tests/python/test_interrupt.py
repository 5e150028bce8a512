"""Ctrl-C during a run: the run stops in order and raises KeyboardInterrupt,
and the process can start another run afterwards."""

import os
import signal
import subprocess
import sys
import time

import pytest

from conftest import settings_2d, tube_case

FRAME_BYTES = 64 * 32 * 3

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


# To the process alone, or to its process group as Ctrl-C in a terminal does,
# which also ends the encoders: their failed writes are part of the interrupt.
@pytest.mark.parametrize("group", [False, True], ids=["process", "process-group"])
def test_sigint_stops_the_run_with_keyboard_interrupt_and_the_next_run_works(tmp_path, group):
    logs = str(tmp_path / "logs") + "/"
    # Minutes of frames unless interrupted.
    (tmp_path / "long.yaml").write_text(settings_2d(logs, n_frames=100000))
    (tmp_path / "short.yaml").write_text(settings_2d(logs, n_frames=3, encoder="cat > second_%dx%d_"))
    (tmp_path / "case.yaml").write_text(tube_case())
    child = subprocess.Popen(
        [sys.executable, "-c", CHILD, str(tmp_path / "long.yaml"), str(tmp_path / "short.yaml"),
         str(tmp_path / "case.yaml"), str(tmp_path)],
        cwd=tmp_path, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, start_new_session=True)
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
    if not group:
        # The interrupted run's encoders were closed after whole frames.
        assert frames.stat().st_size % FRAME_BYTES == 0
    assert (tmp_path / "second_64x32_density.rgb").stat().st_size == 3 * FRAME_BYTES
