#!/usr/bin/env bash
# Runs one GUI test program on an X server of its own (Xvfb through xvfb-run),
# with its own home, temporary and XDG folders, so that settings, profiles and
# Qt's caches of one test never reach another or the user's. Without xvfb-run
# the program runs without a display and its tests report the missing need
# (a failure under CI=true).
set -u
scratch=$(mktemp -d "${TMPDIR:-/tmp}/guitest.XXXXXXXX") || exit 1
trap 'rm -rf "$scratch"' EXIT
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
if command -v xvfb-run >/dev/null 2>&1; then
  xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
else
  unset DISPLAY
  "$@"
fi
