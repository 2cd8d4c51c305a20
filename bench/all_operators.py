#!/usr/bin/python3
"""A page for every NCS operator (-Q) with a roadmap and its labels.

The run of examples/: the synthetic 3R0R map, its 60 operators and the
model, a roadmap labelled at every residue, one contour set over a shell of
80 to 100 A at a step of 1 degree: 61 pages. Every page shows the same
roadmap; only the main map, moved by each page's operator, is sampled
again. Beside it, as the reference, the first page alone (the same command
without -Q), so that the cost of the 60 more pages shows. TALVEX_BEFORE
names an earlier build to time on the same -Q run, taking turns with
talvex (its figure is printed beside, and it becomes the reference of the
summary). Wall and processor time (user and system, every thread; a busy
machine disturbs it less), medians of paired runs.
"""

import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import common  # noqa: E402

EXAMPLES = os.path.join(common.REPO, "examples")
WORDS = ["-m", os.path.join(EXAMPLES, "3r0r_ncs.def"), "-p", os.path.join(EXAMPLES, "3r0r.pdb"),
         "-l", "0", "16", "-D", "1", "-Rbeg", "80", "-Rend", "100", "-C", "0.2", "0.35", "0.05", "2", "0",
         os.path.join(EXAMPLES, "synthetic_3r0r_4A.mrc"), "page.ps"]


def timed(program, words, directory):
    """Wall seconds and (processor seconds of every thread, peak memory in
    MiB) of one run in an emptied directory."""
    shutil.rmtree(directory, ignore_errors=True)
    os.makedirs(directory)
    start = time.perf_counter()
    proc = subprocess.Popen([program] + words, cwd=directory, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 1:
        sys.exit("%s %s failed: %s" % (program, " ".join(words), proc.stderr.read().decode()))
    return wall, (usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024.0)


def main():
    directory = os.path.join(common.WORK, "all_operators")
    before = os.environ.get("TALVEX_BEFORE")
    runs = [lambda: timed(common.TALVEX, ["-Q"] + WORDS, directory),
            lambda: timed(common.TALVEX, WORDS, directory)]
    if before:
        runs.append(lambda: timed(before, ["-Q"] + WORDS, directory))
    results = common.paired_medians(runs)
    names = ["talvex -Q, 61 pages", "talvex, the first page alone", "before (TALVEX_BEFORE) -Q, 61 pages"]
    rows = [[name, "%.3f" % wall, "%.3f" % cpu, "%.0f MiB" % rss]
            for name, (wall, (cpu, rss)) in zip(names, results)]
    q_s, q_rss, one_s = results[0][0], results[0][1][1], results[1][0]
    shutil.rmtree(directory, ignore_errors=True)
    print("A page for every NCS operator (-Q), roadmap with labels, 3R0R example")
    common.table(rows, ["run", "wall s", "processor s", "peak RSS"])
    if before:
        common.record("-Q over 60 operators with a roadmap, 61 pages", q_s, "the earlier build (TALVEX_BEFORE)",
                      results[2][0], q_rss)
    else:
        common.record("-Q over 60 operators with a roadmap, 61 pages", q_s, "its first page alone (no -Q)", one_s,
                      q_rss)


if __name__ == "__main__":
    main()
