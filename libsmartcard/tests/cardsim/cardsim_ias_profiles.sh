#!/bin/sh
# cardsim's IAS-ECC profiles on its line protocol: "ias 4 two" presents the
# second application's directory 5016 beside 5015, "ias 4" only 5015; the
# profile word is refused after a model without applications and when it is
# not "two" (usage error, exit 2).
# Usage: cardsim_ias_profiles.sh CARDSIM_PATH
set -u
cardsim=${1:?usage: cardsim_ias_profiles.sh CARDSIM_PATH}
failed=0
# The applet, then DF 5015 and DF 5016 by path from the MF: the three status
# words, one a line.
answers() {
  printf 'POWERON\nAPDU 00A4040C10A000000077010800070000FE00000100\nAPDU 00A4080C025015\nAPDU 00A4080C025016\nQUIT\n' |
    timeout 20 "$cardsim" iso7816 ias "$@" | sed -n '2,4p' | tr '\n' ' '
}
check() {
  if [ "$2" != "$3" ]; then
    echo "FAIL $1: got '$2', want '$3'"
    failed=1
  else
    echo "ok   $1"
  fi
}
check "ias 4 two: both directories" "$(answers 4 two)" "9000 9000 9000 "
check "ias 3 two: both directories" "$(answers 3 two)" "9000 9000 9000 "
check "ias 4: the first directory only" "$(answers 4)" "9000 9000 6A82 "
for args in "0 two" "5 two" "4 three" "4 two more"; do
  # shellcheck disable=SC2086
  timeout 20 "$cardsim" iso7816 ias $args </dev/null >/dev/null 2>&1
  check "ias $args refused" "$?" "2"
done
exit $failed
