#!/usr/bin/env python3
# The message imprint an archive time stamp v2 (1.2.840.113549.1.9.16.2.48)
# must carry, computed from the DER of an attached CMS signature with nothing
# but hashlib: the hash of the concatenation of the encapContentInfo element,
# the certificates and crls elements, and all data elements of the SignerInfo
# including the signed and unsigned attributes, each element with its tag and
# length; the unsigned attributes are those held without the archive time
# stamps. For a signer with one archive time stamp; prints one line per stamp:
# "<computed hex> <imprint hex>".
import hashlib
import sys

from der import element, tlv

ATS = {bytes.fromhex("2a864886f70d010910021b"), bytes.fromhex("2a864886f70d0109100230")}
HASHES = {
    bytes.fromhex("608648016503040201"): "sha256",
    bytes.fromhex("608648016503040202"): "sha384",
    bytes.fromhex("608648016503040203"): "sha512",
    bytes.fromhex("2b0e03021a"): "sha1",
}


def kids(b, start, end):
    out = []
    i = start
    while i < end:
        t, s, e = tlv(b, i)
        out.append((t, i, s, e))
        i = e
    return out


def main(path):
    b = open(path, "rb").read()
    _, s, e = tlv(b, 0)
    ci = kids(b, s, e)
    _, _, s, e = ci[1]                      # [0] EXPLICIT
    _, _, s, e = kids(b, s, e)[0]           # SignedData
    sd = kids(b, s, e)
    eci = sd[2]
    certs = [k for k in sd if k[0] == 0xA0]
    crls = [k for k in sd if k[0] == 0xA1]
    signers = sd[-1]
    content = b[eci[1]:eci[3]]
    si = kids(b, signers[2], signers[3])[0]
    fields = kids(b, si[2], si[3])
    unsigned = [f for f in fields if f[0] == 0xA1]
    head = b"".join(b[k[1]:k[3]] for k in certs + crls)
    head += b"".join(b[f[1]:f[3]] for f in fields if f[0] != 0xA1)
    attrs = kids(b, unsigned[0][2], unsigned[0][3]) if unsigned else []
    stamps = []
    held = b""
    for a in attrs:
        parts = kids(b, a[2], a[3])
        if b[parts[0][2]:parts[0][3]] in ATS:
            stamps.append(parts)
        else:
            held += b[a[1]:a[3]]
    for parts in stamps:
        token = kids(b, parts[1][2], parts[1][3])[0]
        tci = kids(b, token[2], token[3])
        tsd = kids(b, *kids(b, tci[1][2], tci[1][3])[0][2:4])
        teci = kids(b, tsd[2][2], tsd[2][3])
        octets = kids(b, teci[1][2], teci[1][3])[0]
        info = kids(b, *kids(b, octets[2], octets[3])[0][2:4])
        mi = kids(b, info[2][2], info[2][3])
        alg = kids(b, mi[0][2], mi[0][3])[0]
        name = HASHES[b[alg[2]:alg[3]]]
        imprint = b[mi[1][2]:mi[1][3]]
        computed = hashlib.new(name, content + head + element(0xA1, held)).digest()
        print(computed.hex(), imprint.hex())

if __name__ == "__main__":
    main(sys.argv[1])
