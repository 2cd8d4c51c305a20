#!/usr/bin/python3
"""The summary of every benchmark that bench/run ran: talvex's time, the
reference's, their ratio and talvex's peak memory."""

import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import common  # noqa: E402


def main():
    if not os.path.exists(common.SUMMARY):
        sys.exit("no benchmark has run")
    rows = []
    for line in open(common.SUMMARY):
        r = json.loads(line)
        ratio = "%.1fx" % (r["reference_s"] / r["talvex_s"]) if r["reference_s"] else ""
        file_mib = r.get("file_mib")
        rows.append([r["benchmark"], "%.3f" % r["talvex_s"], r["reference"],
                     "%.3f" % r["reference_s"] if r["reference_s"] else "n/a", ratio, "%.0f MiB" % r["rss_mib"],
                     "%.0f MiB" % file_mib if file_mib else ""])
    print("Summary (reference time / talvex time: how many times faster talvex is)")
    common.table(rows, ["benchmark", "talvex s", "reference", "reference s", "ratio", "talvex peak RSS", "map file"])


if __name__ == "__main__":
    main()
