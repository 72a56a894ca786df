#!/usr/bin/env bash
# Builds the Debian package of KivoBrowser and KivoFTP from a clean tree:
#   scripts/package.sh [output folder]      (default: dist/)
# The build runs in its own folder (build-package/, Release, no tests); the
# package's library dependencies come from dpkg-shlibdeps.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
out="$(realpath -m "${1:-dist}")"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"

cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DKIVO_BUILD_TESTS=OFF -DKIVO_BUILD_BENCH=OFF
cmake --build build-package --parallel "$(nproc 2>/dev/null || echo 2)"
mkdir -p "$out"
(cd build-package && cpack -G DEB -B "$out")
rm -rf "$out/_CPack_Packages"
for deb in "$out"/*.deb; do
  echo "== $deb"
  dpkg-deb --field "$deb" Package Version Depends Recommends
done
