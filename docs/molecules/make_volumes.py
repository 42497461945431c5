#!/usr/bin/python3
"""Writes the grids of the volumes guide into DIR (default .), each made here
without any quantum chemistry code:

  benzene_homo.cube  one of benzene's two highest occupied orbitals, a sum of
                     2p_z Gaussians on the carbons (coefficients 2, 1, -1, -2,
                     -1, 1 over sqrt 12), in the cube layout of an orbital
                     (a negative atom count and its list of orbitals);
  CHGCAR             rock salt NaCl's conventional cell, a density of a
                     Gaussian per ion, as VASP writes it (values x volume);
  water_density.cube, water_esp.cube
                     water's density as Gaussians on its atoms, and the
                     potential of point charges -0.8, +0.4, +0.4 (softened).

  make_volumes.py [DIR] [--points N] [--only homo|chgcar|water]
                  (N points a side, 64 by default; --only writes one of them)
"""
import math
import os
import sys

import numpy as np
from ase import Atoms
from ase.build import bulk
from ase.calculators.vasp import VaspChargeDensity
from ase.io.cube import write_cube
from ase.units import Bohr


def grid(atoms, n, margin):
    lo = atoms.positions.min(axis=0) - margin
    hi = atoms.positions.max(axis=0) + margin
    axes = [np.linspace(lo[k], hi[k], n) for k in range(3)]
    X, Y, Z = np.meshgrid(*axes, indexing="ij")
    return lo, (hi - lo) / (n - 1), X, Y, Z


def write_orbital_cube(path, atoms, lo, step, values, number):
    """A cube with the orbital convention: a negative atom count, then the
    count of orbitals and their numbers; bohr units."""
    n = values.shape
    with open(path, "w") as f:
        f.write("benzene, a highest occupied orbital from 2p_z Gaussians\nwritten by make_volumes.py\n")
        o = lo / Bohr
        f.write(f"{-len(atoms):5d} {o[0]:12.6f} {o[1]:12.6f} {o[2]:12.6f}\n")
        for k in range(3):
            d = [0.0, 0.0, 0.0]
            d[k] = step[k] / Bohr
            f.write(f"{n[k]:5d} {d[0]:12.6f} {d[1]:12.6f} {d[2]:12.6f}\n")
        for a in atoms:
            p = a.position / Bohr
            f.write(f"{a.number:5d} {0.0:12.6f} {p[0]:12.6f} {p[1]:12.6f} {p[2]:12.6f}\n")
        f.write(f"    1 {number:4d}\n")
        for i in range(n[0]):
            for j in range(n[1]):
                row = values[i, j, :]
                for s in range(0, len(row), 6):
                    f.write(" ".join(f"{v:13.5e}" for v in row[s:s + 6]) + "\n")


def benzene():
    cc, ch = 1.39, 1.09
    symbols, pos = [], []
    for k in range(6):
        a = math.pi / 3 * k
        symbols.append("C")
        pos.append((cc * math.cos(a), cc * math.sin(a), 0.0))
    for k in range(6):
        a = math.pi / 3 * k
        symbols.append("H")
        pos.append(((cc + ch) * math.cos(a), (cc + ch) * math.sin(a), 0.0))
    return Atoms(symbols, positions=pos)


def homo(directory, n):
    atoms = benzene()
    lo, step, X, Y, Z = grid(atoms, n, 3.5)
    coefficients = np.array([2, 1, -1, -2, -1, 1]) / math.sqrt(12.0)
    alpha = 0.9  # 1/Å^2: one primitive p_z per carbon
    psi = np.zeros_like(X)
    for c, (x, y, z) in zip(coefficients, atoms.positions[:6]):
        r2 = (X - x) ** 2 + (Y - y) ** 2 + (Z - z) ** 2
        psi += c * (Z - z) * np.exp(-alpha * r2)
    psi *= (2 * alpha / math.pi) ** 0.75 * 2 * math.sqrt(alpha)  # each primitive normalised
    write_orbital_cube(os.path.join(directory, "benzene_homo.cube"), atoms, lo, step, psi, 21)


def rock_salt(directory, n):
    atoms = bulk("NaCl", "rocksalt", a=5.64, cubic=True)
    cell = atoms.cell.lengths()
    f = np.arange(n) / n
    F = np.meshgrid(f, f, f, indexing="ij")
    rho = np.zeros((n, n, n))
    width = {"Na": 0.45, "Cl": 0.75}
    charge = {"Na": 10.0, "Cl": 18.0}
    for a in atoms:
        s = atoms.cell.scaled_positions(a.position.reshape(1, 3))[0]
        d2 = np.zeros_like(rho)
        for k in range(3):
            d = F[k] - s[k]
            d -= np.round(d)  # the nearest image
            d2 += (d * cell[k]) ** 2
        w = width[a.symbol]
        rho += charge[a.symbol] * np.exp(-d2 / (2 * w * w)) / (2 * math.pi * w * w) ** 1.5
    density = VaspChargeDensity(None)
    density.atoms = [atoms]
    density.chg = [rho]
    density.write(os.path.join(directory, "CHGCAR"), format="chgcar")


def water(directory, n):
    atoms = Atoms("OH2", positions=[(0, 0, 0.1173), (0, 0.7572, -0.4692), (0, -0.7572, -0.4692)])
    lo, step, X, Y, Z = grid(atoms, n, 3.0)
    rho = np.zeros_like(X)
    esp = np.zeros_like(X)
    for a, q, w, e in zip(atoms, (-0.8, 0.4, 0.4), (0.55, 0.35, 0.35), (8.0, 1.0, 1.0)):
        r2 = (X - a.position[0]) ** 2 + (Y - a.position[1]) ** 2 + (Z - a.position[2]) ** 2
        rho += e * np.exp(-r2 / (2 * w * w)) / (2 * math.pi * w * w) ** 1.5
        esp += q / np.sqrt(r2 + 0.3 ** 2)
    origin = lo
    for name, data in (("water_density.cube", rho), ("water_esp.cube", esp)):
        placed = atoms.copy()
        placed.cell = np.diag(step * n)  # ASE's spacing is the cell over the points
        with open(os.path.join(directory, name), "w") as f:
            write_cube(f, placed, data, origin=origin)


def main():
    args = sys.argv[1:]
    n = 64
    if "--points" in args:
        i = args.index("--points")
        n = int(args[i + 1])
        del args[i:i + 2]
    only = None
    if "--only" in args:
        i = args.index("--only")
        only = args[i + 1]
        del args[i:i + 2]
    directory = args[0] if args else "."
    os.makedirs(directory, exist_ok=True)
    for name, write in (("homo", homo), ("chgcar", rock_salt), ("water", water)):
        if only in (None, name):
            write(directory, n)


if __name__ == "__main__":
    main()
