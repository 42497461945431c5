#!/usr/bin/env bash
# The Python module's tests:  run.sh PYTHON MODULE_DIR VEXIL_BINARY
# pytest, Jupyter and the libraries keep their caches and runtime files in a
# temporary folder of this run, removed at the end; no bytecode is written
# beside the sources.  pytest's status 5 (no tests collected) fails too.
set -uo pipefail
python="$1" module=$(cd "$2" && pwd) binary=$(realpath "$3")
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export HOME="$tmp/home" JUPYTER_RUNTIME_DIR="$tmp/jupyter" IPYTHONDIR="$tmp/ipython" TMPDIR="$tmp"
export XDG_CACHE_HOME="$tmp/cache" MPLCONFIGDIR="$tmp/matplotlib" PYTHONDONTWRITEBYTECODE=1
export PYTHONPATH="$module${PYTHONPATH:+:$PYTHONPATH}" VEXIL_BINARY="$binary"
mkdir -p "$HOME"
cd "$tmp" || exit 1
"$python" -m pytest -p no:cacheprovider --basetemp="$tmp/pytest" -q -W ignore::DeprecationWarning "$here"
