// Reading the XAdES qualifying properties of one signature (1.1.1 and 1.3.2,
// with the 1.4.1 unsigned properties): the signed signature properties, the
// signed data object properties and what the unsigned signature properties
// hold; the check that the signing certificate property names the signer;
// and the form the signature has.
#ifndef XMLSIGNATURE_XADESPARSER_H
#define XMLSIGNATURE_XADESPARSER_H

#include <libxml/tree.h>

#include <string>
#include <vector>

#include "LvHash.h"
#include "asnint.h"
#include "dname.h"

struct MRVctx;
class SignedCertificate;
class XmlSigParser;

struct XadesSigningCertificate {
    std::string digest;  // raw octets
    LvHashAlgo algo = static_cast<LvHashAlgo>(0);
    bool issuerSerialPresent = false;
    ASNinteger serial;
    DistinguishedName issuer;
};

struct XadesProperties {
    std::string signedPropertiesId;
    bool hasSigningTime = false;
    std::string signingTime;  // as written
    bool hasSigningCertificate = false;
    bool signingCertificateV2 = false;
    XadesSigningCertificate signingCertificate;
    bool hasPolicy = false;
    std::string policy;  // the element as XML, or the implied text
    std::string commitment;
    std::vector<std::string> dataObjectFormats;
    // The first xades:SignatureProductionPlace and xades:SignerRole, as XML.
    bool hasProductionPlace = false;
    std::string productionPlace;
    bool hasSignerRole = false;
    std::string signerRole;
    xmlNode* unsignedSignatureProperties = nullptr;
    int signatureTimeStamps = 0;
    int archiveTimeStamps = 0;
    bool completeCertificateRefs = false;
    bool completeRevocationRefs = false;
    bool certificateValues = false;
    bool revocationValues = false;
    std::vector<xmlNode*> counterSignatures;
};

class XadesPropertiesParser {
public:
    // Reads `qualifying` (an xades:QualifyingProperties) of the signature the
    // parser read. Faults are reported ("Błąd podczas weryfikacji podpisu: "
    // and the fault) and raised as MrvApiException: 89, 73 for an
    // IssuerSerialV2 naming no directoryName. The two soft Target faults are
    // reported and parsing goes on.
    static void parse(MRVctx* ctx, const XmlSigParser& signature, xmlNode* qualifying, XadesProperties& out);

    // The text of IssuerSerialV2: Base64 of the DER IssuerSerial with exactly
    // one GeneralName, a directoryName. Raises 89 (73 for another name kind).
    static void processIssuerSerialV2(const std::string& text, ASNinteger& serial, DistinguishedName& issuer);
    // ds:X509IssuerName then ds:X509SerialNumber; false when either is
    // missing or does not parse.
    static bool processIssuerSerial(xmlNode* issuerSerial, ASNinteger& serial, DistinguishedName& issuer);

    // Whether the signing certificate property names `cert`: its digest
    // equals the certificate's and, when given, issuer and serial match.
    static bool namesCertificate(const XadesSigningCertificate& property, const SignedCertificate& cert);

    // The SignatureForm of a signature: 3 plain XML-DSig, 4 BES, 5 T, 6 C,
    // 9 X-L, 12 A.
    static int form(const XmlSigParser& signature, const XadesProperties* properties);
};

#endif
