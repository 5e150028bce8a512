"""scripts/test.sh (`make test`): how many tests ctest runs at once.

The script runs in a copy of the scripts folder whose build and CUDA steps do
nothing, with an xvfb-run on PATH that records the command it was given."""

import os
import pathlib
import shutil
import subprocess

import pytest

SCRIPTS = pathlib.Path(__file__).resolve().parents[2] / "scripts"


@pytest.fixture
def checkout(tmp_path):
    (tmp_path / "scripts").mkdir()
    shutil.copy(SCRIPTS / "test.sh", tmp_path / "scripts" / "test.sh")
    for step in ["build.sh", "cuda.sh"]:
        (tmp_path / "scripts" / step).write_text("#!/bin/sh\nexit 0\n")
        (tmp_path / "scripts" / step).chmod(0o755)
    bin_dir = tmp_path / "bin"
    bin_dir.mkdir()
    (bin_dir / "xvfb-run").write_text(f'#!/bin/sh\necho "$@" >> "{tmp_path}/commands"\n')
    (bin_dir / "xvfb-run").chmod(0o755)
    return tmp_path


@pytest.mark.parametrize("jobs, expected", [(None, len(os.sched_getaffinity(0))), ("2", 2), ("1", 1)])
def test_jobs_sets_the_test_parallelism(checkout, jobs, expected):
    env = {k: v for k, v in os.environ.items() if k != "JOBS"}
    env["PATH"] = f"{checkout / 'bin'}:{env['PATH']}"
    if jobs is not None:
        env["JOBS"] = jobs
    subprocess.run(["bash", str(checkout / "scripts" / "test.sh")], env=env, check=True, timeout=60)
    ctest = [line.split() for line in (checkout / "commands").read_text().splitlines() if " ctest " in line]
    assert len(ctest) == 1, ctest
    args = ctest[0]
    assert args[args.index("-j") + 1] == str(expected)
