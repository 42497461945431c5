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
# Grids: benzene's HOMO, rock salt's CHGCAR, water's density coloured by its
# potential, written by make_volumes.py into a folder removed afterwards.
grids=$(mktemp -d)
trap 'rm -rf "$grids"' EXIT
/usr/bin/python3 "$m/make_volumes.py" "$grids"
"$vexil" render "$grids/benzene_homo.cube" -o "$here/volumes-homo.png" --size 600x450 --rotate -55,0,15 \
    --iso-enclose 80% --shadows --ao 16
"$vexil" render "$grids/CHGCAR" -o "$here/volumes-chgcar.png" --size 600x450 --rotate -60,0,20 --iso 1.0 \
    --supercell 2,2,1 --iso-opacity 0.5 --shadows
"$vexil" render "$grids/water_esp.cube" -o "$here/volumes-esp.png" --size 600x450 --rotate 0,70,0 \
    --volume "$grids/water_density.cube" --iso 0.02 --color-volume "$grids/water_esp.cube" \
    --color-range -0.3,0.3 --iso-opacity 0.7
