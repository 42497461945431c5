#!/usr/bin/env python3
"""Writes the format fixtures from the atom tables below (geometry built once
with RDKit and rounded to 0.01 A, so that every format holds the same numbers):

  alanine.{xyz,sdf,mol2,pdb,pdbqt,cif,gro}  alanine and a water, in each format
  alanine_old.pdb   the same in the layout before 1996: no element columns, an
                    ID and a line number in columns 73-80
  md_style.pdb      Arg-Ser as MD packages write it: names from column 13, no
                    element columns, a mixed-case name, and a calcium ion
  library.mol2      two different molecules (ethanol, acetonitrile)
  ligand.pdbqt      a docking ligand: AutoDock types, ROOT/BRANCH, charges

Run it in this folder: python3 make_formats.py
"""

# name, element, residue, residue number, x, y, z (angstroms)
ALANINE = [
    ("N", "N", "ALA", 1, -0.85, 1.17, 0.92),
    ("CA", "C", "ALA", 1, -0.16, -0.08, 0.52),
    ("C", "C", "ALA", 1, 1.14, 0.26, -0.22),
    ("O", "O", "ALA", 1, 1.58, 1.38, -0.45),
    ("CB", "C", "ALA", 1, -1.09, -0.90, -0.36),
    ("OXT", "O", "ALA", 1, 1.84, -0.83, -0.58),
    ("H", "H", "ALA", 1, -0.19, 1.74, 1.45),
    ("H2", "H", "ALA", 1, -1.04, 1.72, 0.08),
    ("HA", "H", "ALA", 1, 0.10, -0.63, 1.43),
    ("HB1", "H", "ALA", 1, -0.63, -1.86, -0.63),
    ("HB2", "H", "ALA", 1, -1.32, -0.38, -1.30),
    ("HB3", "H", "ALA", 1, -2.03, -1.12, 0.15),
    ("HXT", "H", "ALA", 1, 2.64, -0.47, -1.02),
    ("O", "O", "HOH", 2, 3.50, 3.37, 2.00),
    ("H1", "H", "HOH", 2, 2.69, 2.82, 2.00),
    ("H2", "H", "HOH", 2, 4.31, 2.82, 2.00),
]
# 1-based atom pairs, bond order
ALANINE_BONDS = [(1, 2, 1), (2, 3, 1), (3, 4, 2), (2, 5, 1), (3, 6, 1), (1, 7, 1), (1, 8, 1), (2, 9, 1),
                 (5, 10, 1), (5, 11, 1), (5, 12, 1), (6, 13, 1), (14, 15, 1), (14, 16, 1)]
GRO_NAMES = {"HOH": ("SOL", {"O": "OW", "H1": "HW1", "H2": "HW2"})}
SYBYL = {"N": "N.3", "CA": "C.3", "C": "C.2", "O": "O.2", "CB": "C.3", "OXT": "O.3"}

ARG_SER = [
    ("N", "ARG", 1, 0.14, -0.95, 1.49), ("CA", "ARG", 1, -0.16, -0.40, 0.16), ("C", "ARG", 1, -1.69, -0.43, -0.07),
    ("O", "ARG", 1, -2.25, -1.12, -0.91), ("CB", "ARG", 1, 0.58, -1.19, -0.93), ("CG", "ARG", 1, 2.10, -1.27, -0.76),
    ("CD", "ARG", 1, 2.78, 0.09, -0.71), ("NE", "ARG", 1, 4.23, -0.08, -0.71), ("CZ", "ARG", 1, 5.10, 0.95, -0.74),
    ("NH1", "ARG", 1, 4.89, 2.18, -1.03), ("NH2", "ARG", 1, 6.35, 0.55, -0.43),
    ("H1", "ARG", 1, -0.13, -1.93, 1.51), ("H2", "ARG", 1, -0.45, -0.50, 2.20), ("HA", "ARG", 1, 0.15, 0.65, 0.13),
    ("HB2", "ARG", 1, 0.19, -2.22, -0.97), ("HB3", "ARG", 1, 0.35, -0.74, -1.91),
    ("HG2", "ARG", 1, 2.51, -1.84, -1.61), ("HG3", "ARG", 1, 2.35, -1.85, 0.14),
    ("HD2", "ARG", 1, 2.48, 0.69, -1.58), ("HD3", "ARG", 1, 2.49, 0.64, 0.20), ("HE", "ARG", 1, 4.53, -0.80, -0.06),
    ("HH11", "ARG", 1, 3.90, 2.31, -1.25), ("HH21", "ARG", 1, 6.99, 1.32, -0.60),
    ("Hh22", "ARG", 1, 6.63, -0.26, -0.96),
    ("N", "SER", 2, -2.39, 0.38, 0.79), ("CA", "SER", 2, -3.85, 0.58, 0.70), ("C", "SER", 2, -4.22, 1.70, 1.66),
    ("O", "SER", 2, -3.47, 2.22, 2.47), ("CB", "SER", 2, -4.64, -0.70, 1.04), ("OG", "SER", 2, -4.77, -1.56, -0.08),
    ("OXT", "SER", 2, -5.49, 2.14, 1.52), ("H", "SER", 2, -1.88, 1.03, 1.39), ("HA", "SER", 2, -4.06, 0.91, -0.33),
    ("HB2", "SER", 2, -4.15, -1.26, 1.85), ("HB3", "SER", 2, -5.65, -0.46, 1.38), ("HG", "SER", 2, -3.89, -1.62, -0.52),
    ("HXT", "SER", 2, -5.58, 2.87, 2.17),
    ("CA", "CA", 3, 0.50, 4.50, 3.00),  # a calcium ion, far from every atom
]

# 2-chloro-5-hydroxypyridine without its ring hydrogens, as AutoDock keeps it:
# name, AutoDock type, partial charge, x, y, z
LIGAND = [("O1", "OA", -0.506, 2.34, 0.59, -0.13), ("C1", "A", 0.176, 1.04, 0.20, -0.05),
          ("C2", "A", 0.042, 0.05, 1.17, -0.07), ("C3", "A", 0.038, -1.28, 0.79, 0.00),
          ("C4", "A", 0.137, -1.56, -0.57, 0.09), ("Cl1", "Cl", -0.081, -3.18, -1.13, 0.19),
          ("N1", "NA", -0.244, -0.63, -1.54, 0.11), ("C5", "A", 0.126, 0.66, -1.13, 0.04),
          ("H1", "HD", 0.312, 2.92, -0.19, -0.10)]

# name, SYBYL type, x, y, z; bonds as (1-based atom, atom, type)
ETHANOL = ([("C1", "C.3", -0.90, 0.05, -0.04), ("C2", "C.3", 0.54, -0.38, -0.21), ("O1", "O.3", 1.41, 0.72, 0.04),
            ("H1", "H", -1.14, 0.88, -0.71), ("H2", "H", -1.08, 0.41, 0.98), ("H3", "H", -1.58, -0.78, -0.25),
            ("H4", "H", 0.79, -1.19, 0.47), ("H5", "H", 0.72, -0.72, -1.24), ("H6", "H", 1.25, 1.01, 0.95)],
           [(1, 2, "1"), (2, 3, "1"), (1, 4, "1"), (1, 5, "1"), (1, 6, "1"), (2, 7, "1"), (2, 8, "1"), (3, 9, "1")])
ACETONITRILE = ([("C1", "C.3", -0.42, 0.21, 0.12), ("C2", "C.1", 0.84, -0.42, -0.25), ("N1", "N.1", 1.85, -0.92, -0.54),
                 ("H1", "H", -0.24, 1.11, 0.72), ("H2", "H", -0.99, 0.49, -0.77), ("H3", "H", -1.04, -0.47, 0.72)],
                [(1, 2, "1"), (2, 3, "3"), (1, 4, "1"), (1, 5, "1"), (1, 6, "1")])


def pdb_name(name, element):
    # A one-letter element stands in column 14, a four-character name from 13.
    return name if len(name) == 4 or len(element) == 2 else " " + name


def pdb_line(serial, name, residue, number, x, y, z, tail):
    return "%-6s%5d %-4s %-3s A%4d    %8.3f%8.3f%8.3f%s" % (
        "HETATM" if residue == "HOH" else "ATOM", serial, name, residue, number, x, y, z, tail)


def write(path, text):
    with open(path, "w") as f:
        f.write(text)


def alanine_files():
    n = len(ALANINE)
    xyz = "%d\nalanine and a water\n" % n + "".join(
        "%-2s %8.2f %8.2f %8.2f\n" % (e, x, y, z) for _, e, _, _, x, y, z in ALANINE)
    write("alanine.xyz", xyz)

    sdf = "alanine\n  hand-made\n\n%3d%3d  0  0  0  0  0  0  0  0999 V2000\n" % (n, len(ALANINE_BONDS))
    sdf += "".join("%10.4f%10.4f%10.4f %-3s 0  0  0  0  0  0  0  0  0  0  0  0\n" % (x, y, z, e)
                   for _, e, _, _, x, y, z in ALANINE)
    sdf += "".join("%3d%3d%3d  0\n" % b for b in ALANINE_BONDS)
    sdf += "M  END\n> <source>\nmake_formats.py\n\n$$$$\n"
    write("alanine.sdf", sdf)

    mol2 = "@<TRIPOS>MOLECULE\nalanine\n%d %d 2\nSMALL\nUSER_CHARGES\n\n@<TRIPOS>ATOM\n" % (n, len(ALANINE_BONDS))
    for i, (name, e, res, num, x, y, z) in enumerate(ALANINE, 1):
        sybyl = "O.t3p" if res == "HOH" and e == "O" else "H.t3p" if res == "HOH" else SYBYL.get(name, e)
        mol2 += "%7d %-4s %10.4f %10.4f %10.4f %-5s %4d %-4s %8.4f\n" % (i, name, x, y, z, sybyl, num, res + str(num), 0.1 * (i % 3 - 1))
    mol2 += "@<TRIPOS>BOND\n" + "".join(
        "%6d %5d %5d %s\n" % (i, a, b, str(o)) for i, (a, b, o) in enumerate(ALANINE_BONDS, 1))
    write("alanine.mol2", mol2)

    pdb = "HEADER    ALANINE AND A WATER\nCRYST1   20.000   20.000   20.000  90.00  90.00  90.00 P 1           1\n"
    pdbqt = "REMARK  alanine and a water, all hydrogens kept\n"
    old = "HEADER    ALANINE AND A WATER                                         1ALA   1\n"
    for i, (name, e, res, num, x, y, z) in enumerate(ALANINE, 1):
        pdb += pdb_line(i, pdb_name(name, e), res, num, x, y, z, "  1.00%6.2f          %2s\n" % (i, e))
        ad = {"O": "OA", "N": "N"}.get(e, e)
        if e == "H" and name in ("H", "H2", "HXT") or res == "HOH" and e == "H":
            ad = "HD"
        pdbqt += pdb_line(i, pdb_name(name, e), res, num, x, y, z, "  1.00  0.00    %+6.3f %-2s\n" % (0.1 * (i % 3 - 1), ad))
        old += pdb_line(i, pdb_name(name, e), res, num, x, y, z, "  1.00  0.00      1ALA%4d\n" % (i + 1))
    write("alanine.pdb", pdb + "END\n")
    write("alanine.pdbqt", pdbqt)
    write("alanine_old.pdb", old + "END                                                             1ALA  18\n")

    cif = ("data_ALANINE\n#\n_cell.length_a 20.000\n_cell.length_b 20.000\n_cell.length_c 20.000\n"
           "_cell.angle_alpha 90.00\n_cell.angle_beta 90.00\n_cell.angle_gamma 90.00\n#\nloop_\n")
    for tag in ["group_PDB", "id", "type_symbol", "label_atom_id", "label_alt_id", "label_comp_id",
                "label_asym_id", "label_seq_id", "Cartn_x", "Cartn_y", "Cartn_z", "occupancy", "B_iso_or_equiv",
                "auth_seq_id", "auth_asym_id", "pdbx_PDB_model_num"]:
        cif += "_atom_site.%s\n" % tag
    for i, (name, e, res, num, x, y, z) in enumerate(ALANINE, 1):
        group, asym, seq = ("HETATM", "B", ".") if res == "HOH" else ("ATOM", "A", "1")
        cif += "%s %d %s %s . %s %s %s %.3f %.3f %.3f 1.00 %.2f %d A 1\n" % (group, i, e, name, res, asym, seq, x, y, z, i, num)
    write("alanine.cif", cif + "#\n")

    gro = "alanine and a water\n%5d\n" % n
    for i, (name, e, res, num, x, y, z) in enumerate(ALANINE, 1):
        r, names = GRO_NAMES.get(res, (res, {}))
        gro += "%5d%-5s%5s%5d%8.3f%8.3f%8.3f\n" % (num, r, names.get(name, name), i, x / 10, y / 10, z / 10)
    write("alanine.gro", gro + "   2.00000   2.00000   2.00000\n")


def md_style():
    text = "REMARK   written as MD packages write it: names from column 13, no elements\n"
    for i, (name, res, num, x, y, z) in enumerate(ARG_SER, 1):
        text += "%-6s%5d %-4s %-4s%5d    %8.3f%8.3f%8.3f  1.00  0.00\n" % ("ATOM", i, name, res, num, x, y, z)
    write("md_style.pdb", text + "TER\nEND\n")


def ligand():
    text = "REMARK  Name = 2-chloro-5-hydroxypyridine\nROOT\n"
    for i, (name, ad, q, x, y, z) in enumerate(LIGAND, 1):
        if name == "H1":  # the hydroxyl turns about the C1-O1 bond
            text += "ENDROOT\nBRANCH   2   1\n"
        text += "ATOM  %5d %-4s LIG L   1    %8.3f%8.3f%8.3f  0.00  0.00    %+6.3f %-2s\n" % (
            i, name if ad == "Cl" else " " + name, x, y, z, q, ad)
    write("ligand.pdbqt", text + "ENDBRANCH   2   1\nTORSDOF 1\n")


def library():
    text = "# two different molecules, one after the other\n"
    for title, (atoms, bonds) in (("ethanol", ETHANOL), ("acetonitrile", ACETONITRILE)):
        text += "@<TRIPOS>MOLECULE\n%s\n%d %d 1\nSMALL\nNO_CHARGES\n\n@<TRIPOS>ATOM\n" % (title, len(atoms), len(bonds))
        for i, (name, t, x, y, z) in enumerate(atoms, 1):
            text += "%7d %-4s %10.4f %10.4f %10.4f %-5s 1 MOL\n" % (i, name, x, y, z, t)
        text += "@<TRIPOS>BOND\n" + "".join("%6d %5d %5d %s\n" % (i, a, b, t) for i, (a, b, t) in enumerate(bonds, 1))
        text += "@<TRIPOS>SUBSTRUCTURE\n     1 MOL         1\n"
    write("library.mol2", text)


if __name__ == "__main__":
    alanine_files()
    md_style()
    ligand()
    library()
