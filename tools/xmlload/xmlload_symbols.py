#!/usr/bin/env python3
"""The symbols of libxml2, libxslt and libexslt that the core's libraries call.

The core does not link those libraries: src/xml/xmlload defines each symbol
its objects need and loads the library on the first call. The list of those
symbols (src/xml/xmlload/xmlload.syms, "library kind name" a line) is made
from the objects themselves, so that it cannot fall behind the code:

  xmlload_symbols.py update --list FILE --library NAME=PATH... ARCHIVE...
      writes the list: every symbol an object of the archives leaves
      undefined that one of the libraries defines (`nm`).
  xmlload_symbols.py check --list FILE --library NAME=PATH... ARCHIVE...
      fails, naming them, when the archives need a symbol the list lacks.
  xmlload_symbols.py stubs --list FILE --out FILE
      writes the C++ unit of the forwarding stubs of the list's functions.

Each function gets a stub that jumps through its slot; the slot first
points to an entry that resolves the symbol (xmlloadResolve in xmlload.cpp,
which loads the library), stores the library's address in the slot and
jumps there with the caller's registers untouched, so that no declaration
is copied and variadic functions pass through as they are. Data symbols
(kind "data") are defined by hand in xmlload.cpp.
"""
import argparse
import os
import subprocess
import sys

LIBRARIES = ("libxml2", "libxslt", "libexslt")


def nm_lines(nm, args):
    out = subprocess.run([nm] + args, check=True, capture_output=True, text=True).stdout
    return [line.split() for line in out.splitlines() if line.strip()]


def defined_by(nm, path):
    """name -> "function" or "data" for what the shared library exports."""
    kinds = {}
    for fields in nm_lines(nm, ["-D", "--defined-only", path]):
        if len(fields) != 3:
            continue
        _, kind, name = fields
        name = name.split("@")[0]
        kinds[name] = "function" if kind in ("T", "W", "i") else "data"
    return kinds


def undefined_in(nm, archives):
    """The symbols the archives' objects leave undefined."""
    names = set()
    for archive in archives:
        if not os.path.exists(archive):
            sys.exit(f"xmlload_symbols: {archive} is not built")
        for fields in nm_lines(nm, ["-u", "--format=posix", archive]):
            # "name U" lines; archive member headers end with "]:".
            if len(fields) >= 2 and fields[1] in ("U", "w", "v"):
                names.add(fields[0])
    return names


def needed(nm, libraries, archives):
    """(library, kind, name) for every symbol the archives take from a library."""
    undefined = undefined_in(nm, archives)
    rows = set()
    taken = set()
    for lib in LIBRARIES:
        if lib not in libraries:
            continue
        for name, kind in defined_by(nm, libraries[lib]).items():
            # libxslt re-exports nothing of libxml2, so a name has one owner;
            # the first library listed keeps a name two might export.
            if name in undefined and name not in taken:
                rows.add((lib, kind, name))
                taken.add(name)
    return rows


def read_list(path):
    rows = set()
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            fields = line.split()
            if len(fields) != 3 or fields[0] not in LIBRARIES or fields[1] not in ("function", "data"):
                sys.exit(f"{path}:{number}: expected \"library function|data name\": {line}")
            rows.add(tuple(fields))
    return rows


def sorted_rows(rows):
    return sorted(rows, key=lambda r: (LIBRARIES.index(r[0]), r[1], r[2]))


def write_list(path, rows):
    with open(path, "w", encoding="utf-8") as f:
        f.write("# The symbols of libxml2, libxslt and libexslt that the core's objects call,\n"
                "# written by tools/xmlload/xmlload_symbols.py update (\"library kind name\").\n")
        for row in sorted_rows(rows):
            f.write(" ".join(row) + "\n")


def write_stubs(path, rows):
    functions = [r for r in sorted_rows(rows) if r[1] == "function"]
    asm = [".pushsection .text"]
    for i, (_, _, name) in enumerate(functions):
        asm += [".p2align 4", f".globl {name}", f".type {name}, @function", f"{name}:",
                f"  jmp *xmlload_slots+{8 * i}(%rip)", f".size {name}, .-{name}",
                f".Lxmlload_lazy_{i}:", f"  movl ${i}, %r11d", "  jmp xmlload_common"]
    asm += [".popsection", ".pushsection .data", ".p2align 3", ".globl xmlload_slots", ".hidden xmlload_slots", "xmlload_slots:"]
    asm += [f"  .quad .Lxmlload_lazy_{i}" for i in range(len(functions))]
    asm += [".size xmlload_slots, .-xmlload_slots", ".popsection"]
    body = "\n".join(f'  "{line}\\n"' for line in asm)
    entries = "\n".join(f'    {{XmlLibrary::{lib}, "{name}"}},' for lib, _, name in functions)
    text = f"""// Written by tools/xmlload/xmlload_symbols.py from src/xml/xmlload/xmlload.syms.
#include "src/xml/xmlload/xmlload_table.h"

__asm__(
{body}
);

const XmlloadEntry xmlloadEntries[] = {{
{entries}
}};
const unsigned xmlloadEntryCount = {len(functions)};
"""
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, path)


def parse_libraries(values):
    libraries = {}
    for value in values or []:
        name, _, path = value.partition("=")
        if name not in LIBRARIES or not path:
            sys.exit(f"xmlload_symbols: --library takes NAME=PATH with NAME one of {', '.join(LIBRARIES)}")
        libraries[name] = path
    return libraries


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("command", choices=("update", "check", "stubs"))
    parser.add_argument("--list", required=True)
    parser.add_argument("--library", action="append")
    parser.add_argument("--nm", default="nm")
    parser.add_argument("--out")
    parser.add_argument("archives", nargs="*")
    args = parser.parse_intermixed_args()

    if args.command == "stubs":
        if not args.out:
            sys.exit("xmlload_symbols: stubs needs --out")
        write_stubs(args.out, read_list(args.list))
        return 0
    libraries = parse_libraries(args.library)
    if not libraries or not args.archives:
        sys.exit("xmlload_symbols: name the libraries (--library) and the archives")
    rows = needed(args.nm, libraries, args.archives)
    if args.command == "update":
        write_list(args.list, rows)
        return 0
    listed = read_list(args.list)
    missing = sorted_rows(rows - listed)
    if missing:
        print(f"{args.list} lacks symbols the objects call; run tools/xmlload/xmlload_symbols.py update:")
        for row in missing:
            print("  " + " ".join(row))
        return 1
    print(f"xmlload: all {len(rows)} symbols the objects call are defined")
    return 0


if __name__ == "__main__":
    sys.exit(main())
