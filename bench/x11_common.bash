# Shared by the x11 comparison scripts (sourced, not run): sample clients,
# the window manager's readiness, the raisers' warm-up and number formats.
# Expects BIN, PROBE, tmp and the arrays pids and groups to be set (as
# bench_begin does; and CONF, the folder of tests/wm, for the window
# managers).

# For a script that starts a display: checks that the programs given (after
# the script's name) are built, makes tmp, and ends what was started and
# removes tmp at exit.
bench_begin() {
  local name=$1 exe
  shift
  for exe in "$@"; do
    [ -x "$exe" ] || { echo "$name: $exe is missing (build first)" >&2; exit 1; }
  done
  tmp=$(mktemp -d "${TMPDIR:-/tmp}/vanu-$name.XXXXXX")
  pids=()
  groups=()
  trap 'end_started; rm -rf "$tmp"' EXIT
  trap 'exit 130' INT TERM
}

# Whether a process runs (a zombie no longer does).
running() {
  local state
  state=$(cut -d' ' -f3 "/proc/$1/stat" 2>/dev/null) && [ "$state" != Z ]
}
# Ends these processes and reaps them: SIGTERM, then SIGKILL for those still
# running 2 s later (a signal that comes between fork and exec is lost, and a
# client may not end on it).
end_pids() {
  local p alive
  kill "$@" 2>/dev/null || true
  for _ in $(seq 20); do
    alive=no
    for p in "$@"; do running "$p" && alive=yes; done
    [ $alive = no ] && break
    sleep 0.1
  done
  kill -KILL "$@" 2>/dev/null || true
  wait "$@" 2>/dev/null || true
}

# Ends the raisers' process groups and the processes in pids, the last
# started first (clients before their window manager and server).
end_started() {
  local g i last=()
  for g in "${groups[@]}"; do [ -n "$g" ] && kill -- "-$g" 2>/dev/null || true; done
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do last+=("${pids[i]}"); done
  [ ${#last[@]} -eq 0 ] || end_pids "${last[@]}"
  pids=()
  groups=()
}

client_list() { timeout 5 xprop -root _NET_CLIENT_LIST 2>/dev/null | grep -o '0x[0-9a-f]*' || true; }
norm() { printf '0x%x\n' "$1"; }
# Whether the window manager manages window w: it lists it, or it has set
# its WM_STATE (pekwm lists the window mapped last only once another maps).
managed() {
  client_list | grep -qx "$(norm "$1")" ||
    timeout 5 xprop -id "$1" WM_STATE 2>/dev/null | grep -q '^WM_STATE(WM_STATE):'
}

# Starts a sample client with n windows; prints its pid, ids in $tmp/<cls>.
start_client() {
  local cls=$1 n=$2 pid w
  "$BIN/vanu_sampleclient" --class "$cls" --windows "$n" >"$tmp/$cls" &
  pid=$!
  for _ in $(seq 200); do [ "$(wc -l <"$tmp/$cls")" -ge "$n" ] && break; sleep 0.05; done
  for w in $(cat "$tmp/$cls"); do
    for _ in $(seq 200); do managed "$w" && break; sleep 0.02; done
  done
  echo "$pid"
}

# A window manager manages only windows mapped after it has finished
# starting: it is ready once it manages a probe window.
wm_ready() {
  local ready=no p
  for _ in $(seq 40); do
    # Emptied here, not by the client's redirection, which may come after
    # the first look: the last probe's window may still be listed.
    : >"$tmp/probe"
    "$BIN/vanu_sampleclient" --class Probe --windows 1 >"$tmp/probe" &
    p=$!
    for _ in $(seq 10); do
      if [ -s "$tmp/probe" ] && managed "$(head -n1 "$tmp/probe")"; then
        ready=yes; break
      fi
      sleep 0.05
    done
    end_pids "$p"
    [ $ready = yes ] && break
  done
  [ $ready = yes ]
}

# A raiser runs in a process group of its own (setsid), which stop_raiser
# ends; raiser_started notes the one just started in RAISER and groups.
raiser_started() {
  RAISER=$!
  groups+=("$RAISER")
}
stop_raiser() {
  # The group exists once setsid has run.
  kill -- "-$1" 2>/dev/null || true
  end_pids "$1"
  kill -KILL -- "-$1" 2>/dev/null || true
  groups=("${groups[@]/$1/}")
}

# A raiser is ready once a few switches are acted on (optionally: at most
# this many tries, each switch waited for this many ms).
warm_up() {
  local i med failed tries=${1:-20} wait_ms=${2:-2000}
  for i in $(seq "$tries"); do
    # shellcheck disable=SC2086
    read -r med _ failed _ < <("$PROBE" ${PROBE_OPTIONS:-} "$tmp/A" "$tmp/B" 2 "$wait_ms")
    [ "$failed" = 0 ] && return 0
  done
  return 1
}

# Microseconds as milliseconds; the ratio of two times ("-" when one is
# missing).
ms() { awk -v v="$1" 'BEGIN { if (v < 0) print "-"; else printf "%.2f", v / 1000 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a > 0 && b > 0) printf "%.2f", a / b; else print "-" }'; }

# The window managers of the matrix (tests/wm/window-managers) to run, one a
# line: name, options, command; those that VANU_BENCH_WMS (a list of names)
# leaves out are skipped, and those not installed are named on stderr.
wm_matrix() {
  local name routes options command
  while read -r name routes options command; do
    [[ -z "$name" || "$name" == \#* ]] && continue
    if [ -n "${VANU_BENCH_WMS:-}" ] && [[ " $VANU_BENCH_WMS " != *" $name "* ]]; then continue; fi
    command -v "${command%% *}" >/dev/null || { echo "  $name is not installed" >&2; continue; }
    echo "$name $options $command"
  done <"$CONF/window-managers"
}

# Starts the window manager of this line of tests/wm/window-managers on a
# private Xvfb with a home of its own.
start_wm() {
  local options=$1
  shift
  local home="$tmp/home"
  rm -rf "$home" "$tmp/display"
  mkdir -p "$home"
  export HOME="$home" XDG_CONFIG_HOME="$home" GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1
  unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY VANU_DESKTOP
  case $options in
    bus)
      dbus-daemon --session --nofork --print-address=1 --address="unix:dir=$home" >"$tmp/bus" 2>/dev/null &
      pids+=($!)
      for _ in $(seq 100); do grep -q . "$tmp/bus" && break; sleep 0.05; done
      export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$tmp/bus")
      ;;
    home=*)
      local entry=${options#home=}
      mkdir -p "$(dirname "$home/${entry#*:}")"
      sed "s|@|$CONF|g" "$CONF/${entry%%:*}" >"$home/${entry#*:}"
      ;;
  esac
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$tmp/display" 2>/dev/null &
  pids+=($!)
  for _ in $(seq 100); do grep -q . "$tmp/display" 2>/dev/null && break; sleep 0.1; done
  export DISPLAY=":$(head -n1 "$tmp/display")"
  local cmd=()
  for w in "$@"; do cmd+=("${w//@/$CONF}"); done
  "${cmd[@]}" >/dev/null 2>&1 &
  pids+=($!)
  wm_ready
}
