#!/usr/bin/env bash
# Builds the project and runs every test.
#   scripts/test.sh             release build in build/, all tests
#   scripts/test.sh --sanitize  ASan+UBSan build in build-asan/, all tests
#   scripts/test.sh --tsan      TSan build in build-tsan/, the tests labelled "threads"
set -euo pipefail
cd "$(dirname "$0")/.."

mode=release
for arg in "$@"; do
  case "$arg" in
    --sanitize) mode=asan ;;
    --tsan) mode=tsan ;;
    *) echo "usage: $0 [--sanitize|--tsan]" >&2; exit 2 ;;
  esac
done

scripts/setup.sh
jobs=$(nproc)

case "$mode" in
  release) dir=build; flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
  asan) dir=build-asan; flags=(-DCMAKE_BUILD_TYPE=Debug -DVORLAN_SANITIZE=ON -DVORLAN_BENCH=OFF) ;;
  tsan) dir=build-tsan; flags=(-DCMAKE_BUILD_TYPE=Debug -DVORLAN_TSAN=ON -DVORLAN_BENCH=OFF) ;;
esac

cmake -S . -B "$dir" -G Ninja "${flags[@]}"
cmake --build "$dir" -j "$jobs"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$(pwd)/tests/tsan.supp"
ctest_args=(--test-dir "$dir" --output-on-failure -j "$jobs" --timeout 300)
if [ "$mode" = tsan ]; then ctest_args+=(-L threads); fi
ctest "${ctest_args[@]}"
