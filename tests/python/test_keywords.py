"""The keywords fill the run's settings as the command's words do: the same
pictures, negative flags both ways, the same checks worded for each caller."""

import os
import subprocess

import numpy as np
import pytest

import vexil
from conftest import CAFFEINE, SECONDS_PER_TEST, command

SMALL = dict(size=(120, 90), aa=2)
SMALL_WORDS = ["--size", "120x90", "--aa", "2"]


@pytest.mark.parametrize("keywords, words", [
    (dict(look="paper", gloss=False), ["--look", "paper", "--no-gloss"]),
    (dict(look="paper", no_gloss=True), ["--look", "paper", "--no-gloss"]),
    (dict(look="paper", shadows=False), ["--look", "paper", "--no-shadows"]),
    (dict(look="glossy", no_shadows=True, ao=2), ["--look", "glossy", "--no-shadows", "--ao", "2"]),
    (dict(style="sticks", background=(0.2, 0.3, 0.4), rotate=(10, 20, 30)),
     ["--style", "sticks", "--background", "0.2,0.3,0.4", "--rotate", "10,20,30"]),
    (dict(orient=True, ortho=True, zoom=1.5, bond_color="red", no_hydrogens=True),
     ["--orient", "--ortho", "--zoom", "1.5", "--bond-color", "red", "--no-hydrogens"]),
])
def test_keywords_draw_what_the_words_draw(tmp_path, keywords, words):
    ours, theirs = tmp_path / "python.png", tmp_path / "command.png"
    vexil.render(CAFFEINE, **SMALL, **keywords).save(ours)
    command(CAFFEINE, "-o", theirs, *SMALL_WORDS, *words)
    assert ours.read_bytes() == theirs.read_bytes()


def test_a_false_flag_is_the_default_and_a_look_keeps_what_is_given():
    plain = np.asarray(vexil.render(CAFFEINE, **SMALL))
    assert np.array_equal(np.asarray(vexil.render(CAFFEINE, **SMALL, orient=False, gloss=False)), plain)
    assert not np.array_equal(np.asarray(vexil.render(CAFFEINE, **SMALL, look="glossy")),
                              np.asarray(vexil.render(CAFFEINE, **SMALL, look="glossy", gloss=False)))


# (the command's words, its message; the keywords, their message): one check,
# worded for each caller.
CHECKS = [
    (["--size", "400"], "--size wants WIDTHxHEIGHT", dict(size=400), r"^size: wants \(width, height\)"),
    (["--aa", "0"], "--aa: wants a whole number from 1 to 16, not '0'",
     dict(aa=0), "^aa: wants a whole number from 1 to 16, not 0$"),
    (["--fov", "200"], "--fov: wants a number from 0.01 to 179, not '200'",
     dict(fov=200), "^fov: wants a number from 0.01 to 179, not 200$"),
    (["--bond-radius", "-1"], "--bond-radius: wants a finite number of 0 or more",
     dict(bond_radius=-1), "^bond_radius: wants a finite number of 0 or more"),
    (["--fade", "0.5"], "--fade and --opacity need --highlight", dict(fade=0.5), "^fade and opacity need highlight$"),
    (["--highlight", "index 1", "--fade", "0.5", "--opacity", "0.5"],
     "--fade and --opacity are two ways to set atoms back: give one",
     dict(highlight="index 1", fade=0.5, opacity=0.5), "^fade and opacity are two ways to set atoms back: give one$"),
    (["--orient", "--view-along", "a"], "--view-along and --orient each choose the turn: give one",
     dict(orient=True, view_along="a"), "^view_along and orient each choose the turn: give one$"),
    (["--cell", "off", "--wrap"], "--wrap, --whole, --supercell and --view-along need the cell: not with --cell off",
     dict(cell="off", wrap=True), "^wrap, whole, supercell and view_along need the cell: not with cell off$"),
    (["--label-size", "20"], "--label-size needs --label or --colorbar",
     dict(label_size=20), "^label_size needs label or colorbar$"),
    (["--labels-on-top", "--colorbar", "--color-by", "index"], "--labels-on-top needs --label",
     dict(labels_on_top=True, colorbar=True, color_by="index"), "^labels_on_top needs label$"),
    (["--style", "sticks", "--bond-radius", "0"], "--style sticks needs a --bond-radius above 0",
     dict(style="sticks", bond_radius=0), "^style sticks needs a bond_radius above 0$"),
    (["--width-cm", "3"], "--width-cm and --width-in need --dpi", dict(width_cm=3), "^width_cm and width_in need dpi$"),
    (["--colormap", "tab10", "--color-by", "bfactor"], "--colormap tab10 is for categories (--color-by chain)",
     dict(colormap="tab10", color_by="bfactor"), r"^colormap tab10 is for categories \(color_by chain\)"),
    (["--only", "name CA and"], "--only: the selection ends", dict(only="name CA and"), "^only: the selection ends"),
    (["--background", "mauvish"], "--background: not a colour: 'mauvish'",
     dict(background="mauvish"), "^background: not a colour: 'mauvish'"),
]


@pytest.mark.parametrize("words, said, keywords, raised", CHECKS, ids=[c[1] for c in CHECKS])
def test_each_check_speaks_to_its_caller(tmp_path, words, said, keywords, raised):
    done = subprocess.run([os.environ["VEXIL_BINARY"], "render", str(CAFFEINE), "-o", str(tmp_path / "x.png"),
                           *words], capture_output=True, text=True, timeout=SECONDS_PER_TEST)
    assert done.returncode == 2 and said in done.stderr, done.stderr
    with pytest.raises(ValueError, match=raised):
        vexil.render(CAFFEINE, **{**SMALL, **keywords})
    assert list(tmp_path.iterdir()) == []


@pytest.mark.parametrize("keywords, error, message", [
    (dict(rotation=(0, 90, 0)), TypeError, "'rotation': did you mean rotate"),
    (dict(glos=True), TypeError, "did you mean gloss"),
    (dict(atom_scael=0.3), TypeError, "did you mean atom_scale"),
    (dict(frobnicate=1), TypeError, "argument 'frobnicate'$"),
    (dict(gloss="no"), TypeError, "gloss= is True or False, not 'no'"),
    (dict(size=(10.5, 20)), ValueError, "size: wants"),
    (dict(color_range=(1,)), ValueError, r"color_range: wants \(lo, hi\)"),
])
def test_misspelt_and_mistyped_keywords(keywords, error, message):
    with pytest.raises(error, match=message):
        vexil.render(CAFFEINE, **{**SMALL, **keywords})
