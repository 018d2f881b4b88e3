# Builds the CAdES attribute fixtures from the openssl outputs in WORK into
# DATA, and the seed corpora below CORPUS. Called by mkfixtures.sh.
import hashlib
import os
import shutil
import sys

from asn1crypto import cms, core, crl, ocsp, x509

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cadesasn as c  # noqa: E402

work, data, corpus = sys.argv[1:4]


def load(name):
    with open(os.path.join(work, name), 'rb') as f:
        return f.read()


ca = x509.Certificate.load(load('ca.der'))
leaf_der = load('leaf.der')
leaf = x509.Certificate.load(leaf_der)
ca_der = load('ca.der')
crl_der = load('crl.der')
the_crl = crl.CertificateList.load(crl_der)
resp_name = ocsp.OCSPResponse.load(load('ocsp-name.der'))
resp_key = ocsp.OCSPResponse.load(load('ocsp-key.der'))
basic_name = resp_name['response_bytes']['response'].parsed
basic_key = resp_key['response_bytes']['response'].parsed
basic_name_der = basic_name.dump()
basic_key_der = basic_key.dump()


def other(alg, blob):
    h = hashlib.new(alg, blob).digest()
    return c.OtherHash(name='other_hash', value={'hash_algorithm': {'algorithm': alg}, 'hash_value': h})


def sha1(blob):
    return c.OtherHash(name='sha1_hash', value=hashlib.sha1(blob).digest())


def issuer_serial(cert):
    return {'issuer': [x509.GeneralName(name='directory_name', value=cert.issuer)],
            'serial_number': cert.serial_number}


tbs = the_crl['tbs_cert_list']
crl_number = [e for e in tbs['crl_extensions'] if e['extn_id'].native == 'crl_number'][0]['extn_value'].parsed.native
crl_id_utc = c.CrlIdentifier({'crlissuer': tbs['issuer'], 'crl_issued_time': tbs['this_update'],
                              'crl_number': crl_number})
crl_id_gen = c.CrlIdentifier({'crlissuer': tbs['issuer'],
                              'crl_issued_time': x509.Time(name='general_time',
                                                           value=tbs['this_update'].chosen.native)})


def ocsp_id(basic):
    rd = basic['tbs_response_data']
    return {'ocsp_responder_id': rd['responder_id'], 'produced_at': rd['produced_at']}


crlids = {'crls': [{'crl_hash': other('sha256', crl_der), 'crl_identifier': crl_id_utc}]}
ocspids = {'ocsp_responses': [
    {'ocsp_identifier': ocsp_id(basic_name), 'ocsp_rep_hash': sha1(basic_name_der)},
    {'ocsp_identifier': ocsp_id(basic_key), 'ocsp_rep_hash': other('sha512', basic_key_der)}]}

fixtures = {}

fixtures['crlocspref_both'] = c.CrlOcspRef({'crlids': crlids, 'ocspids': ocspids})
fixtures['crlocspref_ocsp_only'] = c.CrlOcspRef({'ocspids': {'ocsp_responses': [
    {'ocsp_identifier': ocsp_id(basic_key)}]}})
fixtures['crlocspref_sha1_gentime'] = c.CrlOcspRef({'crlids': {'crls': [
    {'crl_hash': sha1(crl_der)},
    {'crl_hash': sha1(crl_der), 'crl_identifier': crl_id_gen}]}})
fixtures['crlocspref_empty'] = c.CrlOcspRef.load(b'\x30\x00')
fixtures['revrefs'] = c.CompleteRevocationRefs([c.CrlOcspRef.load(fixtures[n].dump(force=True)) for n in
                                               ('crlocspref_both', 'crlocspref_ocsp_only', 'crlocspref_empty')])

fixtures['certrefs'] = c.CompleteCertificateRefs([
    {'other_cert_hash': sha1(leaf_der), 'issuer_serial': issuer_serial(leaf)},
    {'other_cert_hash': other('sha256', ca_der)}])
fixtures['osc_sha1'] = c.OtherSigningCertificate({'certs': [
    {'other_cert_hash': sha1(leaf_der), 'issuer_serial': issuer_serial(leaf)}]})
fixtures['osc_policies'] = c.OtherSigningCertificate({
    'certs': [{'other_cert_hash': other('sha384', leaf_der), 'issuer_serial': issuer_serial(leaf)},
              {'other_cert_hash': other('sha256', ca_der)}],
    'policies': [{'policy_identifier': '1.3.6.1.4.1.32473.1.1',
                  'policy_qualifiers': [{'policy_qualifier_id': 'certification_practice_statement',
                                         'qualifier': 'http://pki.example/cps'}]},
                 {'policy_identifier': '2.5.29.32.0'}]})

fixtures['revvalues_both'] = c.RevocationValues({'crl_vals': [the_crl], 'ocsp_vals': [basic_name, basic_key]})
fixtures['revvalues_crl'] = c.RevocationValues({'crl_vals': [the_crl]})
fixtures['revvalues_ocsp'] = c.RevocationValues({'ocsp_vals': [basic_name, basic_key]})
fixtures['revvalues_empty'] = c.RevocationValues.load(b'\x30\x00')
# Complete responses in ocspVals: read as their basic responses, so they
# write back as revvalues_both.
fixtures['revvalues_complete'] = c.RevocationValuesComplete({'crl_vals': [the_crl],
                                                             'ocsp_vals': [resp_name, resp_key]})
fixtures['revvalues_complete_nobytes'] = c.RevocationValuesComplete({'ocsp_vals': [
    resp_name, ocsp.OCSPResponse({'response_status': 'try_later'})]})
fixtures['revvalues_complete_notbasic'] = c.RevocationValuesComplete({'ocsp_vals': [ocsp.OCSPResponse({
    'response_status': 'successful',
    'response_bytes': {'response_type': '1.3.6.1.5.5.7.48.1.2', 'response': basic_name_der}})]})

policy_doc = b'signature policy document of the fixtures'
uri = c.SigPolicyQualifierInfo({'sig_policy_qualifier_id': '1.2.840.113549.1.9.16.5.1',
                                'sig_qualifier': core.Any.load(core.IA5String('http://pki.example/policy.der').dump())})
notice = c.SigPolicyQualifierInfo({'sig_policy_qualifier_id': '1.2.840.113549.1.9.16.5.2',
                                   'sig_qualifier': core.Any.load(x509.UserNotice(
                                       {'explicit_text': x509.DisplayText(name='utf8_string',
                                                                          value='Zasady podpisu')}).dump())})
policy_hash = {'hash_algorithm': {'algorithm': 'sha256'}, 'hash_value': hashlib.sha256(policy_doc).digest()}
fixtures['sigpolicy_plain'] = c.SignaturePolicyId({'sig_policy_id': '1.3.6.1.4.1.32473.2.1',
                                                   'sig_policy_hash': policy_hash})
fixtures['sigpolicy_qualifiers'] = c.SignaturePolicyId({'sig_policy_id': '1.3.6.1.4.1.32473.2.1',
                                                        'sig_policy_hash': policy_hash,
                                                        'sig_policy_qualifiers': [uri, notice]})

fixtures['commitment_plain'] = c.CommitmentTypeIndication({'commitment_type_id': '1.2.840.113549.1.9.16.6.1'})
fixtures['commitment_qualifiers'] = c.CommitmentTypeIndication({
    'commitment_type_id': '1.2.840.113549.1.9.16.6.5',
    'commitment_type_qualifier': [
        {'commitment_type_identifier': '1.3.6.1.4.1.32473.3.1',
         'qualifier': core.Any.load(core.UTF8String('zatwierdzam').dump())},
        {'commitment_type_identifier': '1.3.6.1.4.1.32473.3.2', 'qualifier': core.Any.load(core.Null().dump())}]})

fixtures['rc2param'] = c.RC2CBCParameter({'rc2_parameter_version': 58, 'iv': bytes(range(1, 9))})

for name, value in fixtures.items():
    with open(os.path.join(data, name + '.der'), 'wb') as f:
        f.write(value.dump(force=True))

# Seed corpora: each target gets the fixtures of its type.
seeds = {
    'cades_crlocspref': ['crlocspref_both', 'crlocspref_ocsp_only', 'crlocspref_sha1_gentime', 'crlocspref_empty'],
    'cades_revrefs': ['revrefs'],
    'cades_certrefs': ['certrefs'],
    'cades_othersigningcert': ['osc_sha1', 'osc_policies'],
    'cades_revvalues': ['revvalues_both', 'revvalues_crl', 'revvalues_ocsp', 'revvalues_complete',
                        'revvalues_complete_nobytes', 'revvalues_complete_notbasic'],
    'cades_sigpolicyid': ['sigpolicy_plain', 'sigpolicy_qualifiers'],
    'cades_commitmenttype': ['commitment_plain', 'commitment_qualifiers'],
    'cades_rc2param': ['rc2param'],
}
for target, names in seeds.items():
    d = os.path.join(corpus, target)
    os.makedirs(d, exist_ok=True)
    for n in names:
        shutil.copyfile(os.path.join(data, n + '.der'), os.path.join(d, n))

# The signed attributes openssl writes into a CAdES signature, one file each
# (the signed-attribute text target's corpus and the tests' real attributes),
# with the signer's certificate whose digest one of them carries.
shutil.copyfile(os.path.join(work, 'leaf.der'), os.path.join(data, 'leaf.der'))
signer = cms.ContentInfo.load(load('cades.der'))['content']['signer_infos'][0]
attrs_dir = os.path.join(corpus, 'signed_attribute')
os.makedirs(attrs_dir, exist_ok=True)
for attr in signer['signed_attrs']:
    name = 'sigattr_' + attr['type'].dotted.replace('.', '_')
    with open(os.path.join(data, name + '.der'), 'wb') as f:
        f.write(attr.dump())
    shutil.copyfile(os.path.join(data, name + '.der'), os.path.join(attrs_dir, name))
extra_attrs = {
    'policy': cms.CMSAttribute({'type': '1.2.840.113549.1.9.16.2.15',
                                'values': [core.Any.load(fixtures['sigpolicy_qualifiers'].dump())]}),
    'policy_implied': cms.CMSAttribute({'type': '1.2.840.113549.1.9.16.2.15',
                                        'values': [core.Any.load(core.Null().dump())]}),
    'commitment': cms.CMSAttribute({'type': '1.2.840.113549.1.9.16.2.16',
                                    'values': [core.Any.load(fixtures['commitment_qualifiers'].dump())]}),
    'unknown': cms.CMSAttribute({'type': '1.3.6.1.4.1.32473.9.9',
                                 'values': [core.Any.load(b'\x04\x00'), core.Any.load(b'\x04\x02\x01\x02')]}),
}
# Every recognised type once without a value and once with a value of the
# wrong kind.
for t in ('1.2.840.113549.1.9.4', '1.2.840.113549.1.9.3', '1.2.840.113549.1.9.5', '1.2.840.113549.1.9.16.2.16',
          '1.2.840.113549.1.9.16.2.15', '1.2.840.113549.1.9.16.2.12', '1.2.840.113549.1.9.16.2.47',
          '1.2.616.1.113615.20.10.10.10', '1.2.840.113549.1.9.25.4', '1.2.840.113549.1.9.25.3',
          '1.2.840.113549.1.9.10', '1.2.840.113549.1.9.16.2.4'):
    oid = core.ObjectIdentifier(t).dump()
    extra_attrs['novalue_' + t.replace('.', '_')] = core.Any.load(b'\x30' + bytes([len(oid) + 2]) + oid + b'\x31\x00')
    extra_attrs['wrongvalue_' + t.replace('.', '_')] = core.Any.load(
        b'\x30' + bytes([len(oid) + 7]) + oid + b'\x31\x05\x30\x03\x02\x01\x01')
for n, attr in extra_attrs.items():
    with open(os.path.join(attrs_dir, n), 'wb') as f:
        f.write(attr.dump())

# Hostile seeds: the first seed cut short, and bodies the readers refuse.
both = fixtures['crlocspref_both'].dump()
c0 = fixtures['crlocspref_both']['crlids'].dump()
c1 = fixtures['crlocspref_both']['ocspids'].dump()


def tlv(tag, body):
    n = len(body)
    head = bytes([n]) if n < 128 else bytes([0x81, n]) if n < 256 else bytes([0x82, n >> 8, n & 0xFF])
    return bytes([tag]) + head + body


hostile = {
    'cades_crlocspref': {'other_rev': tlv(0x30, c0 + tlv(0xA2, b'\x30\x00')),
                         'four_elements': tlv(0x30, c0 + c1 + c0 + c1),
                         'indefinite': b'\x30\x80' + c0 + b'\x00\x00',
                         'trailing_inside': tlv(0x30, tlv(0xA0, fixtures['crlocspref_both']['crlids'].untag().dump()
                                                          + b'\x05\x00'))},
    'cades_revvalues': {'other_rev': tlv(0x30, fixtures['revvalues_crl']['crl_vals'].dump() + tlv(0xA2, b'\x30\x00'))},
}
for target, names in seeds.items():
    d = os.path.join(corpus, target)
    first = open(os.path.join(data, names[0] + '.der'), 'rb').read()
    with open(os.path.join(d, 'truncated'), 'wb') as f:
        f.write(first[:-1])
    for n, blob in hostile.get(target, {}).items():
        with open(os.path.join(d, n), 'wb') as f:
            f.write(blob)
