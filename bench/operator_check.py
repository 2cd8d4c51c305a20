#!/usr/bin/python3
"""What checking the NCS operators against the map costs a run.

With a map and a matrix file, talvex compares the density at 512 points of
the shell with the density at each point's image under each of the 60
operators before it draws. The cost is the difference of two runs that read
the same files and draw the same page: the workload's ncs.def as it is, and
the same file with every operator switched off (ncs_op_N=false), which the
check skips. Two runs of the 256^3 workload: the default run (the whole
radial range) and the radial projection of bench/radial.py (-Rbeg 110
-Rend 160). The check's cost is printed beside the run's, as wall time and
as processor time (user and system, all threads), which a busy machine
disturbs less; the target is a tenth of the run at most. Medians of paired
runs, the two taking turns.
"""

import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import common  # noqa: E402


def switched_off(directory):
    """The workload's ncs.def with every operator switched off."""
    text = open(os.path.join(directory, "ncs.def")).read()
    with open(os.path.join(directory, "ncs_off.def"), "w") as f:
        f.write(re.sub(r"(ncs_op_\d+=)true", r"\1false", text))


def run(args, cwd):
    """Wall seconds, processor seconds and peak memory (MiB) of one talvex run."""
    start = time.perf_counter()
    proc = subprocess.Popen([common.TALVEX] + args, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 1:
        sys.exit("talvex %s failed: %s" % (" ".join(args), proc.stderr.read().decode()))
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024.0


def main():
    directory = common.workload(256)
    env = common.env_of(directory)
    switched_off(directory)
    path = os.path.join(directory, "map.mrc")
    shell = ["-Rbeg", env.get("BEGR", "110.0"), "-Rend", env.get("ENDR", "160.0"), "-Rmod", "1"]
    contours = ["-C", env.get("CONTOUR_START", "0.25"), env.get("CONTOUR_END", "2.5"),
                env.get("CONTOUR_STEP", "0.25"), "1", "16"]
    common.measure(["cat", path])  # the file in the page cache for both
    rows = []
    for name, words in [("default run", contours), ("radial projection", shell + contours)]:
        results = {"ncs.def": [], "ncs_off.def": []}
        for _ in range(common.RUNS):
            for matrix_file in results:
                common.clean_outputs(directory)
                results[matrix_file].append(
                    run(["-v", "0", "-m", matrix_file] + words + ["map.mrc", "bench_out.ps"], directory))
        on, off = results["ncs.def"], results["ncs_off.def"]
        wall_on, wall_off = common.median([r[0] for r in on]), common.median([r[0] for r in off])
        cpu_on, cpu_off = common.median([r[1] for r in on]), common.median([r[1] for r in off])
        rss = max(r[2] for r in on)
        rows.append([name + ", 256^3", "%.3f" % wall_on, "%+.4f" % (wall_on - wall_off),
                     "%.1f%%" % (100.0 * (wall_on - wall_off) / wall_on), "%.3f" % cpu_on,
                     "%+.4f" % (cpu_on - cpu_off), "%.1f%%" % (100.0 * (cpu_on - cpu_off) / cpu_on),
                     "%.0f MiB" % rss])
        common.record("operator check: %s, 256^3 (run without the check as reference)" % name, wall_on,
                      "the run with the operators switched off", wall_off, rss, os.path.getsize(path) / 2**20)
    common.clean_outputs(directory)
    print("NCS operators checked against the map (60 operators, 512 points of the shell)")
    common.table(rows, ["run", "wall s", "check s", "share", "processor s", "check s", "share", "peak RSS"])


if __name__ == "__main__":
    main()
