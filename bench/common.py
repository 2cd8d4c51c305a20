"""Shared pieces of the benchmarks: workloads, timing of talvex runs, tables."""

import os
import resource
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)
TALVEX = os.environ.get("TALVEX_BINARY", os.path.join(REPO, "build", "talvex"))
WORK = os.path.join(HERE, "work")
WORKLOAD_TOOL = os.environ.get(
    "TALVEX_WORKLOAD_TOOL", os.path.join(REPO, "..", "shared", "tools", "make_workload.py"))
PEER_RADIAL = os.environ.get(
    "TALVEX_PEER_RADIAL", os.path.join(REPO, "..", "shared", "tools", "peer_radial.py"))
RUNS = int(os.environ.get("TALVEX_BENCH_RUNS", "5"))


def workload(size, atoms=2000, xplor=False):
    """Directory holding map.mrc, asu.pdb, ncs.def for an N^3 map (made once)."""
    out = os.path.join(WORK, "n%d_a%d" % (size, atoms))
    if not os.path.exists(os.path.join(out, "map.mrc")):
        os.makedirs(out, exist_ok=True)
        args = ["/usr/bin/python3", WORKLOAD_TOOL, out, "--size", str(size), "--atoms", str(atoms),
                "--xplor" if xplor else "--no-xplor"]
        subprocess.run(args, check=True, stdout=subprocess.DEVNULL)
    return out


def env_of(directory):
    """The KEY=VALUE summary that the workload generator writes."""
    values = {}
    path = os.path.join(directory, "workload.env")
    if os.path.exists(path):
        for line in open(path):
            if "=" in line:
                key, value = line.strip().split("=", 1)
                values[key] = value.strip("'\"")
    return values


def run_talvex(args, cwd):
    """Wall seconds and peak resident memory (MiB) of one talvex run."""
    start = time.perf_counter()
    proc = subprocess.Popen([TALVEX] + args, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    code = os.waitstatus_to_exitcode(status)
    if code != 1:
        sys.exit("talvex %s exited with %d: %s" % (" ".join(args), code, proc.stderr.read().decode()))
    return wall, usage.ru_maxrss / 1024.0


def best_of(n, fn):
    """The fastest of n runs of fn() -> (seconds, extra); its extra too."""
    results = [fn() for _ in range(n)]
    return min(results, key=lambda r: r[0])


def measure(args, cwd=None, ok=(0,)):
    """Wall seconds and peak resident memory (MiB) of one process."""
    start = time.perf_counter()
    proc = subprocess.Popen(args, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    code = os.waitstatus_to_exitcode(status)
    if code not in ok:
        sys.exit("%s exited with %d: %s" % (" ".join(args), code, proc.stderr.read().decode()))
    return wall, usage.ru_maxrss / 1024.0


def median(values):
    v = sorted(values)
    n = len(v)
    return v[n // 2] if n % 2 else 0.5 * (v[n // 2 - 1] + v[n // 2])


def paired_medians(fns, n=None):
    """Each fn() -> (seconds, extra) run n times, the fns taking turns so that
    a change in the machine's load touches all of them alike; per fn the
    median seconds and the extra of the run nearest to it."""
    n = n or RUNS
    results = [[] for _ in fns]
    for _ in range(n):
        for k, fn in enumerate(fns):
            results[k].append(fn())
    out = []
    for r in results:
        m = median([x[0] for x in r])
        nearest = min(r, key=lambda x: abs(x[0] - m))
        out.append((m, nearest[1]))
    return out


def clean_outputs(directory):
    for name in os.listdir(directory):
        if name.startswith("bench_out.ps"):
            os.remove(os.path.join(directory, name))


def table(rows, header):
    widths = [max(len(str(r[i])) for r in rows + [header]) for i in range(len(header))]
    line = "  ".join(str(h).ljust(w) for h, w in zip(header, widths))
    print(line)
    print("-" * len(line))
    for r in rows:
        print("  ".join(str(c).ljust(w) for c, w in zip(r, widths)))


SUMMARY = os.path.join(WORK, "summary.jsonl")


def record(benchmark, talvex_s, reference, reference_s, rss_mib, file_mib=None):
    """One line of the summary that bench/run prints at the end."""
    import json
    os.makedirs(WORK, exist_ok=True)
    with open(SUMMARY, "a") as f:
        f.write(json.dumps({"benchmark": benchmark, "talvex_s": talvex_s, "reference": reference,
                            "reference_s": reference_s, "rss_mib": rss_mib, "file_mib": file_mib}) + "\n")


def ncs_operators(path):
    """(rotation rows, vector) of every operator of an ncs.def file written
    by the workload generator (rows in parentheses after the keys)."""
    ops = []
    lines = open(path).read().splitlines()
    for k, line in enumerate(lines):
        if "ncs_matrix_" in line:
            rows = []
            for row in lines[k:k + 3]:
                inner = row[row.index("(") + 1:row.index(")")]
                rows.append([float(v) for v in inner.split()])
            vec_line = next(l for l in lines[k + 3:k + 6] if "ncs_vector_" in l)
            vec = [float(v) for v in vec_line[vec_line.index("(") + 1:vec_line.index(")")].split()]
            ops.append((rows, vec))
    return ops
