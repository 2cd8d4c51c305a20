#!/usr/bin/python3
"""Distance colouring of a 60-mer capsid with 50,000 atoms per asymmetric unit
against a 5,000-atom second structure.

The second structure is the 5,000-atom asymmetric unit of the workload
generator pushed 12 A outward from the particle centre: a receptor-like layer
over the outer surface. End to end with -v 0 over the default region (theta
and phi 0 to 180) at a step of 1 degree: the roadmap alone, then each of the
three distance measures (-c 6 surface to surface, -c 8 surface to atom,
-c 10 atom to atom). Reference: scipy's cKDTree answering the atom-to-atom
question of -c 10 (build and 50,000 queries), in process, without reading or
drawing anything. Target: every run under 2 s.
"""

import math
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import common  # noqa: E402

ATOMS = 50000
AGAINST = 5000
LIFT = 12.0


def coordinates(path):
    out = []
    for line in open(path):
        if line.startswith("ATOM") or line.startswith("HETATM"):
            out.append((float(line[30:38]), float(line[38:46]), float(line[46:54])))
    return out


def write_against(source, target):
    """The source atoms moved LIFT A outward along their own directions."""
    with open(source) as f, open(target, "w") as out:
        for line in f:
            if not line.startswith("ATOM"):
                continue
            x, y, z = float(line[30:38]), float(line[38:46]), float(line[46:54])
            r = math.sqrt(x * x + y * y + z * z)
            s = (r + LIFT) / r if r > 0 else 1.0
            out.write("%s%8.3f%8.3f%8.3f%s" % (line[:30], x * s, y * s, z * s, line[54:]))
        out.write("END\n")


def reference_seconds(roadmap, against):
    import numpy as np
    from scipy.spatial import cKDTree
    a = np.array(roadmap)
    b = np.array(against)
    best = None
    for _ in range(3):
        start = time.perf_counter()
        cKDTree(b).query(a, k=1)
        t = time.perf_counter() - start
        best = t if best is None else min(best, t)
    return best


def main():
    directory = common.workload(64, atoms=ATOMS)
    second = common.workload(64, atoms=AGAINST)
    against = os.path.join(directory, "against.pdb")
    if not os.path.exists(against):
        write_against(os.path.join(second, "asu.pdb"), against)
    base = ["-v", "0", "-p", "asu.pdb", "-m", "ncs.def", "-D", "1"]
    runs = [
        ("roadmap alone", []),
        ("-c 6 surface to surface", ["-c", "6", "-q", "against.pdb"]),
        ("-c 8 surface to atom", ["-c", "8", "-q", "against.pdb"]),
        ("-c 10 atom to atom", ["-c", "10", "-q", "against.pdb"]),
    ]
    rows = []
    results = {}
    for name, args in runs:
        def run():
            common.clean_outputs(directory)
            return common.run_talvex(base + args + ["-O", "bench_out.ps"], directory)
        seconds, rss = common.paired_medians([run])[0]
        rows.append([name, "%.3f" % seconds, "< 2", "ok" if seconds < 2.0 else "SLOW", "%.0f MiB" % rss])
        results[name] = (seconds, rss)
    common.clean_outputs(directory)
    ref = reference_seconds(coordinates(os.path.join(directory, "asu.pdb")), coordinates(against))
    # What the colouring adds to the roadmap run, beside the nearest-atom
    # search alone in scipy.
    seconds, rss = results["-c 10 atom to atom"]
    added = seconds - results["roadmap alone"][0]
    common.record("distance colouring -c 10 (time added to the roadmap)", max(added, 1e-3),
                  "scipy cKDTree (search only)", ref, rss)
    rows.append(["reference: scipy cKDTree, -c 10's nearest atoms only", "%.3f" % ref, "", "", ""])
    print("Distance colouring: %d atoms per asymmetric unit, 60 operators, against %d atoms, step 1"
          % (ATOMS, AGAINST))
    common.table(rows, ["run", "seconds", "target s", "", "peak RSS"])


if __name__ == "__main__":
    main()
