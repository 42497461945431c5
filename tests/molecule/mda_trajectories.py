"""Writes trajectories with MDAnalysis into a folder, and what MDAnalysis
reads back from each: mda_trajectories.py DIR.  Exit status 77 when
MDAnalysis is not installed.

Five frames of 300 atoms (waters) at very different scales, so that the
compressed coordinates of XTC use many sizes of their small differences;
a box that changes from frame to frame.  For each trajectory X the file
X.ref holds, per frame, a line "box a b c alpha beta gamma" then the
positions in angstroms as hexadecimal doubles of MDAnalysis's floats."""
import os
import sys
import warnings

warnings.filterwarnings("ignore")
try:
    import numpy as np
    import MDAnalysis as mda
except ImportError:
    sys.exit(77)

out = sys.argv[1]
rng = np.random.default_rng(7)
n = 300
u = mda.Universe.empty(n, n_residues=n // 3, atom_resindex=np.arange(n) // 3, trajectory=True)
u.add_TopologyAttr("name", ["OW", "HW1", "HW2"] * (n // 3))
u.add_TopologyAttr("resname", ["SOL"] * (n // 3))
u.add_TopologyAttr("resid", np.arange(1, n // 3 + 1))
base = rng.uniform(0, 40, (n, 3))
base[1::3] = base[0::3] + [0.96, 0, 0]
base[2::3] = base[0::3] + [-0.24, 0.93, 0]
frames = [(base * s + rng.normal(0, 0.3, (n, 3))).astype(np.float32) for s in (1, 1, 10, 300, 0.01)]
# A frame wider than the packed integers allow: its ranges are stored as bit fields.
frames.append(np.concatenate([base[:-1], [[2e5, -2e5, 3e4]]]).astype(np.float32))

u.atoms.positions = frames[0]
u.dimensions = [40, 41, 42, 90, 90, 90]
u.atoms.write(os.path.join(out, "t.gro"))
for ext in ["xtc", "trr", "dcd", "nc"]:
    with mda.Writer(os.path.join(out, "t." + ext), n) as w:
        for f, p in enumerate(frames):
            u.atoms.positions = p
            u.dimensions = [40 + f, 41, 42 - f, 90, 80 + f, 70 + 2 * f]
            w.write(u.atoms)
for ext in ["xtc", "trr", "dcd", "nc"]:
    r = mda.Universe(os.path.join(out, "t.gro"), os.path.join(out, "t." + ext))
    with open(os.path.join(out, ext + ".ref"), "w") as fo:
        for ts in r.trajectory:
            fo.write("box %s\n" % " ".join(repr(float(x)) for x in ts.dimensions))
            fo.write(" ".join(float(x).hex() for x in ts.positions.ravel()) + "\n")
