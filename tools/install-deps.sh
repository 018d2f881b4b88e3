#!/usr/bin/env bash
# Installs the Debian packages the whole suite needs; does nothing when all are present.
set -euo pipefail
PACKAGES=(
  cmake ninja-build ccache pkg-config g++ clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  qtbase5-dev qtbase5-dev-tools libqt5svg5-dev qttools5-dev qttools5-dev-tools qttranslations5-l10n
  libxml2-dev libxslt1-dev libcurl4-openssl-dev libssl-dev libldap-dev
  libzip-dev zipcmp zipmerge ziptool gsoap libgsoap-dev libcpptoml-dev libinih-dev
  zlib1g-dev libpcsclite-dev libtomcrypt-dev libboost-dev python3-pykcs11 tinyproxy
  openssl ca-certificates python3 python3-cryptography python3-cryptography-vectors python3-asn1crypto python3-lxml ldap-utils
  locales libnss3-dev libxml2-utils xmlsec1 wget xsltproc libxmlsec1-dev softhsm2 opensc faketime gnutls-bin testssl.sh iproute2 libp11-kit-dev sqlite3 slapd vsftpd
  qpdf libqpdf-dev mupdf-tools python3-pikepdf ghostscript poppler-utils libnss3-tools
  p11-kit-modules p11-kit libengine-pkcs11-openssl libgnutls28-dev
  pcscd vsmartcard-vpcd python3-virtualsmartcard python3-pycryptodome pcsc-tools python3-pyscard valgrind
  xxd strace
  xvfb openbox xauth x11-utils libxtst6 fonts-dejavu fonts-liberation2 imagemagick xdotool
  xdg-utils file shared-mime-info
  binutils lld
  libssl3
)
missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update
apt-get install -y --no-install-recommends "${missing[@]}"
