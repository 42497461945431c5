#!/usr/bin/env python3
"""Writes ethane.xyz: 40 frames of one methyl group of ethane turning a
third of a turn about the C-C bond (so the movie loops), the other methyl
and both carbons still.  Run from anywhere: the file goes beside this one.

    python3 examples/trajectory/make_ethane.py
"""
import math
import os

FRAMES = 40
CC = 1.535          # C-C length, angstroms
CH = 1.094          # C-H length
HCC = 111.2         # H-C-C angle, degrees


def methyl(carbon_x, outward, start_deg):
    """Three hydrogens around the carbon at (carbon_x, 0, 0), leaning
    `outward` (+1 or -1 along x), the first at start_deg about the axis."""
    lean = math.radians(180.0 - HCC)
    along = outward * CH * math.cos(lean)
    ring = CH * math.sin(lean)
    atoms = []
    for k in range(3):
        a = math.radians(start_deg + 120.0 * k)
        atoms.append(("H", carbon_x + along, ring * math.cos(a), ring * math.sin(a)))
    return atoms


def main():
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "ethane.xyz")
    with open(path, "w") as out:
        for f in range(FRAMES):
            turn = 120.0 * f / FRAMES
            atoms = [("C", -CC / 2, 0.0, 0.0), ("C", CC / 2, 0.0, 0.0)]
            atoms += methyl(-CC / 2, -1, 60.0)        # still: staggered at frame 0
            atoms += methyl(CC / 2, +1, turn)         # turning
            out.write("%d\nethane, methyl turned %.1f degrees (frame %d)\n" % (len(atoms), turn, f))
            for sym, x, y, z in atoms:
                out.write("%-2s %10.5f %10.5f %10.5f\n" % (sym, x, y, z))


if __name__ == "__main__":
    main()
