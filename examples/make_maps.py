#!/usr/bin/python3
"""Writes the two maps of the help examples from the 3R0R capsid:

  difference_5A.mrc  a difference map: the synthetic map of the capsid with a
                     receptor-like patch bound to each of its 60 subunits,
                     minus 1.03 times the map of the capsid alone (a slight
                     over-subtraction, negative over the capsid) plus a
                     little noise, as a map of a complex minus the map of
                     the free virus shows the receptor;
  potential_5A.mrc   an electrostatic potential of the capsid: a screened
                     Coulomb sum (Debye length 10 A, relative permittivity 80)
                     over the charged side chains of all 60 subunits
                     (Arg NH1/NH2, Lys NZ +1/2 and +1, Asp OD1/OD2, Glu
                     OE1/OE2 -1/2), in kT/e.

Both are cubes of 5 A voxels centred on the particle. Each atom of the
synthetic maps is a Gaussian blob (sigma 2.5 A) weighted by its electrons.
Needs numpy and scipy. Running it again gives the same files.

usage: make_maps.py 3r0r.pdb receptor_patch.pdb OUTDIR
"""
import math
import os
import struct
import sys

import numpy as np
from scipy.ndimage import gaussian_filter

VOXEL = 5.0
SIGMA = 2.5
N = 56                     # 280 A box: the patches reach about 127 A
START = -N // 2
ELECTRONS = {"C": 6, "N": 7, "O": 8, "S": 16}


def atoms(path):
    out = []
    for line in open(path):
        if line.startswith("ATOM"):
            name = line[12:16].strip()
            element = line[76:78].strip() or name[0]
            out.append((float(line[30:38]), float(line[38:46]), float(line[46:54]),
                        line[17:20], name, ELECTRONS.get(element, 6)))
    return out


def operators(path):
    rows = {}
    for line in open(path):
        if line.startswith("REMARK 350   BIOMT"):
            f = line.split()
            rows.setdefault(int(f[3]), []).append([float(v) for v in f[4:8]])
    return [(np.array([r[:3] for r in m]), np.array([r[3] for r in m])) for _, m in sorted(rows.items())]


def copies(xyz, ops):
    return np.concatenate([xyz @ r.T + t for r, t in ops])


def density(xyz, weight):
    g = xyz / VOXEL - START
    i0 = np.floor(g).astype(int)
    f = g - i0
    rho = np.zeros((N, N, N))  # [z, y, x]
    for dx in (0, 1):
        wx = f[:, 0] if dx else 1 - f[:, 0]
        for dy in (0, 1):
            wy = f[:, 1] if dy else 1 - f[:, 1]
            for dz in (0, 1):
                wz = f[:, 2] if dz else 1 - f[:, 2]
                np.add.at(rho, (i0[:, 2] + dz, i0[:, 1] + dy, i0[:, 0] + dx), weight * wx * wy * wz)
    return gaussian_filter(rho / VOXEL ** 3, sigma=SIGMA / VOXEL, mode="constant")


def potential(xyz, charge):
    ax = (np.arange(N) + START) * VOXEL
    z, y, x = np.meshgrid(ax, ax, ax, indexing="ij")
    grid = np.stack([x.ravel(), y.ravel(), z.ravel()], axis=1)
    phi = np.zeros(len(grid))
    # 332 kcal A/(mol e^2) / 0.593 kcal/mol = 560 kT A/e^2 at 298 K
    k = 560.0 / 80.0
    for s in range(0, len(xyz), 256):
        d = np.linalg.norm(grid[:, None, :] - xyz[None, s:s + 256, :], axis=2)
        d = np.maximum(d, 3.0)
        phi += (k * charge[None, s:s + 256] * np.exp(-d / 10.0) / d).sum(axis=1)
    return phi.reshape(N, N, N)


def write_mrc(path, rho, label):
    rho = rho.astype("<f4")
    h = bytearray(1024)
    struct.pack_into("<3i", h, 0, N, N, N)
    struct.pack_into("<i", h, 12, 2)
    struct.pack_into("<3i", h, 16, START, START, START)
    struct.pack_into("<3i", h, 28, N, N, N)
    struct.pack_into("<3f", h, 40, N * VOXEL, N * VOXEL, N * VOXEL)
    struct.pack_into("<3f", h, 52, 90.0, 90.0, 90.0)
    struct.pack_into("<3i", h, 64, 1, 2, 3)
    struct.pack_into("<3f", h, 76, float(rho.min()), float(rho.max()), float(rho.mean()))
    struct.pack_into("<f", h, 216, float(rho.std()))
    h[208:212] = b"MAP "
    h[212:214] = b"\x44\x41"
    struct.pack_into("<i", h, 220, 1)
    h[224:224 + len(label)] = label.encode()
    with open(path, "wb") as f:
        f.write(bytes(h) + rho.tobytes())


def main():
    capsid_pdb, patch_pdb, outdir = sys.argv[1:4]
    ops = operators(capsid_pdb)
    capsid = atoms(capsid_pdb)
    patch = atoms(patch_pdb)
    cx = copies(np.array([a[:3] for a in capsid]), ops)
    cw = np.tile([a[5] for a in capsid], len(ops))
    px = copies(np.array([a[:3] for a in patch]), ops)
    pw = np.tile([a[5] for a in patch], len(ops))
    free = density(cx, cw)
    bound = density(np.concatenate([cx, px]), np.concatenate([cw, pw]))
    noise = np.random.default_rng(1).normal(0.0, 0.002, free.shape)
    write_mrc(os.path.join(outdir, "difference_5A.mrc"), bound - 1.03 * free + noise,
              "difference: 3R0R + receptor patch minus 3R0R, 5 A")

    charges = {("ARG", "NH1"): 0.5, ("ARG", "NH2"): 0.5, ("LYS", "NZ"): 1.0,
               ("ASP", "OD1"): -0.5, ("ASP", "OD2"): -0.5, ("GLU", "OE1"): -0.5, ("GLU", "OE2"): -0.5}
    charged = [a for a in capsid if (a[3], a[4]) in charges]
    qx = copies(np.array([a[:3] for a in charged]), ops)
    q = np.tile([charges[(a[3], a[4])] for a in charged], len(ops))
    write_mrc(os.path.join(outdir, "potential_5A.mrc"), potential(qx, q),
              "screened Coulomb potential of 3R0R, kT/e, 5 A")


if __name__ == "__main__":
    main()
