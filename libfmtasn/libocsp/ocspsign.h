// The signing family shared by the OCSP request and the basic OCSP response:
// one signed body, one signature algorithm identifier and one signature BIT
// STRING, with the integer results of the certificate's operations. Nothing
// is copied into the body (it has no signature field), and no verifier
// compares two identifiers. Internal to the OCSP library.
#ifndef LIBOCSP_OCSPSIGN_H
#define LIBOCSP_OCSPSIGN_H

#include "LvHash.h"
#include "LvMgf.h"
#include "algid.h"
#include "asnbitst.h"

class DSAParameters;
class DSAPrivateKey;
class DSAPublicKey;
class ECDomainParameters;
class ECPrivateKey;
class ECPublicKey;
class ECSpecifiedDomain;
class LvRbg;
class RSAPrivateKey;
class RSAPublicKey;
class SubPubKeyInfo;
class ASNobjectId;

namespace ocspsign {

// The parts of a signed OCSP object, and where its two assertion texts point.
struct Signed {
    const ASNobject& body;
    AlgorithmIdentifier& algorithm;
    ASNbitstr& signature;
    const char* unit;
    int signDsaLine;
    int verifyDsaLine;
};

// Read-only view for the verifiers.
struct Verified {
    const ASNobject& body;
    const AlgorithmIdentifier& algorithm;
    const ASNbitstr& signature;
    const char* unit;
    int verifyDsaLine;
};

int signRSAPkcs(const Signed& s, RSAPrivateKey& key, LvHashAlgo hash, LvRbg& rbg);
int signRSAPss(const Signed& s, RSAPrivateKey& key, LvHashAlgo hash, LvRbg& rbg, LvMgfAlgo mgf,
               LvHashAlgo mgfHash, unsigned long saltLength);
// MGF1 with the same hash, salt of the hash's output length.
int signRSAPss(const Signed& s, RSAPrivateKey& key, LvHashAlgo hash, LvRbg& rbg);
int signDSA(const Signed& s, DSAPrivateKey& key, LvHashAlgo hash, LvRbg& rbg);
int signECDSA(const Signed& s, ECPrivateKey& key, const ECSpecifiedDomain* domain, LvHashAlgo hash, LvRbg* rbg);

int verify(const Verified& v, SubPubKeyInfo& key);
int verifyRSA(const Verified& v, RSAPublicKey& key);
int verifyECDSA(const Verified& v, ECPublicKey& key, const ECSpecifiedDomain& domain);
int verifyECDSA(const Verified& v, ECPublicKey& key, const ASNobjectId& namedCurve);
int verifyECDSA(const Verified& v, ECPublicKey& key, const ECDomainParameters& params);
int verifyDSA(const Verified& v, DSAPublicKey& key, const DSAParameters& params);

}  // namespace ocspsign

#endif
