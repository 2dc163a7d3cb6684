#!/usr/bin/env bash
# Installs the Debian packages the build and tests need. Idempotent: asks apt
# only for what is missing, so a machine that already has everything pays nothing.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang pkg-config ccache
  libgtest-dev libgmock-dev libbenchmark-dev libclang-rt-14-dev
  zlib1g-dev liblua5.1-0-dev libflatbuffers-dev flatbuffers-compiler
  libsodium-dev libsimpleini-dev libssl-dev libbullet-dev libexpat1-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
