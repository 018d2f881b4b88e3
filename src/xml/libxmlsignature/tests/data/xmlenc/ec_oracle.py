"""Independent ECDH-ES peer for the XML Encryption tests.

decrypt KEY.pem ENC.xml OUT    opens the first EncryptedData of ENC.xml whose
                               EncryptedKey carries an ECDH-ES agreement and
                               writes the plaintext octets to OUT
encrypt CERT.pem PLAIN ALGO TYPE ISSUER SERIAL OUT [PRF LENGTH]
                               writes an EncryptedData (ALGO aes128-cbc,
                               aes192-cbc, aes256-cbc or tripledes-cbc; TYPE
                               Element, Content or a MIME type) for CERT;
                               with PRF (sha224, sha256, sha384, sha512) and
                               LENGTH (16, 24, 32 octets) it states them in
                               HKDFParams (KeyLength in bits) and wraps with
                               AES of that length

Key agreement: ECDH on the recipient's curve, HKDF over Z without salt or info,
AES key wrap. Without HKDFParams: HMAC-SHA-256, 32 octets, AES-256 key wrap;
on decryption the PRF, KeyLength (a number of bits) and wrap algorithm the
document states are used. The XML is read and written as text.
"""
import base64
import os
import re
import sys

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
from cryptography.hazmat.primitives.kdf.hkdf import HKDF
from cryptography.hazmat.primitives.keywrap import aes_key_unwrap, aes_key_wrap

ENC = "http://www.w3.org/2001/04/xmlenc#"
CIPHERS = {"aes128-cbc": (16, 16), "aes192-cbc": (24, 16), "aes256-cbc": (32, 16), "tripledes-cbc": (24, 8)}
MORE = "http://www.w3.org/2021/04/xmldsig-more#"
HMAC = "http://www.w3.org/2001/04/xmldsig-more#hmac-"
PRFS = {"sha224": hashes.SHA224(), "sha256": hashes.SHA256(), "sha384": hashes.SHA384(), "sha512": hashes.SHA512()}
CURVES = {"1.2.840.10045.3.1.7": ec.SECP256R1(), "1.3.132.0.34": ec.SECP384R1(), "1.3.132.0.35": ec.SECP521R1()}


def kek_of(private, peer, prf="sha256", length=32):
    z = private.exchange(ec.ECDH(), peer)
    return HKDF(algorithm=PRFS[prf], length=length, salt=None, info=b"").derive(z)


def cipher_of(name, key, iv):
    if name == "tripledes-cbc":
        return Cipher(algorithms.TripleDES(key), modes.CBC(iv))
    return Cipher(algorithms.AES(key), modes.CBC(iv))


def text_of(xml, local):
    m = re.search(r"<(?:\w+:)?" + local + r"\b[^>]*>([^<]*)</(?:\w+:)?" + local + ">", xml)
    return m.group(1) if m else None


def decrypt(key_file, enc_file, out_file):
    private = serialization.load_pem_private_key(open(key_file, "rb").read(), None)
    xml = open(enc_file, encoding="utf-8").read()
    algo = re.search(r'EncryptionMethod Algorithm="' + re.escape(ENC) + r'([a-z0-9-]+)"', xml).group(1)
    point = base64.b64decode(text_of(xml, "PublicKey"))
    peer = ec.EllipticCurvePublicKey.from_encoded_point(private.curve, point)
    key_part = xml[xml.index("EncryptedKey"):]
    wrapped = base64.b64decode(text_of(key_part[key_part.index("CipherData"):], "CipherValue"))
    prf = re.search(r'PRF\b[^>]*Algorithm="' + re.escape(HMAC) + r'(sha\d+)"', key_part)
    length = text_of(key_part, "KeyLength")
    wrap = re.search(r'EncryptionMethod Algorithm="' + re.escape(ENC) + r'kw-aes(\d+)"', key_part)
    bits = int(length) if length is not None else 256
    if wrap is None or int(wrap.group(1)) != bits:
        raise SystemExit("KeyLength does not fit the key wrap")
    length = bits // 8
    cek = aes_key_unwrap(kek_of(private, peer, prf.group(1) if prf else "sha256", length), wrapped)
    body = xml[xml.rindex("CipherData", 0, xml.rindex("CipherValue")) :]
    data = base64.b64decode("".join(text_of(body, "CipherValue").split()))
    block = CIPHERS[algo][1]
    dec = cipher_of(algo, cek, data[:block]).decryptor()
    plain = dec.update(data[block:]) + dec.finalize()
    pad = plain[-1]
    if pad < 1 or pad > block:
        raise SystemExit("bad padding")
    open(out_file, "wb").write(plain[:-pad])


def encrypt(cert_file, plain_file, algo, kind, issuer, serial, out_file, prf=None, length="32"):
    cert = x509.load_pem_x509_certificate(open(cert_file, "rb").read())
    recipient = cert.public_key()
    key_len, block = CIPHERS[algo]
    cek = os.urandom(key_len)
    iv = os.urandom(block)
    plain = open(plain_file, "rb").read()
    pad = block - len(plain) % block
    # Arbitrary padding octets; only the last names the length.
    padded = plain + os.urandom(pad - 1) + bytes([pad])
    enc = cipher_of(algo, cek, iv).encryptor()
    body = iv + enc.update(padded) + enc.finalize()
    eph = ec.generate_private_key(recipient.curve)
    length = int(length)
    wrapped = aes_key_wrap(kek_of(eph, recipient, prf or "sha256", length), cek)
    params = ""
    if prf is not None:
        params = (
            '<m:HKDFParams xmlns:m="%s"><m:PRF Algorithm="%s%s"/><m:KeyLength>%d</m:KeyLength></m:HKDFParams>'
            % (MORE, HMAC, prf, 8 * length)
        )
    point = eph.public_key().public_bytes(serialization.Encoding.X962, serialization.PublicFormat.UncompressedPoint)
    oid = {v.name: k for k, v in CURVES.items()}[recipient.curve.name]
    attr = 'Type="%s%s"' % (ENC, kind) if kind in ("Element", "Content") else 'MimeType="%s"' % kind
    xml = (
        '<e:EncryptedData xmlns:e="%s" %s><e:EncryptionMethod Algorithm="%s%s"/>'
        '<d:KeyInfo xmlns:d="http://www.w3.org/2000/09/xmldsig#"><e:EncryptedKey>'
        '<e:EncryptionMethod Algorithm="%skw-aes%d"/><d:KeyInfo>'
        "<d:X509Data><d:X509IssuerSerial><d:X509IssuerName>%s</d:X509IssuerName>"
        "<d:X509SerialNumber>%s</d:X509SerialNumber></d:X509IssuerSerial></d:X509Data>"
        '<e:AgreementMethod Algorithm="http://www.w3.org/2009/xmlenc11#ECDH-ES">'
        '<k:KeyDerivationMethod xmlns:k="http://www.w3.org/2009/xmlenc11#" '
        'Algorithm="http://www.w3.org/2021/04/xmldsig-more#hkdf">%s</k:KeyDerivationMethod>'
        '<e:OriginatorKeyInfo><d:KeyValue><g:ECKeyValue xmlns:g="http://www.w3.org/2009/xmldsig11#">'
        '<g:NamedCurve URI="urn:oid:%s"/><g:PublicKey>%s</g:PublicKey></g:ECKeyValue></d:KeyValue>'
        "</e:OriginatorKeyInfo></e:AgreementMethod></d:KeyInfo>"
        "<e:CipherData><e:CipherValue>%s</e:CipherValue></e:CipherData></e:EncryptedKey></d:KeyInfo>"
        "<e:CipherData><e:CipherValue>%s</e:CipherValue></e:CipherData></e:EncryptedData>"
    ) % (ENC, attr, ENC, algo, ENC, 8 * length, issuer, serial, params, oid, base64.b64encode(point).decode(),
         base64.b64encode(wrapped).decode(), base64.b64encode(body).decode())
    open(out_file, "w", encoding="utf-8").write(xml)


if __name__ == "__main__":
    if sys.argv[1] == "decrypt":
        decrypt(*sys.argv[2:5])
    else:
        encrypt(*sys.argv[2:11])
