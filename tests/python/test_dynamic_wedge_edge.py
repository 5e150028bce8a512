"""A supersonic stream over a wedge that runs through the right edge, on the
temperature-dependent path: the open edge columns meet the wedge's band and
solid cells, and the gas outside the wedge stays a gas."""

import math

import h5py
import numpy as np
import pytest

import solver
from conftest import settings_2d

REFERENCE_TEMPERATURE = 0.697954

# 200 x 240 cells, nose at (100, 120), base 400 columns behind it: the faces
# leave the lattice through the right edge 26.5 rows either side of the nose.
WEDGE_CASE = """\
simulation:
  precision: {precision}
  domain: {{Nx: 200, Ny: 240, Nz: 1}}
physics: {{temperature: 300.0, GasConstant: 287.0, gamma: 1.4, viscosity: 1.8e-5, pressure: 101325.0, cv: 717.5}}
render_window: {{x: 64, y: 32}}
runtime:
  solver: {{alphaMode: false, Dynamic_weights: true}}
wall_boundaries: {{x: 0, y: 0}}
general_boundaries: {{boundary_enable: true, default_boundary: true, nozzle_flow: false}}
riemann: false
v_inf_x: {v_inf_x}
T_MAX: 0.697954
shock: {{P_ratio: 1.0, T_ratio: 1.0, location: 0, trigger: 0.0, trigger2: 0.0, trigger3: 0.0}}
wedge: {{width: 400, height: 214, char_height: 42.8, noseX: 0.5, noseY: 0.5}}
domain: {{mx: 0.0, px: 1.0}}
events:
  snap: {{time: 4}}
fields_to_rasterize:
  density: {{output: density.rgb, min: 0.5, max: 1.0, id: 1, autoset: false}}
capture_events: {{}}
output:
  path: results/wedge_
"""

PRECISIONS = {
    "float": dict(dram="float4", compute="float", case="fp32"),
    "double": dict(dram="double4_32a", compute="double", case="double"),
}


@pytest.mark.parametrize("precision", ["float", "double"])
@pytest.mark.parametrize("mach", [1.8, 2.0, 2.5])
def test_wedge_through_the_right_edge_runs_with_a_gas_outside_it(run_files, tmp_path, mach, precision):
    p = PRECISIONS[precision]
    settings = settings_2d(str(tmp_path / "logs") + "/", dram=p["dram"], compute=p["compute"], runs_per_frame=1,
                           n_frames=10, encoder="cat > /dev/null")
    v_inf_x = mach * math.sqrt(1.4 * REFERENCE_TEMPERATURE)
    settings_path, case_path = run_files.write(settings, WEDGE_CASE.format(precision=p["case"], v_inf_x=v_inf_x))
    # Ten steps of about 0.57 us; the snapshot follows the eighth.
    solver.custom(settings_path, case_path, str(tmp_path))

    with h5py.File(tmp_path / "results" / "wedge_4", "r") as f:
        density = np.asarray(f["density"], dtype=float)
        pressure = np.asarray(f["pressure"], dtype=float)
    ny, nx = density.shape
    y, x = np.mgrid[0:ny, 0:nx]
    X, Y = x - 100, y - 120
    inside = (X >= 0) & (np.abs(Y) <= X * 107 / 400)
    # Every cell outside the wedge, the open edge columns (copies of columns
    # further in) among them.
    gas = ~inside
    assert np.all(np.isfinite(density[gas])) and np.all(density[gas] > 0)
    assert np.all(np.isfinite(pressure[gas])) and np.all(pressure[gas] > 0)

    # The stream ahead of the nose is untouched, and the faces compress it (a
    # shock, not an expansion): the first two rows outside each face, 20 to 80
    # columns behind the nose, are denser than the free stream.
    free_stream = density[120, 10]
    assert density[120, 10:70] == pytest.approx(free_stream, rel=1e-4)
    for side in (1, -1):
        rows = [(120 + side * (math.floor(Xc * 107 / 400) + k), 100 + Xc) for Xc in range(20, 81) for k in (1, 2)]
        outside = np.array([density[r, c] for r, c in rows])
        assert outside.min() > free_stream, f"side {side}: {outside.min() / free_stream}"
