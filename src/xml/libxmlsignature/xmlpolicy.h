// The reader of signature-policy documents in the ETSI XML syntax (root
// element "SignaturePolicy"): checks the structure, reads the identifier,
// issue data, signing period and trust points, and checks the stated digest
// of the policy against the one computed over its transformed document.
#ifndef XMLSIGNATURE_XMLPOLICY_H
#define XMLSIGNATURE_XMLPOLICY_H

#include <libxml/tree.h>

#include <memory>
#include <string>
#include <vector>

#include "LvHash.h"
#include "asngent.h"
#include "asnobjid.h"
#include "dname.h"

struct MRVctx;

// A revocation requirement (EnuRevReq) would be read into this type; the
// loader defines no value of it.
enum SignaturePolicyEnuRevReqType : int {};

struct SignaturePolicyInfo {
    SignaturePolicyInfo() = default;
    SignaturePolicyInfo(const SignaturePolicyInfo&) = delete;
    SignaturePolicyInfo& operator=(const SignaturePolicyInfo&) = delete;
    ~SignaturePolicyInfo();

    ASNobjectId policyIdentifier;
    ASNgenTime dateOfIssue;
    std::string policyIssuerName;
    std::string fieldOfApplication;
    bool notBeforePresent = false;
    bool notAfterPresent = false;
    ASNgenTime notBefore;
    ASNgenTime notAfter;
    bool trustPointsPresent = false;
    std::vector<std::unique_ptr<DistinguishedName>> trustPoints;

    // The digest algorithm, the digest computed over the transformed
    // document (with ds:Transforms only) and the stated SignPolicyDigest.
    LvHashAlgo hashAlgorithm = static_cast<LvHashAlgo>(0);
    std::string computedDigest;
    std::string statedDigest;
};

// Reads the file and the policy in it; keeps nothing. 0 or the code of the
// reader or of the policy.
int loadSignaturePolicyFile(MRVctx* ctx, const char* file);
// 0, or 89 for a format error (also raised as MrvApiException, as is the code
// of a failing transform or Base64 decoding).
int loadSignaturePolicy(MRVctx* ctx, xmlNode* root, SignaturePolicyInfo& info);

int processSignPolicyInfo(xmlNode* element, SignaturePolicyInfo& info);
int processSignatureValidationPolicy(xmlNode* element, SignaturePolicyInfo& info);
int processSigningPeriod(xmlNode* element, SignaturePolicyInfo& info);
int processCommonRules(xmlNode* element, SignaturePolicyInfo& info);
int processSigningCertTrustCondition(xmlNode* element, SignaturePolicyInfo& info);
int processSignerTrustTrees(xmlNode* element, SignaturePolicyInfo& info);
int processTrustPoint(xmlNode* element, SignaturePolicyInfo& info);
int processSignerRevReq(xmlNode* element, SignaturePolicyInfo& info);
int processEnuRevReq(xmlNode* element, SignaturePolicyInfo& info);
int processCommitmentRules(xmlNode* element, SignaturePolicyInfo& info);

#endif
