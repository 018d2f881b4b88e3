#!/usr/bin/python3
"""Prints, for every multipart/signed message named on the command line,
"<file> <digest algorithm> <hex digest> <hex SHA-256>": the digest of the
signed part as Python's email package cuts it (first part of the multipart,
its lines in canonical CR LF form) under the digest algorithm of the
signature's first signer, and the SHA-256 of the decoded signature part."""
import email
import email.policy
import hashlib
import sys

from asn1crypto import cms

for path in sys.argv[1:]:
    with open(path, "rb") as f:
        message = email.message_from_binary_file(f, policy=email.policy.compat32)
    signed, signature = message.get_payload()
    der = signature.get_payload(decode=True)
    info = cms.ContentInfo.load(der)
    algorithm = info["content"]["signer_infos"][0]["digest_algorithm"]["algorithm"].native
    canonical = signed.as_bytes().replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")
    print(path, algorithm, hashlib.new(algorithm, canonical).hexdigest(), hashlib.sha256(der).hexdigest())
