"""Chemistry from Python: RDKit's bond types drawn, image.bond_orders, arrows, and
orders found from geometry agreeing with the SMILES they were embedded from."""

import numpy as np
import pytest

import vexil

Chem = pytest.importorskip("rdkit.Chem")
from rdkit.Chem import AllChem  # noqa: E402

SMALL = dict(size=(48, 36), aa=1)

# Each a trap of its own: a nitro group and an N-oxide (N+ and O-), a
# sulfonamide and a sulfonic acid, a phosphate, nitriles, an alkyne, an
# allene, carbon dioxide's cumulated bonds, fused rings with odd cycles
# (indole, benzimidazole, purine, azulene), a carboxylate, a pyridinium and
# an amidinium (the charge says where N+ is), a thiourea, an imine.
SMILES = [
    "Cc1ccc(cc1)[N+](=O)[O-]", "[O-][n+]1ccccc1", "NS(=O)(=O)c1ccc(N)cc1", "OS(=O)(=O)c1ccccc1",
    "COP(=O)(OC)OC", "N#Cc1ccc(C#N)cc1", "CC#CC", "C=C=CC", "O=C=O", "c1ccc2[nH]ccc2c1",
    "c1ccc2[nH]cnc2c1", "Cn1cnc2c1c(=O)n(C)c(=O)n2C", "c1ccc2cccc2cc1", "CC(=O)[O-]", "C[n+]1ccccc1",
    "NC(=[NH2+])c1ccccc1", "NC(=S)Nc1ccccc1", "CC(C)=NO", "O=C1CCC(=O)N1", "C1=CC=CC=C1C=O",
]


def embedded(smiles):
    mol = Chem.AddHs(Chem.MolFromSmiles(smiles))
    assert AllChem.EmbedMolecule(mol, randomSeed=0xF00D) == 0
    return mol


def xyz(mol, path):
    lines = [str(mol.GetNumAtoms()), smiles_of(mol)]
    for a, p in zip(mol.GetAtoms(), mol.GetConformer().GetPositions()):
        lines.append(f"{a.GetSymbol()} {p[0]:.6f} {p[1]:.6f} {p[2]:.6f}")
    path.write_text("\n".join(lines) + "\n")


def smiles_of(mol):
    return Chem.MolToSmiles(Chem.RemoveHs(mol))


def wrong_bonds(mol, rows):
    """The bonds whose perceived order disagrees with the SMILES': an
    aromatic bond agrees as single or double when both its atoms have the
    valence of a Kekule form."""
    kek = Chem.Mol(mol)
    Chem.Kekulize(kek, clearAromaticFlags=True)
    found = {(min(i, j), max(i, j)): o for i, j, o in rows}
    have = np.zeros(mol.GetNumAtoms(), int)
    valence = np.zeros(mol.GetNumAtoms(), int)
    for (i, j), o in found.items():
        have[[i, j]] += o
    for b in kek.GetBonds():
        valence[[b.GetBeginAtomIdx(), b.GetEndAtomIdx()]] += int(b.GetBondTypeAsDouble())
    wrong = []
    for b in mol.GetBonds():
        pair = tuple(sorted((b.GetBeginAtomIdx(), b.GetEndAtomIdx())))
        got = found.get(pair)
        if b.GetIsAromatic():
            ok = got in (1, 2) and all(have[k] == valence[k] for k in pair)
        else:
            ok = got == int(b.GetBondTypeAsDouble())
        if not ok:
            wrong.append((pair, got))
    return wrong


@pytest.mark.parametrize("smiles", SMILES)
def test_orders_found_from_geometry_are_the_smiles_orders(tmp_path, smiles):
    mol = embedded(smiles)
    xyz(mol, tmp_path / "m.xyz")
    image = vexil.render(str(tmp_path / "m.xyz"), bond_orders="perceive", total_charge=Chem.GetFormalCharge(mol),
                         **SMALL)
    assert wrong_bonds(mol, image.bond_orders) == []
    # The file's orders win where it gives them, and without perceive an XYZ gives none.
    assert set(vexil.render(str(tmp_path / "m.xyz"), **SMALL).bond_orders[:, 2]) == {0}


def without_carbon_hydrogens(mol):
    """The molecule with only its polar hydrogens, as many PDB files have them."""
    keep = Chem.RWMol(mol)
    for a in sorted((a.GetIdx() for a in mol.GetAtoms()
                     if a.GetAtomicNum() == 1 and a.GetNeighbors()[0].GetAtomicNum() == 6), reverse=True):
        keep.RemoveAtom(a)
    return keep.GetMol()


@pytest.mark.parametrize("smiles", ["CC(=O)c1ccccc1", "N#CCC=C", "OC(=O)c1ccncc1", "NCCC(=O)NCC=C"])
@pytest.mark.parametrize("hydrogens", ["none", "polar"])
def test_without_hydrogens_the_shape_says_the_orders(tmp_path, smiles, hydrogens):
    mol = embedded(smiles)
    AllChem.MMFFOptimizeMolecule(mol)
    heavy = Chem.RemoveHs(mol) if hydrogens == "none" else without_carbon_hydrogens(mol)
    xyz(heavy, tmp_path / "m.xyz")
    image = vexil.render(str(tmp_path / "m.xyz"), bond_orders="perceive", **SMALL)
    assert wrong_bonds(heavy, image.bond_orders) == []


def test_rdkit_bond_types_reach_the_picture():
    mol = embedded("C#CC(=O)c1ccccc1")
    image = vexil.render(mol, **SMALL)
    orders = {(min(i, j), max(i, j)): o for i, j, o in image.bond_orders}
    for b in mol.GetBonds():
        pair = tuple(sorted((b.GetBeginAtomIdx(), b.GetEndAtomIdx())))
        assert orders[pair] == (4 if b.GetIsAromatic() else int(b.GetBondTypeAsDouble()))
    single = vexil.render(mol, bond_orders="off", **SMALL)
    assert set(single.bond_orders[:, 2]) == {0}
    assert single._repr_png_() != image._repr_png_()
    big = dict(size=(160, 120), aa=2, orient=True)
    assert vexil.render(mol, aromatic="dashed", **big)._repr_png_() != vexil.render(mol, **big)._repr_png_()


def test_arrows_from_an_ase_array_a_file_column_and_values_alike(tmp_path):
    ase_build = pytest.importorskip("ase.build")
    atoms = ase_build.molecule("H2O")
    forces = np.array([[0, 0, 1.0], [0, 0.5, -0.2], [0, -0.5, -0.2]])
    atoms.arrays["forces"] = forces
    lines = ["3", "Properties=species:S:1:pos:R:3:forces:R:3"]
    for s, p, f in zip(atoms.get_chemical_symbols(), atoms.positions, forces):
        lines.append(f"{s} {p[0]:.17g} {p[1]:.17g} {p[2]:.17g} {f[0]} {f[1]} {f[2]}")
    (tmp_path / "f.xyz").write_text("\n".join(lines) + "\n")
    big = dict(size=(120, 120), aa=2)
    by_name = vexil.render(atoms, arrows="forces", **big)._repr_png_()
    assert by_name != vexil.render(atoms, **big)._repr_png_()
    assert by_name == vexil.render(atoms, arrows=forces, **big)._repr_png_()
    assert vexil.render(str(tmp_path / "f.xyz"), arrows="forces", **big)._repr_png_() == \
        vexil.render(str(tmp_path / "f.xyz"), arrows=forces, **big)._repr_png_()
    with pytest.raises(ValueError, match="no such array"):
        vexil.render(atoms, arrows="magmoms", **big)
