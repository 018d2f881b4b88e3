// The XAdES reference and value forms written when a verified signature is
// upgraded: the C form (xades:CompleteCertificateRefs and
// xades:CompleteRevocationRefs) and the X-L form (xades:CertificateValues and
// xades:RevocationValues), from the certificates and revocation values the
// verification relied on.
#ifndef XMLSIGNATURE_XADESLONGFORMS_H
#define XMLSIGNATURE_XADESLONGFORMS_H

#include <libxml/tree.h>

#include <string>

#include "LvHash.h"

class BasicOCSPResponse;
class ItemsToArchive;
class MVxmlCtx;
class SignedCertificate;

class XadesLongForms {
public:
    // Appends CompleteCertificateRefs and CompleteRevocationRefs to the
    // unsigned signature properties of `signature` (a ds:Signature with
    // QualifyingProperties at most two levels below it). `issuerSerialForm`
    // is option 45: 1 IssuerSerial, 2 IssuerSerialV2, else digests only.
    // MrvApiException: 137 digest without an XML-DSig URI, 89 no
    // QualifyingProperties, a property already present or an OCSP responder
    // named neither by name nor by key, 100 an object that does not encode.
    static void addRefForm(MVxmlCtx& ids, xmlNode* signature, const ItemsToArchive& items, LvHashAlgo algo,
                           int issuerSerialForm);

    // Appends CertificateValues and RevocationValues. `signerFirst`, when not
    // null, is written as the first certificate value: the signer's
    // certificate the verification resolved, when the signature does not
    // carry it itself. Codes as above; `algo` is only checked.
    static void addLongForm(MVxmlCtx& ids, xmlNode* signature, const ItemsToArchive& items, LvHashAlgo algo,
                            const SignedCertificate* signerFirst);

    // The DER of the OCSPResponse (successful, id-pkix-ocsp-basic) around a
    // basic response; 100 when it does not encode.
    static std::string fullOcspResponse(const BasicOCSPResponse& basic);
};

#endif
