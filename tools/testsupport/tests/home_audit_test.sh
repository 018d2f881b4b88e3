#!/usr/bin/env bash
# The home audit (tools/testsupport/home-audit.cmake) on a home and a tree of
# its own per case: the note taken at the start of a run, something done in
# the home, then the check, which must fail exactly where the programs' files
# or new entries appeared.
# home_audit_test.sh CMAKE SCRIPT
set -uo pipefail
cmake=$1
script=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

# name | what is done in the home | expected: pass or the check's text
cases=(
  "nothing written|true|pass"
  "another file of the user changed|echo more >> .bash_history|pass"
  "a new file|echo x > stray.txt|new in .*: stray.txt"
  "a new hidden folder|mkdir .KARVEN|new in .*: .KARVEN"
  "a program's log written again|echo line > MVLogs.txt|written in .*: MVLogs.txt"
  "a program's log removed and made again|rm MVLogs.txt; touch MVLogs.txt|written in .*: MVLogs.txt"
)

for row in "${cases[@]}"; do
  IFS='|' read -r name action expected <<<"$row"
  home="$scratch/$name/home"
  tree="$scratch/$name/tree"
  mkdir -p "$home" "$tree"
  echo history > "$home/.bash_history"
  echo old > "$home/MVLogs.txt"
  # Long before the run, so that a write during it is seen by its time.
  touch -d '2001-01-01 00:00:00' "$home/MVLogs.txt"
  env -u SUITE_REAL_HOME -u SUITE_HOME_AUDIT HOME="$home" "$cmake" -DTREE="$tree" -DMODE=start -P "$script" \
    || { echo "FAILED $name: the start failed"; failures=$((failures + 1)); continue; }
  (cd "$home" && eval "$action")
  # CMake wraps its message lines: one line, single spaces.
  out=$("$cmake" -DTREE="$tree" -DREAL="$home" -DMODE=check -P "$script" 2>&1)
  rc=$?
  out=$(tr -s "\n " "  " <<<"$out")
  if [ "$expected" = pass ]; then
    [ $rc -eq 0 ] || { echo "FAILED $name: the check failed: $out"; failures=$((failures + 1)); }
  elif [ $rc -eq 0 ]; then
    echo "FAILED $name: the check passed: $out"
    failures=$((failures + 1))
  elif ! grep -Eq "$expected" <<<"$out"; then
    echo "FAILED $name: the check does not say \"$expected\": $out"
    failures=$((failures + 1))
  fi
done

# The tests' home is the tree's: the start points HOME there and keeps the
# real one.
tree="$scratch/start/tree"
mkdir -p "$tree"
printf 'set(TREE [==[%s]==])\nset(MODE start)\ninclude([==[%s]==])\nmessage("HOME=$ENV{HOME} REAL=$ENV{SUITE_REAL_HOME}")\n' \
  "$tree" "$script" > "$scratch/start.cmake"
out=$(env -u SUITE_REAL_HOME -u SUITE_HOME_AUDIT HOME="$scratch" "$cmake" -P "$scratch/start.cmake" 2>&1)
[ "$out" = "HOME=$tree/home REAL=$scratch" ] || { echo "FAILED start: $out"; failures=$((failures + 1)); }
[ -d "$tree/home" ] || { echo "FAILED start: no $tree/home"; failures=$((failures + 1)); }

[ $failures -eq 0 ] && echo "home audit: every case as expected"
exit $((failures > 0))
