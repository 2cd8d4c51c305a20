#!/usr/bin/python3
"""Reading a 256^3 MRC map: talvex against cat and the Python readers.

Every reader is timed as a whole process, as a user would run it: talvex on
the map with a tiny plot region and nothing to draw (its time is start-up,
reading the map and its statistics, and a page), talvex's default run (the
whole default region and radial range sampled and one contour set drawn),
and each Python reader as a script that imports it and reads the map into a
float64 array. Medians of paired runs; peak memory beside the file's size.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import common  # noqa: E402


def main():
    size = int(sys.argv[1]) if len(sys.argv) > 1 else 256
    directory = common.workload(size)
    path = os.path.join(directory, "map.mrc")
    mib = os.path.getsize(path) / 2**20

    def talvex():
        common.clean_outputs(directory)
        return common.run_talvex(["-v", "0", "-D", "180", "map.mrc", "bench_out.ps"], directory)

    env = common.env_of(directory)
    contours = [env.get("CONTOUR_START", "0.25"), env.get("CONTOUR_END", "2.5"), env.get("CONTOUR_STEP", "0.25")]

    def talvex_default():
        common.clean_outputs(directory)
        return common.run_talvex(["-v", "0", "-C"] + contours + ["1", "16", "map.mrc", "bench_out.ps"], directory)

    def python_reader(code):
        def run():
            return common.measure(["/usr/bin/python3", "-c", code, path])
        return run

    with_mrcfile = python_reader(
        "import sys, mrcfile\n"
        "with mrcfile.open(sys.argv[1], permissive=True) as m: d = m.data.astype('float64')")
    with_gemmi = python_reader(
        "import sys, gemmi, numpy\n"
        "m = gemmi.read_ccp4_map(sys.argv[1]); m.setup(float('nan'))\n"
        "d = numpy.array(m.grid, copy=True, dtype='float64')")

    cat = lambda: common.measure(["cat", path])  # noqa: E731
    cat()  # the file in the page cache for everyone
    (t_cat, _), (t_tal, rss), (t_def, rss_def) = common.paired_medians([cat, talvex, talvex_default])
    common.record("map reading, %d^3 MRC" % size, t_tal, "cat (no decoding)", t_cat, rss, mib)
    common.record("default run (read, sample, page), %d^3 MRC" % size, t_def, "cat (no decoding)", t_cat, rss_def,
                  mib)
    rows = [["cat", "%.3f" % t_cat, "1.00", ""],
            ["talvex, reading (-D 180)", "%.3f" % t_tal, "%.2f" % (t_tal / t_cat), "peak RSS %.0f MiB" % rss],
            ["talvex, default run", "%.3f" % t_def, "%.2f" % (t_def / t_cat), "peak RSS %.0f MiB" % rss_def]]
    for name, fn in (("mrcfile", with_mrcfile), ("gemmi", with_gemmi)):
        try:
            t = common.paired_medians([fn], n=3)[0][0]
            rows.append([name, "%.3f" % t, "%.2f" % (t / t_cat), "talvex reading %.1fx faster" % (t / t_tal)])
            common.record("map reading, %d^3 MRC" % size, t_tal, name, t, rss, mib)
        except SystemExit:
            rows.append([name, "n/a", "", "not installed (bench/setup)"])
            common.record("map reading, %d^3 MRC" % size, t_tal, name + " (not installed)", 0.0, rss, mib)
    print("Reading a %d^3 MRC map (%.0f MiB) (medians of %d paired runs)" % (size, mib, common.RUNS))
    common.table(rows, ["reader", "seconds", "x cat", "note"])
    common.clean_outputs(directory)


if __name__ == "__main__":
    main()
