#!/usr/bin/env python3
# Archive time stamps v3 (0.4.0.1733.2.4) of an attached DER CMS signature,
# with nothing but hashlib and a small DER walker: the pieces a test assembles
# around openssl's signatures and time-stamp tokens, and the imprint computed
# from the file alone.
#
# The imprint is the hash of: the eContentType element; the hash of the
# eContent octets; the signer's version, sid, digestAlgorithm, signedAttrs,
# signatureAlgorithm and signature elements; the ATSHashIndexV3 value of the
# token's ats-hash-index-v3 (0.4.0.19122.1.5) attribute. The index lists the
# hash of every certificate and every revocation element of the SignedData
# and, for every unsigned attribute value of the signer, the hash of the
# attribute's type element followed by that value element.
#
#   sigvalue SIG OUT                 the first signer's signature value
#   add-unsigned SIG OID VALUE OUT   a new unsigned attribute with one value
#   set-unsigned SIG OID VALUE OUT   the value of the attribute of that type
#   drop-unsigned SIG OID OUT        the signer without attributes of that type
#   add-crl SIG CRL OUT              a CRL more in the SignedData
#   drop-crls SIG OUT                the SignedData without its CRLs
#   index SIG OUT [HASH]             the ATSHashIndexV3 of the signature now
#                                    (HASH other than sha256 is written out)
#   imprint SIG INDEX [HASH]         the imprint in hex, for that index
#   attach SIG TOKEN INDEX OUT       the index into the token, the token into
#                                    the signer as an archive time stamp v3
#   imprint-v2 SIG [HASH]            the imprint in hex of a new archive time
#                                    stamp v2 (1.2.840.113549.1.9.16.2.48):
#                                    the encapContentInfo, certificates and
#                                    crls elements and every signer field,
#                                    the unsigned attributes as they are
#   check SIG                        per archive time stamp v3, one line:
#                                    "<computed> <imprint> <index ok|missing>"
import hashlib
import sys

from der import element, tlv

OID_ATS_V3 = bytes.fromhex("04008d450204")          # 0.4.0.1733.2.4
OID_INDEX_V3 = bytes.fromhex("04008195320105")      # 0.4.0.19122.1.5
HASHES = {
    bytes.fromhex("608648016503040201"): "sha256",
    bytes.fromhex("608648016503040202"): "sha384",
    bytes.fromhex("608648016503040203"): "sha512",
}
HASH_OIDS = {v: k for k, v in HASHES.items()}


def kids(b, start=0, end=None):
    """The elements between start and end as byte strings."""
    end = len(b) if end is None else end
    out = []
    i = start
    while i < end:
        _, _, e = tlv(b, i)
        out.append(b[i:e])
        i = e
    return out


def body(e):
    _, s, end = tlv(e, 0)
    return e[s:end]


def oid_element(dotted):
    arcs = [int(a) for a in dotted.split(".")]
    out = bytearray()
    for a in [arcs[0] * 40 + arcs[1]] + arcs[2:]:
        chunk = [a & 0x7F]
        a >>= 7
        while a:
            chunk.append(0x80 | (a & 0x7F))
            a >>= 7
        out += bytes(reversed(chunk))
    return element(0x06, bytes(out))


class Signature:
    """ContentInfo > [0] > SignedData, with the first signer taken apart."""

    def __init__(self, der):
        ci = kids(body(der))
        self.ci_type = ci[0]
        self.sd = kids(body(body(ci[1])))
        self.signers_at = len(self.sd) - 1
        signers = kids(body(self.sd[-1]))
        self.signer = kids(body(signers[0]))
        self.other_signers = signers[1:]

    def field(self, tag):
        return [e for e in self.sd if e[0] == tag]

    def unsigned(self):
        u = [f for f in self.signer if f[0] == 0xA1]
        return kids(body(u[0])) if u else []

    def set_unsigned(self, attrs):
        fields = [f for f in self.signer if f[0] != 0xA1]
        if attrs:
            fields.append(element(0xA1, b"".join(attrs)))
        self.signer = fields

    def set_field(self, tag, content):
        """The SignedData's [0] or [1] field; None drops it."""
        rest = [e for e in self.sd if e[0] != tag]
        if content is not None:
            new = element(tag, content)
            # certificates and crls sit after encapContentInfo, in tag order.
            at = 3 if tag == 0xA0 or not self.field(0xA0) else 4
            rest.insert(at, new)
        self.sd = rest

    def der(self):
        signers = element(0x31, element(0x30, b"".join(self.signer)) + b"".join(self.other_signers))
        sd = self.sd[:-1] + [signers]
        return element(0x30, self.ci_type + element(0xA0, element(0x30, b"".join(sd))))

    def content(self):
        eci = kids(body(self.sd[2]))
        octets = body(eci[1])
        if octets[0] != 0x04:
            raise ValueError("constructed eContent")
        return eci[0], body(octets)


def attribute(oid, value):
    return element(0x30, oid + element(0x31, value))


def attr_parts(a):
    parts = kids(body(a))
    return parts[0], kids(body(parts[1]))


def token_signer(token):
    """The token's SignedData fields and its (only) signer's fields."""
    tsd = kids(body(body(kids(body(token))[1])))
    signer = kids(body(kids(body(tsd[-1]))[0]))
    return tsd, signer


def token_imprint(token):
    tsd, _ = token_signer(token)
    eci = kids(body(tsd[2]))
    info = kids(body(body(body(eci[1]))))
    mi = kids(body(info[2]))
    alg = kids(body(mi[0]))[0]
    return HASHES[body(alg)], body(mi[1])


def token_index(token):
    _, signer = token_signer(token)
    for f in signer:
        if f[0] == 0xA1:
            for a in kids(body(f)):
                t, values = attr_parts(a)
                if body(t) == OID_INDEX_V3:
                    return values[0]
    return None


def entries(s, name):
    """Every value the index lists, as (certificate, crl, attribute) lists."""
    h = lambda data: hashlib.new(name, data).digest()
    certs = [h(c) for f in s.field(0xA0) for c in kids(body(f))]
    crls = [h(c) for f in s.field(0xA1) for c in kids(body(f))]
    values = []
    for a in s.unsigned():
        t, vs = attr_parts(a)
        values += [h(t + v) for v in vs]
    return certs, crls, values


def make_index(s, name):
    lists = [element(0x30, b"".join(element(0x04, d) for d in l)) for l in entries(s, name)]
    alg = b"" if name == "sha256" else element(0x30, element(0x06, HASH_OIDS[name]))
    return element(0x30, alg + b"".join(lists))


def index_hash(index):
    fields = kids(body(index))
    if len(fields) == 4:
        return HASHES[body(kids(body(fields[0]))[0])], fields[1:]
    return "sha256", fields


def imprint(s, index, name):
    ctype, data = s.content()
    head = [f for f in s.signer if f[0] != 0xA1]
    return hashlib.new(name, ctype + hashlib.new(name, data).digest() + b"".join(head) + index).digest()


def main(argv):
    cmd, path = argv[1], argv[2]
    s = Signature(open(path, "rb").read())
    read = lambda p: open(p, "rb").read()
    write = lambda p, d: open(p, "wb").write(d)
    if cmd == "sigvalue":
        write(argv[3], body(s.signer[5 if s.signer[3][0] == 0xA0 else 4]))
    elif cmd == "add-unsigned":
        s.set_unsigned(s.unsigned() + [attribute(oid_element(argv[3]), read(argv[4]))])
        write(argv[5], s.der())
    elif cmd == "set-unsigned":
        oid = oid_element(argv[3])
        s.set_unsigned([attribute(oid, read(argv[4])) if attr_parts(a)[0] == oid else a for a in s.unsigned()])
        write(argv[5], s.der())
    elif cmd == "drop-unsigned":
        oid = oid_element(argv[3])
        s.set_unsigned([a for a in s.unsigned() if attr_parts(a)[0] != oid])
        write(argv[4], s.der())
    elif cmd == "add-crl":
        held = b"".join(body(f) for f in s.field(0xA1))
        s.set_field(0xA1, held + read(argv[3]))
        write(argv[4], s.der())
    elif cmd == "drop-crls":
        s.set_field(0xA1, None)
        write(argv[3], s.der())
    elif cmd == "index":
        write(argv[3], make_index(s, argv[4] if len(argv) > 4 else "sha256"))
    elif cmd == "imprint":
        print(imprint(s, read(argv[3]), argv[4] if len(argv) > 4 else "sha256").hex())
    elif cmd == "imprint-v2":
        head = s.sd[2] + b"".join(s.field(0xA0) + s.field(0xA1))
        head += b"".join(f for f in s.signer if f[0] != 0xA1)
        name = argv[3] if len(argv) > 3 else "sha256"
        print(hashlib.new(name, head + element(0xA1, b"".join(s.unsigned()))).hexdigest())
    elif cmd == "attach":
        token, index = read(argv[3]), read(argv[4])
        tci = kids(body(token))
        tsd = kids(body(body(tci[1])))
        tsigner = kids(body(kids(body(tsd[-1]))[0]))
        held = [a for f in tsigner if f[0] == 0xA1 for a in kids(body(f))]
        tsigner = [f for f in tsigner if f[0] != 0xA1]
        tsigner.append(element(0xA1, b"".join(held + [attribute(element(0x06, OID_INDEX_V3), index)])))
        tsd[-1] = element(0x31, element(0x30, b"".join(tsigner)))
        token = element(0x30, tci[0] + element(0xA0, element(0x30, b"".join(tsd))))
        s.set_unsigned(s.unsigned() + [attribute(element(0x06, OID_ATS_V3), token)])
        write(argv[5], s.der())
    elif cmd == "check":
        for a in s.unsigned():
            t, values = attr_parts(a)
            if body(t) != OID_ATS_V3:
                continue
            token = values[0]
            name, carried = token_imprint(token)
            index = token_index(token)
            iname, lists = index_hash(index)
            present = entries(s, iname)
            ok = all(body(d) in have for l, have in zip(lists, present) for d in kids(body(l)))
            print(imprint(s, index, name).hex(), carried.hex(), "ok" if ok else "missing")
    else:
        raise SystemExit("unknown command " + cmd)


if __name__ == "__main__":
    main(sys.argv)
