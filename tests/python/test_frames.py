"""vexil.render_frames: one camera for all frames, as the command frames them;
render() with an earlier picture's camera."""

import pickle

import numpy as np
import pytest

import vexil
from conftest import PEPTIDE, command, xyz_text

SMALL = dict(size=(120, 90), aa=2)


def turning_frames(count=3):
    """Ethanol turned a little more in each frame, and drifting."""
    numbers = np.array([6, 6, 8, 1, 1, 1, 1, 1, 1])
    base = np.array([[-1.1, -0.2, 0.0], [0.35, 0.4, 0.01], [1.3, -0.65, 0.0], [-1.9, 0.5, 0.0],
                     [-1.2, -0.85, 0.88], [-1.2, -0.85, -0.88], [0.5, 1.0, 0.9], [0.5, 1.0, -0.9],
                     [2.2, -0.2, 0.0]])
    frames = []
    for f in range(count):
        a = 0.4 * f
        turn = np.array([[np.cos(a), -np.sin(a), 0], [np.sin(a), np.cos(a), 0], [0, 0, 1]])
        frames.append((numbers, base @ turn.T + [0.7 * f, 0.1 / 3, 0]))
    return frames


def pictures(names):
    return [open(n, "rb").read() for n in names]


def test_frames_as_the_command_draws_the_same_frames(tmp_path):
    ase = pytest.importorskip("ase")
    frames = turning_frames()
    (tmp_path / "t.xyz").write_text(xyz_text(frames))
    command(tmp_path / "t.xyz", "--frames", "all", "-o", tmp_path / "c%d.png", "--orient", "--size", "120x90",
            "--aa", "2")
    theirs = pictures([tmp_path / f"c{f}.png" for f in range(3)])
    assert len(set(theirs)) == 3

    atoms = [ase.Atoms(numbers=n, positions=p) for n, p in frames]
    assert vexil.render_frames(atoms, tmp_path / "a%d.png", orient=True, **SMALL) == [
        str(tmp_path / f"a{f}.png") for f in range(3)]
    sources = {
        "file": tmp_path / "t.xyz",
        "ASE Atoms": atoms,
        "tuples": frames,
        "a generator": ((n, p) for n, p in frames),
    }
    for what, source in sources.items():
        names = vexil.render_frames(source, str(tmp_path / "p%02d.png"), orient=True, **SMALL)
        assert pictures(names) == theirs, what
    # One frame alone is framed on itself: another picture.
    assert vexil.render(atoms[2], orient=True, **SMALL)._repr_png_() != theirs[2]


def test_mdanalysis_trajectory_slice(tmp_path):
    mda = pytest.importorskip("MDAnalysis")
    u = mda.Universe(str(PEPTIDE))
    every = vexil.render_frames(u, tmp_path / "u%d.png", **SMALL)
    assert len(every) == 2 and len(set(pictures(every))) == 2
    glycine = u.select_atoms("resname GLY")
    sliced = vexil.render_frames(u.trajectory[1:], tmp_path / "g%d.png", atoms=glycine, **SMALL)
    assert sliced == [str(tmp_path / "g0.png")]
    # The same atoms given as arrays: the same picture.
    u.trajectory[1]
    plain = vexil.render(numbers=glycine.elements, positions=glycine.positions, bonds=glycine.bonds.indices, **SMALL)
    assert pictures(sliced) == [plain._repr_png_()]


@pytest.mark.parametrize("frames, pattern, exception, message", [
    ([], "f%d.png", ValueError, "no frames to draw"),
    ([(np.zeros(0, int), np.zeros((0, 3)))], "f%d.png", ValueError, "frame 0: no atoms to draw"),
    (turning_frames(), "f.png", ValueError, "several frames need a %d"),
    (turning_frames(), "f%d.bmp", ValueError, "cannot tell the picture format"),
    (turning_frames(), "f%d.png", TypeError, "unexpected keyword argument 'shard'"),
    ([object()], "f%d.png", TypeError, "cannot draw a object"),
])
def test_bad_frames(tmp_path, frames, pattern, exception, message):
    options = {"shard": "0/2"} if exception is TypeError and "shard" in message else {}
    with pytest.raises(exception, match=message):
        vexil.render_frames(frames, tmp_path / pattern, **options)
    assert list(tmp_path.iterdir()) == []


def test_a_movie_as_the_command_makes_it(tmp_path):
    """A movie's name makes the frames one movie, byte for byte the command's."""
    frames = turning_frames(4)
    (tmp_path / "t.xyz").write_text(xyz_text(frames))
    for name in ("c.mp4", "c.gif"):
        command(tmp_path / "t.xyz", "--frames", "all", "-o", tmp_path / name, "--size", "120x90", "--aa", "2",
                "--fps", "12", "--quality", "40")
        mine = tmp_path / ("p" + name[1:])
        assert vexil.render_frames(tmp_path / "t.xyz", mine, fps=12, quality=40, **SMALL) == [str(mine)]
        assert mine.read_bytes() == (tmp_path / name).read_bytes(), name
    # From objects too, and a bad keyword value is refused before anything is written.
    assert vexil.render_frames(frames, tmp_path / "o.mp4", fps=12, quality=40, **SMALL) == [str(tmp_path / "o.mp4")]
    assert (tmp_path / "o.mp4").read_bytes() == (tmp_path / "c.mp4").read_bytes()
    with pytest.raises(ValueError, match="fps"):
        vexil.render_frames(frames, tmp_path / "bad.mp4", fps=0, **SMALL)
    assert not (tmp_path / "bad.mp4").exists()


def test_a_trajectory_file_moving_a_topology_as_the_command_reads_it(tmp_path):
    frames = turning_frames(3)
    (tmp_path / "top.xyz").write_text(xyz_text(frames[:1]))
    (tmp_path / "a.xyz").write_text(xyz_text(frames[:2]))
    (tmp_path / "b.xyz").write_text(xyz_text(frames[2:]))
    command(tmp_path / "top.xyz", tmp_path / "a.xyz", tmp_path / "b.xyz", "--frames", "all", "-o",
            tmp_path / "c%d.png", "--size", "120x90", "--aa", "2")
    names = vexil.render_frames([tmp_path / "a.xyz", tmp_path / "b.xyz"], tmp_path / "p%d.png",
                                topology=tmp_path / "top.xyz", **SMALL)
    assert pictures(names) == pictures([tmp_path / f"c{f}.png" for f in range(3)])
    with pytest.raises(TypeError, match="topology="):
        vexil.render_frames(frames, tmp_path / "x%d.png", topology=tmp_path / "top.xyz")


def test_a_kept_camera_frames_each_picture_as_one_run_frames_them_all(tmp_path):
    """A loop of render() calls with the first picture's camera draws what
    one run of the command draws, where the first frame holds the others."""
    ring = np.array([[1.4 * np.cos(k * np.pi / 3), 1.4 * np.sin(k * np.pi / 3), 0.3 * (-1) ** k] for k in range(6)])
    frames = [(np.full(6, 6), ring * s) for s in (1.0, 0.95, 0.9)]  # carbons, each frame inside the first
    (tmp_path / "t.xyz").write_text(xyz_text(frames))
    command(tmp_path / "t.xyz", "--frames", "all", "-o", tmp_path / "c%d.png", "--size", "120x90", "--aa", "2")
    theirs = pictures([tmp_path / f"c{f}.png" for f in range(3)])
    first = vexil.render(tmp_path / "t.xyz", **SMALL)
    mine = [first] + [vexil.render(tmp_path / "t.xyz", frame=f, camera=first.camera, **SMALL) for f in (1, 2)]
    assert [m._repr_png_() for m in mine] == theirs
    assert [m.camera for m in mine] == [first.camera] * 3
    # Framed on itself, the last frame fills more of the picture.
    assert vexil.render(tmp_path / "t.xyz", frame=2, **SMALL)._repr_png_() != theirs[2]
    # The camera frames it all, the size and the turn too, whatever the molecule.
    numbers, positions = frames[2]
    kept = vexil.render(numbers=numbers, positions=positions + 0.5, camera=first.camera, size=(10, 10),
                        rotate=(40, 0, 0), orient=True, aa=1)
    assert (kept.width, kept.height, kept.camera) == (120, 90, first.camera)
    assert first.camera.size == (120, 90) and not first.camera.ortho
    assert pickle.loads(pickle.dumps(first.camera)) == first.camera
    with pytest.raises(TypeError, match="camera= is an Image's camera"):
        vexil.render(tmp_path / "t.xyz", camera=(120, 90))
    state = list(first.camera.__getstate__())
    state[24] = 0.5  # the picture's width
    with pytest.raises(ValueError, match="size is whole numbers"):
        vexil.Camera.__new__(vexil.Camera).__setstate__(state)


def test_a_turntable_and_a_mode_as_the_command_draws_them(tmp_path):
    """spin=, copies=, mode=: the command's pictures, from a file and from a molecule."""
    frames = turning_frames(1)
    (tmp_path / "t.xyz").write_text(xyz_text(frames))
    command(tmp_path / "t.xyz", "--copies", "4", "--spin", "270:x", "-o", tmp_path / "c%d.png", "--size", "120x90",
            "--aa", "2")
    for source in (tmp_path / "t.xyz", frames):
        names = vexil.render_frames(source, tmp_path / "p%d.png", copies=4, spin=(270, "x"), **SMALL)
        assert pictures(names) == pictures([tmp_path / f"c{k}.png" for k in range(4)])
    assert vexil.render_frames(frames, tmp_path / "s%d.png", copies=4, spin="270:x", **SMALL) == [
        str(tmp_path / f"s{k}.png") for k in range(4)]
    assert pictures([tmp_path / "s3.png"]) == pictures([tmp_path / "c3.png"])
    # A mode of an extended XYZ column, rocked.
    (tmp_path / "w.xyz").write_text("3\nProperties=species:S:1:pos:R:3:bend:R:3\nO 0 0 0.12 0 0 -0.07\n"
                                    "H 0 0.76 -0.47 0 -0.43 0.56\nH 0 -0.76 -0.47 0 0.43 0.56\n")
    command(tmp_path / "w.xyz", "--mode", "bend", "--copies", "3", "--rock", "25", "-o", tmp_path / "m.gif",
            "--size", "120x90", "--aa", "2")
    assert vexil.render_frames(tmp_path / "w.xyz", tmp_path / "n.gif", mode="bend", copies=3, rock=25,
                               **SMALL) == [str(tmp_path / "n.gif")]
    assert (tmp_path / "n.gif").read_bytes() == (tmp_path / "m.gif").read_bytes()


@pytest.mark.parametrize("keyword, value, exception, message", [
    ("spin", "90:q", ValueError, "spin wants DEG"),
    ("spin", (90, "w"), ValueError, "spin wants DEG"),
    ("spin", (90, (0, 0)), ValueError, "an axis"),
    ("rock", [], TypeError, "degrees"),
    ("copies", 0, ValueError, "copies"),
    ("mode", 0, ValueError, "from 1"),
    ("amplitude", "big", TypeError, "amplitude"),
])
def test_bad_turns_and_modes(tmp_path, keyword, value, exception, message):
    with pytest.raises(exception, match=message):
        vexil.render_frames(turning_frames(1), tmp_path / "x%d.png", **{keyword: value}, **SMALL)
