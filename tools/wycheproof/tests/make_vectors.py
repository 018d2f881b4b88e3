#!/usr/bin/python3
"""Remakes the hand-made elliptic-curve vector files of this folder (ec*.json)
with the openssl command line: keys, signatures, shared secrets and curve
parameters all come from libcrypto, the independent oracle. Run it from any
directory; it writes next to itself. Test tool only, not part of the product."""

import hashlib
import json
import os
import subprocess
import tempfile

from der_walk import children, tlv

HERE = os.path.dirname(os.path.abspath(__file__))
TMP = tempfile.mkdtemp()


def ossl(*args, data=None):
    return subprocess.run(["openssl", *args], input=data, check=True, capture_output=True).stdout


def tmpfile(name, data):
    path = os.path.join(TMP, name)
    with open(path, "wb") as f:
        f.write(data)
    return path


def der_len(n):
    if n < 128:
        return bytes([n])
    s = n.to_bytes((n.bit_length() + 7) // 8, "big")
    return bytes([0x80 | len(s)]) + s


def der(tag, content):
    return bytes([tag]) + der_len(len(content)) + content


def der_int(v):
    s = v.to_bytes(v.bit_length() // 8 + 1, "big")
    return der(0x02, s)


def oid_text(content):
    first = content[0]
    parts, v = [str(min(first // 40, 2)), str(first - 40 * min(first // 40, 2))], 0
    for c in content[1:]:
        v = (v << 7) | (c & 0x7F)
        if not c & 0x80:
            parts.append(str(v))
            v = 0
    return ".".join(parts)


def pem(label, data):
    import base64
    b = base64.b64encode(data).decode()
    return "-----BEGIN %s-----\n%s\n-----END %s-----\n" % (label, "\n".join(b[i:i + 64] for i in range(0, len(b), 64)), label)


# ---- keys and curves through openssl

class Key:
    made = 0

    def __init__(self, curve):
        Key.made += 1
        self.curve = curve
        self.sec1 = ossl("ecparam", "-name", curve, "-genkey", "-noout", "-outform", "DER")
        self.path = tmpfile("%s-%d.key" % (curve, Key.made), self.sec1)
        fields = children(tlv(self.sec1)[1])
        self.d = fields[1][1]
        self.spki = self.public("named_curve", "uncompressed")
        self.point = point_of(self.spki)

    def public(self, enc, form, fmt="DER"):
        return ossl("ec", "-inform", "DER", "-in", self.path, "-pubout", "-outform", fmt, "-param_enc", enc,
                    "-conv_form", form)

    def pkcs8_pem(self):
        return ossl("pkcs8", "-topk8", "-nocrypt", "-inform", "DER", "-in", self.path).decode()

    def sec1_pem(self):
        return ossl("ec", "-inform", "DER", "-in", self.path).decode()


def point_of(spki):
    bits = children(tlv(spki)[1])[1][1]
    return bits[1:]


def order_of(curve):
    fields = children(tlv(ossl("ecparam", "-name", curve, "-param_enc", "explicit", "-outform", "DER"))[1])
    return int.from_bytes(fields[4][1], "big")


def curve_params(curve):
    """p, a, b, gx, gy, n, h and the identifier of a prime curve."""
    fields = children(tlv(ossl("ecparam", "-name", curve, "-param_enc", "explicit", "-outform", "DER"))[1])
    p = int.from_bytes(children(fields[1][1])[1][1], "big")
    ab = children(fields[2][1])
    g = fields[3][1]
    half = (len(g) - 1) // 2
    oid = oid_text(tlv(ossl("ecparam", "-name", curve, "-outform", "DER"))[1])
    return {"oid": oid, "p": p, "a": int.from_bytes(ab[0][1], "big"), "b": int.from_bytes(ab[1][1], "big"),
            "gx": int.from_bytes(g[1:1 + half], "big"), "gy": int.from_bytes(g[1 + half:], "big"),
            "n": int.from_bytes(fields[4][1], "big"), "h": int.from_bytes(fields[5][1], "big")}


# libcrypto's names of the two curves the vector files call secp192r1 and secp256r1.
VECTOR_NAMES = {"prime192v1": "secp192r1", "prime256v1": "secp256r1"}


def vname(curve):
    return VECTOR_NAMES.get(curve, curve)


def bigint(v):
    """The vectors' BigInt: two's-complement big-endian hex, a leading 00 when the top bit is set."""
    return (v.to_bytes(v.bit_length() // 8 + 1, "big")).hex()


def derive(key, peer_spki):
    return ossl("pkeyutl", "-derive", "-inkey", key.path, "-keyform", "DER", "-peerkey",
                tmpfile("peer.der", peer_spki), "-peerform", "DER")


# ---- files

def write(name, algorithm, schema, header, notes, groups):
    n = 0
    for g in groups:
        for t in g["tests"]:
            n += 1
            t["tcId"] = n
    doc = {"algorithm": algorithm, "schema": schema, "numberOfTests": n, "header": header, "notes": notes,
           "testGroups": groups}
    with open(os.path.join(HERE, name), "w") as f:
        json.dump(doc, f, indent=2)
        f.write("\n")


SOURCE = {"name": "openssl", "version": ossl("version").decode().split()[1]}
HASHES = {"SHA-256": ("sha256", hashlib.sha256), "SHA-224": ("sha224", hashlib.sha224),
          "SHA-384": ("sha384", hashlib.sha384), "SHA-512": ("sha512", hashlib.sha512)}


def case(comment, flags, result, **fields):
    return dict({"tcId": 0, "comment": comment, "flags": flags}, **fields, result=result)


def sig_der(r, s):
    return der(0x30, der_int(r) + der_int(s))


def sig_rs(sig):
    r, s = children(tlv(sig)[1])
    return int.from_bytes(r[1], "big"), int.from_bytes(s[1], "big")


def sign_e(key, e, n):
    """A signature over the number e itself (e < 2^bits(n)): given to libcrypto
    left-aligned in whole octets, so its own truncation gives back e."""
    bits = n.bit_length()
    octets = (bits + 7) // 8
    raw = (e << (8 * octets - bits)).to_bytes(octets, "big")
    return ossl("pkeyutl", "-sign", "-inkey", key.path, "-keyform", "DER", "-in", tmpfile("e.bin", raw))


def ecdsa_file(name, curve, sha, p1363):
    key = Key(curve)
    n = order_of(curve)
    octets = (n.bit_length() + 7) // 8
    dgst, h = HASHES[sha]
    pem_path = tmpfile("sign-%d.pem" % Key.made, key.sec1_pem().encode())

    def sign(msg):
        return ossl("dgst", "-" + dgst, "-sign", pem_path, tmpfile("msg.bin", msg))

    def enc(r, s):
        if p1363:
            return (r.to_bytes(octets, "big") + s.to_bytes(octets, "big")).hex()
        return sig_der(r, s).hex()

    tests = []
    for msg in (b"", b"123400", b"Message signed with libcrypto"):
        r, s = sig_rs(sign(msg))
        tests.append(case("signature by libcrypto", ["ValidSignature"], "valid", msg=msg.hex(), sig=enc(r, s)))
    msg = b"truncated digest"
    r, s = sig_rs(sign(msg))
    tests.append(case("s replaced by n - s", ["ValidSignature"], "valid", msg=msg.hex(), sig=enc(r, n - s)))
    digest = int.from_bytes(h(msg).digest(), "big")
    dbits = 8 * len(h(msg).digest())
    if dbits > n.bit_length():
        # What a verifier computes when it does not truncate as the standard says.
        wrong = {"digest reduced modulo n instead of truncated": digest % n,
                 "digest cut to whole octets of n": (digest >> (dbits - 8 * octets)) % n}
        for comment, e in wrong.items():
            if e != digest >> (dbits - n.bit_length()):
                wr, ws = sig_rs(sign_e(key, e, n))
                tests.append(case(comment, ["WrongTruncation"], "invalid", msg=msg.hex(), sig=enc(wr, ws)))
    tests.append(case("s + 1", ["ModifiedSignature"], "invalid", msg=msg.hex(), sig=enc(r, (s + 1) % n)))
    tests.append(case("r = 0", ["InvalidSignature"], "invalid", msg=msg.hex(), sig=enc(0, s)))
    tests.append(case("s = n", ["InvalidSignature"], "invalid", msg=msg.hex(), sig=enc(r, n)))
    if not p1363:
        tests.append(case("r + n", ["RangeCheck"], "invalid", msg=msg.hex(), sig=enc(r + n, s)))
    else:
        tests.append(case("r ‖ s with an extra octet", ["InvalidSignature"], "invalid", msg=msg.hex(),
                          sig="00" + enc(r, s)))
    half = (len(key.point) - 1) // 2
    group = {"type": "EcdsaP1363Verify" if p1363 else "EcdsaVerify", "source": SOURCE,
             "publicKey": {"type": "EcPublicKey", "curve": vname(curve), "keySize": n.bit_length(),
                           "uncompressed": key.point.hex(), "wx": bigint(int.from_bytes(key.point[1:1 + half], "big")),
                           "wy": bigint(int.from_bytes(key.point[1 + half:], "big"))},
             "publicKeyDer": key.spki.hex(), "publicKeyPem": pem("PUBLIC KEY", key.spki), "sha": sha, "tests": tests}
    write(name, "ECDSA", "ecdsa_p1363_verify_schema_v1.json" if p1363 else "ecdsa_verify_schema_v1.json",
          ["ECDSA verification on %s with %s, made with libcrypto." % (vname(curve), sha)],
          {"ValidSignature": {"bugType": "BASIC", "description": "A signature made by libcrypto."},
           "WrongTruncation": {"bugType": "KNOWN_BUG",
                               "description": "Signed over a digest value the standard does not give."},
           "ModifiedSignature": {"bugType": "MODIFIED_PARAMETER", "description": "The signature was altered."},
           "InvalidSignature": {"bugType": "MODIFIED_PARAMETER", "description": "r or s is out of range."},
           "RangeCheck": {"bugType": "CAN_OF_WORMS", "description": "r is above the order."}},
          [group])


ECDH_NOTES = {
    "Normal": {"bugType": "BASIC", "description": "A shared secret computed by libcrypto."},
    "CompressedPublic": {"bugType": "FUNCTIONALITY", "description": "The public point is compressed."},
    "InvalidCurveAttack": {"bugType": "CONFIDENTIALITY", "description": "The public point is not on the curve."},
    "InvalidCompressedPublic": {"bugType": "MODIFIED_PARAMETER",
                                "description": "No point of the curve has this x-coordinate."},
    "InvalidEncoding": {"bugType": "MODIFIED_PARAMETER", "description": "The public key is not a point encoding."},
    "WrongCurve": {"bugType": "CONFIDENTIALITY", "description": "The public key lies on another curve."},
    "WeakPublicKey": {"bugType": "CONFIDENTIALITY", "description": "The public point has a small order."},
    "UnnamedCurve": {"bugType": "UNKNOWN", "description": "The public key gives the curve by its parameters."},
    "ModifiedGroup": {"bugType": "MODIFIED_PARAMETER", "description": "The explicit parameters were altered."},
}


def off_curve(point):
    return point[:-1] + bytes([point[-1] ^ 1])


def ecdh_asn_file(name, curve, other, small_order=None):
    own, peer, stranger = Key(curve), Key(curve), Key(other)
    tests = [case("normal case", ["Normal"], "valid", public=peer.spki.hex(), private=bigint(int.from_bytes(own.d, "big")),
                  shared=derive(own, peer.spki).hex())]
    peer2 = Key(curve)
    tests.append(case("normal case", ["Normal"], "valid", public=peer2.spki.hex(),
                      private=bigint(int.from_bytes(own.d, "big")), shared=derive(own, peer2.spki).hex()))
    comp = peer.public("named_curve", "compressed")
    tests.append(case("compressed public key", ["CompressedPublic"], "acceptable", public=comp.hex(),
                      private=bigint(int.from_bytes(own.d, "big")), shared=derive(own, peer.spki).hex()))
    bad = peer.spki[:-len(peer.point)] + off_curve(peer.point)
    tests.append(case("point is not on curve", ["InvalidCurveAttack"], "invalid", public=bad.hex(),
                      private=bigint(int.from_bytes(own.d, "big")), shared=""))
    tests.append(case("public key uses wrong curve: " + other, ["WrongCurve"], "invalid", public=stranger.spki.hex(),
                      private=bigint(int.from_bytes(own.d, "big")), shared=""))
    if small_order is not None:
        weak = peer.spki[:-len(peer.point)] + small_order
        tests.append(case("public key of order 2", ["WeakPublicKey"], "invalid", public=weak.hex(),
                          private=bigint(int.from_bytes(own.d, "big")), shared=""))
    write(name, "ECDH", "ecdh_test_schema_v1.json", ["ECDH on %s, X.509 public keys, made with libcrypto." % vname(curve)],
          ECDH_NOTES, [{"type": "EcdhTest", "source": SOURCE, "curve": vname(curve), "encoding": "asn", "tests": tests}])


def non_residue_x(c):
    """An x of the field for which x^3 + ax + b is not a square."""
    p, a, b = c["p"], c["a"], c["b"]
    x = 5
    while pow((x * x * x + a * x + b) % p, (p - 1) // 2, p) != p - 1:
        x += 1
    return x


def ecdh_point_file(name, curve):
    own, peer = Key(curve), Key(curve)
    c = curve_params(curve)
    flen = (c["p"].bit_length() + 7) // 8
    d = bigint(int.from_bytes(own.d, "big"))
    shared = derive(own, peer.spki).hex()
    comp = point_of(peer.public("named_curve", "compressed"))
    x = peer.point[1:1 + flen]
    tests = [
        case("normal case", ["Normal"], "valid", public=peer.point.hex(), private=d, shared=shared),
        # The suite decompresses points on every field, so it must get this right.
        case("compressed public key", ["CompressedPublic"], "valid", public=comp.hex(), private=d, shared=shared),
        case("compressed public key, other y", ["CompressedPublic"], "valid",
             public=(bytes([comp[0] ^ 1]) + comp[1:]).hex(), private=d, shared=shared),
        case("point is not on curve", ["InvalidCurveAttack"], "invalid", public=off_curve(peer.point).hex(),
             private=d, shared=""),
        case("x-coordinate of no point", ["InvalidCompressedPublic"], "invalid",
             public=(b"\x02" + non_residue_x(c).to_bytes(flen, "big")).hex(), private=d, shared=""),
        case("x-coordinate not below p", ["InvalidCompressedPublic"], "invalid",
             public=(b"\x03" + (int.from_bytes(x, "big") + c["p"]).to_bytes(flen + 1, "big")[1:]).hex()
             if int.from_bytes(x, "big") + c["p"] < 256 ** flen else (b"\x03" + b"\xff" * flen).hex(),
             private=d, shared=""),
        case("empty public key", ["InvalidEncoding"], "invalid", public="", private=d, shared=""),
        case("point at infinity", ["InvalidEncoding"], "invalid", public="00", private=d, shared=""),
        case("truncated point", ["InvalidEncoding"], "invalid", public=peer.point[:-1].hex(), private=d, shared=""),
        case("compressed point with a wrong length", ["InvalidEncoding"], "invalid", public=(comp + b"\x00").hex(),
             private=d, shared=""),
    ]
    write(name, "ECDH", "ecdh_ecpoint_test_schema_v1.json",
          ["ECDH on %s, public keys as encoded points, made with libcrypto." % vname(curve)], ECDH_NOTES,
          [{"type": "EcdhEcpointTest", "source": SOURCE, "curve": vname(curve), "encoding": "ecpoint", "tests": tests}])


def ecdh_pem_file(name, curve, other):
    own, peer, stranger = Key(curve), Key(curve), Key(other)
    c = curve_params(curve)
    shared = derive(own, peer.spki).hex()
    priv = own.pkcs8_pem()
    explicit = peer.public("explicit", "uncompressed")
    b = c["b"].to_bytes((c["p"].bit_length() + 7) // 8, "big")
    assert explicit.count(b) == 1
    tampered = explicit.replace(b, b[:-1] + bytes([b[-1] ^ 1]))
    tests = [
        case("normal case", ["Normal"], "valid", public=pem("PUBLIC KEY", peer.spki), private=priv, shared=shared),
        case("private key in SEC 1 form", ["Normal"], "valid", public=pem("PUBLIC KEY", peer.spki),
             private=own.sec1_pem(), shared=shared),
        case("compressed public key", ["CompressedPublic"], "valid",
             public=pem("PUBLIC KEY", peer.public("named_curve", "compressed")), private=priv, shared=shared),
        # Explicit parameters equal to the named curve give the same domain.
        case("curve given by its parameters", ["UnnamedCurve"], "valid", public=pem("PUBLIC KEY", explicit),
             private=priv, shared=shared),
        case("explicit parameters with b altered", ["ModifiedGroup", "UnnamedCurve"], "invalid",
             public=pem("PUBLIC KEY", tampered), private=priv, shared=""),
        case("public key uses wrong curve: " + other, ["WrongCurve"], "invalid",
             public=pem("PUBLIC KEY", stranger.spki), private=priv, shared=""),
        case("private key on another curve: " + other, ["WrongCurve"], "invalid",
             public=pem("PUBLIC KEY", peer.spki), private=stranger.pkcs8_pem(), shared=""),
        case("point is not on curve", ["InvalidCurveAttack"], "invalid",
             public=pem("PUBLIC KEY", peer.spki[:-len(peer.point)] + off_curve(peer.point)), private=priv, shared=""),
        case("public key is not DUD text", ["InvalidEncoding"], "invalid", public=peer.spki.hex(), private=priv,
             shared=""),
    ]
    write(name, "ECDH", "ecdh_pem_test_schema_v1.json", ["ECDH on %s, keys as DUD texts, made with libcrypto." % vname(curve)],
          ECDH_NOTES, [{"type": "EcdhPemTest", "source": SOURCE, "curve": vname(curve), "encoding": "pem", "tests": tests}])


PRIME_CURVES = ["secp224r1", "secp256r1", "secp384r1", "secp521r1", "secp256k1", "secp224k1", "brainpoolP224r1",
                "brainpoolP256r1", "brainpoolP320r1", "brainpoolP384r1", "brainpoolP512r1", "brainpoolP224t1",
                "brainpoolP256t1", "brainpoolP320t1", "brainpoolP384t1", "brainpoolP512t1", "secp192k1",
                "prime192v1", "secp160k1", "secp160r1", "secp160r2", "brainpoolP160r1", "brainpoolP160t1",
                "brainpoolP192r1", "brainpoolP192t1"]


def ec_curve_file(name):
    def entry(curve, c, comment="", result="valid", flags=()):
        return case(comment, list(flags), result, name=curve, oid=c["oid"],
                    **{k: bigint(c[k]) for k in ("p", "n", "a", "b", "gx", "gy")}, h=c["h"])

    tests = []
    params = {}
    for curve in PRIME_CURVES:
        params[curve] = curve_params(curve)
        tests.append(entry(vname(curve), params[curve]))
    p256 = params["secp256r1"]
    tests.append(entry("secp256r1", dict(p256, b=p256["b"] ^ 1), "b altered", "invalid", ["ModifiedParameter"]))
    tests.append(entry("secp256r1", dict(p256, gy=p256["p"] - p256["gy"]), "generator negated", "invalid",
                       ["ModifiedParameter"]))
    tests.append(entry("secp256r1", dict(p256, h=2), "cofactor 2", "invalid", ["ModifiedParameter"]))
    tests.append(entry("brainpoolP256r1", dict(params["brainpoolP256r1"], oid=params["brainpoolP256t1"]["oid"]),
                       "identifier of another curve", "invalid", ["ModifiedParameter"]))
    # A curve the suite's table lacks: skipped, with the reason.
    frp = {"oid": "1.2.250.1.223.101.256.1",
           "p": 0xf1fd178c0b3ad58f10126de8ce42435b3961adbcabc8ca6de8fcf353d86e9c03,
           "n": 0xf1fd178c0b3ad58f10126de8ce42435b53dc67e140d2bf941ffdd459c6d655e1,
           "a": 0xf1fd178c0b3ad58f10126de8ce42435b3961adbcabc8ca6de8fcf353d86e9c00,
           "b": 0xee353fca5428a9300d4aba754a44c00fdfec0c9ae4b1a1803075ed967b7bb73f,
           "gx": 0xb6b3d4c356c139eb31183d4749d423958c27d2dcaf98b70164c97a2dd98f5cff,
           "gy": 0x6142e0f7c8b204911f9271f0f3ecef8c2701c307e8e4c9e183115a1554062cfb, "h": 1}
    tests.append(entry("FRP256v1", frp))
    write(name, "EcCurveTest", "ec_curve_test_schema.json",
          ["Curve parameters as libcrypto gives them, to check the suite's table of standard domains."],
          {"ModifiedParameter": {"bugType": "MODIFIED_PARAMETER", "description": "One value of the curve was altered."}},
          [{"type": "EcCurveTest", "source": SOURCE, "tests": tests}])


def main():
    ecdsa_file("ecdsa_secp160r1_sha256_test.json", "secp160r1", "SHA-256", False)
    ecdsa_file("ecdsa_secp160r2_sha256_p1363_test.json", "secp160r2", "SHA-256", True)
    ecdsa_file("ecdsa_secp192r1_sha256_p1363_test.json", "prime192v1", "SHA-256", True)
    ecdsa_file("ecdsa_sect163k1_sha256_test.json", "sect163k1", "SHA-256", False)
    ecdsa_file("ecdsa_sect283k1_sha256_test.json", "sect283k1", "SHA-256", False)
    # sect283k1 has b = 1, so (0, 1) is a point of order 2.
    ecdh_asn_file("ecdh_sect283k1_test.json", "sect283k1", "sect283r1",
                  small_order=b"\x04" + bytes(36) + bytes(35) + b"\x01")
    ecdh_asn_file("ecdh_sect571r1_test.json", "sect571r1", "sect571k1")
    ecdh_point_file("ecdh_secp256r1_ecpoint_test.json", "prime256v1")
    ecdh_point_file("ecdh_secp224r1_ecpoint_test.json", "secp224r1")
    ecdh_pem_file("ecdh_secp256r1_pem_test.json", "prime256v1", "secp384r1")
    ec_curve_file("ec_prime_order_curves_test.json")


if __name__ == "__main__":
    main()
