#!/bin/sh
# Runs every test program of a build whole: all its tests in one process, in
# shuffled order, the programs side by side (up to the number of processors).
# A test that leaves process-wide state behind fails another test here, where
# CTest's one process per test would hide it.
#
#   scripts/test-whole.sh BUILD [SEED]
#
# SEED (1..99999) orders the tests of every program; without one a seed is
# drawn and printed, so a failing order can be replayed with it. Each
# program's output is kept in BUILD/whole/<program>.log and shown when it fails.
set -eu
if [ "${1:-}" = "--one" ]; then
  build=$2 seed=$3 prog=$4
  log=$build/whole/$prog.log
  emulator=$(sed -n 's/^CMAKE_CROSSCOMPILING_EMULATOR:[A-Z]*=//p' "$build/CMakeCache.txt")
  start=$(date +%s)
  # The folder CTest runs the tests in.
  if (cd "$build/tests" && exec timeout 1800 $emulator "../bin/$prog" --gtest_shuffle \
      --gtest_random_seed="$seed") >"$log" 2>&1; then
    echo "$prog: passed ($(($(date +%s) - start)) s)"
  else
    echo "$prog: FAILED ($(($(date +%s) - start)) s), seed $seed"
    cat "$log"
    echo "$prog" >>"$build/whole/failed"
  fi
  exit 0
fi

SELF=$(cd "$(dirname "$0")" && pwd)/$(basename "$0")
# For a sanitized build's programs: GCC 12's leak checker misreads the
# thread-local block of a library loaded with dlopen (hlvdhost).
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}intercept_tls_get_addr=0"
build=${1:?usage: scripts/test-whole.sh BUILD [SEED]}
seed=${2:-$(($(od -An -N2 -tu2 /dev/urandom) % 99999 + 1))}
JOBS=$(nproc 2>/dev/null || echo 2)
rm -rf "$build/whole"
mkdir -p "$build/whole"
# The largest programs first: they hold the most tests and the longest run.
progs=$(cd "$build/bin" && ls -S test_*)
echo "whole test programs of $build, shuffled with seed $seed"
printf '%s\n' $progs | xargs -P "$JOBS" -I{} sh "$SELF" --one "$build" "$seed" {}
total=$(printf '%s\n' $progs | wc -l)
failed=0
[ -f "$build/whole/failed" ] && failed=$(wc -l <"$build/whole/failed")
echo "whole test programs: $((total - failed)) passed, $failed failed (seed $seed)"
[ "$failed" -eq 0 ]
