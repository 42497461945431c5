"""A protein-like assembly for the surface benchmark: copies of a protein's
atoms (water left out), each turned its own way, packed on a grid a little
closer than the protein is wide, until there are at least ATOMS atoms;
written as XYZ.

usage: make_assembly.py PROTEIN.pdb OUT.xyz [ATOMS]   (default 100000)
"""

import math
import sys


def read_atoms(path):
    atoms = []
    for line in open(path):
        if not line.startswith(("ATOM", "HETATM")) or line[17:20] in ("HOH", "WAT"):
            continue
        given = line[76:78].strip()
        element = given if given.isalpha() else "".join(c for c in line[12:16] if c.isalpha())[:1]
        atoms.append((element.capitalize(), float(line[30:38]), float(line[38:46]), float(line[46:54])))
    return atoms


def turned(atoms, k):
    """The atoms about their centre, turned by angles that differ per copy."""
    n = len(atoms)
    cx, cy, cz = (sum(a[i] for a in atoms) / n for i in (1, 2, 3))
    a, b = 0.7 * k, 1.3 * k
    ca, sa, cb, sb = math.cos(a), math.sin(a), math.cos(b), math.sin(b)
    out = []
    for e, x, y, z in atoms:
        x, y, z = x - cx, y - cy, z - cz
        x, y = ca * x - sa * y, sa * x + ca * y
        y, z = cb * y - sb * z, sb * y + cb * z
        out.append((e, x, y, z))
    return out


def main():
    protein, out = sys.argv[1], sys.argv[2]
    want = int(sys.argv[3]) if len(sys.argv) > 3 else 100000
    atoms = read_atoms(protein)
    copies = -(-want // len(atoms))
    side = math.ceil(copies ** (1 / 3))
    extent = max(max(a[i] for a in atoms) - min(a[i] for a in atoms) for i in (1, 2, 3))
    spacing = 0.85 * extent
    lines = []
    for k in range(copies):
        ox, oy, oz = (spacing * (k % side), spacing * (k // side % side), spacing * (k // side // side))
        lines += [f"{e} {x + ox:.3f} {y + oy:.3f} {z + oz:.3f}" for e, x, y, z in turned(atoms, k)]
    with open(out, "w") as f:
        f.write(f"{len(lines)}\n{copies} copies of {protein}\n" + "\n".join(lines) + "\n")
    print(f"{out}: {copies} copies, {len(lines)} atoms")


if __name__ == "__main__":
    main()
