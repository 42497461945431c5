"""Molecular surfaces: areas against freesasa and against the excluded
surface of two and three spheres worked out here, clipping to some atoms'
patches, a surface seen through onto the atom inside, the same bytes on 1
and 7 threads."""

import shutil
import subprocess
from math import acos, asin, atan2, cos, pi, sin, sqrt
from pathlib import Path

import numpy as np
import pytest

import vexil

from conftest import xyz_text

# Van der Waals radii vexil gives these elements (molecule/element_data.cpp).
RADII = {"H": 1.20, "C": 1.77, "N": 1.66, "O": 1.50, "S": 1.89}
NUMBERS = {"H": 1, "C": 6, "N": 7, "O": 8, "S": 16}
PROBE = 1.4

PYMOL_DATA = Path("/usr/share/pymol/data")
PROTEINS = ["demo/1tii.pdb", "demo/il2.pdb", "demo/pept.pdb", "tut/1hpv.pdb"]


def element(line):
    """A PDB atom's element: its column, else the letters of its name."""
    given = line[76:78].strip()
    if given.isalpha():
        return given.upper()
    return "".join(c for c in line[12:16] if c.isalpha())[:1].upper()


def classifier(pdb):
    """freesasa's classifier giving every atom of the file vexil's radius."""
    atoms = set()
    for line in pdb.read_text().splitlines():
        if line.startswith(("ATOM", "HETATM")):
            atoms.add((line[17:20].strip(), line[12:16].strip(), element(line)))
    lines = ["name: vexil", "types:"] + [f"{e} {r} apolar" for e, r in RADII.items()] + ["atoms:"]
    lines += [f"{res} {name} {e}" for res, name, e in sorted(atoms)]
    return "\n".join(lines) + "\n"


@pytest.mark.parametrize("name", PROTEINS)
def test_accessible_area_is_freesasas(name, tmp_path):
    pdb = PYMOL_DATA / name
    if not pdb.exists() or not shutil.which("freesasa"):
        pytest.skip("needs Debian's pymol-data and freesasa")
    config = tmp_path / "vexil.cfg"
    config.write_text(classifier(pdb))
    done = subprocess.run(["freesasa", f"--config-file={config}", "--hetatm", "--hydrogen", "--lee-richards",
                           "--resolution=100", f"--probe-radius={PROBE}", str(pdb)],
                          capture_output=True, text=True, timeout=60, check=True)
    total = next(float(line.split(":")[1]) for line in done.stdout.splitlines() if line.startswith("Total"))
    image = vexil.render(str(pdb), surface="all", surface_kind="sas", size=(16, 12))
    assert image.surface_area == pytest.approx(total, rel=0.01)


# The excluded surface worked out from the spheres, on its own.

def cap(R, x):
    """The area of the part of a sphere of radius R beyond a plane x from its centre."""
    return 2 * pi * R * (R - x)


def caps_overlap(t1, t2, g):
    """The area the caps of angular radii t1 and t2, g apart, share on the unit sphere."""
    return 2 * (pi - acos((cos(g) - cos(t1) * cos(t2)) / (sin(t1) * sin(t2)))
                - cos(t1) * acos((cos(t2) - cos(g) * cos(t1)) / (sin(g) * sin(t1)))
                - cos(t2) * acos((cos(t1) - cos(g) * cos(t2)) / (sin(g) * sin(t2))))


def torus(ra, rb, d, turned):
    """The probe's toroidal band between atoms ra and rb, d apart, over the
    angle `turned` about their axis: Pappus on the probe's arc between the
    points where it touches them."""
    Ra, Rb = ra + PROBE, rb + PROBE
    x0 = (d * d + Ra * Ra - Rb * Rb) / (2 * d)
    rho = sqrt(Ra * Ra - x0 * x0)
    # The probe's centre at (x0, rho); the touching points on the lines to
    # the atoms' centres (0, 0) and (d, 0).
    ta, tb = atan2(-x0, rho), atan2(d - x0, rho)
    arc = PROBE * (tb - ta)
    centroid = rho - PROBE * (sin(tb) - sin(ta)) / (tb - ta)
    return turned * arc * centroid


def one_sphere(r):
    return 4 * pi * r * r


def two_spheres(ra, rb, d):
    Ra, Rb = ra + PROBE, rb + PROBE
    x0 = (d * d + Ra * Ra - Rb * Rb) / (2 * d)
    contact = (ra / Ra) ** 2 * (4 * pi * Ra ** 2 - cap(Ra, x0)) + (rb / Rb) ** 2 * (4 * pi * Rb ** 2 - cap(Rb, d - x0))
    return contact + torus(ra, rb, d, 2 * pi)


def three_in_a_triangle(r, s):
    """Three alike atoms at the corners of a triangle of side s whose grown
    spheres meet above and below its plane."""
    R = r + PROBE
    t = acos((s / 2) / R)  # each neighbour's cap, seen from the centre
    exposed = 4 * pi * R * R - 2 * cap(R, s / 2) + R * R * caps_overlap(t, t, pi / 3)
    contact = 3 * (r / R) ** 2 * exposed
    # Each pair's circle, hidden by the third sphere between the two points
    # where all three meet.
    centroid = s / sqrt(3)
    height = sqrt(R * R - centroid * centroid)
    mid_to_centroid = s / (2 * sqrt(3))
    hidden = 2 * atan2(height, mid_to_centroid)
    tori = 3 * torus(r, r, s, 2 * pi - hidden)
    # Resting on all three, above and below: a spherical triangle of the
    # probe's sphere, its corners toward the atoms (equal sides a apart, so
    # its angle A by the spherical law of cosines).
    corners = [np.array([centroid * cos(k * 2 * pi / 3), centroid * sin(k * 2 * pi / 3), -height]) / R
               for k in range(3)]
    a = acos(float(np.dot(corners[0], corners[1])))
    A = acos((cos(a) - cos(a) ** 2) / sin(a) ** 2)
    cusps = 2 * PROBE * PROBE * (3 * A - pi)
    return contact + tori + cusps


def triangle(s):
    h = s / sqrt(3)
    return [(h * cos(k * 2 * pi / 3), h * sin(k * 2 * pi / 3), 0.0) for k in range(3)]


SPHERES = [
    ("one carbon", ["C"], [(0, 0, 0)], one_sphere(RADII["C"])),
    ("two carbons 3.0 apart", ["C", "C"], [(0, 0, 0), (3.0, 0, 0)], two_spheres(1.77, 1.77, 3.0)),
    ("two carbons 4.5 apart", ["C", "C"], [(0, 0, 0), (4.5, 0, 0)], two_spheres(1.77, 1.77, 4.5)),
    ("two carbons in one place", ["C", "C"], [(0, 0, 0), (0, 0, 0)], one_sphere(RADII["C"])),
    ("carbon and oxygen", ["C", "O"], [(0, 0, 0), (0.7, 2.4, 1.9)], two_spheres(1.77, 1.50, sqrt(0.49 + 5.76 + 3.61))),
    ("three carbons, side 3.5", ["C"] * 3, triangle(3.5), three_in_a_triangle(1.77, 3.5)),
    ("three carbons, side 4.8", ["C"] * 3, triangle(4.8), three_in_a_triangle(1.77, 4.8)),
]


@pytest.mark.parametrize("name,elements,positions,area", SPHERES, ids=[s[0] for s in SPHERES])
def test_excluded_area_of_spheres(name, elements, positions, area, tmp_path):
    path = tmp_path / "spheres.xyz"
    path.write_text(xyz_text([([NUMBERS[e] for e in elements], positions)]))
    image = vexil.render(str(path), surface=True, size=(16, 12), bond_orders="off")
    assert image.surface_area == pytest.approx(area, rel=0.01)


def test_accessible_and_gaussian_areas_of_one_atom(tmp_path):
    path = tmp_path / "one.xyz"
    path.write_text(xyz_text([([8], [(0.0, 0.0, 0.0)])]))
    sas = vexil.render(str(path), surface=True, surface_kind="sas", size=(16, 12))
    assert sas.surface_area == pytest.approx(one_sphere(RADII["O"] + PROBE), rel=0.01)
    # A lone atom's Gaussian is at its radius, whatever the blur; its area is
    # the drawn level's, the grid's interpolant, a few hundredths of an
    # ångström inside the sphere at 0.5 Å between points.
    for blur in (1.0, 3.0):
        gaussian = vexil.render(str(path), surface=True, surface_kind="gaussian", surface_resolution=blur,
                                size=(16, 12))
        assert gaussian.surface_area == pytest.approx(one_sphere(RADII["O"]), rel=0.04)


@pytest.mark.parametrize("kind", ["ses", "sas"])
def test_clipped_area_is_the_drawn_patches(kind, tmp_path):
    # Two alike atoms share the torus between them half and half.
    path = tmp_path / "pair.xyz"
    path.write_text(xyz_text([([6, 6], [(0.0, 0.0, 0.0), (3.0, 0.0, 0.0)])]))
    kw = dict(size=(16, 12), surface=True, surface_kind=kind)
    whole = vexil.render(str(path), **kw).surface_area
    half = vexil.render(str(path), surface_clip="index 1", **kw).surface_area
    assert half == pytest.approx(whole / 2, rel=0.01)
    if kind == "ses":
        assert whole == pytest.approx(two_spheres(1.77, 1.77, 3.0), rel=0.01)
    pdb = PYMOL_DATA / "demo/il2.pdb"
    if pdb.exists():
        kw = dict(size=(16, 12), surface=True, surface_kind=kind)
        parts = [vexil.render(str(pdb), surface_clip=c, **kw).surface_area for c in ("resid 1-60", "not resid 1-60")]
        assert sum(parts) == pytest.approx(vexil.render(str(pdb), **kw).surface_area, rel=1e-9)
        assert min(parts) > 0.1 * sum(parts)


def green(pixels):
    p = np.asarray(pixels, dtype=int)
    return (p[..., 1] > 100) & (p[..., 0] < 60) & (p[..., 2] < 60)


def test_clip_keeps_the_patches_of_its_atoms(tmp_path):
    path = tmp_path / "apart.xyz"
    path.write_text(xyz_text([([6, 6], [(-6.0, 0.0, 0.0), (6.0, 0.0, 0.0)])]))
    kw = dict(size=(200, 80), surface=True, surface_color="#00c000")
    whole = green(vexil.render(str(path), **kw))
    clipped = green(vexil.render(str(path), surface_clip="index 1", **kw))
    assert whole[:, :100].sum() > 500 and whole[:, 100:].sum() > 500
    assert clipped[:, :100].sum() == whole[:, :100].sum()
    assert clipped[:, 100:].sum() == 0
    # A pocket: the protein's patches near the ligand, their nearest atom's colour.
    bound = tmp_path / "bound.xyz"
    bound.write_text(xyz_text([([8, 6, 6], [(0.0, 0.0, 0.0), (4.0, 0.0, 0.0), (12.0, 0.0, 0.0)])]))
    pocket = np.asarray(vexil.render(str(bound), size=(240, 80), surface="index 2-3", surface_clip="within 5 of index 1"))
    whole = np.asarray(vexil.render(str(bound), size=(240, 80), surface="index 2-3"))
    def grey(p):
        return (np.abs(p[..., 0].astype(int) - p[..., 2]) < 8) & (p[..., 0] > 60) & (p[..., 0] < 230)
    near, far = (slice(None), slice(60, 130)), (slice(None), slice(170, None))
    assert np.array_equal(pocket[near], whole[near]) and grey(pocket[near]).sum() > 1500  # the near carbon's patches
    assert grey(whole[far]).sum() > 1500 and grey(pocket[far]).sum() < 400  # the far one's: only its small ball


def test_surface_seen_through_onto_the_atom_inside(tmp_path):
    path = tmp_path / "oxygen.xyz"
    path.write_text(xyz_text([([8], [(0.0, 0.0, 0.0)])]))
    kw = dict(size=(80, 80), surface=True, surface_color="#0000ff")
    solid = np.asarray(vexil.render(str(path), **kw), dtype=int)[40, 40]
    through = np.asarray(vexil.render(str(path), surface_opacity=0.5, **kw), dtype=int)[40, 40]
    assert solid[0] < 30 and solid[2] > 120  # the blue surface hides the red ball
    assert through[0] > 60 and through[2] > 60  # half the surface, half the red ball behind it


@pytest.mark.parametrize("kind", ["ses", "sas", "gaussian"])
def test_same_bytes_on_1_and_7_threads(kind):
    pdb = PYMOL_DATA / "demo/pept.pdb"
    if not pdb.exists():
        pytest.skip("needs Debian's pymol-data")
    kw = dict(size=(160, 120), surface=True, surface_kind=kind, surface_opacity=0.6)
    one = vexil.render(str(pdb), threads=1, **kw)
    seven = vexil.render(str(pdb), threads=7, **kw)
    assert np.array_equal(np.asarray(one), np.asarray(seven))
    assert one.surface_area == seven.surface_area


def test_default_atoms_are_the_protein_else_all_but_water(tmp_path):
    from conftest import PEPTIDE
    area = lambda path, **kw: vexil.render(str(path), size=(16, 12), **kw).surface_area
    assert area(PEPTIDE, surface=True) == area(PEPTIDE, surface="protein") != area(PEPTIDE, surface="all")
    # A frame without protein: every atom but water.
    path = tmp_path / "wet.xyz"
    path.write_text(xyz_text([([6, 8, 1, 1], [(0.0, 0.0, 0.0), (6.0, 0.0, 0.0), (6.96, 0.0, 0.0), (5.76, 0.93, 0.0)])]))
    assert area(path, surface=True) == area(path, surface="element C")


def test_patches_take_their_atoms_colours(tmp_path):
    # Two alike carbons: grey alike by element, apart by index.
    path = tmp_path / "pair.xyz"
    path.write_text(xyz_text([([6, 6], [(-1.0, 0.0, 0.0), (1.0, 0.0, 0.0)])]))
    kw = dict(size=(120, 60), surface=True, rotate=(0, 0, 0))
    by_element = np.asarray(vexil.render(str(path), **kw), dtype=int)
    by_index = np.asarray(vexil.render(str(path), color_by="index", colormap="viridis", **kw), dtype=int)
    row = 30
    left, right = by_index[row, 35], by_index[row, 85]
    assert np.abs(by_element[row, 35] - by_element[row, 85]).max() < 10
    assert np.abs(left - right).max() > 60
    assert not np.array_equal(by_element, by_index)
