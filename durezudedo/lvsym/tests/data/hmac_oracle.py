# HMAC through Python's hmac module over hashlib, for the HMAC tests.
# Reads lines "HASHNAME KEYHEX MSGHEX" (hashlib names such as sha3_256; "-" for
# an empty value) from the file given and prints one hexadecimal tag a line.
import hashlib
import hmac
import sys


def unhex(s):
    return b"" if s == "-" else bytes.fromhex(s)


with open(sys.argv[1]) as cases:
    for line in cases:
        name, key, msg = line.split()
        print(hmac.new(unhex(key), unhex(msg), getattr(hashlib, name)).hexdigest())
