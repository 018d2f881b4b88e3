#!/usr/bin/python3
"""Counter-signature tools for the message-engine tests (asn1crypto).

  countersig.py dump MSG.der OUTDIR
      For every counter-signature of the tree, to any depth, prints one line
      "<path> <digest> md=<ok|BAD> ct=<none|PRESENT>" (path: the common
      name of the signer's certificate, then ".2" for its second
      counter-signature, ...; md compares the
      messageDigest attribute with the digest of the parent's signature
      value) and writes OUTDIR/<path>.attrs (the signed attributes as the
      signer signed them, a DER SET), OUTDIR/<path>.sig (the signature value)
      and OUTDIR/<path>.pem (the signer's certificate from the message).

  countersig.py stamps MSG.der OUTDIR
      For every signer and counter-signature that carries signature
      time-stamps, prints "<path> stamps=N" and writes OUTDIR/<path>.sig
      (its signature value) and OUTDIR/<path>.tst<k> (the k-th token, from 1).

  countersig.py add MSG.der KEY.pem CERT.pem OUT.der [SIGNER_CN]
      Adds a counter-signature by KEY (RSA PKCS#1 v1.5 or ECDSA, SHA-256)
      to the signer of MSG whose certificate has that common name (the
      first signer without one), with messageDigest and signingTime only,
      and the certificate to the message's certificates.

  countersig.py chain MSG.der KEY.pem CERT.pem OUT.der N
      Adds a chain of N counter-signatures by KEY below the first signer of
      MSG: the first counter-signs the signer, each further one the one
      before it, so that they nest N deep.
"""
import datetime
import hashlib
import os
import sys

from asn1crypto import cms, pem, x509, core
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec, padding, rsa

HASHES = {"sha1": "sha1", "sha256": "sha256", "sha384": "sha384", "sha512": "sha512"}


def load(path):
    with open(path, "rb") as f:
        data = f.read()
    if pem.detect(data):
        _, _, data = pem.unarmor(data)
    return data


def find_cert(sd, sid):
    for c in sd["certificates"]:
        cert = c.chosen
        if sid.name == "issuer_and_serial_number":
            isn = sid.chosen
            if cert.issuer == isn["issuer"] and cert.serial_number == isn["serial_number"].native:
                return cert
    return None


def attr_values(si, name, signed=True):
    key = "signed_attrs" if signed else "unsigned_attrs"
    out = []
    if si[key].native is None:
        return out
    for a in si[key]:
        if a["type"].native == name:
            out.extend(a["values"])
    return out


def walk(sd, parent_sig, si, path, outdir):
    alg = si["digest_algorithm"]["algorithm"].native
    md = attr_values(si, "message_digest")
    ok = len(md) == 1 and md[0].native == hashlib.new(HASHES[alg], parent_sig).digest()
    ct = "PRESENT" if attr_values(si, "content_type") else "none"
    print(f"{path} {alg} md={'ok' if ok else 'BAD'} ct={ct}")
    attrs = si["signed_attrs"].untag().dump(force=True)
    attrs = b"\x31" + attrs[1:]
    with open(os.path.join(outdir, path + ".attrs"), "wb") as f:
        f.write(attrs)
    with open(os.path.join(outdir, path + ".sig"), "wb") as f:
        f.write(si["signature"].native)
    cert = find_cert(sd, si["sid"])
    if cert is not None:
        with open(os.path.join(outdir, path + ".pem"), "wb") as f:
            f.write(pem.armor("CERTIFICATE", cert.dump()))
    children(sd, si, path, outdir)


def children(sd, si, path, outdir):
    i = 0
    for value in attr_values(si, "counter_signature", signed=False):
        i += 1
        walk(sd, si["signature"].native, value, f"{path}.{i}", outdir)


def dump(msg, outdir):
    ci = cms.ContentInfo.load(load(msg))
    sd = ci["content"]
    for si in sd["signer_infos"]:
        cert = find_cert(sd, si["sid"])
        name = cert.subject.native["common_name"] if cert is not None else "unknown"
        children(sd, si, name, outdir)


def stamps_of(si, path, outdir):
    tokens = attr_values(si, "signature_time_stamp_token", signed=False)
    if tokens:
        print(f"{path} stamps={len(tokens)}")
        with open(os.path.join(outdir, path + ".sig"), "wb") as f:
            f.write(si["signature"].native)
        for k, t in enumerate(tokens, 1):
            with open(os.path.join(outdir, f"{path}.tst{k}"), "wb") as f:
                f.write(t.dump())
    for i, value in enumerate(attr_values(si, "counter_signature", signed=False), 1):
        stamps_of(value, f"{path}.{i}", outdir)


def stamps(msg, outdir):
    ci = cms.ContentInfo.load(load(msg))
    sd = ci["content"]
    for si in sd["signer_infos"]:
        cert = find_cert(sd, si["sid"])
        stamps_of(si, cert.subject.native["common_name"] if cert is not None else "unknown", outdir)


def counter_signer(key, cert, parent_sig):
    digest = hashlib.sha256(parent_sig).digest()
    attrs = cms.CMSAttributes([
        cms.CMSAttribute({"type": "message_digest", "values": [digest]}),
        cms.CMSAttribute({"type": "signing_time",
                          "values": [cms.Time({"utc_time": datetime.datetime.now(datetime.timezone.utc)})]}),
    ])
    tbs = attrs.dump(force=True)
    if isinstance(key, rsa.RSAPrivateKey):
        sig = key.sign(tbs, padding.PKCS1v15(), hashes.SHA256())
        sig_alg = "rsassa_pkcs1v15"
    else:
        sig = key.sign(tbs, ec.ECDSA(hashes.SHA256()))
        sig_alg = "sha256_ecdsa"
    return cms.SignerInfo({
        "version": "v1",
        "sid": cms.SignerIdentifier({"issuer_and_serial_number": cms.IssuerAndSerialNumber({
            "issuer": cert.issuer, "serial_number": cert.serial_number})}),
        "digest_algorithm": {"algorithm": "sha256"},
        "signed_attrs": attrs,
        "signature_algorithm": {"algorithm": sig_alg},
        "signature": sig,
    })


def tlv(tag, content):
    n = len(content)
    if n < 0x80:
        return bytes([tag, n]) + content
    length = n.to_bytes((n.bit_length() + 7) // 8, "big")
    return bytes([tag, 0x80 | len(length)]) + length + content


def contents_of(der):
    """The contents octets of one DER value."""
    n = der[1]
    return der[2:] if n < 0x80 else der[2 + (n & 0x7F):]


COUNTER_SIGNATURE_OID = bytes.fromhex("06092a864886f70d010906")


def chain(msg, keyfile, certfile, out, depth):
    ci = cms.ContentInfo.load(load(msg))
    sd = ci["content"]
    cert = x509.Certificate.load(load(certfile))
    with open(keyfile, "rb") as f:
        key = serialization.load_pem_private_key(f.read(), None)
    si = sd["signer_infos"][0]
    # Each value counter-signs the one before. No signature covers the
    # unsigned attributes, so the values are nested afterwards, from the
    # deepest up, as plain DER (an encoder walking the chain would recurse
    # once per level).
    parent = si["signature"].native
    flat = []
    for _ in range(int(depth)):
        c = counter_signer(key, cert, parent)
        flat.append(c.dump())
        parent = c["signature"].native
    below = flat[-1]
    for der in reversed(flat[:-1]):
        attribute = tlv(0x30, COUNTER_SIGNATURE_OID + tlv(0x31, below))
        below = tlv(0x30, contents_of(der) + tlv(0xA1, attribute))
    # The message is encoded with the first counter-signature alone, which
    # is then replaced by the whole chain, the lengths around it adjusted.
    placeholder = flat[0]
    unsigned = list(si["unsigned_attrs"]) if si["unsigned_attrs"].native is not None else []
    unsigned.append(cms.CMSAttribute({"type": "counter_signature", "values": [cms.SignerInfo.load(placeholder)]}))
    si["unsigned_attrs"] = cms.CMSAttributes(unsigned)
    certs = list(sd["certificates"]) if sd["certificates"].native is not None else []
    certs.append(cms.CertificateChoices({"certificate": cert}))
    sd["certificates"] = cms.CertificateSet(certs)
    der = ci.dump(force=True)
    at = der.find(placeholder)
    with open(out, "wb") as f:
        f.write(replace(der, at, at + len(placeholder), below))


def header(der, p):
    """The tag, the header length and the contents length of the value at p."""
    n = der[p + 1]
    if n < 0x80:
        return der[p], 2, n
    k = n & 0x7F
    return der[p], 2 + k, int.from_bytes(der[p + 2:p + 2 + k], "big")


def replace(der, start, end, new):
    """`der` (one value) with the octets from start to end replaced by `new`,
    the lengths of the values that enclose them encoded again."""
    if start == 0 and end == len(der):
        return new
    tag, hl, _ = header(der, 0)
    out = b""
    p = hl
    while p < len(der):
        _, chl, cl = header(der, p)
        size = chl + cl
        child = der[p:p + size]
        if p <= start and end <= p + size:
            child = replace(child, start - p, end - p, new)
        out += child
        p += size
    return tlv(tag, out)


def add(msg, keyfile, certfile, out, signer_cn=None):
    ci = cms.ContentInfo.load(load(msg))
    sd = ci["content"]
    cert = x509.Certificate.load(load(certfile))
    with open(keyfile, "rb") as f:
        key = serialization.load_pem_private_key(f.read(), None)
    si = sd["signer_infos"][0]
    for candidate in sd["signer_infos"]:
        c = find_cert(sd, candidate["sid"])
        if signer_cn is not None and c is not None and c.subject.native["common_name"] == signer_cn:
            si = candidate
    digest = hashlib.sha256(si["signature"].native).digest()
    attrs = cms.CMSAttributes([
        cms.CMSAttribute({"type": "message_digest", "values": [digest]}),
        cms.CMSAttribute({"type": "signing_time",
                          "values": [cms.Time({"utc_time": datetime.datetime.now(datetime.timezone.utc)})]}),
    ])
    tbs = attrs.dump(force=True)
    if isinstance(key, rsa.RSAPrivateKey):
        sig = key.sign(tbs, padding.PKCS1v15(), hashes.SHA256())
        sig_alg = "rsassa_pkcs1v15"
    else:
        sig = key.sign(tbs, ec.ECDSA(hashes.SHA256()))
        sig_alg = "sha256_ecdsa"
    counter = cms.SignerInfo({
        "version": "v1",
        "sid": cms.SignerIdentifier({"issuer_and_serial_number": cms.IssuerAndSerialNumber({
            "issuer": cert.issuer, "serial_number": cert.serial_number})}),
        "digest_algorithm": {"algorithm": "sha256"},
        "signed_attrs": attrs,
        "signature_algorithm": {"algorithm": sig_alg},
        "signature": sig,
    })
    unsigned = list(si["unsigned_attrs"]) if si["unsigned_attrs"].native is not None else []
    unsigned.append(cms.CMSAttribute({"type": "counter_signature", "values": [counter]}))
    si["unsigned_attrs"] = cms.CMSAttributes(unsigned)
    certs = list(sd["certificates"]) if sd["certificates"].native is not None else []
    certs.append(cms.CertificateChoices({"certificate": cert}))
    sd["certificates"] = cms.CertificateSet(certs)
    with open(out, "wb") as f:
        f.write(ci.dump(force=True))


if __name__ == "__main__":
    if sys.argv[1] == "dump":
        dump(sys.argv[2], sys.argv[3])
    elif sys.argv[1] == "stamps":
        stamps(sys.argv[2], sys.argv[3])
    elif sys.argv[1] == "add":
        add(*sys.argv[2:7])
    elif sys.argv[1] == "chain":
        chain(*sys.argv[2:7])
    else:
        sys.exit("unknown command")
