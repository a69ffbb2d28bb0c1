#!/bin/sh
# Installs what building and testing need on a fresh Debian machine.
set -eu
PACKAGES="cmake make g++ g++-multilib clang libclang-rt-dev qemu-user
  librapidxml-dev nlohmann-json3-dev zlib1g-dev lib32z1-dev
  googletest libgtest-dev
  tgt libiscsi-dev libiscsi-bin"

# A user who is not root needs neither apt-get nor sudo on a machine that
# has them all; root installs and updates them as ever.
missing=""
for p in $PACKAGES; do
  if ! dpkg-query -W -f='${db:Status-Status}\n' "$p" 2>/dev/null | grep -qx installed; then
    missing="$missing $p"
  fi
done
if [ -z "$missing" ] && [ "$(id -u)" != 0 ]; then
  echo "install-deps: every package needed is installed already"
  exit 0
fi

SUDO=""
if [ "$(id -u)" != 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "install-deps: missing packages:$missing" >&2
    echo "install-deps: installing them needs root, and there is no sudo: run this script as root" >&2
    exit 1
  fi
  SUDO=sudo
fi
$SUDO apt-get update
# shellcheck disable=SC2086 # one word per package
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends $PACKAGES
