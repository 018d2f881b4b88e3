#!/usr/bin/env python3
"""Chooses the fuzz programs of the PKCS#11 module's build tree.

module_variants.py TREE [JOBS]

TREE/fuzz-candidates.txt (written by CMake) names every fuzz target of the
tree: "program code-target library folder" a line. A target's code differs in
the module's build when a translation unit of its code (the object library
code-target: the target's source and every header it includes) or of what
it fuzzes (library's sources below folder, tests, fuzz and bench excluded)
preprocesses
differently with the tree's compile command and with the same command
without SUITE_MODULE_BUILD. A unit that does not preprocess (a generated
header not made yet) counts as differing. The programs whose code differs go
to TREE/fuzz-variants.txt, one a line; the file is rewritten only when the
choice changed, so that CMake configures again only then. Where
TREE/fuzz-module.txt names the module's target, only the targets of the
libraries the module links are candidates. Prints one line
"module fuzz targets: N of M targets of the module's code differ in its build ...".
"""
import hashlib
import json
import os
import re
import shlex
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

MACRO = "SUITE_MODULE_BUILD"


def load_units(tree):
    """Every compile command of the tree as (object, source, directory, argv)."""
    with open(os.path.join(tree, "compile_commands.json")) as f:
        entries = json.load(f)
    units = []
    for e in entries:
        argv = e["arguments"] if "arguments" in e else shlex.split(e["command"])
        if "-o" not in argv:
            continue
        out = argv[argv.index("-o") + 1]
        units.append((out, os.path.realpath(e["file"]), e["directory"], argv))
    return units


def preprocessed(argv, directory, extra):
    """The digest of a unit's preprocessed text (None when it fails)."""
    i = argv.index("-o")
    cmd = [a for a in argv[:i] + argv[i + 2:] if a != "-c"]
    # Dependency files are the build's, not this run's.
    drop = set()
    for j, a in enumerate(cmd):
        if a in ("-MD", "-MMD"):
            drop.add(j)
        elif a in ("-MF", "-MT", "-MQ"):
            drop.update((j, j + 1))
    cmd = [a for j, a in enumerate(cmd) if j not in drop]
    r = subprocess.run(cmd + ["-E", "-P"] + extra, cwd=directory,
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if r.returncode != 0:
        return None
    return hashlib.sha256(r.stdout).hexdigest()


FAILED = set()


def differs(unit):
    out, _, directory, argv = unit
    with_macro = preprocessed(argv, directory, [])
    without = preprocessed(argv, directory, ["-U" + MACRO])
    if with_macro is None or without is None:
        FAILED.add(out)
        return True
    return with_macro != without


def marked_headers():
    """The names of the source tree's headers that name the switch."""
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    names = set()
    for d, subdirs, files in os.walk(root):
        subdirs[:] = [s for s in subdirs if s not in ("build", ".git")]
        for f in files:
            if f.endswith((".h", ".hpp", ".inc")):
                with open(os.path.join(d, f), errors="replace") as h:
                    if MACRO in h.read():
                        names.add(f)
    return names


def names_switch(source, marked):
    """Whether a source names the switch or includes a header that does."""
    with open(source, errors="replace") as f:
        text = f.read()
    if MACRO in text:
        return True
    return any(os.path.basename(m) in marked for m in re.findall(r'#\s*include\s*[<"]([^>"]+)', text))


def main():
    tree = os.path.abspath(sys.argv[1])
    jobs = int(sys.argv[2]) if len(sys.argv) > 2 else os.cpu_count() or 1
    with open(os.path.join(tree, "fuzz-candidates.txt")) as f:
        candidates = [line.split() for line in f if line.strip()]
    units = load_units(tree)
    # The module's own code (TREE/fuzz-module.txt names its target): the
    # libraries whose objects it links. A target of another library (a
    # desktop library, which the module's build does not compile as it
    # ships) is not the module's.
    inside = None
    module = os.path.join(tree, "fuzz-module.txt")
    if os.path.exists(module):
        with open(module) as f:
            target = f.read().strip()
        r = subprocess.run(["ninja", "-C", tree, "-t", "inputs", target], check=True,
                           stdout=subprocess.PIPE, text=True)
        inside = set(re.findall(r"(?:^|/)CMakeFiles/([^/]+)\.dir/", r.stdout, re.M))
        outside = [c for c in candidates if c[2] not in inside]
        candidates = [c for c in candidates if c[2] in inside]

    def objects_of(target):
        return [u for u in units if ("/" + u[0]).startswith("/CMakeFiles/%s.dir/" % target)]

    skip = re.compile(r"/(tests|fuzz|bench)/")
    verdict = {}

    def judge(us):
        todo = [u for u in us if u[0] not in verdict]
        with ThreadPoolExecutor(max_workers=jobs) as pool:
            verdict.update(zip((u[0] for u in todo), pool.map(differs, todo)))
        return any(verdict[u[0]] for u in us)

    # First each target's own code (its source and the headers it includes),
    # then, for the others, the sources of what it fuzzes: the library's
    # objects (and their fuzz-mode twins) from the folder.
    own = {p: objects_of(code) for p, code, _, _ in candidates}
    judge([u for us in own.values() for u in us])
    chosen = {p for p, us in own.items() if any(verdict[u[0]] for u in us)}
    lib = {}
    for p, _, library, folder in candidates:
        if p in chosen:
            continue
        folder = os.path.realpath(folder) + "/"
        lib[p] = [u for u in objects_of(library) + objects_of(library + "_fuzzmode")
                  if u[1].startswith(folder) and not skip.search(u[1][len(folder) - 1:])]
    # A library differs with its first unit that does: the units that name the
    # switch or include a header that does come first, each library's in
    # turn, the libraries side by side.
    marked = marked_headers()

    def first_differing(us):
        for u in sorted(us, key=lambda u: not names_switch(u[1], marked)):
            if u[0] not in verdict:
                verdict[u[0]] = differs(u)
            if verdict[u[0]]:
                return True
        return False

    groups = {}
    for p, us in lib.items():
        groups.setdefault(tuple(sorted(u[0] for u in us)), []).append(p)
    by_key = {k: [u for u in units if u[0] in set(k)] for k in groups}
    with ThreadPoolExecutor(max_workers=jobs) as pool:
        for k, hit in zip(groups, pool.map(first_differing, by_key.values())):
            if hit:
                chosen |= set(groups[k])
    chosen = sorted(chosen)

    text = "".join(p + "\n" for p in chosen)
    path = os.path.join(tree, "fuzz-variants.txt")
    old = None
    if os.path.exists(path):
        with open(path) as f:
            old = f.read()
    if old != text:
        with open(path + ".new", "w") as f:
            f.write(text)
        os.replace(path + ".new", path)
    print("module fuzz targets: %d of %d targets of the module's code differ in its build%s"
          % (len(chosen), len(candidates), "" if inside is None else " (%d targets of other code)" % len(outside))
          + ("; %d units did not preprocess and count as differing" % len(FAILED) if FAILED else ""))


if __name__ == "__main__":
    main()
