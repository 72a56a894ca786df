#!/usr/bin/env bash
# Installs what is missing, builds the programs (Release) into build-release/
# and starts KivoBrowser with the given arguments.
set -euo pipefail
cd "$(dirname "$0")"

bash scripts/install-deps.sh

export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKIVO_BUILD_TESTS=OFF -DKIVO_BUILD_BENCH=OFF
cmake --build build-release --parallel "$jobs"

browser=build-release/bin/KivoBrowser
if [ ! -x "$browser" ]; then
  echo "run.sh: the build is done, but there is no KivoBrowser to start yet."
  exit 0
fi
if [ "$(id -u)" -eq 0 ]; then
  export QTWEBENGINE_DISABLE_SANDBOX=1
fi
exec "$browser" "$@"
