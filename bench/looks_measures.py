#!/usr/bin/python3
"""The looks measured on a protein: how much the sky's occlusion darkens it
(the whole molecule, the parts seen deep behind their neighbours, the front
surface), whether a lone atom keeps its brightness, and how grey the carbons
stay under every look at once.  Each picture is drawn into a temporary
folder that is removed at the end.

usage: bench/looks_measures.py [VEXIL [OLD_VEXIL]]  (default build/vexil; an
old build's carbons are measured beside this one's)
environment: MOLECULE (default /usr/share/pymol/data/demo/1tii.pdb, of
Debian's pymol-data)

Depth per pixel comes from the fog: on black, --fog 1 scales a colour by
1 - t, t growing from 0 at the nearest surface with depth.  A pixel is
"deep" when it lies more than 0.15 behind the nearest surface within 15
pixels of it (seen through a gap, in a cleft), "front" when within 0.03.
Carbons are the pixels of the plain picture whose three channels are equal
(carbon is the only grey element of a protein without hydrogens), left out
where the outline or its edge fell (found by drawing the outline magenta).
"""
import os
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image
from scipy import ndimage

here = os.path.dirname(os.path.abspath(__file__))
vexil = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "build", "vexil")
old = sys.argv[2] if len(sys.argv) > 2 else None
molecule = os.environ.get("MOLECULE", "/usr/share/pymol/data/demo/1tii.pdb")
looks = ["--soft-shadows", "4", "--ao", "16", "--outline", "2"]


def draw(program, mol, size, options, folder):
    out = os.path.join(folder, "picture.png")
    subprocess.run([program, "render", mol, "--size", size, "-q", "-o", out] + options, check=True)
    return np.asarray(Image.open(out).convert("RGBA")).astype(float)


def change(after, before, where):
    return 100.0 * (after[where].mean() / before[where].mean() - 1.0)


def occlusion(folder):
    plain = draw(vexil, molecule, "500x500", ["--transparent"], folder)
    covered = plain[..., 3] == 255
    p = plain[..., :3].mean(-1)
    q = draw(vexil, molecule, "500x500", ["--transparent", "--ao", "8"], folder)[..., :3].mean(-1)
    f = draw(vexil, molecule, "500x500", ["--background", "black", "--fog", "1"], folder)[..., :3].mean(-1)
    seen = covered & (p > 20)
    t = np.where(seen, 1.0 - f / np.maximum(p, 1.0), np.inf)
    with np.errstate(invalid="ignore"):  # inf - inf off the molecule
        behind = np.where(seen, t - ndimage.minimum_filter(t, size=31), 0.0)
    deep, front = seen & (behind > 0.15), seen & (behind < 0.03)
    print(f"--ao 8 at 500 x 500: the molecule {change(q, p, covered):+.1f} %, deep {change(q, p, deep):+.1f} % "
          f"({deep.sum()} px), front {change(q, p, front):+.1f} % ({front.sum()} px)")
    lone = os.path.join(folder, "lone.xyz")
    with open(lone, "w") as out:
        out.write("1\none carbon\nC 0 0 0\n")
    a = draw(vexil, lone, "200x200", ["--transparent"], folder)
    b = draw(vexil, lone, "200x200", ["--transparent", "--ao", "8"], folder)
    inside = a[..., 3] == 255
    print(f"a lone carbon: {a[..., :3].mean(-1)[inside].mean():.2f} plain, {b[..., :3].mean(-1)[inside].mean():.2f} "
          f"with --ao 8 ({change(b[..., :3].mean(-1), a[..., :3].mean(-1), inside):+.2f} %)")


def carbons(program, name, folder):
    plain = draw(program, molecule, "1200x900", ["--transparent"], folder).astype(int)
    black = draw(program, molecule, "1200x900", ["--transparent"] + looks, folder).astype(int)
    magenta = draw(program, molecule, "1200x900", ["--transparent", "--outline-color", "magenta"] + looks, folder)
    inked = (magenta[..., :3].astype(int) != black[..., :3]).any(-1)
    rgb = plain[..., :3]
    grey = (plain[..., 3] == 255) & (rgb.max(-1) == rgb.min(-1)) & ~inked
    before, after = rgb[grey].mean(-1), black[..., :3][grey].mean(-1)
    print(f"{name} carbons at 1200 x 900, {' '.join(looks)}: mean {after.mean():.0f} of plain {before.mean():.0f} "
          f"({100 * after.mean() / before.mean():.0f} %), darkest tenth {np.percentile(after, 10):.0f} of "
          f"{np.percentile(before, 10):.0f}, below a quarter of white {100 * (after < 64).mean():.1f} % "
          f"(plain {100 * (before < 64).mean():.1f} %)")


with tempfile.TemporaryDirectory() as folder:
    occlusion(folder)
    carbons(vexil, "this build:", folder)
    if old:
        carbons(old, "the old build:", folder)
