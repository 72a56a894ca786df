#!/usr/bin/env bash
# Installs what is missing, builds everything (RelWithDebInfo) into build/ and
# runs every test through CTest. The exit code is the tests' result.
set -euo pipefail
cd "$(dirname "$0")"

bash scripts/install-deps.sh

export QT_QPA_PLATFORM=offscreen
export QTWEBENGINE_DISABLE_SANDBOX=1
# Names under .example never reach DNS: a test that is meant to reach them only
# through a proxy fixture fails instead of leaving the machine.
export QTWEBENGINE_CHROMIUM_FLAGS='--disable-gpu --no-first-run --disable-background-networking --disable-component-update --disable-sync --host-resolver-rules="MAP *.example ~NOTFOUND"'
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"

jobs=$(nproc 2>/dev/null || echo 2)

# ./test.sh --sanitize [ctest options]: AddressSanitizer and
# UndefinedBehaviorSanitizer build in build-sanitize/, every test that does not
# start the web engine's processes (label "engine", see cmake/KivoTesting.cmake).
if [ "${1:-}" = "--sanitize" ]; then
  shift
  export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1:detect_stack_use_after_return=0}"
  export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
  cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKIVO_SANITIZE=ON
  cmake --build build-sanitize --parallel "$jobs"
  exec ctest --test-dir build-sanitize --output-on-failure --parallel "$jobs" -LE engine "$@"
fi

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --parallel "$jobs"
ctest --test-dir build --output-on-failure --parallel "$jobs" "$@"
