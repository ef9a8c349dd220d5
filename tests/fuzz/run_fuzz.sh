#!/usr/bin/env bash
# Builds a fuzz target with clang and libFuzzer (with the address and
# undefined-behaviour sanitizers) into its own folder, then runs it from its
# seed corpus for a bounded number of executions. Fails on any crash, leak or
# timeout.
# Usage: run_fuzz.sh SOURCE_DIR WORK_DIR [RUNS] [TARGET]
#   TARGET: loadxml (the settings reader, the default) or x11props (the
#   window property decoders)
set -euo pipefail
src=$1
work=$2
runs=${3:-200000}
target=${4:-loadxml}
here="$src/tests/fuzz"
mkdir -p "$work"
bin="$work/${target}_fuzz"

case "$target" in
  loadxml)
    sources=("$src"/settings/*.cpp "$here/loadxml_fuzz.cpp")
    headers=("$src"/settings/*.h)
    libs=(-lpugixml)
    corpus="$here/corpus"
    options=(-dict="$here/xml.dict" -max_len=8192)
    ;;
  x11props)
    sources=("$src"/platform/x11/X11Properties.cpp "$here/x11props_fuzz.cpp")
    headers=("$src"/platform/x11/X11Properties.h)
    libs=()
    corpus=""
    options=(-max_len=1024)
    ;;
  *)
    echo "unknown fuzz target $target" >&2
    exit 2
    ;;
esac
newest=$(ls -t "${sources[@]}" "${headers[@]}" "$0" | head -1)
if [ ! -x "$bin" ] || [ "$newest" -nt "$bin" ]; then
  echo "building $bin"
  clang++ -std=c++20 -g -O1 -fno-omit-frame-pointer \
    -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
    -I"$src" "${sources[@]}" "${libs[@]}" -o "$bin.new"
  mv "$bin.new" "$bin"
fi

# New inputs go to a scratch corpus; the seeds in the source tree stay as
# they are.
scratch="$work/corpus"
rm -rf "$scratch" "$work/artifacts"
mkdir -p "$scratch" "$work/artifacts"
export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
"$bin" "$scratch" $corpus "${options[@]}" \
  -runs="$runs" -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$work/artifacts/" -print_final_stats=1 2>&1 | tail -25
status=${PIPESTATUS[0]}
if [ "$status" -ne 0 ]; then
  echo "fuzzing failed (exit $status); inputs in $work/artifacts:"
  ls -l "$work/artifacts"
  exit 1
fi
echo "fuzzing: $runs executions, no crash, leak or timeout"
