# The CAdES attribute value types (explicit tags) defined on asn1crypto, as an
# outside reference: the fixtures are built with it, and the tests parse what
# the suite writes with it.
from asn1crypto import algos, core, crl, ocsp, x509


class OtherHashAlgAndValue(core.Sequence):
    _fields = [('hash_algorithm', algos.DigestAlgorithm), ('hash_value', core.OctetString)]


class OtherHash(core.Choice):
    _alternatives = [('sha1_hash', core.OctetString), ('other_hash', OtherHashAlgAndValue)]


# crlIssuedTime is a UTCTime; the suite also reads a GeneralizedTime there,
# so the reference takes both to build that fixture.
class CrlIdentifier(core.Sequence):
    _fields = [('crlissuer', x509.Name), ('crl_issued_time', x509.Time),
               ('crl_number', core.Integer, {'optional': True})]


class CrlValidatedID(core.Sequence):
    _fields = [('crl_hash', OtherHash), ('crl_identifier', CrlIdentifier, {'optional': True})]


class CrlValidatedIDs(core.SequenceOf):
    _child_spec = CrlValidatedID


class CRLListID(core.Sequence):
    _fields = [('crls', CrlValidatedIDs)]


class OcspIdentifier(core.Sequence):
    _fields = [('ocsp_responder_id', ocsp.ResponderId), ('produced_at', core.GeneralizedTime)]


class OcspResponsesID(core.Sequence):
    _fields = [('ocsp_identifier', OcspIdentifier), ('ocsp_rep_hash', OtherHash, {'optional': True})]


class OcspResponsesIDs(core.SequenceOf):
    _child_spec = OcspResponsesID


class OcspListID(core.Sequence):
    _fields = [('ocsp_responses', OcspResponsesIDs)]


class CrlOcspRef(core.Sequence):
    _fields = [('crlids', CRLListID, {'explicit': 0, 'optional': True}),
               ('ocspids', OcspListID, {'explicit': 1, 'optional': True})]


class CompleteRevocationRefs(core.SequenceOf):
    _child_spec = CrlOcspRef


class IssuerSerial(core.Sequence):
    _fields = [('issuer', x509.GeneralNames), ('serial_number', core.Integer)]


class OtherCertID(core.Sequence):
    _fields = [('other_cert_hash', OtherHash), ('issuer_serial', IssuerSerial, {'optional': True})]


class CompleteCertificateRefs(core.SequenceOf):
    _child_spec = OtherCertID


class PolicyInformations(core.SequenceOf):
    _child_spec = x509.PolicyInformation


class OtherSigningCertificate(core.Sequence):
    _fields = [('certs', CompleteCertificateRefs), ('policies', PolicyInformations, {'optional': True})]


class CertificateLists(core.SequenceOf):
    _child_spec = crl.CertificateList


class BasicOCSPResponses(core.SequenceOf):
    _child_spec = ocsp.BasicOCSPResponse


class OCSPResponses(core.SequenceOf):
    _child_spec = ocsp.OCSPResponse


class RevocationValues(core.Sequence):
    _fields = [('crl_vals', CertificateLists, {'explicit': 0, 'optional': True}),
               ('ocsp_vals', BasicOCSPResponses, {'explicit': 1, 'optional': True})]


class RevocationValuesComplete(core.Sequence):
    _fields = [('crl_vals', CertificateLists, {'explicit': 0, 'optional': True}),
               ('ocsp_vals', OCSPResponses, {'explicit': 1, 'optional': True})]


class SigPolicyQualifierInfo(core.Sequence):
    _fields = [('sig_policy_qualifier_id', core.ObjectIdentifier), ('sig_qualifier', core.Any)]


class SigPolicyQualifiers(core.SequenceOf):
    _child_spec = SigPolicyQualifierInfo


class SignaturePolicyId(core.Sequence):
    _fields = [('sig_policy_id', core.ObjectIdentifier), ('sig_policy_hash', OtherHashAlgAndValue),
               ('sig_policy_qualifiers', SigPolicyQualifiers, {'optional': True})]


class CommitmentTypeQualifier(core.Sequence):
    _fields = [('commitment_type_identifier', core.ObjectIdentifier), ('qualifier', core.Any)]


class CommitmentTypeQualifiers(core.SequenceOf):
    _child_spec = CommitmentTypeQualifier


class CommitmentTypeIndication(core.Sequence):
    _fields = [('commitment_type_id', core.ObjectIdentifier),
               ('commitment_type_qualifier', CommitmentTypeQualifiers, {'optional': True})]


class RC2CBCParameter(core.Sequence):
    _fields = [('rc2_parameter_version', core.Integer), ('iv', core.OctetString)]
