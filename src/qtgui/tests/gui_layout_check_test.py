#!/usr/bin/env python3
"""The layout check of the desktop programs (tools/gui-layout-check.py) over
small trees: each case plants one file or compile command and says whether
the check must name it."""
import json
import os
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
CHECK = os.path.join(ROOT, "tools", "gui-layout-check.py")

# The tree every case starts from: one header in each program's folder and
# in the library, and the library's list of the programs' build files.
BASE = {
    "src/qtgui/engine/Engine.h": "#pragma once\n",
    "src/qtgui/programs.cmake": "include(${CMAKE_SOURCE_DIR}/src/rezede/rezede.cmake)\n",
    "src/rezede/GuiCtx.h": "#pragma once\n",
    "src/rezede/Connector.h": "#pragma once\n",
    "src/rezede/rezede.cmake": "add_library(rezede_app ${CMAKE_SOURCE_DIR}/src/rezede/Main.cpp)\n",
    "src/activator/Code.h": "#pragma once\n",
    "src/morvelan-tolvoConfiguration/Manager.h": "#pragma once\n",
}

# name, planted files, the offending file the check must name (None: clean).
INCLUDE_CASES = [
    ("library includes a program's header", {"src/qtgui/cardservice/Pin.cpp": '#include "rezede/GuiCtx.h"\n'},
     "src/qtgui/cardservice/Pin.cpp:1"),
    ("library includes it under src/", {"src/qtgui/cardservice/Pin.cpp": '#include "src/rezede/GuiCtx.h"\n'},
     "src/qtgui/cardservice/Pin.cpp:1"),
    ("library reaches it by its bare name", {"src/qtgui/fuzz/cardservice/f.cpp": '#include <vector>\n#include "Connector.h"\n'},
     "src/qtgui/fuzz/cardservice/f.cpp:2"),
    ("library's own test includes a program's header",
     {"src/qtgui/tests/cards/pin_test.cpp": '#include "activator/Code.h"\n'}, "src/qtgui/tests/cards/pin_test.cpp:1"),
    ("one program includes another's header", {"src/activator/Entry.cpp": '#  include "rezede/GuiCtx.h"\n'},
     "src/activator/Entry.cpp:1"),
    ("configuration program includes the activator's", {"src/morvelan-tolvoConfiguration/D.h": '#include "activator/Code.h"\n'},
     "src/morvelan-tolvoConfiguration/D.h:1"),
    ("program includes its own and the library's headers",
     {"src/rezede/Main.cpp": '#include "rezede/GuiCtx.h"\n#include "Connector.h"\n#include "engine/Engine.h"\n'}, None),
    ("program's tests include the program's headers",
     {"src/qtgui/tests/rezede/ctx_test.cpp": '#include "rezede/GuiCtx.h"\n'}, None),
    ("an include in a comment", {"src/qtgui/cards/Pin.cpp": '// #include "rezede/GuiCtx.h"\n'}, None),
    ("a header of no folder of the tree", {"src/qtgui/cards/Pin.cpp": '#include "RezedeServiceH.h"\n'}, None),
]

CMAKE_CASES = [
    ("program's build compiles another's file",
     {"src/activator/activator.cmake": "list(APPEND srcs ${CMAKE_SOURCE_DIR}/src/rezede/GuiCtx.cpp)\n"},
     "src/activator/activator.cmake:1"),
    ("library's build names a program's folder",
     {"src/qtgui/cardservice/soap/soap.cmake": "target_include_directories(qtgui PUBLIC ${CMAKE_SOURCE_DIR}/src/rezede)\n"},
     "src/qtgui/cardservice/soap/soap.cmake:1"),
    ("library's build includes a program's build file",
     {"src/qtgui/deps.cmake": "include(${CMAKE_SOURCE_DIR}/src/morvelan-tolvoConfiguration/tolvoconf.cmake)\n"}, None),
    ("a program's folder in a comment",
     {"src/qtgui/deps.cmake": "# the clients live in src/morvelan-tolvoConfiguration/\n"}, None),
]


def write_tree(root, files):
    for rel, text in {**BASE, **files}.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)


def run_check(root, *extra):
    return subprocess.run([sys.executable, CHECK, "--source", root, *extra], capture_output=True, text=True)


class LayoutCheck(unittest.TestCase):
    def check_cases(self, cases):
        for name, files, offender in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                write_tree(root, files)
                r = run_check(root)
                if offender is None:
                    self.assertEqual(0, r.returncode, r.stdout + r.stderr)
                    self.assertIn("0 offence(s)", r.stdout)
                else:
                    self.assertEqual(1, r.returncode, r.stdout + r.stderr)
                    self.assertIn(offender + ":", r.stdout)
                    self.assertIn("1 offence(s)", r.stdout)

    def test_includes(self):
        self.check_cases(INCLUDE_CASES)

    def test_cmake_files(self):
        self.check_cases(CMAKE_CASES)

    def test_compile_commands(self):
        # name, target, source, include folders, the offence the check must report.
        cases = [
            ("activator's target compiles the renewal program's file", "activator_app", "src/rezede/GuiCtx.cpp", [],
             "src/rezede/GuiCtx.cpp: compiled into activator_app"),
            ("the library compiles a program's file", "qtgui", "src/rezede/Connector.cpp", [],
             "src/rezede/Connector.cpp: compiled into qtgui"),
            ("the library has a program's folder on its include path", "qtgui", "src/qtgui/engine/Engine.cpp",
             ["src/rezede"], "src/rezede: on the include path of qtgui"),
            ("the signer's tests have it", "qtgui_tests", "src/qtgui/tests/x_test.cpp", ["src/activator"],
             "src/activator: on the include path of qtgui_tests"),
            ("a program compiles its own files", "rezede_app", "src/rezede/Main.cpp", ["src/rezede", "src"], None),
            ("the configuration program's fuzz target", "qtgui_tolvoconf_fuzz_cloudini_line_code",
             "src/morvelan-tolvoConfiguration/Manager.cpp", ["src/morvelan-tolvoConfiguration"], None),
            ("a program's build of the library", "qtgui_rezede", "src/qtgui/rezedeification/GuiCtx.cpp",
             ["src/qtgui", "src/rezede"], None),
            ("a benchmark of a program's clients", "bench/gui/CMakeFiles/gui_bench.dir/Manager.cpp.o",
             "src/morvelan-tolvoConfiguration/Manager.cpp", ["src/morvelan-tolvoConfiguration"], None),
        ]
        for name, target, source, incs, offence in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                write_tree(root, {})
                build = os.path.join(root, "build")
                os.makedirs(build)
                flags = " ".join("-I" + os.path.join(root, i) for i in incs)
                obj = target if target.startswith("bench/") else f"CMakeFiles/{target}.dir/{source}.o"
                db = [{"directory": build, "file": os.path.join(root, source),
                       "command": f"clang++ {flags} -o {obj} -c {os.path.join(root, source)}", "output": obj}]
                path = os.path.join(build, "compile_commands.json")
                with open(path, "w", encoding="utf-8") as f:
                    json.dump(db, f)
                r = run_check(root, "--compile-db", path)
                if offence is None:
                    self.assertEqual(0, r.returncode, r.stdout + r.stderr)
                else:
                    self.assertEqual(1, r.returncode, r.stdout + r.stderr)
                    self.assertIn(offence, r.stdout)

    def test_missing_compile_commands(self):
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, {})
            r = run_check(root, "--compile-db", os.path.join(root, "none.json"))
            self.assertEqual(1, r.returncode)
            self.assertIn("no compile commands", r.stderr)


if __name__ == "__main__":
    unittest.main()
