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
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --parallel "$jobs"
ctest --test-dir build --output-on-failure --parallel "$jobs" "$@"
