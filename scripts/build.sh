#!/usr/bin/env bash
# build.sh KIND: configures and builds one of the project's builds under build/KIND.
#   release  optimised build (programs, tests, benchmarks)
#   asan     AddressSanitizer + UndefinedBehaviorSanitizer build of programs and tests
#   tsan     ThreadSanitizer build of the test programs whose tests start threads (TARGETS)
#   fuzz     clang libFuzzer targets
set -euo pipefail
cd "$(dirname "$0")/.."
kind=${1:-release}
jobs=$(nproc)
# The checking builds optimise lightly and keep line tables only: the sanitizers' reports still
# name file and line, and they compile in half the time of -O2 -g.
checking=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG"
          "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG")
case "$kind" in
  release) args=(-DCMAKE_BUILD_TYPE=Release) ;;
  asan)    args=("${checking[@]}" -DVARNEL_SANITIZE=ON -DVARNEL_BENCH=OFF) ;;
  # The threaded tests need neither the window nor its rendered skin.
  tsan)    args=("${checking[@]}" -DVARNEL_TSAN=ON -DVARNEL_BENCH=OFF -DVARNEL_GUI=OFF) ;;
  fuzz)    args=("${checking[@]}" -DVARNEL_FUZZ=ON
                 -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++) ;;
  *) echo "build.sh: unknown build '$kind'" >&2; exit 2 ;;
esac
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
export CCACHE_BASEDIR=$PWD
# Paths are relative to the checkout, so a fresh clone (CI) reuses what an earlier clone compiled,
# the debug builds (sanitizers, fuzzers) included.
export CCACHE_NOHASHDIR=1
cmake -S . -B "build/$kind" -G Ninja "${args[@]}" >/dev/null
targets=()
# The threads live in the device, HID, platform and emulator code: only their test programs are
# built with ThreadSanitizer.
[ "$kind" = tsan ] && targets=(--target ${VARNEL_TSAN_TESTS:-test_device test_hid test_platform test_emulator test_cli test_uhid test_update})
# The fuzz build is for its fuzzers only.
if [ "$kind" = fuzz ]; then
  targets=(--target)
  for f in fuzz/fuzz_*.cpp; do targets+=("$(basename "$f" .cpp)"); done
fi
cmake --build "build/$kind" -j "$jobs" "${targets[@]}"
