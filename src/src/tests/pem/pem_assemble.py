#!/usr/bin/python3
"""Assembles RFC 1421 messages from openssl output for the analyser tests.

Usage: pem_assemble.py OUTDIR
Writes OUTDIR/<name>.pem for the messages mic, enc and bin, and
OUTDIR/expect.txt with one "<name> <field> <value>" line per expected field
(byte values in upper-case hexadecimal).
"""
import base64
import hashlib
import os
import subprocess
import sys

OUT = sys.argv[1]


def run(*args):
    subprocess.run(args, check=True, cwd=OUT, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)


def path(name):
    return os.path.join(OUT, name)


def read(name):
    with open(path(name), 'rb') as f:
        return f.read()


def write(name, data):
    with open(path(name), 'wb') as f:
        f.write(data)


def tlv(data, off):
    """(tag, value start, value end) of the DER element at off."""
    tag, n = data[off], data[off + 1]
    off += 2
    if n & 0x80:
        k = n & 0x7F
        n = int.from_bytes(data[off:off + k], 'big')
        off += k
    return tag, off, off + n


def issuer_and_serial(cert):
    _, tbs, _ = tlv(cert, 0)
    _, at, _ = tlv(cert, tbs)
    tag, _, end = tlv(cert, at)
    if tag == 0xA0:
        at = end
    _, s, end = tlv(cert, at)          # serialNumber
    serial = cert[s:end]
    _, _, at = tlv(cert, end)          # signature
    _, _, end = tlv(cert, at)          # issuer
    return cert[at:end], serial


def value(data):
    """A header Base64 value: CR LF and a blank before every 64 characters."""
    t = base64.b64encode(data).decode()
    return ''.join('\r\n ' + t[i:i + 64] for i in range(0, len(t), 64))


def body64(data):
    t = base64.b64encode(data).decode()
    return '\r\n'.join(t[i:i + 64] for i in range(0, len(t), 64))


def make_party(name, serial_hex):
    run('openssl', 'genpkey', '-algorithm', 'RSA', '-pkeyopt', 'rsa_keygen_bits:2048', '-out', name + '.key')
    run('openssl', 'req', '-x509', '-new', '-key', name + '.key', '-subj', '/CN=' + name + '/O=Assembled',
        '-days', '30', '-set_serial', '0x' + serial_hex, '-outform', 'DER', '-out', name + '.der')
    run('openssl', 'x509', '-inform', 'DER', '-in', name + '.der', '-out', name + '.crt')
    return read(name + '.der')


def sign(key, content, digest):
    write('digest.bin', hashlib.new(digest, content).digest())
    run('openssl', 'pkeyutl', '-sign', '-inkey', key, '-pkeyopt', 'digest:' + digest, '-in', 'digest.bin',
        '-out', 'sig.bin')
    return read('sig.bin')


def wrap(cert, key):
    write('sk.bin', key)
    run('openssl', 'pkeyutl', '-encrypt', '-certin', '-inkey', cert, '-in', 'sk.bin', '-out', 'wk.bin')
    return read('wk.bin')


def encrypt(cipher, key, iv, content):
    write('plain.bin', content)
    run('openssl', 'enc', '-e', '-' + cipher, '-K', key.hex(), '-iv', iv.hex(), '-in', 'plain.bin', '-out', 'ct.bin')
    return read('ct.bin')


BEGIN = '-----BEGIN PRIVACY-ENHANCED MESSAGE-----\r\n'
END = '\r\n-----END PRIVACY-ENHANCED MESSAGE-----\r\n'

# Serials of 16 octets, 20 octets, and 8 octets with the top bit set.
orig = make_party('orig', '7F' + '11' * 15)
rec1 = make_party('rec1', '6E' + '22' * 19)
rec2 = make_party('rec2', 'F1' + '33' * 7)
content = bytes((i * 7 + 3) & 0xFF for i in range(1000))
expect = []


def emit(name, header, body, fields):
    text = (BEGIN + header + '\r\n').encode('latin-1')
    start = len(text)
    msg = text + body + END.encode()
    write(name + '.pem', msg)
    fields['bodystart'] = str(start)
    for k, v in fields.items():
        expect.append('%s %s %s' % (name, k, v))


def originator_cert(cert):
    return 'Originator-Certificate:' + value(cert) + '\r\n'


def originator_id(cert):
    issuer, serial = issuer_and_serial(cert)
    return 'Originator-ID-Asymmetric:' + value(issuer) + '\r\n ,' + str(int.from_bytes(serial, 'big')) + '\r\n'


def recipient(cert, crt, key):
    issuer, serial = issuer_and_serial(cert)
    wrapped = wrap(crt, key)
    text = ('Recipient-ID-Asymmetric:' + value(issuer) + '\r\n ,' + str(int.from_bytes(serial, 'big')) + '\r\n'
            'Key-Info: RSA,' + value(wrapped) + '\r\n')
    return text, wrapped


orig_issuer, orig_serial = issuer_and_serial(orig)
common = {'signer_serial': orig_serial.hex().upper(), 'signer_issuer': orig_issuer.hex().upper()}

# MIC-ONLY, originator by certificate, RSA-SHA256.
sig = sign('orig.key', content, 'sha256')
b = body64(content)
emit('mic', 'Proc-Type: 4,MIC-ONLY\r\nContent-Domain: RFC822\r\n' + originator_cert(orig) +
     'MIC-Info: RSA-SHA256,RSA,' + value(sig) + '\r\n', b.encode(),
     dict(common, proctype='77', signature=sig.hex().upper(), certs='1', recipients='0', bodylength=str(len(b))))

# ENCRYPTED (Base64 body), AES-256-CBC, two recipients.
key, iv = os.urandom(32), os.urandom(16)
ct = encrypt('aes-256-cbc', key, iv, content)
sig = sign('orig.key', content, 'sha1')
r1, w1 = recipient(rec1, 'rec1.crt', key)
r2, w2 = recipient(rec2, 'rec2.crt', key)
b = body64(ct)
emit('enc', 'Proc-Type: 4,ENCRYPTED\r\nContent-Domain: RFC822\r\nDEK-Info: RIJNDAEL-256-CBC,\r\n' +
     iv.hex().upper() + '\r\n' + originator_cert(orig) + 'MIC-Info: RSA-SHA1,RSA,' + value(sig) + '\r\n' + r1 + r2,
     b.encode(),
     dict(common, proctype='69', cipher='2.16.840.1.101.3.4.1.42', iv=iv.hex().upper(), signature=sig.hex().upper(),
          certs='1', recipients='2', rec0_key=w1.hex().upper(), rec1_key=w2.hex().upper(),
          rec0_serial=issuer_and_serial(rec1)[1].hex().upper(), rec1_serial=issuer_and_serial(rec2)[1].hex().upper(),
          rec1_issuer=issuer_and_serial(rec2)[0].hex().upper(), bodylength=str(len(b))))

# ENCRYPTED with a binary body, triple DES, originator by issuer and serial.
key, iv = os.urandom(24), os.urandom(8)
ct = encrypt('des-ede3-cbc', key, iv, content)
sig = sign('orig.key', content, 'sha512')
r2, w2 = recipient(rec2, 'rec2.crt', key)
emit('bin', 'Proc-Type: 4,ENCRYPTED,%d\r\nContent-Domain: RFC822\r\nDEK-Info: DES3-EDE-CBC,\r\n' % len(ct) +
     iv.hex().upper() + '\r\n' + originator_id(orig) + 'MIC-Info: RSA-SHA512,RSA,' + value(sig) + '\r\n' + r2, ct,
     dict(common, proctype='83', cipher='1.2.840.113549.3.7', iv=iv.hex().upper(), signature=sig.hex().upper(),
          certs='0', recipients='1', rec0_key=w2.hex().upper(), rec0_serial=issuer_and_serial(rec2)[1].hex().upper(),
          bodylength=str(len(ct)), body=ct.hex().upper()))

write('expect.txt', ('\n'.join(expect) + '\n').encode())
