#!/usr/bin/python3
"""Runs every benchmark once, on small inputs, to see that it still runs.

    bench-smoke.py [--usual-iterations] [--jobs N] [--name NAME] BENCH-DIR [OUT-DIR]

Every executable *_bench below BENCH-DIR runs with SUITE_BENCH_SMOKE=1 (the
large inputs shrink) and the shortest measuring time; no timing is looked
at. A benchmark fails when it reports an error, when it was listed but did
not report, when its program crashes, hangs or exits non-zero, or when its
output holds a sanitizer's report; a program that ends abnormally is run
again one benchmark at a time, to name the ones that fail. Every failure is
printed with its reason, then the closing line "NAME: N ran, F failed"
(NAME "bench" unless given). Exits 1 on any failure or when no program
exists.

--usual-iterations runs each benchmark as many times as it does on its own
(its usual measuring time), for a sanitizer build, where a fault may show
only after the first few runs. --jobs N runs N programs at once.
"""
import concurrent.futures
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


# The first line of a report of AddressSanitizer, LeakSanitizer or
# UndefinedBehaviorSanitizer.
SANITIZER_REPORT = re.compile(r"ERROR: (Address|Leak)Sanitizer|: runtime error: ")


def sanitizer_report(path):
    """The summary (else the first line) of a sanitizer report in the log, or None."""
    first = None
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            for line in f:
                if line.startswith("SUMMARY: ") and "Sanitizer" in line:
                    return line.strip()
                if first is None and SANITIZER_REPORT.search(line):
                    first = line.strip()
    except OSError:
        return None
    return first


def tail(path, lines=20):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return "".join(f.readlines()[-lines:])
    except OSError:
        return ""


def check(program, outdir, env, min_time):
    """(benchmarks listed, failures as (name, reason), lines to print)."""
    base = os.path.basename(program)
    timing = [min_time] if min_time else []
    log = os.path.join(outdir, base + ".list")
    rc = run([program, "--benchmark_list_tests=true"], env, log)
    if rc != 0:
        return 1, [(base, "cannot list its benchmarks: " + status_text(rc) + "\n" + tail(log))], []
    with open(log, encoding="utf-8", errors="replace") as f:
        names = [line.strip() for line in f if line.strip().startswith("BM_")]
    if not names:
        return 0, [], []
    result = os.path.join(outdir, base + ".json")
    log = os.path.join(outdir, base + ".log")
    rc = run([program, *timing, "--benchmark_out=" + result, "--benchmark_out_format=json"], env, log)
    report = sanitizer_report(log)
    if rc == 0 and report is None:
        got = reported(result)
        if got is None:
            return len(names), [(base, "wrote no readable results\n" + tail(log))], []
        failures = []
        for n in names:
            if n not in got:
                failures.append((n, "listed but not reported"))
            elif got[n] is not None:
                failures.append((n, got[n]))
        return len(names), failures, []
    # Abnormal end: each benchmark on its own names the ones that fail.
    why = status_text(rc) + (", " + report if report else "")
    lines = [f"{base}: {why}; its output ends:\n{tail(log).rstrip()}"]
    failures = []
    for i, n in enumerate(names):
        one = os.path.join(outdir, f"{base}.one{i}")
        rc1 = run([program, *timing, "--benchmark_filter=^" + re.escape(n) + "$",
                   "--benchmark_out=" + one, "--benchmark_out_format=json"], env, one + ".log")
        report1 = sanitizer_report(one + ".log")
        got = reported(one) if rc1 == 0 else None
        if report1 is not None:
            failures.append((n, report1 + "\n" + tail(one + ".log", 10)))
        elif rc1 != 0:
            failures.append((n, status_text(rc1) + "\n" + tail(one + ".log", 10)))
        elif got is None or n not in got:
            failures.append((n, "not reported"))
        elif got[n] is not None:
            failures.append((n, got[n]))
    if not failures:
        failures.append((base, why + " when its benchmarks run together"))
    return len(names), failures, lines


def main(argv):
    args = argv[1:]
    min_time, jobs, name = MIN_TIME, 1, "bench"
    while args and args[0].startswith("--"):
        opt = args.pop(0)
        if opt == "--usual-iterations":
            min_time = None
        elif opt in ("--jobs", "--name") and args:
            value = args.pop(0)
            if opt == "--name":
                name = value
            elif value.isdigit() and int(value) > 0:
                jobs = int(value)
            else:
                args = []
        else:
            args = []
    if not args or len(args) > 2:
        print("usage: bench-smoke.py [--usual-iterations] [--jobs N] [--name NAME] BENCH-DIR [OUT-DIR]",
              file=sys.stderr)
        return 2
    root = args[0]
    outdir = args[1] if len(args) > 1 else os.path.join(root, "smoke")
    os.makedirs(outdir, exist_ok=True)
    env = dict(os.environ, SUITE_BENCH_SMOKE="1")
    found = programs(root)
    if not found:
        print(f"{name}: no *_bench program under {root}")
        print(f"{name}: 0 ran, 1 failed")
        return 1
    ran = failed = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        # The largest programs start first; the results print in name order.
        order = sorted(found, key=lambda p: -os.path.getsize(p))
        done = {p: pool.submit(check, p, outdir, env, min_time) for p in order}
        for p in found:
            n, failures, lines = done[p].result()
            print(f"== {os.path.basename(p)}", flush=True)
            for line in lines:
                print(line, flush=True)
            ran += n
            failed += len(failures)
            for bench, why in failures:
                print(f"FAILED {bench}: {why.rstrip()}", flush=True)
    print(f"{name}: {ran} ran, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
