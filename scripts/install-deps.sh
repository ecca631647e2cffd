#!/usr/bin/env bash
# Installs the Debian packages the build needs, only when some are missing.
set -euo pipefail
# One package a line, so that additions merge cleanly.
packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev clang-format ccache
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libjpeg62-turbo-dev
  fonts-dejavu-core
  libfreetype-dev
  libfontconfig-dev
  fonts-liberation2
  ghostscript
  libcairo2-dev
  pkg-config
  libxml2-dev
  libxml2-utils
  snmpd
  snmp
  libsnmp-dev
  python3-crcmod
  libcurl4-openssl-dev
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -ne 0 ] && sudo=sudo
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
