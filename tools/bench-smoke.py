#!/usr/bin/python3
"""Runs every benchmark once, on small inputs, to see that it still runs.

    bench-smoke.py [--usual-iterations] [--jobs N] [--part N] [--name NAME] BENCH-DIR [OUT-DIR]

Every executable *_bench below BENCH-DIR runs with SUITE_BENCH_SMOKE=1 (the
large inputs shrink) and the shortest measuring time; no timing is looked
at. A benchmark fails when it reports an error, when it was listed but did
not report, when its program crashes, hangs or exits non-zero, or when its
output holds a sanitizer's report; a run that ends abnormally is run
again one benchmark at a time, to name the ones that fail. Every failure is
printed with its reason, then the closing line "NAME: N ran, F failed"
(NAME "bench" unless given). Exits 1 on any failure or when no program
exists.

--usual-iterations runs each benchmark as many times as it does on its own
(its usual measuring time), for a sanitizer build, where a fault may show
only after the first few runs. --jobs N runs N programs at once. --part N
runs a program that lists more than N benchmarks in parts of at most N
consecutive ones (a filter of their names), each part a run of its own, so
that the parts of a long program run side by side.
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


def stem_of(program, root):
    """The start of the names of a program's files in OUT-DIR: its path below
    BENCH-DIR, "." for "/"."""
    return os.path.relpath(program, root).replace(os.sep, ".")


def list_benchmarks(program, stem, outdir, env):
    """(the program's benchmark names, None) or (None, failure as (name, reason))."""
    base = os.path.basename(program)
    log = os.path.join(outdir, stem + ".list")
    rc = run([program, "--benchmark_list_tests=true"], env, log)
    if rc != 0:
        return None, (base, "cannot list its benchmarks: " + status_text(rc) + "\n" + tail(log))
    with open(log, encoding="utf-8", errors="replace") as f:
        return [line.strip() for line in f if line.strip().startswith("BM_")], None


def ere_escape(text):
    """`text` as a POSIX extended regular expression that matches it alone
    (the benchmark filter's syntax)."""
    return re.sub(r"([\\.\[\](){}*+?|^$])", r"\\\1", text)


def name_filter(names):
    return "--benchmark_filter=^(" + "|".join(ere_escape(n) for n in names) + ")$"


def parts_of(names, most):
    """`names` in consecutive parts of at most `most` (all of them when
    `most` is None), the parts as even as they can be."""
    if not most or len(names) <= most:
        return [names]
    count = -(-len(names) // most)
    size, extra = divmod(len(names), count)
    parts, at = [], 0
    for i in range(count):
        step = size + (1 if i < extra else 0)
        parts.append(names[at:at + step])
        at += step
    return parts


def check(program, stem, names, first, part, parts, outdir, env, min_time):
    """Runs the benchmarks `names` of `program` (all of them when `parts` is
    1), the first of them the `first`th it lists; its files in `outdir`
    start with `stem`: (failures as (name, reason), lines to print)."""
    base = os.path.basename(program)
    label = base if parts == 1 else f"{base} (part {part + 1} of {parts})"
    out = stem if parts == 1 else f"{stem}.part{part + 1}"
    timing = [min_time] if min_time else []
    selection = [] if parts == 1 else [name_filter(names)]
    result = os.path.join(outdir, out + ".json")
    log = os.path.join(outdir, out + ".log")
    rc = run([program, *timing, *selection, "--benchmark_out=" + result, "--benchmark_out_format=json"], env, log)
    report = sanitizer_report(log)
    if rc == 0 and report is None:
        got = reported(result)
        if got is None:
            return [(label, "wrote no readable results\n" + tail(log))], []
        failures = []
        for n in names:
            if n not in got:
                failures.append((n, "listed but not reported"))
            elif got[n] is not None:
                failures.append((n, got[n]))
        return failures, []
    # Abnormal end: each benchmark on its own names the ones that fail.
    why = status_text(rc) + (", " + report if report else "")
    lines = [f"{label}: {why}; its output ends:\n{tail(log).rstrip()}"]
    failures = []
    for i, n in enumerate(names, first):
        one = os.path.join(outdir, f"{stem}.one{i}")
        rc1 = run([program, *timing, name_filter([n]), "--benchmark_out=" + one, "--benchmark_out_format=json"],
                  env, one + ".log")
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
        failures.append((label, why + " when its benchmarks run together"))
    return failures, lines


def main(argv):
    args = argv[1:]
    min_time, jobs, name, most = MIN_TIME, 1, "bench", None
    while args and args[0].startswith("--"):
        opt = args.pop(0)
        if opt == "--usual-iterations":
            min_time = None
        elif opt in ("--jobs", "--name", "--part") and args:
            value = args.pop(0)
            if opt == "--name":
                name = value
            elif value.isdigit() and int(value) > 0:
                if opt == "--jobs":
                    jobs = int(value)
                else:
                    most = int(value)
            else:
                args = []
        else:
            args = []
    if not args or len(args) > 2:
        print("usage: bench-smoke.py [--usual-iterations] [--jobs N] [--part N] [--name NAME] BENCH-DIR [OUT-DIR]",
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
        stems = {p: stem_of(p, root) for p in found}
        listed = dict(zip(found, pool.map(lambda p: list_benchmarks(p, stems[p], outdir, env), found)))
        # Every part of every program is a run of its own; the parts with the
        # most benchmarks start first (of equal ones, the larger program's),
        # so that no long run is left to end the stage alone. The results
        # print by program, in name order.
        runs = []
        for p in found:
            names = listed[p][0] or []
            parts = parts_of(names, most) if names else []
            first = 0
            for i, part in enumerate(parts):
                runs.append((p, part, first, i, len(parts)))
                first += len(part)
        runs.sort(key=lambda r: (-len(r[1]), -os.path.getsize(r[0])))
        done = {}
        for p, part, first, i, count in runs:
            done.setdefault(p, []).append(
                (i, pool.submit(check, p, stems[p], part, first, i, count, outdir, env, min_time)))
        for p in found:
            names, failure = listed[p]
            print(f"== {os.path.basename(p)}", flush=True)
            if names is None:
                ran += 1
                results = [([failure], [])]
            else:
                ran += len(names)
                results = [f.result() for _, f in sorted(done.get(p, []), key=lambda d: d[0])]
            for failures, lines in results:
                for line in lines:
                    print(line, flush=True)
                failed += len(failures)
                for bench, why in failures:
                    print(f"FAILED {bench}: {why.rstrip()}", flush=True)
    print(f"{name}: {ran} ran, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
