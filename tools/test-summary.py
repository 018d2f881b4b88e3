#!/usr/bin/python3
"""Sums up one CTest run from its JUnit file.

    test-summary.py TREE JUNIT-XML

Prints every skipped test with the reasons its output gives, then the closing
line "TREE: N passed, F failed, S skipped (A allowed)". Exits non-zero when a
test failed or skipped without a line of the allowed list (SUITE_ALLOWED_SKIPS,
default tools/ci-allowed-skips.txt) matching its name.
"""
import fnmatch
import os
import re
import sys
import xml.etree.ElementTree as ET

SKIP_MESSAGES = ("SKIP_REGULAR_EXPRESSION_MATCHED", "SKIP_RETURN_CODE")


def allowed_list(path):
    rows = []
    try:
        with open(path, encoding="utf-8") as f:
            for line in f:
                line = line.strip()
                if not line or line.startswith("#"):
                    continue
                parts = line.split(None, 1)
                rows.append((parts[0], parts[1] if len(parts) > 1 else ""))
    except FileNotFoundError:
        pass
    return rows


def skip_reasons(output):
    """The texts GoogleTest prints after "file:line: Skipped", one per skip."""
    reasons = []
    lines = output.splitlines()
    i = 0
    while i < len(lines):
        if re.search(r":\d+: Skipped$", lines[i]) or lines[i] == "unknown file: Skipped":
            text = []
            i += 1
            while i < len(lines) and not lines[i].startswith("[  SKIPPED ]") and not lines[i].startswith("["):
                text.append(lines[i])
                i += 1
            reason = " ".join(t.strip() for t in text if t.strip()) or "(no reason given)"
            if reason not in reasons:
                reasons.append(reason)
            continue
        i += 1
    # A program that skips by its exit code says why on its own line.
    for line in lines:
        m = re.match(r"^(?:SKIP|skip(?:ped)?): (.+)$", line)
        if m and m.group(1) not in reasons:
            reasons.append(m.group(1))
    return reasons


def failure_lines(output, limit=40):
    """What a failed test printed about its failure, for the recap: each
    GoogleTest failure block, else the output's last lines."""
    lines = output.splitlines()
    keep = set()
    for i, line in enumerate(lines):
        if re.search(r"(: Failure$|^\[  FAILED  \] .*\(\d+ ms\)$|runtime error:|ERROR: AddressSanitizer)", line):
            keep.update(range(i, min(i + 10, len(lines))))
    picked = [lines[i] for i in sorted(keep)] or lines[-15:]
    return picked[:limit]


def main():
    if len(sys.argv) != 3:
        print("usage: test-summary.py TREE JUNIT-XML", file=sys.stderr)
        return 2
    tree, junit = sys.argv[1], sys.argv[2]
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    allowed = allowed_list(os.environ.get("SUITE_ALLOWED_SKIPS", os.path.join(root, "tools", "ci-allowed-skips.txt")))
    try:
        suite = ET.parse(junit).getroot()
    except (OSError, ET.ParseError) as e:
        print(f"{tree}: the CTest results cannot be read: {e}")
        print(f"{tree}: 0 passed, 1 failed, 0 skipped (0 allowed)")
        return 1
    passed = failed = skipped = allowed_n = 0
    failures, skips = [], []
    for case in suite.iter("testcase"):
        name = case.get("name", "?")
        status = case.get("status", "")
        out_el = case.find("system-out")
        output = out_el.text if out_el is not None and out_el.text else ""
        sk = case.find("skipped")
        if status == "run":
            passed += 1
        elif status == "notrun" and sk is not None and sk.get("message", "").startswith(SKIP_MESSAGES):
            skipped += 1
            why = next((r for p, r in allowed if fnmatch.fnmatchcase(name, p)), None)
            if why is not None:
                allowed_n += 1
            skips.append((name, skip_reasons(output), why))
        else:
            failed += 1
            detail = sk.get("message", "") if sk is not None else status
            failures.append((name, detail, failure_lines(output)))
    if skips:
        print(f"skipped in {tree}:")
        for name, reasons, why in skips:
            verdict = f"allowed: {why}" if why is not None else "NOT ALLOWED"
            print(f"  {name}: {'; '.join(reasons) or '(reason not in the output)'} [{verdict}]")
    if failures:
        print(f"failed in {tree}:")
        for name, detail, _ in failures:
            print(f"  {name} ({detail})")
        for name, _, lines in failures:
            print(f"  -- {name}:")
            for line in lines:
                print(f"     | {line}")
    print(f"{tree}: {passed} passed, {failed} failed, {skipped} skipped ({allowed_n} allowed)")
    return 1 if failed or skipped != allowed_n else 0


if __name__ == "__main__":
    sys.exit(main())
