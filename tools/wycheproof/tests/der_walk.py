"""A minimal DER walker for what openssl writes, shared by the vector generators."""


def tlv(b, i=0):
    """(tag, contents, next index) of the DER element at i."""
    tag, n = b[i], b[i + 1]
    i += 2
    if n & 0x80:
        k = n & 0x7F
        n = int.from_bytes(b[i:i + k], "big")
        i += k
    return tag, b[i:i + n], i + n


def children(b):
    """(tag, contents) of each element of a constructed value's contents."""
    out, i = [], 0
    while i < len(b):
        tag, v, i = tlv(b, i)
        out.append((tag, v))
    return out
