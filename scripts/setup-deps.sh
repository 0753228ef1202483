#!/usr/bin/env bash
# Installs what building and testing need on Debian 12, only when something is missing.
set -euo pipefail

packages=(cmake ninja-build g++ pkg-config libncurses-dev libgtest-dev libgmock-dev
          libbenchmark-dev clang-14 tmux python3-pyte srecord python3-intelhex
          libcli11-dev nlohmann-json3-dev libmd-dev libsrecord-dev libboost-dev
          python3-jsonschema libsqlite3-dev chromium util-linux libtomlplusplus-dev libpq-dev binutils
          postgresql libsodium-dev libcpp-httplib-dev python3-websocket libssl-dev ser2net openssl
          vde2)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
fi
