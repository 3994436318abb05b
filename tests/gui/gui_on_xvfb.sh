#!/usr/bin/env bash
# terrax --gui on a virtual X server: a screenshot of the screen shows the
# frame with the command window, and, after PLOT ADD GRID and PLOT SHOW,
# the grid in its view window. Skipped (77) only when Xvfb or xwd is not
# installed (scripts/deps.sh installs both).
#   bash tests/gui/gui_on_xvfb.sh build/terrax
set -u
prog=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
if ! command -v Xvfb >/dev/null || ! command -v xwd >/dev/null; then
  echo "Xvfb or xwd is not installed: skipped"
  exit 77
fi
work=$(mktemp -d)
xpid=""
tpid=""
finish() {
  [ -n "$tpid" ] && kill "$tpid" 2>/dev/null && wait "$tpid" 2>/dev/null
  [ -n "$xpid" ] && kill "$xpid" 2>/dev/null && wait "$xpid" 2>/dev/null
  rm -rf "$work"
}
trap finish EXIT
cd "$work" || exit 1

# The server picks a free display and writes its number. It must not reset
# when its last client leaves: a screenshot taken before terrax has connected
# would otherwise reset it while terrax connects, and terrax, finding no
# display it can use, would end.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>display.txt >/dev/null 2>&1 &
xpid=$!
for _ in $(seq 100); do
  [ -s display.txt ] && break
  sleep 0.05
done
if [ ! -s display.txt ]; then
  echo "the virtual X server did not start"
  exit 1
fi
display=":$(head -n1 display.txt)"

printf 'gen zone brick size 4 4 4\nplot add grid\nplot show\n' > job.dat
DISPLAY=$display QT_QPA_PLATFORM= HOME="$work" OLVENA="$work" "$prog" --gui job.dat >out.txt 2>err.txt &
tpid=$!

# Screenshots until the picture is complete (or about 20 s have passed).
for _ in $(seq 40); do
  sleep 0.5
  if ! kill -0 "$tpid" 2>/dev/null; then
    echo "terrax --gui ended early:"
    cat out.txt err.txt
    exit 1
  fi
  xwd -root -silent -display "$display" -out shot.xwd 2>/dev/null || continue
  if python3 "$here/screenshot_check.py" shot.xwd >check.txt 2>&1; then
    cat check.txt
    exit 0
  fi
done
echo "the screen never showed the frame, the command window and the grid:"
cat check.txt err.txt
exit 1
