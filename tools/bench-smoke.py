#!/usr/bin/python3
"""Runs every benchmark once, on small inputs, to see that it still runs.

    bench-smoke.py BENCH-DIR [OUT-DIR]

Every executable *_bench below BENCH-DIR runs with SUITE_BENCH_SMOKE=1 (the
large inputs shrink) and the shortest measuring time; no timing is looked
at. A benchmark fails when it reports an error, when it was listed but did
not report, or when its program crashes, hangs or exits non-zero; a program
that ends abnormally is run again one benchmark at a time, to name the ones
that fail. Every failure is printed with its reason, then the closing line
"bench: N ran, F failed". Exits 1 on any failure or when no program exists.
"""
import json
import os
import re
import subprocess
import sys

# Google Benchmark 1.7 takes the time in seconds only ("1x" came with 1.8);
# with so short a time one iteration is enough for every benchmark that does
# not fix its own count.
MIN_TIME = "--benchmark_min_time=0.000001"
PROGRAM_SECONDS = int(os.environ.get("SUITE_BENCH_SMOKE_TIMEOUT", "900"))


def programs(root):
    found = []
    for d, _, files in os.walk(root):
        for f in files:
            p = os.path.join(d, f)
            if f.endswith("_bench") and os.path.isfile(p) and os.access(p, os.X_OK):
                found.append(p)
    return sorted(found)


def run(cmd, env, log):
    """Exit status of cmd (negative: the signal; None: timed out), output to log."""
    with open(log, "wb") as out:
        try:
            return subprocess.run(cmd, env=env, stdout=out, stderr=subprocess.STDOUT,
                                  timeout=PROGRAM_SECONDS).returncode
        except subprocess.TimeoutExpired:
            return None


def status_text(rc):
    if rc is None:
        return f"no end within {PROGRAM_SECONDS} s"
    if rc < 0:
        return f"killed by signal {-rc}"
    return f"exit status {rc}"


def reported(path):
    """name -> error message or None, from a JSON result file."""
    try:
        with open(path, encoding="utf-8") as f:
            data = json.load(f)
    except (OSError, ValueError):
        return None
    out = {}
    for e in data.get("benchmarks", []):
        name = e.get("run_name") or e.get("name", "")
        err = (e.get("error_message") or "error") if e.get("error_occurred") else None
        if out.get(name) is None:
            out[name] = err
    return out


def tail(path, lines=20):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return "".join(f.readlines()[-lines:])
    except OSError:
        return ""


def check(program, outdir, env):
    """(benchmarks listed, failures as (name, reason))."""
    base = os.path.basename(program)
    log = os.path.join(outdir, base + ".list")
    rc = run([program, "--benchmark_list_tests=true"], env, log)
    if rc != 0:
        return 1, [(base, "cannot list its benchmarks: " + status_text(rc) + "\n" + tail(log))]
    with open(log, encoding="utf-8", errors="replace") as f:
        names = [line.strip() for line in f if line.strip().startswith("BM_")]
    if not names:
        return 0, []
    result = os.path.join(outdir, base + ".json")
    log = os.path.join(outdir, base + ".log")
    rc = run([program, MIN_TIME, "--benchmark_out=" + result, "--benchmark_out_format=json"], env, log)
    if rc == 0:
        got = reported(result)
        if got is None:
            return len(names), [(base, "wrote no readable results\n" + tail(log))]
        failures = []
        for n in names:
            if n not in got:
                failures.append((n, "listed but not reported"))
            elif got[n] is not None:
                failures.append((n, got[n]))
        return len(names), failures
    # Abnormal end: each benchmark on its own names the ones that fail.
    print(f"{base}: {status_text(rc)}; its output ends:\n{tail(log).rstrip()}", flush=True)
    failures = []
    for n in names:
        one = os.path.join(outdir, base + ".one")
        rc1 = run([program, MIN_TIME, "--benchmark_filter=^" + re.escape(n) + "$",
                   "--benchmark_out=" + one, "--benchmark_out_format=json"], env, one + ".log")
        got = reported(one) if rc1 == 0 else None
        if rc1 != 0:
            failures.append((n, status_text(rc1) + "\n" + tail(one + ".log", 10)))
        elif got is None or n not in got:
            failures.append((n, "not reported"))
        elif got[n] is not None:
            failures.append((n, got[n]))
    if not failures:
        failures.append((base, status_text(rc) + " when its benchmarks run together"))
    return len(names), failures


def main(argv):
    if len(argv) < 2:
        print("usage: bench-smoke.py BENCH-DIR [OUT-DIR]", file=sys.stderr)
        return 2
    root = argv[1]
    outdir = argv[2] if len(argv) > 2 else os.path.join(root, "smoke")
    os.makedirs(outdir, exist_ok=True)
    env = dict(os.environ, SUITE_BENCH_SMOKE="1")
    found = programs(root)
    if not found:
        print(f"bench: no *_bench program under {root}")
        print("bench: 0 ran, 1 failed")
        return 1
    ran = failed = 0
    for p in found:
        print(f"== {os.path.basename(p)}", flush=True)
        n, failures = check(p, outdir, env)
        ran += n
        failed += len(failures)
        for name, why in failures:
            print(f"FAILED {name}: {why.rstrip()}", flush=True)
    print(f"bench: {ran} ran, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
