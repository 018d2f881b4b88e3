#!/usr/bin/env bash
# Runs one GUI test program on an X server of its own (Xvfb),
# with its own home, temporary and XDG folders, so that settings, profiles and
# Qt's caches of one test never reach another or the user's. Without Xvfb
# the program runs without a display and its tests report the missing need
# (a failure under CI=true). GUI_TEST_SCREEN sets the screen's size and depth
# (default 1280x1024x24), for tests that need a low desktop. GUI_TEST_WM=openbox
# runs openbox (with the system's configuration) on that server first, so
# that windows get the frame and title bar a user sees; the test checks that
# a window manager runs (without openbox the program runs without one).
set -u
screen=${GUI_TEST_SCREEN:-1280x1024x24}
case "$screen" in
  [0-9]*x[0-9]*x[0-9]*) ;;
  *) echo "gui-test.sh: GUI_TEST_SCREEN must be WIDTHxHEIGHTxDEPTH" >&2; exit 2 ;;
esac
scratch=$(mktemp -d "${TMPDIR:-/tmp}/guitest.XXXXXXXX") || exit 1
xvfb=
wm=
trap '[ -n "$wm" ] && kill "$wm" 2>/dev/null; [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null; rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home" "$scratch/tmp" "$scratch/config" "$scratch/data" "$scratch/cache" "$scratch/runtime"
chmod 700 "$scratch/runtime"
export HOME="$scratch/home" TMPDIR="$scratch/tmp"
export XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data" XDG_CACHE_HOME="$scratch/cache"
export XDG_RUNTIME_DIR="$scratch/runtime"
# Real X11 windows, never the offscreen platform.
export QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY
# No session bus and no OpenGL integration: the tests need neither, and the
# system libraries behind them keep allocations to the end of the process,
# which the leak checker of the sanitizer build would report as the test's.
export DBUS_SESSION_BUS_ADDRESS=disabled: QT_XCB_GL_INTEGRATION=none
# The leak checker of the sanitizer build follows the dynamic TLS of loaded
# libraries through __tls_get_addr; in a GUI process (plugins and modules
# loaded and unloaded) its record of the main thread's dynamic TLS can hold a
# stale block at exit, and the check then crashes ("Tracer caught signal
# 11") after the tests passed. Without that tracking the check still scans
# every thread's stack, static TLS and the heap.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}intercept_tls_get_addr=0"
if command -v Xvfb >/dev/null 2>&1; then
  # The server picks a free display itself (-displayfd) and reports its number:
  # many tests start at once, and choosing a number from the lock files first
  # (xvfb-run -a) races, so that a test may reach another test's server. Local
  # clients only, no TCP.
  Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$scratch/display" >"$scratch/xvfb.log" 2>&1 &
  xvfb=$!
  for _ in $(seq 1 200); do
    [ -s "$scratch/display" ] && break
    kill -0 "$xvfb" 2>/dev/null || break
    sleep 0.05
  done
  if [ ! -s "$scratch/display" ]; then
    echo "gui-test.sh: Xvfb did not start:" >&2
    cat "$scratch/xvfb.log" >&2
    kill "$xvfb" 2>/dev/null
    exit 1
  fi
  export DISPLAY=":$(tr -d '[:space:]' <"$scratch/display")"
  case "${GUI_TEST_WM:-}" in
    '') ;;
    openbox)
      if command -v openbox >/dev/null 2>&1; then
        openbox --sm-disable >"$scratch/wm.log" 2>&1 &
        wm=$!
        # Managing once it has named itself and its work area on the root
        # window (EWMH; the work area comes last); within a minute, as it
        # may take a while on a loaded machine.
        for _ in $(seq 1 1200); do
          xprop -root _NET_SUPPORTING_WM_CHECK _NET_WORKAREA 2>/dev/null | grep -q '_NET_WORKAREA(CARDINAL)' && break
          kill -0 "$wm" 2>/dev/null || break
          sleep 0.05
        done
      fi ;;
    *) echo "gui-test.sh: GUI_TEST_WM must be openbox" >&2; exit 2 ;;
  esac
  "$@"
  rc=$?
  if [ -n "$wm" ]; then
    kill "$wm" 2>/dev/null
    wait "$wm" 2>/dev/null
    wm=
  fi
  kill "$xvfb" 2>/dev/null
  wait "$xvfb" 2>/dev/null
  xvfb=
  exit $rc
else
  unset DISPLAY
  "$@"
fi
