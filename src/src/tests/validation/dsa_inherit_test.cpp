// DSA domain parameters inherited along a path: a CA whose DSA key carries no
// parameters uses its issuer's, both to check what it signs while the path is
// built and in the path item that callers verify with; without a DSA key
// above it there is nothing to inherit and no path.
#include <gtest/gtest.h>

#include <openssl/dsa.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>
#include <vector>

#include "src/api/core/mrvctx.h"
#include "src/src/certstore/certmgr.h"
#include "src/src/certstore/certstore.h"
#include "src/src/tests/validation/certpath_support.h"

using namespace certpath_test;

namespace {

// A DSA key of a fresh 1024-bit domain (the size and hash of the PKITS DSA
// certificates), or one more key of the domain of `domain`.
Key dsaKey(const Key& domain)
{
  EVP_PKEY* params = nullptr;
  if (domain) {
    params = EVP_PKEY_new();
    EVP_PKEY_copy_parameters(params, domain.get());
  } else {
    EVP_PKEY_CTX* pctx = EVP_PKEY_CTX_new_from_name(nullptr, "DSA", nullptr);
    EVP_PKEY_paramgen_init(pctx);
    EVP_PKEY_CTX_set_dsa_paramgen_bits(pctx, 1024);
    EVP_PKEY_CTX_set_dsa_paramgen_q_bits(pctx, 160);
    EVP_PKEY_paramgen(pctx, &params);
    EVP_PKEY_CTX_free(pctx);
  }
  EVP_PKEY_CTX* kctx = EVP_PKEY_CTX_new_from_pkey(nullptr, params, nullptr);
  EVP_PKEY* key = nullptr;
  EVP_PKEY_keygen_init(kctx);
  EVP_PKEY_keygen(kctx, &key);
  EVP_PKEY_CTX_free(kctx);
  EVP_PKEY_free(params);
  return Key(key, KeyFree());
}

// A CA certificate of `subject` for `key`, issued by (issuer, issuerKey) or
// self-signed, signed with SHA-1 by a DSA key; `bareDsa` leaves the DSA parameters out
// of its key's algorithm identifier.
Cert caCert(const char* subject, const Key& key, const Cert& issuer, const Key& issuerKey, long serial, bool bareDsa)
{
  CertSpec s = plan(subject, serial);
  s.subjectKeyId = false;
  s.authorityKeyId = false;
  Cert c = makeCert(s, key, issuer, issuerKey);
  if (bareDsa) {
    X509_ALGOR* alg = nullptr;
    X509_PUBKEY_get0_param(nullptr, nullptr, nullptr, &alg, X509_get_X509_PUBKEY(c.get()));
    X509_ALGOR_set0(alg, OBJ_nid2obj(NID_dsa), V_ASN1_UNDEF, nullptr);
  }
  const Key& signer = issuerKey ? issuerKey : key;
  X509_sign(c.get(), signer.get(), EVP_PKEY_get_base_id(signer.get()) == EVP_PKEY_DSA ? EVP_sha1() : EVP_sha256());
  return c;
}

// The DER of a parameter; empty for an absent one.
std::string encoded(const ASNinteger& v)
{
  if (v.getContentsLength() <= 0)
    return std::string();
  std::vector<char> der;
  if (v.writeToVector(der) <= 0)
    return std::string();
  return std::string(der.begin(), der.end());
}

struct Built {
  int result = -1;
  std::string firstP;   // p of the DSA parameters of the item at `index`
  int items = 0;
};

// `mathOnly`: the search of the verification of the signature's mathematics
// only (option 37).
Built build(const Cert& anchor, const std::vector<Cert>& cas, const Cert& ee, int index, bool mathOnly = false)
{
  MRVctx ctx;
  ctx.cfgManager.setIntOpt(18, 1, true);
  if (mathOnly)
    ctx.cfgManager.setIntOpt(37, 1, true);
  ctx.keyManager.certsWithDesc.push_back({ours(anchor), KeyManager::KML_USER_LIST});
  LCertificateStore store;
  for (const Cert& c : cas)
    store.addIfNotPresent(ours(c));
  ctx.certManager.addTmpStore(&store);
  CertificatePath path;
  SignedCertificate leaf(*ours(ee));
  Built b;
  b.result = ctx.certManager.findPath(path, leaf, PATH_TYPE_CERTIFICATE, true, nullptr, false);
  b.items = path.GetCount();
  if (b.result == 0 && index < path.GetCount()) {
    b.firstP = encoded(path.at(index)->certificate.tbsCertificate.subjectPublicKeyInfo.dsaParams.p);
  }
  ctx.certManager.removeTmpStore(&store);
  return b;
}

std::string pOf(const Cert& c) { return encoded(ours(c)->tbsCertificate.subjectPublicKeyInfo.dsaParams.p); }

TEST(DsaParameterInheritance, BareKeyTakesTheParametersOfItsIssuer)
{
  const Key rootKey = dsaKey(nullptr);
  const Key subKey = dsaKey(rootKey);
  const Cert root = caCert("DSA Root", rootKey, nullptr, nullptr, 1, false);
  const Cert sub = caCert("Bare DSA CA", subKey, root, rootKey, 2, true);
  ASSERT_NE(ours(sub), nullptr) << "a DSA key without parameters reads";
  EXPECT_TRUE(pOf(sub).empty());
  const Cert ee = makeCert(plan("End Entity", 3, false), ecKey(), sub, subKey);
  X509_sign(ee.get(), subKey.get(), EVP_sha1());

  // The end entity's signature is checked with the inherited parameters, and
  // the CA's item carries them.
  const Built ok = build(root, {sub}, ee, 1);
  ASSERT_EQ(ok.result, 0);
  EXPECT_EQ(ok.firstP, pOf(root));
  EXPECT_FALSE(ok.firstP.empty());

  // A signature that does not verify under them is still refused.
  const Cert forged = makeCert(plan("End Entity", 4, false), ecKey(), sub, dsaKey(rootKey));
  X509_sign(forged.get(), dsaKey(rootKey).get(), EVP_sha1());
  EXPECT_NE(build(root, {sub}, forged, 1).result, 0);

  // The first certificate itself may be the bare key.
  const Built first = build(root, {}, sub, 0);
  ASSERT_EQ(first.result, 0);
  EXPECT_EQ(first.firstP, pOf(root));
}

// Mathematics only: the path is the signer's certificate alone, and its bare
// key still takes the parameters from the certificates above it (none of
// them trusted, one bare in turn), checked by their signatures. Issuers
// whose names issue each other, or a certificate their key did not sign,
// give none, and the search ends.
TEST(DsaParameterInheritance, MathematicsOnlyInheritsWithoutAPath)
{
  const Key rootKey = dsaKey(nullptr);
  const Key subKey = dsaKey(rootKey), eeKey = dsaKey(rootKey);
  const Cert root = caCert("DSA Root", rootKey, nullptr, nullptr, 1, false);
  const Cert sub = caCert("Bare DSA CA", subKey, root, rootKey, 2, true);
  const Cert ee = caCert("Bare DSA Signer", eeKey, sub, subKey, 3, true);
  const Cert anchor = caCert("EC Root", ecKey(), nullptr, nullptr, 9, false);

  const Built ok = build(anchor, {root, sub}, ee, 0, true);
  ASSERT_EQ(ok.result, 0);
  EXPECT_EQ(ok.items, 1);
  EXPECT_EQ(ok.firstP, pOf(root));
  EXPECT_FALSE(ok.firstP.empty());

  // Without the certificate at the top nothing gives the parameters.
  const Built none = build(anchor, {sub}, ee, 0, true);
  ASSERT_EQ(none.result, 0);
  EXPECT_EQ(none.items, 1);
  EXPECT_TRUE(none.firstP.empty());

  // Signed by another key of the domain under the issuer's name.
  const Cert forged = caCert("Bare DSA Signer", eeKey, sub, dsaKey(rootKey), 4, true);
  const Built wrong = build(anchor, {root, sub}, forged, 0, true);
  ASSERT_EQ(wrong.result, 0);
  EXPECT_TRUE(wrong.firstP.empty());

  // Two bare CAs that issue each other, several times over, above the
  // signer: the search ends with nothing to inherit.
  const Key aKey = dsaKey(rootKey), bKey = dsaKey(rootKey);
  // "Loop A" issued by "Loop B" (its name and key), and the other way round.
  const Cert bName = caCert("Loop B", bKey, nullptr, nullptr, 10, true);
  const Cert aName = caCert("Loop A", aKey, bName, bKey, 11, true);
  std::vector<Cert> loop;
  for (long serial = 20; serial < 50; serial += 2) {
    loop.push_back(caCert("Loop A", aKey, bName, bKey, serial, true));
    loop.push_back(caCert("Loop B", bKey, aName, aKey, serial + 1, true));
  }
  const Cert looped = caCert("Bare DSA Signer", eeKey, aName, aKey, 5, true);
  const Built cycle = build(anchor, loop, looped, 0, true);
  ASSERT_EQ(cycle.result, 0);
  EXPECT_EQ(cycle.items, 1);
  EXPECT_TRUE(cycle.firstP.empty());
}

TEST(DsaParameterInheritance, NothingToInheritFromAnotherKeyType)
{
  const Key rootKey = ecKey();
  const Key subKey = dsaKey(nullptr);
  const Cert root = caCert("EC Root", rootKey, nullptr, nullptr, 1, false);
  const Cert sub = caCert("Bare DSA CA", subKey, root, rootKey, 2, true);
  const Cert ee = makeCert(plan("End Entity", 3, false), ecKey(), sub, subKey);
  X509_sign(ee.get(), subKey.get(), EVP_sha1());
  EXPECT_NE(build(root, {sub}, ee, 1).result, 0);
}

}  // namespace
