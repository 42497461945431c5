#!/usr/bin/python3
"""The atoms and bonds vexil render finds in periodic cells, against ASE's
neighbour list under the same rule (0.4 A <= d <= r_cov(a) + r_cov(b) +
0.45 A, the images along the periodic directions only), for files ASE
writes: extended XYZ, POSCAR and CIF.

    periodic_reference.py VEXIL

Exits 77 (skipped) when ASE is not installed.  Files go to a temporary
folder of the run's own, removed at the end; the pictures to /dev/null.
"""

import os
import re
import subprocess
import sys
import tempfile

try:
    import numpy as np
    import ase
    import ase.build
    import ase.io
    from ase.data import covalent_radii
    from ase.neighborlist import neighbor_list
except ImportError:
    print("ASE or numpy is not installed: skipped")
    sys.exit(77)

VEXIL = sys.argv[1]
TOLERANCE = 0.45

# Rutile by its space group alone: two sites, six atoms in the cell.
RUTILE_CIF = """data_rutile
_cell_length_a 4.5937
_cell_length_b 4.5937
_cell_length_c 2.9587
_cell_angle_alpha 90
_cell_angle_beta 90
_cell_angle_gamma 90
_symmetry_space_group_name_H-M 'P 42/m n m'
loop_
_atom_site_label
_atom_site_type_symbol
_atom_site_fract_x
_atom_site_fract_y
_atom_site_fract_z
Ti1 Ti 0 0 0
O1 O 0.3048 0.3048 0
"""


def reference(atoms):
    """ASE's count of bonds: each (pair, translation) once."""
    numbers = atoms.numbers
    reach = 2 * max(covalent_radii[z] for z in set(numbers)) + TOLERANCE
    i, j, d = neighbor_list("ijd", atoms, reach)
    bonded = (d >= 0.4) & (d <= covalent_radii[numbers[i]] + covalent_radii[numbers[j]] + TOLERANCE)
    return len(atoms), int(bonded.sum()) // 2


def drawn(path, *options):
    """The atoms and bonds of vexil render's summary line."""
    done = subprocess.run([VEXIL, "render", path, "-o", "/dev/null", "--output-format", "png", "--size", "64x48",
                           "--aa", "1", *options], capture_output=True, text=True, timeout=60)
    if done.returncode != 0:
        raise AssertionError(f"{path} {options}: status {done.returncode}: {done.stderr}")
    found = re.search(r"(\d+) atoms, (\d+) bonds", done.stderr)
    return int(found.group(1)), int(found.group(2))


def thin_skewed():
    """Three atoms in a cell thinner than the bond reach along a, skewed."""
    cell = [[1.3, 0.0, 0.0], [0.9, 1.7, 0.0], [2.2, -3.0, 4.0]]
    atoms = ase.Atoms("CNO", cell=cell, pbc=True)
    atoms.set_scaled_positions([[0.1, 0.2, 0.3], [0.6, 0.1, 0.55], [0.35, 0.7, 0.85]])
    return atoms


def random_box():
    """A skewed cell of atoms placed at random, some beyond its faces."""
    rng = np.random.default_rng(7)
    cell = [[9.0, 0.0, 0.0], [3.0, 8.0, 0.0], [-2.0, 1.5, 7.5]]
    numbers = rng.choice([1, 6, 7, 8, 16], size=90)
    atoms = ase.Atoms(numbers=numbers, cell=cell, pbc=[True, True, False])
    atoms.set_scaled_positions(rng.uniform(-0.3, 1.3, size=(90, 3)))
    return atoms


def main():
    salt = ase.build.bulk("NaCl", "rocksalt", a=5.64, cubic=True)
    graphene = ase.build.graphene(formula="C2", a=2.46, vacuum=5.0)
    chain = ase.Atoms("C", positions=[[0.3, 4.0, 4.0]], cell=[1.45, 8.0, 8.0], pbc=[True, False, False])
    failures = []

    def expect(what, got, want):
        status = "ok" if got == want else "FAILED"
        print(f"{status}: {what}: {got[0]} atoms, {got[1]} bonds (ASE: {want[0]}, {want[1]})")
        if got != want:
            failures.append(what)

    with tempfile.TemporaryDirectory() as tmp:
        def path(name):
            return os.path.join(tmp, name)

        # The same crystal from each format, and known counts.
        assert reference(salt) == (8, 24), reference(salt)
        for name, fmt in (("salt.xyz", "extxyz"), ("POSCAR", "vasp"), ("salt.cif", "cif")):
            ase.io.write(path(name), salt, format=fmt)
            expect(f"rock salt from {fmt}", drawn(path(name)), (8, 24))
        assert reference(salt * (2, 2, 2)) == (64, 192)
        expect("rock salt 2x2x2", drawn(path("salt.xyz"), "--supercell", "2,2,2"), (64, 192))

        with open(path("rutile.cif"), "w") as f:
            f.write(RUTILE_CIF)
        rutile = ase.io.read(path("rutile.cif"))
        assert len(rutile) == 6
        expect("rutile from its space group", drawn(path("rutile.cif")), reference(rutile))
        ase.io.write(path("rutile.xyz"), rutile, format="extxyz")
        ase.io.write(path("rutile.vasp"), rutile, format="vasp")
        expect("rutile from extended XYZ", drawn(path("rutile.xyz")), reference(rutile))
        expect("rutile from POSCAR", drawn(path("rutile.vasp")), reference(rutile))

        assert reference(graphene) == (2, 3)
        for name, atoms in (("graphene.xyz", graphene), ("chain.xyz", chain), ("thin.xyz", thin_skewed()),
                            ("random.xyz", random_box())):
            ase.io.write(path(name), atoms, format="extxyz")
            expect(name, drawn(path(name)), reference(atoms))

        # Without the cell: the atoms as a molecule, as ASE finds them with no pbc.
        plain = salt.copy()
        plain.pbc = False
        expect("rock salt, --cell off", drawn(path("salt.xyz"), "--cell", "off"), reference(plain))

    if failures:
        print("failed:", ", ".join(failures))
        sys.exit(1)


if __name__ == "__main__":
    main()
