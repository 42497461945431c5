"""Periodic cells from Python: ASE's cell and pbc, cell= and pbc= for arrays,
an MDAnalysis box, and the errors of a cell that cannot be."""

import numpy as np
import pytest

import vexil

ase_build = pytest.importorskip("ase.build")


def salt():
    return ase_build.bulk("NaCl", "rocksalt", a=5.64, cubic=True)


def test_ase_atoms_bring_their_cell_and_pbc():
    assert vexil.render(salt(), size=(80, 60)).bonds == 24
    graphene = ase_build.graphene(formula="C2", a=2.46, vacuum=5.0)  # pbc T T F
    assert vexil.render(graphene, size=(80, 60)).bonds == 3
    assert vexil.render(graphene, size=(80, 60), supercell=(3, 3, 1)).atoms == 18
    # a molecule's zero cell is none: drawn as before
    water = ase_build.molecule("H2O")
    assert np.array_equal(np.asarray(vexil.render(water, size=(80, 60))),
                          np.asarray(vexil.render(numbers=water.numbers, positions=water.positions, size=(80, 60))))


@pytest.mark.parametrize("cell, pbc, bonds", [
    ([1.5, 1.5, 1.5], None, 3),                      # a carbon bonded to its six face images
    (np.eye(3) * 1.5, [True, False, False], 1),
    ([1.5, 1.5, 1.5, 90, 90, 90], True, 3),
    ([1.5, 1.5, 1.5], False, 0),                    # a box that does not repeat
])
def test_cell_and_pbc_for_arrays(cell, pbc, bonds):
    image = vexil.render(numbers=[6], positions=[[0.2, 0.2, 0.2]], cell=cell, pbc=pbc, size=(40, 30))
    assert image.bonds == bonds


def test_keywords_over_an_objects_own_and_the_option():
    assert vexil.render(salt(), pbc=False, size=(40, 30)).bonds == 12
    assert vexil.render(salt(), cell="off", size=(40, 30)).bonds == 12
    assert vexil.render(salt(), cell=np.eye(3) * 5.64, size=(40, 30)).bonds == 24


def test_mdanalysis_box_is_used_when_asked(tmp_path):
    mda = pytest.importorskip("MDAnalysis")
    gro = tmp_path / "w.gro"
    # a water split by the box's face at x = 0.6 nm
    gro.write_text("water\n    3\n    1SOL     OW    1   0.580   0.300   0.300\n"
                   "    1SOL    HW1    2   0.076   0.300   0.300\n    1SOL    HW2    3   0.556   0.393   0.300\n"
                   "   0.60000   0.60000   0.60000\n")
    u = mda.Universe(str(gro))
    assert vexil.render(u, size=(40, 30)).bonds == 1
    assert vexil.render(u, size=(40, 30), cell="on").bonds == 2


@pytest.mark.parametrize("keywords, message", [
    (dict(cell=[1, 0, 0, 0, 1, 0, 1, 1, 0]), "coplanar"),
    (dict(cell=[1, 2]), "3 x 3 vectors, 3 lengths or 6"),
    (dict(cell=[5, 5, 5], pbc=[True, False]), "one flag or three"),
    (dict(cell=[5, 5, 5, 90, 90, 190]), "make no cell"),
])
def test_cells_that_cannot_be(keywords, message):
    with pytest.raises(ValueError, match=message):
        vexil.render(numbers=[6], positions=[[0, 0, 0]], size=(10, 10), **keywords)


def test_a_file_gives_its_own_cell(tmp_path):
    path = tmp_path / "c.xyz"
    path.write_text('1\nLattice="1.5 0 0 0 1.5 0 0 0 1.5"\nC 0.2 0.2 0.2\n')
    assert vexil.render(path, size=(40, 30)).bonds == 3
    with pytest.raises(TypeError, match="own cell"):
        vexil.render(path, cell=[2, 2, 2])


def rutile():
    from ase.spacegroup import crystal
    return crystal(["Ti", "O"], basis=[(0, 0, 0), (0.3048, 0.3048, 0)], spacegroup=136,
                   cellpar=[4.594, 4.594, 2.959, 90, 90, 90])


@pytest.mark.parametrize("keywords, bonds", [
    ({}, 12),                                             # ionic: Ti-O alone
    (dict(bond_rule="covalent"), 22),                     # Ti-Ti at 2.96 and 3.57 A too
    (dict(bond_rules={"Ti-Ti": 3.0}), 14),                # the pair along c
    (dict(bond_rules={"Ti-Ti": (3.0, 4.0)}), 20),
    (dict(bond_rule="covalent", bond_rules={"Ti-Ti": None}), 12),
    (dict(bond_rules={"*-*": None, "Ti-O": 1.96}), 8),    # in order: a later rule wins
])
def test_bonding_rules(keywords, bonds):
    assert vexil.render(rutile(), size=(40, 30), **keywords).bonds == bonds


def test_bond_rules_refused():
    with pytest.raises(TypeError):
        vexil.render(rutile(), size=(40, 30), bond_rules=["Ti-O"])
    with pytest.raises(ValueError, match="Ti-Q"):
        vexil.render(rutile(), size=(40, 30), bond_rules={"Ti-Q": 2})


def test_polyhedra_keyword_draws_as_the_command(tmp_path):
    atoms = rutile() * (2, 2, 2)
    plain = np.asarray(vexil.render(atoms, size=(80, 60)))
    faces = np.asarray(vexil.render(atoms, size=(80, 60), polyhedra="element Ti"))
    clear = np.asarray(vexil.render(atoms, size=(80, 60), polyhedra="element Ti", polyhedra_opacity=0))
    assert not np.array_equal(plain, faces)
    assert np.array_equal(plain, clear)


def test_axes_keyword_paints_the_bottom_left_corner_only():
    plain = np.asarray(vexil.render(salt(), size=(240, 100)))
    axes = vexil.render(salt(), size=(240, 100), axes=True)
    changed = np.argwhere((np.asarray(axes) != plain).any(axis=2))
    assert len(changed) > 0
    assert changed[:, 0].min() >= 100 - 64 - 5 and changed[:, 1].max() < 64 + 5
    with pytest.warns(UserWarning, match="no axes drawn: the file gives no cell"):
        vexil.render(ase_build.molecule("H2O"), size=(40, 30), axes=True)


def test_style_by_selection_as_a_word_a_list_or_a_dict():
    atoms = rutile()
    words = np.asarray(vexil.render(atoms, size=(80, 60), style=["sticks", "element Ti=spacefill"]))
    table = np.asarray(vexil.render(atoms, size=(80, 60), style={"element Ti": "spacefill", "element O": "sticks"}))
    assert np.array_equal(words, table)
    assert not np.array_equal(words, np.asarray(vexil.render(atoms, size=(80, 60), style="sticks")))
    with pytest.raises(ValueError, match="style"):
        vexil.render(atoms, size=(80, 60), style={"element Ti": "cartoon"})
