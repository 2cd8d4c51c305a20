#!/usr/bin/python3
"""Radial projection of capsid maps from 128^3 to 512^3: talvex against what
a user writes in a few lines of numpy and scipy.

talvex runs end to end: the default region (theta and phi 0 to 180, step 1),
the shell of the workload (-Rbeg 110 -Rend 160, the protein shell of every
workload whatever its sampling), the radial mean (-Rmod 1), one contour set,
-v 0, every core. The reference is ../shared/tools/peer_radial.py: mrcfile
and scipy.ndimage.map_coordinates(order=1) on the map's own float32 data,
the same directions and radii, nothing drawn. A second reference, for the
maps up to 256^3, is this file's own older script that converts the map to
float64 first and samples every direction at once (about twice slower than
the peer). Every program runs as a whole process, interpreter start-up
included; the figures are medians of paired runs (talvex and each reference
taking turns). talvex's peak memory is shown beside the size of the file: an
MRC map of floats is sampled where it lies, so the memory is the pages of the
file the shell reaches and little more.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import common  # noqa: E402

OLD_REFERENCE = r"""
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
    beg_r, end_r = env.get("BEGR", "110.0"), env.get("ENDR", "160.0")
    low = env.get("CONTOUR_START", "0.25")
    high = env.get("CONTOUR_END", "2.5")
    step = env.get("CONTOUR_STEP", "0.25")
    path = os.path.join(directory, "map.mrc")
    file_mib = os.path.getsize(path) / 2**20

    def talvex():
        common.clean_outputs(directory)
        return common.run_talvex(["-v", "0", "-Rbeg", beg_r, "-Rend", end_r, "-Rmod", "1",
                                  "-C", low, high, step, "1", "16", "map.mrc", "bench_out.ps"], directory)

    def peer():
        return common.measure(["/usr/bin/python3", common.PEER_RADIAL, path, "--begR", beg_r, "--endR", end_r,
                               "--rmod", "1"])

    def old_reference():
        return common.measure(["/usr/bin/python3", "-c", OLD_REFERENCE, path, beg_r, end_r])

    common.measure(["cat", path])  # the file in the page cache for everyone
    talvex()
    fns = [talvex, peer] + ([old_reference] if size <= 256 else [])
    results = common.paired_medians(fns)
    (t_tal, rss), (t_peer, peer_rss) = results[0], results[1]
    common.clean_outputs(directory)
    name = "radial projection, %d^3 map" % size
    common.record(name, t_tal, "peer_radial.py (mrcfile + scipy, float32)", t_peer, rss, file_mib)
    rows = [["%d^3" % size, "%.0f MiB" % file_mib, "%.3f" % t_tal, "peer_radial.py", "%.3f" % t_peer,
             "%.1fx" % (t_peer / t_tal), "%.0f MiB" % rss, "%+.0f MiB" % (rss - file_mib), "%.0f MiB" % peer_rss]]
    if len(results) > 2:
        t_old = results[2][0]
        common.record(name, t_tal, "bench's scipy script (float64)", t_old, rss, file_mib)
        rows.append(["", "", "", "scipy, float64", "%.3f" % t_old, "%.1fx" % (t_old / t_tal), "", "", ""])
    return rows


def main():
    sizes = [int(a) for a in sys.argv[1:]] or [128, 256, 384, 512]
    rows = []
    for n in sizes:
        rows += measure(n)
    print("Radial projection, default region, step 1, shell 110..160 A, -Rmod 1, one contour set "
          "(medians of %d paired runs)" % common.RUNS)
    common.table(rows, ["map", "file", "talvex s", "reference", "reference s", "ratio", "talvex peak RSS",
                        "RSS - file", "reference peak RSS"])


if __name__ == "__main__":
    main()
