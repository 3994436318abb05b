#!/usr/bin/env bash
# A batch run whose standard error is a file: a STEP that outlasts the status
# interval copies its status line there, one line at a time, while standard
# output keeps the transcript of step_status.dat unchanged.
set -u
prog=$1
dir=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mask='s/[0-9][0-9]:[0-9][0-9]:[0-9][0-9] [A-Z][a-z][a-z] [A-Z][a-z][a-z] [ 0-9][0-9] [0-9][0-9][0-9][0-9]/<time>/g'
(cd "$work" && HOME="$work" OLVENA="$work" LC_ALL=C TERRAX_STATUS_SECONDS=0.1 "$prog" \
  < "$dir/step_status.dat" > out.txt 2> err.txt) || { echo "exit code $?"; exit 1; }
status=0
diff -u <(sed -e "$mask" "$dir/step_status.out") <(sed -e "$mask" "$work/out.txt") || status=1
# Each copy is a status line: a row of the step table (step, of, total,
# unbalanced force, ratio) or, on a slow machine, the generation's or the
# preparation's progress line.
row=' +[0-9]+ +1000 +[0-9]+ +[0-9.e+-]+ +[0-9.e+-]+'
progress='Generating Plane [0-9]+ of 16|Calculating geometric constants\.\.\.|Cycling\.\.\.'
if ! grep -qE "^$row$" "$work/err.txt"; then
  echo "no row of the step table on standard error:"
  cat "$work/err.txt"
  status=1
elif grep -vqE "^($row|$progress)$" "$work/err.txt"; then
  echo "standard error holds more than status lines:"
  cat "$work/err.txt"
  status=1
fi
exit $status
