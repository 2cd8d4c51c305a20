#!/usr/bin/python3
"""Writes the 3R0R capsid as a cryo-EM entry deposits it: the model, its
assembly operators and its map all in the frame of the map's box.

  boxed_3r0r.pdb       3R0R's atoms and REMARK 350 BIOMT operators, the
                       particle turned by 32 degrees about (-0.5, -0.3, 0.7)
                       and moved so that its centre lies at CENTRE; after
                       that turn every operator of the old frame is 13
                       degrees or more from each of the new ones;
  emd_boxed_3r0r.map   the density of the 60 copies in that frame (Gaussian
                       blobs, sigma 2.5 A, weighted by electrons), 88 x 84 x 98
                       voxels of 4 A stored from index 0, origin 0, as EMDB
                       stores maps: the middle voxel (44, 42, 49) is CENTRE.

The copies are those of 3R0R's own operators; the new operators are
R' = Q R Q^T, t' = CENTRE + Q t - R' CENTRE, written as a PDB file writes
them (six decimals, five for the translation). Needs numpy and scipy.
Running it again gives the same files.

usage: make_boxed_entry.py 3r0r.pdb OUTDIR
then:  make_mmcif OUTDIR/boxed_3r0r.pdb OUTDIR/boxed_3r0r.cif and gzip -9 -n each
"""
import os
import struct
import sys

import numpy as np
from scipy.ndimage import gaussian_filter

VOXEL = 4.0
SIGMA = 2.5
SHAPE = (88, 84, 98)        # x, y, z
CENTRE = np.array([SHAPE[0] // 2, SHAPE[1] // 2, SHAPE[2] // 2]) * VOXEL   # (176, 168, 196) A
ELECTRONS = {"C": 6, "N": 7, "O": 8, "S": 16}


def rotation(axis, degrees):
    u = np.asarray(axis, float) / np.linalg.norm(axis)
    a = np.radians(degrees)
    k = np.array([[0, -u[2], u[1]], [u[2], 0, -u[0]], [-u[1], u[0], 0]])
    return np.eye(3) + np.sin(a) * k + (1 - np.cos(a)) * (k @ k)


Q = rotation((-0.5, -0.3, 0.7), 32.0)


def operators(lines):
    rows = {}
    for line in lines:
        if line.startswith("REMARK 350   BIOMT"):
            f = line.split()
            rows.setdefault(int(f[3]), []).append([float(v) for v in f[4:8]])
    return [(np.array([r[:3] for r in m]), np.array([r[3] for r in m])) for _, m in sorted(rows.items())]


def moved(xyz):
    return xyz @ Q.T + CENTRE


def entry_lines(lines, ops):
    """The PDB file with every coordinate and operator in the box's frame."""
    out = []
    biomt = []
    for n, (r, t) in enumerate(ops, 1):
        r2 = Q @ r @ Q.T
        t2 = CENTRE + Q @ t - r2 @ CENTRE
        for k in range(3):
            biomt.append("REMARK 350   BIOMT%d %3d%10.6f%10.6f%10.6f%15.5f" % (k + 1, n, *r2[k], t2[k]))
    for line in lines:
        record = line[:6]
        if record in ("MTRIX1", "MTRIX2", "MTRIX3", "ORIGX1", "ORIGX2", "ORIGX3",
                      "SCALE1", "SCALE2", "SCALE3", "ANISOU"):
            continue
        if line.startswith("REMARK 350   BIOMT"):
            if biomt:
                out.extend(biomt)
                biomt = []
            continue
        if record == "CRYST1":
            out.append("CRYST1    1.000    1.000    1.000  90.00  90.00  90.00 P 1           1")
            continue
        if record in ("ATOM  ", "HETATM"):
            x, y, z = moved(np.array([float(line[30:38]), float(line[38:46]), float(line[46:54])]))
            line = line[:30] + "%8.3f%8.3f%8.3f" % (x, y, z) + line[54:]
        out.append(line.rstrip("\n"))
    return out


def density(xyz, weight):
    g = xyz / VOXEL
    i0 = np.floor(g).astype(int)
    f = g - i0
    rho = np.zeros(SHAPE[::-1])  # [z, y, x]
    for dx in (0, 1):
        wx = f[:, 0] if dx else 1 - f[:, 0]
        for dy in (0, 1):
            wy = f[:, 1] if dy else 1 - f[:, 1]
            for dz in (0, 1):
                wz = f[:, 2] if dz else 1 - f[:, 2]
                np.add.at(rho, (i0[:, 2] + dz, i0[:, 1] + dy, i0[:, 0] + dx), weight * wx * wy * wz)
    rho = gaussian_filter(rho / VOXEL ** 3, sigma=SIGMA / VOXEL, mode="constant")
    # Four significant decimals are more than the blobs hold, and the file
    # packs to a quarter.
    return np.round(rho, 4)


def write_mrc(path, rho, label):
    rho = rho.astype("<f4")
    nx, ny, nz = SHAPE
    h = bytearray(1024)
    struct.pack_into("<3i", h, 0, nx, ny, nz)
    struct.pack_into("<i", h, 12, 2)
    struct.pack_into("<3i", h, 16, 0, 0, 0)
    struct.pack_into("<3i", h, 28, nx, ny, nz)
    struct.pack_into("<3f", h, 40, nx * VOXEL, ny * VOXEL, nz * VOXEL)
    struct.pack_into("<3f", h, 52, 90.0, 90.0, 90.0)
    struct.pack_into("<3i", h, 64, 1, 2, 3)
    struct.pack_into("<3f", h, 76, float(rho.min()), float(rho.max()), float(rho.mean()))
    h[208:212] = b"MAP "
    h[212:214] = b"\x44\x41"
    struct.pack_into("<f", h, 216, float(rho.std()))
    struct.pack_into("<i", h, 220, 1)
    h[224:224 + len(label)] = label.encode()
    with open(path, "wb") as f:
        f.write(bytes(h) + rho.tobytes())


def main():
    source, outdir = sys.argv[1:3]
    lines = open(source).read().splitlines()
    ops = operators(lines)
    with open(os.path.join(outdir, "boxed_3r0r.pdb"), "w") as f:
        f.write("\n".join(entry_lines(lines, ops)) + "\n")
    atoms = [l for l in lines if l.startswith("ATOM")]
    xyz = np.array([[float(l[30:38]), float(l[38:46]), float(l[46:54])] for l in atoms])
    weight = np.array([ELECTRONS.get(l[76:78].strip() or l[12:16].strip()[0], 6) for l in atoms], float)
    copies = np.concatenate([moved(xyz @ r.T + t) for r, t in ops])
    write_mrc(os.path.join(outdir, "emd_boxed_3r0r.map"), density(copies, np.tile(weight, len(ops))),
              "3R0R in a box: centre %.0f %.0f %.0f A, 4 A voxels" % tuple(CENTRE))
    print("particle centre %.3f %.3f %.3f A" % tuple(CENTRE))


if __name__ == "__main__":
    main()
