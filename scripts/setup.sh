#!/usr/bin/env bash
# Installs every Debian package the project builds, tests and runs with.
# Idempotent: apt-get runs only when a package is missing, and `apt-get update` at most once.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git curl clang libclang-rt-14-dev
  liblua5.4-dev lua5.4
  libsqlcipher-dev sqlcipher
  libcurl4-openssl-dev libssl-dev zlib1g-dev
  libtbb-dev rapidjson-dev libre2-dev libzip-dev libcpp-httplib-dev
  libglm-dev libstb-dev libfmt-dev libtomlplusplus-dev libcli11-dev
  libfreetype-dev libharfbuzz-dev libicu-dev fonts-dejavu-core fonts-noto-cjk
  libsdl2-dev libsdl2-mixer-dev libbox2d-dev libconcurrentqueue-dev xvfb xdotool libx11-dev
  libgtest-dev libgmock-dev libbenchmark-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
