#!/usr/bin/python3
"""Makes the hand-made HMAC-SHA3-224/256/384/512 vector files of this folder
(mac_test_schema_v1) with Python's hmac module over hashlib: keys and messages
of lengths around each sponge rate (the HMAC block), full and half-length tags,
and changed tags that must fail. The inputs come from a fixed seed, so a run
gives the same files. Usage: make_vectors_hmac_sha3.py [OUTDIR]"""

import hashlib
import hmac
import json
import os
import random
import sys

OUT = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
SOURCE = {"name": "suite-handmade", "version": "1"}
NOTES = {
    "Pseudorandom": {"bugType": "FUNCTIONALITY", "description": "Random inputs."},
    "RateBoundary": {"bugType": "EDGE_CASE",
                     "description": "A key or message length next to the sponge rate, the HMAC block."},
    "LongKey": {"bugType": "FUNCTIONALITY", "description": "A key longer than the rate: hashed first."},
    "ModifiedTag": {"bugType": "AUTH_BYPASS", "description": "The tag was changed."},
}


def flip(b, bit):
    b = bytearray(b)
    b[bit // 8] ^= 0x80 >> (bit % 8)
    return bytes(b)


def make(bits, rng):
    name = "sha3_%d" % bits
    rate = hashlib.new(name).block_size
    tcid = 1
    groups = []
    key_lengths = [0, bits // 8, rate - 1, rate, rate + 1, 2 * rate + 3]
    for tag_bits in (bits, bits // 2):
        n = tag_bits // 8
        for klen in key_lengths:
            key = rng.randbytes(klen)
            tests = []

            def add(result, comment, flags, msg, tag):
                nonlocal tcid
                tests.append({"tcId": tcid, "comment": comment, "key": key.hex(), "msg": msg.hex(),
                              "tag": tag.hex(), "result": result, "flags": flags})
                tcid += 1

            near = ["RateBoundary"] if klen in (rate - 1, rate, rate + 1) else []
            if klen > rate:
                near = ["LongKey"]
            for mlen in (0, rate - 1, rate, rate + 1):
                msg = rng.randbytes(mlen)
                tag = hmac.new(key, msg, getattr(hashlib, name)).digest()[:n]
                flags = near + (["RateBoundary"] if mlen in (rate - 1, rate + 1) and not near else [])
                add("valid", "key of %d octets, message of %d" % (klen, mlen), flags or ["Pseudorandom"], msg, tag)
            msg = rng.randbytes(40)
            tag = hmac.new(key, msg, getattr(hashlib, name)).digest()[:n]
            add("invalid", "flipped bit 0 in tag", ["ModifiedTag"], msg, flip(tag, 0))
            add("invalid", "flipped last bit in tag", ["ModifiedTag"], msg, flip(tag, tag_bits - 1))
            add("invalid", "tag of another message", ["ModifiedTag"], msg[1:], tag)
            groups.append({"type": "MacTest", "source": SOURCE, "keySize": 8 * klen, "tagSize": tag_bits,
                           "tests": tests})
    doc = {"algorithm": "HMACSHA3-%d" % bits,
           "header": ["HMAC-SHA3-%d with full and truncated tags, keys and messages around the rate of %d "
                      "octets, made with Python's hmac over hashlib." % (bits, rate)],
           "notes": NOTES, "numberOfTests": tcid - 1, "schema": "mac_test_schema_v1.json", "testGroups": groups}
    with open(os.path.join(OUT, "hmac_sha3_%d_test.json" % bits), "w") as f:
        json.dump(doc, f, indent=2)
        f.write("\n")


def main():
    rng = random.Random(198)
    for bits in (224, 256, 384, 512):
        make(bits, rng)


if __name__ == "__main__":
    main()
