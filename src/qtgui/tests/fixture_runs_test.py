#!/usr/bin/env python3
"""The system-folder fixtures of the desktop tests under two test runs at
once: the first run's cleanup leaves what the second still uses, the last
run's cleanup removes what the setup made, and a run that ended without its
cleanup does not keep the fixture alive.

fixture_runs_test.py    (CMake on PATH)
"""
import os
import shutil
import subprocess
import tempfile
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


if __name__ == "__main__":
    unittest.main()
