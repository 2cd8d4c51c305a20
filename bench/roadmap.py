#!/usr/bin/python3
"""Roadmap of a 60-mer capsid with 50,000 atoms per asymmetric unit.

Two runs, end to end with -v 0: the default region (theta and phi 0 to 180)
at a step of 1 degree, and one asymmetric unit at a step of 0.1 degree. The
asymmetric unit of the workload lies around the direction (0.30, 0.40, 0.87),
theta 72.6 and phi 65.3 degrees in the default convention; the region below
holds it whole. Targets: under 1 s and under 5 s.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import common  # noqa: E402

ATOMS = 50000
ONE_UNIT = ["-Tbeg", "45", "-Tend", "100", "-Pbeg", "35", "-Pend", "95"]


def main():
    directory = common.workload(64, atoms=ATOMS)
    runs = [
        ("default region, step 1", ["-D", "1"], 1.0),
        ("one asymmetric unit, step 0.1", ["-D", "0.1"] + ONE_UNIT, 5.0),
    ]
    rows = []
    for name, args, target in runs:
        def run():
            common.clean_outputs(directory)
            return common.run_talvex(["-v", "0", "-p", "asu.pdb", "-m", "ncs.def", "-s", "2"] + args +
                                     ["-O", "bench_out.ps"], directory)
        seconds, rss = common.best_of(3, run)
        rows.append([name, "%.3f" % seconds, "< %.0f" % target, "ok" if seconds < target else "SLOW",
                     "%.0f MiB" % rss])
    common.clean_outputs(directory)
    print("Roadmap: %d atoms per asymmetric unit, 60 operators (%d atom copies)" % (ATOMS, ATOMS * 60))
    common.table(rows, ["run", "talvex s", "target s", "", "peak RSS"])


if __name__ == "__main__":
    main()
