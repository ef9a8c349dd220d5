#!/usr/bin/env bash
# Start-up with 500 existing windows (10 processes of 50) on a private Xvfb +
# Openbox: the x11 back end's open() beside a raw batched xcb query of the
# same properties, in one run (bench/x11_startup_probe.cpp).
#
#   bash bench/x11_startup.sh [build-dir]
# VANU_STARTUP_ROUNDS (default 21) starts of each.
set -euo pipefail
BUILD=${1:-build}
BIN="$BUILD/bin"
PROBE="$BUILD/bench/x11_startup_probe"
for exe in "$BIN/vanu_sampleclient" "$PROBE"; do
  [ -x "$exe" ] || { echo "x11_startup: $exe is missing (build first)" >&2; exit 1; }
done
tmp=$(mktemp -d "${TMPDIR:-/tmp}/vanu-startup.XXXXXX")
pids=()
groups=()
cleanup() {
  end_started
  rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
. "$(dirname "$0")/x11_common.bash"

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$tmp/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do grep -q . "$tmp/display" 2>/dev/null && break; sleep 0.1; done
grep -q . "$tmp/display" || { echo "x11_startup: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$tmp/display")"
unset WAYLAND_DISPLAY
openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
wm_ready || { echo "x11_startup: openbox did not come up" >&2; exit 1; }
for i in $(seq 10); do
  pids+=("$(start_client "App$i" 50 </dev/null)")
done
QT_QPA_PLATFORM=offscreen "$PROBE" "${VANU_STARTUP_ROUNDS:-21}"
