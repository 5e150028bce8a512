"""Writes the boundary mask and normals of the cylinder case.

    python make_mask.py <folder>

Mask file: width, height and a reserved word (uint32), then one uint32 word per
cell, column by column. A cell inside the cylinder is solid (no normal index);
the inner ring of BAND cells is the boundary band: kind 1 with the index of its
normal, the offset from the cell to its image point 1.5 cells outside the
surface. Normals file: float32 pairs (x, y).
"""

import math
import struct
import sys
from pathlib import Path

NX, NY = 480, 240
CX, CY, R = 150.0, 120.0, 40.0
BAND = 4.0
SOLID = 0x00FFFFFF
KIND_WALL = 1 << 29


def main(folder: Path) -> None:
    words = [0] * (NX * NY)  # column by column: x * NY + y
    normals = []
    for x in range(NX):
        for y in range(NY):
            dx, dy = x - CX, y - CY
            r = math.hypot(dx, dy)
            if r > R:
                continue
            if r < R - BAND or r == 0.0:
                words[x * NY + y] = SOLID
                continue
            reach = R + 1.5 - r
            words[x * NY + y] = KIND_WALL | len(normals)
            normals.append((dx / r * reach, dy / r * reach))
    folder.mkdir(parents=True, exist_ok=True)
    with open(folder / "cylinder_mask.bin", "wb") as out:
        out.write(struct.pack("<3I", NX, NY, 0))
        out.write(struct.pack(f"<{len(words)}I", *words))
    with open(folder / "cylinder_normals.bin", "wb") as out:
        for nx, ny in normals:
            out.write(struct.pack("<2f", nx, ny))


if __name__ == "__main__":
    main(Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).parent)
