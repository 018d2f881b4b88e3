#!/usr/bin/env python3
"""Binary-level constant-time check of x86-64 kernels.

Disassembles the functions of object files (objdump -d -r) and follows, over
each function's control flow until nothing changes, which registers, flags
and stack slots hold values derived from secret inputs. A finding is
  - a conditional branch (or jrcxz, loop, an indirect jump or call) whose
    condition is derived from a secret,
  - a memory operand whose base or index register is derived from a secret,
  - a division with a secret operand (its time depends on the operands),
  - a repeated string instruction or a memset/memcpy of a secret length,
  - a call to a function outside the check, or an indirect jump it cannot
    follow (the check must see all the code a kernel runs).

The kernels and what each argument holds come from a kernel list:

  kernel NAME ARG... [expect=clean|branch|index|division|length|outside]

NAME is the demangled name without its parameter list ("(anon)" for an
anonymous namespace); each ARG is
NAME=KIND for the integer and pointer arguments in order:
  s     a secret value                 p     a public value
  len   the public length n            S     a pointer to secret words
  P     a pointer to public words      Stop  as S, but the top word
                                             (word n-1) is public
  an integer                           a public value known to be that
                                       number (a flag the callers checked
                                       pass as constant: only the paths it
                                       selects are followed)

  public NAME

declares the function NAME (called by kernels) to return a public value by
contract, as a secret length check does that refuses a too long scalar: its
body is checked as any callee, its result is public to its callers.

Functions the kernels call inside the same object (or, with external
linkage, in another object of the check) are checked with the values their
callers pass in the argument registers the callee reads:
  - a pointer into the caller's stack frame or into a block it got from
    operator new (a reference to a struct) carries whether the caller holds
    secrets there; what the callee writes through it is public where all it
    was given is public, else secret from that pointer up;
  - a function given only public values (the variable-time code of public
    inputs) reads only public words;
  - a pointer that callers (and the callee's own line in the list) give
    under one name with different kinds points at words as secret as the
    more secret kind says (P, then Stop, then S);
  - a public value the check lost track of as a pointer (a spill slot joined
    over two paths) points at secret words, in callees too.
Words of the objects' own data (constants, and globals reached through the
global offset table, such as the processor flags kernels dispatch on) are
public. Compare and test instructions on known public numbers decide their
conditional jumps. memcpy keeps the taint of its source; the run-time calls
of a function-local static's guarded initialisation and operator new and
delete are public (a new block's words are followed at unknown offsets).

Every function the objects define must be a kernel of the list or be called
from one, so that a new kernel cannot pass unchecked. The exit status is 0
when every kernel shows exactly what its expect= says (clean by default; a
leak named by expect= must be among its findings), 1 otherwise.
"""

import os
import re
import subprocess
import sys
from collections import defaultdict

# CTBIN_TRACE=NAME prints the state after each instruction of the functions
# whose names contain NAME (to see why a finding is reported).
TRACE = os.environ.get("CTBIN_TRACE")
ARG_REGS = ["rdi", "rsi", "rdx", "rcx", "r8", "r9"]
CALLER_SAVED = ["rax", "rcx", "rdx", "rsi", "rdi", "r8", "r9", "r10", "r11"]
FLAGS = "CPAZSO"
LEAKS = {"secret branch", "secret memory index", "division with a secret operand", "secret length"}
EXPECT = {"branch": "secret branch", "index": "secret memory index", "division": "division with a secret operand",
          "length": "secret length", "outside": "call to a function outside the check"}

REG64 = {}
for _r in ["ax", "bx", "cx", "dx"]:
    for _n in ["r" + _r, "e" + _r, _r, _r[0] + "l", _r[0] + "h"]:
        REG64[_n] = "r" + _r
for _r in ["si", "di", "bp", "sp"]:
    for _n in ["r" + _r, "e" + _r, _r, _r + "l"]:
        REG64[_n] = "r" + _r
for _i in range(8, 16):
    for _s in ["", "d", "w", "b"]:
        REG64["r%d%s" % (_i, _s)] = "r%d" % _i
for _i in range(32):
    for _p in ["x", "y", "z"]:
        REG64["%smm%d" % (_p, _i)] = "v%d" % _i
for _i in range(8):
    REG64["k%d" % _i] = "k%d" % _i
REG64["rip"] = "rip"
# The registers' low octets, followed apart from the rest of the register (a
# setcc into a register whose upper bits hold a secret writes a public octet).
LOW8 = {"al", "bl", "cl", "dl", "sil", "dil", "bpl", "spl"} | {"r%db" % _i for _i in range(8, 16)}


def reg_width(name):
    if name.startswith(("xmm", "ymm", "zmm", "k")):
        return 64
    if name in ("eax", "ebx", "ecx", "edx", "esi", "edi", "ebp", "esp") or re.fullmatch(r"r\d+d", name):
        return 32
    if name.startswith("r"):
        return 64 if not re.fullmatch(r"r\d+[wb]", name) else 8
    return 8


# Flags each condition code reads.
CC_FLAGS = {
    "o": "O", "no": "O", "b": "C", "c": "C", "nae": "C", "ae": "C", "nb": "C", "nc": "C",
    "e": "Z", "z": "Z", "ne": "Z", "nz": "Z", "be": "CZ", "na": "CZ", "a": "CZ", "nbe": "CZ",
    "s": "S", "ns": "S", "p": "P", "pe": "P", "np": "P", "po": "P", "l": "SO", "nge": "SO",
    "ge": "SO", "nl": "SO", "le": "ZSO", "ng": "ZSO", "g": "ZSO", "nle": "ZSO",
}

# Instructions that set every arithmetic flag from their operands.
FLAG_WRITERS = re.compile(
    r"^(add|sub|and|or|xor|cmp|test|neg|imul|mul|bt|btc|btr|bts|andn|bzhi|popcnt|lzcnt|tzcnt|bsf|bsr|"
    r"blsi|blsr|blsmsk|ptest|vptest|v?u?comis[sd]|kortest[bwdq]|ktest[bwdq])[bwlq]?$")
# Instructions that leave the flags alone and whose result depends on the old flags only where named.
NO_FLAGS = re.compile(
    r"^(mov.*|lea[lq]?|mulx|shlx|shrx|sarx|rorx|push[q]?|pop[q]?|cmov.*|set.*|nop.*|xchg.*|bswap|"
    r"cltq|cqto|cltd|cwtl|cdqe|cqo|endbr64|not[bwlq]?|prefetch.*|lfence|mfence|sfence|pause|"
    r"k(?!ortest|test).*|v(?!ptest|u?comis).*|p(?!test|op|ush).*|movabs|aes.*|sha1.*|sha256.*|gf2p8.*)$")
# Instructions that accumulate into their destination (read it) even in three-operand form.
ACCUMULATE = re.compile(r"^(vpmadd52[lh]uq|vfn?m(add|sub).*|vpternlog[dq]|vpdpbu?sds?|vpdpwssds?|vpermt2.*|vpermi2.*)$")
# Legacy (two-operand) instructions with an immediate, written with three
# operands, that read their destination too (PCLMULQDQ's product, the lanes
# PINSR* keeps, SHA1RNDS4's state).
ACCUMULATE_IMM = re.compile(r"^(pclmul.*|shufp[sd]|palignr|pblendw|blendp[sd]|pinsr[bwdq]|insertps|sha1rnds4|"
                            r"shld[wlq]?|shrd[wlq]?|mpsadbw|dpp[sd]|gf2p8affine.*|rounds[sd]|cmp.*[ps][sd])$")


class Val:
    """An abstract value: whether it derives from a secret, and, for a public
    value, its form region + c + k*n where known (region: None for a number,
    "arg:NAME" for a pointer argument, "stack"/"astack" for the frame)."""

    __slots__ = ("t", "region", "c", "k", "lo")

    def __init__(self, t=False, region=None, c=None, k=0, lo=None):
        # lo: for a pointer into a region at an unknown offset (c None), the
        # lowest offset it can hold (None: any).
        self.t, self.region, self.c, self.k, self.lo = t, region, c, k, lo

    def low(self):
        return self.c if self.c is not None and not self.k else self.lo

    def key(self):
        return (self.t, self.region, self.c, self.k, self.lo)

    def __eq__(self, other):
        return isinstance(other, Val) and self.key() == other.key()

    def __repr__(self):
        return "Val%r" % (self.key(),)


SECRET = Val(True)
PUBLIC = Val(False)


def join_val(a, b):
    if a is None:
        return b
    if b is None:
        return a
    t = a.t or b.t
    if t:
        return SECRET
    if a.region == b.region and a.c == b.c and a.k == b.k:
        return a
    if a.region == b.region and a.region is not None:
        # A pointer into the same region, offset unknown (a pointer moving up an array).
        la, lb = a.low(), b.low()
        return Val(False, a.region, None, 0, None if la is None or lb is None else min(la, lb))
    return PUBLIC


def join_kind(a, b):
    """The kind of words behind a pointer that callers give as a and as b:
    each word as secret as it is in either (public words, those whose top
    word alone is public, secret words); anything else is secret."""
    order = {"P": 0, "Stop": 1, "S": 2}
    if a not in order or b not in order:
        return a if a == b else "S"
    return a if order[a] >= order[b] else b


class State:
    """Registers, flags and stack slots at one point of a function."""

    def __init__(self):
        self.regs = {}
        self.flags = {f: False for f in FLAGS}
        self.slots = {}  # (region, offset) -> (size, Val)
        self.weak = {}  # region -> lowest offset a secret went to at an unknown offset
        self.known = {}  # flag -> its value, where a compare of known numbers set it
        self.filled = {}  # region -> lowest offset of a block of public words of unknown length

    def copy(self):
        s = State()
        s.regs = dict(self.regs)
        s.flags = dict(self.flags)
        s.known = dict(self.known)
        s.filled = dict(self.filled)
        s.slots = dict(self.slots)
        s.weak = dict(self.weak)
        return s

    def reg_or_low(self, r):
        """The value of register key r; a low octet not written apart is
        the register's."""
        if r in self.regs or not r.endswith(":b"):
            return self.regs.get(r)
        return self.regs.get(r[:-2])

    def put(self, r, v):
        """Writes the whole register r (its low octet with it)."""
        self.regs[r] = v
        self.regs.pop(r + ":b", None)

    def join(self, other):
        """Joins other into self; returns True when self changed."""
        changed = False
        # From the values before the join: a low octet not written apart reads
        # its register's value, which this loop may already have joined.
        before = State.__new__(State)
        before.regs = dict(self.regs)
        for r in sorted(set(self.regs) | set(other.regs)):
            v = join_val(before.reg_or_low(r), other.reg_or_low(r))
            if self.regs.get(r) != v:
                self.regs[r] = v
                changed = True
        for f in FLAGS:
            v = self.flags[f] or other.flags[f]
            if v != self.flags[f]:
                self.flags[f] = v
                changed = True
        for f in list(self.known):
            if other.known.get(f) != self.known[f]:
                del self.known[f]
                changed = True
        for r in list(self.filled):
            # Filled on every path, or not at all.
            v = other.filled.get(r)
            v = None if v is None else max(v, self.filled[r])
            if v != self.filled[r]:
                if v is None:
                    del self.filled[r]
                else:
                    self.filled[r] = v
                changed = True
        for key in set(self.slots) | set(other.slots):
            a, b = self.slots.get(key), other.slots.get(key)
            if a is None or b is None:
                # Written on one path only: the compiler reads a slot only
                # after it has written it, so the written value stands.
                v = a or b
            elif a[0] == b[0]:
                v = (a[0], join_val(a[1], b[1]))
            else:
                v = (max(a[0], b[0]), SECRET if a[1].t or b[1].t else PUBLIC)
            if self.slots.get(key) != v:
                self.slots[key] = v
                changed = True
        for r in set(self.weak) | set(other.weak):
            a, b = self.weak.get(r), other.weak.get(r)
            v = a if b is None else b if a is None else min(a, b)
            if self.weak.get(r) != v:
                self.weak[r] = v
                changed = True
        return changed


class Insn:
    __slots__ = ("addr", "mnem", "ops", "text", "target", "reloc", "reloc_raw", "prefix")

    def __init__(self, addr, mnem, ops, text, prefix):
        self.addr, self.mnem, self.ops, self.text, self.prefix = addr, mnem, ops, text, prefix
        self.target = None
        self.reloc = None
        self.reloc_raw = None


class Func:
    def __init__(self, name, full, start, obj, section=""):
        self.name, self.full, self.start, self.obj = name, full, start, obj
        # Addresses are offsets in their section: functions of .text and
        # .text.unlikely (the cold clones) may share one.
        self.section = section
        self.insns = []


def split_ops(s):
    ops, depth, cur = [], 0, ""
    for ch in s:
        if ch == "(":
            depth += 1
        elif ch == ")":
            depth -= 1
        if ch == "," and depth == 0:
            ops.append(cur.strip())
            cur = ""
        else:
            cur += ch
    if cur.strip():
        ops.append(cur.strip())
    return ops


def base_name(demangled):
    """The demangled name without its parameter list and clone suffix."""
    name = re.sub(r" \[clone [^\]]*\]", "", demangled).replace("(anonymous namespace)", "(anon)")
    depth = 0
    for i in range(len(name) - 1, -1, -1):
        if name[i] == ")":
            depth += 1
        elif name[i] == "(":
            depth -= 1
            if depth == 0:
                head = name[:i]
                # A template function's return type comes first ("void f<5u>").
                m = re.match(r"^(?:[\w:<>,\s\*&]+\s)?((?:[\w\(\)\s]+::)*[\w~]+(?:<[^()]*>)?)$", head.strip())
                return m.group(1) if m else head.strip()
    return name


def stack_arg_count(func):
    """The arguments func takes on the stack: those after the sixth of its
    demangled parameter list (the kernels take integers and pointers)."""
    name = re.sub(r" \[clone [^\]]*\]", "", func.full)
    if not name.endswith(")"):
        return 0
    depth, i = 0, len(name) - 1
    while i >= 0:
        if name[i] == ")":
            depth += 1
        elif name[i] == "(":
            depth -= 1
            if depth == 0:
                break
        i -= 1
    params = split_ops(name[i + 1:-1].replace("<", "(").replace(">", ")"))
    params = [p for p in params if p and p != "void"]
    return max(0, len(params) - 6)


def jump_tables(path):
    """The .rodata relocations of an object: offset -> .text address (the
    entries of the compiler's jump tables, each relative to its own place)."""
    out = subprocess.run(["objdump", "-r", "-j", ".rodata", path], capture_output=True, text=True).stdout
    entries = {}
    for line in out.splitlines():
        m = re.match(r"^([0-9a-f]+)\s+R_X86_64_PC32\s+\.text([-+]0x[0-9a-f]+)?$", line.strip())
        if m:
            off = int(m.group(1), 16)
            entries[off] = (int(m.group(2) or "0", 16), off)
    return entries


def disassemble(path):
    out = subprocess.run(["objdump", "-d", "-r", "-C", "--no-show-raw-insn", "-M", "att", path],
                         check=True, capture_output=True, text=True).stdout
    funcs, cur, section = [], None, ""
    for line in out.splitlines():
        m = re.match(r"^Disassembly of section (\S+):$", line)
        if m:
            section = m.group(1)
            continue
        m = re.match(r"^([0-9a-f]+) <(.*)>:$", line)
        if m:
            cur = Func(base_name(m.group(2)), m.group(2), int(m.group(1), 16), path, section)
            funcs.append(cur)
            continue
        if cur is None:
            continue
        m = re.match(r"^\s+([0-9a-f]+): R_X86_64_\w+\s+(.*)$", line)
        if m:
            if cur.insns:
                cur.insns[-1].reloc = re.sub(r"[-+]0x[0-9a-f]+$", "", m.group(2)).strip()
                cur.insns[-1].reloc_raw = m.group(2).strip()
            continue
        m = re.match(r"^\s+([0-9a-f]+):\s+(.*)$", line)
        if not m:
            continue
        text = re.sub(r"\s*#.*$", "", m.group(2)).strip()
        if not text or text.startswith("(bad)"):
            continue
        prefix = ""
        parts = text.split(None, 1)
        while parts and parts[0] in ("lock", "rep", "repz", "repnz", "repe", "repne", "notrack", "bnd", "data16",
                                     "cs", "ds", "addr32"):
            prefix += parts[0] + " "
            parts = parts[1].split(None, 1) if len(parts) > 1 else []
        if not parts:
            continue
        mnem = parts[0]
        rest = parts[1] if len(parts) > 1 else ""
        insn = Insn(int(m.group(1), 16), mnem, [], text, prefix)
        if mnem.startswith("j") or mnem.startswith("call") or mnem.startswith("loop"):
            tm = re.match(r"^([0-9a-f]+) <", rest)
            if tm:
                insn.target = int(tm.group(1), 16)
                insn.ops = []
            else:
                insn.ops = split_ops(rest)
        else:
            insn.ops = split_ops(rest)
        cur.insns.append(insn)
    return funcs


MEM_RE = re.compile(r"^(?:%(\w+):)?(-?0x[0-9a-f]+|-?\d+)?\((%\w+)?(?:,(%\w+)(?:,(\d))?)?\)$")


def parse_mem(op):
    op = re.sub(r"\{[^}]*\}", "", op).strip()
    m = MEM_RE.match(op)
    if not m:
        sm = re.match(r"^%(\w+):(-?0x[0-9a-f]+|\d+)$", op)
        if sm:
            return {"seg": sm.group(1), "disp": int(sm.group(2), 0), "base": None, "index": None, "scale": 1}
        if re.match(r"^(0x[0-9a-f]+|\d+)$", op):
            return {"seg": None, "disp": int(op, 0), "base": None, "index": None, "scale": 1}
        return None
    return {"seg": m.group(1), "disp": int(m.group(2), 0) if m.group(2) else 0,
            "base": m.group(3)[1:] if m.group(3) else None, "index": m.group(4)[1:] if m.group(4) else None,
            "scale": int(m.group(5)) if m.group(5) else 1}


def op_kind(op):
    op = re.sub(r"\{[^}]*\}", "", op).strip().lstrip("*")
    if op.startswith("$"):
        return "imm"
    if op.startswith("%") and ":" not in op:
        return "reg"
    return "mem"


def mem_size(mnem, ops):
    """Bytes a memory operand covers (a guess good enough for stack slots)."""
    for op in ops:
        if op.startswith("%"):
            r = op[1:].split("{")[0]
            if r.startswith("zmm"):
                return 64
            if r.startswith("ymm"):
                return 32
            if r.startswith("xmm"):
                return 16 if not re.search(r"(ss|sd|movq|movd)$", mnem) else 8
            w = reg_width(r)
            return w // 8
    suffix = mnem[-1]
    return {"b": 1, "w": 2, "l": 4, "q": 8}.get(suffix, 8)


def known_flags(is_cmp, src, dst, width):
    """The flags of cmp src, dst (dst − src) or test src, dst (dst & src) on
    known numbers of `width` bits."""
    mask = (1 << width) - 1
    a, b = src & mask, dst & mask
    sign = 1 << (width - 1)
    if is_cmp:
        r = (b - a) & mask
        carry = b < a
        over = ((b ^ a) & (b ^ r) & sign) != 0
    else:
        r = a & b
        carry = over = False
    return {"Z": r == 0, "C": carry, "S": (r & sign) != 0, "O": over}


def condition(cc, known):
    """Whether the jump on condition cc is taken, where the flags it reads are known."""
    need = CC_FLAGS.get(cc)
    if need is None or any(f not in known for f in need):
        return None
    z, c, s, o = known.get("Z"), known.get("C"), known.get("S"), known.get("O")
    table = {
        "e": z, "z": z, "ne": not z, "nz": not z, "b": c, "c": c, "nae": c, "ae": not c, "nb": not c,
        "nc": not c, "be": c or z, "na": c or z, "a": not (c or z), "nbe": not (c or z), "s": s, "ns": not s,
        "l": s != o, "nge": s != o, "ge": s == o, "nl": s == o, "le": z or s != o, "ng": z or s != o,
        "g": not z and s == o, "nle": not z and s == o, "o": o, "no": not o,
    }
    return table.get(cc)


class KernelList:
    def __init__(self, path):
        self.kernels = {}
        self.public = set()
        for raw in open(path):
            line = raw.split("#", 1)[0].strip()
            if not line:
                continue
            words = line.split()
            if words[0] == "public" and len(words) == 2:
                self.public.add(words[1])
                continue
            if words[0] != "kernel":
                raise SystemExit("%s: unknown line: %s" % (path, raw.strip()))
            expect = "clean"
            args = []
            for w in words[2:]:
                if w.startswith("expect="):
                    expect = w.split("=", 1)[1]
                else:
                    name, kind = w.split("=", 1)
                    if kind not in ("s", "p", "len", "S", "P", "Stop") and not re.fullmatch(r"-?\d+", kind):
                        raise SystemExit("%s: unknown argument kind %s" % (path, kind))
                    args.append((name, kind))
            self.kernels[words[1]] = (args, expect)


class Checker:
    def __init__(self, funcs, kernel_list):
        self.funcs = funcs
        self.by_name = defaultdict(list)
        self.by_addr = {}
        for f in funcs:
            self.by_name[f.name].append(f)
            self.by_addr[(f.obj, f.section, f.start)] = f
        self.kernel_list = kernel_list
        self.tables = {}
        self.starts = {}  # object -> the .rodata offsets where its tables begin
        self.entry = {}  # Func -> entry State
        self.kinds = {}  # Func -> {arg region name -> kind}
        self.ret = {}  # Func -> Val of rax at its returns
        self.findings = defaultdict(list)  # kernel name -> [(kind, text)]
        self.owner = {}  # Func -> the kernel it was reached from first

    # The entry state of a kernel from its line in the list.
    def kernel_state(self, args):
        st = State()
        st.regs["rsp"] = Val(False, "stack", 0, 0)
        kinds = {}
        for i, (name, kind) in enumerate(args):
            if kind == "s":
                v = SECRET
            elif kind == "p":
                v = PUBLIC
            elif kind == "len":
                v = Val(False, None, 0, 1)
            elif re.fullmatch(r"-?\d+", kind):
                v = Val(False, None, int(kind), 0)
            else:
                v = Val(False, "arg:" + name, 0, 0)
                kinds["arg:" + name] = kind
            if i < 6:
                st.regs[ARG_REGS[i]] = v
            else:
                st.slots[("stack", 8 * (i - 5))] = (8, v)
        return st, kinds

    def val(self, st, reg):
        r = REG64.get(reg)
        if r is None:
            return SECRET
        if r == "rip":
            return PUBLIC
        if reg in LOW8 and r + ":b" in st.regs:
            return st.regs[r + ":b"]
        return st.regs.get(r, PUBLIC)

    def addr_val(self, st, mem):
        """The abstract address of a memory operand and whether it is secret-indexed."""
        if mem["seg"] in ("fs", "gs"):
            return Val(False, "tls", None, 0), False
        if mem["base"] == "rip":
            return Val(False, "const", None, 0), False
        b = self.val(st, mem["base"]) if mem["base"] else Val(False, None, 0, 0)
        x = self.val(st, mem["index"]) if mem["index"] else Val(False, None, 0, 0)
        if b.t or x.t:
            return SECRET, True
        if x.region is not None:
            return PUBLIC, False
        if b.c is None or x.c is None:
            lo = b.low()
            if lo is not None:
                lo += mem["disp"] + (mem["scale"] * x.c if x.c is not None and not x.k else 0)
            return Val(False, b.region, None, 0, lo), False
        return Val(False, b.region, b.c + mem["disp"] + mem["scale"] * x.c, b.k + mem["scale"] * x.k), False

    def load(self, st, func, mem, size):
        a, _ = self.addr_val(st, mem)
        if a.t:
            return SECRET
        if self.given_public(func):
            # Nothing secret can be read by a function given only public
            # values (the variable-time code of public inputs).
            return PUBLIC
        region = a.region
        if region == "tls":
            return Val(False, "canary", None, 0)  # the stack protector's guard word
        if region == "const":
            # A word of the object's own data: a constant, or the address of a
            # global (the processor flags the kernels dispatch on) read from
            # the global offset table; what it points to is public too.
            return Val(False, "global", None, 0) if size == 8 else PUBLIC
        if region == "global":
            return PUBLIC
        if region == "caller-frame":
            return PUBLIC if self.kinds[func].get(region) == "P" else SECRET
        if region in ("stack", "astack", "heap"):
            # The blocks of operator new are followed at unknown offsets only.
            if a.c is None or a.k or region == "heap":
                return SECRET if self.region_secret(st, region) else PUBLIC
            # (A secret stored at an unknown offset has tainted the slots it
            # may have reached, when it was stored.)
            slot = st.slots.get((region, a.c))
            if slot is not None and slot[0] >= size:
                return slot[1]
            taint = False
            found = False
            for (r, off), (sz, v) in st.slots.items():
                if r == region and off < a.c + size and a.c < off + sz:
                    found = True
                    taint = taint or v.t
            if not found:
                # Not written here: the caller's frame or uninitialised, unless
                # a block of public words (memcpy, memset) went there and no
                # secret since.
                lo = st.filled.get(region)
                weak = st.weak.get(region)
                if lo is not None and lo <= a.c and (weak is None or weak > a.c + size):
                    return PUBLIC
                return SECRET
            return SECRET if taint else PUBLIC
        if region and region.startswith("arg:"):
            kind = self.kinds[func].get(region, "S")
            if kind == "P":
                return PUBLIC
            if kind == "Stop" and a.c == -8 and a.k == 8:
                return PUBLIC
            return SECRET
        # Through a pointer the check lost track of (a spill slot joined over
        # two paths): secret.
        return SECRET

    def live_args(self, func):
        """The argument registers func may read before it writes them (in the
        order of its code, up to its first jump or return; a call reads its
        callee's and leaves them all overwritten)."""
        cached = getattr(func, "live", None)
        if cached is not None:
            return cached
        func.live = set(ARG_REGS)  # (while a recursive call is being looked at)
        live, dead = set(), set()
        arity = {"operator new": 1, "operator new[]": 1, "__cxa_guard_acquire": 1, "__cxa_guard_release": 1,
                 "__cxa_guard_abort": 1, "operator delete": 2, "operator delete[]": 2, "memcpy": 3, "memset": 3,
                 "memmove": 3}
        for ins in func.insns:
            m = ins.mnem
            if m.startswith("call") and ins.ops == []:
                name = ins.reloc
                target = None
                if ins.target is not None and name is None:
                    target = self.by_addr.get((func.obj, func.section, ins.target))
                elif name is not None:
                    target = self.callee(func, name)
                if target is not None:
                    reads = self.live_args(target)
                else:
                    plain = name.split("(", 1)[0] if name and name.startswith("operator ") else \
                        (base_name(name) if name else "")
                    reads = set(ARG_REGS[:arity[plain]]) if plain in arity else set(ARG_REGS)
                live |= reads - dead
                dead = set(ARG_REGS)
                continue
            if m.startswith(("j", "call", "ret", "loop")):
                live |= set(ARG_REGS) - dead
                break
            ops = ins.ops
            regs_in = lambda o: [REG64.get(x) for x in re.findall(r"%(\w+)", o)]
            writes_only = len(ops) >= 2 and op_kind(ops[-1]) == "reg" and (
                re.match(r"^(mov[bwlq]?|movabs[q]?|movz[bwl][wlq]?|movs[bwl][wlq]?|lea[lq]?|mulx|shlx|shrx|sarx|rorx)$", m)
                or (len(set(ops)) == 1 and re.match(r"^(xor|sub)[lq]?$", m)))
            srcs = ops[:-1] if writes_only else ops
            for o in srcs:
                for r in regs_in(o):
                    if r in ARG_REGS and r not in dead:
                        live.add(r)
            if writes_only:
                r = REG64.get(ops[-1][1:].split("{")[0])
                name = ops[-1][1:]
                if r in ARG_REGS and r not in live and reg_width(name) >= 32:
                    dead.add(r)
            if m in ("mulx",) and len(ops) == 3:
                for o in ops[1:]:
                    r = REG64.get(o[1:])
                    if r in ARG_REGS and r not in live:
                        dead.add(r)
        else:
            live |= set(ARG_REGS) - dead
        func.live = live
        return live

    def given_public(self, func):
        """Whether every pointer and value the function is given is public."""
        entry = self.entry[func]
        return all(k == "P" for k in self.kinds[func].values()) and \
            not any(v.t for v in entry.regs.values()) and not any(v.t for _, v in entry.slots.values())

    def region_secret(self, st, region):
        if st.weak.get(region) is not None:
            return True
        return any(v.t for (r, _), (_, v) in st.slots.items() if r == region)

    def store(self, st, mem, size, v):
        a, _ = self.addr_val(st, mem)
        if a.t or a.region not in ("stack", "astack", "heap"):
            return
        region = a.region
        if a.c is None or a.k or region == "heap":
            if v.t:
                lo = a.low() if a.low() is not None else float("-inf")
                old = st.weak.get(region)
                st.weak[region] = lo if old is None else min(old, lo)
            # The slots it may have hit (at or above its lowest offset) keep
            # only their taint, joined with the stored value's.
            lo = a.low() if a.low() is not None else float("-inf")
            for key, (sz, old) in list(st.slots.items()):
                # The guard word of the stack protector stays: a store that
                # reached it would be the overflow the guard reports.
                if key[0] == region and key[1] + sz > lo and not old.t and old.region != "canary" and \
                        not self.caller_slot(region, lo, key[1]):
                    st.slots[key] = (sz, Val(v.t))
            return
        for key in [k for k, (sz, _) in st.slots.items()
                    if k[0] == region and k[1] < a.c + size and a.c < k[1] + sz]:
            del st.slots[key]
        st.slots[(region, a.c)] = (size, v)

    @staticmethod
    def caller_slot(region, lo, off):
        """Whether a store at an unknown offset from lo cannot reach the slot
        at off: a pointer into this function's own locals (below the return
        address) stays within them, so the incoming stack arguments above it
        keep what the caller passed."""
        return region == "stack" and lo < 0 and off > 0

    @staticmethod
    def taint_from(st, region, lo):
        """A secret block of unknown length written at offset lo of region."""
        old = st.weak.get(region)
        st.weak[region] = lo if old is None else min(old, lo)
        for key, (sz, v) in list(st.slots.items()):
            if key[0] == region and key[1] + sz > lo and not v.t and v.region != "canary" and \
                    not Checker.caller_slot(region, lo, key[1]):
                st.slots[key] = (sz, Val(True))

    def finding(self, kernel, func, insn, what):
        self.findings[kernel].append((what, "%s+0x%x: %s  (%s)" % (func.name, insn.addr - func.start, insn.text,
                                                                  what)))

    def analyse(self, kernel, func):
        """Runs the function from its entry state until nothing changes; returns
        the callees' entry states it found."""
        insns = func.insns
        index = {ins.addr: i for i, ins in enumerate(insns)}
        states = {0: self.entry[func].copy()}
        work = [0]
        seen_findings = set()
        calls = []
        ret = None
        rounds = defaultdict(int)
        while work:
            i = work.pop()
            st = states[i].copy()
            while i < len(insns):
                ins = insns[i]
                succ = self.step(kernel, func, ins, st, seen_findings, calls)
                if TRACE and TRACE in func.name:
                    print("  %x %-40s %s %s" % (ins.addr, ins.text[:40], " ".join(
                        "%s=%s" % (r, "S" if v.t else "%s%s%s" % (v.region or "", "" if v.c is None else v.c,
                                                                  "+%dn" % v.k if v.k else ""))
                        for r, v in sorted(st.regs.items()) if not r.startswith("v")),
                        "".join(f for f in FLAGS if st.flags[f])), file=sys.stderr)
                if succ == "ret":
                    ret = join_val(ret, st.regs.get("rax", PUBLIC))
                    break
                if succ == "stop":
                    break
                if isinstance(succ, tuple) and succ[0] == "cond":
                    # A jump decided by known numbers: only the path taken.
                    if succ[1] and ins.target in index:
                        n = index[ins.target]
                    elif not succ[1]:
                        n = i + 1
                    else:
                        break
                    if n < len(insns):
                        if n not in states:
                            states[n] = st.copy()
                            work.append(n)
                        elif states[n].join(st):
                            work.append(n)
                    break
                if isinstance(succ, tuple):
                    for t in succ[1]:
                        n = index.get(t)
                        if n is None:
                            continue
                        if n not in states:
                            states[n] = st.copy()
                            work.append(n)
                        elif states[n].join(st):
                            work.append(n)
                    break
                targets = []
                if ins.reloc is not None and ins.mnem.startswith("j"):
                    # A jump to a symbol (in an object, its target field points
                    # at the relocation): a tail call, taken or not.
                    tail = self.tail_state(st)
                    if self.call(kernel, func, ins, tail, calls, lambda what: self.finding(kernel, func, ins, what)) \
                            != "stop":
                        ret = join_val(ret, tail.regs.get("rax", PUBLIC))
                    if ins.mnem in ("jmp", "jmpq"):
                        break
                    i += 1
                    if i in states:
                        if states[i].join(st):
                            work.append(i)
                        break
                    continue
                if ins.target is not None and (ins.mnem.startswith("j") or ins.mnem.startswith("loop")):
                    if ins.target in index:
                        targets.append(index[ins.target])
                    elif ins.mnem.startswith("jmp"):
                        tail = self.by_addr.get((func.obj, func.section, ins.target))
                        if tail is None:
                            self.finding(kernel, func, ins, "jump outside the function")
                        else:
                            calls.append((tail, self.tail_state(st)))
                            ret = join_val(ret, self.ret.get(tail, PUBLIC))
                    uncond = ins.mnem in ("jmp", "jmpq")
                else:
                    uncond = False
                if ins.mnem in ("jmp", "jmpq") and ins.target is None:
                    break
                nexts = targets + ([] if uncond else [i + 1])
                if len(nexts) == 1 and nexts[0] == i + 1 and i + 1 not in states:
                    i += 1
                    continue
                for n in nexts:
                    if n >= len(insns):
                        continue
                    if n not in states:
                        states[n] = st.copy()
                        work.append(n)
                    else:
                        rounds[n] += 1
                        if states[n].join(st):
                            if rounds[n] > 50:
                                self.widen(states[n])
                            work.append(n)
                break
        self.ret[func] = ret if ret is not None else PUBLIC
        return calls

    @staticmethod
    def tail_state(st):
        """The state a tail jump passes on, seen as a call's: its stack
        pointer one word up, where a call would have pushed the return
        address (the stack arguments are where the callee looks for them)."""
        t = st.copy()
        rsp = t.regs.get("rsp", PUBLIC)
        if rsp.region is not None and rsp.c is not None:
            t.regs["rsp"] = Val(False, rsp.region, rsp.c + 8, rsp.k)
        return t

    @staticmethod
    def widen(st):
        for r, v in list(st.regs.items()):
            if not v.t and v.c is not None and v.region is None:
                st.regs[r] = PUBLIC
            elif not v.t and v.region is not None and v.c is None:
                st.regs[r] = Val(False, v.region, None, 0, None)
        for r, lo in list(st.weak.items()):
            st.weak[r] = float("-inf")

    def set_reg(self, st, reg, v, ins):
        r = REG64.get(reg)
        if r is None or r == "rip":
            return
        w = reg_width(reg)
        if w < 32 and r.startswith("r"):
            old = st.regs.get(r, PUBLIC)
            low = Val(v.t)
            v = SECRET if (v.t or old.t) else PUBLIC
            if reg not in ("ah", "bh", "ch", "dh"):
                st.regs[r] = v
                st.regs[r + ":b"] = low
                return
            # A high octet (ah..dh): the low one keeps what it held.
            keep = st.regs.get(r + ":b")
            st.regs[r] = v
            if keep is not None:
                st.regs[r + ":b"] = keep
            return
        st.put(r, v)

    def step(self, kernel, func, ins, st, seen, calls):
        m = ins.mnem
        ops = ins.ops

        def report(what):
            if (ins.addr, what) not in seen:
                seen.add((ins.addr, what))
                self.finding(kernel, func, ins, what)

        # Memory operands: the address must not follow a secret.
        mems = []
        for op in ops:
            if op_kind(op) == "mem" and m not in ("lea", "leal", "leaq") and not m.startswith("nop") and \
                    not m.startswith("prefetch"):
                mem = parse_mem(op.lstrip("*"))
                if mem is None:
                    report("memory operand not understood")
                    continue
                _, secret_index = self.addr_val(st, mem)
                if secret_index:
                    report("secret memory index")
                mems.append((op, mem))
        if m in ("lea", "leal", "leaq"):
            mem = parse_mem(ops[0])
            a, sec = self.addr_val(st, mem) if mem else (SECRET, True)
            self.set_reg(st, ops[1][1:], SECRET if sec else a, ins)
            return None

        def src_val(op):
            k = op_kind(op)
            if k == "imm":
                try:
                    return Val(False, None, int(op[1:], 0), 0)
                except ValueError:
                    return PUBLIC
            if k == "reg":
                return self.val(st, op[1:].split("{")[0])
            mem = parse_mem(op)
            if mem is None:
                return SECRET
            return self.load(st, func, mem, mem_size(m, ops))

        def dest_write(op, v):
            k = op_kind(op)
            if k == "reg":
                name = op[1:].split("{")[0]
                if "{%k" in op and "{z}" not in op:
                    v = SECRET if (v.t or self.val(st, name).t) else v
                self.set_reg(st, name, v, ins)
            elif k == "mem":
                mem = parse_mem(op)
                if mem is not None:
                    self.store(st, mem, mem_size(m, ops), v)

        # A repeated string instruction runs rcx times.
        if "rep" in ins.prefix and self.val(st, "rcx").t:
            report("secret length")

        # Control flow.
        if m.startswith("ret"):
            return "ret"
        if m in ("ud2", "hlt", "int3"):
            return "stop"
        if m.startswith("j") and m not in ("jmp", "jmpq"):
            if m in ("jrcxz", "jecxz"):
                if self.val(st, "rcx").t:
                    report("secret branch")
            else:
                cc = m[1:]
                if any(st.flags[f] for f in CC_FLAGS.get(cc, FLAGS)):
                    report("secret branch")
                taken = condition(cc, st.known)
                if taken is not None:
                    return ("cond", taken)
            return None
        if m.startswith("loop"):
            if self.val(st, "rcx").t:
                report("secret branch")
            st.put("rcx", SECRET if self.val(st, "rcx").t else PUBLIC)
            return None
        if m in ("jmp", "jmpq"):
            if ins.target is None:
                v = src_val(ops[0].lstrip("*")) if ops else SECRET
                if v.t:
                    report("secret branch")
                targets = self.table_targets(func, ins)
                if targets is None:
                    report("indirect jump the check cannot follow")
                    return "stop"
                return ("table", targets)
            return None
        if m.startswith("call"):
            return self.call(kernel, func, ins, st, calls, report)

        srcs = ops[:-1] if len(ops) > 1 else ops
        dst = ops[-1] if ops else None

        # Compares of known public numbers: their flags are known too; any
        # other instruction that may write flags forgets them.
        if not (m.startswith(("cmov", "set")) or NO_FLAGS.match(m)):
            st.known = {}
            if re.match(r"^(cmp|test)[bwlq]?$", m) and len(ops) == 2:
                width = {"b": 8, "w": 16, "l": 32, "q": 64}.get(m[-1]) if m not in ("cmp", "test") else None
                if width is None:
                    regs = [o for o in ops if op_kind(o) == "reg"]
                    width = reg_width(regs[0][1:]) if regs else 64
                a, b = src_val(ops[0]), src_val(ops[1])
                if all(not v.t and v.region is None and v.c is not None and not v.k for v in (a, b)):
                    st.known = known_flags(m.startswith("cmp"), a.c, b.c, width)

        # Zeroing idioms: the result is public whatever the register held.
        if len(ops) >= 2 and len(set(o.split("{")[0] for o in ops)) == 1 and op_kind(ops[0]) == "reg" and \
                re.match(r"^(xor[lq]?|sub[lq]?|v?pxor[dq]?|vpxor[dq]?|v?xorp[sd]|vpsubq|kxor[bwdq])$", m):
            self.set_reg(st, ops[-1][1:], Val(False, None, 0, 0), ins)
            if m.startswith(("xor", "sub")):
                for f in FLAGS:
                    st.flags[f] = False
            return None

        if re.match(r"^i?div[bwlq]?$", m):
            if any(src_val(o).t for o in ops) or self.val(st, "rax").t or self.val(st, "rdx").t:
                report("division with a secret operand")
            v = SECRET if (any(src_val(o).t for o in ops) or self.val(st, "rax").t or self.val(st, "rdx").t) \
                else PUBLIC
            st.put("rax", v)
            st.put("rdx", v)
            for f in FLAGS:
                st.flags[f] = st.flags[f] or v.t
            return None

        flag_taint = lambda fl: any(st.flags[f] for f in fl)

        if m.startswith("cmov"):
            cc = m[4:].rstrip("lqw") if m[4:] not in CC_FLAGS else m[4:]
            ft = flag_taint(CC_FLAGS.get(cc, CC_FLAGS.get(m[4:], FLAGS)))
            a, b = src_val(ops[0]), src_val(ops[1])
            v = SECRET if (ft or a.t or b.t) else join_val(a, b)
            dest_write(ops[1], v)
            return None
        if m.startswith("set"):
            ft = flag_taint(CC_FLAGS.get(m[3:].rstrip("b") if m[3:] not in CC_FLAGS else m[3:], FLAGS))
            dest_write(ops[0], SECRET if ft else PUBLIC)
            return None
        if m in ("push", "pushq"):
            v = src_val(ops[0])
            rsp = self.val(st, "rsp")
            if rsp.c is not None:
                st.regs["rsp"] = Val(False, rsp.region, rsp.c - 8, 0)
                self.store(st, {"seg": None, "disp": 0, "base": "rsp", "index": None, "scale": 1}, 8, v)
            return None
        if m in ("pop", "popq"):
            v = self.load(st, func, {"seg": None, "disp": 0, "base": "rsp", "index": None, "scale": 1}, 8)
            rsp = self.val(st, "rsp")
            dest_write(ops[0], v)
            if rsp.c is not None:
                st.regs["rsp"] = Val(False, rsp.region, rsp.c + 8, 0)
            return None
        if m in ("leave", "leaveq"):
            rbp = self.val(st, "rbp")
            st.regs["rsp"] = rbp
            v = self.load(st, func, {"seg": None, "disp": 0, "base": "rsp", "index": None, "scale": 1}, 8)
            st.put("rbp", v)
            if rbp.c is not None:
                st.regs["rsp"] = Val(False, rbp.region, rbp.c + 8, 0)
            return None
        if m in ("mulx",):
            v = SECRET if (src_val(ops[0]).t or self.val(st, "rdx").t) else PUBLIC
            dest_write(ops[1], v)
            dest_write(ops[2], v)
            return None
        if re.match(r"^(mul|imul)[bwlq]?$", m) and len(ops) == 1:
            v = SECRET if (src_val(ops[0]).t or self.val(st, "rax").t) else PUBLIC
            st.put("rax", v)
            st.put("rdx", v)
            for f in FLAGS:
                st.flags[f] = v.t
            return None
        if m in ("cltq", "cdqe", "cwtl"):
            return None
        if m in ("cqto", "cltd", "cqo"):
            st.put("rdx", SECRET if self.val(st, "rax").t else PUBLIC)
            return None
        if m.startswith("xchg") and len(ops) == 2:
            a, b = src_val(ops[0]), src_val(ops[1])
            dest_write(ops[0], b)
            dest_write(ops[1], a)
            return None
        if m.startswith(("nop", "endbr", "prefetch", "lfence", "mfence", "sfence", "pause", "vzeroupper",
                         "vzeroall")):
            return None

        # Everything else: the destination follows its sources.
        vals = [src_val(o) for o in srcs] if dst is not None else []
        plain_mov = re.match(r"^(mov[bwlq]?|movabs[q]?|movz[bwl][wlq]?|movs[bwl][wlq]|vmovdq[au](64|32)?|vmovdq[au]|movdq[au]|"
                             r"vmovup[sd]|vmovap[sd]|movq|vmovq|movd|vmovd)$", m)
        if dst is not None:
            reads_dest = not plain_mov and (len(ops) <= 2 or ACCUMULATE.match(m) is not None or
                                            ACCUMULATE_IMM.match(m) is not None)
            taint = any(v.t for v in vals)
            if reads_dest and len(ops) >= 2:
                taint = taint or src_val(dst).t
            if m.startswith(("adc", "sbb")) or m in ("adcx", "adcxq", "adcxl"):
                taint = taint or st.flags["C"]
            if re.match(r"^sbb[bwlq]?$", m) and len(ops) == 2 and ops[0] == ops[1] and op_kind(ops[0]) == "reg":
                # sbb r, r: 0 or all ones from the carry alone (a mask of a
                # compare), whatever r held.
                taint = st.flags["C"]
            if m.startswith("adox"):
                taint = taint or st.flags["O"]
            if m.startswith(("rcl", "rcr")):
                taint = taint or st.flags["C"]
            result = SECRET if taint else PUBLIC
            if not taint:
                result = self.linear(m, ops, vals, src_val(dst) if len(ops) >= 2 else None, st)
            if m.startswith(("cmp", "test", "bt", "ptest", "vptest", "comis", "ucomis", "vcomis", "vucomis",
                             "kortest", "ktest")) and not m.startswith(("btc", "btr", "bts")):
                pass  # reads only
            elif m.startswith("and") and dst == "%rsp":
                st.regs["rsp"] = Val(False, "astack", 0, 0)
            else:
                dest_write(dst, result)
                # A whole-register move takes the source's low octet, where
                # that is followed on its own, along (a flag byte loaded into
                # a register whose upper bits held a secret).
                if re.match(r"^mov[lq]?$", m) and len(ops) == 2 and ops[0].startswith("%") and \
                        dst.startswith("%"):
                    sr, dr = REG64.get(ops[0][1:]), REG64.get(dst[1:])
                    if sr and dr and dr.startswith("r") and sr + ":b" in st.regs:
                        st.regs[dr + ":b"] = st.regs[sr + ":b"]
            # Flags.
            if m.startswith("adcx"):
                st.flags["C"] = taint
            elif m.startswith("adox"):
                st.flags["O"] = taint
            elif re.match(r"^(inc|dec)[bwlq]?$", m):
                for f in "PAZSO":
                    st.flags[f] = taint
            elif re.match(r"^(sh[lr]|sa[lr]|ro[lr]|rc[lr]|shld|shrd)[bwlq]?$", m):
                for f in FLAGS:
                    st.flags[f] = st.flags[f] or taint
            elif FLAG_WRITERS.match(m) or re.match(r"^(adc|sbb)[bwlq]?$", m):
                for f in FLAGS:
                    st.flags[f] = taint
            elif NO_FLAGS.match(m):
                pass
            else:
                for f in FLAGS:
                    st.flags[f] = st.flags[f] or taint
        return None

    @staticmethod
    def linear(m, ops, vals, dv, st):
        """The public form of the result of a simple integer instruction, where known."""
        bm = re.match(r"^(add|sub|shl|sal|imul)[bwlq]?$", m)
        base = bm.group(1) if bm else m
        wide = not ops[-1].startswith("%") or reg_width(ops[-1][1:].split("{")[0]) >= 32
        if not wide:
            return PUBLIC
        if re.match(r"^(mov[lq]?|movabs[q]?)$", m) and len(ops) == 2:
            v = vals[0]
            if reg_width(ops[-1][1:]) == 32 and v.region is not None:
                return PUBLIC
            return v
        if len(ops) != 2 or dv is None:
            return PUBLIC
        a, d = vals[0], dv
        if base == "add" and a.c is not None and d.c is not None and (a.region is None or d.region is None):
            return Val(False, a.region or d.region, a.c + d.c, a.k + d.k)
        if base == "add" and (a.region or d.region) and not (a.region and d.region):
            p, q = (a, d) if a.region else (d, a)
            lo = p.low()
            if lo is not None and q.c is not None and not q.k:
                lo += q.c
            return Val(False, p.region, None, 0, lo)
        if base == "sub" and d.region and a.region is None and d.c is None and a.c is not None and not a.k:
            return Val(False, d.region, None, 0, None if d.lo is None else d.lo - a.c)
        if base == "sub" and a.c is not None and d.c is not None and a.region is None:
            return Val(False, d.region, d.c - a.c, d.k - a.k)
        if base == "sub" and a.region is not None and a.region == d.region and a.c is not None and d.c is not None:
            return Val(False, None, d.c - a.c, d.k - a.k)
        if base == "shl" and a.c is not None and a.region is None and d.region is None and d.c is not None:
            return Val(False, None, d.c << a.c, d.k << a.c)
        if base == "imul" and a.c is not None and a.region is None and a.k == 0 and d.region is None and \
                d.c is not None:
            return Val(False, None, d.c * a.c, d.k * a.c)
        return PUBLIC

    def table_targets(self, func, ins):
        """The targets of a jump through the compiler's table of relative
        entries (lea TABLE(%rip); movslq (TABLE,i,4); add; jmp *reg). gcc
        may load the switch's arguments between the lea and the jump, so the
        lea is looked for back to the start of the jump's block. A table ends
        where the next table any lea of the object names begins: the tables of
        one function lie side by side, and the entries of the next are
        relative to their own base."""
        i = func.insns.index(ins)
        for prev in reversed(func.insns[max(0, i - 32):i]):
            if prev.mnem.startswith(("j", "ret")):
                break
            if prev.mnem.startswith("lea") and prev.reloc_raw and prev.reloc_raw.startswith(".rodata"):
                m = re.match(r"^\.rodata([-+]0x[0-9a-f]+)?$", prev.reloc_raw)
                if not m:
                    return None
                table = int(m.group(1) or "0", 16) + 4
                entries = self.tables.get(func.obj, {})
                end = func.insns[-1].addr
                targets = []
                off = table
                starts = self.table_starts(func.obj)
                while off in entries and (off == table or off not in starts):
                    addend, _ = entries[off]
                    t = addend - (off - table)
                    if not func.start <= t <= end:
                        break
                    targets.append(t)
                    off += 4
                return targets or None
        return None

    def table_starts(self, obj):
        """The .rodata offsets the object's lea instructions name (plus the
        four octets of the PC-relative field's end): where its tables begin."""
        starts = self.starts.get(obj)
        if starts is None:
            starts = set()
            for f in self.funcs:
                if f.obj != obj:
                    continue
                for prev in f.insns:
                    if prev.mnem.startswith("lea") and prev.reloc_raw:
                        m = re.match(r"^\.rodata([-+]0x[0-9a-f]+)?$", prev.reloc_raw)
                        if m:
                            starts.add(int(m.group(1) or "0", 16) + 4)
            self.starts[obj] = starts
        return starts

    def callee(self, func, name):
        """The function a call by symbol name reaches: one of the caller's own
        object, else one with external linkage that another object of the
        check defines (a kernel dispatching to its ADX build); None outside."""
        local = [f for f in self.funcs if f.obj == func.obj and (f.full == name or f.name == base_name(name))]
        if not local and "(anonymous namespace)" not in name:
            local = [f for f in self.funcs if f.full == name]
        return local[0] if local else None

    def call(self, kernel, func, ins, st, calls, report):
        target = None
        name = ins.reloc
        if ins.target is not None and name is None:
            target = self.by_addr.get((func.obj, func.section, ins.target))
        elif name is not None and name.startswith(".") and ins.reloc_raw:
            # Against a section (a jump into a cold clone): the PC-relative
            # field ends four bytes before the next instruction's address.
            m = re.match(r"^\S+?([-+]0x[0-9a-f]+)?$", ins.reloc_raw)
            addend = int(m.group(1), 16) if m and m.group(1) else 0
            target = self.by_addr.get((func.obj, name, addend + 4))
        elif name is not None:
            if name not in ("memcpy", "memset", "memmove"):
                target = self.callee(func, name)
        if ins.target is None and name is None:
            v = self.val(st, ins.ops[0].lstrip("*%")) if ins.ops else SECRET
            if v.t:
                report("secret branch")
            report("indirect call the check cannot follow")
            self.clobber(st, SECRET)
            return None
        if target is not None:
            if TRACE and TRACE in func.name:
                print("  CALL %x %s: %s" % (ins.addr, target.name, " ".join("%s=%s" % (r, "S" if self.val(st, r).t else "-") for r in ARG_REGS)), file=sys.stderr)
            calls.append((target, st.copy()))
            # What the callee writes through pointers into this frame (the
            # structs it fills): public where everything it is given is
            # public, else secret from the lowest such pointer up.
            frames = [self.val(st, r) for r in ARG_REGS]
            given_secret = any(v.t or (v.region is not None and not self.public_words(st, func, v)) for v in frames)
            for v in frames:
                if v.region not in ("stack", "astack", "heap"):
                    continue
                lo = v.low() if v.low() is not None else float("-inf")
                if given_secret:
                    self.taint_from(st, v.region, lo)
                elif lo != float("-inf"):
                    old = st.filled.get(v.region)
                    st.filled[v.region] = lo if old is None else min(old, lo)
            # A result public by contract (a declared public function).
            self.clobber(st, PUBLIC if target.name in self.kernel_list.public else self.ret.get(target, PUBLIC))
            return None
        plain = base_name(name) if name else ""
        if name and name.startswith("operator "):
            plain = name.split("(", 1)[0]  # "operator new", "operator delete[]"
        if plain in ("__stack_chk_fail", "_Unwind_Resume", "abort", "__cxa_throw", "std::terminate"):
            return "stop"
        if plain in ("memset", "memcpy", "memmove", "__memset_chk", "__memcpy_chk", "__memmove_chk"):
            if self.val(st, "rdx").t:
                report("secret length")
            dst = self.val(st, "rdi")
            if dst.region in ("stack", "astack", "heap"):
                if plain.startswith(("memset", "__memset")):
                    content = self.val(st, "rsi").t
                else:
                    content = not self.public_words(st, func, self.val(st, "rsi"))
                lo = dst.low() if dst.low() is not None else float("-inf")
                if content:
                    old = st.weak.get(dst.region)
                    st.weak[dst.region] = lo if old is None else min(old, lo)
                elif lo != float("-inf"):
                    old = st.filled.get(dst.region)
                    st.filled[dst.region] = lo if old is None else min(old, lo)
            self.clobber(st, dst)
            return None
        if plain in ("__cxa_guard_acquire", "__cxa_guard_release", "__cxa_guard_abort", "operator delete",
                     "operator delete[]"):
            # The guard word of a function-local static's initialisation, and
            # the release of a block: public.
            self.clobber(st, PUBLIC)
            return None
        if plain in ("operator new", "operator new[]"):
            # A fresh block: its address is public, its words are followed as
            # one region (at unknown offsets) of what is stored there.
            self.clobber(st, Val(False, "heap", 0, 0))
            return None
        if plain in ("LvWordMem::LvWordMem", "LvWordMem::~LvWordMem"):
            # The buffer's pointer and count are public; the words it wipes stay secret.
            obj = self.val(st, "rdi")
            if plain == "LvWordMem::LvWordMem" and obj.region in ("stack", "astack") and obj.c is not None:
                self.store(st, {"seg": None, "disp": 0, "base": "rdi", "index": None, "scale": 1}, 8, PUBLIC)
                self.store(st, {"seg": None, "disp": 8, "base": "rdi", "index": None, "scale": 1}, 8, PUBLIC)
            self.clobber(st, PUBLIC)
            return None
        report("call to a function outside the check: %s" % name)
        self.clobber(st, SECRET)
        return None

    def public_words(self, st, func, ptr):
        """Whether the words behind the pointer ptr are public."""
        if ptr.t or ptr.region is None:
            return False
        if ptr.region == "const":
            return True
        if ptr.region.startswith("arg:") or ptr.region == "caller-frame":
            return self.kinds[func].get(ptr.region) == "P"
        if ptr.region in ("stack", "astack", "heap"):
            return not self.region_secret(st, ptr.region)
        return False

    @staticmethod
    def clobber(st, ret):
        for r in CALLER_SAVED:
            st.put(r, PUBLIC)
        st.put("rax", ret)
        st.put("rdx", Val(ret.t))
        for i in range(32):
            st.regs["v%d" % i] = PUBLIC
        for f in FLAGS:
            st.flags[f] = False
        st.known = {}

    def run(self):
        for name, (args, _) in self.kernel_list.kernels.items():
            fs = self.by_name.get(name, [])
            if not fs:
                self.findings[name].append(("missing", "%s: not found in the objects" % name))
                continue
            for f in fs:
                st, kinds = self.kernel_state(args)
                self.entry[f] = st
                self.kinds[f] = kinds
                self.owner[f] = name
        # Until nothing changes: each function from its entry state, callees
        # from the join of what their callers pass.
        for _ in range(20):
            changed = False
            for f in list(self.entry):
                before = self.ret.get(f)
                calls = self.analyse(self.owner[f], f)
                if self.ret.get(f) != before:
                    changed = True
                for callee, cst in calls:
                    entry = State()
                    live = self.live_args(callee)
                    for r in ARG_REGS + ["rsp"]:
                        # An argument register the callee writes before it
                        # reads it holds none of the caller's values.
                        v = cst.regs.get(r, PUBLIC) if r == "rsp" or r in live else Val(False, None, 0, 0)
                        entry.regs[r] = v
                    entry.regs["rsp"] = Val(False, "stack", 0, 0)
                    # The arguments passed on the stack: the caller's slots
                    # from its stack pointer up are the callee's above its
                    # return address.
                    crsp = cst.regs.get("rsp", PUBLIC)
                    stack_args = {}
                    if crsp.region is not None and crsp.c is not None and not crsp.k:
                        for (region, off), (sz, v) in cst.slots.items():
                            # Only public words: a slot not passed reads
                            # as secret (the caller's locals above its stack
                            # pointer are not its callee's to know).
                            if region == crsp.region and crsp.c <= off < crsp.c + 8 * stack_arg_count(callee) \
                                    and not v.t:
                                stack_args[("stack", off - crsp.c + 8)] = (sz, v)
                    # Pointers into the caller's frame or its new blocks (the
                    # references to its structs): their words are as secret
                    # as anything the caller holds there, the words of the
                    # caller's callers' frames secret.
                    # The kinds of the regions the callee is given pointers
                    # into; a public value that may be a pointer the caller
                    # lost track of counts as one into secret words, unless
                    # the caller is given no secret at all.
                    kinds = {v.region: self.kinds[f].get(v.region, "S") for v in entry.regs.values()
                             if v.region is not None and v.region.startswith("arg:")}
                    if not self.given_public(f) and any(
                            not v.t and v.region is None and (v.c is None or (v.k == 0 and v.c > 4096))
                            for r, v in entry.regs.items() if r != "rsp"):
                        kinds["lost pointer"] = "S"
                    frame = None
                    for r in ARG_REGS:
                        v = entry.regs[r]
                        if v.region in ("stack", "astack", "heap", "caller-frame"):
                            k = self.kinds[f].get(v.region, "S") if v.region == "caller-frame" else \
                                ("S" if self.region_secret(cst, v.region) else "P")
                            frame = k if frame in (None, k) else "S"
                            entry.regs[r] = Val(False, "caller-frame", None, 0)
                    for key, (sz, v) in stack_args.items():
                        if v.region is not None and v.region.startswith("arg:"):
                            kinds[v.region] = self.kinds[f].get(v.region, "S")
                        elif v.region in ("stack", "astack", "heap", "caller-frame"):
                            k = self.kinds[f].get(v.region, "S") if v.region == "caller-frame" else \
                                ("S" if self.region_secret(cst, v.region) else "P")
                            frame = k if frame in (None, k) else "S"
                            v = Val(False, "caller-frame", None, 0)
                        entry.slots[key] = (sz, v)
                    if frame is not None:
                        kinds["caller-frame"] = frame
                    if callee in self.entry:
                        # A stack argument passed by one caller only is
                        # secret for the other (not passed).
                        known = self.entry[callee].slots
                        for key in set(known) | set(entry.slots):
                            if key[0] == "stack" and key[1] > 0 and (key not in known or key not in entry.slots):
                                sz = (known.get(key) or entry.slots.get(key))[0]
                                if known.get(key) != (sz, SECRET):
                                    changed = True
                                known[key] = (sz, SECRET)
                                entry.slots[key] = (sz, SECRET)
                    if callee not in self.entry:
                        self.entry[callee] = entry
                        self.kinds[callee] = dict(kinds)
                        self.owner[callee] = self.owner[f]
                        changed = True
                    elif self.entry[callee].join(entry):
                        changed = True
                    for k, v in kinds.items():
                        old = self.kinds[callee].get(k)
                        if old not in (None, v) and join_kind(old, v) != old:
                            self.kinds[callee][k] = join_kind(old, v)
                            changed = True
                        elif k not in self.kinds[callee]:
                            self.kinds[callee][k] = v
                            changed = True
            if not changed:
                break
            for k in list(self.findings):
                self.findings[k] = [x for x in self.findings[k] if x[0] == "missing"]
        # The last round's findings stand.
        return self.findings


def main(argv):
    if len(argv) < 3:
        print("usage: ctbin.py KERNELS OBJECT|@OBJECTS...", file=sys.stderr)
        return 2
    kernel_list = KernelList(argv[1])
    objects = []
    for arg in argv[2:]:
        # @FILE: the objects listed in FILE, one a line.
        if arg.startswith("@"):
            objects.extend(line.strip() for line in open(arg[1:]) if line.strip())
        else:
            objects.append(arg)
    if not objects:
        print("ctbin: no objects to check", file=sys.stderr)
        return 1
    funcs = []
    for obj in objects:
        funcs.extend(disassemble(obj))
    checker = Checker(funcs, kernel_list)
    for obj in objects:
        checker.tables[obj] = jump_tables(obj)
    findings = checker.run()
    ok = True
    for name, (_, expect) in kernel_list.kernels.items():
        got = findings.get(name, [])
        kinds = set(k for k, _ in got)
        if expect == "clean":
            good = not got
        elif expect in EXPECT:
            # The leak itself must be among the findings; what follows from
            # it may be reported too.
            want = EXPECT[expect]
            good = any(k.startswith(want) for k in kinds) and \
                all(k in LEAKS or k.startswith(want) for k in kinds)
        else:
            good = False
        print("%s %s: %s (%s)" % ("ok  " if good else "FAIL", name, "no finding" if not got else
                                  "%d finding(s)" % len(got), "expected " + expect))
        for _, text in got:
            print("      " + text)
        ok = ok and good
    reached = set(checker.entry)
    unchecked = [f for f in funcs if f not in reached and f.insns]
    for f in unchecked:
        print("FAIL %s (%s): defined but neither a kernel of the list nor called from one" % (f.name, f.obj))
        ok = False
    print("ctbin: %d kernel(s), %d function(s) followed, %s" % (len(kernel_list.kernels), len(reached),
                                                                 "passed" if ok else "FAILED"))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
