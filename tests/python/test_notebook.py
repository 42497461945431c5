"""The example notebook, run headless as CI runs it: every picture shows."""

import json
import subprocess
import sys
from pathlib import Path

import pytest

from conftest import ROOT, SECONDS_PER_TEST

NOTEBOOK = ROOT / "examples" / "notebook.ipynb"
PROTEIN = Path("/usr/share/pymol/data/demo/1tii.pdb")


def test_the_example_notebook_runs_and_shows_its_pictures(tmp_path):
    for module in ("nbconvert", "ipykernel", "ase", "rdkit"):
        pytest.importorskip(module)
    if not PROTEIN.exists():
        pytest.skip(f"{PROTEIN} is missing (Debian package pymol-data)")
    done = subprocess.run([sys.executable, "-m", "nbconvert", "--to", "notebook", "--execute",
                           f"--ExecutePreprocessor.timeout={SECONDS_PER_TEST}", "--output-dir", str(tmp_path),
                           "--output", "executed", str(NOTEBOOK)],
                          capture_output=True, text=True, timeout=SECONDS_PER_TEST)
    assert done.returncode == 0, done.stderr
    cells = json.loads((tmp_path / "executed.ipynb").read_text())["cells"]
    shown = [any("image/png" in out.get("data", {}) for out in cell.get("outputs", [])) for cell in cells
             if cell["cell_type"] == "code"]
    assert shown == [False, True, True, True, False]
    assert "(600, 800, 3)" in json.dumps(cells[-1]["outputs"])
