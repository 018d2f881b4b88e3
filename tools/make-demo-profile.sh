#!/usr/bin/env bash
# make-demo-profile.sh BIN_DIR DEMO_DIR
# The run command's first-run step (tools/run-main.sh): when the user ($HOME)
# has no signing profile yet, or the demonstration profile of an earlier run
# lost its key file, makes the DEMONSTRATION profile: a test CA and a key
# file made on the spot with openssl under DEMO_DIR, for trying the program
# out only. The test CA becomes a trust point of that profile alone (through
# BIN_DIR/morvelan_trustroot, in the profile's key-file configuration
# record, never in a system store), so that the user's first verification of
# what they signed is green. The key file's password is the setting
# MORVELAN_DEMO_PASSWORD (default demo-1234), printed: it is a throw-away
# test key.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:?usage: make-demo-profile.sh BIN_DIR DEMO_DIR}
demo=${2:?usage: make-demo-profile.sh BIN_DIR DEMO_DIR}
demo_name="PROFIL_DEMONSTRACYJNY"
demo_pass=${MORVELAN_DEMO_PASSWORD:-demo-1234}

user_store="$HOME/.davuzudezprofiles.conf"
user_settings="$HOME/.davuzudez.conf"
# The system profile store (a setting, MORVELAN_SYSTEM_PROFILES, for a tree
# whose system folders lie elsewhere).
if [ -n "${MORVELAN_SYSTEM_PROFILES:-}" ]; then
  system_store=$MORVELAN_SYSTEM_PROFILES
else
  # As the program looks for it: under the prefix, beside the program, then
  # in the system folder.
  system_store=/opt/morvelan_signer/etc/davuzudezprofiles.conf
  if [ ! -e "$system_store" ] && [ -e "$bin/../etc/davuzudezprofiles.conf" ]; then
    system_store="$bin/../etc/davuzudezprofiles.conf"
  elif [ ! -e "$system_store" ] && [ -e /etc/morvelan_signer/davuzudezprofiles.conf ]; then
    system_store=/etc/morvelan_signer/davuzudezprofiles.conf
  fi
fi

# True when the store FILE holds a profile (every profile has its type).
holds_profile() { [ -f "$1" ] && grep -q '^\\[^\\]*\\TYPE\[l\] = ' "$1"; }

# The test CA's one CRL (it has no CRL service), for a complete
# verification; run in the demonstration folder.
make_crl() {
  printf '[ca]\ndefault_ca = demo\n[demo]\ndatabase = index.txt\ncrlnumber = crlnumber\ndefault_md = sha256\ndefault_crl_days = 365\n' >crl.cnf
  : >index.txt
  echo 01 >crlnumber
  openssl ca -config crl.cnf -gencrl -keyfile ca.key -cert ca.crt -out ca.crl 2>/dev/null
  rm -f crl.cnf index.txt* crlnumber*
}

# The demonstration CA becomes a trust point of this profile alone (in its
# key file's configuration record, never in a system store), with its CRL in
# the profile's database, so that what the user signs with it verifies; its
# name says it is a demonstration CA.
trust_demo_ca() {
  if ! printf '%s\n' "$demo_pass" |
    "$bin/morvelan_trustroot" "$user_store" "$demo_name" "$demo/ca.crt" "$demo/ca.crl"; then
    echo "make-demo-profile.sh: the demonstration CA could not be trusted in $demo_name" >&2
    exit 1
  fi
  echo "make-demo-profile.sh:   the DEMONSTRATION CA \"Demonstracyjne CA (test)\" is trusted in $demo_name only"
}

# The demonstration profile of an earlier run whose key file is gone (the
# build tree was removed) is made anew.
stale_demo=false
if holds_profile "$user_store" && grep -q "^\\\\$demo_name\\\\TYPE" "$user_store" && [ ! -f "$demo/user.p12" ]; then
  stale_demo=true
fi

# A demonstration profile made before its CA was trusted (no CRL beside its
# key): its CA gets the CRL and is trusted now.
if ! $stale_demo && holds_profile "$user_store" && grep -q "^\\\\$demo_name\\\\TYPE" "$user_store" &&
  [ -f "$demo/user.p12" ] && [ -f "$demo/ca.key" ] && [ ! -f "$demo/ca.crl" ]; then
  (cd "$demo" && make_crl)
  trust_demo_ca
fi

if $stale_demo || { ! holds_profile "$user_store" && ! holds_profile "$system_store"; }; then
  echo "make-demo-profile.sh: no signing profile yet: making the DEMONSTRATION profile $demo_name"
  echo "make-demo-profile.sh:   a test CA and a signing key made just now under $demo (not a real certificate)"
  rm -rf "$demo"
  mkdir -p "$demo"
  (
    cd "$demo"
    openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -subj "/CN=Demonstracyjne CA (test)" -days 365 \
      -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign -out ca.crt 2>/dev/null
    printf 'keyUsage=critical,digitalSignature,nonRepudiation\nbasicConstraints=CA:FALSE\n' >user.cnf
    openssl req -new -newkey rsa:2048 -nodes -keyout user.key \
      -subj "/CN=Jan Demonstracyjny/GN=Jan/SN=Demonstracyjny" -out user.csr 2>/dev/null
    openssl x509 -req -in user.csr -CA ca.crt -CAkey ca.key -CAcreateserial -days 365 -extfile user.cnf \
      -out user.pem 2>/dev/null
    openssl pkcs12 -export -legacy -in user.pem -inkey user.key -certfile ca.crt -name "$demo_name" \
      -passout "pass:$demo_pass" -out user.p12
    make_crl
    rm -f user.csr user.cnf ca.srl
  )
  # The program's profile store: one key-file profile with a database of
  # the suite's own beside the key.
  {
    printf '\\%s\\DB[s] = "%s"\n' "$demo_name" "$demo/db"
    printf '\\%s\\DBTYPE[s] = "morvelan"\n' "$demo_name"
    printf '\\%s\\EXTKEYUSAGES\\ LOGOWANIE KARTY INTELIGENTNEJ[s] = "1.3.6.1.4.1.311.20.2.2"\n' "$demo_name"
    printf '\\%s\\EXTKEYUSAGES\\PODPISYWANIE KODU APLIKACJI[s] = "1.3.6.1.5.5.7.3.3"\n' "$demo_name"
    printf '\\%s\\EXTKEYUSAGES\\PODPISYWANIE ODPOWIEDZI OCSP[s] = "1.3.6.1.5.5.7.3.9"\n' "$demo_name"
    printf '\\%s\\EXTKEYUSAGES\\PODPISYWANIE ZNACZNIKóW CZASU[s] = "1.3.6.1.5.5.7.3.8"\n' "$demo_name"
    printf '\\%s\\EXTKEYUSAGES\\UWIERZYTELNIENIE KLIENTA SSL/TLS[s] = "1.3.6.1.5.5.7.3.2"\n' "$demo_name"
    printf '\\%s\\EXTKEYUSAGES\\UWIERZYTELNIENIE SERWERA SSL/TLS[s] = "1.3.6.1.5.5.7.3.1"\n' "$demo_name"
    printf '\\%s\\EXTKEYUSAGES\\ZABEZPIECZANIE POCZTY ELEKTRONICZNEJ (S/MIME)[s] = "1.3.6.1.5.5.7.3.4"\n' "$demo_name"
    printf '\\%s\\IGNORESFTFILE[l] = 0\n' "$demo_name"
    printf '\\%s\\PKCS12FILE[s] = "%s"\n' "$demo_name" "$demo/user.p12"
    printf '\\%s\\PROXY\\HTTP\\USESYSTEMSETTINGS[l] = 0\n' "$demo_name"
    printf '\\%s\\ROOTSEMPTYPASSWORD[l] = 0\n' "$demo_name"
    printf '\\%s\\TYPE[l] = 1\n' "$demo_name"
  } >"$user_store"
  chmod 600 "$user_store"
  trust_demo_ca
  touch "$user_settings"
  sed -i -e '/^\\GUISIGPROFILE\[s\] = /d' -e '/^\\SETTINGS\\TIMESTAMP\[l\] = /d' \
    -e '/^\\SETTINGS\\GUICHECKSGNCERT\[l\] = /d' "$user_settings"
  printf '\\GUISIGPROFILE[s] = "%s"\n' "$demo_name" >>"$user_settings"
  # The demonstration signs without a time-stamp service, and its test CA is
  # in no trusted list (only in the profile's own trust points): basic
  # signatures, no check of the signing certificate before signing (both are
  # settings the user can change).
  printf '\\SETTINGS\\TIMESTAMP[l] = 4\n\\SETTINGS\\GUICHECKSGNCERT[l] = 0\n' >>"$user_settings"
  # A new settings file records the program's version, so that its start-up
  # upgrade (which sets time-stamped forms) leaves these values alone.
  if ! grep -q '^\\SETTINGS\\GUILASTCONFIGUPDATE\[s\] = ' "$user_settings"; then
    version=$(sed -n 's/^const char kConfigVersion\[\] = "\(.*\)";$/\1/p' "$root/src/qtgui/mainwindow/ConfManager.cpp")
    printf '\\SETTINGS\\GUILASTCONFIGUPDATE[s] = "%s"\n' "$version" >>"$user_settings"
  fi
  chmod 600 "$user_settings"
  echo "make-demo-profile.sh:   profile store $user_store, key file $demo/user.p12, its password: $demo_pass"
fi
# While the demonstration profile is the default one the settings take it
# without the profile choice. The program stores that switch by leaving its
# key out, which reads back as "ask" (the profile store also gains the
# qualified profile's keep-session node), so it is set before every start.
if [ -f "$user_settings" ] && grep -q "^\\\\GUISIGPROFILE\\[s\\] = \"$demo_name\"" "$user_settings"; then
  sed -i -e '/^\\SETTINGS\\NODEFAULTPROFILE\[l\] = /d' "$user_settings"
  printf '\\SETTINGS\\NODEFAULTPROFILE[l] = 0\n' >>"$user_settings"
fi

