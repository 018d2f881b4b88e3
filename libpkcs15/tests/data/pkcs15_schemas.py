"""Independent DER coder for the PKCS#15 records the card layer reads and
writes: schemas written from the PKCS#15 v1.1 and ISO/IEC 7816-15 modules.

  pkcs15_schemas.py gen          one "KIND HEX" line per generated value
  pkcs15_schemas.py dec KIND HEX one line of the decoded fields per value
"""
import sys

from asn1crypto import core, keys, x509


class Path(core.Sequence):
    _fields = [
        ('path', core.OctetString),
        ('index', core.Integer, {'optional': True}),
        ('length', core.Integer, {'implicit': 0, 'optional': True}),
    ]


class CommonObjectAttributes(core.Sequence):
    _fields = [
        ('label', core.UTF8String, {'optional': True}),
        ('flags', core.BitString, {'optional': True}),
        ('auth_id', core.OctetString, {'optional': True}),
    ]


class CommonKeyAttributes(core.Sequence):
    _fields = [
        ('id', core.OctetString),
        ('usage', core.BitString),
        ('native', core.Boolean, {'optional': True}),
        ('access_flags', core.BitString, {'optional': True}),
        ('key_reference', core.Integer, {'optional': True}),
    ]


class CredentialIdentifier(core.Sequence):
    _fields = [('id_type', core.Integer), ('id_value', core.Any)]


class CredentialIdentifiers(core.SequenceOf):
    _child_spec = CredentialIdentifier


class CommonPrivateKeyAttributes(core.Sequence):
    _fields = [
        ('subject_name', x509.Name, {'optional': True}),
        ('key_identifiers', CredentialIdentifiers, {'implicit': 0, 'optional': True}),
    ]


class RSAPrivateKeyObject(core.Sequence):
    _fields = [(n, core.Integer, {'implicit': i, 'optional': True}) for i, n in enumerate(
        ['modulus', 'public_exponent', 'private_exponent', 'prime1', 'prime2', 'exponent1', 'exponent2',
         'coefficient'])]


class Operations(core.BitString):
    _map = {0: 'compute_checksum', 1: 'compute_signature', 2: 'verify_checksum', 3: 'verify_signature',
            4: 'encipher', 5: 'decipher', 6: 'hash', 7: 'generate_key'}


def object_value(direct_spec, direct_tagging):
    class ObjectValue(core.Choice):
        _alternatives = [
            ('indirect', Path),
            ('direct', direct_spec, direct_tagging),
            ('indirect_protected', Path, {'implicit': 1}),
        ]
    return ObjectValue


def key_info(params_spec):
    class ParamsAndOps(core.Sequence):
        _fields = [('parameters', params_spec), ('supported_operations', Operations, {'optional': True})]

    class KeyInfo(core.Choice):
        _alternatives = [('reference', core.Integer), ('params_and_ops', ParamsAndOps)]
    return KeyInfo


class PrivateRSAKeyAttributes(core.Sequence):
    _fields = [
        ('value', object_value(RSAPrivateKeyObject, {'implicit': 0})),
        ('modulus_length', core.Integer),
        ('key_info', key_info(core.Null), {'optional': True}),
    ]


class PrivateECKeyAttributes(core.Sequence):
    _fields = [
        ('value', object_value(core.Integer, {'implicit': 0})),
        ('key_info', key_info(keys.ECDomainParameters), {'optional': True}),
    ]


class PrivateX942KeyAttributes(core.Sequence):
    _fields = [
        ('value', object_value(core.Integer, {'implicit': 0})),
        ('key_info', key_info(keys.DomainParameters), {'optional': True}),
    ]


def pkcs15_object(type_spec):
    class Pkcs15Object(core.Sequence):
        _fields = [
            ('common_object_attributes', CommonObjectAttributes),
            ('class_attributes', CommonKeyAttributes),
            ('sub_class_attributes', CommonPrivateKeyAttributes, {'explicit': 0, 'optional': True}),
            ('type_attributes', type_spec, {'explicit': 1}),
        ]
    return Pkcs15Object


class PrivateKeyType(core.Choice):
    _alternatives = [
        ('private_rsa_key', pkcs15_object(PrivateRSAKeyAttributes)),
        ('private_ec_key', pkcs15_object(PrivateECKeyAttributes), {'implicit': 0}),
        ('private_dh_key', pkcs15_object(PrivateX942KeyAttributes), {'implicit': 1}),
        ('private_dsa_key', pkcs15_object(PrivateX942KeyAttributes), {'implicit': 2}),
        ('private_kea_key', pkcs15_object(PrivateX942KeyAttributes), {'implicit': 3}),
    ]


class DDO(core.Sequence):
    _fields = [
        ('oid', core.ObjectIdentifier, {'optional': True}),
        ('odf_path', Path, {'optional': True}),
        ('token_info_path', Path, {'implicit': 0, 'optional': True}),
        ('unused_path', Path, {'implicit': 1, 'optional': True}),
        ('aid', core.OctetString, {'implicit': ('application', 15), 'optional': True}),
    ]


class DIRRecord(core.Sequence):
    class_ = 1
    tag = 1
    _fields = [
        ('aid', core.OctetString, {'implicit': ('application', 15)}),
        ('label', core.UTF8String, {'implicit': ('application', 16), 'optional': True}),
        ('path', core.OctetString, {'implicit': ('application', 17), 'optional': True}),
        ('ddo', DDO, {'implicit': ('application', 19), 'optional': True}),
    ]


class CommonDataObjectAttributes(core.Sequence):
    _fields = [
        ('application_name', core.UTF8String, {'optional': True}),
        ('application_oid', core.ObjectIdentifier, {'optional': True}),
        ('id', core.OctetString, {'optional': True}),
    ]


class DataObject(core.Sequence):
    _fields = [
        ('common_object_attributes', CommonObjectAttributes),
        ('class_attributes', CommonDataObjectAttributes),
        ('type_attributes', object_value(core.OctetString, {'implicit': 0}), {'explicit': 1}),
    ]


class AlgorithmInfo(core.Sequence):
    _fields = [
        ('reference', core.Integer),
        ('algorithm', core.Integer),
        ('parameters', core.Any),
        ('supported_operations', Operations),
        ('alg_id', core.ObjectIdentifier, {'optional': True}),
        ('alg_ref', core.Integer, {'optional': True}),
    ]


KINDS = {'prkey': PrivateKeyType, 'dir': DIRRecord, 'data': DataObject, 'alg': AlgorithmInfo}

PKCS15_AID = bytes.fromhex('A000000063504B43532D3135')


def head(label=None, key_ref=None):
    coa = CommonObjectAttributes({'label': label}) if label else CommonObjectAttributes.load(b'\x30\x00')
    cka = {'id': b'\x45', 'usage': (1, 0, 1)}
    if key_ref is not None:
        cka['key_reference'] = key_ref
    return {'common_object_attributes': coa, 'class_attributes': CommonKeyAttributes(cka)}


def gen():
    path = Path({'path': bytes.fromhex('3F0050154B01'), 'index': 0, 'length': 256})
    p256 = keys.ECDomainParameters(name='named', value='1.2.840.10045.3.1.7')
    x942 = keys.DomainParameters({'p': 0x17, 'g': 5, 'q': 0x10B})
    values = []
    rsa = dict(head('Podpis', 2))
    rsa['type_attributes'] = PrivateRSAKeyAttributes({
        'value': {'indirect': path}, 'modulus_length': 2048,
        'key_info': {'params_and_ops': {'parameters': core.Null(), 'supported_operations': {'compute_signature'}}}})
    rsa['sub_class_attributes'] = CommonPrivateKeyAttributes({
        'subject_name': x509.Name.build({'common_name': 'Jan Kowalski', 'country_name': 'PL'})})
    values.append(('prkey', PrivateKeyType(name='private_rsa_key', value=rsa)))
    rsa_direct = dict(head())
    rsa_direct['type_attributes'] = PrivateRSAKeyAttributes({
        'value': {'direct': {'modulus': 0xC0FFEE, 'public_exponent': 65537}}, 'modulus_length': 0})
    values.append(('prkey', PrivateKeyType(name='private_rsa_key', value=rsa_direct)))
    ec = dict(head(key_ref=1))
    ec['type_attributes'] = PrivateECKeyAttributes({
        'value': {'indirect_protected': path},
        'key_info': {'params_and_ops': {'parameters': p256, 'supported_operations': {'compute_signature', 'decipher'}}}})
    values.append(('prkey', PrivateKeyType(name='private_ec_key', value=ec)))
    dsa = dict(head())
    dsa['type_attributes'] = PrivateX942KeyAttributes({
        'value': {'direct': 0x0102030405}, 'key_info': {'params_and_ops': {'parameters': x942}}})
    values.append(('prkey', PrivateKeyType(name='private_dsa_key', value=dsa)))
    kea = dict(head())
    kea['type_attributes'] = PrivateX942KeyAttributes({'value': {'indirect': path}, 'key_info': {'reference': 7}})
    values.append(('prkey', PrivateKeyType(name='private_kea_key', value=kea)))

    values.append(('dir', DIRRecord({'aid': PKCS15_AID, 'label': 'Karta', 'path': bytes.fromhex('3F005015'),
                                     'ddo': {'oid': '1.2.3.4', 'odf_path': {'path': bytes.fromhex('5031')},
                                             'token_info_path': {'path': bytes.fromhex('5032')}}})))
    values.append(('dir', DIRRecord({'aid': bytes.fromhex('E828BD080F0102'),
                                     'ddo': {'odf_path': {'path': bytes.fromhex('5031')},
                                             'aid': bytes.fromhex('E828BD080F0102')}})))
    values.append(('data', DataObject({
        'common_object_attributes': {'label': 'dane'},
        'class_attributes': {'application_name': 'app', 'application_oid': '1.2.3'},
        'type_attributes': {'indirect': {'path': bytes.fromhex('3F0050154401')}}})))
    values.append(('data', DataObject({
        'common_object_attributes': CommonObjectAttributes.load(b'\x30\x00'),
        'class_attributes': {'application_name': 'app'},
        'type_attributes': {'direct': b'xyz'}})))
    for kind, v in values:
        print(kind, v.dump(force=True).hex().upper())


def describe(kind, v):
    if kind == 'alg':
        out = ['reference=%d' % v['reference'].native, 'algorithm=%d' % v['algorithm'].native,
               'params=' + v['parameters'].dump().hex().upper(),
               'ops=' + ','.join(sorted(v['supported_operations'].native))]
        if v['alg_ref'].native is not None:
            out.append('alg_ref=%d' % v['alg_ref'].native)
        return ' '.join(out)
    if kind == 'dir':
        d = v['ddo']
        parts = ['aid=' + v['aid'].native.hex().upper()]
        if v['label'].native is not None:
            parts.append('label=' + v['label'].native)
        if v['path'].native is not None:
            parts.append('path=' + v['path'].native.hex().upper())
        return ' '.join(parts)
    name = v.name
    obj = v.chosen
    ta = obj['type_attributes']
    value = ta['value']
    if value.name == 'direct':
        direct = value.chosen.native
        vs = 'direct=' + (','.join('%s:%x' % (k, n) for k, n in direct.items() if n is not None)
                          if isinstance(direct, dict) else '%x' % direct)
    else:
        vs = '%s=%s' % (value.name, value.chosen['path'].native.hex().upper())
    out = [name, vs]
    if 'modulus_length' in ta:
        out.append('bits=%d' % ta['modulus_length'].native)
    ki = ta['key_info']
    if ki.native is not None:
        if ki.name == 'reference':
            out.append('reference=%d' % ki.chosen.native)
        else:
            params = ki.chosen['parameters']
            out.append('params=' + (params.dump().hex().upper()))
            ops = ki.chosen['supported_operations'].native
            if ops is not None:
                out.append('ops=' + ','.join(sorted(ops)))
    return ' '.join(out)


def main():
    if sys.argv[1] == 'gen':
        gen()
        return
    kind = sys.argv[2]
    for h in sys.argv[3:]:
        der = bytes.fromhex(h)
        v = KINDS[kind].load(der, strict=True)
        v.native  # decodes every field
        if v.dump(force=True) != der:
            print('REENCODED', v.dump(force=True).hex().upper())
            continue
        print(describe(kind, v))


if __name__ == '__main__':
    main()
