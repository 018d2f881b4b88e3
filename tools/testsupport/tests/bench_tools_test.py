#!/usr/bin/python3
"""The benchmark command's ratio table (tools/bench-ratios.py) over fixed
Google Benchmark JSON results, and the CI smoke run (tools/bench-smoke.py)
over stand-in benchmark programs that pass, report an error and crash."""
import importlib.util
import json
import os
import stat
import subprocess
import sys
import tempfile
import textwrap
import unittest

TOOLS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")


def load(name, file):
    found = importlib.util.spec_from_file_location(name, os.path.join(TOOLS, file))
    mod = importlib.util.module_from_spec(found)
    found.loader.exec_module(mod)
    return mod


ratios = load("bench_ratios", "bench-ratios.py")


def agg(name, kind, **figures):
    return dict(name=f"{name}_{kind}", run_name=name, run_type="aggregate", aggregate_name=kind,
                real_time=figures.pop("real_time", 1000.0), time_unit="ns", **figures)


# Repeated runs as --benchmark_report_aggregates_only writes them: the mean is
# set apart from the median so that a table built from the wrong one shows.
CRYPTO = {"benchmarks": [
    agg("BM_Sha256_Ours/64", "mean", bytes_per_second=9.0e8),
    agg("BM_Sha256_Ours/64", "median", bytes_per_second=6.0e8, items_per_second=1.0),
    agg("BM_Sha256_OpenSSL/64", "median", bytes_per_second=3.0e8, items_per_second=4.0),
    agg("BM_Sha256_OpenSSL/64", "stddev", bytes_per_second=1.0),
    agg("BM_Sha256_Ours/1024", "median", bytes_per_second=1.0e9),
    agg("BM_Sha256_OpenSSL/1024", "median", bytes_per_second=2.0e9),
    agg("BM_RsaSign_Ours/2048", "median", items_per_second=900.0),
    agg("BM_RsaSign_OpenSSL/2048", "median", items_per_second=1000.0),
    agg("BM_RsaSign_Nss/2048", "median", items_per_second=450.0),
    agg("BM_RsaSign_OpenSSLSynced/2048", "median", items_per_second=600.0),
    agg("BM_Keys_Ours", "median", real_time=2.0),
    agg("BM_Keys_GnuTLS", "median", real_time=4.0),
    {"name": "BM_Fail_Ours", "run_name": "BM_Fail_Ours", "run_type": "iteration",
     "error_occurred": True, "error_message": "set-up failed"},
    agg("BM_Fail_OpenSSL", "median", items_per_second=5.0),
    agg("BM_Lonely_Ours/8", "median", items_per_second=5.0),
    agg("BM_Lonely_OpenSSL/16", "median", items_per_second=5.0),
    agg("BM_PrimeProof/1024", "median", items_per_second=1.0),
    # A pair that also runs pinned to one core and counts its processor time:
    # ours twice as fast on the wall clock with a second thread, slower and
    # costlier on one core.
    agg("BM_CmsSign_Ours/256", "median", bytes_per_second=4.0e8, cpu_s=3.0),
    agg("BM_CmsSign_OpenSSL/256", "median", bytes_per_second=2.0e8, cpu_s=2.4),
    agg("BM_CmsSign_Ours/pinned/256", "median", bytes_per_second=1.6e8, cpu_s=3.2),
    agg("BM_CmsSign_OpenSSL/pinned/256", "median", bytes_per_second=2.0e8, cpu_s=2.4),
    # Pinned but without processor time on the peer's side.
    agg("BM_Digest_Ours/pinned", "median", items_per_second=3.0, cpu_s=1.0),
    agg("BM_Digest_OpenSSL/pinned", "median", items_per_second=6.0),
    agg("BM_Digest_Ours", "median", items_per_second=3.0),
    agg("BM_Digest_OpenSSL", "median", items_per_second=6.0),
]}
# The same operation in another program, with only the peer: no pair with
# the first program's row.
OTHER = {"benchmarks": [agg("BM_FindObjects_Softhsm", "median", items_per_second=10.0)]}
MODULE = {"benchmarks": [agg("BM_FindObjects_Ours", "median", items_per_second=30.0)]}


class Ratios(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.files = []
        for name, data in (("crypto_bench", CRYPTO), ("pkcs11_bench", OTHER), ("pkcs11_module_bench", MODULE)):
            path = os.path.join(self.dir.name, name + ".json")
            with open(path, "w", encoding="utf-8") as f:
                json.dump(data, f)
            self.files.append(path)

    def tearDown(self):
        self.dir.cleanup()

    def rows(self):
        results, read = ratios.medians(self.files)
        self.assertEqual(read, 3)
        rows, other = ratios.pairs(results)
        return {(r[0], r[1], r[2]): r for r in rows}, other

    def test_ratio_of_each_pair(self):
        rows, _ = self.rows()
        cases = [
            # (program, operation, peer): ratio; what the row shows
            (("crypto_bench", "Sha256/64", "OpenSSL"), "2.000"),    # median bytes/s, not the mean, not items/s
            (("crypto_bench", "Sha256/1024", "OpenSSL"), "0.500"),  # each argument its own row
            (("crypto_bench", "RsaSign/2048", "OpenSSL"), "0.900"),  # items/s where bytes are missing
            (("crypto_bench", "RsaSign/2048", "Nss"), "2.000"),      # one row per peer
            (("crypto_bench", "RsaSign/2048", "OpenSSLSynced"), "1.500"),  # the synced second openssl row
            (("crypto_bench", "Keys", "GnuTLS"), "2.000"),           # no throughput: inverse times
        ]
        for key, want in cases:
            with self.subTest(key=key):
                self.assertIn(key, rows)
                self.assertEqual(rows[key][5], want)

    def test_processor_time_and_pinned_columns(self):
        rows, other = self.rows()
        cases = [
            # (program, operation, peer): (wall, cpu peer/ours, 1 core, 1 core cpu)
            (("crypto_bench", "CmsSign/256", "OpenSSL"), ("2.000", "0.800", "0.800", "0.750")),
            (("crypto_bench", "Digest", "OpenSSL"), ("0.500", "-", "0.500", "-")),  # a side without cpu_s
            (("crypto_bench", "Sha256/64", "OpenSSL"), ("2.000", "-", "-", "-")),   # never pinned
        ]
        for key, want in cases:
            with self.subTest(key=key):
                self.assertIn(key, rows)
                self.assertEqual(rows[key][5:9], want)
        self.assertFalse([o for o in other if "pinned" in o])  # a pinned run joins its twin's row

    def test_failed_side_named_instead_of_a_ratio(self):
        rows, _ = self.rows()
        row = rows[("crypto_bench", "Fail", "OpenSSL")]
        self.assertEqual(row[5], "failed (ours: set-up failed)")

    def test_unpaired_benchmarks_listed(self):
        rows, other = self.rows()
        self.assertNotIn(("crypto_bench", "Lonely/8", "OpenSSL"), rows)  # other arguments are no pair
        self.assertEqual(other, [
            "crypto_bench BM_Lonely_OpenSSL/16",
            "crypto_bench BM_Lonely_Ours/8",
            "crypto_bench BM_PrimeProof/1024",
            "pkcs11_bench BM_FindObjects_Softhsm",
            "pkcs11_module_bench BM_FindObjects_Ours",
        ])
        self.assertFalse([k for k in rows if k[1] == "FindObjects"])  # never across programs

    def test_command_prints_the_table(self):
        bad = os.path.join(self.dir.name, "broken.json")
        with open(bad, "w", encoding="utf-8") as f:
            f.write("{ not json")
        p = subprocess.run([sys.executable, os.path.join(TOOLS, "bench-ratios.py"), *self.files, bad],
                           capture_output=True, text=True)
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertIn("broken.json", p.stderr)
        line = [l for l in p.stdout.splitlines() if "Sha256/64" in l]
        self.assertEqual(len(line), 1, p.stdout)
        self.assertEqual(line[0].split()[-4:], ["2.000", "-", "-", "-"])
        p = subprocess.run([sys.executable, os.path.join(TOOLS, "bench-ratios.py"), bad],
                           capture_output=True, text=True)
        self.assertEqual(p.returncode, 1)


# A stand-in for a Google Benchmark program: lists BM_Good/8, with STUB_MORE=N
# also BM_Part/1 to BM_Part/N, and BM_Other, runs those its filter (an
# extended regular expression) selects, all without one, and writes their
# JSON results; each run appends its filter ("all" without one) to the file
# STUB_RUNS when that is set. BM_Other reports an error when STUB_ERROR is
# set, and the program is killed by SIGSEGV when it runs BM_Other with
# STUB_CRASH set. With STUB_LATE_FAULT, BM_Other run for its usual time (no
# --benchmark_min_time) prints AddressSanitizer's report and exits 1; with
# STUB_UBSAN it prints UndefinedBehaviorSanitizer's report and goes on. It
# refuses to run without SUITE_BENCH_SMOKE=1.
STUB = textwrap.dedent("""\
    #!/bin/sh
    [ "$SUITE_BENCH_SMOKE" = 1 ] || exit 3
    names=BM_Good/8 i=1
    while [ "$i" -le "${STUB_MORE:-0}" ]; do names="$names BM_Part/$i"; i=$((i + 1)); done
    names="$names BM_Other"
    out= filter= short=no
    for a in "$@"; do
      case "$a" in
        --benchmark_list_tests=true) printf '%s\\n' $names; exit 0 ;;
        --benchmark_out=*) out=${a#--benchmark_out=} ;;
        --benchmark_filter=*) filter=${a#--benchmark_filter=} ;;
        --benchmark_min_time=*) short=yes ;;
      esac
    done
    [ -n "$STUB_RUNS" ] && echo "${filter:-all}" >> "$STUB_RUNS"
    selected=
    for n in $names; do
      if [ -z "$filter" ] || printf '%s\\n' "$n" | grep -Eq -- "$filter"; then selected="$selected $n"; fi
    done
    case "$selected" in *BM_Other*) others=yes ;; *) others=no ;; esac
    if [ "$others" = yes ] && [ -n "$STUB_CRASH" ]; then kill -SEGV $$; fi
    if [ "$others" = yes ] && [ -n "$STUB_LATE_FAULT" ] && [ "$short" = no ]; then
      echo "==7==ERROR: AddressSanitizer: heap-buffer-overflow on address 0x6030" >&2
      echo "SUMMARY: AddressSanitizer: heap-buffer-overflow dialog.cpp:241:33 in startTask()" >&2
      exit 1
    fi
    if [ "$others" = yes ] && [ -n "$STUB_UBSAN" ]; then
      echo "sum.cpp:3:5: runtime error: signed integer overflow" >&2
    fi
    err=
    [ -n "$STUB_ERROR" ] && err=', "error_occurred": true, "error_message": "no key"'
    {
      printf '{"benchmarks": ['
      sep=
      for n in $selected; do
        e=
        [ "$n" = BM_Other ] && e=$err
        printf '%s{"name": "%s", "run_name": "%s"%s}' "$sep" "$n" "$n" "$e"
        sep=', '
      done
      printf ']}'
    } > "$out"
    """)


class Smoke(unittest.TestCase):
    def run_smoke(self, options=(), programs=1, **env):
        with tempfile.TemporaryDirectory() as d:
            for i in range(programs):
                prog = os.path.join(d, "bench", f"x{i}", "stub_bench")
                os.makedirs(os.path.dirname(prog))
                with open(prog, "w", encoding="utf-8") as f:
                    f.write(STUB)
                os.chmod(prog, stat.S_IRWXU)
            full = dict(os.environ, **env)
            full.pop("SUITE_BENCH_SMOKE", None)
            p = subprocess.run([sys.executable, os.path.join(TOOLS, "bench-smoke.py"), *options,
                                os.path.join(d, "bench"), os.path.join(d, "out")],
                               capture_output=True, text=True, env=full)
            return p.returncode, p.stdout

    def test_outcomes(self):
        asan = "FAILED BM_Other: SUMMARY: AddressSanitizer: heap-buffer-overflow dialog.cpp:241:33 in startTask()"
        usual = ["--usual-iterations", "--name", "bench-asan"]
        cases = [
            # (options, environment, exit status, closing line, failures named)
            ([], {}, 0, "bench: 2 ran, 0 failed", []),
            ([], {"STUB_ERROR": "1"}, 1, "bench: 2 ran, 1 failed", ["FAILED BM_Other: no key"]),
            ([], {"STUB_CRASH": "1"}, 1, "bench: 2 ran, 1 failed", ["FAILED BM_Other: killed by signal 11"]),
            # A fault that only the usual iteration count reaches.
            ([], {"STUB_LATE_FAULT": "1"}, 0, "bench: 2 ran, 0 failed", []),
            (usual, {"STUB_LATE_FAULT": "1"}, 1, "bench-asan: 2 ran, 1 failed", [asan]),
            # A report of a program that goes on and exits 0 fails as well.
            (usual, {"STUB_UBSAN": "1"}, 1, "bench-asan: 2 ran, 1 failed",
             ["FAILED BM_Other: sum.cpp:3:5: runtime error: signed integer overflow"]),
        ]
        for options, env, rc, closing, named in cases:
            with self.subTest(options=options, env=env):
                got_rc, out = self.run_smoke(options, **env)
                self.assertEqual(got_rc, rc, out)
                self.assertEqual(out.splitlines()[-1], closing, out)
                failed = [l for l in out.splitlines() if l.startswith("FAILED")]
                self.assertEqual(failed, named, out)

    def test_programs_run_at_once_are_each_counted(self):
        rc, out = self.run_smoke(["--jobs", "3", "--usual-iterations"], programs=3, STUB_LATE_FAULT="1")
        self.assertEqual(rc, 1, out)
        self.assertEqual(out.splitlines()[-1], "bench: 6 ran, 3 failed", out)
        self.assertEqual(out.count("== stub_bench"), 3, out)

    def test_long_program_runs_in_parts(self):
        # 2 + 7 benchmarks in parts of at most 3: three runs of three
        # consecutive ones, each benchmark in one run, and a fault in the last
        # part names the benchmark after that part's runs one by one.
        with tempfile.TemporaryDirectory() as d:
            runs = os.path.join(d, "runs")
            rc, out = self.run_smoke(["--jobs", "2", "--part", "3", "--usual-iterations"], STUB_MORE="7",
                                     STUB_RUNS=runs, STUB_LATE_FAULT="1")
            with open(runs, encoding="utf-8") as f:
                filters = f.read().split()
        self.assertEqual(rc, 1, out)
        self.assertEqual(out.splitlines()[-1], "bench: 9 ran, 1 failed", out)
        failed = [l for l in out.splitlines() if l.startswith("FAILED")]
        self.assertEqual(failed, ["FAILED BM_Other: SUMMARY: AddressSanitizer: heap-buffer-overflow "
                                  "dialog.cpp:241:33 in startTask()"], out)
        self.assertIn("stub_bench (part 3 of 3): exit status 1", out)
        whole = [f for f in filters if "|" in f]
        self.assertCountEqual(whole, ["^(BM_Good/8|BM_Part/1|BM_Part/2)$", "^(BM_Part/3|BM_Part/4|BM_Part/5)$",
                                      "^(BM_Part/6|BM_Part/7|BM_Other)$"], filters)
        alone = [f for f in filters if "|" not in f]
        self.assertCountEqual(alone, ["^(BM_Part/6)$", "^(BM_Part/7)$", "^(BM_Other)$"], filters)

    def test_no_program_fails(self):
        with tempfile.TemporaryDirectory() as d:
            p = subprocess.run([sys.executable, os.path.join(TOOLS, "bench-smoke.py"), d], capture_output=True,
                               text=True)
            self.assertEqual(p.returncode, 1)
            self.assertEqual(p.stdout.splitlines()[-1], "bench: 0 ran, 1 failed")


if __name__ == "__main__":
    unittest.main()
