#!/usr/bin/env bash
# Standard input that cannot be read (a folder: every read fails) is not the
# end of the input: the program says so and the run fails (exit code 1).
#   bash input_read_error.sh TERRAX
set -u
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
out=$("$1" < / 2>&1)
rc=$?
if [ "$rc" != 1 ]; then
  echo "exit code $rc, expected 1"
  exit 1
fi
if ! grep -qx '\*\*\* Error reading file standard input' <<< "$out"; then
  echo "$out"
  exit 1
fi
