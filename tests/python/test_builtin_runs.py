"""A built-in case finds its files beside the module and writes under the
working directory, wherever that is."""

import os

import h5py
import numpy as np

import solver


def test_shock_tube_example_runs_from_any_working_directory(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    solver.riem()
    out = tmp_path / "RiemannDiscontinuity"
    assert (tmp_path / "runtime.log").exists()
    assert (tmp_path / "logs" / "RiemannDiscontinuity" / "Events.log").exists()
    for video in ["density.mp4", "pressure.mp4"]:
        assert (out / video).stat().st_size > 0, video
    with h5py.File(out / "riemann_20", "r") as f:
        row = np.asarray(f["density"])[12]
    # The shock tube's two starting states still hold at both ends; waves between.
    assert row[0] / row[-1] == np.float32(2.0) or abs(row[0] / row[-1] - 2.0) < 1e-3
    assert len(np.unique(np.round(row / row[-1], 2))) > 3
