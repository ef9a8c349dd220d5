# Shared by the x11 comparison scripts (sourced, not run): sample clients,
# the window manager's readiness, the raisers' warm-up and number formats.
# Expects BIN, PROBE, tmp and the array groups to be set.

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

client_list() { xprop -root _NET_CLIENT_LIST 2>/dev/null | grep -o '0x[0-9a-f]*' || true; }
norm() { printf '0x%x\n' "$1"; }

# Starts a sample client with n windows; prints its pid, ids in $tmp/<cls>.
start_client() {
  local cls=$1 n=$2 pid w
  "$BIN/vanu_sampleclient" --class "$cls" --windows "$n" >"$tmp/$cls" &
  pid=$!
  for _ in $(seq 200); do [ "$(wc -l <"$tmp/$cls")" -ge "$n" ] && break; sleep 0.05; done
  for w in $(cat "$tmp/$cls"); do
    for _ in $(seq 200); do client_list | grep -qx "$(norm "$w")" && break; sleep 0.02; done
  done
  echo "$pid"
}

# A window manager manages only windows mapped after it has finished
# starting: it is ready once a probe window shows up in _NET_CLIENT_LIST.
wm_ready() {
  local ready=no p
  for _ in $(seq 40); do
    # Emptied here, not by the client's redirection, which may come after
    # the first look: the last probe's window may still be listed.
    : >"$tmp/probe"
    "$BIN/vanu_sampleclient" --class Probe --windows 1 >"$tmp/probe" &
    p=$!
    for _ in $(seq 10); do
      if [ -s "$tmp/probe" ] && client_list | grep -qx "$(norm "$(head -n1 "$tmp/probe")")"; then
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
    read -r med _ failed _ < <("$PROBE" "$tmp/A" "$tmp/B" 2 "$wait_ms")
    [ "$failed" = 0 ] && return 0
  done
  return 1
}

# Microseconds as milliseconds; the ratio of two times ("-" when one is
# missing).
ms() { awk -v v="$1" 'BEGIN { if (v < 0) print "-"; else printf "%.2f", v / 1000 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a > 0 && b > 0) printf "%.2f", a / b; else print "-" }'; }
