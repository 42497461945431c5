#!/usr/bin/python3
"""Bond orders found from geometry, vexil against Open Babel, on molecules
embedded by RDKit from known SMILES.

The first N (default 1000) SMILES of Debian's RDKit data set
(/usr/share/RDKit/Data/NCI/first_5K.smi, or a file given) that RDKit reads
and embeds, each its largest piece (a salt's counter-ion and a solvate
left out), are written as XYZ (hydrogens added, the total formal charge
passed to vexil as --total-charge); vexil perceives their orders through the
Python module, `obabel -ixyz ... -osdf` through its own perception.  A bond
counts as right when it has the SMILES' order; an aromatic bond when it is
drawn aromatic, or single or double with both its atoms at the valence the
SMILES gives them (part of a valid Kekule structure).  A molecule counts as
right when all its bonds do.  Everything is written under a temporary
folder, removed at the end.

    PYTHONPATH=build/python bench/perception.py [N] [SMILES-FILE]

PERCEPTION_SHOW=K lists the first K SMILES vexil gets wrong.
"""
import os
import subprocess
import sys
import tempfile
import time

from rdkit import Chem, RDLogger
from rdkit.Chem import AllChem

import vexil

RDLogger.DisableLog("rdApp.*")


def molecules(path, count):
    """(SMILES, RDKit molecule with hydrogens and one conformer), the first
    `count` that read and embed."""
    out = []
    with open(path) as f:
        for line in f:
            words = line.split()
            if not words:
                continue
            mol = Chem.MolFromSmiles(words[0])
            if mol is None:
                continue
            # The largest piece alone: RDKit embeds the pieces of a salt on
            # top of each other, where any distance rule bonds them.
            mol = max(Chem.GetMolFrags(mol, asMols=True), key=lambda f: f.GetNumHeavyAtoms())
            mol = Chem.AddHs(mol)
            if AllChem.EmbedMolecule(mol, randomSeed=0xF00D) != 0:
                continue
            out.append((words[0], mol))
            if len(out) == count:
                break
    return out


def xyz_text(mol):
    pos = mol.GetConformer().GetPositions()
    lines = [str(mol.GetNumAtoms()), f"charge={Chem.GetFormalCharge(mol)}"]
    for a, p in zip(mol.GetAtoms(), pos):
        lines.append(f"{a.GetSymbol()} {p[0]:.6f} {p[1]:.6f} {p[2]:.6f}")
    return "\n".join(lines) + "\n"


def reference(mol):
    """Each bond's order by atom pair (4 for aromatic), and each atom's sum
    of bond orders in a Kekule form."""
    kek = Chem.Mol(mol)
    Chem.Kekulize(kek, clearAromaticFlags=True)
    orders, valence = {}, [0] * mol.GetNumAtoms()
    for b, k in zip(mol.GetBonds(), kek.GetBonds()):
        i, j = sorted((b.GetBeginAtomIdx(), b.GetEndAtomIdx()))
        orders[(i, j)] = 4 if b.GetIsAromatic() else int(b.GetBondTypeAsDouble())
        valence[i] += int(k.GetBondTypeAsDouble())
        valence[j] += int(k.GetBondTypeAsDouble())
    return orders, valence


def score(mol, found):
    """(right bonds, bonds) of a perception given as {(i, j): order}."""
    want, valence = reference(mol)
    have = [0] * mol.GetNumAtoms()
    for (i, j), o in found.items():
        have[i] += o if o != 4 else 0
        have[j] += o if o != 4 else 0
    right = 0
    for pair, o in want.items():
        got = found.get(pair)
        if got is None:
            continue
        if o != 4:
            right += got == o
        else:
            right += got == 4 or (got in (1, 2) and all(have[k] == valence[k] for k in pair))
    return right, len(want)


def read_sdf_orders(text):
    """The bond blocks of an SD file, each as {(i, j): order}."""
    out = []
    lines = text.split("\n")
    k = 0
    while k + 3 < len(lines):
        counts = lines[k + 3]
        if "V2000" not in counts:
            break
        atoms, bonds = int(counts[0:3]), int(counts[3:6])
        found = {}
        for line in lines[k + 4 + atoms:k + 4 + atoms + bonds]:
            i, j, o = int(line[0:3]) - 1, int(line[3:6]) - 1, int(line[6:9])
            found[tuple(sorted((i, j)))] = o
        out.append(found)
        k += 4 + atoms + bonds
        while k < len(lines) and lines[k] != "$$$$":
            k += 1
        k += 1
    return out


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 1000
    path = sys.argv[2] if len(sys.argv) > 2 else "/usr/share/RDKit/Data/NCI/first_5K.smi"
    mols = molecules(path, count)
    print(f"{len(mols)} molecules from {path}; load {os.getloadavg()[0]:.1f}")
    with tempfile.TemporaryDirectory() as tmp:
        files = []
        for n, (_, mol) in enumerate(mols):
            files.append(os.path.join(tmp, f"m{n:04d}.xyz"))
            with open(files[-1], "w") as f:
                f.write(xyz_text(mol))
        all_xyz = os.path.join(tmp, "all.xyz")
        with open(all_xyz, "w") as f:
            for name in files:
                f.write(open(name).read())
        start = time.perf_counter()
        ours = []
        for name, (_, mol) in zip(files, mols):
            image = vexil.render(name, bond_orders="perceive", total_charge=Chem.GetFormalCharge(mol),
                                 size=(16, 12), aa=1, threads=1)
            ours.append({(min(i, j), max(i, j)): int(o) for i, j, o in image.bond_orders})
        vexil_seconds = time.perf_counter() - start
        start = time.perf_counter()
        babel = subprocess.run(["obabel", "-ixyz", all_xyz, "-osdf"], capture_output=True, text=True, check=True)
        babel_seconds = time.perf_counter() - start
        theirs = read_sdf_orders(babel.stdout)
    if len(theirs) != len(mols):
        print(f"obabel wrote {len(theirs)} molecules of {len(mols)}")
    rows = []
    for label, results, seconds in (("vexil", ours, vexil_seconds), ("obabel", theirs, babel_seconds)):
        right = total = whole = 0
        wrong = []
        for (smiles, mol), found in zip(mols, results):
            r, t = score(mol, found)
            right += r
            total += t
            whole += r == t
            if r != t:
                wrong.append(smiles)
        rows.append((label, right, total, whole, seconds, wrong))
    print(f"{'':8} {'bonds right':>22} {'molecules right':>22} {'seconds':>8}")
    for label, right, total, whole, seconds, _ in rows:
        print(f"{label:8} {right:>9}/{total:<6} {100 * right / total:6.2f} % "
              f"{whole:>9}/{len(mols):<6} {100 * whole / len(mols):6.2f} % {seconds:8.2f}")
    for smiles in rows[0][5][:int(os.environ.get("PERCEPTION_SHOW", "0"))]:
        print("vexil wrong:", smiles)


if __name__ == "__main__":
    main()
