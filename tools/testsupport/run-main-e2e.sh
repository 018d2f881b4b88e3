#!/usr/bin/env bash
# run-main-e2e.sh [WORK_DIR]
# The run command end to end, after the release tree is built
# (tools/build.sh release): in a fresh home, tools/run-main.sh with a PDF
# (which makes the demonstration profile) on a virtual display; the test
# places a visible signature as a user does (xdotool: windows found by their
# titles, the area dragged on the page, the dialogs' default buttons taken
# with Return, the key file's password typed),
# then checks the signed file with independent tools (pdfsig: a valid
# signature; qpdf: its widget's rectangle is not empty and the file has no
# fault; pdfimages: the stamp's picture is stored at no more than 200 dpi of
# that rectangle, and the signed one-page file stays below 50 KB; pdftotext:
# the page shows the signer's name) and with the program's own verification
# (its PDF report says the signature verified as valid).
# Every wait has a timeout; a failure says which step, and a picture of the
# screen is kept in WORK_DIR (default build/release/run-main-e2e).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
release="$root/build/release"
work=${1:-$release/run-main-e2e}
program="$release/bin/morvelan_signer"
password=${MORVELAN_DEMO_PASSWORD:-demo-1234}
signer_name="Jan Demonstracyjny"  # the demonstration certificate's name (tools/make-demo-profile.sh)
step_timeout=${E2E_STEP_TIMEOUT:-60}
overall_timeout=${E2E_TIMEOUT:-600}

for tool in Xvfb xdotool import pdfsig pdfimages qpdf pdftotext gs openssl python3; do
  command -v "$tool" >/dev/null || { echo "run-main-e2e.sh: $tool is missing (tools/install-deps.sh)" >&2; exit 2; }
done
[ -x "$program" ] || { echo "run-main-e2e.sh: no $program; build the release tree first" >&2; exit 2; }

# The whole run under one deadline: the part below runs again as a child
# that is ended when the deadline passes.
if [ -z "${RUN_MAIN_E2E_CHILD:-}" ]; then
  rm -rf "$work"
  mkdir -p "$work"
  status=0
  RUN_MAIN_E2E_CHILD=1 timeout -k 10 "$overall_timeout" bash "$0" "$work" || status=$?
  if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    echo "run-main-e2e.sh: FAILED: the run took longer than $overall_timeout seconds (pictures in $work)" >&2
  fi
  exit "$status"
fi

log="$work/steps.log"
shots=0
pids=()
display_pid=""

cleanup() {
  for p in "${pids[@]}"; do
    kill "$p" 2>/dev/null || true
  done
  for p in "${pids[@]}"; do
    wait "$p" 2>/dev/null || true
  done
  if [ -n "$display_pid" ]; then
    kill "$display_pid" 2>/dev/null || true
    wait "$display_pid" 2>/dev/null || true
  fi
}
trap cleanup EXIT
trap 'exit 143' TERM INT

say() { echo "run-main-e2e.sh: $*" | tee -a "$log"; }

shoot() {
  shots=$((shots + 1))
  local file
  file=$(printf '%s/%02d-%s.png' "$work" "$shots" "$1")
  import -window root "$file" 2>/dev/null || true
  echo "$file"
}

fail() {
  local file
  file=$(shoot failure)
  echo "run-main-e2e.sh: FAILED: $* (picture of the screen: $file; log: $log)" >&2
  exit 1
}

# The id of a visible window whose whole title is TITLE (an extended regular
# expression) and that is none of the ids after it, waited for (WAIT
# seconds, default the step's timeout).
window() {
  local title=$1 id
  shift
  local limit=${WAIT:-$step_timeout}
  for _ in $(seq 1 $((limit * 5))); do
    for id in $(xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null || true); do
      case " $* " in
        *" $id "*) ;;
        *) echo "$id"; return 0 ;;
      esac
    done
    program_alive || fail "the program ended while the window \"$title\" was awaited (its output: $work/program.log)"
    sleep 0.2
  done
  fail "no window \"$title\" within $limit seconds"
}

# Waits until no visible window has the id given.
gone() {
  local id=$1 what=$2
  for _ in $(seq 1 $((step_timeout * 5))); do
    xdotool search --onlyvisible --name '.' 2>/dev/null | grep -qx "$id" || return 0
    sleep 0.2
  done
  fail "$what did not close within $step_timeout seconds"
}

current=""
program_alive() { [ -z "$current" ] || kill -0 "$current" 2>/dev/null; }

# WIDTH and HEIGHT of a window.
geometry() { eval "$(xdotool getwindowgeometry --shell "$1")"; }

# A click at a point of a window given as thousandths of its width and as
# pixels from its top (a positive Y) or from its bottom (a negative one).
click_at() {
  local id=$1 fx=$2 y=$3
  geometry "$id"
  [ "$y" -lt 0 ] && y=$((HEIGHT + y))
  xdotool mousemove --window "$id" $((WIDTH * fx / 1000)) "$y" click 1
}

# Keys to the window with the keyboard focus given to it first.
keys() {
  local id=$1
  shift
  xdotool windowfocus --sync "$id" 2>/dev/null || true
  xdotool key "$@"
}

# The key file's password into the PIN dialog, then its acceptance.
answer_pin() {
  local pin
  pin=$(window 'MORVELAN Signature' "$@")
  geometry "$pin"
  [ "$WIDTH" -lt 600 ] || fail "the window awaited as the PIN dialog is ${WIDTH}x$HEIGHT"
  xdotool mousemove --window "$pin" $((WIDTH * 60 / 100)) $((HEIGHT * 48 / 100)) click 1
  sleep 0.3
  xdotool type --delay 30 "$password"
  xdotool key Return
  gone "$pin" "the PIN dialog"
}

# ---------------------------------------------------------------- set-up

home="$work/home"
mkdir -p "$home" "$work/bin"
# The build's compiler cache stays the user's, not the fresh home's.
export CCACHE_DIR=${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/ccache}
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
# The desktop's opener stands in: what the program hands it is noted, no
# viewer starts.
printf '#!/bin/sh\necho "$@" >>"%s/opened.txt"\n' "$work" >"$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"
export PATH="$work/bin:$PATH"

# The document: one page with a line of text, made with ghostscript.
document="$work/document.pdf"
printf '%%!PS\n/Helvetica findfont 24 scalefont setfont 72 760 moveto (A document to sign) show showpage\n' >"$work/document.ps"
gs -q -dNOPAUSE -dBATCH -sDEVICE=pdfwrite -sOutputFile="$document" "$work/document.ps" ||
  fail "ghostscript made no document"
if pdftotext "$document" - | grep -q "$signer_name"; then
  fail "the unsigned document already names the signer"
fi

# The virtual display: the first free number from 90 on.
for n in $(seq 90 140); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
  Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  display_pid=$!
  export DISPLAY=":$n"
  for _ in $(seq 1 50); do
    xdotool getdisplaygeometry >/dev/null 2>&1 && break
    kill -0 "$display_pid" 2>/dev/null || break
    sleep 0.1
  done
  xdotool getdisplaygeometry >/dev/null 2>&1 && break
  kill "$display_pid" 2>/dev/null || true
  wait "$display_pid" 2>/dev/null || true
  display_pid=""
done
[ -n "$display_pid" ] || fail "no virtual display could be started"
export QT_QPA_PLATFORM=xcb
say "display $DISPLAY, home $HOME"

# ---------------------------------------------------------------- signing

say "run-main.sh with the document"
bash "$root/tools/run-main.sh" "$document" >"$work/program.log" 2>&1 &
current=$!
pids+=("$current")

# The first window may wait for run-main.sh's build of what is missing.
dialog=$(WAIT=600 window 'MORVELAN Signature')
sleep 1
shoot signing-dialog >/dev/null
grep -q "DEMONSTRATION profile" "$work/program.log" || fail "run-main.sh made no demonstration profile"
say "the signing dialog is open; Next"
keys "$dialog" alt+n

placement=$(window 'MORVELAN Signature - document\.pdf')
sleep 1
shoot placement >/dev/null
say "the placement window is open; the signature's area is dragged below the page's middle"
geometry "$placement"
cx=$((WIDTH / 2))
cy=$((HEIGHT / 2))
xdotool mousemove --window "$placement" $((cx - 80)) $((cy + 40)) mousedown 1 sleep 0.3 \
  mousemove --window "$placement" "$cx" $((cy + 70)) sleep 0.3 \
  mousemove --window "$placement" $((cx + 80)) $((cy + 100)) sleep 0.3 mouseup 1
sleep 0.5
shoot area >/dev/null
# Return: "OK" is the window's default button.
keys "$placement" Return
gone "$placement" "the placement window"

# The picture's options (logo and text), taken as offered: Return, "Ok"
# being the default button there too.
options=$(window 'MORVELAN Signature' "$dialog")
shoot picture-options >/dev/null
say "the picture's options are taken as offered"
keys "$options" Return
gone "$options" "the picture's options"

say "the key file's password"
answer_pin "$dialog"
# The results: the signed file replaces the document.
for _ in $(seq 1 $((step_timeout * 5))); do
  pdfsig "$document" 2>/dev/null | grep -q "Signature #1" && break
  program_alive || fail "the program ended before the signed file was written"
  sleep 0.2
done
sleep 1
shoot signed >/dev/null
pdfsig "$document" 2>/dev/null | grep -q "Signature #1" || fail "no signature in $document within $step_timeout seconds"
keys "$dialog" alt+c
for _ in $(seq 1 $((step_timeout * 5))); do
  program_alive || break
  sleep 0.2
done
program_alive && fail "the program did not end after Close"
wait "$current" || fail "run-main.sh ended with an error (its output: $work/program.log)"
current=""

# ---------------------------------------------------------------- oracles

say "pdfsig"
pdfsig "$document" >"$work/pdfsig.txt" 2>&1 || true
cat "$work/pdfsig.txt" >>"$log"
grep -q "Signature Validation: Signature is Valid" "$work/pdfsig.txt" || fail "pdfsig finds no valid signature"
grep -q "Common Name: $signer_name" "$work/pdfsig.txt" || fail "pdfsig names another signer"

say "the signature widget's rectangle"
qpdf --json "$document" >"$work/qpdf.json" 2>/dev/null || [ $? -eq 3 ] || fail "qpdf cannot read $document"
python3 - "$work/qpdf.json" "$work/widget.txt" <<'EOF' || fail "the signature's widget has no rectangle with an area"
import json, sys
doc = json.load(open(sys.argv[1]))
objects = doc.get("objects") or doc["qpdf"][1]

def value(key):
    obj = objects.get(key) or objects.get("obj:" + key) or {}
    return obj.get("value", obj) if isinstance(obj, dict) else obj

found = False
for key in objects:
    obj = value(key.replace("obj:", ""))
    if not isinstance(obj, dict) or "/Rect" not in obj:
        continue
    parent = value(obj["/Parent"]) if isinstance(obj.get("/Parent"), str) else {}
    if obj.get("/FT") != "/Sig" and parent.get("/FT") != "/Sig":
        continue
    x1, y1, x2, y2 = (float(v) for v in obj["/Rect"])
    print("signature widget", key, "rectangle", obj["/Rect"])
    if abs(x2 - x1) > 1 and abs(y2 - y1) > 1 and not found:
        found = True
        open(sys.argv[2], "w").write("%f %f\n" % (abs(x2 - x1), abs(y2 - y1)))
sys.exit(0 if found else 1)
EOF

say "qpdf --check"
qpdf --check "$document" >"$work/qpdf-check.txt" 2>&1 ||
  fail "qpdf --check finds faults in $document (see $work/qpdf-check.txt)"

say "the stamp's picture and the file's size"
size=$(stat -c %s "$document")
echo "signed file: $size bytes" >>"$log"
[ "$size" -lt 50000 ] || fail "the signed one-page file has $size bytes, not below 50000"
pdfimages -list "$document" >"$work/images.txt" 2>&1 || fail "pdfimages cannot list the pictures of $document"
cat "$work/images.txt" >>"$log"
# pdfimages: "page num type width height color comp bpc enc interp object ID
# x-ppi y-ppi size ratio", two header lines; every picture of the page is
# the stamp's.
python3 - "$work/widget.txt" "$work/images.txt" <<'EOF' || fail "the stamp's picture is above 200 dpi of its rectangle"
import math, sys
width_pt, height_pt = (float(v) for v in open(sys.argv[1]).read().split())
rows = [line.split() for line in open(sys.argv[2]).read().splitlines()[2:] if line.strip()]
if not rows:
    sys.exit("no picture in the signed file")
# Either side of the picture may lie along either side of the rectangle (a
# turned stamp).
longer = math.ceil(max(width_pt, height_pt) * 200 / 72) + 1
shorter = math.ceil(min(width_pt, height_pt) * 200 / 72) + 1
for row in rows:
    w, h, xppi, yppi = int(row[3]), int(row[4]), float(row[12]), float(row[13])
    print("picture %d x %d at %g x %g ppi in %g x %g pt" % (w, h, xppi, yppi, width_pt, height_pt))
    if max(w, h) > longer or min(w, h) > shorter or max(xppi, yppi) > 201:
        sys.exit(1)
EOF

say "the page shows the signer's name"
pdftotext -f 1 -l 1 "$document" "$work/page.txt"
grep -q "$signer_name" "$work/page.txt" || fail "the signed page does not show \"$signer_name\""

# ---------------------------------------------------------------- verification

say "the program's own verification"
QT_QPA_PLATFORM=xcb "$program" -d "$document" >"$work/verify.log" 2>&1 &
current=$!
pids+=("$current")
verify=$(window 'MORVELAN Signature')
sleep 1
shoot verify-dialog >/dev/null
keys "$verify" alt+v
answer_pin "$verify"
# "Create PDF report", sixth of the result page's tool buttons.
report="$work/report.pdf"
sleep 2
shoot verified >/dev/null
click_at "$verify" 826 100
save=$(window 'Save file')
keys "$save" ctrl+a
xdotool type --delay 20 "$report"
xdotool key Return
for _ in $(seq 1 $((step_timeout * 5))); do
  [ -s "$report" ] && break
  sleep 0.2
done
[ -s "$report" ] || fail "the verification wrote no report to $report"
sleep 1
pdftotext "$report" "$work/report.txt"
sed 's/ﬁ/fi/g' "$work/report.txt" | grep -q "^Signature verified as valid" ||
  fail "the verification report does not say the signature verified as valid (see $work/report.txt)"
keys "$verify" alt+c
for _ in $(seq 1 $((step_timeout * 5))); do
  program_alive || break
  sleep 0.2
done
program_alive && fail "the verifying program did not end after Close"
current=""
say "PASSED: signed with a visible signature and verified ($document)"
