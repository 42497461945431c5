"""Shared pieces of the Python module's tests."""

import os
import signal
import subprocess
from pathlib import Path

import numpy as np
import pytest

ROOT = Path(__file__).resolve().parents[2]
DATA = Path(__file__).resolve().parent / "data"
CAFFEINE = ROOT / "docs" / "molecules" / "caffeine.xyz"
PEPTIDE = DATA / "glycine_water.pdb"
SECONDS_PER_TEST = 120


@pytest.fixture(autouse=True)
def timeout():
    """Every test ends within its time, or fails."""
    def expire(signum, frame):
        raise TimeoutError(f"the test took more than {SECONDS_PER_TEST} s")
    old = signal.signal(signal.SIGALRM, expire)
    signal.alarm(SECONDS_PER_TEST)
    yield
    signal.alarm(0)
    signal.signal(signal.SIGALRM, old)


def command(*args, cwd=None):
    """Runs vexil render with ARGS; its standard error."""
    done = subprocess.run([os.environ["VEXIL_BINARY"], "render", *map(str, args)], cwd=cwd,
                          capture_output=True, text=True, timeout=SECONDS_PER_TEST)
    assert done.returncode == 0, done.stderr
    return done.stderr


def xyz_text(frames):
    """An XYZ file of (numbers, positions) frames, every coordinate written so
    that it reads back as the same double."""
    lines = []
    for numbers, positions in frames:
        lines += [str(len(numbers)), "frame"]
        lines += [f"{z} {x!r} {y!r} {w!r}" for z, (x, y, w) in zip(numbers, np.asarray(positions).tolist())]
    return "\n".join(lines) + "\n"
