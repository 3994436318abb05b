#!/usr/bin/env bash
# The step's threads as the runtime takes them from the environment (it shows
# its settings at load with OMP_DISPLAY_ENV; the program's own start shows
# them last): waiting threads sleep unless OMP_WAIT_POLICY says otherwise,
# an OMP_NUM_THREADS that is not a number from 1 to 4096 gives a warning and
# one thread, and an OMP_WAIT_POLICY that is neither active nor passive a
# warning and sleeping threads.
#   bash thread_environment.sh TERRAX
set -u
prog=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
status=0

# The settings the run's runtime took (its last block), on one line.
settings() {
  echo quit | env -u OMP_WAIT_POLICY -u OMP_NUM_THREADS -u GOMP_SPINCOUNT OMP_DISPLAY_ENV=verbose "$@" "$prog" \
    2> err.txt > out.txt
  awk '/DISPLAY ENVIRONMENT BEGIN/ { s = "" } /OMP_NUM_THREADS =|OMP_WAIT_POLICY =|GOMP_SPINCOUNT =/ { s = s $1 $2 $3 " " } END { print s }' err.txt
}
expect() {  # what, the settings wanted (a pattern), the settings taken
  if ! [[ $3 =~ $2 ]]; then
    echo "$1: got \"$3\""
    status=1
  fi
}
warned() { grep -qxF "+++ Warning! OMP_NUM_THREADS=\"$1\" is not a number of threads from 1 to 4096: the calculation runs on one thread" out.txt; }

cores=$(nproc)
expect "by default" "OMP_NUM_THREADS='$cores' OMP_WAIT_POLICY='PASSIVE' GOMP_SPINCOUNT='0'" "$(settings)"
warned "" && { echo "by default: a warning"; status=1; }
expect "the user's active waiting" "OMP_WAIT_POLICY='ACTIVE' GOMP_SPINCOUNT='[1-9]" "$(settings OMP_WAIT_POLICY=active)"
expect "the user's count" "OMP_NUM_THREADS='3' .*GOMP_SPINCOUNT='0'" "$(settings OMP_NUM_THREADS=3)"
grep -q Warning out.txt && { echo "OMP_NUM_THREADS=3: a warning"; status=1; }
for bad in 0 -2 abc "4,0" "" 4097 99999999999; do
  expect "OMP_NUM_THREADS=\"$bad\"" "OMP_NUM_THREADS='1' .*GOMP_SPINCOUNT='0'" "$(settings OMP_NUM_THREADS="$bad")"
  warned "$bad" || { echo "OMP_NUM_THREADS=\"$bad\": no warning"; cat out.txt; status=1; }
  # The count is settled before the runtime loads: it has nothing to say.
  grep -q "Invalid value" err.txt && { echo "OMP_NUM_THREADS=\"$bad\": the runtime's own complaint"; status=1; }
done
# A wait policy the runtime cannot take: a warning, and the threads sleep.
for bad in foo "" "passive,active"; do
  expect "OMP_WAIT_POLICY=\"$bad\"" "OMP_WAIT_POLICY='PASSIVE' GOMP_SPINCOUNT='0'" "$(settings OMP_WAIT_POLICY="$bad")"
  grep -qxF "+++ Warning! OMP_WAIT_POLICY=\"$bad\" is neither active nor passive: waiting threads sleep" out.txt ||
    { echo "OMP_WAIT_POLICY=\"$bad\": no warning"; cat out.txt; status=1; }
  grep -q "Invalid value" err.txt && { echo "OMP_WAIT_POLICY=\"$bad\": the runtime's own complaint"; status=1; }
done
expect "OMP_WAIT_POLICY=\" Active \"" "OMP_WAIT_POLICY='ACTIVE'" "$(settings OMP_WAIT_POLICY=" Active ")"
grep -q Warning out.txt && { echo "OMP_WAIT_POLICY=\" Active \": a warning"; status=1; }
expect "both bad" "OMP_NUM_THREADS='1' OMP_WAIT_POLICY='PASSIVE' GOMP_SPINCOUNT='0'" \
  "$(settings OMP_NUM_THREADS=x OMP_WAIT_POLICY=y)"
[[ $(grep -c "^+++ Warning! OMP_" out.txt) == 2 ]] || { echo "both bad: not two warnings"; cat out.txt; status=1; }

# The same with the user's wait policy (no other reason for a new start).
expect "OMP_NUM_THREADS=words, active" "OMP_NUM_THREADS='1' OMP_WAIT_POLICY='ACTIVE'" \
  "$(settings OMP_NUM_THREADS=words OMP_WAIT_POLICY=active)"
warned words || { echo "OMP_NUM_THREADS=words, active: no warning"; status=1; }

# What the new start needed of the environment stays out of commands the
# run starts; they take the settled count.
for policy in "" active bad; do
  printf 'system env > env.txt\nquit\n' | env -u OMP_WAIT_POLICY ${policy:+OMP_WAIT_POLICY=$policy} OMP_NUM_THREADS=x \
    "$prog" > /dev/null 2>&1
  want=passive
  [[ $policy == active ]] && want=active
  if grep -q TERRAX_THREADS env.txt || ! grep -qx "OMP_WAIT_POLICY=$want" env.txt ||
    ! grep -qx OMP_NUM_THREADS=1 env.txt; then
    echo "the environment of a command the run starts (policy \"$policy\"):"
    grep -E 'OMP|TERRAX' env.txt
    status=1
  fi
done
exit $status
