#!/usr/bin/python3
"""Makes the hand-made vector files of this folder for HMAC with truncated tags,
AES-GMAC, RSA PKCS#1 v1.5 signature generation and RSA keys of three primes.
Values come from libcrypto (python3-cryptography and the openssl command line);
keys are fresh on every run. Usage: make_vectors_sym_rsa.py [OUTDIR]"""

import base64
import json
import os
import subprocess
import sys
import tempfile

from der_walk import tlv

from cryptography.hazmat.primitives import hashes, hmac, serialization
from cryptography.hazmat.primitives.asymmetric import padding, rsa
from cryptography.hazmat.primitives.ciphers.aead import AESGCM

OUT = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
SOURCE = {"name": "suite-handmade", "version": "1"}
HASHES = {"SHA-1": hashes.SHA1, "SHA-224": hashes.SHA224, "SHA-256": hashes.SHA256,
          "SHA-384": hashes.SHA384, "SHA-512": hashes.SHA512}


def hx(b):
    return b.hex()


def big(v):
    """Two's-complement big-endian hex, as the files write BigInt values."""
    n = (v.bit_length() + 8) // 8
    return v.to_bytes(n, "big").hex()


def flip(b, bit):
    b = bytearray(b)
    b[bit // 8] ^= 0x80 >> (bit % 8)
    return bytes(b)


class Cases:
    def __init__(self):
        self.next = 1

    def add(self, tests, result, comment, flags=(), **fields):
        t = {"tcId": self.next, "comment": comment, **fields, "result": result, "flags": list(flags)}
        self.next += 1
        tests.append(t)


def write(name, algorithm, schema, groups, notes, header):
    doc = {"algorithm": algorithm, "header": header, "notes": notes,
           "numberOfTests": sum(len(g["tests"]) for g in groups), "schema": schema, "testGroups": groups}
    with open(os.path.join(OUT, name), "w") as f:
        json.dump(doc, f, indent=2)
        f.write("\n")


# ---------------------------------------------------------------- HMAC


def hmac_tag(h, key, msg):
    m = hmac.HMAC(key, h())
    m.update(msg)
    return m.finalize()


def make_hmac():
    c = Cases()
    groups = []
    h = hashes.SHA224
    for tag_bits in (224, 112):
        tests = []
        n = tag_bits // 8
        key = os.urandom(28)
        msg = os.urandom(40)
        tag = hmac_tag(h, key, msg)[:n]
        c.add(tests, "valid", "pseudorandom", ["Pseudorandom"], key=hx(key), msg=hx(msg), tag=hx(tag))
        c.add(tests, "valid", "empty message", ["Pseudorandom"], key=hx(key), msg="",
              tag=hx(hmac_tag(h, key, b"")[:n]))
        long_key = os.urandom(100)  # longer than the 64-octet block: hashed first
        c.add(tests, "valid", "key longer than the block", ["LongKey"], key=hx(long_key), msg=hx(msg),
              tag=hx(hmac_tag(h, long_key, msg)[:n]))
        c.add(tests, "invalid", "flipped bit 0 in tag", ["ModifiedTag"], key=hx(key), msg=hx(msg),
              tag=hx(flip(tag, 0)))
        c.add(tests, "invalid", "flipped last bit in tag", ["ModifiedTag"], key=hx(key), msg=hx(msg),
              tag=hx(flip(tag, tag_bits - 1)))
        c.add(tests, "invalid", "tag of another message", ["ModifiedTag"], key=hx(key), msg=hx(msg[1:]),
              tag=hx(tag))
        groups.append({"type": "MacTest", "source": SOURCE, "keySize": 224, "tagSize": tag_bits, "tests": tests})
    write("hmac_sha224_test.json", "HMACSHA224", "mac_test_schema_v1.json", groups,
          {"Pseudorandom": {"bugType": "FUNCTIONALITY", "description": "Random inputs."},
           "LongKey": {"bugType": "FUNCTIONALITY", "description": "A key longer than the hash block."},
           "ModifiedTag": {"bugType": "AUTH_BYPASS", "description": "The tag was changed."}},
          ["HMAC-SHA-224 with full and truncated tags, made with libcrypto."])


# ---------------------------------------------------------------- AES-GMAC


def make_gmac():
    c = Cases()
    groups = []
    for key_bits, iv_bits in ((128, 96), (128, 64), (256, 128), (192, 1024)):
        tests = []
        key = os.urandom(key_bits // 8)
        g = AESGCM(key)
        for n in (0, 1, 16, 77):
            iv, msg = os.urandom(iv_bits // 8), os.urandom(n)
            c.add(tests, "valid", "message of %d octets" % n, ["Pseudorandom"], key=hx(key), iv=hx(iv),
                  msg=hx(msg), tag=hx(g.encrypt(iv, b"", msg)))
        iv, msg = os.urandom(iv_bits // 8), os.urandom(20)
        tag = g.encrypt(iv, b"", msg)
        for bit in (0, 7, 64, 127):
            c.add(tests, "invalid", "flipped bit %d in tag" % bit, ["ModifiedTag"], key=hx(key), iv=hx(iv),
                  msg=hx(msg), tag=hx(flip(tag, bit)))
        c.add(tests, "invalid", "flipped bit in message", ["ModifiedTag"], key=hx(key), iv=hx(iv),
              msg=hx(flip(msg, 3)), tag=hx(tag))
        c.add(tests, "invalid", "flipped bit in IV", ["ModifiedTag"], key=hx(key), iv=hx(flip(iv, 5)),
              msg=hx(msg), tag=hx(tag))
        c.add(tests, "invalid", "truncated tag", ["ModifiedTag"], key=hx(key), iv=hx(iv), msg=hx(msg),
              tag=hx(tag[:15]))
        groups.append({"type": "MacWithIvTest", "source": SOURCE, "keySize": key_bits, "ivSize": iv_bits,
                       "tagSize": 128, "tests": tests})
    # GMAC needs an IV: the empty one is refused.
    key = os.urandom(16)
    tests = []
    c.add(tests, "invalid", "empty IV", ["InvalidNonceSize"], key=hx(key), iv="", msg="00", tag="00" * 16)
    groups.append({"type": "MacWithIvTest", "source": SOURCE, "keySize": 128, "ivSize": 0, "tagSize": 128,
                   "tests": tests})
    # A truncated tag, which the mode refuses by design, and a wrong one of the
    # same length, which must not pass as such a refusal.
    tests = []
    iv, msg = os.urandom(12), os.urandom(9)
    short = AESGCM(key).encrypt(iv, b"", msg)[:12]
    c.add(tests, "valid", "96-bit tag", ["Pseudorandom"], key=hx(key), iv=hx(iv), msg=hx(msg), tag=hx(short))
    c.add(tests, "invalid", "flipped bit 95 in 96-bit tag", ["ModifiedTag"], key=hx(key), iv=hx(iv), msg=hx(msg),
          tag=hx(flip(short, 95)))
    groups.append({"type": "MacWithIvTest", "source": SOURCE, "keySize": 128, "ivSize": 96, "tagSize": 96,
                   "tests": tests})
    write("aes_gmac_test.json", "AES-GMAC", "mac_with_iv_test_schema_v1.json", groups,
          {"Pseudorandom": {"bugType": "FUNCTIONALITY", "description": "Random inputs."},
           "ModifiedTag": {"bugType": "AUTH_BYPASS", "description": "Tag, message or IV was changed."},
           "InvalidNonceSize": {"bugType": "FUNCTIONALITY", "description": "GMAC needs a non-empty IV."}},
          ["AES-GMAC (GCM without plaintext), made with libcrypto."])


# ---------------------------------------------------------------- RSA keys


def der_integers(b):
    out, i = [], 0
    while i < len(b):
        tag, c, i = tlv(b, i)
        out.append(int.from_bytes(c, "big") if tag == 0x02 else c)
    return out


def key_fields_from_pkcs8(der):
    """The RSAPrivateKey fields of a PKCS#8 encoding, other primes included."""
    _, body, _ = tlv(der, 0)
    _, _, i = tlv(body, 0)  # version
    _, _, i = tlv(body, i)  # algorithm
    _, octets, _ = tlv(body, i)
    _, seq, _ = tlv(octets, 0)
    f = der_integers(seq)
    k = {"modulus": big(f[1]), "publicExponent": big(f[2]), "privateExponent": big(f[3]), "prime1": big(f[4]),
         "prime2": big(f[5]), "exponent1": big(f[6]), "exponent2": big(f[7]), "coefficient": big(f[8])}
    if len(f) > 9:
        k["otherPrimeInfos"] = [[big(v) for v in der_integers(tlv(info, 0)[1])]
                                for info in split_sequence(f[9])]
    return k, f[1], f[2]


def split_sequence(contents):
    out, i = [], 0
    while i < len(contents):
        start = i
        _, _, i = tlv(contents, i)
        out.append(contents[start:i])
    return out


def three_prime_key():
    # genpkey writes PKCS#8 as PEM (its DER output is the bare RSAPrivateKey).
    with tempfile.TemporaryDirectory() as d:
        p = os.path.join(d, "k.pem")
        subprocess.run(["openssl", "genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-pkeyopt",
                        "rsa_keygen_primes:3", "-out", p], check=True, capture_output=True)
        pem = open(p).read()
    der = base64.b64decode("".join(l for l in pem.splitlines() if not l.startswith("-----")))
    fields, n, e = key_fields_from_pkcs8(der)
    assert "otherPrimeInfos" in fields
    pub = rsa.RSAPublicNumbers(e, n).public_key()
    return {"der": der, "pem": pem, "fields": fields, "public": pub}


def two_prime_key(bits=2048, e=65537):
    k = rsa.generate_private_key(e, bits)
    der = k.private_bytes(serialization.Encoding.DER, serialization.PrivateFormat.PKCS8,
                          serialization.NoEncryption())
    pem = k.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.TraditionalOpenSSL,
                          serialization.NoEncryption()).decode()
    fields, _, _ = key_fields_from_pkcs8(der)
    return {"der": der, "pem": pem, "fields": fields, "public": k.public_key(), "key": k}


def unbalanced_key(p_bits=1400, q_bits=648, e=65537):
    """A two-prime key whose primes differ much in size (as some published keys do)."""
    def prime(bits):
        while True:
            out = subprocess.run(["openssl", "prime", "-generate", "-bits", str(bits)], check=True,
                                 capture_output=True).stdout
            v = int(out)
            if (v - 1) % e:
                return v
    p, q = prime(p_bits), prime(q_bits)
    d = pow(e, -1, (p - 1) * (q - 1))
    nums = rsa.RSAPrivateNumbers(p, q, d, d % (p - 1), d % (q - 1), pow(q, -1, p),
                                 rsa.RSAPublicNumbers(e, p * q))
    k = nums.private_key()
    der = k.private_bytes(serialization.Encoding.DER, serialization.PrivateFormat.PKCS8,
                          serialization.NoEncryption())
    pem = k.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.TraditionalOpenSSL,
                          serialization.NoEncryption()).decode()
    fields, _, _ = key_fields_from_pkcs8(der)
    return {"der": der, "pem": pem, "fields": fields, "public": k.public_key(), "key": k}


def public_encodings(pub):
    return {"keyAsn": hx(pub.public_bytes(serialization.Encoding.DER, serialization.PublicFormat.PKCS1)),
            "keyDer": hx(pub.public_bytes(serialization.Encoding.DER,
                                          serialization.PublicFormat.SubjectPublicKeyInfo)),
            "keyPem": pub.public_bytes(serialization.Encoding.PEM,
                                       serialization.PublicFormat.SubjectPublicKeyInfo).decode()}


# ---------------------------------------------------------------- RSA signature generation


def sig_gen_group(c, k, sha, with_crt, with_other_primes=False):
    h = HASHES[sha]
    tests = []

    def sign(msg):
        if "key" in k:
            return k["key"].sign(msg, padding.PKCS1v15(), h())
        return None

    if not with_other_primes:
        for msg in (b"", b"Test", bytes(range(200))):
            c.add(tests, "valid", "", [], msg=hx(msg), sig=hx(sign(msg)))
        # A signature whose first octet is zero: the signer must still give k octets.
        i = 0
        while True:
            msg = b"zero %d" % i
            s = sign(msg)
            if s[0] == 0:
                break
            i += 1
        c.add(tests, "valid", "signature with a leading zero octet", ["LeadingZero"], msg=hx(msg), sig=hx(s))
        c.add(tests, "invalid", "the same without its leading zero", ["ModifiedSignature"], msg=hx(msg),
              sig=hx(s[1:]))
        s = sign(b"Test")
        c.add(tests, "invalid", "signature of another message", ["ModifiedSignature"], msg=hx(b"Tesu"), sig=hx(s))
        c.add(tests, "invalid", "flipped last bit", ["ModifiedSignature"], msg=hx(b"Test"),
              sig=hx(flip(s, len(s) * 8 - 1)))
    else:
        # Cases whose signature libcrypto makes from the three-prime PKCS#8 key.
        with tempfile.TemporaryDirectory() as d:
            kp = os.path.join(d, "k.pem")
            open(kp, "w").write(k["pem"])
            for msg in (b"", b"Test"):
                mp = os.path.join(d, "m")
                open(mp, "wb").write(msg)
                s = subprocess.run(["openssl", "dgst", "-" + sha.replace("-", "").lower(), "-sign", kp, mp], check=True, capture_output=True).stdout
                c.add(tests, "valid", "key of three primes", ["MultiPrime"], msg=hx(msg), sig=hx(s))
    fields = dict(k["fields"])
    if not with_crt:
        fields = {f: fields[f] for f in ("modulus", "publicExponent", "privateExponent")}
    g = {"type": "RsassaPkcs1Generate", "source": SOURCE, "privateKey": fields, **public_encodings(k["public"]),
         "keySize": k["public"].key_size, "privateKeyPkcs8": hx(k["der"]), "privateKeyPem": k["pem"], "sha": sha,
         "tests": tests}
    return g


def make_sig_gen(three):
    c = Cases()
    k1, k2 = two_prime_key(), two_prime_key(e=3)
    groups = [sig_gen_group(c, k1, "SHA-256", True), sig_gen_group(c, k2, "SHA-384", False),
              sig_gen_group(c, unbalanced_key(), "SHA-512", True),
              sig_gen_group(c, three, "SHA-256", True, with_other_primes=True)]
    write("rsa_pkcs1_2048_sig_gen_test.json", "RSASSA-PKCS1-v1_5", "rsassa_pkcs1_generate_schema_v1.json",
          groups,
          {"LeadingZero": {"bugType": "EDGE_CASE", "description": "The signature begins with a zero octet."},
           "ModifiedSignature": {"bugType": "BASIC", "description": "Not the signature the key gives."},
           "MultiPrime": {"bugType": "FUNCTIONALITY", "description": "A key of three primes."}},
          ["RSASSA-PKCS1-v1_5 signatures made with libcrypto; the signer must reproduce them."])


# ---------------------------------------------------------------- RSA decryption with three primes


def oaep(sha):
    return padding.OAEP(mgf=padding.MGF1(HASHES[sha]()), algorithm=HASHES[sha](), label=None)


def decrypt_group(c, k, kind, sha="SHA-256"):
    tests = []
    for msg in (b"", b"Test", os.urandom(32)):
        if kind == "oaep":
            ct = k["public"].encrypt(msg, oaep(sha))
            c.add(tests, "valid", "", ["Normal"], msg=hx(msg), ct=hx(ct), label="")
        else:
            ct = k["public"].encrypt(msg, padding.PKCS1v15())
            c.add(tests, "valid", "", ["Normal"], msg=hx(msg), ct=hx(ct))
    g = {"type": "RsaesOaepDecrypt" if kind == "oaep" else "RsaesPkcs1Decrypt", "source": SOURCE,
         "keySize": k["public"].key_size, "privateKey": k["fields"], "privateKeyPem": k["pem"],
         "privateKeyPkcs8": hx(k["der"]), "tests": tests}
    if kind == "oaep":
        g.update({"sha": sha, "mgf": "MGF1", "mgfSha": sha})
    return g


def make_three_primes(three):
    notes = {"Normal": {"bugType": "BASIC", "description": "Made with libcrypto."}}
    for kind, name, algorithm, schema in (
            ("oaep", "rsa_three_primes_oaep_2048_sha256_mgf1sha256_test.json", "RSAES-OAEP",
             "rsaes_oaep_decrypt_schema_v1.json"),
            ("pkcs1", "rsa_three_primes_pkcs1_2048_test.json", "RSAES-PKCS1-v1_5",
             "rsaes_pkcs1_decrypt_schema_v1.json")):
        c = Cases()
        # A two-prime group beside it shows that the rest of the file still runs.
        groups = [decrypt_group(c, three, kind), decrypt_group(c, two_prime_key(), kind)]
        write(name, algorithm, schema, groups, notes,
              ["Decryption with a key of three primes (and one of two), made with libcrypto."])


def main():
    make_hmac()
    make_gmac()
    three = three_prime_key()
    make_sig_gen(three)
    make_three_primes(three)


if __name__ == "__main__":
    main()
