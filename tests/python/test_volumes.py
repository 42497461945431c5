"""Grids from Python: a cube and a CHGCAR that ASE writes, the dict ASE's
read_cube returns, an array with its origin and steps; the errors."""

import numpy as np
import pytest

import vexil

from conftest import command

ase_build = pytest.importorskip("ase.build")
ase_cube = pytest.importorskip("ase.io.cube")


def water_orbital(n=32):
    """Water in a box and a p-like function on its oxygen, sampled on n^3
    points of the box (ASE's spacing: the cell over the points)."""
    water = ase_build.molecule("H2O")
    water.center(vacuum=3.0)
    steps = np.diag(water.cell.lengths() / n)
    index = np.indices((n, n, n)).reshape(3, -1).T
    points = index @ steps
    d = points - water.positions[0]
    r = np.sqrt((d ** 2).sum(axis=1))
    values = (d[:, 1] * np.exp(-1.5 * r)).reshape(n, n, n)
    return water, values, steps


def close(a, b):
    """Two pictures alike but for the last bit of a coordinate here and there."""
    a, b = np.asarray(a, dtype=np.int32), np.asarray(b, dtype=np.int32)
    return a.shape == b.shape and np.abs(a - b).mean() < 0.5


def test_cube_file_dict_and_array_draw_the_same(tmp_path):
    water, values, steps = water_orbital()
    path = tmp_path / "water.cube"
    with open(path, "w") as f:
        ase_cube.write_cube(f, water, values)
    kw = dict(size=(120, 90), iso=(0.1, -0.1))
    from_file = vexil.render(str(path), **kw)
    with open(path) as f:
        read = ase_cube.read_cube(f)
    from_dict = vexil.render(read, **kw)
    from_array = vexil.render(water, volume=values, volume_origin=(0, 0, 0), volume_axes=steps, **kw)
    assert close(from_file, from_dict)
    assert close(from_file, from_array)
    bare = vexil.render(water, size=(120, 90))
    assert not close(from_file, bare)
    # The positive lobe lies above the oxygen (+y, up), the negative below:
    # the blue and the red of the two phases, each in its half.
    pixels = np.asarray(from_array, dtype=np.int32)
    assert (pixels[:45, :, 2] - pixels[:45, :, 0] > 60).sum() > 100
    assert (pixels[45:, :, 0] - pixels[45:, :, 2] > 60).sum() > 100


def test_chgcar_ase_writes(tmp_path):
    calc = pytest.importorskip("ase.calculators.vasp")
    salt = ase_build.bulk("NaCl", "rocksalt", a=5.64, cubic=True)
    n = 20
    f = np.indices((n, n, n)) / n
    rho = np.zeros((n, n, n))
    for s in salt.get_scaled_positions():
        d = f - s.reshape(3, 1, 1, 1)
        d -= np.round(d)
        rho += np.exp(-((d * 5.64) ** 2).sum(axis=0) / 0.5)
    density = calc.VaspChargeDensity(None)
    density.atoms = [salt]
    density.chg = [rho]
    density.write(str(tmp_path / "CHGCAR"), format="chgcar")
    err = command(tmp_path / "CHGCAR", "--iso", "0.5", "--size", "80x60", "-o", tmp_path / "c.png")
    assert "iso +0.5 on charge density (20 x 20 x 20 points)" in err
    # ASE writes the density times the volume: read back as it was.
    image = vexil.render(str(tmp_path / "CHGCAR"), size=(80, 60), iso=0.5)
    assert not close(image, vexil.render(salt, size=(80, 60)))


def test_frames_get_the_grid_too(tmp_path):
    water, values, steps = water_orbital(16)
    path = tmp_path / "water.cube"
    with open(path, "w") as f:
        ase_cube.write_cube(f, water, values)
    drawn = vexil.render_frames([water, water], str(tmp_path / "f%d.png"), size=(80, 60), volume=str(path),
                                iso=(0.1, -0.1))
    bare = vexil.render_frames([water], str(tmp_path / "b%d.png"), size=(80, 60))
    assert len(drawn) == 2
    assert (tmp_path / "f0.png").read_bytes() == (tmp_path / "f1.png").read_bytes()
    assert (tmp_path / "f0.png").read_bytes() != (tmp_path / bare[0]).read_bytes()


def test_errors():
    water, values, steps = water_orbital(8)
    with pytest.raises(TypeError, match="volume_axes"):
        vexil.render(water, volume=values, iso=0.1)
    with pytest.raises(ValueError, match="--volume"):
        vexil.render(water, iso=0.1)
    with pytest.raises(ValueError, match="iso"):
        vexil.render(water, volume=values, volume_axes=steps)
    with pytest.raises(ValueError, match="coplanar"):
        vexil.render(water, volume=values, volume_axes=np.ones((3, 3)), iso=0.1)
