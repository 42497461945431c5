"""The Python module beside the command: what calling from Python adds.

    PYTHONPATH=build/python /usr/bin/python3 bench/python_bench.py [VEXIL]

For each scene, runs alternate between the command (`vexil render FILE -o
OUT.png`, a process of its own), `vexil.render(...).save(OUT.png)` in this
interpreter, and the same call in a fresh interpreter that first imports
vexil; the median wall time of each is printed, and the share the in-process
call adds to the command.  Every picture goes to a temporary directory,
removed at the end; the pictures are checked to be the command's bytes.

Environment: RUNS (default 7), THREADS (default 8; the same for all).
"""

import os
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import vexil

ROOT = Path(__file__).resolve().parents[1]
PROTEIN = Path("/usr/share/pymol/data/demo/1tii.pdb")
# Aspirin with its hydrogens: 21 atoms.
ASPIRIN = """21
aspirin
C 2.2 -1.4 0.0
C 1.3 -0.2 0.0
O 1.8 0.9 0.0
O 0.0 -0.5 0.0
C -1.0 0.4 0.0
C -1.0 1.8 0.0
C -2.2 2.5 0.0
C -3.4 1.8 0.0
C -3.4 0.4 0.0
C -2.2 -0.3 0.0
C -2.2 -1.8 0.0
O -1.2 -2.5 0.0
O -3.4 -2.4 0.0
H 3.2 -1.1 0.0
H 2.0 -2.0 0.9
H 2.0 -2.0 -0.9
H -0.1 2.4 0.0
H -2.2 3.6 0.0
H -4.3 2.4 0.0
H -4.3 -0.1 0.0
H -3.3 -3.3 0.0
"""


def seconds(run):
    start = time.perf_counter()
    run()
    return time.perf_counter() - start


def main():
    binary = os.path.realpath(sys.argv[1] if len(sys.argv) > 1 else ROOT / "build" / "vexil")
    runs = int(os.environ.get("RUNS", "7"))
    threads = os.environ.get("THREADS", "8")
    with tempfile.TemporaryDirectory() as tmp:
        tmp = Path(tmp)
        (tmp / "aspirin.xyz").write_text(ASPIRIN)
        scenes = [("aspirin, 21 atoms", tmp / "aspirin.xyz")]
        if PROTEIN.exists():
            scenes.append(("1tii, 1200 x 900", PROTEIN))
        print(f"median wall seconds of {runs} alternating runs, {threads} threads, 1200 x 900")
        print(f"{'scene':<20} {'command':>9} {'python':>9} {'fresh':>9} {'added':>9} {'share':>7}")
        for name, path in scenes:
            ours, theirs, fresh_out = tmp / "python.png", tmp / "command.png", tmp / "fresh.png"
            command = [binary, "render", str(path), "-o", str(theirs), "--threads", threads, "-q"]
            fresh = [sys.executable, "-c", "import sys, vexil; vexil.render(sys.argv[1], threads=int(sys.argv[2]))"
                     ".save(sys.argv[3])", str(path), threads, str(fresh_out)]
            times = {"command": [], "python": [], "fresh": []}
            for _ in range(runs + 1):  # the first round warms the caches
                times["command"].append(seconds(lambda: subprocess.run(command, check=True)))
                times["python"].append(seconds(lambda: vexil.render(path, threads=int(threads)).save(ours)))
                times["fresh"].append(seconds(lambda: subprocess.run(fresh, check=True)))
            assert ours.read_bytes() == theirs.read_bytes() == fresh_out.read_bytes()
            m = {k: statistics.median(v[1:]) for k, v in times.items()}
            added = m["python"] - m["command"]
            print(f"{name:<20} {m['command']:9.4f} {m['python']:9.4f} {m['fresh']:9.4f} {added:+9.4f} "
                  f"{100 * added / m['command']:+6.1f}%")


if __name__ == "__main__":
    main()
