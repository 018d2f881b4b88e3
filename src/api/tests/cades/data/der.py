# The DER walker the archive time stamp scripts share: one element's tag and
# bounds, and an element written with its tag and definite length.


def tlv(b, i):
    """(tag, start of contents, end of element) of the element at b[i]."""
    tag = b[i]
    n = b[i + 1]
    j = i + 2
    if n & 0x80:
        k = n & 0x7F
        if k == 0:
            raise ValueError("indefinite length")
        n = int.from_bytes(b[j:j + k], "big")
        j += k
    return tag, j, j + n


def element(tag, content):
    n = len(content)
    if n < 0x80:
        return bytes([tag, n]) + content
    size = n.to_bytes((n.bit_length() + 7) // 8, "big")
    return bytes([tag, 0x80 | len(size)]) + size + content
