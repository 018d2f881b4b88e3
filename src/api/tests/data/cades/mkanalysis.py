# Adds the unsigned attributes of the T, C, X-L and A forms (and a
# counter-signature) to the CAdES-BES signature in WORK and writes the
# signatures into OUT. The encodings are assembled here octet by octet, so the
# archive time stamps cover exactly the input this script computes. Called by
# mkanalysis.sh.
import hashlib
import os
import subprocess
import sys

from asn1crypto import cms, ocsp, x509
from asn1crypto import crl as crlmod

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__))))
import cadesasn as c  # noqa: E402

work, out = sys.argv[1:3]


def load(name):
    with open(os.path.join(work, name), 'rb') as f:
        return f.read()


def save(name, blob):
    with open(os.path.join(out, name), 'wb') as f:
        f.write(blob)


def length(n):
    if n < 0x80:
        return bytes([n])
    b = n.to_bytes((n.bit_length() + 7) // 8, 'big')
    return bytes([0x80 | len(b)]) + b


def tlv(tag, body):
    return bytes([tag]) + length(len(body)) + body


def oid(dotted):
    return x509.ObjectIdentifier(dotted).dump()


def attribute(dotted, value):
    return tlv(0x30, oid(dotted) + tlv(0x31, value))


def der_set(elements):
    return b''.join(sorted(elements))


def run(*args, when=None):
    cmd = (['faketime', when] if when else []) + list(args)
    subprocess.run(cmd, cwd=work, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def time_stamp(digest, when):
    run('openssl', 'ts', '-query', '-digest', digest.hex(), '-sha256', '-cert', '-no_nonce', '-out', 'q.tsq')
    run('openssl', 'ts', '-reply', '-config', 'ca.cnf', '-queryfile', 'q.tsq', '-token_out', '-out', 'tok.der',
        when=when)
    return load('tok.der')


bes = cms.ContentInfo.load(load('bes.der'))
sd = bes['content']
si = sd['signer_infos'][0]
fields = [si[n].dump() for n in ('version', 'sid', 'digest_algorithm', 'signed_attrs', 'signature_algorithm',
                                 'signature')]
signature = si['signature'].native


def signed_data(unsigned):
    # The SignedData of the BES signature with `unsigned` as the signer's
    # unsigned attributes (a list of attribute encodings, written in DER order).
    body = b''.join(fields)
    if unsigned:
        body += tlv(0xA1, der_set(unsigned))
    signer = tlv(0x30, body)
    parts = [sd[n].dump() for n in ('version', 'digest_algorithms', 'encap_content_info', 'certificates')]
    inner = tlv(0x30, b''.join(parts) + tlv(0x31, signer))
    return tlv(0x30, oid('1.2.840.113549.1.7.2') + tlv(0xA0, inner))


def archive_imprint(unsigned):
    # The first variant of the archive input: the encapsulated content
    # information, the certificates, every field of the signer and its
    # unsigned attributes as a whole, in DER order.
    data = sd['encap_content_info'].dump() + sd['certificates'].dump() + b''.join(fields)
    data += tlv(0xA1, der_set(unsigned))
    return hashlib.sha256(data).digest()


ca_der, ocsp_cert_der, crl_der = load('ca.der'), load('ocsp.der'), load('crl.der')
ca, ocsp_cert = x509.Certificate.load(ca_der), x509.Certificate.load(ocsp_cert_der)
basic = ocsp.OCSPResponse.load(load('ocspresp.der'))['response_bytes']['response'].parsed
basic_der = basic.dump()
the_crl = crlmod.CertificateList.load(crl_der)
tbs = the_crl['tbs_cert_list']


def other(blob):
    h = hashlib.sha256(blob).digest()
    return c.OtherHash(name='other_hash', value={'hash_algorithm': {'algorithm': 'sha256'}, 'hash_value': h})


def issuer_serial(cert):
    return {'issuer': [x509.GeneralName(name='directory_name', value=cert.issuer)],
            'serial_number': cert.serial_number}


cert_refs = c.CompleteCertificateRefs([
    {'other_cert_hash': other(ca_der), 'issuer_serial': issuer_serial(ca)},
    {'other_cert_hash': c.OtherHash(name='sha1_hash', value=hashlib.sha1(ocsp_cert_der).digest())}])
rd = basic['tbs_response_data']
rev_refs = c.CompleteRevocationRefs([{
    'crlids': {'crls': [{'crl_hash': other(crl_der),
                         'crl_identifier': {'crlissuer': tbs['issuer'], 'crl_issued_time': tbs['this_update']}}]},
    'ocspids': {'ocsp_responses': [{'ocsp_identifier': {'ocsp_responder_id': rd['responder_id'],
                                                        'produced_at': rd['produced_at']},
                                    'ocsp_rep_hash': other(basic_der)}]}}])
cert_values = tlv(0x30, ca_der + ocsp_cert_der)
rev_values = tlv(0x30, tlv(0xA0, tlv(0x30, crl_der)) + tlv(0xA1, tlv(0x30, basic_der)))

ts = attribute('1.2.840.113549.1.9.16.2.14', time_stamp(hashlib.sha256(signature).digest(), '2025-01-01 10:00:00'))
refs = [attribute('1.2.840.113549.1.9.16.2.21', cert_refs.dump()),
        attribute('1.2.840.113549.1.9.16.2.22', rev_refs.dump())]
values = [attribute('1.2.840.113549.1.9.16.2.23', cert_values),
          attribute('1.2.840.113549.1.9.16.2.24', rev_values)]
long_form = [ts] + refs + values
ats1 = attribute('1.2.840.113549.1.9.16.2.48', time_stamp(archive_imprint(long_form), '2025-01-02 10:00:00'))
ats2 = attribute('1.2.840.113549.1.9.16.2.27', time_stamp(archive_imprint(long_form + [ats1]), '2025-01-03 10:00:00'))

with open(os.path.join(work, 'sigvalue.bin'), 'wb') as f:
    f.write(signature)
run('openssl', 'cms', '-sign', '-noattr', '-binary', '-in', 'sigvalue.bin', '-signer', 'leaf.pem', '-inkey',
    'leaf.key', '-md', 'sha256', '-outform', 'DER', '-out', 'counter.der')
counter_signer = cms.ContentInfo.load(load('counter.der'))['content']['signer_infos'][0].dump()
counter = attribute('1.2.840.113549.1.9.6', counter_signer)

save('bes.der', load('bes.der'))
save('t.der', signed_data([ts]))
save('c.der', signed_data([ts] + refs))
save('xl.der', signed_data(long_form))
save('a.der', signed_data(long_form + [ats1]))
save('a2.der', signed_data(long_form + [ats1, ats2]))
save('counter.der', signed_data([counter, ts]))
save('content.txt', load('content.txt'))
