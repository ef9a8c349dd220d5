#!/usr/bin/env bash
# Switch -> every window of the new front process raised, on a private
# Xvfb + Openbox, for processes with 2, 10 and 50 windows. Measured from the
# activation (_NET_ACTIVE_WINDOW, as a click) to the real stacking (the
# root's children) showing it, side by side in one run:
#   vanu   build/bin/Vanu
#   floor  a minimal raw-xcb program that issues the same restacks
#   shell  what a user would write without Vanu: xprop -spy + xdotool
# Prints the medians and the ratios, then Vanu's CPU time over 30 idle
# seconds and its resident memory after 1,000 switches.
#
#   bash bench/x11_compare.sh [build-dir]
# VANU_BENCH_ROUNDS (default 20) switches per measurement, VANU_BENCH_IDLE
# (default 30) idle seconds.
set -euo pipefail

BUILD=${1:-build}
ROUNDS=${VANU_BENCH_ROUNDS:-20}
IDLE=${VANU_BENCH_IDLE:-30}
BIN="$BUILD/bin"
PROBE="$BUILD/bench/x11_switch_probe"
FLOOR="$BUILD/bench/x11_floor_raiser"
for exe in "$BIN/Vanu" "$BIN/vanu_sampleclient" "$PROBE" "$FLOOR"; do
  [ -x "$exe" ] || { echo "x11_compare: $exe is missing (build first)" >&2; exit 1; }
done
for tool in Xvfb openbox xdotool xprop; do
  command -v "$tool" >/dev/null || { echo "x11_compare: $tool is missing (run scripts/setup)" >&2; exit 1; }
done

tmp=$(mktemp -d "${TMPDIR:-/tmp}/vanu-bench.XXXXXX")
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
grep -q . "$tmp/display" || { echo "x11_compare: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$tmp/display")"
unset WAYLAND_DISPLAY VANU_DESKTOP
openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)

wm_ready || { echo "x11_compare: openbox did not come up" >&2; exit 1; }

# The raisers. Each prints nothing and runs until its process group ends.
mkdir -p "$tmp/config"
start_raiser() {
  case $1 in
    vanu) XDG_CONFIG_HOME="$tmp/config" QT_QPA_PLATFORM=xcb setsid "$BIN/Vanu" >/dev/null 2>&1 & ;;
    floor) setsid "$FLOOR" >/dev/null 2>&1 & ;;
    shell)
      setsid bash -c '
        last=
        xprop -spy -root _NET_ACTIVE_WINDOW | while read -r line; do
          w=${line##* }
          [ "$w" = "0x0" ] && continue
          pid=$(xdotool getwindowpid "$w" 2>/dev/null) || continue
          [ "$pid" = "$last" ] && continue
          last=$pid
          for o in $(xdotool search --pid "$pid" 2>/dev/null); do
            [ "$o" = "$((w))" ] || xdotool windowraise "$o"
          done
          xdotool windowraise "$w"
        done' >/dev/null 2>&1 &
      ;;
  esac
  raiser_started
}
declare -A median
echo "x11 switch: activation -> every window of the process on top (Openbox, Xvfb)"
echo "rounds per cell: $ROUNDS; times in ms (median, p90 in brackets)"
for n in 2 10 50; do
  a=$(start_client A "$n"); pids+=("$a")
  b=$(start_client B "$n"); pids+=("$b")
  for r in vanu floor shell; do
    start_raiser $r
    g=$RAISER
    if ! warm_up; then
      echo "  $r did not raise windows with $n windows per process" >&2
      median[$r,$n]=-1
      stop_raiser "$g"
      continue
    fi
    timeout_ms=3000
    [ $r = shell ] && timeout_ms=20000
    read -r med p90 failed total _ < <("$PROBE" "$tmp/A" "$tmp/B" "$ROUNDS" $timeout_ms)
    median[$r,$n]=$med
    printf '  %2d windows  %-6s %8s  (%s)  %s\n' "$n" "$r" "$(ms "$med")" "$(ms "$p90")" \
      "$([ "$failed" = 0 ] && echo ok || echo "$failed of $total failed")"
    stop_raiser "$g"
  done
  end_pids "$a" "$b"
done

echo
echo "medians side by side (ms) and ratios"
printf '  %-8s %9s %9s %9s %12s %12s\n' windows vanu floor shell vanu/floor shell/vanu
for n in 2 10 50; do
  v=${median[vanu,$n]} f=${median[floor,$n]} s=${median[shell,$n]}
  printf '  %-8s %9s %9s %9s %12s %12s\n' "$n" "$(ms "$v")" "$(ms "$f")" "$(ms "$s")" \
    "$(ratio "$v" "$f")" "$(ratio "$s" "$v")"
done

# Vanu's cost while nothing happens, and its memory after many switches.
a=$(start_client A 2); pids+=("$a")
b=$(start_client B 2); pids+=("$b")
start_raiser vanu
g=$RAISER
warm_up || echo "  Vanu did not start raising" >&2
# setsid runs Vanu in the process it was started as.
vanu_pid=$g
[ "$(cat "/proc/$vanu_pid/comm" 2>/dev/null)" = Vanu ] || { echo "x11_compare: Vanu is not running" >&2; exit 1; }
ticks() { awk '{print $14 + $15}' "/proc/$vanu_pid/stat"; }
hz=$(getconf CLK_TCK)
t0=$(ticks)
sleep "$IDLE"
t1=$(ticks)
echo
echo "Vanu CPU time over $IDLE idle seconds: $(awk -v t="$((t1 - t0))" -v hz="$hz" 'BEGIN { printf "%.0f", t * 1000 / hz }') ms"
read -r med _ failed total _ < <("$PROBE" "$tmp/A" "$tmp/B" 1000 3000)
rss=$(awk '/^VmRSS/ {print $2}' "/proc/$vanu_pid/status")
echo "Vanu resident memory after 1000 switches: $((rss / 1024)) MiB ($rss kB; $failed of $total switches not confirmed, median $(ms "$med") ms)"
stop_raiser "$g"
