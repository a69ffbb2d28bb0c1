#!/bin/sh
# The cost benchmark: builds the Release configuration (as the main job does)
# and runs hlvdbench, which times the library's exported calls on simulated
# hosts of 1 to 64 converged adapters and prints one table. The arguments go
# to hlvdbench, e.g. --sizes 1,4 --calls discovery,flash --repeat 1.
# --callgrind also runs each call once under callgrind (valgrind must be
# installed) and adds the library's own instructions per firmware command
# beside the CPU figures; at 64 adapters that takes a long while.
set -eu
cd "$(dirname "$0")/.."
JOBS=$(nproc 2>/dev/null || echo 2)
for arg in "$@"; do
    if [ "$arg" = "--callgrind" ] && ! command -v valgrind >/dev/null 2>&1; then
        echo "bench.sh: --callgrind needs valgrind" >&2
        exit 2
    fi
done
# A fresh tree leaves the tests out; one the test command made keeps them.
tests=""
[ -f build/release/CMakeCache.txt ] || tests="-DHLVD_TESTS=OFF"
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release $tests >/dev/null
cmake --build build/release -j"$JOBS" --target hlvdbench >/dev/null
exec build/release/bin/hlvdbench "$@"
