#!/usr/bin/python3
"""Roadmap of a 60-mer capsid with 50,000 atoms per asymmetric unit.

Two runs, end to end with -v 0: the default region (theta and phi 0 to 180)
at a step of 1 degree, and one asymmetric unit at a step of 0.1 degree. The
asymmetric unit of the workload lies around the direction (0.30, 0.40, 0.87),
theta 72.6 and phi 65.3 degrees in the default convention; the region below
holds it whole. Targets: under 0.3 s and under 5 s.
"""

import math
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import common  # noqa: E402

ATOMS = 50000
ONE_UNIT = ["-Tbeg", "45", "-Tend", "100", "-Pbeg", "35", "-Pend", "95"]


# The reference: the same outer surface found with numpy and scipy. Every
# atom copy is a sphere of the program's radius (van der Waals radius plus
# the thermal term); a k-d tree over the directions of the copies gives each
# grid direction the copies whose spheres its ray may cross, and the largest
# exit radius among them is the surface. Run as its own process; prints the
# number of directions that found an atom.
REFERENCE = r"""
import math, sys
import numpy as np
from scipy.spatial import cKDTree
sys.path.insert(0, sys.argv[3])
import common
VDW = {"C": 1.7, "H": 1.2, "N": 1.55, "O": 1.4, "P": 1.9, "S": 1.85}
xyz, rad = [], []
for line in open(sys.argv[1]):
    if line.startswith("ATOM"):
        name = line[12:16]
        letter = name[0] if name[0] != " " else name[1]
        b = max(float(line[60:66]), 0.0)
        xyz.append((float(line[30:38]), float(line[38:46]), float(line[46:54])))
        rad.append(VDW[letter] + math.sqrt(0.125 * b / math.pi ** 2))
xyz, rad = np.array(xyz), np.array(rad)
ops = common.ncs_operators(sys.argv[2])
c = np.concatenate([xyz @ np.array(r).T + np.array(v) for r, v in ops])
r = np.tile(rad, len(ops))
R = np.linalg.norm(c, axis=1)
u = c / R[:, None]
tree = cKDTree(u)
reach = np.arcsin(np.minimum(r / R, 1.0)).max()
t, p = np.meshgrid(np.radians(np.arange(0, 181)), np.radians(np.arange(0, 181)))
n = np.stack([np.cos(t).ravel(), (np.sin(t) * np.cos(p)).ravel(), (np.sin(t) * np.sin(p)).ravel()], axis=1)
surface = np.zeros(len(n))
for s in range(0, len(n), 2000):
    lists = tree.query_ball_point(n[s:s + 2000], 2 * math.sin(reach / 2))
    lengths = np.array([len(l) for l in lists])
    if lengths.sum() == 0:
        continue
    g = np.repeat(np.arange(s, s + len(lists)), lengths)
    k = np.concatenate([np.array(l, dtype=int) for l in lists])
    along = (c[k] * n[g]).sum(axis=1)
    disc = along ** 2 - (R[k] ** 2 - r[k] ** 2)
    hit = disc >= 0
    exit_r = np.where(hit, along + np.sqrt(np.where(hit, disc, 0.0)), 0.0)
    np.maximum.at(surface, g, exit_r)
print(int((surface > 0).sum()))
"""


def reference_seconds(directory):
    start = time.perf_counter()
    out = subprocess.run(["/usr/bin/python3", "-c", REFERENCE, os.path.join(directory, "asu.pdb"),
                          os.path.join(directory, "ncs.def"), os.path.dirname(os.path.abspath(__file__))],
                         check=True, stdout=subprocess.PIPE).stdout
    return time.perf_counter() - start, int(out)


def main():
    directory = common.workload(64, atoms=ATOMS)
    runs = [
        ("default region, step 1", ["-D", "1"], 0.3),
        ("one asymmetric unit, step 0.1", ["-D", "0.1"] + ONE_UNIT, 5.0),
    ]
    rows = []
    for name, args, target in runs:
        def run():
            common.clean_outputs(directory)
            return common.run_talvex(["-v", "0", "-p", "asu.pdb", "-m", "ncs.def", "-s", "2"] + args +
                                     ["-O", "bench_out.ps"], directory)
        seconds, rss = common.paired_medians([run])[0]
        rows.append([name, "%.3f" % seconds, "< %g" % target, "ok" if seconds < target else "SLOW",
                     "%.0f MiB" % rss])
        if name.startswith("default region"):
            first = (seconds, rss)
    common.clean_outputs(directory)
    t_ref, found = reference_seconds(directory)
    rows.append(["reference (numpy/scipy, default region, step 1; %d directions hit)" % found, "%.3f" % t_ref,
                 "", "", ""])
    common.record("roadmap, 50,000 x 60 atoms, step 1", first[0], "numpy/scipy outer surface", t_ref, first[1])
    print("Roadmap: %d atoms per asymmetric unit, 60 operators (%d atom copies), medians of %d runs"
          % (ATOMS, ATOMS * 60, common.RUNS))
    common.table(rows, ["run", "talvex s", "target s", "", "peak RSS"])


if __name__ == "__main__":
    main()
