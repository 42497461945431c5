#!/bin/sh
# Renders the classic command's pictures of the documentation into docs/.  Needs build/vexil and
# build/vexil-import (make build), Open Babel (Debian package
# openbabel) and ImageMagick (imagemagick).  Run from anywhere.
#
# Caffeine keeps its hydrogens and the usual 1.6 Å bond threshold.  The
# peptide's C-S bonds (1.83 Å) and the phosphates' P-O bonds (up to 1.9 Å)
# are longer than the 1.8 Å between two hydrogens on one carbon, so no one
# threshold fits them with hydrogens: they are drawn without, at 1.95 Å.
set -e
here=$(cd "$(dirname "$0")" && pwd)
bin=${BUILD:-$here/../build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$here/gallery.qzl" "$here/gallery-heavy.qzl" "$here/../examples/cpk.def" "$here/../examples/bucky.coo" "$work"
cd "$work"
# Open Babel's 3-D builder spins on many threads; one is much faster on a busy machine.
export OMP_NUM_THREADS=1

obabel -:"CN1C=NC2=C1C(=O)N(C(=O)N2C)C caffeine" --gen3d -oxyz -O caffeine.xyz
obabel -:"N[C@@H](CCC(=O)N[C@@H](CS)C(=O)NCC(=O)O)C(=O)O glutathione" --gen3d -opdb -O glutathione.pdb
obabel -:"Nc1ncnc2c1ncn2[C@@H]1O[C@H](COP(=O)(O)OP(=O)(O)OP(=O)(O)O)[C@@H](O)[C@H]1O ATP" --gen3d -osdf -O atp.sdf

"$bin/vexil-import" --center -o caffeine.coo caffeine.xyz
"$bin/vexil-import" --center --no-hydrogens -o glutathione.coo glutathione.pdb
"$bin/vexil-import" --center --no-hydrogens -o atp.coo atp.sdf

render() {  # name qzl angles...
    name=$1 qzl=$2
    shift 2
    "$bin/vexil" "/i$name.coo" "/t$name.tga" /h320 /w320 "$@" /fcpk.def "/c$qzl" /l > "$name.log"
    convert "$name.tga" -auto-orient "$here/$name.png"
}
render caffeine gallery.qzl /x0 /y0 /z0
render glutathione gallery-heavy.qzl /x0 /y90 /z0
render atp gallery-heavy.qzl /x0 /y0 /z0
render bucky gallery.qzl /x20 /y0 /z0
