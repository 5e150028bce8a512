"""Small settings and case files for runs of the module `solver`, and a time limit per test."""

import faulthandler
import os
import pathlib
import re
import sys

import pytest

# A test that hangs (a run whose loops never stop) ends the session after this
# many seconds, with every thread's stack on standard error; the longest test
# takes about 20 s on a loaded machine.
TEST_TIMEOUT_S = 900

_stderr_fd = None


def pytest_configure(config):
    # Standard error as it is before pytest captures it for each test.
    global _stderr_fd
    _stderr_fd = os.dup(sys.stderr.fileno())


@pytest.fixture(autouse=True)
def time_limit():
    faulthandler.dump_traceback_later(TEST_TIMEOUT_S, exit=True, file=_stderr_fd)
    yield
    faulthandler.cancel_dump_traceback_later()

class ModeBitsApply:
    """File mode bits that hold for root too, inside a `with`: the calling
    thread drops the capabilities by which root reads, writes and searches any
    file (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH) from its effective set, and
    takes them up again at the end (threads it starts meanwhile inherit the
    reduced set). `unavailable` says why they cannot be dropped, or is empty."""

    _SYSCALLS = {"x86_64": (125, 126), "aarch64": (90, 91)}  # capget, capset
    _DROPPED = (1 << 1) | (1 << 2)  # CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH

    def __init__(self):
        self.unavailable = ""
        self._saved = None

    def __enter__(self):
        import ctypes
        import platform
        if os.geteuid() != 0:
            return self
        numbers = self._SYSCALLS.get(platform.machine())
        if numbers is None:
            self.unavailable = f"no capability system calls known for {platform.machine()}"
            return self
        libc = ctypes.CDLL(None, use_errno=True)
        header = (ctypes.c_uint32 * 2)(0x20080522, 0)  # _LINUX_CAPABILITY_VERSION_3, this thread
        saved = (ctypes.c_uint32 * 6)()  # effective, permitted, inheritable; twice
        if libc.syscall(numbers[0], header, saved) != 0:
            self.unavailable = "capget: " + os.strerror(ctypes.get_errno())
            return self
        reduced = (ctypes.c_uint32 * 6)(*saved)
        reduced[0] &= ~self._DROPPED
        if libc.syscall(numbers[1], header, reduced) != 0:
            self.unavailable = "capset: " + os.strerror(ctypes.get_errno())
            return self
        self._libc, self._capset, self._header, self._saved = libc, numbers[1], header, saved
        return self

    def __exit__(self, *exc):
        if self._saved is not None:
            self._libc.syscall(self._capset, self._header, self._saved)
            self._saved = None


EXAMPLES = pathlib.Path(__file__).resolve().parents[2] / "Examples"


def shipped_encoders():
    """The ffmpeg commands (runtime.encoding.args) of the built-in cases'
    settings, each once, with the Examples folders that use it."""
    commands = {}
    for settings in sorted(EXAMPLES.glob("*/settings.yaml")):
        args = re.search(r'^ *args: "(.*)"$', settings.read_text(), re.M).group(1)
        if args.startswith("ffmpeg "):
            commands.setdefault(args, []).append(settings.parent.name)
    return commands


# The encoder of the built-in shock tube, solver.riem().
SHIPPED_ENCODER = next(c for c, folders in shipped_encoders().items() if "RiemannDiscontinuity" in folders)


SETTINGS = """\
runtime:
  thread_config: {{x: {tx}, y: {ty}, z: 1}}
  verbose_output: false
  precision: {{DRAM: {dram}, register: {compute}, compute: {compute}}}
  rendering:
    renderer: {renderer}
    compute_shader: c.glsl
    vertex_shader: v.glsl
    fragment_shader: f.glsl
    render_window: {{x: {wx}, y: {wy}}}
  logging:
    logging_level: 1
    solver_log: {logs}Solver.log
    memory_log: {logs}Memory.log
    logging_folder: {logs}
  encoding:
    enabled: true
    args: "{encoder}"
    N_FRAMES: {n_frames}
rendering:
  render_window: {{x: {wx}, y: {wy}}}
commands:
  kernel_debug: false
  autoset: false
  execute: true
  screen_limits_x: 1.0
  screen_limits_y: 0.0
  selected_field: 1
  runs_per_frame: {runs_per_frame}
memory:
  mode: Device
  buffers:
    host: {{fields: HostGeneric, distributions: HostGeneric}}
    device: {{fields: DevicePure, distributions: DevicePure}}
solver:
  buffering: {{mode: {buffering}, buffer_size: {buffer_size}}}
lattice:
  distributions: {n_dist}
  fields: {n_fields}
DEBUG_MODE: false
"""

PULSE_CASE = """\
simulation:
  precision: double
  domain: {{Nx: {nx}, Ny: 1, Nz: 1, dx: 0.0009765625}}
  probes: {{offset: 0.0, offset_static: 0.0}}
  pulse: {{offset: 0.0}}
physics: {{temperature: 293.0, GasConstant: 287.0580139160156, gamma: 1.4, viscosity: 1.8e-5, pressure: 100000.0, cv: 717.5}}
render_window: {{x: 64, y: 32}}
runtime:
  solver: {{alphaMode: false, Dynamic_weights: false}}
wall_boundaries: {{x: 0, y: 0}}
general_boundaries: {{boundary_enable: false, default_boundary: false, nozzle_flow: false}}
riemann: false
T_MAX: 1.0
characteristics: {{amplitude: 10.0, dt: 1.0e-5, sigma: 0.004}}
events:
{events}
fields_to_rasterize: {{}}
capture_events: {{}}
output:
  path: {output}
"""


def settings_text(logs, **kw):
    """The settings of a 1-D double-precision run; keywords override."""
    values = dict(tx=64, ty=1, dram="double4_32a", compute="double", renderer="direct", wx=64, wy=32,
                  logs=logs, encoder="cat > /dev/null", n_frames=100000, runs_per_frame=1,
                  buffering="full", buffer_size=0, n_dist=14, n_fields=4)
    values.update(kw)
    return SETTINGS.format(**values)


def settings_1d(logs, **kw):
    return settings_text(logs, **kw)


def pulse_case(nx=64, events="  snap:\n    time: 40\n  EXT:\n    time: 100", output="results/pulse_"):
    return PULSE_CASE.format(nx=nx, events=events, output=output)


class RunFiles:
    """A folder with a settings file and a case file, paths given absolute."""

    def __init__(self, root: pathlib.Path):
        self.root = root

    def write(self, settings_text, case_text):
        (self.root / "settings.yaml").write_text(settings_text)
        (self.root / "case.yaml").write_text(case_text)
        return str(self.root / "settings.yaml"), str(self.root / "case.yaml")


@pytest.fixture
def run_files(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    return RunFiles(tmp_path)

TUBE_CASE = """\
simulation:
  precision: fp32
  domain: {{Nx: {nx}, Ny: {ny}, Nz: 1}}
physics: {{temperature: 300.0, GasConstant: 287.0, gamma: 1.4, viscosity: 1.8e-5, pressure: 101325.0, cv: 717.5}}
render_window: {{x: 64, y: 32}}
runtime:
  solver: {{alphaMode: false, Dynamic_weights: false}}
wall_boundaries: {{x: 2, y: 0}}
general_boundaries: {{boundary_enable: false, default_boundary: true, nozzle_flow: false}}
riemann: true
v_inf_x: 0.0
T_MAX: 0.697954
shock: {{P_ratio: 2.0, T_ratio: 1.0, location: {location}, trigger: 0.0, trigger2: 0.0, trigger3: 0.0}}
wedge: {{width: 4, height: 8, char_height: 1.0, noseX: 0.9, noseY: 0.5}}
domain: {{mx: 0.0, px: 1.0}}
events:
{events}
fields_to_rasterize:
  density: {{output: density.rgb, min: 0.5, max: 1.0, id: 1, autoset: false}}
  pressure: {{output: {pressure_output}, min: 0.0, max: 1.0, id: 2, autoset: true}}
capture_events: {{}}
output:
  path: {output}
"""


def settings_2d(logs, **kw):
    """Staged D2Q49 in single precision, raw frames into "<w>x<h>_<output>" files."""
    values = dict(dram="float4", compute="float", encoder="cat > %dx%d_", n_frames=5, runs_per_frame=2,
                  buffering="compressed", buffer_size=8, n_dist=49, n_fields=6)
    values.update(kw)
    return settings_text(logs, **values)


def tube_case(nx=64, ny=16, events="  snap:\n    time: 2", output="results/tube_",
              pressure_output="pressure.rgb"):
    return TUBE_CASE.format(nx=nx, ny=ny, location=nx // 2, events=events, output=output,
                            pressure_output=pressure_output)
