#!/usr/bin/env bash
# The test command's summary: a CTest run in which a need is missing under
# SUITE_STRICT=1 fails, and passes as an allowed skip once the list has it.
#   summary_test.sh TESTSUPPORT-TESTS-PROGRAM
set -uo pipefail
prog=$1
here=$(cd "$(dirname "$0")" && pwd)
summary="$here/../../test-summary.py"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0

# One CTest tree holding the fixture test and one that passes.
cat >"$work/CTestTestfile.cmake" <<CT
add_test(NeedFixture.Deliberate "$prog" "--gtest_filter=NeedFixture.Deliberate")
set_tests_properties(NeedFixture.Deliberate PROPERTIES SKIP_REGULAR_EXPRESSION "\\\\[  SKIPPED \\\\]")
add_test(NeedProbes.ProgramsAndPaths "$prog" "--gtest_filter=NeedProbes.ProgramsAndPaths")
CT
: >"$work/empty.txt"
echo "NeedFixture.Deliberate   a test of the summary" >"$work/allowed.txt"

# run NAME NEED LIST EXPECTED-RC EXPECTED-LINE
run() {
  local name=$1 need=$2 list=$3 want_rc=$4 want_line=$5 rc
  (cd "$work" && rm -f junit.xml && SUITE_FIXTURE_NEED=$need SUITE_STRICT=1 SUITE_ALLOWED_SKIPS="$work/$list" \
     ctest --output-junit "$work/junit.xml" >"$work/$name.ctest" 2>&1)
  SUITE_ALLOWED_SKIPS="$work/$list" /usr/bin/python3 "$summary" fixture "$work/junit.xml" >"$work/$name.out" 2>&1
  rc=$?
  if [ "$rc" != "$want_rc" ] || ! grep -qxF "$want_line" "$work/$name.out"; then
    echo "FAIL $name: exit $rc (wanted $want_rc), wanted the line '$want_line'; summary said:"
    cat "$work/$name.out"
    status=1
  else
    echo "ok $name: $want_line"
  fi
}

run nothing-missing ""      empty.txt   0 "fixture: 2 passed, 0 failed, 0 skipped (0 allowed)"
run package-strict  package empty.txt   1 "fixture: 1 passed, 1 failed, 0 skipped (0 allowed)"
run package-allowed package allowed.txt 0 "fixture: 1 passed, 0 failed, 1 skipped (1 allowed)"
run cpu-not-listed  cpu     empty.txt   1 "fixture: 1 passed, 0 failed, 1 skipped (0 allowed)"
run cpu-listed      cpu     allowed.txt 0 "fixture: 1 passed, 0 failed, 1 skipped (1 allowed)"
# The failing need names its package among the failures' output.
direct=$(cd "$work" && SUITE_FIXTURE_NEED=package SUITE_STRICT=1 "$prog" --gtest_filter=NeedFixture.Deliberate 2>&1)
if ! grep -q "Debian package suite-fixture-frob" <<<"$direct"; then
  echo "FAIL: the failure does not name the package"
  status=1
fi
# A failure's own lines are printed under its name, so a log cut to the recap
# still shows why.
grep -q "^  -- NeedFixture.Deliberate:" "$work/package-strict.out" && grep -q "^     | .*suite-fixture-frob" "$work/package-strict.out" \
  || { echo "FAIL: the failure's lines are not printed"; cat "$work/package-strict.out"; status=1; }
# The skip's reason is printed with the test's name.
grep -q "NeedFixture.Deliberate: the CPU lacks the fixture's instruction set \[NOT ALLOWED\]" "$work/cpu-not-listed.out" \
  || { echo "FAIL: the skip's reason is not printed"; cat "$work/cpu-not-listed.out"; status=1; }
exit $status
