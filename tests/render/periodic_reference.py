#!/usr/bin/python3
"""The atoms and bonds vexil render finds in periodic cells, against ASE's
neighbour list under the same rule (0.4 A <= d <= r_cov(a) + r_cov(b) +
0.45 A, the images along the periodic directions only; under the ionic
rule, the default for a cell holding metals and non-metals, never two
metals), for files ASE writes: extended XYZ, POSCAR and CIF.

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


# Hydrogen, the noble gases, the other non-metals and the semi-metals that
# bond covalently: every other element is a metal.
NON_METALS = {"H", "He", "B", "C", "N", "O", "F", "Ne", "Si", "P", "S", "Cl", "Ar", "Ge", "As", "Se", "Br", "Kr",
              "Sb", "Te", "I", "Xe", "At", "Rn", "Ts", "Og"}


def reference(atoms, rule=None, no_bond=()):
    """ASE's count of bonds: each (pair, translation) once.  rule: "covalent"
    or "ionic"; None: ionic for a periodic cell holding metals and non-metals.
    no_bond: pairs of symbols that never bond."""
    numbers = atoms.numbers
    symbols = np.array(atoms.get_chemical_symbols())
    metal = np.array([s not in NON_METALS for s in symbols])
    if rule is None:
        rule = "ionic" if atoms.pbc.any() and metal.any() and not metal.all() else "covalent"
    reach = 2 * max(covalent_radii[z] for z in set(numbers)) + TOLERANCE
    i, j, d = neighbor_list("ijd", atoms, reach)
    bonded = (d >= 0.4) & (d <= covalent_radii[numbers[i]] + covalent_radii[numbers[j]] + TOLERANCE)
    if rule == "ionic":
        bonded &= ~(metal[i] & metal[j])
    for a, b in no_bond:
        bonded &= ~(((symbols[i] == a) & (symbols[j] == b)) | ((symbols[i] == b) & (symbols[j] == a)))
    return len(atoms), int(bonded.sum()) // 2


def summary(path, *options):
    """vexil render's summary line."""
    done = subprocess.run([VEXIL, "render", path, "-o", "/dev/null", "--output-format", "png", "--size", "64x48",
                           "--aa", "1", *options], capture_output=True, text=True, timeout=60)
    if done.returncode != 0:
        raise AssertionError(f"{path} {options}: status {done.returncode}: {done.stderr}")
    return done.stderr


def drawn(path, *options):
    """The atoms and bonds of vexil render's summary line."""
    found = re.search(r"(\d+) atoms?, (\d+) bonds?", summary(path, *options))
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
        # (a crystal CIF draws the atoms on the cell's faces on each: not ASE's count)
        for name, fmt in (("salt.xyz", "extxyz"), ("POSCAR", "vasp"), ("salt.cif", "cif")):
            ase.io.write(path(name), salt, format=fmt)
            expect(f"rock salt from {fmt}", drawn(path(name), "--boundary", "off"), (8, 24))
        # The cubic cell as the textbook draws it: 27 atoms, 54 whole bonds; a
        # primitive cell from another file as before.
        expect("rock salt's cubic cell from CIF", drawn(path("salt.cif")), (27, 54))
        expect("rock salt's cubic cell, --boundary on", drawn(path("salt.xyz"), "--boundary", "on"), (27, 54))
        primitive = ase.build.bulk("NaCl", "rocksalt", a=5.64)
        ase.io.write(path("primitive.xyz"), primitive, format="extxyz")
        expect("rock salt's primitive cell", drawn(path("primitive.xyz")), reference(primitive))
        assert reference(salt * (2, 2, 2)) == (64, 192)
        expect("rock salt 2x2x2", drawn(path("salt.xyz"), "--supercell", "2,2,2"), (64, 192))

        with open(path("rutile.cif"), "w") as f:
            f.write(RUTILE_CIF)
        rutile = ase.io.read(path("rutile.cif"))
        assert len(rutile) == 6
        expect("rutile from its space group", drawn(path("rutile.cif"), "--boundary", "off"), reference(rutile))
        ase.io.write(path("rutile.xyz"), rutile, format="extxyz")
        ase.io.write(path("rutile.vasp"), rutile, format="vasp")
        expect("rutile from extended XYZ", drawn(path("rutile.xyz")), reference(rutile))
        expect("rutile from POSCAR", drawn(path("rutile.vasp")), reference(rutile))
        # Rutile's cell bonds its twelve Ti-O pairs alone by default (no Ti-Ti
        # at 2.96 and 3.57 A), the 22 pairs of any two atoms when asked.
        assert reference(rutile) == (6, 12) and reference(rutile, rule="covalent") == (6, 22)
        expect("rutile, covalent rule", drawn(path("rutile.vasp"), "--bond-rule", "covalent"),
               reference(rutile, rule="covalent"))
        # the summary names the rule when it is not the covalent one
        if "(ionic rule)" not in summary(path("rutile.vasp")) or "rule" in summary(path("salt.xyz"), "--cell", "off"):
            failures.append("the summary's rule")
        expect("rutile, Ti-Ti up to 3 A", drawn(path("rutile.vasp"), "--bond-pair", "Ti-Ti:3"), (6, 14))
        # A MoS2 layer, 3 x 3 cells: 54 Mo-S bonds and no Mo-Mo net at 3.18 A.
        mos2 = ase.build.mx2("MoS2", kind="2H", a=3.18, thickness=3.19, size=(3, 3, 1), vacuum=6.0)
        assert reference(mos2) == (27, 54) and reference(mos2, rule="covalent")[1] > 54
        ase.io.write(path("mos2.xyz"), mos2, format="extxyz")
        expect("MoS2 layer", drawn(path("mos2.xyz")), reference(mos2))
        # SrTiO3 without the Sr-O pairs: each Ti's octahedron of six O.
        perovskite = ase.Atoms("SrTiO3", cell=[3.905] * 3, pbc=True,
                               scaled_positions=[[0, 0, 0], [.5, .5, .5], [.5, .5, 0], [.5, 0, .5], [0, .5, .5]])
        assert reference(perovskite, no_bond=[("Sr", "O")]) == (5, 6)
        ase.io.write(path("SrTiO3.cif"), perovskite, format="cif")
        expect("SrTiO3, --no-bond Sr-O", drawn(path("SrTiO3.cif"), "--no-bond", "Sr-O", "--boundary", "off"), (5, 6))
        expect("SrTiO3", drawn(path("SrTiO3.cif"), "--boundary", "off"), reference(perovskite))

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
