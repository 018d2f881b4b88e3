// Namespaces, element and attribute names, algorithm identifiers, templates and
// the enumerations they map to: one read-only set shared by the whole XML engine.
// URIs are compared exactly and case-sensitively; tables are searched row by row
// and the first matching row wins.
#ifndef XMLSIGNATURE_XMLCONST_H
#define XMLSIGNATURE_XMLCONST_H

#include <cstddef>

#include "LvHash.h"
#include "src/misc/algnames.h"
#include "src/api/xml/mvxmlconst.h"

// Result codes raised by the engine (the C interface's numbers).
namespace xmlcode {
constexpr int kInvPar = 20;            // EMRV_API_INV_PAR
constexpr int kOpenInFile = 56;        // EMRV_OP_INFILE
constexpr int kReadInFile = 59;        // EMRV_RD_INFILE
constexpr int kInvMsg = 89;            // EMRV_INV_MRV_MSG
constexpr int kMem = 100;              // EMRV_MEM
// Also covers a size refusal: the canonicalisations use it for a text, comment or attribute value
// above the limit set with xmlSetCanonicalValueLimit.
constexpr int kNotImpl = 137;          // EMRV_NOT_IMPL
constexpr int kInvPointer = 138;       // EMRV_XML_INV_POINTER
constexpr int kEmptyTransform = 139;   // EMRV_XML_EMPTY_TRANSFORM
// XmlC14NodeSetTransform uses it for a missing node set, which must fail rather than silently
// widen to the whole document.
constexpr int kTransformFailed = 140;  // EMRV_XML_TRANSFORM_FAILED
constexpr int kInternal = 141;         // EMRV_INTERNAL_ERROR
constexpr int kActionCancelled = 165;  // EMRV_ACTION_CANCELLED
constexpr int kDetachedMissing = 190;  // EMRV_DETACHED_FILE_MISSING
constexpr int kInvXPath = 243;         // EMRV_XML_INV_XPATH
}  // namespace xmlcode

// ---- Namespaces and the prefixes of the elements the engine creates.
inline constexpr char XML_NS_DSIG[] = "http://www.w3.org/2000/09/xmldsig#";
// A document that is read may bind any prefix to the same namespace, so elements have to be
// matched by URI and local name, not by this prefix. The templates below spell out both prefix and
// URI as literals, so a change here does not reach them.
inline constexpr char XML_NS_DSIG_PREFIX[] = "ds";
// XML Signature 1.1 puts only its added elements, such as ECKeyValue, in this namespace; the older
// ones stay in XML_NS_DSIG. Both can therefore occur within one KeyInfo.
inline constexpr char XML_NS_DSIG11[] = "http://www.w3.org/2009/xmldsig11#";
inline constexpr char XML_NS_DSIG11_PREFIX[] = "dsig11";
inline constexpr char XML_NS_DSIG_MORE[] = "http://www.w3.org/2021/04/xmldsig-more#";
inline constexpr char XML_NS_XSLT[] = "http://www.w3.org/1999/XSL/Transform";
inline constexpr char XML_NS_XSL_PREFIX[] = "xsl";
inline constexpr char XML_NS_ETSI_V132[] = "http://uri.etsi.org/01903/v1.3.2#";
inline constexpr char XML_NS_ETSI_V111[] = "http://uri.etsi.org/01903/v1.1.1#";
// This version adds elements to those of v1.3.2 and does not replace them, so a signature can hold
// properties from both namespaces side by side.
inline constexpr char XML_NS_ETSI_V141[] = "http://uri.etsi.org/01903/v1.4.1#";
// The property templates below bind this prefix to the v1.3.2 URI. An element of another version
// under the same prefix needs its own declaration, or it lands in the wrong namespace.
inline constexpr char XML_NS_ETSI_PREFIX[] = "xades";
inline constexpr char XML_NS_ENC[] = "http://www.w3.org/2001/04/xmlenc#";
inline constexpr char XML_NS_ENC_PREFIX[] = "xenc";
// As with dsig11, this holds additions only: KeyDerivationMethod belongs here, while
// AgreementMethod stays in XML_NS_ENC.
inline constexpr char XML_NS_ENC11[] = "http://www.w3.org/2009/xmlenc11#";
inline constexpr char XML_NS_ENC11_PREFIX[] = "xenc11";
inline constexpr char XML_NS_WSSE[] =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd";
inline constexpr char XML_NS_WSSE_PREFIX[] = "wsse";
// Same text as XML_ALGO_EXC_C14N, in a different role: here it is the namespace of the
// InclusiveNamespaces element, there the value of an Algorithm attribute.
inline constexpr char XML_NS_EXC_C14N[] = "http://www.w3.org/2001/10/xml-exc-c14n#";
inline constexpr char XML_NS_EXC_C14N_PREFIX[] = "ec";
// ASIC_XML_SIGNATURE_TEMPLATE repeats this URI as a literal; the two must stay equal, or a created
// container root would not match this namespace.
inline constexpr char XML_NS_ASIC[] = "http://uri.etsi.org/02918/v1.2.1#";

// ---- Reference types and fixed property identifiers.
inline constexpr char XML_REFERENCE_OBJECT[] = "http://www.w3.org/2000/09/xmldsig#Object";
inline constexpr char XML_REFERENCE_MANIFEST[] = "http://www.w3.org/2000/09/xmldsig#Manifest";
// The Type value for v1.3.2 has no version in its path, unlike the v1.1.1 one below. It cannot be
// built by appending a fragment to XML_NS_ETSI_V132.
inline constexpr char XML_ETSI_SIGNED_PROP_V132[] = "http://uri.etsi.org/01903#SignedProperties";
inline constexpr char XML_ETSI_SIGNED_PROP_V111[] = "http://uri.etsi.org/01903/v1.1.1#SignedProperties";
inline constexpr char XML_ETSI_COUNTERSIGNATURE[] = "http://uri.etsi.org/01903#CountersignedSignature";
// Same text as XML_ALGO_BASE64, but meant as the value of an Encoding attribute and not as a
// transform.
inline constexpr char XML_ENCODING_B64[] = "http://www.w3.org/2000/09/xmldsig#base64";
// The path says v1.2.2 although the properties themselves are created in the v1.3.2 namespace;
// identifier and namespace versions are independent, so do not align them.
inline constexpr char XML_PKI_ENCODING_DER[] = "http://uri.etsi.org/01903/v1.2.2#DER";
inline constexpr char XML_PKI_ENCODING_BER[] = "http://uri.etsi.org/01903/v1.2.2#BER";

// Commitment types, numbered 1 to 6 by the signature context's option.
inline constexpr char XML_ETSI_PROOF_OF_ORIGIN[] = "http://uri.etsi.org/01903/v1.2.2#ProofOfOrigin";
// The commitment number comes from the position in the array inside xmlCommitmentTypeUri, not from
// the order of these declarations. This one is second there, so number 2 gives it.
inline constexpr char XML_ETSI_PROOF_OF_RECEPIT[] = "http://uri.etsi.org/01903/v1.2.2#ProofOfReceipt";
inline constexpr char XML_ETSI_PROOF_OF_DELIVERY[] = "http://uri.etsi.org/01903/v1.2.2#ProofOfDelivery";
inline constexpr char XML_ETSI_PROOF_OF_SENDER[] = "http://uri.etsi.org/01903/v1.2.2#ProofOfSender";
inline constexpr char XML_ETSI_PROOF_OF_APPROVAL[] = "http://uri.etsi.org/01903/v1.2.2#ProofOfApproval";
inline constexpr char XML_ETSI_PROOF_OF_CREATION[] = "http://uri.etsi.org/01903/v1.2.2#ProofOfCreation";
// The URI of commitment number 1..6, null for any other number.
const char* xmlCommitmentTypeUri(int number);

// ---- Element names of the signature core and its key information.
inline constexpr char XML_NODE_SIGNATURE[] = "Signature";
// These constants are bare local names without a prefix. A comparison with one says nothing about
// the namespace, which has to be checked separately.
inline constexpr char XML_NODE_SIGNEDINFO[] = "SignedInfo";
// XML_NODE_ETSI_CANONICALIZATIONMETHOD has the same text, so the two constants cannot tell a
// SignedInfo child from one in a time-stamp property.
inline constexpr char XML_NODE_CANONICALIZATIONMETHOD[] = "CanonicalizationMethod";
inline constexpr char XML_NODE_SIGNATUREMETHOD[] = "SignatureMethod";
inline constexpr char XML_NODE_SIGNATUREVALUE[] = "SignatureValue";
inline constexpr char XML_NODE_KEYINFO[] = "KeyInfo";
inline constexpr char XML_NODE_REFERENCE[] = "Reference";
inline constexpr char XML_NODE_TRANSFORMS[] = "Transforms";
inline constexpr char XML_NODE_TRANSFORM[] = "Transform";
// Used by two transforms: in XML_NS_DSIG it carries the expression of the XPath transform, in the
// filter 2.0 namespace it also has a Filter attribute. The namespace decides which rules apply.
inline constexpr char XML_NODE_XPATH[] = "XPath";
inline constexpr char XML_NODE_DIGESTMETHOD[] = "DigestMethod";
inline constexpr char XML_NODE_DIGESTVALUE[] = "DigestValue";
inline constexpr char XML_NODE_OBJECT[] = "Object";
inline constexpr char XML_NODE_MANIFEST[] = "Manifest";
inline constexpr char XML_NODE_SIGNATUREPROPERTIES[] = "SignatureProperties";
// May hold several certificates, and their order in the element is not guaranteed to be chain
// order, so the first X509Certificate need not be the signer's.
inline constexpr char XML_NODE_X509DATA[] = "X509Data";
inline constexpr char XML_NODE_X509ISSUERSERIAL[] = "X509IssuerSerial";
inline constexpr char XML_NODE_X509ISSUERNAME[] = "X509IssuerName";
// A decimal integer that can exceed 64 bits, since certificate serial numbers run up to 20 octets;
// it does not fit a built-in integer type.
inline constexpr char XML_NODE_X509SERIALNUMBER[] = "X509SerialNumber";
inline constexpr char XML_NODE_X509SUBJECTNAME[] = "X509SubjectName";
inline constexpr char XML_NODE_X509CERTIFICATE[] = "X509Certificate";
inline constexpr char XML_NODE_X509CRL[] = "X509CRL";
inline constexpr char XML_NODE_KEYVALUE[] = "KeyValue";
inline constexpr char XML_NODE_RSAKEYVALUE[] = "RSAKeyValue";
inline constexpr char XML_NODE_MODULUS[] = "Modulus";
inline constexpr char XML_NODE_EXPONENT[] = "Exponent";
inline constexpr char XML_NODE_DSAKEYVALUE[] = "DSAKeyValue";
// This name and the three after it are single letters, so a match on the local name alone would
// easily hit unrelated elements. They count only as children of DSAKeyValue in the signature
// namespace.
inline constexpr char XML_NODE_P[] = "P";
inline constexpr char XML_NODE_Q[] = "Q";
inline constexpr char XML_NODE_G[] = "G";
inline constexpr char XML_NODE_Y[] = "Y";
// Belongs to XML_NS_DSIG11, unlike RSAKeyValue and DSAKeyValue, which are in XML_NS_DSIG, though
// all three are children of the same KeyValue element.
inline constexpr char XML_NODE_ECKEYVALUE[] = "ECKeyValue";
inline constexpr char XML_NODE_NAMEDCURVE[] = "NamedCurve";
inline constexpr char XML_NODE_PUBLICKEY[] = "PublicKey";
// The four names from here to OriginatorKeyInfo come from three namespaces: AgreementMethod and
// OriginatorKeyInfo from XML_NS_ENC, KeyDerivationMethod from XML_NS_ENC11 and HKDFParams from
// XML_NS_DSIG_MORE.
inline constexpr char XML_NODE_AGREEMENTMETHOD[] = "AgreementMethod";
inline constexpr char XML_NODE_KEYDERIVATIONMETHOD[] = "KeyDerivationMethod";
inline constexpr char XML_NODE_HKDFPARAMS[] = "HKDFParams";
inline constexpr char XML_NODE_ORIGINATORKEYINFO[] = "OriginatorKeyInfo";
inline constexpr char XML_NODE_STYLESHEET[] = "stylesheet";
// Lower case, as XSLT names it. XML_NODE_ETSI_INCLUDE is "Include", so a comparison that ignores
// case would confuse a stylesheet import with a time-stamp reference.
inline constexpr char XML_NODE_INCLUDE[] = "include";
inline constexpr char XML_NODE_INCLUSIVENAMESPACES[] = "InclusiveNamespaces";
inline constexpr char XML_NODE_SECURITYTOKENREFERENCE[] = "SecurityTokenReference";
inline constexpr char XML_NODE_KEYIDENTIFIER[] = "KeyIdentifier";
inline constexpr char XML_NODE_BINARYSECURITYTOKEN[] = "BinarySecurityToken";
// The root of ASIC_XML_SIGNATURE_TEMPLATE. With it the Signature element is a child and not the
// document element, so code must not assume that the root is the signature.
inline constexpr char XML_NODE_XADESSIGNATURES[] = "XAdESSignatures";
inline constexpr char XML_NODE_SIGNATURES[] = "Signatures";

// ---- Element names of the signature properties.
inline constexpr char XML_NODE_ETSI_QUALIFYINGPROPERTIES[] = "QualifyingProperties";
inline constexpr char XML_NODE_ETSI_SIGNEDPROPERTIES[] = "SignedProperties";
inline constexpr char XML_NODE_ETSI_SIGNEDSIGNATUREPROPERTIES[] = "SignedSignatureProperties";
inline constexpr char XML_NODE_ETSI_SIGNEDDATAOBJECTPROPERTIES[] = "SignedDataObjectProperties";
inline constexpr char XML_NODE_ETSI_SIGNINGTIME[] = "SigningTime";
inline constexpr char XML_NODE_ETSI_SIGNINGCERTIFICATE[] = "SigningCertificate";
// Goes together with IssuerSerialV2: the second version of the property changes both names, as the
// two property templates show. Mixing SigningCertificateV2 with IssuerSerial gives an element
// outside the schema.
inline constexpr char XML_NODE_ETSI_SIGNINGCERTIFICATEV2[] = "SigningCertificateV2";
inline constexpr char XML_NODE_ETSI_CERT[] = "Cert";
inline constexpr char XML_NODE_ETSI_CERTDIGEST[] = "CertDigest";
inline constexpr char XML_NODE_ETSI_ISSUERSERIAL[] = "IssuerSerial";
// Holds one base64 value, the DER form of issuer and serial, whereas IssuerSerial has separate
// X509IssuerName and X509SerialNumber children. The two need different readers.
inline constexpr char XML_NODE_ETSI_ISSUERSERIALV2[] = "IssuerSerialV2";
// Three similar names nest here: SignaturePolicyIdentifier contains SignaturePolicyId, which
// contains SigPolicyId beside SigPolicyHash.
inline constexpr char XML_NODE_ETSI_SIGNATUREPOLICYIDENTIFIER[] = "SignaturePolicyIdentifier";
inline constexpr char XML_NODE_ETSI_SIGNATUREPOLICYID[] = "SignaturePolicyId";
inline constexpr char XML_NODE_ETSI_SIGPOLICYID[] = "SigPolicyId";
inline constexpr char XML_NODE_ETSI_SIGPOLICYHASH[] = "SigPolicyHash";
inline constexpr char XML_NODE_ETSI_SIGPOLICYQUALIFIERS[] = "SigPolicyQualifiers";
inline constexpr char XML_NODE_ETSI_SIGPOLICYQUALIFIER[] = "SigPolicyQualifier";
inline constexpr char XML_NODE_ETSI_SPURI[] = "SPURI";
inline constexpr char XML_NODE_ETSI_SPUSERNOTICE[] = "SPUserNotice";
inline constexpr char XML_NODE_ETSI_SIGNATUREPRODUCTIONPLACE[] = "SignatureProductionPlace";
inline constexpr char XML_NODE_ETSI_SIGNERROLE[] = "SignerRole";
// Content below this element is not covered by the signature's reference to SignedProperties,
// which is why time-stamps and validation data can be added after signing.
inline constexpr char XML_NODE_ETSI_UNSIGNEDPROPERTIES[] = "UnsignedProperties";
inline constexpr char XML_NODE_ETSI_UNSIGNEDSIGNATUREPROPERTIES[] = "UnsignedSignatureProperties";
inline constexpr char XML_NODE_ETSI_SIGNATURETIMESTAMP[] = "SignatureTimeStamp";
inline constexpr char XML_NODE_ETSI_INCLUDE[] = "Include";
inline constexpr char XML_NODE_ETSI_CANONICALIZATIONMETHOD[] = "CanonicalizationMethod";
inline constexpr char XML_NODE_ETSI_ENCAPSULATEDTIMESTAMP[] = "EncapsulatedTimeStamp";
// This one and IndividualDataObjectsTimeStamp are signed properties, so they must exist before the
// signature value is computed; SignatureTimeStamp covers that value and can only follow it.
inline constexpr char XML_NODE_ETSI_ALLDATAOBJECTSTIMESTAMP[] = "AllDataObjectsTimeStamp";
inline constexpr char XML_NODE_ETSI_INDIVIDUALDATAOBJECTSTIMESTAMP[] = "IndividualDataObjectsTimeStamp";
// Exists in both the v1.3.2 and the v1.4.1 namespace, with different rules for what is hashed. The
// namespace has to be looked at before the imprint is computed.
inline constexpr char XML_NODE_ETSI_ARCHIVETIMESTAMP[] = "ArchiveTimeStamp";
inline constexpr char XML_NODE_ETSI_COUNTERSIGNATURE[] = "CounterSignature";
inline constexpr char XML_NODE_ETSI_COMPLETECERTIFICATEREFS[] = "CompleteCertificateRefs";
inline constexpr char XML_NODE_ETSI_COMPLETEREVOCATIONREFS[] = "CompleteRevocationRefs";
inline constexpr char XML_NODE_ETSI_ATTRIBUTECERTIFICATEREFS[] = "AttributeCertificateRefs";
inline constexpr char XML_NODE_ETSI_ATTRIBUTEREVOCATIONREFS[] = "AttributeRevocationRefs";
inline constexpr char XML_NODE_ETSI_CERTIFICATEVALUES[] = "CertificateValues";
inline constexpr char XML_NODE_ETSI_REVOCATIONVALUES[] = "RevocationValues";
inline constexpr char XML_NODE_ETSI_SIGANDREFSTIMESTAMP[] = "SigAndRefsTimeStamp";
inline constexpr char XML_NODE_ETSI_REFSONLYTIMESTAMP[] = "RefsOnlyTimeStamp";
inline constexpr char XML_NODE_ETSI_CERTREFS[] = "CertRefs";
// List and entry names differ only in the final letter: CRLRefs holds CRLRef elements, and
// OCSPRefs holds OCSPRef elements.
inline constexpr char XML_NODE_ETSI_CRLREFS[] = "CRLRefs";
inline constexpr char XML_NODE_ETSI_OCSPREFS[] = "OCSPRefs";
inline constexpr char XML_NODE_ETSI_CRLREF[] = "CRLRef";
inline constexpr char XML_NODE_ETSI_OCSPREF[] = "OCSPRef";
inline constexpr char XML_NODE_ETSI_DIGESTALGANDVALUE[] = "DigestAlgAndValue";
inline constexpr char XML_NODE_ETSI_CRLIDENTIFIER[] = "CRLIdentifier";
inline constexpr char XML_NODE_ETSI_ISSUER[] = "Issuer";
inline constexpr char XML_NODE_ETSI_ISSUETIME[] = "IssueTime";
inline constexpr char XML_NODE_ETSI_NUMBER[] = "Number";
inline constexpr char XML_NODE_ETSI_OCSPIDENTIFIER[] = "OCSPIdentifier";
// ByName and ByKey are alternatives inside ResponderID: a reader should expect one of them, not
// both.
inline constexpr char XML_NODE_ETSI_BYNAME[] = "ByName";
inline constexpr char XML_NODE_ETSI_BYKEY[] = "ByKey";
inline constexpr char XML_NODE_ETSI_RESPONDERID[] = "ResponderID";
inline constexpr char XML_NODE_ETSI_PRODUCEDAT[] = "ProducedAt";
inline constexpr char XML_NODE_ETSI_ENCAPSULATEDX509CERTIFICATE[] = "EncapsulatedX509Certificate";
inline constexpr char XML_NODE_ETSI_CRLVALUES[] = "CRLValues";
inline constexpr char XML_NODE_ETSI_OCSPVALUES[] = "OCSPValues";
inline constexpr char XML_NODE_ETSI_ENCAPSULATEDCRLVALUE[] = "EncapsulatedCRLValue";
inline constexpr char XML_NODE_ETSI_ENCAPSULATEDOCSPVALUE[] = "EncapsulatedOCSPValue";
inline constexpr char XML_NODE_ETSI_HASHDATAINFO[] = "HashDataInfo";
inline constexpr char XML_NODE_ETSI_COMMITMENTTYPEINDICATION[] = "CommitmentTypeIndication";
inline constexpr char XML_NODE_ETSI_COMMITMENTTYPEID[] = "CommitmentTypeId";
// Alternative to ObjectReference within a commitment: either the commitment applies to everything
// signed, or it lists the references it applies to.
inline constexpr char XML_NODE_ETSI_ALLSIGNEDDATAOBJECTS[] = "AllSignedDataObjects";
inline constexpr char XML_NODE_ETSI_OBJECTREFERENCE[] = "ObjectReference";
inline constexpr char XML_NODE_ETSI_COMMITMENTTYPEQUALIFIERS[] = "CommitmentTypeQualifiers";
// Nested in ObjectIdentifier and in SigPolicyId, where it carries the actual URI or OID.
// XML_NODE_ETSI_OBJECTIDENTIFIER is the wrapper around it, not a synonym.
inline constexpr char XML_NODE_ETSI_IDENTIFIER[] = "Identifier";
inline constexpr char XML_NODE_ETSI_DESCRIPTION[] = "Description";
inline constexpr char XML_NODE_ETSI_DOCUMENTATIONREFERENCES[] = "DocumentationReferences";
inline constexpr char XML_NODE_ETSI_DATAOBJECTFORMAT[] = "DataObjectFormat";
inline constexpr char XML_NODE_ETSI_MIMETYPE[] = "MimeType";
inline constexpr char XML_NODE_ETSI_ENCODING[] = "Encoding";
inline constexpr char XML_NODE_ETSI_OBJECTIDENTIFIER[] = "ObjectIdentifier";

// ---- Attribute names.
inline constexpr char XML_ATTR_ID[] = "Id";
inline constexpr char XML_ATTR_URI[] = "URI";
inline constexpr char XML_ATTR_TYPE[] = "Type";
inline constexpr char XML_ATTR_ALGORITHM[] = "Algorithm";
// MimeType, Encoding and ObjectReference each occur as an attribute here and as an element name
// above with the same text. The separate constants keep the two uses apart at the place of the
// call.
inline constexpr char XML_ATTR_MIMETYPE[] = "MimeType";
inline constexpr char XML_ATTR_ENCODING[] = "Encoding";
// A list of prefixes separated by white space, in which #default stands for the default namespace.
// It has to be split before it can fill a list such as XmlC14DocTransform's prefixes.
inline constexpr char XML_ATTR_PREFIXLIST[] = "PrefixList";
inline constexpr char XML_ATTR_OBJECTREFERENCE[] = "ObjectReference";
// The property templates do not contain this attribute, although QualifyingProperties requires it;
// it has to be set to "#" followed by the signature's Id, so the signature needs an Id first.
inline constexpr char XML_ATTR_TARGET[] = "Target";
inline constexpr char XML_ATTR_VERSION[] = "version";
inline constexpr char XML_ATTR_HREF[] = "href";
inline constexpr char XML_ATTR_FILTER[] = "Filter";
inline constexpr char XML_ATTR_VALUETYPE[] = "ValueType";
inline constexpr char XML_ATTR_ENCODINGTYPE[] = "EncodingType";

// The attribute names registered as identifiers when a document is read.
extern const char* const XML_SIGNATURE_IDS[];

// ---- Templates that start new trees (no white space between elements).
inline constexpr char XML_HEADER[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
// Child order follows the schema: SignedInfo, SignatureValue, KeyInfo. The method elements have no
// Algorithm yet and there is no Reference, so the tree is only a skeleton until those are filled
// in. White space added here would become text nodes, and inside SignedInfo those would be part of
// the signed octets.
inline constexpr char XML_SIGNATURE_TEMPLATE[] =
    "<ds:Signature xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\"><ds:SignedInfo>"
    "<ds:CanonicalizationMethod/><ds:SignatureMethod/></ds:SignedInfo><ds:SignatureValue/>"
    "<ds:KeyInfo/></ds:Signature>";
// The same skeleton inside an ASiC root. The asic declaration is in scope for the signature, so
// inclusive canonicalisation of SignedInfo also outputs it, and the signed octets differ from
// those of a bare signature.
inline constexpr char ASIC_XML_SIGNATURE_TEMPLATE[] =
    "<asic:XAdESSignatures xmlns:asic=\"http://uri.etsi.org/02918/v1.2.1#\">"
    "<ds:Signature xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\"><ds:SignedInfo>"
    "<ds:CanonicalizationMethod/><ds:SignatureMethod/></ds:SignedInfo><ds:SignatureValue/>"
    "<ds:KeyInfo/></ds:Signature></asic:XAdESSignatures>";
// CertDigest is empty and its future children belong to the ds namespace, which is not declared
// here. The tree must be placed under an element that declares it, or declare it itself.
inline constexpr char XML_ETSI_TEMPLATE_SGN_PROP_V132[] =
    "<xades:QualifyingProperties xmlns:xades=\"http://uri.etsi.org/01903/v1.3.2#\">"
    "<xades:SignedProperties><xades:SignedSignatureProperties><xades:SigningTime/>"
    "<xades:SigningCertificate><xades:Cert><xades:CertDigest/><xades:IssuerSerial/></xades:Cert>"
    "</xades:SigningCertificate></xades:SignedSignatureProperties></xades:SignedProperties>"
    "</xades:QualifyingProperties>";
// Differs from the template above only in SigningCertificateV2 and IssuerSerialV2. A change to the
// common part has to be made in both.
inline constexpr char XML_ETSI_TEMPLATE_SGN_PROP_V132_V2[] =
    "<xades:QualifyingProperties xmlns:xades=\"http://uri.etsi.org/01903/v1.3.2#\">"
    "<xades:SignedProperties><xades:SignedSignatureProperties><xades:SigningTime/>"
    "<xades:SigningCertificateV2><xades:Cert><xades:CertDigest/><xades:IssuerSerialV2/></xades:Cert>"
    "</xades:SigningCertificateV2></xades:SignedSignatureProperties></xades:SignedProperties>"
    "</xades:QualifyingProperties>";
// The ds namespace is declared on KeyInfo and not on the root, so it is out of scope for the
// sibling CipherData. EncryptionMethod still lacks its Algorithm, and CipherValue its content.
inline constexpr char XML_ENCRYPTION_TEMPLATE[] =
    "<xenc:EncryptedData xmlns:xenc=\"http://www.w3.org/2001/04/xmlenc#\"><xenc:EncryptionMethod/>"
    "<ds:KeyInfo xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\"/><xenc:CipherData><xenc:CipherValue/>"
    "</xenc:CipherData></xenc:EncryptedData>";

// ---- Enumerations (stored options and API callers pass the numbers).
// XmlDocType and XmlTransformType: src/api/xml/mvxmlconst.h (the interface's C header).

// KeyScheme numbers (the core's typedef): 0 RSA PKCS#1 v1.5, 1 DSA, 2 ECDSA, 3 RSA-PSS.
constexpr KeyScheme KEY_SCHEME_RSA = 0;
constexpr KeyScheme KEY_SCHEME_DSA = 1;
constexpr KeyScheme KEY_SCHEME_ECDSA = 2;
// A scheme of its own and not a variant of KEY_SCHEME_RSA, so a search with scheme 0 cannot return
// one of the PSS rows with the same hash.
constexpr KeyScheme KEY_SCHEME_RSA_PSS = 3;

// ---- Transform URIs.
inline constexpr char XML_ALGO_C14N[] = "http://www.w3.org/TR/2001/REC-xml-c14n-20010315";
// Only the fragment separates this from the form without comments. It must survive any processing
// of the URI, since cutting at "#" would select the other algorithm and change the digest.
inline constexpr char XML_ALGO_C14N_WC[] = "http://www.w3.org/TR/2001/REC-xml-c14n-20010315#WithComments";
inline constexpr char XML_ALGO_EXC_C14N[] = "http://www.w3.org/2001/10/xml-exc-c14n#";
inline constexpr char XML_ALGO_EXC_C14N_WC[] = "http://www.w3.org/2001/10/xml-exc-c14n#WithComments";
// Version 1.1 exists for inclusive canonicalisation only, so there is no exclusive counterpart
// among these constants.
inline constexpr char XML_ALGO_C14N11[] = "http://www.w3.org/2006/12/xml-c14n11";
inline constexpr char XML_ALGO_C14N11_WC[] = "http://www.w3.org/2006/12/xml-c14n11#WithComments";
inline constexpr char XML_ALGO_ENVELOPED[] = "http://www.w3.org/2000/09/xmldsig#enveloped-signature";
inline constexpr char XML_ALGO_XPATH[] = "http://www.w3.org/TR/1999/REC-xpath-19991116";
inline constexpr char XML_ALGO_XSLT[] = "http://www.w3.org/TR/1999/REC-xslt-19991116";
inline constexpr char XML_ALGO_BASE64[] = "http://www.w3.org/2000/09/xmldsig#base64";
inline constexpr char XML_ALGO_XPATH_FILTER2[] = "http://www.w3.org/2002/06/xmldsig-filter2";
// The URI xmlTransformUri gives for the filter type; the shorter one above also maps to that type
// when read.
inline constexpr char XML_ALGO_XPATH_FILTER2_REC[] = "http://www.w3.org/TR/2002/REC-xmldsig-filter2-20021108";
// The expression that stands for the enveloped-signature transform written as XPath.
inline constexpr char XML_ENVELOPED_XPATH[] = "not(ancestor-or-self::ds:Signature)";

// The relation is not one to one: several URIs may share a type, and the first row of a type
// supplies the URI that is written.
struct XmlTransformAlgo {
    const char* uri;
    XmlTransformType type;
};
// transformAlgoMap: the rows compared, in order, when a transform URI is read.
extern const XmlTransformAlgo transformAlgoMap[];
// Counts rows, not bytes. Including files see an array of unknown bound, to which sizeof cannot be
// applied, so loops must use this value.
extern const std::size_t transformAlgoMapSize;
// The URI a transform is written as; null for the types without one (5, 7) and
// beyond 11. Type 11 is written with the XPath URI.
const char* xmlTransformUri(XmlTransformType type);

// ---- Digest methods (xmlHashAlgoMap), looked up in this order both ways.
struct XmlHashAlgo {
    LvHashAlgo algo;
    // Points to a literal with static storage; do not free it.
    const char* uri;
};
// The URIs do not follow one pattern: SHA-256 and SHA-512 are under xmlenc, SHA-224 and SHA-384
// under xmldsig-more. A new hash needs its exact URI, not one derived from a neighbour.
extern const XmlHashAlgo xmlHashAlgoMap[];
extern const std::size_t xmlHashAlgoMapSize;

// ---- Signature methods.
inline constexpr char XML_ALGO_RSASHA1[] = "http://www.w3.org/2000/09/xmldsig#rsa-sha1";
// Not in the same namespace as rsa-sha1, so the URI cannot be obtained by replacing the hash name
// in XML_ALGO_RSASHA1.
inline constexpr char XML_ALGO_RSASHA256[] = "http://www.w3.org/2001/04/xmldsig-more#rsa-sha256";
inline constexpr char XML_ALGO_RSASHA384[] = "http://www.w3.org/2001/04/xmldsig-more#rsa-sha384";
inline constexpr char XML_ALGO_RSASHA512[] = "http://www.w3.org/2001/04/xmldsig-more#rsa-sha512";
inline constexpr char XML_ALGO_DSS[] = "http://www.w3.org/2000/09/xmldsig#dsa-sha1";
// DSA with SHA-256 names its hash: written for a DSA key signing with SHA-256.
inline constexpr char XML_ALGO_DSS_SHA256[] = "http://www.w3.org/2009/xmldsig11#dsa-sha256";
inline constexpr char XML_ALGO_ECDSASHA1[] = "http://www.w3.org/2001/04/xmldsig-more#ecdsa-sha1";
inline constexpr char XML_ALGO_ECDSASHA256[] = "http://www.w3.org/2001/04/xmldsig-more#ecdsa-sha256";
inline constexpr char XML_ALGO_ECDSASHA384[] = "http://www.w3.org/2001/04/xmldsig-more#ecdsa-sha384";
inline constexpr char XML_ALGO_ECDSASHA512[] = "http://www.w3.org/2001/04/xmldsig-more#ecdsa-sha512";
// The fragment names the hash before the key type, the reverse of the RSA and ECDSA forms above.
// Code that searches for a leading "rsa" would miss these.
inline constexpr char XML_ALGO_RSA_PSS_SHA1[] = "http://www.w3.org/2007/05/xmldsig-more#sha1-rsa-MGF1";
inline constexpr char XML_ALGO_RSA_PSS_SHA2_224[] = "http://www.w3.org/2007/05/xmldsig-more#sha224-rsa-MGF1";
inline constexpr char XML_ALGO_RSA_PSS_SHA2_256[] = "http://www.w3.org/2007/05/xmldsig-more#sha256-rsa-MGF1";
inline constexpr char XML_ALGO_RSA_PSS_SHA2_384[] = "http://www.w3.org/2007/05/xmldsig-more#sha384-rsa-MGF1";
inline constexpr char XML_ALGO_RSA_PSS_SHA2_512[] = "http://www.w3.org/2007/05/xmldsig-more#sha512-rsa-MGF1";

// One row serves both directions: reading looks at uri alone, writing at scheme, hash and written
// together.
struct XmlSignatureAlgo {
    const char* uri;
    KeyScheme scheme;
    LvHashAlgo hash;
    // Setting this to true on a row is enough to make xmlSignatureAlgoUri return it; reading
    // ignores the flag.
    bool written;  // the creator produces it
};
// Each URI and each pair of scheme and hash occurs once, so the row order does not affect a
// result. A duplicate pair would make the order matter for writing.
extern const XmlSignatureAlgo xmlSignatureAlgoMap[];
extern const std::size_t xmlSignatureAlgoMapSize;
// The row of a signature-method URI that the parser accepts; null otherwise.
const XmlSignatureAlgo* xmlFindSignatureAlgo(const char* uri);
// The URI the creator writes for a key scheme and hash: DSA names SHA-1 or
// SHA-256 (any other hash is refused); null when there is no such method.
const char* xmlSignatureAlgoUri(KeyScheme scheme, LvHashAlgo hash);

// ---- XML Encryption identifiers.
inline constexpr char XML_ENC_TYPE_ELEMENT[] = "http://www.w3.org/2001/04/xmlenc#Element";
// Decides how decrypted octets are put back: Content stands for the children of an element,
// possibly several nodes or text, whereas Element stands for exactly one element.
inline constexpr char XML_ENC_TYPE_CONTENT[] = "http://www.w3.org/2001/04/xmlenc#Content";
inline constexpr char XML_ALGO_3DES_CBS[] = "http://www.w3.org/2001/04/xmlenc#tripledes-cbc";
inline constexpr char XML_ALGO_AES128_CBS[] = "http://www.w3.org/2001/04/xmlenc#aes128-cbc";
inline constexpr char XML_ALGO_AES192_CBS[] = "http://www.w3.org/2001/04/xmlenc#aes192-cbc";
inline constexpr char XML_ALGO_AES256_CBS[] = "http://www.w3.org/2001/04/xmlenc#aes256-cbc";
// Encrypts a content key with an RSA key. It is absent from xmlSignatureAlgoMap, so
// xmlFindSignatureAlgo gives null for it despite the RSA name.
inline constexpr char XML_ALGO_RSA_15[] = "http://www.w3.org/2001/04/xmlenc#rsa-1_5";
// The size is that of the wrapping key, not of the wrapped one. The output is 8 octets longer than
// the key inside: a 32-octet key gives 40.
inline constexpr char XML_ALGO_ENC_KW_AES128[] = "http://www.w3.org/2001/04/xmlenc#kw-aes128";
inline constexpr char XML_ALGO_ENC_KW_AES192[] = "http://www.w3.org/2001/04/xmlenc#kw-aes192";
inline constexpr char XML_ALGO_ENC_KW_AES256[] = "http://www.w3.org/2001/04/xmlenc#kw-aes256";
// Yields a shared secret and not a usable key, so it is combined with a derivation such as
// XML_ALGO_HKDF before a key can be unwrapped.
inline constexpr char XML_ALGO_ECDH_ES[] = "http://www.w3.org/2009/xmlenc11#ECDH-ES";
inline constexpr char XML_ALGO_HKDF[] = "http://www.w3.org/2021/04/xmldsig-more#hkdf";
// The HMAC URIs have no row in xmlSignatureAlgoMap, so a SignatureMethod naming one is not found
// by xmlFindSignatureAlgo.
inline constexpr char XML_ALGO_HMAC_SHA224[] = "http://www.w3.org/2001/04/xmldsig-more#hmac-sha224";
inline constexpr char XML_ALGO_HMAC_SHA256[] = "http://www.w3.org/2001/04/xmldsig-more#hmac-sha256";
inline constexpr char XML_ALGO_HMAC_SHA384[] = "http://www.w3.org/2001/04/xmldsig-more#hmac-sha384";
inline constexpr char XML_ALGO_HMAC_SHA512[] = "http://www.w3.org/2001/04/xmldsig-more#hmac-sha512";

// ---- WS-Security identifiers.
inline constexpr char XML_WSSE_BASE64_BINARY[] =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-soap-message-security-1.0#Base64Binary";
// Marks a token holding a single certificate; the PKIPath value below marks an ordered sequence of
// them. Both are base64 text, so the ValueType has to be read before decoding the content.
inline constexpr char XML_WSSE_X509V3[] =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-x509-token-profile-1.0#X509v3";
inline constexpr char XML_WSSE_X509PKIPATHV1[] =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-x509-token-profile-1.0#X509PKIPathv1";

#endif
