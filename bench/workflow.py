#!/usr/bin/python3
"""What the workflow (workflow/Snakefile) costs beside a plain shell loop.

A sheet of N entries (the three example entries taken in turn, at a step of
1 degree so that talvex's own work is small and the overhead shows) is made
twice from nothing: by snakemake with one job at a time, and by a bash loop
that runs the same commands one after the other (talvex for the PDF and the
PNG page, ghostscript for the thumbnail, then the gallery script). talvex
runs with one thread in both. Also timed: the workflow on two cores, and a
second workflow run that finds nothing to do.

    bench/workflow.py [N ...]      (default 12 48)
"""

import os
import shlex
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import common  # noqa: E402

EXAMPLES = [
    # sheet cells: map, model, operators, region, radii, contours, options
    ("examples/synthetic_3r0r_4A.mrc", "examples/3r0r.pdb", "examples/3r0r_ncs.def", "35 80 60 105",
     "80 100", "0.2 0.35 0.05 2 0", "-s 2 -l 0 16 -D 1"),
    ("examples/emd_synthetic_3r0r.map.gz", "examples/3r0r.cif.gz", "examples/3r0r.cif.gz", "35 80 60 105",
     "80 100", "0.2 0.35 0.05 2 0", "--center -s 2 -l 0 16 -D 1"),
    ("examples/difference_5A.mrc", "examples/3r0r.pdb", "examples/3r0r_ncs.def", "20 95 45 120",
     "100 130", "0.02 0.14 0.02 3 1", "-q examples/receptor_patch.pdb -c 8 -l 5 16 -s 2 -D 1"),
]


def talvex_words(cells):
    """The words the workflow gives talvex for one sheet row, without the page."""
    map_, model, operators, region, radii, contours, options = cells
    words = shlex.split(options) + ["-m", operators, "-p", model]
    for option, value in zip(["-Pbeg", "-Pend", "-Tbeg", "-Tend"], region.split()):
        words += [option, value]
    for option, value in zip(["-Rbeg", "-Rend"], radii.split()):
        words += [option, value]
    return words + ["-C"] + contours.split() + [map_]


def setup(work, n):
    """A checkout's layout with a sheet of n entries; the loop's script."""
    if os.path.isdir(work):
        shutil.rmtree(work)
    os.makedirs(os.path.join(work, "workflow"))
    os.symlink(os.path.join(common.REPO, "examples"), os.path.join(work, "examples"))
    names = ["e%03d" % i for i in range(n)]
    rows = [EXAMPLES[i % len(EXAMPLES)] for i in range(n)]
    with open(os.path.join(work, "workflow", "entries.tsv"), "w") as f:
        f.write("entry\tmap\tmodel\toperators\tregion\tradii\tcontours\toptions\n")
        for name, cells in zip(names, rows):
            f.write("\t".join((name,) + cells) + "\n")
    gallery = os.path.join(common.REPO, "workflow", "scripts", "gallery.py")
    lines = ["set -e", "t=%s" % shlex.quote(common.TALVEX)]
    for name, cells in zip(names, rows):
        words = " ".join(shlex.quote(w) for w in talvex_words(cells))
        d = "loop/%s" % name
        lines.append("mkdir -p %s" % d)
        lines.append("$t --exit-zero --threads 1 %s %s/page.pdf > %s/page.pdf.log" % (words, d, d))
        lines.append("$t --exit-zero --threads 1 --dpi 300 %s %s/page.png > %s/page.png.log" % (words, d, d))
        lines.append("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -r40 -dTextAlphaBits=4 "
                     "-dGraphicsAlphaBits=4 -sOutputFile=%s/thumbnail.png %s/page.pdf" % (d, d))
    lines.append("python3 %s --pages pdf,png loop/index.html %s" % (gallery, " ".join(names)))
    with open(os.path.join(work, "loop.sh"), "w") as f:
        f.write("\n".join(lines) + "\n")


def main():
    sizes = [int(a) for a in sys.argv[1:]] or [12, 48]
    snakefile = os.path.join(common.REPO, "workflow", "Snakefile")
    work = os.path.join(common.WORK, "workflow")
    rows = []
    for n in sizes:
        setup(work, n)

        def snakemake(cores, fresh=True):
            def run():
                if fresh:
                    shutil.rmtree(os.path.join(work, "results"), ignore_errors=True)
                return common.measure(["snakemake", "-s", snakefile, "-c", str(cores), "--config",
                                       "talvex=" + common.TALVEX, "threads=1"], cwd=work)
            return run

        def loop():
            shutil.rmtree(os.path.join(work, "loop"), ignore_errors=True)
            return common.measure(["bash", "loop.sh"], cwd=work)

        (loop_s, _), (one_s, _), (two_s, _) = common.paired_medians([loop, snakemake(1), snakemake(2)])
        idle_s, _ = common.paired_medians([snakemake(1, fresh=False)])[0]
        rows.append([n, "%.1f" % loop_s, "%.1f" % one_s, "%.2f" % ((one_s - loop_s) / n),
                     "%.1f" % two_s, "%.1f" % idle_s])
    common.table(rows, ["entries", "loop s", "workflow -c 1 s", "overhead s/entry", "workflow -c 2 s",
                        "idle rerun s"])


if __name__ == "__main__":
    main()
