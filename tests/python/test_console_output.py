"""What a run prints on standard output: lines a user can read."""

import re

import pytest

import solver
from conftest import pulse_case, settings_1d, settings_2d, tube_case

BARE_NUMBERS = re.compile(r"[-+0-9.eE ]+")


@pytest.mark.parametrize("kind", ["one-dimensional pulse", "two-dimensional tube"])
def test_every_line_of_a_run_says_what_it_is(kind, run_files, tmp_path, capfd):
    logs = str(tmp_path / "logs") + "/"
    if kind == "one-dimensional pulse":
        files = run_files.write(settings_1d(logs), pulse_case())
    else:
        # The tube's last frame ends past its exit time of 1 us.
        files = run_files.write(settings_2d(logs), tube_case(events="  EXT:\n    time: 1"))
    solver.custom(*files, str(tmp_path))
    out = capfd.readouterr().out
    lines = [line.strip() for line in out.splitlines() if line.strip()]
    assert lines
    for line in lines:
        assert not BARE_NUMBERS.fullmatch(line), f"a bare number: {line!r} in\n{out}"
        assert not re.fullmatch(r"\w+", line), f"a lone word: {line!r} in\n{out}"
        # Each step of the set-up ends its own line.
        assert line.count("...") <= 1, f"steps run together: {line!r}"
    minutes = [float(m) for m in re.findall(r"ETA: (\S+) min", out)]
    if kind == "two-dimensional tube":
        # One estimate per frame, whatever the number of videos; the encoder got the frames.
        frames = len((tmp_path / "64x32_density.rgb").read_bytes()) // (64 * 32 * 3)
        assert frames >= 2
        assert len(minutes) == frames, out
        assert min(minutes) >= 0, out
