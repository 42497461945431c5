#!/bin/sh
# Renders the documentation's `vexil render` pictures into docs/ from the molecule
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
# The looks for figures: a peptide helix and caffeine, each plain, with
# shadows, with sky occlusion, outlined and space-filling.
look() {  # name molecule options...
    name=$1 molecule=$2
    shift 2
    "$vexil" render "$molecule" -o "$here/look-$name.png" --size 400x300 "$@"
}
for mol in helix caffeine; do
    case $mol in
        helix) file=$m/helix.coo turn="--orient --rotate 20,0,0" ;;
        caffeine) file=$m/caffeine.xyz turn="--orient --rotate 30,20,0" ;;
    esac
    look $mol-plain "$file" $turn
    look $mol-shadows "$file" $turn --soft-shadows 32
    look $mol-occlusion "$file" $turn --ao 64
    look $mol-outline "$file" $turn --outline 1
    look $mol-spacefill "$file" $turn --style spacefill --ao 64
done
# Each --look on a protein (interleukin-2, from Debian's pymol-data, when it
# is there) and on caffeine, 600 x 450.
protein=/usr/share/pymol/data/demo/il2.pdb
for name in plain paper glossy; do
    if [ -r "$protein" ]; then
        "$vexil" render "$protein" -o "$here/looks-protein-$name.png" --size 600x450 --no-hydrogens --no-water \
            --orient --look "$name"
    fi
    "$vexil" render "$m/caffeine.xyz" -o "$here/looks-caffeine-$name.png" --size 600x450 --orient \
        --rotate 30,20,0 --look "$name"
done
# Labels and the colour bar.
"$vexil" render "$m/caffeine.xyz" -o "$here/render-labels.png" --size 600x450 --orient --outline 1 \
    --label "not hydrogen=element" --color-by index --colorbar
