#!/usr/bin/env bash
# Exact continuation with structural elements: N steps in one run give the
# same node displacements and the same save file, byte for byte, as N/2
# steps, SAVE, a new process, RESTORE and N/2 steps. The time of saving
# (bytes 28 to 31) and so the trailer's checksum (the last four bytes) are
# the only bytes allowed to differ.
#   bash tests/sel/continuation.sh build/terrax
set -eu
prog=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# A grouted cable pulled out of a grid in large strain (its links slide from
# zone to zone), a pile and a beam tied to the grid, and a cantilever of two
# halves hinged by a node-to-node link.
model='set large
generate zone brick size 6 2 2
model elastic
prop bulk 1e9 shear 6e8 dens 2000
fix x y z range x -0.1 0.1
fix z range z -0.1 0.1
sel cable begin 0.2 1 1 end 5.2 1 1 nseg 5
sel cable prop emod 2e11 xcarea 1e-3 gr_k 1e9 gr_coh 1e4 gr_per 1 slide on
sel node apply force 2e6 0 0 range id 2
sel pile begin 3 0.5 0.5 end 3 0.5 1.5 nseg 2
sel pile prop emod 2e11 nu 0.3 xcarea 1e-2 xcj 2e-5 xciy 1e-5 xciz 1e-5 per 0.3 cs_sk 1e8 cs_scoh 1e4 cs_nk 1e8 cs_ncoh 1e4
sel beam begin 1 1.5 1.5 end 4 1.5 1.5 nseg 3
sel beam prop emod 2e11 nu 0.3 xcarea 1e-2 xcj 2e-5 xciy 1e-5 xciz 1e-5
sel beam begin 10 0 0 end 15 0 0 nseg 2
sel beam begin 15 0 0 end 20 0 0 nseg 2
sel beam prop emod 2e11 nu 0.3 xcarea 1e-2 xcj 2e-5 xciy 1e-5 xciz 1e-5 range x 9 21
sel node fix x y z xr yr zr range id 14
sel node fix x y z xr yr zr range id 18
sel link 17 target node tgt_num 15
sel link attach zrdirection free range id 14
sel node apply force 0 -1000 0 range id 15
sel node ldamp 0.7
sel set safety_fac 0.9'
run() { printf '%s\n' "$@" "set echo off" "sel print node disp" | LC_ALL=C HOME="$work" OLVENA="$work" "$prog"; }
run "$model" "set logfile sliding.log" "set log on" "step 600" "set log off" "save whole" > whole.txt
run "$model" "step 300" "save first" > /dev/null
run "restore first" "step 300" "save continued" > continued.txt
status=0
grep -q "^Displacement" whole.txt || { echo "no displacements listed"; status=1; }
grep -q "has moved out of target zone" sliding.log || { echo "no link slid"; status=1; }
diff <(sed -n '/^Displacement/,$p' whole.txt) <(sed -n '/^Displacement/,$p' continued.txt) || status=1
size=$(stat -c %s whole.sav)
[ "$size" = "$(stat -c %s continued.sav)" ] || { echo "sizes differ"; status=1; }
cmp -n 28 whole.sav continued.sav || status=1
cmp -i 32 -n $((size - 36)) whole.sav continued.sav || status=1
[ "$status" = 0 ] && echo "continued run equal to the whole run ($size bytes)"
exit $status
