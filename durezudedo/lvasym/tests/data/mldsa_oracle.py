#!/usr/bin/env python3
# Independent ML-DSA for the tests (the cryptography package):
#   pub LEVEL SEEDHEX                     -> public key hex
#   sign LEVEL SEEDHEX MSGHEX [CTXHEX]    -> signature hex
#   verify LEVEL PKHEX MSGHEX SIGHEX [CTXHEX] -> ok | bad
# Exit status 3 when the package has no ML-DSA.
import sys

try:
    from cryptography.hazmat.primitives.asymmetric import mldsa
except Exception as e:  # noqa: BLE001
    print("no ML-DSA in python cryptography: %s" % e)
    sys.exit(3)

KEYS = {"44": (mldsa.MLDSA44PrivateKey, mldsa.MLDSA44PublicKey),
        "65": (mldsa.MLDSA65PrivateKey, mldsa.MLDSA65PublicKey),
        "87": (mldsa.MLDSA87PrivateKey, mldsa.MLDSA87PublicKey)}


def ctx_of(args, i):
    return bytes.fromhex(args[i]) if len(args) > i else None


def main(a):
    prv, pub = KEYS[a[1]]
    if a[0] == "pub":
        print(prv.from_seed_bytes(bytes.fromhex(a[2])).public_key().public_bytes_raw().hex())
    elif a[0] == "sign":
        k = prv.from_seed_bytes(bytes.fromhex(a[2]))
        ctx = ctx_of(a, 4)
        msg = bytes.fromhex(a[3])
        print((k.sign(msg, ctx) if ctx is not None else k.sign(msg)).hex())
    elif a[0] == "verify":
        k = pub.from_public_bytes(bytes.fromhex(a[2]))
        ctx = ctx_of(a, 5)
        try:
            if ctx is not None:
                k.verify(bytes.fromhex(a[4]), bytes.fromhex(a[3]), ctx)
            else:
                k.verify(bytes.fromhex(a[4]), bytes.fromhex(a[3]))
            print("ok")
        except Exception:  # noqa: BLE001
            print("bad")


main(sys.argv[1:])
