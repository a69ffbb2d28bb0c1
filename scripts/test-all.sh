#!/bin/sh
# Builds and tests both configurations:
#   native  x86-64 with AddressSanitizer and UndefinedBehaviorSanitizer, each
#           test in a process of its own (CTest); then the tests against a
#           real iSCSI target (tgtd), which run as root only
#   target  32-bit x86, the product as it runs on its host, built with light
#           optimisation; each test program whole under qemu-i386, split
#           into one shard per processor
# then builds the optimised Release configuration with its tests, runs the
# cost benchmark once on its smallest host (scripts/bench.sh, which reuses
# that build), and replays and briefly runs the fuzz targets (scripts/fuzz.sh)
# while every test program of the Release build runs whole, in shuffled order
# (scripts/test-whole.sh).
# A Clang build, made at the lowest priority from the start on, has its test
# programs run whole beside them.
set -eu
cd "$(dirname "$0")/.."
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}intercept_tls_get_addr=0" # GCC 12's LSan misreads dlopen'ed TLS
JOBS=$(nproc 2>/dev/null || echo 2)
START=$(date +%s)
# ccache where it is installed: a second run compiles only what changed.
LAUNCH="-DCMAKE_C_COMPILER_LAUNCHER= -DCMAKE_CXX_COMPILER_LAUNCHER="
if command -v ccache >/dev/null 2>&1; then
  LAUNCH="-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache"
fi
# What each step cost, so a slow run shows where its time went: the seconds
# since the start, and the processor seconds of the processes that ended in
# the step (the kernel's count for this shell's children, which a shared
# machine disturbs less than it does the clock).
TICKS=$(getconf CLK_TCK 2>/dev/null || echo 100)
cpu() { awk -v t="$TICKS" '{ sub(/.*\) /, ""); split($0, f, " "); print int((f[14] + f[15]) / t) }' "/proc/$$/stat" 2>/dev/null; }
CPU_BEFORE=$(cpu)
took() {
  now=$(cpu)
  echo "test-all: $1 done, $(($(date +%s) - START)) s since the start${now:+, $((now - CPU_BEFORE)) s of processor time}"
  CPU_BEFORE=$now
}

# Clang reads some C++ otherwise than GCC (a braced list of one JSON value is
# a copy of it there, an array here), so the tests run once in a Clang build
# too. No build type: unoptimised and without debug information, the cheapest
# build that still shows what Clang makes of the code. It builds at the lowest
# priority on the processors the steps below leave idle, in a session of its
# own that an early stop ends.
mkdir -p build
setsid -w sh -c 'cmake -S . -B build/clang -DCMAKE_BUILD_TYPE= -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DHLVD_TESTS=ON $2 && nice -n 19 cmake --build build/clang -j"$1"
  rc=$?; times >build/clang.times; exit $rc' \
  sh "$JOBS" "$LAUNCH" >build/clang.out 2>&1 &
clang_build=$!
# The second kill for a stop so early that the session is not made yet.
trap 'kill -- -"$clang_build" 2>/dev/null || kill "$clang_build" 2>/dev/null || :' EXIT
trap 'exit 130' INT TERM

# Line tables (-g1) are all a sanitizer's report and a failed test need;
# full debug information costs a fifth of a debug build's compile time.
# shellcheck disable=SC2086 # $LAUNCH is a list of options
cmake -S . -B build/native -DCMAKE_BUILD_TYPE=Debug -DHLVD_SANITIZE=ON $LAUNCH \
  -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1
cmake --build build/native -j"$JOBS"
(cd build/native && ctest --output-on-failure -j"$JOBS" -LE real-target)
took "native build and tests"

# The iSCSI roads against a real target: each test starts a tgtd of its own,
# which it does only as root. As root (and so in CI) a skipped test is a
# failure; as another user the skip is said here.
real_rc=0
(cd build/native && ctest --output-on-failure -j"$JOBS" -L real-target >real-target.out 2>&1) || real_rc=$?
cat build/native/real-target.out
skipped=$(grep -c 'Test *#.*Skipped' build/native/real-target.out || :)
ran=$(grep -c 'Test *#' build/native/real-target.out || :)
if [ "$real_rc" -ne 0 ]; then
  exit "$real_rc"
elif [ "$ran" -eq 0 ]; then
  echo "test-all: no real-target test was built: is libiscsi-dev installed?"
  exit 1
elif [ "$skipped" -gt 0 ] && [ "$(id -u)" = 0 ]; then
  echo "test-all: $skipped real-target test(s) skipped as root; they must run here"
  exit 1
elif [ "$skipped" -gt 0 ]; then
  echo "test-all: $skipped real-target test(s) skipped: they start tgtd, which they do only as root"
fi
took "real-target tests"

# Light optimisation: code under the emulator runs ten to fifteen times
# slower than natively, and at -O1 the tests run three to four times faster
# than at -O0, for about the same compile time. Still a Debug build, so the
# assertions stay; the unoptimised code is what the native step tests.
# shellcheck disable=SC2086
cmake -S . -B build/target -DCMAKE_BUILD_TYPE=Debug -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i386.cmake $LAUNCH \
  -DCMAKE_C_FLAGS_DEBUG="-g1 -O1" -DCMAKE_CXX_FLAGS_DEBUG="-g1 -O1"
cmake --build build/target -j"$JOBS"
# Under the emulator every new process translates the program's code again:
# the test programs run whole, each split into one shard per processor, and
# CTest runs the checks that are no test program.
(cd build/target && ctest --output-on-failure -j"$JOBS" -LE program)
scripts/test-whole.sh build/target "" "$JOBS"
took "target build and tests"

# Optimised code and whole test programs: the warnings that only
# optimisation finds, and tests that leave process-wide state behind.
# shellcheck disable=SC2086
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DHLVD_TESTS=ON $LAUNCH
cmake --build build/release -j"$JOBS"
took "optimised build"

# The cost benchmark once on the smallest host: it must run and every call
# must answer as expected; no time is asserted.
sh scripts/bench.sh --sizes 1 --repeat 1
took "benchmark"

# The Clang build, if not done yet, finishes here on every processor; its
# whole test programs then run beside the others and the fuzz targets.
waited=$(date +%s)
clang_rc=0
wait "$clang_build" || clang_rc=$?
trap - EXIT INT TERM
# Its processor seconds are counted in the step in which it ended.
clang_cpu=$(awk 'NR == 2 { n = 0; for (i = 1; i <= 2; i++) { split($i, t, "m"); n += t[1] * 60 + t[2] }
  print int(n) }' build/clang.times 2>/dev/null || :)
took "clang build (waited $(($(date +%s) - waited)) s for it${clang_cpu:+; it took $clang_cpu s of processor time})"
if [ "$clang_rc" -eq 0 ]; then
  scripts/test-whole.sh build/clang >build/clang/whole.out 2>&1 &
  clang_whole=$!
else
  echo "test-all: the clang build failed:"
  cat build/clang.out
fi

# The whole programs run beside the fuzz targets: the longest program alone
# would leave the other processors idle for minutes.
scripts/test-whole.sh build/release >build/release/whole.out 2>&1 &
whole=$!
fuzz_rc=0
# Ten seconds a target on eight processors, fewer on fewer, so the step
# takes the same time anywhere: the replayed inputs are the regression check,
# the short run a smoke test.
fuzz_seconds=$((10 * JOBS / 8))
[ "$fuzz_seconds" -ge 1 ] || fuzz_seconds=1
HLVD_FUZZ_SECONDS=${HLVD_FUZZ_SECONDS:-$fuzz_seconds} scripts/fuzz.sh || fuzz_rc=$?
whole_rc=0
wait "$whole" || whole_rc=$?
cat build/release/whole.out
took "fuzz targets and whole test programs"
if [ "$clang_rc" -eq 0 ]; then
  wait "$clang_whole" || clang_rc=$?
  cat build/clang/whole.out
  took "whole test programs of the clang build"
fi
[ "$clang_rc" -eq 0 ]
[ "$fuzz_rc" -eq 0 ] && [ "$whole_rc" -eq 0 ]
