#!/bin/sh
# Runs every test program of a build whole: all its tests in one process, in
# shuffled order, the programs side by side (up to the number of processors).
# A test that leaves process-wide state behind fails another test here, where
# CTest's one process per test would hide it.
#
#   scripts/test-whole.sh BUILD [SEED [SHARDS]]
#
# SEED (1..99999) orders the tests of every program; without one a seed is
# drawn and printed, so a failing order can be replayed with it. SHARDS
# (default 1) splits each program's tests into that many processes
# (GoogleTest's sharding: test i of the program runs in shard i mod SHARDS),
# so one long program does not leave the other processors idle. Each
# process's output is kept in BUILD/whole/<program>[.<shard>].log and shown
# when it fails.
set -eu
if [ "${1:-}" = "--one" ]; then
  build=$2 seed=$3 shards=$4 job=$5
  prog=${job%:*} shard=${job#*:}
  name=$prog
  [ "$shards" -gt 1 ] && name=$prog.$shard
  log=$build/whole/$name.log
  emulator=$(sed -n 's/^CMAKE_CROSSCOMPILING_EMULATOR:[A-Z]*=//p' "$build/CMakeCache.txt")
  start=$(date +%s)
  # The folder CTest runs the tests in.
  if (cd "$build/tests" && GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$shard \
      exec timeout 1800 $emulator "../bin/$prog" --gtest_shuffle \
      --gtest_random_seed="$seed") >"$log" 2>&1; then
    echo "$name: passed ($(($(date +%s) - start)) s)"
  else
    echo "$name: FAILED ($(($(date +%s) - start)) s), seed $seed, shard $shard of $shards"
    cat "$log"
    echo "$name" >>"$build/whole/failed"
  fi
  exit 0
fi

SELF=$(cd "$(dirname "$0")" && pwd)/$(basename "$0")
# For a sanitized build's programs: GCC 12's leak checker misreads the
# thread-local block of a library loaded with dlopen (hlvdhost).
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}intercept_tls_get_addr=0"
build=${1:?usage: scripts/test-whole.sh BUILD [SEED [SHARDS]]}
seed=${2:-$(($(od -An -N2 -tu2 /dev/urandom) % 99999 + 1))}
shards=${3:-1}
JOBS=$(nproc 2>/dev/null || echo 2)
rm -rf "$build/whole"
mkdir -p "$build/whole"
# The largest programs first: they hold the most tests and the longest run.
progs=$(cd "$build/bin" && ls -S test_*)
jobs=$(for p in $progs; do
  i=0
  while [ "$i" -lt "$shards" ]; do echo "$p:$i"; i=$((i + 1)); done
done)
echo "whole test programs of $build, shuffled with seed $seed, $shards shard(s) each"
printf '%s\n' $jobs | xargs -P "$JOBS" -I{} sh "$SELF" --one "$build" "$seed" "$shards" {}
total=$(printf '%s\n' $jobs | wc -l)
failed=0
[ -f "$build/whole/failed" ] && failed=$(wc -l <"$build/whole/failed")
echo "whole test programs: $((total - failed)) passed, $failed failed (seed $seed, $shards shard(s) each)"
[ "$failed" -eq 0 ]
