"""Input the module refuses as the command does: positions beyond the
renderer's reach, infinite colour values, NUL bytes in names."""

import numpy as np
import pytest

import vexil
from conftest import CAFFEINE

SMALL = dict(size=(40, 30))
PAIR = dict(numbers=[6, 8], positions=[[0, 0, 0], [1.2, 0, 0]])


@pytest.mark.parametrize("call, words", [
    (lambda: vexil.render(numbers=[6, 6], positions=[[0, 0, 0], [1e31, 0, 0]], **SMALL),
     r"atom 2: x coordinate 1e\+31 is beyond"),
    (lambda: vexil.render(numbers=[6, 6], positions=[[0, 0, -np.inf], [1.5, 0, 0]], **SMALL), "not finite"),
    (lambda: vexil.render(**PAIR, color_by=[1.0, np.inf], **SMALL), "value 1 is infinite"),
    (lambda: vexil.render(**PAIR, color_by=[-np.inf, 2.0], **SMALL), "value 0 is infinite"),
    (lambda: vexil.render(numbers=["C\0", "O"], positions=PAIR["positions"], **SMALL), "NUL byte"),
    (lambda: vexil.render(str(CAFFEINE) + "\0.png", **SMALL), "embedded null byte"),
    (lambda: vexil.render(**PAIR, **SMALL).save("a\0b.png"), "embedded null byte"),
    (lambda: vexil.render(**PAIR, labels=["a"], **SMALL), "1 texts for 2 atoms"),
])
def test_refused_as_the_command_refuses(call, words):
    with pytest.raises(ValueError, match=words):
        call()


def test_nan_is_no_value_and_the_positions_at_the_bound_draw():
    vexil.render(**PAIR, color_by=[np.nan, 1.0], **SMALL)
    vexil.render(numbers=[6, 6], positions=[[0, 0, 0], [1e30, 0, 0]], **SMALL)
