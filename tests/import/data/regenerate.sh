#!/bin/sh
# Rebuilds the caffeine fixtures with Open Babel (Debian package openbabel).
# One 3-D structure is generated from SMILES and then written in every
# format, so all files hold the same atoms in the same order; each format
# rounds the coordinates to its own precision (MOL 4 decimals, PDB 3).
# caffeine.sdf carries a water molecule behind caffeine, to check that only
# the first molecule is read.
set -e
cd "$(dirname "$0")"
obabel -:"CN1C=NC2=C1C(=O)N(C(=O)N2C)C caffeine" --gen3d -omol -O caffeine.mol
obabel caffeine.mol -oxyz -O caffeine.xyz
obabel caffeine.mol -opdb -O caffeine.pdb
obabel caffeine.mol -osdf -O caffeine.sdf
obabel -:"O water" --gen3d -osdf -O - >> caffeine.sdf
