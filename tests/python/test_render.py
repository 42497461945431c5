"""vexil.render: each kind of molecule, the command's bytes, the pixels, bad input."""

import errno

import numpy as np
import pytest

import vexil
from conftest import CAFFEINE, PEPTIDE, command, xyz_text

SMALL = dict(size=(160, 120), aa=2)


def read(path):
    return path.read_bytes()


# A file drawn from Python and by the command: the same bytes, in each
# format, with options of each kind (flags, numbers, lists, words, colours).
SAME_AS_COMMAND = [
    (CAFFEINE, "png", {}),
    (CAFFEINE, "tga", dict(transparent=True, rotate=(10, -20.5, 30), bond_color="grey")),
    (CAFFEINE, "ppm", dict(ortho=True, background="#1e2430", zoom=1.3, fov=30)),
    (CAFFEINE, "png", dict(dpi=300, width_cm=3, orient=True)),
    (CAFFEINE, "png", dict(style="spacefill", ao=4, outline=1, fog=0.5, size=(120, 90))),
    (CAFFEINE, "png", dict(background=(0.1, 0.2, 0.3), outline=2, outline_color="red", light_size=0.5,
                           shadows=True)),
    (CAFFEINE, "png", dict(soft_shadows=2, atom_scale=0.3, bond_radius=0.1, bond_tolerance=0.3, threads=3)),
    (PEPTIDE, "png", dict(frame=1, no_water=True, no_hydrogens=True, style="sticks")),
    (CAFFEINE, "png", dict(color_by="index", colormap="magma", highlight="element N", opacity=0.4)),
    (CAFFEINE, "png", dict(color_by="index", color_range=(1, 12), only="not hydrogen", hide="index 1")),
]


@pytest.mark.parametrize("path, extension, options", SAME_AS_COMMAND)
def test_a_file_comes_out_as_the_command_draws_it(tmp_path, path, extension, options):
    options = {**SMALL, **options}
    ours = tmp_path / f"python.{extension}"
    image = vexil.render(path, **options)
    image.save(ours)
    theirs = tmp_path / f"command.{extension}"
    args = []
    for key, value in options.items():
        name = "--" + key.replace("_", "-")
        if value is True:
            args.append(name)
        elif isinstance(value, tuple):
            args += [name, ("x" if key == "size" else ",").join(map(str, value))]
        else:
            args += [name, value]
    said = command(path, "-o", theirs, *args)
    assert read(ours) == read(theirs)
    assert f"{image.atoms} atoms, {image.bonds} bonds" in said


def test_the_pixels_are_the_pictures_without_a_copy(tmp_path):
    image = vexil.render(CAFFEINE, **SMALL)
    pixels = np.asarray(image)
    assert (pixels.shape, pixels.dtype, image.mode) == ((120, 160, 3), np.uint8, "RGB")
    assert (image.width, image.height, image.atoms, image.bonds) == (160, 120, 24, 25)
    assert np.shares_memory(pixels, np.asarray(image)) and not pixels.flags.writeable
    image.save(tmp_path / "c.ppm")
    ppm = read(tmp_path / "c.ppm")
    assert ppm.startswith(b"P6\n160 120\n255\n") and ppm.endswith(pixels.tobytes())
    # What Jupyter shows is the PNG that save writes; Pillow sees the same pixels.
    image.save(tmp_path / "c.png")
    assert image._repr_png_() == read(tmp_path / "c.png")
    assert np.array_equal(np.asarray(image.to_pil()), pixels)


def test_transparent_pictures_have_alpha(tmp_path):
    image = vexil.render(CAFFEINE, transparent=True, **SMALL)
    pixels = np.asarray(image)
    assert pixels.shape == (120, 160, 4) and image.mode == "RGBA"
    alpha = pixels[..., 3]
    assert alpha[0, 0] == 0 and np.count_nonzero(alpha == 255) > alpha.size // 10
    assert 0 < np.count_nonzero((alpha > 0) & (alpha < 255)) < alpha.size // 4  # antialiased edges only
    assert image.to_pil().mode == "RGBA"


def test_arrays_come_out_as_the_same_atoms_in_a_file(tmp_path):
    numbers = np.array([6, 6, 8, 1, 1, 1, 1, 1, 1])
    positions = np.array([[-1.1, -0.2, 0.0], [0.35, 0.4, 0.01], [1.3, -0.65, 0.0], [-1.9, 0.5, 0.0],
                          [-1.2, -0.85, 0.88], [-1.2, -0.85, -0.88], [0.5, 1.0, 0.9], [0.5, 1.0, -0.9],
                          [2.2, -0.2, 0.0]]) + 0.1 / 3
    (tmp_path / "e.xyz").write_text(xyz_text([(numbers, positions)]))
    command(tmp_path / "e.xyz", "-o", tmp_path / "command.png", "--size", "160x120")
    from_numbers = vexil.render(numbers=numbers, positions=positions, size=(160, 120))
    symbols = ["C", "c", "O"] + ["H"] * 6
    from_symbols = vexil.render(numbers=symbols, positions=positions.tolist(), size=(160, 120))
    assert from_numbers._repr_png_() == from_symbols._repr_png_() == read(tmp_path / "command.png")
    assert (from_numbers.atoms, from_numbers.bonds) == (9, 8)
    # Bonds given are all their atoms have (no C-O here); the other atoms'
    # bonds are found by distance (the five C-H).
    given = vexil.render(numbers=numbers, positions=positions, bonds=[[0, 1], [2, 8]], size=(160, 120))
    assert given.bonds == 2 + 5


def test_ase_atoms():
    ase_build = pytest.importorskip("ase.build")
    atoms = ase_build.molecule("CH3CH2OH")
    image = vexil.render(atoms, orient=True, **SMALL)
    plain = vexil.render(numbers=atoms.numbers, positions=atoms.positions, orient=True, **SMALL)
    assert (image.atoms, image.bonds) == (len(atoms), 8)
    assert image._repr_png_() == plain._repr_png_()


def test_rdkit_molecule_with_its_own_bonds(tmp_path):
    Chem = pytest.importorskip("rdkit.Chem")
    from rdkit.Chem import AllChem
    mol = Chem.AddHs(Chem.MolFromSmiles("CC(=O)Oc1ccccc1C(=O)O"))
    assert list(AllChem.EmbedMultipleConfs(mol, 2, randomSeed=7)) == [0, 1]
    image = vexil.render(mol, **SMALL)
    assert (image.atoms, image.bonds) == (mol.GetNumAtoms(), mol.GetNumBonds())
    other = vexil.render(mol, conf_id=1, **SMALL)
    assert other._repr_png_() != vexil.render(mol, conf_id=0, **SMALL)._repr_png_()
    # The same molecule through a MOL file the command reads (its ring
    # aromatic, as RDKit holds it): the same picture.
    (tmp_path / "a.mol").write_text(Chem.MolToMolBlock(mol, confId=0, kekulize=False))
    back = Chem.MolFromMolFile(str(tmp_path / "a.mol"), removeHs=False)
    command(tmp_path / "a.mol", "-o", tmp_path / "command.png", "--size", "160x120", "--aa", "2")
    assert vexil.render(back, **SMALL)._repr_png_() == read(tmp_path / "command.png")
    # A molecule straight from SMILES has no coordinates.
    with pytest.raises(ValueError, match="no conformer"):
        vexil.render(Chem.MolFromSmiles("CCO"))


def test_mdanalysis_universe_and_atom_group(tmp_path):
    mda = pytest.importorskip("MDAnalysis")
    u = mda.Universe(str(PEPTIDE))
    image = vexil.render(u, **SMALL)
    # As the command reads the file: the CONECT bonds of the glycine, the waters' by distance.
    assert (image.atoms, image.bonds) == (16, 9 + 4)
    assert "16 atoms, 13 bonds" in command(PEPTIDE, "-o", tmp_path / "c.png", "--size", "8x6")
    assert (vexil.render(u, no_water=True, **SMALL).atoms) == 10
    heavy = vexil.render(u.select_atoms("resname GLY and not element H"), **SMALL)
    assert (heavy.atoms, heavy.bonds) == (5, 4)


# Options the module offers by another keyword.
KEYWORD_OF = {"bond-pair": "bond_rules", "no-bond": "bond_rules", "dash": "dashes"}


def test_every_option_of_the_command_is_a_keyword_negations_too():
    keywords = set(vexil._core.keyword_names())
    command_only = set(vexil._core.command_only_options())
    for name, flag, negation in vexil._core.option_table():
        if name in command_only:
            continue
        assert KEYWORD_OF.get(name, name.replace("-", "_")) in keywords, name
        if negation:
            assert negation.replace("-", "_") in keywords, negation
    assert not command_only - {name for name, _, _ in vexil._core.option_table()}


WATER = dict(numbers=[8, 1, 1], positions=[[0, 0, 0.12], [0, 0.76, -0.47], [0, -0.76, -0.47]])
NAN = [[0, 0, 0], [0, float("nan"), 0], [0, 0, 1]]


def water():
    return vexil.render(**WATER, size=(40, 30), aa=1)

# (call, exception, message): each the error the command would report.
BAD = [
    (lambda d: vexil.render(numbers=[1], positions=[[0, 0]]), ValueError, r"positions: want N x 3 .* shape \(1,2\)"),
    (lambda d: vexil.render(numbers=[1, 1], positions=[[0, 0, 0]]), ValueError, "2 elements for 1 positions"),
    (lambda d: vexil.render(numbers=["O", "Xx"], positions=NAN[::2]), ValueError, r"numbers\[1\]: unknown element 'Xx'"),
    (lambda d: vexil.render(numbers=[8, 200], positions=NAN[::2]), ValueError, r"numbers\[1\]: unknown element 200"),
    (lambda d: vexil.render(numbers=[8, 1, 1], positions=NAN), ValueError, r"positions\[1\]: y coordinate is not finite"),
    (lambda d: vexil.render(**WATER, bonds=[[0, 3]]), ValueError, r"bonds\[0\]: atom index 3 is not one of the 3"),
    (lambda d: vexil.render(**WATER, bonds=[[0, -1]]), ValueError, r"atom index -1"),
    (lambda d: vexil.render(numbers=[], positions=np.zeros((0, 3))), ValueError, "no atoms to draw"),
    (lambda d: vexil.render(**WATER, size="12"), ValueError,
     r"size: wants \(width, height\), each a whole number from 1 to 32767, not '12'"),
    (lambda d: vexil.render(**WATER, size=400), ValueError, r"size: wants \(width, height\), .* not 400"),
    (lambda d: vexil.render(**WATER, size=(0, 10)), ValueError, r"size: wants \(width, height\)"),
    (lambda d: vexil.render(**WATER, aa=0), ValueError, "aa: wants a whole number from 1 to 16, not 0"),
    (lambda d: vexil.render(**WATER, fog=2), ValueError, "fog: wants a number from 0 to 1, not 2"),
    (lambda d: vexil.render(**WATER, style="cartoon"), ValueError, "style: wants one of ball-and-stick, .*'cartoon'"),
    (lambda d: vexil.render(**WATER, background="mauvish"), ValueError, "^background: not a colour: 'mauvish'"),
    (lambda d: vexil.render(**WATER, outline=1, outline_color="Salmn"), ValueError,
     r"^outline_color: not a colour: 'Salmn' \(did you mean salmon\?\): give a CSS name"),
    (lambda d: vexil.render(**WATER, width_cm=3), ValueError, "width_cm and width_in need dpi"),
    (lambda d: vexil.render(**WATER, fade=0.5), ValueError, "fade and opacity need highlight"),
    (lambda d: vexil.render(**WATER, rotation=(1, 2, 3)), TypeError, "'rotation': did you mean rotate?"),
    (lambda d: vexil.render(**WATER, no_glos=True), TypeError, "did you mean no_gloss?"),
    (lambda d: vexil.render(**WATER, colour="red"), TypeError, "unexpected keyword argument 'colour'"),
    (lambda d: vexil.render(**WATER, output="x.png"), TypeError, "unexpected keyword argument 'output'"),
    (lambda d: vexil.render(**WATER, orient="yes"), TypeError, "orient= is True or False"),
    (lambda d: vexil.render(**WATER, aa=True), TypeError, "aa= takes a whole number, not True"),
    (lambda d: vexil.render(**WATER, rotate={1: 2}), TypeError, r"rotate= takes \(x, y, z\) in degrees, not \{1: 2\}"),
    (lambda d: vexil.render(**WATER, frame=1), TypeError, "frame= is for reading a file"),
    (lambda d: vexil.render(object()), TypeError, "cannot draw a object"),
    (lambda d: vexil.render(), TypeError, "needs a molecule"),
    (lambda d: vexil.render(CAFFEINE, numbers=[1]), TypeError, "not both"),
    (lambda d: vexil.render(d / "missing.xyz"), FileNotFoundError, "cannot read .*missing.xyz: No such file"),
    (lambda d: vexil.render(d), IsADirectoryError, "Is a directory"),
    (lambda d: vexil.render(CAFFEINE.parents[2] / "Makefile"), ValueError,
     "cannot tell the format of '.*Makefile' from its name or its content"),
    (lambda d: vexil.render(CAFFEINE, format="pqr"), ValueError, "^format: unknown format 'pqr'"),
    (lambda d: vexil.render(CAFFEINE, frame=3), ValueError, "there is no frame 3: the file has 1 frame"),
    (lambda d: water().save(d / "w.gif"), ValueError, "cannot tell the picture format of '.*w.gif'"),
    (lambda d: water().save(d / "no" / "w.png"), FileNotFoundError, "cannot write .*w.png"),
    (lambda d: vexil.render(**WATER, transparent=True).save(d / "w.ppm"), ValueError, "a PPM file keeps no alpha"),
]


@pytest.mark.parametrize("call, exception, message", BAD, ids=[m for _, _, m in BAD])
def test_bad_input_raises_the_commands_message(tmp_path, call, exception, message):
    with pytest.raises(exception, match=message) as raised:
        call(tmp_path)
    if issubclass(exception, OSError):
        assert raised.value.errno in (errno.ENOENT, errno.EISDIR)
    assert list(tmp_path.iterdir()) == []  # nothing written, not even a temporary file


def test_the_note_on_bonds_left_out_is_a_warning(tmp_path):
    grid = np.array([(x, y, z) for x in range(4) for y in range(4) for z in range(4)], dtype=float) * 0.8
    numbers = np.full(len(grid), 6)
    (tmp_path / "g.xyz").write_text(xyz_text([(numbers, grid)]))
    said = command(tmp_path / "g.xyz", "-o", tmp_path / "g.png", "--size", "40x30")
    note = said.split("note: ")[1].split(": ", 1)[1].splitlines()[0]
    with pytest.warns(UserWarning, match=note):
        image = vexil.render(numbers=numbers, positions=grid, size=(40, 30))
    assert f"{image.atoms} atoms, {image.bonds} bonds" in said


def test_the_summary_counts_in_the_singular_for_one():
    one = vexil.render(numbers=[8], positions=[[0, 0, 0]], size=(20, 20), aa=1)
    assert repr(one) == "<vexil.Image 20 x 20 RGB, 1 atom, 0 bonds>"
    assert callable(vexil.Image.show)


def test_the_image_says_which_atoms_and_bonds_it_drew():
    water = dict(numbers=[8, 1, 1, 6], positions=[[0, 0, 0], [0.96, 0, 0], [-0.24, 0.93, 0], [9, 0, 0]])
    image = vexil.render(**water, size=(40, 30), aa=1, hide="index 4")
    assert image.atom_index.tolist() == [0, 1, 2]
    assert sorted(map(tuple, image.bonds_array.tolist())) == [(0, 1), (0, 2)]
    assert vexil.render(**water, size=(40, 30), aa=1, only=[1, 3]).atom_index.tolist() == [1, 3]
