#!/bin/sh
# Renders the README's `vexil render` pictures into docs/ from the molecule
# files in docs/molecules/ (caffeine hand-placed from a planar sketch; the
# others written by make_molecules.py) and examples/bucky.coo.
set -e
here=$(cd "$(dirname "$0")" && pwd)
vexil=${VEXIL:-$here/../build/vexil}
m=$here/molecules
"$vexil" render "$m/caffeine.xyz" -o "$here/render-caffeine.png" --size 600x450 --orient
"$vexil" render "$m/cisplatin.xyz" -o "$here/render-cisplatin.png" --size 600x450 --orient --rotate 0,0,45
"$vexil" render "$m/ferrocene.xyz" -o "$here/render-ferrocene.png" --size 600x450 --orient --rotate 0,50,0
"$vexil" render "$here/../examples/bucky.coo" -o "$here/render-bucky.png" --size 600x450 --rotate 20,0,0
"$vexil" render "$m/nanotube.xyz" -o "$here/render-nanotube.png" --size 600x450 --orient --rotate 0,15,0 \
    --background '#1e2430'
"$vexil" render "$m/caffeine.xyz" -o "$here/render-caffeine-ortho.png" --size 600x450 --orient --ortho \
    --transparent --bond-color grey
