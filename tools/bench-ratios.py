#!/usr/bin/python3
"""Ratios of the benchmark pairs from Google Benchmark JSON output.

    bench-ratios.py RESULT.json...

Every operation compared with a peer is registered as BM_<Op>_Ours and
BM_<Op>_<Peer> with the same arguments. For each such pair found in the files
(the median aggregates of repeated runs) one row gives our median
throughput, the peer's and their ratio ours / peer; above 1 we are faster.
Throughput is bytes per second where both report it, else items per second;
a pair with neither compares the inverse of the median real time. A row whose
side failed says so instead of a ratio. Benchmarks without a partner are
listed below the table. Exits 1 when no file could be read.

Pairs that also run pinned to one core (BM_<Op>_<Side>/pinned<args>) and
count their processor time (the counter cpu_s, seconds per iteration) get
three more columns on their row: the processor-time ratio peer / ours as
they ran, and the throughput and processor-time ratios pinned. Above 1 we
are faster or use less processor time; "-" where a side has no figure.
"""
import json
import os
import re
import sys

# OpenSSLSynced: the openssl command line with its output made durable
# (fsync) as ours is, a second peer row beside OpenSSL.
PEERS = ("OpenSSL", "OpenSSLSynced", "GnuTLS", "Libxml2", "Xmlsec", "Qpdf", "Poppler", "Mupdf", "Softhsm", "Nss",
         "SCCard")
SIDES = ("Ours",) + PEERS
# BM_<Op>_<Side> followed by its arguments ("/1024", "/iterations:3", ...).
NAME = re.compile(r"^BM_(?P<op>.+?)_(?P<side>" + "|".join(SIDES) + r")(?P<args>/.*)?$")


class Result:
    """One benchmark's median: its throughput figures, or why it has none."""

    def __init__(self, entry):
        self.error = (entry.get("error_message") or "error") if entry.get("error_occurred") else None
        self.bytes = entry.get("bytes_per_second")
        self.items = entry.get("items_per_second")
        self.real_time = entry.get("real_time")
        self.time_unit = entry.get("time_unit", "ns")
        self.cpu_s = entry.get("cpu_s")


def program_of(path):
    """The program a result file belongs to: its name without ".json"."""
    base = os.path.basename(path)
    return base[:-5] if base.endswith(".json") else base


def medians(paths):
    """(program, run_name) -> Result, from the median aggregates (or the single runs of
    a file without aggregates); a failed run counts as failed whatever its
    other repetitions did."""
    results = {}
    read = 0
    for path in paths:
        try:
            with open(path, encoding="utf-8") as f:
                data = json.load(f)
        except (OSError, ValueError) as e:
            print(f"bench-ratios: {path}: {e}", file=sys.stderr)
            continue
        read += 1
        entries = data.get("benchmarks", [])
        has_aggregates = any(e.get("run_type") == "aggregate" for e in entries)
        prog = program_of(path)
        for e in entries:
            name = (prog, e.get("run_name") or e.get("name", ""))
            if e.get("error_occurred"):
                results[name] = Result(e)
                continue
            if name in results and results[name].error:
                continue
            if has_aggregates:
                if e.get("run_type") == "aggregate" and e.get("aggregate_name") == "median":
                    results[name] = Result(e)
            elif name not in results:
                results[name] = Result(e)
    return results, read


UNIT_SECONDS = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}


def throughput(ours, peer):
    """(our figure, the peer's, unit) on the basis both sides share."""
    if ours.bytes and peer.bytes:
        return ours.bytes, peer.bytes, "B/s"
    if ours.items and peer.items:
        return ours.items, peer.items, "items/s"
    if ours.real_time and peer.real_time:
        o = 1.0 / (ours.real_time * UNIT_SECONDS.get(ours.time_unit, 1e-9))
        p = 1.0 / (peer.real_time * UNIT_SECONDS.get(peer.time_unit, 1e-9))
        return o, p, "runs/s"
    return None


def human(value, unit):
    for scale, prefix in ((1e9, "G"), (1e6, "M"), (1e3, "k")):
        if value >= scale:
            return f"{value / scale:.2f} {prefix}{unit}"
    return f"{value:.2f} {unit}"


PINNED = "/pinned"


def cpu_ratio(ours, peer):
    """The processor-time ratio peer / ours, as text; "-" without figures."""
    if ours is None or peer is None or ours.error or peer.error or not ours.cpu_s or not peer.cpu_s:
        return "-"
    return f"{peer.cpu_s / ours.cpu_s:.3f}"


def wall_ratio(ours, peer, name):
    """The throughput ratio ours / peer `name` as text, with both figures:
    (ours, peer's, ratio), the ratio saying why where there is none."""
    if ours.error or peer.error:
        why = "; ".join(f"{s}: {r.error}" for s, r in (("ours", ours), (name, peer)) if r.error)
        return "-", "-", f"failed ({why})"
    t = throughput(ours, peer)
    if t is None or t[1] == 0:
        return "-", "-", "no figures"
    o, q, unit = t
    return human(o, unit), human(q, unit), f"{o / q:.3f}"


def pairs(results):
    """Rows (program, operation with arguments, peer, ours text, peer text,
    ratio text, processor-time ratio, pinned ratio, pinned processor-time
    ratio) and the names of the benchmarks without a partner. Both sides of a
    pair come from the same program; a pinned run joins the row of its
    unpinned twin."""
    sides = {}
    other = []
    for key in results:
        prog, name = key
        m = NAME.match(name)
        if not m:
            other.append(key)
            continue
        args = m.group("args") or ""
        pinned = args.startswith(PINNED) and (len(args) == len(PINNED) or args[len(PINNED)] == "/")
        if pinned:
            args = args[len(PINNED):]
        pair = (prog, m.group("op"), args)
        sides.setdefault(pair, {})[(m.group("side"), pinned)] = key
    rows = []
    for (prog, op, args), found in sorted(sides.items()):
        peers = [p for p in PEERS if (p, False) in found]
        if ("Ours", False) not in found or not peers:
            other.extend(found.values())
            continue
        ours = results[found[("Ours", False)]]
        ours_pinned = results.get(found.get(("Ours", True)))
        for p in peers:
            peer = results[found[(p, False)]]
            peer_pinned = results.get(found.get((p, True)))
            label = f"{op}{args}"
            shown = wall_ratio(ours, peer, p)
            pinned = "-"
            if ours_pinned is not None and peer_pinned is not None:
                pinned = wall_ratio(ours_pinned, peer_pinned, p)[2]
            rows.append((prog, label, p) + shown +
                        (cpu_ratio(ours, peer), pinned, cpu_ratio(ours_pinned, peer_pinned)))
    return rows, [f"{prog} {name}" for prog, name in sorted(other)]


def table(rows):
    head = ("program", "operation", "peer", "ours", "peer's", "ours/peer", "cpu peer/ours", "1 core",
            "1 core cpu")
    widths = [max(len(str(r[i])) for r in rows + [head]) for i in range(len(head))]
    lines = ["  ".join(str(c).ljust(w) for c, w in zip(head, widths)).rstrip()]
    lines.append("  ".join("-" * w for w in widths))
    for r in rows:
        lines.append("  ".join(str(c).ljust(w) for c, w in zip(r, widths)).rstrip())
    return "\n".join(lines)


def main(argv):
    if len(argv) < 2:
        print("usage: bench-ratios.py RESULT.json...", file=sys.stderr)
        return 2
    results, read = medians(argv[1:])
    if read == 0:
        print("bench-ratios: no result file could be read", file=sys.stderr)
        return 1
    rows, other = pairs(results)
    if rows:
        print(table(rows))
    else:
        print("no benchmark pairs in the results")
    if other:
        print("without a partner: " + ", ".join(other))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
