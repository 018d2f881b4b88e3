// Signing and verifying the certificate revocation list: the signed data is
// the DER of tbsCertList, hashed with the chosen hash.
#include <string>

#include "MemFile.h"
#include "asnoids.h"
#include "crl.h"
#include "rsaparam.h"
#include "rsaprkey.h"
#include "signcert.h"
#include "signparts.h"

namespace {

// Signs and verifies a revocation list by handing references to its parts to the shared signparts
// routines. signingOf bundles the body, both signature identifiers and the signature value for
// writing, verifyingOf bundles the same parts for reading, and each public signing or verifying
// method adds its key and options to one of them. Overloads that take a key object return the int
// of the shared routine, those that take a key interface return nothing. The list holds all the
// state, so a bundle lives only as long as the call it is made for.
const char kUnit[] = "libfmtasn/libx509/sgncrl";

// Keys in memory sign the digest whatever its result, key interfaces the
// digest of createVectorDataToBeSigned; both put the whole signature
// identifier into the body as well, so that inner and outer are equal.
signparts::Signing signingOf(SignedCertRevList& c, bool keyInterface)
{
    // The digest is a callback and not a ready value because the body's own signature identifier
    // is among the hashed octets: a digest taken before that identifier is stored would not match
    // the list as finally encoded. The lambda holds c by reference, so the bundle must not outlive
    // the list.
    if (keyInterface)
        return {c.tbsCertList,
                c.signatureAlgorithm,
                &c.tbsCertList.signature,
                c.signatureValue,
                [&c](LvHashAlgo hash) { return c.createVectorDataToBeSigned(hash); },
                kUnit,
                161};
    return {c.tbsCertList,
            c.signatureAlgorithm,
            &c.tbsCertList.signature,
            c.signatureValue,
            [&c](LvHashAlgo hash) { return signparts::digestOf(c.tbsCertList, hash); },
            kUnit,
            161};
}

// The body's identifier must name the outer one's algorithm; a DSA or ECDSA
// value must be the DER that fills the signature octets.
signparts::Verifying verifyingOf(const SignedCertRevList& c)
{
    return {c.tbsCertList, c.signatureAlgorithm, c.tbsCertList.signature, c.signatureValue, kUnit, 369};
}

}  // namespace

// Returns the digest of tbsCertList, not its encoding. It covers the signature identifier the body
// holds at the time of the call, so a caller who signs the result elsewhere has to set
// tbsCertList.signature first.
std::vector<char> SignedCertRevList::createVectorDataToBeSigned(LvHashAlgo hash)
{
    return signparts::digestOrThrow(
        tbsCertList, hash, "SignedCertRevList::createVectorDataToBeSigned Nie udalo zapisac sie do wektora. Numer bledu: ");
}

// ---------------------------------------------------------------- key objects

int SignedCertRevList::signRSAPkcs(RSAPrivateKey& key, LvHashAlgo hash, LvRbg& rbg)
{
    return signparts::signRsaPkcs(signingOf(*this, false), key, hash, rbg);
}

// The hash of the mask generation is chosen apart from the message hash; the salt length is in
// octets.
int SignedCertRevList::SignRSAPss(RSAPrivateKey& key, LvHashAlgo hash, LvRbg& rbg, LvMgfAlgo mgf, LvHashAlgo mgfHash,
                                  unsigned long saltLength)
{
    return signparts::signRsaPss(signingOf(*this, false), key, hash, rbg, mgf, mgfHash, saltLength);
}

int SignedCertRevList::SignRSAPss(RSAPrivateKey& key, LvHashAlgo hash, LvRbg& rbg)
{
    // Both hashes are the same and the salt is as long as the digest, for example 32 octets with
    // SHA-256.
    return SignRSAPss(key, hash, rbg, LV_MGF_ALGO_MGF1, hash, signparts::digestOctets(hash));
}

int SignedCertRevList::signDSA(DSAPrivateKey& key, LvHashAlgo hash, LvRbg& rbg)
{
    return signparts::signDsa(signingOf(*this, false), key, hash, rbg);
}

int SignedCertRevList::signECDSA(ECPrivateKey& key, const ECSpecifiedDomain* domain, LvHashAlgo hash, LvRbg* rbg)
{
    // domain and rbg go on as they came, null included; nothing is tested here.
    return signparts::signEcdsa(signingOf(*this, false), key, domain, hash, rbg);
}

// ---------------------------------------------------------------- key interfaces

void SignedCertRevList::signRSAPkcs(const IRSAPrivateKey& key, LvHashAlgo hash)
{
    signparts::signRsaPkcs(signingOf(*this, true), key, hash, "SignedCertRevList::signRSAPkcs Brak pamieci");
}

void SignedCertRevList::signECDSA(const IECDSAPrivateKey& key, LvHashAlgo hash)
{
    signparts::signEcdsa(signingOf(*this, true), &key, hash, "SignedCertRevList::signECDSA Zle parametry");
}

// Unlike the overload for key objects, this one has no separate hash for the mask generation.
void SignedCertRevList::signRSAPss(const IRSAPrivateKey& key, LvHashAlgo hash, LvMgfAlgo mgf, unsigned long saltLength)
{
    signparts::signRsaPss(signingOf(*this, true), key, hash, mgf, saltLength, "SignedCertRevList::signRSAPss Zle parametry",
                          "SignedCertRevList::signRSAPss Brak pamieci");
}

void SignedCertRevList::signRSAPss(const IRSAPrivateKey& key, LvHashAlgo hash)
{
    signRSAPss(key, hash, LV_MGF_ALGO_MGF1, signparts::digestOctets(hash));
}

// ---------------------------------------------------------------- verifying

int SignedCertRevList::verify(SubPubKeyInfo& key) const { return signparts::verify(verifyingOf(*this), key); }

int SignedCertRevList::verify(SignedCertificate& issuer) const
{
    // Only the public key is taken from the issuer's certificate; its names and dates play no part
    // in the result.
    return verify(issuer.tbsCertificate.subjectPublicKeyInfo);
}

int SignedCertRevList::verifyRSA(RSAPublicKey& key) const { return signparts::verifyRsa(verifyingOf(*this), key); }

// The three ECDSA overloads differ only in how the caller gives the curve: full domain, object
// identifier or parameter choice.
int SignedCertRevList::verifyECDSA(ECPublicKey& key, const ECSpecifiedDomain& domain) const
{
    return signparts::verifyEcdsa(verifyingOf(*this), key, domain);
}

int SignedCertRevList::verifyECDSA(ECPublicKey& key, const ASNobjectId& namedCurve) const
{
    return signparts::verifyEcdsa(verifyingOf(*this), key, namedCurve);
}

int SignedCertRevList::verifyECDSA(ECPublicKey& key, const ECDomainParameters& params) const
{
    return signparts::verifyEcdsa(verifyingOf(*this), key, params);
}

int SignedCertRevList::verifyDSA(DSAPublicKey& key, const DSAParameters& params) const
{
    return signparts::verifyDsa(verifyingOf(*this), key, params);
}
