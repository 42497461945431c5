"""color_by=, highlight=, only=, hide= and color= in Python: arrays as the
command's selections and properties, the same pixels either way, bad values."""

import numpy as np
import pytest

import vexil
from conftest import CAFFEINE, command

SMALL = dict(size=(120, 90), aa=2)
ATOMS = 24  # caffeine's


def pixels(**options):
    return np.asarray(vexil.render(CAFFEINE, **SMALL, **options))


def test_color_by_an_array_is_a_property_of_the_atoms():
    # the atoms' own numbers from 1 are what color_by="index" colours by
    by_index = pixels(color_by="index", colormap="cividis")
    assert np.array_equal(pixels(color_by=np.arange(1, ATOMS + 1), colormap="cividis"), by_index)
    assert np.array_equal(pixels(color_by=list(range(101, 101 + ATOMS)), colormap="cividis"), by_index)
    # a fixed range applies to the caller's values as to the file's
    assert not np.array_equal(pixels(color_by=np.arange(1, ATOMS + 1), color_range=(0, 100), colormap="cividis"),
                              by_index)
    # the same on a molecule given as arrays
    numbers = [8, 1, 1]
    positions = [[0, 0, 0], [0.96, 0, 0], [-0.24, 0.93, 0]]
    a = vexil.render(numbers=numbers, positions=positions, color_by=[3, 2, 1], **SMALL)
    b = vexil.render(numbers=numbers, positions=positions, color_by=np.array([30.0, 20.0, 10.0]), **SMALL)
    assert np.array_equal(np.asarray(a), np.asarray(b))


@pytest.mark.parametrize("selection, words", [
    (np.array([0, 1, 2, 7]), "index 1-3,8"),
    ([5], "index 6"),
    (np.arange(ATOMS) % 2 == 0, "index " + ",".join(str(i) for i in range(1, ATOMS + 1, 2))),
    ([], "none"),
])
def test_index_arrays_count_from_zero(selection, words):
    assert np.array_equal(pixels(highlight=selection, fade=0.8), pixels(highlight=words, fade=0.8))


def test_only_and_hide_take_index_arrays():
    image = vexil.render(CAFFEINE, only=np.arange(10), hide=[0], **SMALL)
    assert (image.atoms, np.array_equal(np.asarray(image), pixels(only="index 2-10"))) == (9, True)


def test_color_takes_a_list_or_a_dict_applied_in_order(tmp_path):
    listed = vexil.render(CAFFEINE, color=["hydrogen=red", "index 1-14=#00ff00", "index 1=0,0,1"], **SMALL)
    given = vexil.render(CAFFEINE, color={"hydrogen": "red", "index 1-14": "#00ff00", "index 1": (0, 0, 1)},
                         **SMALL)
    assert np.array_equal(np.asarray(listed), np.asarray(given))
    listed.save(tmp_path / "python.png")
    command(CAFFEINE, "-o", tmp_path / "command.png", "--size", "120x90", "--aa", "2", "--color", "hydrogen=red",
            "--color", "index 1-14=#00ff00", "--color", "index 1=0,0,1")
    assert (tmp_path / "python.png").read_bytes() == (tmp_path / "command.png").read_bytes()


def test_a_missing_property_is_an_error_and_a_selection_that_misses_warns():
    with pytest.raises(ValueError, match="^color_by bfactor: no such property; the file has: element, index"):
        vexil.render(CAFFEINE, color_by="bfactor", **SMALL)
    with pytest.warns(UserWarning, match='^highlight "resname 487" selects no atom$'):
        vexil.render(CAFFEINE, highlight="resname 487", **SMALL)
    with pytest.warns(UserWarning, match='^color "element Fe" selects no atom$'):
        vexil.render(CAFFEINE, color={"element Fe": "red", "element N": "blue"}, **SMALL)
    with pytest.raises(ValueError, match='^hide "element Fe" selects no atom$'):
        vexil.render(CAFFEINE, hide="element Fe", strict=True, **SMALL)


@pytest.mark.parametrize("options, error, words", [
    (dict(color_by=[]), ValueError, "a value per atom"),
    (dict(color_by=np.arange(5)), ValueError, "5 values for 24 atoms"),
    (dict(highlight=[-1]), ValueError, "count from 0"),
    (dict(highlight=[0.5]), TypeError, "atom indices"),
    (dict(highlight="chain A and"), ValueError, "^highlight: .* in the selection"),
    (dict(only="(" * 30000 + "all" + ")" * 30000), ValueError, "deeper than 1000"),
    (dict(hide="not " * 30000 + "water"), ValueError, "deeper than 1000"),
    (dict(colormap="jet"), ValueError, "^colormap: wants one of viridis, .*, not 'jet'"),
    (dict(opacity=0.5), ValueError, "^fade and opacity need highlight"),
])
def test_bad_values(options, error, words):
    with pytest.raises(error, match=words):
        vexil.render(CAFFEINE, **SMALL, **options)
