#!/usr/bin/env bash
# The first switches after start-up on each window manager of the test
# matrix (tests/wm/): on a fresh Xvfb with that window manager, Vanu starts,
# then two sample clients, and the switches between them are timed from the
# activation (_NET_ACTIVE_WINDOW, as a click) to the real stacking showing
# every window of the process above the other's (bench/x11_switch_probe,
# --each). The first switch comes once the window manager has handled the
# clients' windows (it answers a request sent behind them; some take tens
# of ms a window to place and focus it) and the pause between switches has
# passed. The first switch is the one on which Vanu finds its way of
# raising there; the next ones may still time the routes that work against
# each other. Each window manager is started afresh several times, and a
# column is the median over the starts (for the first, second and third
# switch) or over every later switch of every start; "never": not in order
# within the probe's limit. active1: on the first switch, the time until the
# window manager made the window active (its own part of the switch, which
# no raiser saves; "never": not seen). first/later is the ratio of the two
# medians; >0.5s counts the starts whose first switch was not in order
# within half a second, of how many (with how many of those never were).
#
#   bash bench/x11_first_switch.sh [build-dir]
# VANU_BENCH_WMS (default: every one of tests/wm/window-managers that is
# installed), VANU_BENCH_STARTS (default 5) fresh starts per window manager,
# VANU_BENCH_LATER (default 10) switches after the third, VANU_BENCH_WINDOWS
# (default 3) windows per process, VANU_BENCH_GAP (default 50) ms between a
# switch reaching the order and the next one, VANU_BENCH_LIMIT (default
# 3000) ms a switch may take before it counts as never in order,
# VANU_BENCH_SETTLE (default 1; 0: the first switch as soon as the
# windows are managed, while the window manager may still be at work on
# them), VANU_BENCH_VERBOSE (set: every switch's times on stderr), VANU_BENCH_KEEP
# (a folder: Vanu's output of each start is kept there as WM-START.log).
set -euo pipefail

BUILD=${1:-build}
STARTS=${VANU_BENCH_STARTS:-5}
LATER=${VANU_BENCH_LATER:-10}
WINDOWS=${VANU_BENCH_WINDOWS:-3}
GAP=${VANU_BENCH_GAP:-50}
LIMIT=${VANU_BENCH_LIMIT:-3000}
BIN="$BUILD/bin"
PROBE="$BUILD/bench/x11_switch_probe"
CONF=$(cd "$(dirname "$0")/../tests/wm" && pwd)
. "$(dirname "$0")/x11_common.bash"
bench_begin x11_first_switch "$BIN/Vanu" "$BIN/vanu_sampleclient" "$PROBE"

# Windows that lie off the screen, 1x1 and unmapped, as Vanu makes one for
# the window manager's answers once it watches the desktop (some window
# managers make one too).
hidden_windows() {
  timeout 5 xwininfo -root -children 2>/dev/null | grep -c '1x1+-100+-100' || true
}
# Starts Vanu and waits (at most 5 s) until it watches the desktop: its
# window for the window manager's answers shows up.
start_vanu() {
  local before
  before=$(hidden_windows)
  setsid env QT_QPA_PLATFORM=offscreen "$BIN/Vanu" >"$tmp/vanu.log" 2>&1 &
  raiser_started
  for _ in $(seq 100); do
    [ "$(hidden_windows)" -gt "$before" ] && return 0
    sleep 0.05
  done
  return 1
}

# The median of the times given, one a line in µs, -1 for never (which
# counts as longer than any time); -1 when it is never, -2 when there are
# none.
median() {
  awk '{ print ($1 < 0) ? "999999999999" : $1 }' | sort -n | awk '
    { v[NR] = $1 }
    END { if (NR == 0) print -2
          else if (v[int((NR + 1) / 2)] == 999999999999) print -1
          else print v[int((NR + 1) / 2)] }'
}
cell() {
  case $1 in
    -1) echo never ;;
    -2) echo - ;;
    *) ms "$1" ;;
  esac
}

echo "first switches after start-up on each window manager (Xvfb, $WINDOWS windows a process):"
echo "activation -> every window of the process on top, in ms; medians over $STARTS fresh starts"
echo "(later: over the switches after the third, $LATER a start); never: not in order within $LIMIT ms"
if [ "${VANU_BENCH_SETTLE:-1}" = 0 ]; then
  echo "the first switch as soon as the windows are managed"
else
  echo "the first switch once the window manager has answered behind the windows, $GAP ms later"
fi
printf '  %-9s %9s %9s %9s %9s %9s %11s %9s\n' wm first active1 second third later first/later '>0.5s'
while read -r name options command; do
  rounds=$((3 + LATER))
  : >"$tmp/first"; : >"$tmp/active"; : >"$tmp/second"; : >"$tmp/third"; : >"$tmp/later"
  ran=0 problems=()
  for s in $(seq "$STARTS"); do
    # shellcheck disable=SC2086
    if ! start_wm "$options" $command </dev/null; then
      problems+=("start $s: $name did not come up")
      end_started
      continue
    fi
    if ! start_vanu </dev/null; then
      problems+=("start $s: Vanu did not come up")
      end_started
      continue
    fi
    pids+=("$(start_client A "$WINDOWS" </dev/null)")
    pids+=("$(start_client B "$WINDOWS" </dev/null)")
    # The probe ends by itself after at most (rounds + 1) x (limit + gap);
    # the outer limit covers an X server that stops answering.
    bound=$((((rounds + 1) * (LIMIT + GAP + 500)) / 1000 + 10))
    settle=()
    [ "${VANU_BENCH_SETTLE:-1}" = 0 ] || settle=(--settle)
    times=$(timeout -k 2 "$bound" "$PROBE" --each --gap "$GAP" "${settle[@]}" \
      "$tmp/A" "$tmp/B" "$rounds" "$LIMIT" </dev/null || true)
    end_started
    if [ -n "${VANU_BENCH_KEEP:-}" ]; then cp "$tmp/vanu.log" "$VANU_BENCH_KEEP/$name-$s.log"; fi
    read -r -a t <<<"$(sed -n 1p <<<"$times")"
    read -r -a a <<<"$(sed -n 2p <<<"$times")"
    if [ "${#t[@]}" -ne "$rounds" ] || [ "${#a[@]}" -ne "$rounds" ]; then
      problems+=("start $s: the probe gave no times")
      continue
    fi
    ran=$((ran + 1))
    echo "${t[0]}" >>"$tmp/first"
    echo "${a[0]}" >>"$tmp/active"
    echo "${t[1]}" >>"$tmp/second"
    echo "${t[2]}" >>"$tmp/third"
    printf '%s\n' "${t[@]:3}" >>"$tmp/later"
    if [ -n "${VANU_BENCH_VERBOSE:-}" ]; then
      echo "  $name start $s: in order ${t[*]}; active ${a[*]}" >&2
    fi
  done
  first=$(median <"$tmp/first")
  later=$(median <"$tmp/later")
  slow=$(awk '$1 < 0 || $1 > 500000 { n++ } END { print n + 0 }' "$tmp/first")
  never=$(awk '$1 < 0 { n++ } END { print n + 0 }' "$tmp/first")
  over="$slow/$ran"
  [ "$never" -gt 0 ] && over="$over ($never never)"
  printf '  %-9s %9s %9s %9s %9s %9s %11s %9s\n' "$name" "$(cell "$first")" \
    "$(cell "$(median <"$tmp/active")")" \
    "$(cell "$(median <"$tmp/second")")" "$(cell "$(median <"$tmp/third")")" \
    "$(cell "$later")" "$(ratio "$first" "$later")" "$over"
  for p in "${problems[@]}"; do echo "    $p" >&2; done
done < <(wm_matrix)
