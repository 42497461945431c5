#!/usr/bin/python3
"""Writes the gallery's hand-built molecules: cisplatin, ferrocene and a
(10,0) carbon nanotube, from bond lengths and angles (no force field), and
the conventional cell of rock salt as extended XYZ."""
import math

def write(name, comment, atoms):
    with open(name, "w") as f:
        f.write(f"{len(atoms)}\n{comment}\n")
        for s, x, y, z in atoms:
            f.write(f"{s:2s} {x:10.4f} {y:10.4f} {z:10.4f}\n")

def cisplatin():
    # Square-planar Pt: two Cl (2.33 Å) and two NH3 (2.05 Å) cis to each other.
    atoms = [("Pt", 0, 0, 0), ("Cl", 2.33, 0, 0), ("Cl", 0, 2.33, 0)]
    for nx, ny in ((-2.05, 0), (0, -2.05)):
        atoms.append(("N", nx, ny, 0))
        ux, uy = nx / 2.05, ny / 2.05
        # three hydrogens, 1.01 Å, tetrahedral about the Pt-N axis
        for k in range(3):
            a = 2 * math.pi * k / 3
            c, s = math.cos(math.radians(109.5)), math.sin(math.radians(109.5))
            px, py = -uy, ux  # in-plane perpendicular
            d = (-c * ux + s * math.cos(a) * px, -c * uy + s * math.cos(a) * py, s * math.sin(a))
            atoms.append(("H", nx + 1.01 * d[0], ny + 1.01 * d[1], 1.01 * d[2]))
    return atoms

def ferrocene():
    # Fe between two staggered cyclopentadienyl rings 1.66 Å above and below.
    atoms = [("Fe", 0, 0, 0)]
    r = 1.43 / (2 * math.sin(math.pi / 5))
    for z, turn in ((1.66, 0.0), (-1.66, math.pi / 5)):
        for k in range(5):
            a = turn + 2 * math.pi * k / 5
            atoms.append(("C", r * math.cos(a), r * math.sin(a), z))
        for k in range(5):
            a = turn + 2 * math.pi * k / 5
            atoms.append(("H", (r + 1.08) * math.cos(a), (r + 1.08) * math.sin(a), z))
    return atoms

def nanotube(n=10, rings=20):
    # A zigzag (n,0) tube: C-C 1.42 Å.
    cc = 1.42
    a = cc * math.sqrt(3)
    radius = n * a / (2 * math.pi)
    atoms = []
    for ring in range(rings):
        for k in range(n):
            for sub, dz in ((0, 0.0), (1, cc / 2)):
                phi = 2 * math.pi * (k + 0.5 * ((ring + sub) % 2)) / n
                z = ring * 1.5 * cc + (dz if sub else 0.0)
                atoms.append(("C", radius * math.cos(phi), radius * math.sin(phi), z))
    return atoms

def rocksalt(a=5.64):
    # Na on the face-centred sites of the cube, Cl half a cell along x from each.
    sites = [(0, 0, 0), (0.5, 0.5, 0), (0.5, 0, 0.5), (0, 0.5, 0.5)]
    atoms = [("Na", a * x, a * y, a * z) for x, y, z in sites]
    atoms += [("Cl", a * ((x + 0.5) % 1), a * y, a * z) for x, y, z in sites]
    return atoms

write("cisplatin.xyz", "cisplatin, square planar", cisplatin())
write("ferrocene.xyz", "ferrocene, staggered", ferrocene())
write("nanotube.xyz", "(10,0) carbon nanotube, open ends", nanotube())
write("rocksalt.xyz", 'Lattice="5.64 0 0 0 5.64 0 0 0 5.64" pbc="T T T" rock salt, conventional cell', rocksalt())
