#!/usr/bin/env python3
"""Activation codes for the tests, built with python3-cryptography.

Usage: activation_codes.py KEYHEX OUTDIR < recipes

Each input line is one code whose placeholders are replaced:
  {iv}              Base64 of the shared vector (16 bytes)
  {shortiv}         Base64 of an 8-byte vector
  {cert:N}          certificate CN=N (DER kept in OUTDIR/N.der), AES-128-CBC
                    with PKCS #7 under the shared vector, Base64
  {certtail:N}      the same with two octets after the certificate
  {badpad:N}        the certificate under a padding whose last octet lies
  {otherkey:N}      the certificate under another key
  {notcert}         a plaintext that is no certificate
  {secret:T}        Base64 of a fresh vector and the ciphertext of T
  {secretbadpad}    a secret whose padding is wrong
One output line per input line.
"""
import base64
import datetime
import os
import re
import sys

from cryptography import x509
from cryptography.hazmat.primitives import hashes, padding, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
from cryptography.x509.oid import NameOID

SHARED_IV = bytes([0x11] * 16)
OTHER_KEY = bytes.fromhex("ffeeddccbbaa99887766554433221100")


def cbc(key, iv, data, pad=True):
    if pad:
        p = padding.PKCS7(128).padder()
        data = p.update(data) + p.finalize()
    e = Cipher(algorithms.AES(key), modes.CBC(iv)).encryptor()
    return e.update(data) + e.finalize()


def b64(data):
    return base64.b64encode(data).decode("ascii")


class Certs:
    def __init__(self, outdir):
        self.outdir = outdir
        self.cache = {}
        self.key = ec.generate_private_key(ec.SECP256R1())

    def der(self, name):
        if name not in self.cache:
            subject = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, name)])
            now = datetime.datetime(2026, 1, 1, tzinfo=datetime.timezone.utc)
            cert = (x509.CertificateBuilder().subject_name(subject).issuer_name(subject)
                    .public_key(self.key.public_key()).serial_number(x509.random_serial_number())
                    .not_valid_before(now).not_valid_after(now + datetime.timedelta(days=365))
                    .sign(self.key, hashes.SHA256()))
            der = cert.public_bytes(serialization.Encoding.DER)
            with open(os.path.join(self.outdir, name + ".der"), "wb") as f:
                f.write(der)
            self.cache[name] = der
        return self.cache[name]


def main():
    key = bytes.fromhex(sys.argv[1])
    certs = Certs(sys.argv[2])

    def expand(m):
        kind, _, arg = m.group(1).partition(":")
        if kind == "iv":
            return b64(SHARED_IV)
        if kind == "shortiv":
            return b64(SHARED_IV[:8])
        if kind == "cert":
            return b64(cbc(key, SHARED_IV, certs.der(arg)))
        if kind == "certtail":
            return b64(cbc(key, SHARED_IV, certs.der(arg) + b"\x00\x00"))
        if kind == "badpad":
            der = certs.der(arg)
            fill = 16 - len(der) % 16
            # Claims one octet more than the padding holds.
            body = der + bytes([fill] * (fill - 1)) + bytes([fill + 1 if fill < 16 else 17])
            return b64(cbc(key, SHARED_IV, body, pad=False))
        if kind == "otherkey":
            return b64(cbc(OTHER_KEY, SHARED_IV, certs.der(arg)))
        if kind == "notcert":
            return b64(cbc(key, SHARED_IV, b"\x30\x03\x02\x01\x05 no certificate"))
        if kind == "secret":
            iv = os.urandom(16)
            return b64(iv + cbc(key, iv, arg.encode("latin-1")))
        if kind == "secretbadpad":
            iv = os.urandom(16)
            return b64(iv + cbc(key, iv, b"1234" + bytes([0x30] * 12), pad=False))
        raise SystemExit("unknown placeholder " + kind)

    for line in sys.stdin.read().split("\n"):
        if line == "":
            continue
        print(re.sub(r"\{([a-z]+(?::[^}]*)?)\}", expand, line))


if __name__ == "__main__":
    main()
