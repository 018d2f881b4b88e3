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
# build/release/demo, for trying the program out only; the test CA is a
# trust point of that profile alone, so that its signatures verify.
# Benchmarks: tools/run-bench.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
release="$root/build/release"
program="$release/bin/morvelan_signer"
shot="$release/morvelan_signer.png"
demo="$release/demo"

bash "$root/tools/install-deps.sh"

# The release tree with the same cache values as `tools/build.sh release`
# (the benchmarks share it); here only what the program needs: the program,
# its page renderer (a dependency of its target) and the companion programs
# its buttons start, all in the tree laid out as installed (bin/, data/),
# where the program finds them beside itself. The project takes ccache itself
# when it is installed.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-true}
cmake -S "$root" -B "$release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSUITE_SANITIZE=OFF -DSUITE_TESTS=OFF \
  -DSUITE_BENCH=ON >/dev/null
cmake --build "$release" -j "${SUITE_JOBS:-$(nproc)}" --target morvelan_signer --target pdftopng \
  --target morvelan_rezede --target morvelan_activator --target morvelan_tolvoconfiguration --target morvelan_trustroot

# ---------------------------------------------------------------- profile

# The demonstration profile when the user has none (tools/make-demo-profile.sh).
bash "$root/tools/make-demo-profile.sh" "$release/bin" "$demo"

# The program reads the system profile store at every start, from its
# installation's etc/ (under the prefix, else beside the program), else from
# /etc/morvelan_signer; an installation brings it, here an empty one in the
# tree stands in, so that nothing outside the tree is needed.
store="$release/etc/davuzudezprofiles.conf"
if [ ! -e /opt/morvelan_signer/etc/davuzudezprofiles.conf ] && [ ! -e /etc/morvelan_signer/davuzudezprofiles.conf ] &&
  [ ! -e "$store" ]; then
  mkdir -p "$release/etc"
  : >"$store"
  echo "run-main.sh: made the empty system profile store $store"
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
