# Writing incremental updates by hand over pikepdf's reading of a PDF, as
# other writers append them: objects written as text, then a classic
# cross-reference section whose trailer points back at the previous one.
import re

import pikepdf


def ref(o):
    return '%d %d R' % o.objgen


def written(v):
    # pikepdf hands numbers and booleans over as Python values.
    if isinstance(v, bool):
        return 'true' if v else 'false'
    if not isinstance(v, pikepdf.Object):
        return str(v)
    return v.unparse().decode('latin-1')


def text(d, **changes):
    """The dictionary's entries as written, some replaced (None removes)."""
    items = {k: written(v) for k, v in d.items()}
    for k, v in changes.items():
        if v is None:
            items.pop('/' + k, None)
        else:
            items['/' + k] = v
    return '<<' + ''.join('%s %s' % kv for kv in items.items()) + '>>'


def stream(entries, data):
    return ('<<%s/Length %d>>\nstream\n' % (entries, len(data))).encode('latin-1') + data + b'\nendstream'


def append(base, objects, root, info=None):
    """`base` with `objects` ((number, text) pairs) as an update; the trailer
    names `root` and `info` (objects or reference texts)."""
    out = bytearray(base)
    if not out.endswith(b'\n'):
        out += b'\n'
    offsets = []
    for n, body in objects:
        offsets.append((n, len(out)))
        out += b'%d 0 obj\n' % n + (body.encode('latin-1') if isinstance(body, str) else body) + b'\nendobj\n'
    xref = len(out)
    out += b'xref\n'
    for n, at in sorted(offsets):
        out += b'%d 1\n%010d 00000 n \n' % (n, at)
    prev = int(base[base.rindex(b'startxref') + 9:].split()[0])
    size = max([n + 1 for n, _ in objects] + [int(re.match(rb'\s*(\d+)', base[base.rindex(b'/Size') + 5:]).group(1))])
    trailer = '/Size %d/Root %s/Prev %d' % (size, root if isinstance(root, str) else ref(root), prev)
    if info is not None:
        trailer += '/Info %s' % (info if isinstance(info, str) else ref(info))
    out += ('trailer\n<<%s>>\nstartxref\n%d\n%%%%EOF\n' % (trailer, xref)).encode()
    return bytes(out)
