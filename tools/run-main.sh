#!/usr/bin/env bash
# Installs what is missing, builds the optimised tree (build/release) and
# starts the signing program with the arguments given:
#   run-main.sh                the main window
#   run-main.sh FILE...        the signing dialog listing the files
#   run-main.sh -p|-t FILE...  the add-signature or time-stamp dialog
# Without an X display the program runs under xvfb-run; once its first
# window is mapped a picture of the screen is saved to
# build/release/morvelan_signer.png and the program is ended.
# When the user has no signing profile yet, a demonstration one is made
# first: a test CA and a key file made on the spot with openssl under
# build/release/demo, for trying the program out only.
# Benchmarks: tools/run-bench.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
release="$root/build/release"
program="$release/bin/morvelan_signer"
shot="$release/morvelan_signer.png"
demo="$release/demo"
demo_name="PROFIL_DEMONSTRACYJNY"
# The demonstration key file's password (a setting; printed, as the key is
# a throw-away test key).
demo_pass=${MORVELAN_DEMO_PASSWORD:-demo-1234}

bash "$root/tools/install-deps.sh"

# The release tree with the same cache values as `tools/build.sh release`
# (the benchmarks share it); only the program is built here. The project
# takes ccache itself when it is installed.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-true}
cmake -S "$root" -B "$release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSUITE_SANITIZE=OFF -DSUITE_TESTS=OFF \
  -DSUITE_BENCH=ON >/dev/null
cmake --build "$release" -j "${SUITE_JOBS:-$(nproc)}" --target morvelan_signer

# ---------------------------------------------------------------- profile

user_store="$HOME/.davuzudezprofiles.conf"
user_settings="$HOME/.davuzudez.conf"
system_store=/opt/morvelan_signer/etc/davuzudezprofiles.conf
[ -e "$system_store" ] || [ ! -e /etc/morvelan_signer/davuzudezprofiles.conf ] ||
  system_store=/etc/morvelan_signer/davuzudezprofiles.conf

# True when the store FILE holds a profile (every profile has its type).
holds_profile() { [ -f "$1" ] && grep -q '^\\[^\\]*\\TYPE\[l\] = ' "$1"; }

# The demonstration profile of an earlier run whose key file is gone (the
# build tree was removed) is made anew.
stale_demo=false
if holds_profile "$user_store" && grep -q "^\\\\$demo_name\\\\TYPE" "$user_store" && [ ! -f "$demo/user.p12" ]; then
  stale_demo=true
fi

if $stale_demo || { ! holds_profile "$user_store" && ! holds_profile "$system_store"; }; then
  echo "run-main.sh: no signing profile yet: making the DEMONSTRATION profile $demo_name"
  echo "run-main.sh:   a test CA and a signing key made just now under $demo (not a real certificate)"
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
  touch "$user_settings"
  sed -i -e '/^\\GUISIGPROFILE\[s\] = /d' -e '/^\\SETTINGS\\TIMESTAMP\[l\] = /d' \
    -e '/^\\SETTINGS\\GUICHECKSGNCERT\[l\] = /d' "$user_settings"
  printf '\\GUISIGPROFILE[s] = "%s"\n' "$demo_name" >>"$user_settings"
  # The demonstration signs without a time-stamp service, and its test CA is
  # in no trusted list: basic signatures, no check of the signing
  # certificate before signing (both are settings the user can change).
  printf '\\SETTINGS\\TIMESTAMP[l] = 4\n\\SETTINGS\\GUICHECKSGNCERT[l] = 0\n' >>"$user_settings"
  # A new settings file records the program's version, so that its start-up
  # upgrade (which sets time-stamped forms) leaves these values alone.
  if ! grep -q '^\\SETTINGS\\GUILASTCONFIGUPDATE\[s\] = ' "$user_settings"; then
    version=$(sed -n 's/^const char kConfigVersion\[\] = "\(.*\)";$/\1/p' "$root/src/qtgui/mainwindow/ConfManager.cpp")
    printf '\\SETTINGS\\GUILASTCONFIGUPDATE[s] = "%s"\n' "$version" >>"$user_settings"
  fi
  chmod 600 "$user_settings"
  echo "run-main.sh:   profile store $user_store, key file $demo/user.p12, its password: $demo_pass"
fi
# While the demonstration profile is the default one the settings take it
# without the profile choice. The program stores that switch by leaving its
# key out, which reads back as "ask" (the profile store also gains the
# qualified profile's keep-session node), so it is set before every start.
if [ -f "$user_settings" ] && grep -q "^\\\\GUISIGPROFILE\\[s\\] = \"$demo_name\"" "$user_settings"; then
  sed -i -e '/^\\SETTINGS\\NODEFAULTPROFILE\[l\] = /d' "$user_settings"
  printf '\\SETTINGS\\NODEFAULTPROFILE[l] = 0\n' >>"$user_settings"
fi

# The program reads the system profile store at every start; an installation
# brings it, here an empty one stands in.
if [ ! -e /opt/morvelan_signer/etc/davuzudezprofiles.conf ] && [ ! -e /etc/morvelan_signer/davuzudezprofiles.conf ]; then
  if mkdir -p /opt/morvelan_signer/etc 2>/dev/null && : >/opt/morvelan_signer/etc/davuzudezprofiles.conf 2>/dev/null; then
    echo "run-main.sh: made the empty system profile store /opt/morvelan_signer/etc/davuzudezprofiles.conf"
  else
    echo "run-main.sh: the system profile store /opt/morvelan_signer/etc/davuzudezprofiles.conf is missing" \
      "and cannot be made (run as root once)" >&2
    exit 1
  fi
fi

# ---------------------------------------------------------------- start

if [ -n "${DISPLAY:-}" ]; then
  exec "$program" "$@"
fi

# No display: the program on a virtual one, a picture of its first window,
# then its end. The part below runs inside xvfb-run.
rm -f "$shot"
export RUN_MAIN_PROGRAM="$program" RUN_MAIN_SHOT="$shot"
export QT_QPA_PLATFORM=xcb
status=0
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  set -u
  "$RUN_MAIN_PROGRAM" "$@" &
  pid=$!
  # The first window is there when a top-level window of the program is
  # viewable; the picture waits a moment longer for its painting.
  mapped=false
  for _ in $(seq 1 600); do
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid"
      rc=$?
      [ "$rc" -eq 0 ] && exit 3
      echo "run-main.sh: morvelan_signer ended with code $rc before it showed a window" >&2
      exit "$rc"
    fi
    for id in $(xwininfo -root -children 2>/dev/null | sed -n "s/^ *\(0x[0-9a-f]*\) .*/\1/p"); do
      if xwininfo -id "$id" 2>/dev/null | grep -q "Map State: IsViewable"; then
        mapped=true
        break
      fi
    done
    $mapped && break
    sleep 0.1
  done
  if ! $mapped; then
    echo "run-main.sh: morvelan_signer showed no window within 60 seconds" >&2
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    exit 4
  fi
  sleep 2
  import -window root "$RUN_MAIN_SHOT"
  shot_rc=$?
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  exit $shot_rc
' run-main "$@" || status=$?
if [ "$status" -eq 3 ]; then
  # The program ended by itself with code 0 and showed nothing (an
  # operation without a window yet).
  echo "run-main.sh: nothing to show for these arguments; no picture taken"
  exit 0
fi
if [ "$status" -ne 0 ] || [ ! -s "$shot" ]; then
  echo "run-main.sh: no picture of morvelan_signer (status $status)" >&2
  exit 1
fi
echo "run-main.sh: picture of the first window of morvelan_signer saved to $shot"
