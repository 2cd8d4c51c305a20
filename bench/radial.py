#!/usr/bin/python3
"""Radial projection of 128^3 and 256^3 capsid maps: talvex against numpy/scipy.

talvex runs end to end: the default region (theta and phi 0 to 180, step 1),
a shell from a quarter to half of the box (begR = box/4, endR = box/2), the
radial mean (-Rmod 1), one contour set, -v 0. The reference does the same
sampling with numpy and scipy: the map read with mrcfile, every direction's
radii begR, begR + voxel, ... below endR, trilinear interpolation with
scipy.ndimage.map_coordinates (order 1), and the mean along each radius. It
runs as a script too, interpreter start-up included, like talvex's start-up.
"""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import common  # noqa: E402

REFERENCE = r"""
import sys
import mrcfile
import numpy as np
from scipy.ndimage import map_coordinates

path, beg_r, end_r = sys.argv[1], float(sys.argv[2]), float(sys.argv[3])
with mrcfile.open(path, permissive=True) as m:
    data = np.asarray(m.data, dtype=np.float64)     # sections, rows, columns
    voxel = float(m.voxel_size.x)
    start = np.array([m.header.nxstart, m.header.nystart, m.header.nzstart], dtype=np.float64)
theta = np.radians(np.arange(0.0, 181.0))
phi = np.radians(np.arange(0.0, 181.0))
p, t = np.meshgrid(phi, theta, indexing="ij")       # phi rows, theta columns
u = np.stack([np.cos(t), np.sin(t) * np.cos(p), np.sin(t) * np.sin(p)], axis=-1).reshape(-1, 3)
radii = np.arange(beg_r, end_r, voxel)
points = u[:, None, :] * radii[None, :, None]       # directions x radii x xyz
index = points / voxel - start                      # fractional grid index, x y z
coords = [index[..., 2].ravel(), index[..., 1].ravel(), index[..., 0].ravel()]
values = map_coordinates(data, coords, order=1, mode="constant", cval=0.0)
mean = values.reshape(len(u), len(radii)).mean(axis=1)
print(float(mean.mean()))
"""


def measure(size):
    directory = common.workload(size)
    env = common.env_of(directory)
    box = 360.0
    beg_r, end_r = box / 4, box / 2
    low = env.get("CONTOUR_START", "0.05")
    high = env.get("CONTOUR_END", "0.5")
    step = env.get("CONTOUR_STEP", "0.05")

    def talvex():
        common.clean_outputs(directory)
        return common.run_talvex(["-v", "0", "-Rbeg", str(beg_r), "-Rend", str(end_r), "-Rmod", "1",
                                  "-C", low, high, step, "1", "16", "map.mrc", "bench_out.ps"], directory)

    def reference():
        start = time.perf_counter()
        subprocess.run(["/usr/bin/python3", "-c", REFERENCE, os.path.join(directory, "map.mrc"), str(beg_r),
                        str(end_r)], check=True, stdout=subprocess.DEVNULL)
        return time.perf_counter() - start, 0.0

    talvex()  # warm the page cache
    t_tal, rss = common.best_of(3, talvex)
    t_ref = common.best_of(2, reference)[0]
    doubles = size**3 * 8 / 2**20
    common.clean_outputs(directory)
    common.record("radial projection, %d^3 map" % size, t_tal, "scipy map_coordinates", t_ref, rss)
    return ["%d^3" % size, "%.3f" % t_tal, "%.3f" % t_ref, "%.1fx" % (t_ref / t_tal),
            "%.0f MiB" % rss, "%.2f" % (rss / doubles)]


def main():
    sizes = [int(a) for a in sys.argv[1:]] or [128, 256]
    rows = [measure(n) for n in sizes]
    print("Radial projection, default region, step 1, shell box/4..box/2, -Rmod 1, one contour set")
    common.table(rows, ["map", "talvex s", "numpy/scipy s", "ratio", "talvex peak RSS", "RSS / doubles"])


if __name__ == "__main__":
    main()
