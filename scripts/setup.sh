#!/usr/bin/env bash
# Installs every Debian package that building, testing and running the program needs.
# Idempotent; runs as root or through sudo.
set -euo pipefail
PKGS=(
  build-essential cmake ninja-build pkg-config git
  libzip-dev zlib1g-dev libexpat1-dev libpcre2-dev libutf8proc-dev nlohmann-json3-dev libssl-dev
  tcl8.6-dev tk8.6-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  libreoffice-writer-nogui libxml2-utils python3 poppler-utils
  xvfb xauth x11-apps x11-utils imagemagick xdotool fonts-noto-cjk
)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all packages present"
  exit 0
fi
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends "${missing[@]}"
