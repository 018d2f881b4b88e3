#!/usr/bin/env python3
"""The desktop programs' layout rule: what two programs share lives in
src/qtgui; nothing in src/qtgui and nothing of one program's folder reaches
into another program's folder.

Three views of the rule, each naming the offending file:
  - the #include lines of src/qtgui and of the programs' folders, resolved
    the way the build's include paths resolve them;
  - the CMake files of src/qtgui and of the programs' folders, for paths of
    another program's folder (a program's own build file only includes the
    next one's);
  - with --compile-db, the build's compile commands: a target compiles only
    its own program's folder, and only a program's targets have its folder
    on their include path.

The tests of a program (src/qtgui/tests/<program>) and its fuzz targets
belong to that program: they start it and include its headers.

Usage: gui-layout-check.py [--source ROOT] [--compile-db compile_commands.json]
Exit status 0 when the rule holds, 1 with one line per offence otherwise.
"""
import argparse
import json
import os
import re
import shlex
import sys

# Each program: its folder, the test folder of the GUI library that holds its
# tests, and the names of the build targets that make it up.
PROGRAMS = {
    "rezede": ("src/rezede", "src/qtgui/tests/rezede", r"(qtgui_)?rezede(_.*)?|morvelan_rezede|qtgui_rezede_.*"),
    "activator": ("src/activator", "src/qtgui/tests/activator", r"activator_app|morvelan_activator|qtgui_activator(_.*)?"),
    "tolvoconf": ("src/morvelan-tolvoConfiguration", "src/qtgui/tests/tolvoconf",
                  r"qtgui_tolvoconf(_.*)?|morvelan_tolvoconfiguration"),
}
LIBRARY = "src/qtgui"
SOURCE_EXT = (".h", ".hpp", ".cpp", ".c")
INCLUDE_RE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
# A program's build file names another program's only to include it.
CMAKE_INCLUDE_RE = re.compile(r"^\s*include\s*\(")


def owner_of(rel):
    """The program a path (relative to the root) belongs to, "library" for
    the rest of src/qtgui, None outside both."""
    for name, (folder, tests, _) in PROGRAMS.items():
        if rel == folder or rel.startswith(folder + "/") or rel == tests or rel.startswith(tests + "/"):
            return name
    if rel == LIBRARY or rel.startswith(LIBRARY + "/"):
        return "library"
    return None


def program_of_folder(rel):
    """The program whose own folder holds `rel` (its tests in the library
    excluded): the folders that no one else may reach."""
    for name, (folder, _, _) in PROGRAMS.items():
        if rel == folder or rel.startswith(folder + "/"):
            return name
    return None


def walk(root, top, exts):
    base = os.path.join(root, top)
    for d, dirs, files in os.walk(base):
        dirs.sort()
        for f in sorted(files):
            if f.endswith(exts):
                yield os.path.relpath(os.path.join(d, f), root)


def resolve(root, including, name):
    """The file of the tree an include names, as the build's include paths
    find it (the including file's folder, the library, the root, src/, the
    programs' folders), or None for a system or generated header."""
    here = os.path.dirname(including)
    bases = [here, LIBRARY, "", "src"] + [p[0] for p in PROGRAMS.values()] + ["src/qtgui/tests", "tools/testsupport"]
    for b in bases:
        cand = os.path.normpath(os.path.join(b, name))
        if not cand.startswith("..") and os.path.isfile(os.path.join(root, cand)):
            return cand
    return None


def check_includes(root):
    errors = []
    tops = [LIBRARY] + [p[0] for p in PROGRAMS.values()]
    for top in tops:
        for rel in walk(root, top, SOURCE_EXT):
            owner = owner_of(rel)
            with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
                for no, line in enumerate(f, 1):
                    m = INCLUDE_RE.match(line)
                    if not m:
                        continue
                    target = resolve(root, rel, m.group(2))
                    if target is None:
                        continue
                    reached = program_of_folder(target)
                    if reached is not None and reached != owner:
                        errors.append(f"{rel}:{no}: includes {target}, a file of the {reached} program's folder")
    return errors


def check_cmake(root):
    errors = []
    tops = [LIBRARY] + [p[0] for p in PROGRAMS.values()]
    for top in tops:
        for rel in walk(root, top, (".cmake", "CMakeLists.txt")):
            owner = owner_of(rel)
            with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
                for no, line in enumerate(f, 1):
                    code = line.split("#", 1)[0]
                    for name, (folder, _, _) in PROGRAMS.items():
                        if name == owner or not re.search(re.escape(folder) + r"(?![\w.-])", code):
                            continue
                        # The library's list of programs includes each one's build file.
                        if CMAKE_INCLUDE_RE.match(code) and re.search(re.escape(folder) + r"/[\w.-]+\.cmake", code):
                            continue
                        errors.append(f"{rel}:{no}: names the {name} program's folder ({folder})")
    return errors


def target_of(entry):
    """The target of one compile command, from its object's path
    (CMakeFiles/<target>.dir/...)."""
    out = entry.get("output")
    if not out:
        args = entry.get("arguments") or shlex.split(entry.get("command", ""))
        for i, a in enumerate(args):
            if a == "-o" and i + 1 < len(args):
                out = args[i + 1]
            elif a.startswith("-o") and len(a) > 2:
                out = a[2:]
    # The benchmarks (bench/) time the programs' code from outside, as the
    # programs' tests do: their targets are no part of a program.
    if (out or "").startswith("bench/"):
        return None
    m = re.search(r"CMakeFiles/([^/]+)\.dir/", out or "")
    return m.group(1) if m else None


def program_of_target(target):
    for name, (_, _, pattern) in PROGRAMS.items():
        if re.fullmatch(pattern, target):
            return name
    return None


def check_compile_db(root, path):
    errors = []
    with open(path, encoding="utf-8") as f:
        entries = json.load(f)
    root = os.path.realpath(root)
    seen = set()
    for e in entries:
        target = target_of(e)
        if target is None:
            continue
        mine = program_of_target(target)
        src = os.path.realpath(os.path.join(e.get("directory", ""), e["file"]))
        if src.startswith(root + "/"):
            rel = os.path.relpath(src, root)
            reached = program_of_folder(rel)
            if reached is not None and reached != mine:
                errors.append(f"{rel}: compiled into {target}, a target that is not the {reached} program's")
        args = e.get("arguments") or shlex.split(e.get("command", ""))
        for i, a in enumerate(args):
            inc = None
            if a in ("-I", "-isystem") and i + 1 < len(args):
                inc = args[i + 1]
            elif a.startswith("-I") and len(a) > 2:
                inc = a[2:]
            if inc is None:
                continue
            inc = os.path.realpath(os.path.join(e.get("directory", ""), inc))
            if not inc.startswith(root + "/"):
                continue
            reached = program_of_folder(os.path.relpath(inc, root))
            key = (target, inc)
            if reached is not None and reached != mine and key not in seen:
                seen.add(key)
                errors.append(f"{os.path.relpath(inc, root)}: on the include path of {target}, "
                              f"a target that is not the {reached} program's")
    return errors


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--source", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    ap.add_argument("--compile-db")
    args = ap.parse_args(argv)
    root = os.path.abspath(args.source)
    errors = check_includes(root) + check_cmake(root)
    if args.compile_db:
        if not os.path.isfile(args.compile_db):
            print(f"gui layout: no compile commands at {args.compile_db}", file=sys.stderr)
            return 1
        errors += check_compile_db(root, args.compile_db)
    for e in errors:
        print(e)
    print(f"gui layout: {len(errors)} offence(s)")
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
