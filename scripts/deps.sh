#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need.
# Quick when everything is there: apt-get runs only for what is missing.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config python3 clang-format git lld
  libgtest-dev libgmock-dev libbenchmark-dev
  libicu-dev libmimalloc-dev libboost-dev libsqlite3-dev libcurl4-openssl-dev openssl nginx-light
  libldap-dev slapd python3-aiosmtpd
  python3-fonttools fonts-urw-base35 unicode-data python3-pdfminer libgs10-common
  qtbase5-dev qttools5-dev-tools qttranslations5-l10n nodejs rsync
  iproute2 pure-ftpd python3-pyftpdlib
  xvfb xauth xdotool x11-apps netpbm
  libssh2-1-dev openssh-server openssh-client python3-paramiko
  python3-lxml
  clang libexpat1-dev
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "missing packages: ${missing[*]} (run as root to install them)" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
  # The tests start their own server instances on loopback; the packages' own services are not needed.
  for service in slapd nginx pure-ftpd; do
    if [[ " ${missing[*]} " == *" ${service}"* ]]; then
      service "$service" stop >/dev/null 2>&1 || true
    fi
  done
fi
