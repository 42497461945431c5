"""Molecules given as objects keep every per-atom field the file route keeps:
the same molecule drawn from a file by the command and from MDAnalysis, ASE,
RDKit or plain arrays, coloured by each field and selected by each keyword,
comes out in the same bytes."""

import numpy as np
import pytest

import vexil
from conftest import command

SMALL = dict(size=(96, 72), aa=1)
WORDS = ["--size", "96x72", "--aa", "1"]


def pdb_line(serial, name, res, chain, resid, icode, xyz, occupancy, bfactor, element, charge):
    name = name if len(name) == 4 else " " + name.ljust(3)
    x, y, z = xyz
    return (f"ATOM  {serial:5d} {name:4s} {res:3s} {chain:1s}{resid:4d}{icode:1s}   {x:8.3f}{y:8.3f}{z:8.3f}"
            f"{occupancy:6.2f}{bfactor:6.2f}          {element:>2s}{charge:2s}")


# Every column filled, every number exact in float32 (MDAnalysis keeps float32).
ROWS = [
    (1, "N", "ALA", "A", 1, " ", (0.0, 0.0, 0.0), 1.0, 10.5, "N", "1+"),
    (2, "CA", "ALA", "A", 1, " ", (1.5, 0.0, 0.25), 0.5, 20.25, "C", "1-"),
    (3, "C", "ALA", "A", 1, " ", (2.0, 1.375, 0.0), 1.0, 30.0, "C", "2+"),
    (4, "O", "ALA", "A", 1, " ", (1.25, 2.375, -0.5), 0.75, 40.5, "O", "1-"),
    (5, "N", "GLY", "B", 2, "A", (3.375, 1.5, 0.0), 1.0, 50.0, "N", "1+"),
    (6, "CA", "GLY", "B", 2, "A", (4.0, 2.75, 0.125), 0.25, 60.75, "C", "2-"),
]


@pytest.fixture
def peptide(tmp_path):
    path = tmp_path / "p.pdb"
    path.write_text("\n".join(pdb_line(*r) for r in ROWS) + "\nEND\n")
    return path


def same_as_command(tmp_path, picture, path, words):
    picture.save(tmp_path / "object.png")
    command(path, "-o", tmp_path / "file.png", *WORDS, *words)
    return (tmp_path / "object.png").read_bytes() == (tmp_path / "file.png").read_bytes()


# (keywords, the command's words): each field coloured by, each selection keyword.
LOOKS = [(dict(color_by=f), ["--color-by", f]) for f in ("chain", "residue", "bfactor", "occupancy", "charge")] + [
    (dict(highlight=s, fade=1.0), ["--highlight", s, "--fade", "1"])
    for s in ("chain B", "resname GLY", "resid 2", "name CA", "element O", "index 2-4")] + [
    (dict(only=s), ["--only", s]) for s in ("chain A", "resname ALA", "name N")]


@pytest.mark.parametrize("keywords, words", LOOKS, ids=[" ".join(w) for _, w in LOOKS])
def test_mdanalysis_keeps_the_files_fields(tmp_path, peptide, keywords, words):
    mda = pytest.importorskip("MDAnalysis")
    u = mda.Universe(str(peptide))
    assert same_as_command(tmp_path, vexil.render(u.atoms, **SMALL, **keywords), peptide, words)


@pytest.mark.parametrize("keywords, words", LOOKS[:5] + LOOKS[6:8], ids=[" ".join(w) for _, w in LOOKS[:5] + LOOKS[6:8]])
def test_rdkit_keeps_charges_and_residues(tmp_path, peptide, keywords, words):
    Chem = pytest.importorskip("rdkit.Chem")
    mol = Chem.MolFromPDBFile(str(peptide), removeHs=False, sanitize=False)
    # RDKit bonds by its own rule: the atoms alone are compared
    picture = vexil.render(mol, **SMALL, bond_radius=0, **keywords)
    assert same_as_command(tmp_path, picture, peptide, [*words, "--bond-radius", "0"])


@pytest.mark.parametrize("keywords, words", LOOKS[:1] + LOOKS[2:3] + LOOKS[5:6],
                         ids=[" ".join(w) for _, w in LOOKS[:1] + LOOKS[2:3] + LOOKS[5:6]])
def test_arrays_take_fields(tmp_path, peptide, keywords, words):
    fields = {"chain": [r[3] for r in ROWS], "bfactor": np.array([r[8] for r in ROWS])}
    picture = vexil.render(numbers=[7, 6, 6, 8, 7, 6], positions=[r[6] for r in ROWS], fields=fields, **SMALL,
                           **keywords)
    assert same_as_command(tmp_path, picture, peptide, words)


def test_ase_arrays_are_properties(tmp_path):
    ase = pytest.importorskip("ase")
    atoms = ase.Atoms("OHHCO", positions=[[0, 0, 0], [0.75, 0.5, 0], [-0.75, 0.5, 0], [3, 0, 0], [4.125, 0, 0]])
    atoms.set_tags([1, 2, 2, 3, 3])
    atoms.set_initial_charges([-0.5, 0.25, 0.25, 0.5, -0.5])
    atoms.arrays["spin"] = np.array([0.0, 1.0, 2.0, 3.0, 4.0])
    atoms.info["note"] = "ignored"
    lines = [str(len(atoms)), "Properties=species:S:1:pos:R:3:tags:I:1:initial_charges:R:1:spin:R:1"]
    for s, p, t, q, m in zip(atoms.get_chemical_symbols(), atoms.positions, atoms.get_tags(),
                             atoms.get_initial_charges(), atoms.arrays["spin"]):
        lines.append(f"{s} {p[0]!r} {p[1]!r} {p[2]!r} {t} {q!r} {m!r}")
    (tmp_path / "a.xyz").write_text("\n".join(lines) + "\n")
    for name in ("tags", "initial_charges", "spin"):
        assert same_as_command(tmp_path, vexil.render(atoms, **SMALL, color_by=name), tmp_path / "a.xyz",
                               ["--color-by", name]), name


def test_rdkit_conformers_are_frames_and_conf_id_is_checked(tmp_path):
    Chem = pytest.importorskip("rdkit.Chem")
    from rdkit.Chem import AllChem
    mol = Chem.AddHs(Chem.MolFromSmiles("CCO"))
    AllChem.EmbedMultipleConfs(mol, 3, randomSeed=3)
    written = vexil.render_frames(mol, str(tmp_path / "c%d.png"), **SMALL)
    assert len(written) == 3 and len({(tmp_path / f"c{k}.png").read_bytes() for k in range(3)}) == 3
    with pytest.raises(ValueError, match=r"conf_id=7: the molecule's conformers are \[0, 1, 2\]"):
        vexil.render(mol, conf_id=7)


def test_a_field_of_the_wrong_length_is_refused():
    with pytest.raises(ValueError, match=r"fields\['charge'\]: 2 values for 3 atoms"):
        vexil.render(numbers=[8, 1, 1], positions=np.eye(3), fields={"charge": [1, 2]})
