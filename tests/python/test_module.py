"""The module `solver`: import, docstrings, memory queries and one-dimensional runs."""

import os
import pathlib
import re

import h5py
import numpy as np
import pytest

import solver
from conftest import pulse_case, settings_1d


def test_module_and_function_docstrings():
    assert solver.__doc__ == "Python bindings for Examples namespace"
    expected = {
        "wedge_shock_study": "Run wedge shock study",
        "riem": "Run Riemann problem example",
        "gaussian_pulse": "Run Gaussian pulse example",
        "custom": "Run the case of the case file `case` with the settings file `settings`",
        "getDeviceFreeMemory": "Get Cuda Device free mem",
        "getDeviceTotalMemory": "Get Cuda Device total mem",
        "getDeviceUsedMemory": "Get Cuda Device used mem",
    }
    for name, doc in expected.items():
        assert doc in getattr(solver, name).__doc__, name


@pytest.mark.parametrize("name, signature", [
    ("custom", "custom(settings: str | os.PathLike, case: str | os.PathLike, folder: str | os.PathLike) -> None"),
    ("getDeviceFreeMemory", "getDeviceFreeMemory(device: int) -> int"),
    ("getDeviceTotalMemory", "getDeviceTotalMemory(device: int) -> int"),
    ("getDeviceUsedMemory", "getDeviceUsedMemory(device: int) -> int"),
])
def test_arguments_have_their_names(name, signature):
    assert getattr(solver, name).__doc__.splitlines()[0] == signature


def test_custom_takes_its_arguments_by_name(run_files, tmp_path):
    settings, case_path = run_files.write(settings_1d(str(tmp_path / "logs") + "/"), pulse_case())
    solver.custom(folder=str(tmp_path), case=case_path, settings=settings)
    assert "Event Triggered: EXT" in (tmp_path / "logs" / "Events.log").read_text()
    assert solver.getDeviceTotalMemory(device=0) > 0


class FolderPath:
    """An os.PathLike that is not a pathlib path."""

    def __init__(self, path):
        self.path = str(path)

    def __fspath__(self):
        return self.path


# Every path argument as os.open takes a path.
@pytest.mark.parametrize("as_path", [str, pathlib.Path, os.fsencode, FolderPath],
                         ids=["str", "Path", "bytes", "PathLike"])
def test_custom_takes_paths_as_str_bytes_or_path_like(run_files, tmp_path, as_path):
    settings, case_path = run_files.write(settings_1d(str(tmp_path / "logs") + "/"), pulse_case())
    (tmp_path / "run").mkdir()
    solver.custom(as_path(settings), as_path(case_path), as_path(tmp_path / "run"))
    assert "Event Triggered: EXT" in (tmp_path / "logs" / "Events.log").read_text()
    assert (tmp_path / "run" / "runtime.log").exists()


def test_custom_refuses_a_path_that_is_no_path():
    with pytest.raises(TypeError, match="incompatible function arguments"):
        solver.custom(3, "case.yaml", ".")


# The system would end the path at the NUL and open another file.
@pytest.mark.parametrize("argument, as_path", [("settings", str), ("case", os.fsencode), ("folder", FolderPath)],
                         ids=["str", "bytes", "PathLike"])
def test_custom_refuses_a_path_holding_a_nul(tmp_path, argument, as_path):
    paths = {"settings": "settings.yaml", "case": "case.yaml", "folder": str(tmp_path)}
    paths[argument] = as_path(str(tmp_path / "run\0hidden"))
    message = (f"solver.custom: the argument {argument} ('{tmp_path}/run\\0hidden') holds a NUL character (\\0) "
               f"at position {len(str(tmp_path)) + 4}: a path cannot hold one")
    with pytest.raises(ValueError) as raised:
        solver.custom(paths["settings"], paths["case"], paths["folder"])
    assert str(raised.value) == message
    assert not list(tmp_path.iterdir())


def test_memory_queries_answer_in_bytes():
    total = solver.getDeviceTotalMemory(0)
    free = solver.getDeviceFreeMemory(0)
    used = solver.getDeviceUsedMemory(0)
    assert total > 0
    assert 0 <= free <= total
    assert 0 <= used <= total


@pytest.mark.parametrize("query", ["getDeviceFreeMemory", "getDeviceTotalMemory", "getDeviceUsedMemory"])
def test_memory_query_of_a_missing_device_raises(query):
    with pytest.raises(RuntimeError, match="Failed to get NVML device handle"):
        getattr(solver, query)(99)


def run_pulse(run_files, tmp_path, **case):
    settings, case_path = run_files.write(settings_1d(str(tmp_path / "logs") + "/"), pulse_case(**case))
    solver.custom(settings, case_path, str(tmp_path))


def test_one_dimensional_run_writes_its_snapshot_and_logs(run_files, tmp_path):
    run_pulse(run_files, tmp_path)
    assert (tmp_path / "runtime.log").exists()
    for name in ["PreprocessPipeline.log", "Events.log", "Runtime.log", "Simulation.log"]:
        assert (tmp_path / "logs" / name).exists(), name
    events = (tmp_path / "logs" / "Events.log").read_text()
    assert "Event Triggered: EXT" in events
    assert "written after step" in events
    snapshots = list((tmp_path / "results").glob("pulse_40*"))
    assert len(snapshots) == 1
    with h5py.File(snapshots[0], "r") as f:
        names = []
        f.visit(names.append)
        datasets = [f[n] for n in names if isinstance(f[n], h5py.Dataset)]
        assert datasets
        density = [d for d in datasets if "ensity" in d.name]
        assert density, names
        values = np.asarray(density[0])
        assert values.size == 64
        # A 10 Pa pulse on 1 bar of air: densities within a part in a thousand of the rest value.
        assert np.all(np.isfinite(values))
        assert np.ptp(values) / np.mean(values) < 1e-3


def test_two_runs_in_one_process(run_files, tmp_path):
    run_pulse(run_files, tmp_path)
    first = (tmp_path / "logs" / "Events.log").read_text()
    run_pulse(run_files, tmp_path, nx=128)
    second = (tmp_path / "logs" / "Events.log").read_text()
    assert "Event Triggered: EXT" in first and "Event Triggered: EXT" in second


def test_relative_paths_are_taken_from_the_working_directory(tmp_path, monkeypatch):
    case_dir = tmp_path / "case"
    case_dir.mkdir()
    (case_dir / "settings.yaml").write_text(settings_1d("logs/"))
    (case_dir / "case.yaml").write_text(pulse_case())
    elsewhere = tmp_path / "elsewhere"
    elsewhere.mkdir()
    monkeypatch.chdir(elsewhere)
    solver.custom("../case/settings.yaml", "../case/case.yaml", ".")
    assert (elsewhere / "logs" / "Events.log").exists()
    assert list((elsewhere / "results").glob("pulse_40*"))
    assert (elsewhere / "runtime.log").exists()


def test_bad_case_file_raises_the_load_error_and_the_next_run_works(run_files, tmp_path):
    settings, case_path = run_files.write(settings_1d(str(tmp_path / "logs") + "/"), "simulation: {domain: 3}\n")
    with pytest.raises(RuntimeError, match="Error loading settings. In the case file "):
        solver.custom(settings, case_path, str(tmp_path))
    run_pulse(run_files, tmp_path)
    assert "Event Triggered: EXT" in (tmp_path / "logs" / "Events.log").read_text()


def test_snapshots_in_a_folder_that_is_a_file_are_refused_and_the_next_run_works(run_files, tmp_path):
    blocker = tmp_path / "not_a_folder"
    blocker.write_text("a file where the output folder should be")
    reason = (f"the snapshot file of the event events.snap, '{blocker}/pulse_40' (output.path followed by its time), "
              f"lies under {blocker}, which is a file, not a folder")
    with pytest.raises(RuntimeError, match="Output files could not be loaded. Reason: " + re.escape(reason)):
        run_pulse(run_files, tmp_path, output=str(blocker / "pulse_"))
    run_pulse(run_files, tmp_path)
    assert list((tmp_path / "results").glob("pulse_40*"))
