#!/usr/bin/env bash
# Sets up the machine, builds the project as released and with the sanitizers, runs the whole
# test suite in both builds (and the threaded tests under ThreadSanitizer) (the release build also end to end on a real kernel: vm-test.sh),
# then runs each fuzz target briefly on its seed corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
start=$(date +%s)
bash scripts/setup.sh

bash scripts/build.sh release
ctest --test-dir build/release --output-on-failure --timeout 300 -j "$(nproc)"
# The hidraw backend against a real kernel's HID stack (a QEMU guest where there is no /dev/uhid),
# with the round that proves a broken firmware answer is caught.
bash scripts/vm-test.sh --self-check

bash scripts/build.sh asan
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp \
  ctest --test-dir build/asan --output-on-failure --timeout 600 -j "$(nproc)"

# The tests that start threads (notification readers, hot-plug, single instance, the emulated bus,
# the probe handshake, the update check and its downloads) once more under ThreadSanitizer.
bash scripts/build.sh tsan
for t in test_device test_hid test_platform test_emulator test_cli test_uhid test_update; do
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 "build/tsan/tests/$t" --gtest_brief=1
done

bash scripts/build.sh fuzz
bash scripts/fuzz.sh build/fuzz "${VARNEL_FUZZ_SECONDS:-10}"

echo "test.sh: all builds and tests passed in $(( $(date +%s) - start )) s"
