#!/usr/bin/python3
"""What checking the NCS operators against the map costs a run.

With a map and a matrix file, talvex compares the density at 512 points of
the shell with the density at each point's image under each of the 60
operators before it draws. The cost is the difference of two runs that read
the same files and draw the same page: the workload's ncs.def as it is, and
the same file with every operator switched off (ncs_op_N=false), which the
check skips. Two runs of the 256^3 workload: the default run (the whole
radial range) and the radial projection of bench/radial.py (-Rbeg 110
-Rend 160). The check's cost is printed beside the run's; the target is a
tenth of the run at most. Medians of paired runs, the two taking turns.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import common  # noqa: E402


def switched_off(directory):
    """The workload's ncs.def with every operator switched off."""
    path = os.path.join(directory, "ncs_off.def")
    text = open(os.path.join(directory, "ncs.def")).read()
    import re
    with open(path, "w") as f:
        f.write(re.sub(r"(ncs_op_\d+=)true", r"\1false", text))
    return path


def main():
    directory = common.workload(256)
    env = common.env_of(directory)
    switched_off(directory)
    path = os.path.join(directory, "map.mrc")
    shell = ["-Rbeg", env.get("BEGR", "110.0"), "-Rend", env.get("ENDR", "160.0"), "-Rmod", "1"]
    contours = ["-C", env.get("CONTOUR_START", "0.25"), env.get("CONTOUR_END", "2.5"),
                env.get("CONTOUR_STEP", "0.25"), "1", "16"]
    runs = [("default run", contours), ("radial projection", shell + contours)]
    common.measure(["cat", path])  # the file in the page cache for both
    rows = []
    for name, words in runs:
        def with_matrix(matrix_file):
            def run():
                common.clean_outputs(directory)
                return common.run_talvex(["-v", "0", "-m", matrix_file] + words + ["map.mrc", "bench_out.ps"],
                                         directory)
            return run
        checked, unchecked = with_matrix("ncs.def"), with_matrix("ncs_off.def")
        checked()
        (t_checked, rss), (t_unchecked, _) = common.paired_medians([checked, unchecked])
        cost = t_checked - t_unchecked
        rows.append([name + ", 256^3", "%.3f" % t_checked, "%.3f" % t_unchecked, "%+.4f" % cost,
                     "%.1f%%" % (100.0 * cost / t_checked), "%.0f MiB" % rss])
        common.record("operator check: %s, 256^3 (run without the check as reference)" % name, t_checked,
                      "the run with the operators switched off", t_unchecked, rss,
                      os.path.getsize(path) / 2**20)
    common.clean_outputs(directory)
    print("NCS operators checked against the map (60 operators, 512 points of the shell)")
    common.table(rows, ["run", "checked s", "unchecked s", "check s", "share of the run", "peak RSS"])


if __name__ == "__main__":
    main()
