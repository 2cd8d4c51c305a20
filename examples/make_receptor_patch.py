#!/usr/bin/env python3
"""Writes receptor_patch.pdb: a receptor-like patch over the outer surface of
the 3R0R capsid, the second structure of the distance colourings.

The patch is real protein: residues 150-200 of chain A of PDB entry 1F2N
(rice yellow mottle virus capsid), moved as a rigid body so that its centre
lies over the outer surface of the 3R0R subunit (chain A) and its lowest
atoms reach DEPTH below the highest point of the surface under it, as a
bound receptor's loops reach around the protrusions.
Standard library only; running it again gives the same file.

usage: make_receptor_patch.py 3r0r.pdb 1f2n.pdb receptor_patch.pdb
"""
import math
import sys

# How far the lowest atoms of the patch reach below the highest point of the
# surface under it: a receptor fits its loops around the protrusions.
DEPTH = 5.0


def atoms(path, chain):
    out = []
    with open(path) as f:
        for line in f:
            if line.startswith("ATOM") and line[21] == chain:
                out.append((line, float(line[30:38]), float(line[38:46]), float(line[46:54])))
    return out


def norm(v):
    return math.sqrt(sum(c * c for c in v))


def main():
    capsid, source, target = sys.argv[1:4]
    subunit = atoms(capsid, "A")
    # The direction of the subunit's outer surface: the centroid of its
    # atoms beyond 90 A from the particle centre.
    outer = [a[1:] for a in subunit if norm(a[1:]) > 90.0]
    c = [sum(p[i] for p in outer) / len(outer) for i in range(3)]
    u = [x / norm(c) for x in c]
    # Outer surface radius around that direction (atom centres within 12
    # degrees, plus a van der Waals radius).
    near = [norm(p) for p in (a[1:] for a in subunit)
            if sum(p[i] * u[i] for i in range(3)) / norm(p) > math.cos(math.radians(12.0))]
    surface = max(near) + 1.8

    patch = [a for a in atoms(source, "A") if 150 <= int(a[0][22:26]) <= 200]
    centre = [sum(a[1 + i] for a in patch) / len(patch) for i in range(3)]
    # Lowest extent of the patch along u once centred.
    low = min(sum((a[1 + i] - centre[i]) * u[i] for i in range(3)) for a in patch)
    shift = [u[i] * (surface - DEPTH - low) - centre[i] for i in range(3)]
    with open(target, "w") as f:
        f.write("REMARK   1 RECEPTOR-LIKE PATCH: 1F2N CHAIN A RESIDUES 150-200 PLACED OVER 3R0R CHAIN A\n")
        for n, (line, x, y, z) in enumerate(patch, 1):
            f.write("%s%5d%s%sR%s%8.3f%8.3f%8.3f%s" % (line[:6], n, line[11:21], "", line[22:30],
                                                       x + shift[0], y + shift[1], z + shift[2], line[54:]))
        f.write("END\n")


if __name__ == "__main__":
    main()
