#!/usr/bin/env python3
"""The system-folder fixtures of the desktop tests under two test runs at
once: the first run's cleanup leaves what the second still uses, the last
run's cleanup removes what the setup made, and a run that ended without its
cleanup does not keep the fixture alive; the same with two real ctest runs
at once in one tree.

fixture_runs_test.py    (CMake on PATH)
"""
import os
import shutil
import subprocess
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "system_profiles.cmake")


class FixtureRuns(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="fixture-runs-")
        self.root = os.path.join(self.tmp, "root")
        os.mkdir(self.root)
        self.marker = os.path.join(self.tmp, "profiles.made")
        self.file = os.path.join(self.root, "opt", "morvelan_signer", "etc", "davuzudezprofiles.conf")

    def tearDown(self):
        shutil.rmtree(self.tmp, ignore_errors=True)

    def run_script(self, mode, run=None):
        env = dict(os.environ)
        env.pop("SUITE_FIXTURE_RUN", None)
        if run is not None:
            env["SUITE_FIXTURE_RUN"] = run
        r = subprocess.run(["cmake", "-DMODE=" + mode, "-DMARKER=" + self.marker, "-DROOT=" + self.root,
                            "-P", SCRIPT], env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self.assertEqual(r.returncode, 0, r.stdout)

    def test_two_runs_at_once(self):
        self.run_script("setup", "first")
        self.assertTrue(os.path.isfile(self.file))
        self.run_script("setup", "second")
        self.run_script("cleanup", "first")
        self.assertTrue(os.path.isfile(self.file), "the first run's cleanup removed the second run's file")
        self.run_script("cleanup", "second")
        self.assertFalse(os.path.exists(os.path.join(self.root, "opt")))

    def test_a_run_that_ended_without_cleanup_does_not_count(self):
        # A holder named by a process number that no process has.
        self.run_script("setup", "first")
        os.makedirs(self.marker + ".runs", exist_ok=True)
        with open("/proc/sys/kernel/pid_max") as f:
            gone = str(int(f.read()) + 1)
        open(os.path.join(self.marker + ".runs", gone), "w").close()
        self.run_script("cleanup", "first")
        self.assertFalse(os.path.exists(self.file))
        self.assertEqual(os.listdir(self.marker + ".runs"), [])

    def test_the_run_is_the_parent_process(self):
        # Without a name the run is the process that started cmake: this one.
        self.run_script("setup")
        self.assertEqual(os.listdir(self.marker + ".runs"), [str(os.getpid())])
        self.run_script("cleanup")
        self.assertFalse(os.path.exists(self.file))


# A tree of three tests: the fixture's setup and cleanup around `use`, which
# checks that the profile file is there. Under FIXTURE_GO (set for one run
# only) `use` first notes that it started, then waits for the go file.
PROJECT = """cmake_minimum_required(VERSION 3.16)
project(fixture_runs NONE)
enable_testing()
set(args -DMARKER={marker} -DROOT={root} -P {script})
add_test(NAME setup COMMAND ${{CMAKE_COMMAND}} -DMODE=setup ${{args}})
add_test(NAME cleanup COMMAND ${{CMAKE_COMMAND}} -DMODE=cleanup ${{args}})
add_test(NAME use COMMAND /usr/bin/python3 {use})
set_tests_properties(setup PROPERTIES FIXTURES_SETUP profiles)
set_tests_properties(cleanup PROPERTIES FIXTURES_CLEANUP profiles)
set_tests_properties(use PROPERTIES FIXTURES_REQUIRED profiles TIMEOUT 120)
"""
USE = """import os, sys, time
go = os.environ.get("FIXTURE_GO")
if go:
    open(go + ".started", "w").close()
    for _ in range(1200):
        if os.path.exists(go):
            break
        time.sleep(0.1)
    else:
        sys.exit("no go file")
sys.exit(0 if os.path.isfile({file!r}) else "the profile file is gone")
"""


class TwoRealRuns(unittest.TestCase):
    """Two ctest processes at once in one tree: the run that ends first
    leaves the fixture to the one still going, whose cleanup removes it."""

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="fixture-ctest-")
        self.root = os.path.join(self.tmp, "root")
        os.mkdir(self.root)
        self.file = os.path.join(self.root, "opt", "morvelan_signer", "etc", "davuzudezprofiles.conf")
        src = os.path.join(self.tmp, "src")
        os.mkdir(src)
        use = os.path.join(self.tmp, "use.py")
        with open(use, "w") as f:
            f.write(USE.format(file=self.file))
        with open(os.path.join(src, "CMakeLists.txt"), "w") as f:
            f.write(PROJECT.format(marker=os.path.join(self.tmp, "profiles.made"), root=self.root,
                                   script=SCRIPT, use=use))
        self.tree = os.path.join(self.tmp, "tree")
        r = subprocess.run(["cmake", "-S", src, "-B", self.tree], stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT, text=True)
        self.assertEqual(r.returncode, 0, r.stdout)
        self.env = dict(os.environ)
        self.env.pop("SUITE_FIXTURE_RUN", None)
        self.env.pop("FIXTURE_GO", None)

    def tearDown(self):
        shutil.rmtree(self.tmp, ignore_errors=True)

    def ctest(self):
        return ["ctest", "--test-dir", self.tree, "-R", "^use$", "--output-on-failure"]

    def test_the_first_run_to_end_leaves_the_fixture_to_the_other(self):
        go = os.path.join(self.tmp, "go")
        later_env = dict(self.env, FIXTURE_GO=go)
        later = subprocess.Popen(self.ctest(), env=later_env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        try:
            for _ in range(600):
                if os.path.exists(go + ".started") or later.poll() is not None:
                    break
                time.sleep(0.1)
            self.assertTrue(os.path.exists(go + ".started"), "the second run's test never started")
            self.assertTrue(os.path.isfile(self.file))
            first = subprocess.run(self.ctest(), env=self.env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
            self.assertEqual(first.returncode, 0, first.stdout)
            self.assertTrue(os.path.isfile(self.file), "the first run's cleanup removed the second run's file")
            open(go, "w").close()
            out, _ = later.communicate(timeout=120)
            self.assertEqual(later.returncode, 0, out)
            self.assertFalse(os.path.exists(self.file), "the last run's cleanup left the file")
        finally:
            if later.poll() is None:
                later.kill()
                later.wait()


if __name__ == "__main__":
    unittest.main()
