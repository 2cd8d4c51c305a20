#!/usr/bin/python3
"""Reading a 256^3 MRC map: talvex against cat and the Python readers.

Every reader is timed as a whole process, as a user would run it: talvex on
the map with a tiny plot region and nothing to draw (its time is start-up and
reading the map into doubles), and each Python reader as a script that
imports it and reads the map into a float64 array.
"""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import common  # noqa: E402


def main():
    size = int(sys.argv[1]) if len(sys.argv) > 1 else 256
    directory = common.workload(size)
    path = os.path.join(directory, "map.mrc")
    mib = os.path.getsize(path) / 2**20

    def cat():
        start = time.perf_counter()
        subprocess.run(["cat", path], stdout=subprocess.DEVNULL, check=True)
        return time.perf_counter() - start, 0.0

    def talvex():
        common.clean_outputs(directory)
        return common.run_talvex(["-v", "0", "-D", "180", "map.mrc", "bench_out.ps"], directory)

    def python_reader(code):
        def run():
            start = time.perf_counter()
            subprocess.run(["/usr/bin/python3", "-c", code, path], check=True)
            return time.perf_counter() - start, 0.0
        return run

    with_mrcfile = python_reader(
        "import sys, mrcfile\n"
        "with mrcfile.open(sys.argv[1], permissive=True) as m: d = m.data.astype('float64')")
    with_gemmi = python_reader(
        "import sys, gemmi, numpy\n"
        "m = gemmi.read_ccp4_map(sys.argv[1]); m.setup(float('nan'))\n"
        "d = numpy.array(m.grid, copy=True, dtype='float64')")

    cat()  # the file in the page cache for everyone
    t_cat = common.best_of(5, cat)[0]
    t_tal, rss = common.best_of(5, talvex)
    common.record("map reading, %d^3 MRC" % size, t_tal, "cat (no decoding)", t_cat, rss)
    rows = [["cat", "%.3f" % t_cat, "1.00", ""],
            ["talvex", "%.3f" % t_tal, "%.2f" % (t_tal / t_cat), "%.0f MiB" % rss]]
    for name, fn in (("mrcfile", with_mrcfile), ("gemmi", with_gemmi)):
        try:
            t = common.best_of(3, fn)[0]
            rows.append([name, "%.3f" % t, "%.2f" % (t / t_cat), "talvex %.1fx faster" % (t / t_tal)])
            common.record("map reading, %d^3 MRC" % size, t_tal, name, t, rss)
        except subprocess.CalledProcessError:
            rows.append([name, "n/a", "", "not installed (bench/setup)"])
            common.record("map reading, %d^3 MRC" % size, t_tal, name + " (not installed)", 0.0, rss)
    print("Reading a %d^3 MRC map (%.0f MiB); density array in doubles: %.0f MiB" % (size, mib, size**3 * 8 / 2**20))
    common.table(rows, ["reader", "seconds", "x cat", "note"])
    common.clean_outputs(directory)


if __name__ == "__main__":
    main()
