#!/usr/bin/env bash
# Installs the Debian packages the build and tests need, and a locale with a
# decimal comma for the tests of locale-independent number text. Idempotent:
# asks apt only for what is missing, so a machine that already has everything
# pays nothing. Runs as root, or through sudo for everyone else.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang clang-format lld pkg-config ccache
  libgtest-dev libgmock-dev libbenchmark-dev libclang-rt-14-dev
  zlib1g-dev libdeflate-dev liblua5.1-0-dev libflatbuffers-dev flatbuffers-compiler
  libsodium-dev libsimpleini-dev libssl-dev libbullet-dev libexpat1-dev libpng-dev locales
)
# The locale the decimal-comma test switches to.
comma_locale="de_DE.UTF-8"

# Runs a command as root: directly when this is root, else through sudo.
# Fails, saying why, when neither is possible.
as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  elif command -v sudo >/dev/null 2>&1; then
    sudo "$@"
  else
    return 127
  fi
}
can_be_root() { [ "$(id -u)" -eq 0 ] || command -v sudo >/dev/null 2>&1; }

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -ne 0 ]; then
  if ! can_be_root; then
    echo "install-deps: these packages are missing: ${missing[*]}" >&2
    echo "install-deps: installing them needs root, and this is neither root nor has sudo." >&2
    echo "install-deps: run this script as root, or have an administrator run:" >&2
    echo "  apt-get install --no-install-recommends ${missing[*]}" >&2
    exit 1
  fi
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  as_root apt-get update -qq
  as_root apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

has_comma_locale() { locale -a 2>/dev/null | grep -qixE 'de_DE\.utf-?8'; }
if ! has_comma_locale; then
  if can_be_root && [ -f /etc/locale.gen ] && command -v locale-gen >/dev/null 2>&1; then
    echo "generating the $comma_locale locale"
    if grep -qE "^# *$comma_locale UTF-8" /etc/locale.gen; then
      as_root sed -i -E "s/^# *($comma_locale UTF-8)/\\1/" /etc/locale.gen
    elif ! grep -qE "^$comma_locale UTF-8" /etc/locale.gen; then
      echo "$comma_locale UTF-8" | as_root tee -a /etc/locale.gen >/dev/null
    fi
    as_root locale-gen >/dev/null || true
  fi
  if ! has_comma_locale; then
    echo "install-deps: no $comma_locale locale could be generated here (it needs root, the locales" \
      "package and /etc/locale.gen); the decimal-comma locale test will be skipped." >&2
  fi
fi
