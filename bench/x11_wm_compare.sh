#!/usr/bin/env bash
# The switch on each window manager of the test matrix (tests/wm/): Vanu
# beside the fastest raw-xcb way of raising that works there (the floor
# raiser with each fixed route), in one run per window manager, for
# processes with 2, 10 and 50 windows. Measured from the activation
# (_NET_ACTIVE_WINDOW, as a click) to the real stacking showing every window
# of the process above the other's, in the order they had (the activated one
# on top): a way that reverses them does not raise there. Each raiser is measured in blocks of
# switches: two passes over all of them (the second in the reverse order),
# then Vanu and the fastest route in turn; a cell is the median of its
# blocks' medians ("-": it does not raise there; a trailing "f": it raises
# but moved the focus in some switch, see x11_switch_probe). The last
# column is Vanu over the fastest route that works there: every switch
# reached the order with the focus unmoved (where none does, over the
# fastest that raises, marked "f").
#
#   bash bench/x11_wm_compare.sh [build-dir]
# VANU_BENCH_WMS (default: every one of tests/wm/window-managers that is
# installed), VANU_BENCH_ROUNDS (default 20) switches per block,
# VANU_BENCH_DUEL (default 3) blocks each of Vanu and the fastest route
# after the two passes, VANU_BENCH_SIZES (default "2 10 50") windows per
# process, VANU_BENCH_ROUTES (default: all) the floor raiser's routes.
set -euo pipefail

BUILD=${1:-build}
ROUNDS=${VANU_BENCH_ROUNDS:-20}
DUEL=${VANU_BENCH_DUEL:-3}
BIN="$BUILD/bin"
PROBE="$BUILD/bench/x11_switch_probe"
FLOOR="$BUILD/bench/x11_floor_raiser"
CONF=$(cd "$(dirname "$0")/../tests/wm" && pwd)
ROUTES=${VANU_BENCH_ROUTES:-restack restack-below-top state-above configure sweep restack-paced anchor}
PROBE_OPTIONS=--order
. "$(dirname "$0")/x11_common.bash"
bench_begin x11_wm_compare "$BIN/Vanu" "$BIN/vanu_sampleclient" "$PROBE" "$FLOOR"
# Some window managers do not end on SIGTERM (Fluxbox may not): end_started
# kills what is left after 2 s.
cleanup() { end_started; }

start_raiser() {
  case $1 in
    vanu) setsid env QT_QPA_PLATFORM=offscreen "$BIN/Vanu" >/dev/null 2>&1 & ;;
    *) setsid "$FLOOR" "$1" >/dev/null 2>&1 & ;;
  esac
  raiser_started
}
# Median of one raiser (-1 when it does not raise here) and the number of
# switches that moved the focus.
measure() {
  local med failed moved
  # A slow window manager may still be at work on what the previous raiser
  # asked: each starts on one that has caught up.
  wm_ready || true
  start_raiser "$1"
  local g=$RAISER
  # Vanu may need a few switches to start and to find its way; a fixed
  # route either works at once or not at all.
  if { [ "$1" = vanu ] && ! warm_up; } || { [ "$1" != vanu ] && ! warm_up 2 1000; }; then
    stop_raiser "$g"
    echo -1 0
    return
  fi
  # Where more than one route works, Vanu's first switches time them and
  # keep the fastest: those switches are its start, not its pace.
  [ "$1" = vanu ] && "$PROBE" $PROBE_OPTIONS "$tmp/A" "$tmp/B" 16 3000 >/dev/null
  read -r med _ failed _ moved _ < <("$PROBE" $PROBE_OPTIONS "$tmp/A" "$tmp/B" "$ROUNDS" 3000)
  stop_raiser "$g"
  [ "$failed" = 0 ] && echo "$med ${moved:-0}" || echo -1 0
}
# A median in ms, marked "f" when the focus moved.
cell() { [ "$2" -gt 0 ] && [ "$1" -ge 0 ] && echo "$(ms "$1")f" || ms "$1"; }

echo "x11 switch on each window manager (Xvfb): activation -> every window of the process on top"
echo "$ROUNDS switches a block; medians of the blocks' medians in ms (\"f\": it moved the focus);"
echo "vanu/best: Vanu over the fastest route that raises with the focus unmoved"
printf '  %-9s %4s %8s' wm n vanu
for r in $ROUTES; do printf ' %9.9s' "$r"; done
printf ' %9s\n' vanu/best
while read -r name options command; do
  # shellcheck disable=SC2086
  if ! start_wm "$options" $command </dev/null; then
    echo "  $name did not come up" >&2
    cleanup
    continue
  fi
  for n in ${VANU_BENCH_SIZES:-2 10 50}; do
    a=$(start_client A "$n" </dev/null); pids+=("$a")
    b=$(start_client B "$n" </dev/null); pids+=("$b")
    # Each raiser is measured in blocks of ROUNDS switches: two passes over
    # all, the second in the reverse order, so that a machine that grows
    # busier or quieter during the run favours none of them; then Vanu and
    # the fastest route take turns for DUEL more blocks each, as the single
    # medians of a window manager vary by a third from one block to the
    # next. A cell is the median of its blocks.
    declare -A blocks=() moved=()
    take() {
      local m mf
      read -r m mf < <(measure "$1" </dev/null)
      blocks[$1]="${blocks[$1]:-} $m"
      moved[$1]=$((${moved[$1]:-0} + mf))
    }
    # The median of a raiser's blocks; -1 when one of them failed.
    cellOf() {
      printf '%s\n' ${blocks[$1]} | sort -n | awk '
        { v[NR] = $1; if ($1 < 0) bad = 1 }
        END { if (bad || NR == 0) print -1
              else if (NR % 2) print v[(NR + 1) / 2]
              else printf "%d\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
    }
    raisers=(vanu $ROUTES)
    for ((i = 0; i < ${#raisers[@]}; i++)); do take "${raisers[i]}"; done
    for ((i = ${#raisers[@]} - 1; i >= 0; i--)); do take "${raisers[i]}"; done
    # The fastest route that keeps the focus; where none does, the fastest
    # ("f").
    best="" anyBest="" bm=-1 am=-1
    for r in $ROUTES; do
      m=$(cellOf "$r")
      [ "$m" -lt 0 ] && continue
      if [ "${moved[$r]}" = 0 ] && { [ "$bm" -lt 0 ] || [ "$m" -lt "$bm" ]; }; then best=$r bm=$m; fi
      if [ "$am" -lt 0 ] || [ "$m" -lt "$am" ]; then anyBest=$r am=$m; fi
    done
    peer=${best:-$anyBest}
    if [ -n "$peer" ] && [ "$(cellOf vanu)" -ge 0 ]; then
      for _ in $(seq "$DUEL"); do take vanu; take "$peer"; done
    fi
    v=$(cellOf vanu)
    printf '  %-9s %4s %8s' "$name" "$n" "$(cell "$v" "${moved[vanu]}")"
    for r in $ROUTES; do printf ' %9s' "$(cell "$(cellOf "$r")" "${moved[$r]}")"; done
    if [ -n "$best" ]; then
      printf ' %9s\n' "$(ratio "$v" "$(cellOf "$best")")"
    elif [ -n "$anyBest" ] && [ "$v" -ge 0 ]; then
      printf ' %9s\n' "$(ratio "$v" "$(cellOf "$anyBest")")f"
    else
      printf ' %9s\n' -
    fi
    end_pids "$a" "$b"
  done
  cleanup
done < <(wm_matrix)
