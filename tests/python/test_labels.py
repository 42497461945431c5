"""labels= and the colour bar from Python: the command's bytes, a text per
atom, and a font that is not there."""

import errno

import numpy as np
import pytest

import vexil
from conftest import CAFFEINE, command

SMALL = dict(size=(200, 150), aa=2)


@pytest.mark.parametrize("options, words", [
    (dict(labels="element"), ["--label", "all=element"]),
    (dict(label=["element C=index", 'index 1="one"'], labels_on_top=True, label_size=8),
     ["--label", "element C=index", "--label", 'index 1="one"', "--labels-on-top", "--label-size", "8"]),
    (dict(color_by="index", colorbar=True, label_color="red"),
     ["--color-by", "index", "--colorbar", "--label-color", "red"]),
])
def test_labels_and_the_bar_come_out_as_the_command_draws_them(tmp_path, options, words):
    ours, theirs = tmp_path / "python.png", tmp_path / "command.png"
    vexil.render(CAFFEINE, **SMALL, **options).save(ours)
    command(CAFFEINE, "-o", theirs, "--size", "200x150", "--aa", "2", *words)
    assert ours.read_bytes() == theirs.read_bytes()


def test_a_text_per_atom_is_the_label_of_its_index(tmp_path):
    texts = [""] * 24
    texts[0], texts[5], texts[7] = "N1", "ring", "ring"
    ours, theirs = tmp_path / "python.png", tmp_path / "command.png"
    vexil.render(CAFFEINE, **SMALL, labels=texts).save(ours)
    command(CAFFEINE, "-o", theirs, "--size", "200x150", "--aa", "2",
            "--label", 'index 1="N1"', "--label", 'index 6,8="ring"')
    assert ours.read_bytes() == theirs.read_bytes()
    plain = np.asarray(vexil.render(CAFFEINE, **SMALL))
    assert not np.array_equal(np.asarray(vexil.render(CAFFEINE, **SMALL, labels=texts)), plain)


def test_the_bar_beside_values_given_per_atom(tmp_path):
    values = np.linspace(0.0, 1.0, 24)
    with_bar = np.asarray(vexil.render(CAFFEINE, **SMALL, color_by=values, colorbar=True))
    without = np.asarray(vexil.render(CAFFEINE, **SMALL, color_by=values))
    assert with_bar.shape == without.shape
    assert not np.array_equal(with_bar[:, -30:], without[:, -30:])


def test_a_missing_font_and_a_bar_without_numbers_raise():
    with pytest.raises(FileNotFoundError, match="fonts-dejavu-core") as e:
        vexil.render(CAFFEINE, **SMALL, labels="element", font="/no/such/font.ttf")
    assert e.value.errno == errno.ENOENT
    with pytest.raises(ValueError, match="^colorbar needs color_by on a number"):
        vexil.render(CAFFEINE, **SMALL, colorbar=True)
    with pytest.raises(ValueError, match="^label wants SEL="):
        vexil.render(CAFFEINE, **SMALL, label="element")
