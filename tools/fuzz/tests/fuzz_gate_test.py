#!/usr/bin/env python3
"""Tests of the fuzz gate (tools/fuzz.sh), of the choice of the module tree's
fuzz targets (tools/fuzz/module_variants.py) and of what the fuzz programs
build beside them.

fuzz_gate_test.py GateRules          FUZZ_GATE_PROBE: the probe program
fuzz_gate_test.py ModuleVariants     FUZZ_GATE_CXX: the compiler
fuzz_gate_test.py ProgramsLoad       FUZZ_GATE_TREE, FUZZ_GATE_LOADS
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))


def need(name):
    value = os.environ.get(name)
    if not value:
        raise AssertionError("%s is not set (the CTest test sets it)" % name)
    return value


class GateRules(unittest.TestCase):
    """tools/fuzz.sh over a tree of probe programs, each with its own fault."""

    # name, seeds, whether it fails, what its line says
    CASES = [
        ("probe_clean", [b"AB"], False, None),
        # Killed on inputs that mutation finds: fork mode counts each killed
        # worker, and no input is kept.
        ("probe_kill", [b"AB"], True, r"libFuzzer counted [1-9][0-9]* crashes, 0 timeouts, 0 out-of-memory"),
        # Killed on one seed only, which fork mode drops without counting.
        ("probe_seedkill", [b"AB", b"KILLME"], True, r"its seeds' run ended with exit status 137"),
        # Ends with status 0 on one seed: the seeds' run stops before
        # libFuzzer's closing line.
        ("probe_seedexit", [b"AB", b"KILLME"], True, r"its seeds' run ended before libFuzzer's closing line"),
        # Ends with status 0 on inputs that mutation finds: each fork worker
        # that ends so adds no executions and no count to fork mode's line.
        ("probe_exit", [b"AB"], True, r"[1-9][0-9]* fork workers ended without libFuzzer's closing line"),
        # Hangs before its first input: stopped at its bound, the others run.
        ("probe_hang", [b"AB"], True, r"no end within its bound of 4 s"),
    ]

    @classmethod
    def setUpClass(cls):
        probe = need("FUZZ_GATE_PROBE")
        cls.tmp = tempfile.mkdtemp(prefix="fuzz-gate-")
        rows = []
        for name, seeds, _, _ in cls.CASES:
            os.symlink(probe, os.path.join(cls.tmp, name))
            corpus = os.path.join(cls.tmp, "seeds-" + name)
            os.mkdir(corpus)
            for i, s in enumerate(seeds):
                with open(os.path.join(corpus, "seed%d" % i), "wb") as f:
                    f.write(s)
            rows.append("%s %s\n" % (name, corpus))
        with open(os.path.join(cls.tmp, "fuzz-targets.txt"), "w") as f:
            f.writelines(rows)
        # The thresholds off, so that each case shows its own rule alone.
        env = dict(os.environ, SUITE_FUZZ_TREE=cls.tmp, SUITE_FUZZ_SEED="1", SUITE_FUZZ_BOUND_MARGIN="0",
                   SUITE_FUZZ_MIN_EXECS="0", SUITE_FUZZ_MIN_EDGES="0")
        r = subprocess.run(["bash", os.path.join(SOURCE, "tools", "fuzz.sh"), "2"], env=env,
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=300)
        cls.rc, cls.out = r.returncode, r.stdout

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def line_of(self, name):
        lines = [l for l in self.out.splitlines() if l.startswith("fuzz %s: " % name)]
        self.assertEqual(len(lines), 1, self.out)
        return lines[0]

    def test_each_target_by_its_fault(self):
        for name, _, fails, text in self.CASES:
            with self.subTest(name):
                line = self.line_of(name)
                m = re.search(r", ([0-9]+) findings", line)
                self.assertIsNotNone(m, line)
                self.assertEqual(int(m.group(1)) > 0, fails, line)
                if text:
                    self.assertRegex(line, text)

    def test_killed_targets_keep_no_input(self):
        # The faults counted above are the only trace: no artifact was written.
        for name in ("probe_kill", "probe_seedkill", "probe_exit"):
            with self.subTest(name):
                self.assertEqual(os.listdir(os.path.join(self.tmp, "fuzz-artifacts", name)), [])

    def test_closing_line_and_status(self):
        self.assertIn("fuzz: 1 passed, 5 failed, 0 skipped (0 allowed)", self.out)
        self.assertNotEqual(self.rc, 0)


class ModuleVariants(unittest.TestCase):
    """The module tree's choice over a small tree of its own."""

    FILES = {
        "inc/switch.h": "#pragma once\n#if SUITE_MODULE_BUILD\nint extra();\n#endif\n",
        "inc/derived.h": "#pragma once\n#include \"switch.h\"\n",
        "inc/plain.h": "#pragma once\nint plain();\n",
        # A header that tests a macro the switch sets elsewhere.
        "inc/config.h": "#pragma once\n#ifdef SUITE_MODULE_BUILD\n#define WIDE 1\n#endif\n",
        "inc/wide.h": "#pragma once\n#include \"config.h\"\n#ifdef WIDE\nint wide();\n#endif\n",
        "liba/a.cpp": "#include \"plain.h\"\nint plain() { return 1; }\n",
        "liba/fuzz/via_header.cpp": "#include \"derived.h\"\n",
        "liba/fuzz/via_derived_macro.cpp": "#include \"wide.h\"\n",
        "liba/fuzz/same.cpp": "#include \"plain.h\"\n",
        "liba/fuzz/broken.cpp": "#include \"not_generated_yet.h\"\n",
        "libb/b.cpp": "#include \"switch.h\"\nint b() { return 2; }\n",
        "libb/fuzz/via_library.cpp": "#include \"plain.h\"\n",
        # A library inside another's folder: its sources are not the outer's.
        "libc/c.cpp": "int c() { return 3; }\n",
        "libc/inner/i.cpp": "#include \"switch.h\"\n",
        "libc/fuzz/outer.cpp": "#include \"plain.h\"\n",
        # A library the module does not link (a desktop library).
        "libd/d.cpp": "int d() { return 4; }\n",
        "libd/fuzz/desktop.cpp": "#include \"derived.h\"\n",
    }
    # program, code objects, library, library objects, folder, chosen
    TARGETS = [
        ("a_fuzz_via_header", ["liba/fuzz/via_header.cpp"], "liba", ["liba/a.cpp"], "liba", True),
        ("a_fuzz_via_derived_macro", ["liba/fuzz/via_derived_macro.cpp"], "liba", ["liba/a.cpp"], "liba", True),
        ("a_fuzz_same", ["liba/fuzz/same.cpp"], "liba", ["liba/a.cpp"], "liba", False),
        ("a_fuzz_broken", ["liba/fuzz/broken.cpp"], "liba", ["liba/a.cpp"], "liba", True),
        ("b_fuzz_via_library", ["libb/fuzz/via_library.cpp"], "libb", ["libb/b.cpp"], "libb", True),
        ("c_fuzz_outer", ["libc/fuzz/outer.cpp"], "libc", ["libc/c.cpp"], "libc", False),
        ("d_fuzz_desktop", ["libd/fuzz/desktop.cpp"], "libd", ["libd/d.cpp"], "libd", False),
    ]
    # The module's target and the libraries whose objects it links.
    MODULE_LINKS = ["liba", "libb", "libc", "libc_inner"]

    def run_choice(self, root):
        subprocess.run([sys.executable, os.path.join(SOURCE, "tools", "fuzz", "module_variants.py"), root, "2"],
                       check=True, stdout=subprocess.PIPE, text=True)
        with open(os.path.join(root, "fuzz-variants.txt")) as f:
            return set(f.read().split())

    def test_choice(self):
        cxx = need("FUZZ_GATE_CXX")
        with tempfile.TemporaryDirectory(prefix="fuzz-variants-") as root:
            for rel, text in self.FILES.items():
                os.makedirs(os.path.dirname(os.path.join(root, rel)), exist_ok=True)
                with open(os.path.join(root, rel), "w") as f:
                    f.write(text)
            commands, candidates = [], []

            def unit(target, rel):
                commands.append({"directory": root, "file": os.path.join(root, rel),
                                 "command": "%s -DSUITE_MODULE_BUILD=1 -I%s/inc -std=c++17 -o CMakeFiles/%s.dir/%s.o "
                                            "-c %s/%s" % (cxx, root, target, rel, root, rel)})
            for program, code, library, lib_units, folder, _ in self.TARGETS:
                for rel in code:
                    unit(program + "_code", rel)
                candidates.append("%s %s_code %s %s/%s\n" % (program, program, library, root, folder))
            for library, rel in (("liba", "liba/a.cpp"), ("libb", "libb/b.cpp"), ("libc", "libc/c.cpp"),
                                 ("libc_inner", "libc/inner/i.cpp"), ("libd", "libd/d.cpp")):
                unit(library, rel)
            with open(os.path.join(root, "fuzz-module.txt"), "w") as f:
                f.write("themodule\n")
            with open(os.path.join(root, "build.ninja"), "w") as f:
                f.write("rule link\n  command = true\nbuild themodule: link %s\n"
                        % " ".join("CMakeFiles/%s.dir/x.o" % l for l in self.MODULE_LINKS))
            with open(os.path.join(root, "compile_commands.json"), "w") as f:
                json.dump(commands, f)
            with open(os.path.join(root, "fuzz-candidates.txt"), "w") as f:
                f.writelines(candidates)

            chosen = self.run_choice(root)
            for program, _, _, _, _, expected in self.TARGETS:
                with self.subTest(program):
                    self.assertEqual(program in chosen, expected)

            # An unchanged choice leaves the file alone (CMake configures
            # again only when it changed).
            path = os.path.join(root, "fuzz-variants.txt")
            os.utime(path, (1, 1))
            self.run_choice(root)
            self.assertEqual(os.stat(path).st_mtime, 1)


class ProgramsLoad(unittest.TestCase):
    """A fuzz program, and suite_fuzz_programs, depend on what it loads at run
    time, so that a tree that builds the fuzz programs only has it."""

    def test_dependencies(self):
        tree = need("FUZZ_GATE_TREE")
        # "program file file ...|program file ..."
        rows = [r.split() for r in need("FUZZ_GATE_LOADS").split("|") if r.strip()]
        self.assertTrue(rows)
        for program, *files in rows:
            for target in (program, "suite_fuzz_programs"):
                with self.subTest(program=program, target=target):
                    r = subprocess.run(["ninja", "-C", tree, "-t", "inputs", target],
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, check=True)
                    inputs = {os.path.normpath(os.path.join(tree, l)) for l in r.stdout.split()}
                    for f in files:
                        self.assertTrue(os.path.normpath(f) in inputs, "%s does not build %s" % (target, f))


if __name__ == "__main__":
    unittest.main()
