// Signing and verifying an OCSP body: the digest is taken over the body as it
// is held (its kept octets when it was read keeping them, else its DER).
#include "ocspsign.h"

#include "signparts.h"

namespace ocspsign {

namespace {

// The body has no copy of the identifier; the digest's result is not looked at.
signparts::Signing signingOf(const Signed& s)
{
    const ASNobject& body = s.body;
    return {body,
            s.algorithm,
            nullptr,
            s.signature,
            [&body](LvHashAlgo hash) { return signparts::digestOf(body, hash); },
            s.unit,
            s.signDsaLine};
}

signparts::Verifying verifyingOf(const Verified& v)
{
    return {v.body, v.algorithm, v.algorithm, v.signature, v.unit, v.verifyDsaLine};
}

}  // namespace

int signRSAPkcs(const Signed& s, RSAPrivateKey& key, LvHashAlgo hash, LvRbg& rbg)
{
    return signparts::signRsaPkcs(signingOf(s), key, hash, rbg);
}

int signRSAPss(const Signed& s, RSAPrivateKey& key, LvHashAlgo hash, LvRbg& rbg, LvMgfAlgo mgf,
               LvHashAlgo mgfHash, unsigned long saltLength)
{
    return signparts::signRsaPss(signingOf(s), key, hash, rbg, mgf, mgfHash, saltLength);
}

int signRSAPss(const Signed& s, RSAPrivateKey& key, LvHashAlgo hash, LvRbg& rbg)
{
    return signRSAPss(s, key, hash, rbg, LV_MGF_ALGO_MGF1, hash, signparts::digestOctets(hash));
}

int signDSA(const Signed& s, DSAPrivateKey& key, LvHashAlgo hash, LvRbg& rbg)
{
    return signparts::signDsa(signingOf(s), key, hash, rbg);
}

int signECDSA(const Signed& s, ECPrivateKey& key, const ECSpecifiedDomain* domain, LvHashAlgo hash, LvRbg* rbg)
{
    return signparts::signEcdsa(signingOf(s), key, domain, hash, rbg);
}

int verify(const Verified& v, SubPubKeyInfo& key) { return signparts::verify(verifyingOf(v), key); }

int verifyRSA(const Verified& v, RSAPublicKey& key) { return signparts::verifyRsa(verifyingOf(v), key); }

int verifyECDSA(const Verified& v, ECPublicKey& key, const ECSpecifiedDomain& domain)
{
    return signparts::verifyEcdsa(verifyingOf(v), key, domain);
}

int verifyECDSA(const Verified& v, ECPublicKey& key, const ASNobjectId& namedCurve)
{
    return signparts::verifyEcdsa(verifyingOf(v), key, namedCurve);
}

int verifyECDSA(const Verified& v, ECPublicKey& key, const ECDomainParameters& params)
{
    return signparts::verifyEcdsa(verifyingOf(v), key, params);
}

int verifyDSA(const Verified& v, DSAPublicKey& key, const DSAParameters& params)
{
    return signparts::verifyDsa(verifyingOf(v), key, params);
}

}  // namespace ocspsign
