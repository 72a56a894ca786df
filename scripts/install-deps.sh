#!/usr/bin/env bash
# Installs every Debian package the build, the programs and the tests need.
# A quick no-op when all of them are present.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-tools-dev-tools qt6-translations-l10n
  qt6-webengine-dev qt6-webengine-dev-tools
  qcoro-qt6-dev
  libqscintilla2-qt6-dev
  qt6-multimedia-dev
  libjpeg62-turbo-dev
  libgtest-dev libgmock-dev
  python3-pyftpdlib
  smbclient
  xdg-utils
  libbenchmark-dev hyperfine
  xvfb xauth imagemagick
  clang fonts-dejavu-core
  curl
  libxcb-keysyms1-dev
  openbox trayer xdotool xclip x11-xkb-utils x11-utils
  zlib1g-dev libbrotli-dev
  desktop-file-utils appstream
  iproute2
  python3-openssl openssl
  qt6-pdf-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "install-deps: installing ${missing[*]}"

if [ "$(id -u)" -eq 0 ]; then
  SUDO=()
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  SUDO=(sudo -n)
elif command -v sudo >/dev/null 2>&1; then
  SUDO=(sudo)
else
  echo "install-deps: these packages are missing and this user can neither install them nor use sudo:" >&2
  echo "  ${missing[*]}" >&2
  echo "Run as root:  apt-get update && apt-get install -y ${missing[*]}" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
# Refresh the package lists when they are missing or older than a day.
lists=/var/lib/apt/lists
if [ -z "$(find "$lists" -maxdepth 1 -name '*Packages*' -mmin -1440 2>/dev/null | head -1)" ]; then
  "${SUDO[@]}" apt-get update -q
fi
if ! "${SUDO[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"; then
  echo "install-deps: installation failed; refreshing the package lists and trying once more" >&2
  "${SUDO[@]}" apt-get update -q
  "${SUDO[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
