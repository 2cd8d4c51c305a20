#!/usr/bin/env python3
"""The gallery of a workflow run: one self-contained HTML page with, for
every entry, its thumbnail (embedded), links to its pages and its log, and
one row of key figures read from talvex's reports in the log.

    gallery.py [--pages pdf,png] results/index.html ENTRY...

Each entry's files are <folder of index.html>/<entry>/: page.<format>,
page.pdf.log (talvex's standard output) and thumbnail.png.
"""

import argparse
import base64
import html
import os
import re
import sys

SECTION = re.compile(r"^\*{5,}\s*(.*?)\s*\*{5,}$")
FIELD = re.compile(r"^\s*([A-Za-z][A-Za-z .]*?)\s*:\s*(.*?)\s*$")


def report_sections(text):
    """talvex's reports as {section title: {field: value}}; the first
    value of a field in a section is kept."""
    sections = {}
    current = sections.setdefault("", {})
    for line in text.splitlines():
        m = SECTION.match(line)
        if m:
            current = sections.setdefault(m.group(1), {})
            continue
        m = FIELD.match(line)
        if m:
            current.setdefault(m.group(1), m.group(2))
    return sections


def key_figures(sections):
    """The columns of an entry's row, in the order of COLUMNS."""
    def get(section, field):
        return sections.get(section, {}).get(field, "")

    def joined(low_high):
        # "0.124 -    0.348" -> "0.124 to 0.348"
        m = re.match(r"^(\S+)\s+-\s+(\S+)$", low_high)
        return f"{m.group(1)} to {m.group(2)}" if m else low_high

    phi, theta = get("Limitation", "Number of Phi"), get("Limitation", "Number of Theta")
    step = get("Limitation", "Angle Step size")
    grid = f"{phi} x {theta}" if phi and theta else ""
    if grid and step:
        grid += f" at {float(step):g}°"
    radii = ""
    if get("Limitation", "begR is") and get("Limitation", "endR is"):
        radii = f"{float(get('Limitation', 'begR is')):g} to {float(get('Limitation', 'endR is')):g}"
    map_name = os.path.basename(get("Map Input", "Filename"))
    voxel = get("Map Input", "Voxel Size")
    if map_name and voxel:
        map_name += f" ({voxel} A)"
    return [
        map_name,
        os.path.basename(get("PDB Input", "Input PDB file")),
        grid,
        radii,
        get("Matrix Input", "Number of Matrices"),
        get("PDB Input", "Number of Atoms"),
        get("Spherical Roadmap", "Number of Atoms"),
        joined(get("Output", "Density Range")),
        get("Output", "Density Averge"),
        get("Output", "Density R.M.S.D."),
    ]


COLUMNS = ["map (voxel)", "model", "grid (phi x theta)", "radii (A)", "operators", "model atoms", "roadmap atoms",
           "density range", "mean", "rmsd"]

STYLE = """
body { font-family: sans-serif; margin: 1.5em; color: #222; }
table { border-collapse: collapse; }
th, td { border-bottom: 1px solid #ccc; padding: 0.4em 0.7em; text-align: left; vertical-align: middle; }
th { background: #f2f2f2; }
td.figure { font-variant-numeric: tabular-nums; white-space: nowrap; }
img { max-width: 200px; max-height: 240px; display: block; }
.name { font-weight: bold; font-size: 110%; }
"""


def entry_row(folder, entry, pages):
    def path(name):
        return os.path.join(folder, entry, name)

    with open(path("page.pdf.log"), encoding="utf-8", errors="replace") as f:
        figures = key_figures(report_sections(f.read()))
    with open(path("thumbnail.png"), "rb") as f:
        thumbnail = base64.b64encode(f.read()).decode("ascii")
    e = html.escape(entry)
    links = " ".join(f'<a href="{e}/page.{p}">{p.upper()}</a>' for p in pages)
    links += f' <a href="{e}/page.pdf.log">log</a>'
    cells = "".join(f'<td class="figure">{html.escape(v) if v else "&ndash;"}</td>' for v in figures)
    return (f'<tr id="{e}"><td><a href="{e}/page.pdf"><img alt="{e}" '
            f'src="data:image/png;base64,{thumbnail}"></a></td>'
            f'<td><div class="name">{e}</div>{links}</td>{cells}</tr>')


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--pages", default="pdf,png", help="page formats to link, comma-separated")
    parser.add_argument("index", help="the gallery to write (index.html)")
    parser.add_argument("entries", nargs="+")
    args = parser.parse_args()
    pages = [p for p in args.pages.split(",") if p]
    folder = os.path.dirname(args.index) or "."
    rows = [entry_row(folder, entry, pages) for entry in args.entries]
    head = "".join(f"<th>{html.escape(c)}</th>" for c in ["page", "entry"] + COLUMNS)
    text = ("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
            f"<title>talvex: {len(rows)} entries</title>\n<style>{STYLE}</style>\n</head>\n<body>\n"
            f"<h1>talvex: {len(rows)} entries</h1>\n<table>\n<tr>{head}</tr>\n"
            + "\n".join(rows) + "\n</table>\n</body>\n</html>\n")
    # Written whole, then named: a reader never sees half a gallery.
    scratch = args.index + ".part"
    with open(scratch, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(scratch, args.index)
    return 0


if __name__ == "__main__":
    sys.exit(main())
