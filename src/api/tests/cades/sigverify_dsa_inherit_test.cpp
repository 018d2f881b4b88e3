// Signatures by a DSA key whose certificate leaves the domain parameters to
// its issuer: a DSA root with parameters certifies the signer, whose key's
// algorithm identifier has none. The signatures of a CMS message, an XML
// document, a PDF document, a time-stamp token, an OCSP response and a CRL
// verify with the root's parameters, as they do for the same signer with its
// parameters written out.
#include <gtest/gtest.h>

#include <openssl/cms.h>
#include <openssl/dsa.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/pkcs7.h>
#include <openssl/sha.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "src/api/cades/signaturepropertiespkcs7.h"
#include "src/api/cades/signatureverifier.h"
#include "dbconfig.h"
#include "src/api/core/mrvctx.h"
#include "src/api/messages/msgctxapi_int.h"
#include "src/api/messages/msginfo.h"
#include "src/api/messages/siginfo.h"
#include "src/api/xml/mvxmlapi.h"
#include "src/api/tests/cades/tsa_usage_support.h"
#include "src/src/net/timestamptoken.h"
#include "ocspresp.h"
#include "libut/MemFile.h"
#include "src/pdf/pdfsigner.h"
#include "src/pdf/tests/pdf_docutil.h"
#include "src/pdf/tests/pdf_sign_util.h"
#include "src/src/validation/revmgr.h"
#include "src/src/tests/validation/certpath_support.h"
#include "suite_need.h"

using namespace certpath_test;

namespace {

std::string readAll(const std::string& path)
{
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// A key of a fresh 2048-bit DSA domain, or one more key of `domain`'s.
Key dsaKey(const Key& domain)
{
  EVP_PKEY* params = nullptr;
  if (domain) {
    params = EVP_PKEY_new();
    EVP_PKEY_copy_parameters(params, domain.get());
  } else {
    EVP_PKEY_CTX* pc = EVP_PKEY_CTX_new_from_name(nullptr, "DSA", nullptr);
    if (pc != nullptr && EVP_PKEY_paramgen_init(pc) > 0 && EVP_PKEY_CTX_set_dsa_paramgen_bits(pc, 2048) > 0 &&
        EVP_PKEY_CTX_set_dsa_paramgen_q_bits(pc, 256) > 0)
      EVP_PKEY_paramgen(pc, &params);
    EVP_PKEY_CTX_free(pc);
  }
  EVP_PKEY* key = nullptr;
  if (params != nullptr) {
    EVP_PKEY_CTX* kc = EVP_PKEY_CTX_new_from_pkey(nullptr, params, nullptr);
    if (kc != nullptr && EVP_PKEY_keygen_init(kc) > 0)
      EVP_PKEY_keygen(kc, &key);
    EVP_PKEY_CTX_free(kc);
    EVP_PKEY_free(params);
  }
  return Key(key, KeyFree());
}

// `c` with the DSA parameters left out of its key's algorithm identifier,
// signed again by `issuerKey`.
Cert bare(const Cert& c, const Key& issuerKey)
{
  Cert copy(X509_dup(c.get()), CertFree());
  X509_ALGOR* alg = nullptr;
  X509_PUBKEY_get0_param(nullptr, nullptr, nullptr, &alg, X509_get_X509_PUBKEY(copy.get()));
  X509_ALGOR_set0(alg, OBJ_nid2obj(NID_dsa), V_ASN1_UNDEF, nullptr);
  X509_sign(copy.get(), issuerKey.get(), EVP_sha256());
  return copy;
}

void writeKey(const std::string& path, const Key& k)
{
  FILE* f = std::fopen(path.c_str(), "w");
  PEM_write_PrivateKey(f, k.get(), nullptr, nullptr, 0, nullptr, nullptr);
  std::fclose(f);
}

const char kDocument[] = "The document that was signed with a DSA key.";

// The DSA root (trusted, with a current CRL), a message signer and a
// time-stamping authority under it; each certificate both with its key's
// parameters written out ("full") and without them ("bare").
struct DsaWorld {
  DsaWorld()
  {
    rootKey = dsaKey(nullptr);
    signerKey = dsaKey(rootKey);
    tsaKey = dsaKey(rootKey);
    CertSpec r = plan("Dsa Root", 1), s = plan("Dsa Signer", 2, false), t = plan("Dsa Stamps", 3, false);
    r.extra = {{NID_key_usage, "critical,keyCertSign,cRLSign"}};
    s.extra = {{NID_key_usage, "critical,digitalSignature,nonRepudiation"}};
    t.extra = {{NID_key_usage, "critical,digitalSignature"}, {NID_ext_key_usage, "critical,timeStamping"}};
    root = makeCert(r, rootKey, nullptr, nullptr);
    signer = makeCert(s, signerKey, root, rootKey);
    tsa = makeCert(t, tsaKey, root, rootKey);
    bareSigner = bare(signer, rootKey);
    bareTsa = bare(tsa, rootKey);
    ctx.cfgManager.setIntOpt(18, 1, true);
    ctx.keyManager.certsWithDesc.push_back({ours(root), KeyManager::KML_USER_LIST});
    SignedCertRevList* crl = oursCrl(makeCrl(CrlSpec{}, root, rootKey));
    if (crl != nullptr && ctx.revManager.insertNonVer(crl) == 0)
      delete crl;
    appendPem(dir.path + "/signer.pem", signer);
    appendPem(dir.path + "/tsa-full.pem", tsa);
    writeKey(dir.path + "/signer.key", signerKey);
    writeKey(dir.path + "/tsa.key", tsaKey);
    std::ofstream(dir.path + "/doc.txt", std::ios::binary) << kDocument;
    std::ofstream(dir.path + "/ts.cnf") << "[ tsa ]\ndefault_tsa = t\n[ t ]\nserial = " << dir.path
                                        << "/serial\nsigner_digest = sha256\ndefault_policy = 1.3.6.1.4.1.32473.1.1\n"
                                           "digests = sha256\ness_cert_id_alg = sha256\n";
    std::ofstream(dir.path + "/serial") << "01\n";
  }

  // A CMS signature of the document without certificates (the verifier is
  // handed the signer's certificate); empty when openssl fails.
  std::string signCms()
  {
    const std::string out = dir.path + "/sig.der";
    const std::string cmd = "openssl cms -sign -binary -nodetach -nocerts -md sha256 -in '" + dir.path +
                            "/doc.txt' -signer '" + dir.path + "/signer.pem' -inkey '" + dir.path +
                            "/signer.key' -outform DER -out '" + out + "' > /dev/null 2>&1";
    return std::system(cmd.c_str()) == 0 ? readAll(out) : std::string();
  }

  // An XML document with an enveloped signature by xmlsec1 (DSA with
  // SHA-256), its signer named by issuer and serial only; empty when xmlsec1
  // fails.
  std::string signXml()
  {
    std::ofstream(dir.path + "/tmpl.xml")
        << "<Doc><Data>payload</Data><Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo>"
           "<CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/>"
           "<SignatureMethod Algorithm=\"http://www.w3.org/2009/xmldsig11#dsa-sha256\"/><Reference URI=\"\">"
           "<Transforms><Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\"/>"
           "</Transforms><DigestMethod Algorithm=\"http://www.w3.org/2001/04/xmlenc#sha256\"/><DigestValue/>"
           "</Reference></SignedInfo><SignatureValue/><KeyInfo><X509Data><X509IssuerSerial/></X509Data>"
           "</KeyInfo></Signature></Doc>";
    const std::string out = dir.path + "/signed.xml";
    const std::string cmd = "xmlsec1 --sign --privkey-pem '" + dir.path + "/signer.key','" + dir.path +
                            "/signer.pem' --output '" + out + "' '" + dir.path + "/tmpl.xml' > /dev/null 2>&1";
    return std::system(cmd.c_str()) == 0 ? readAll(out) : std::string();
  }

  // A token over `digest` signed with the TSA's key, carrying no
  // certificate; `bareCert` makes its reference to the authority's
  // certificate (the SHA-256 hash in the signed attributes) name the bare
  // certificate, signed again (openssl signs for the full one only). Null when
  // openssl fails.
  std::shared_ptr<TimeStampToken> stamp(const std::string& digest, bool bareCert)
  {
    const std::string q = dir.path + "/q.tsq", t = dir.path + "/t.der";
    const std::string cmd = "(openssl ts -query -sha256 -digest " + tsausage::hexOf(digest) +
                            " -no_nonce -out '" + q + "' && openssl ts -reply -config '" + dir.path +
                            "/ts.cnf' -queryfile '" + q + "' -signer '" + dir.path +
                            "/tsa-full.pem' -inkey '" + dir.path + "/tsa.key' -token_out -out '" + t +
                            "') > /dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0)
      return nullptr;
    std::string der = readAll(t);
    if (bareCert && !toBare(der))
      return nullptr;
    auto token = std::make_shared<TimeStampToken>();
    const std::vector<char> bytes(der.begin(), der.end());
    if (token->contentInfo.readFromVector(bytes, 0) != static_cast<long>(bytes.size()))
      return nullptr;
    if (!SignatureVerifier::checkTimeStamp(&token->contentInfo, &token->tstInfo, &token->imprintAlgo))
      return nullptr;
    return token;
  }

  // Makes the token `der` refer to the bare TSA certificate instead of the
  // full one, its signer's attributes signed again.
  bool toBare(std::string& der)
  {
    const std::vector<char> full = certpath_test::der(tsa), bareDer = certpath_test::der(bareTsa);
    unsigned char fullHash[32], bareHash[32];
    SHA256(reinterpret_cast<const unsigned char*>(full.data()), full.size(), fullHash);
    SHA256(reinterpret_cast<const unsigned char*>(bareDer.data()), bareDer.size(), bareHash);
    const unsigned char* in = reinterpret_cast<const unsigned char*>(der.data());
    std::unique_ptr<PKCS7, decltype(&PKCS7_free)> p7(d2i_PKCS7(nullptr, &in, static_cast<long>(der.size())),
                                                     PKCS7_free);
    if (!p7 || !PKCS7_type_is_signed(p7.get()))
      return false;
    PKCS7_SIGNER_INFO* si = sk_PKCS7_SIGNER_INFO_value(PKCS7_get_signer_info(p7.get()), 0);
    ASN1_TYPE* ref = si != nullptr ? PKCS7_get_signed_attribute(si, NID_id_smime_aa_signingCertificateV2) : nullptr;
    if (ref == nullptr || ref->type != V_ASN1_SEQUENCE)
      return false;
    unsigned char* refDer = ref->value.sequence->data;
    const int refLen = ref->value.sequence->length;
    unsigned char* at = std::search(refDer, refDer + refLen, fullHash, fullHash + 32);
    if (at == refDer + refLen)
      return false;
    std::memcpy(at, bareHash, 32);
    EVP_PKEY_up_ref(tsaKey.get());
    si->pkey = tsaKey.get();
    if (PKCS7_SIGNER_INFO_sign(si) != 1)
      return false;
    unsigned char* out = nullptr;
    const int n = i2d_PKCS7(p7.get(), &out);
    if (n <= 0)
      return false;
    der.assign(reinterpret_cast<char*>(out), static_cast<std::size_t>(n));
    OPENSSL_free(out);
    return true;
  }

  // A fresh context over a memory database that trusts the root and holds
  // its CRL, the network off.
  struct Context {
    explicit Context(const DsaWorld& w)
    {
      static int counter = 0;
      config.setAttr("dbtype", "w pamieci");
      config.setAttr("dbname", ("dsainherit" + std::to_string(counter++)).c_str());
      ctx.dbManager.init(&config);
      EXPECT_EQ(ctx.dbManager.createDb(), 1);
      ctx.cfgManager.setIntOpt(18, 1, true);
      ctx.keyManager.certsWithDesc.push_back({ours(w.root), KeyManager::KML_USER_LIST});
      SignedCertRevList* crl = oursCrl(makeCrl(CrlSpec{}, w.root, w.rootKey));
      if (crl != nullptr && ctx.revManager.insertNonVer(crl) == 0)
        delete crl;
    }
    ~Context() { ctx.dbManager.deinit(); }
    MRVctx ctx;
    DbConfig config;
  };

  TempDir dir;
  Key rootKey, signerKey, tsaKey;
  Cert root, signer, tsa, bareSigner, bareTsa;
  MRVctx ctx;
};

std::string reportOf(const MRVctx& ctx)
{
  if (ctx.reportMem.pBuf == nullptr || ctx.reportMem.len <= 0)
    return std::string();
  return std::string(reinterpret_cast<const char*>(ctx.reportMem.pBuf), static_cast<std::size_t>(ctx.reportMem.len));
}

struct Outcome {
  long long status = 0;
  long long reason = 0;
};

// Verifies the first signer of `der` in `ctx` with `certs` the only
// certificates at hand besides the trusted root.
Outcome verifyCmsIn(MRVctx& ctx, const std::string& der, const std::vector<Cert>& certs)
{
  Outcome o;
  ContentInfo<SignedData> ci;
  if (ci.readFromVector(std::vector<char>(der.begin(), der.end()), 0) != static_cast<long>(der.size()))
    return o;
  SignedData& sd = ci.content.inner;
  __ListPosition* pos = sd.signerInfos.GetHeadPosition();
  if (pos == nullptr)
    return o;
  SignerInfo* si = sd.signerInfos.GetNext(pos);
  auto props = std::make_unique<SignaturePropertiesPkcs7>(&ctx, nullptr, &sd, si, false, false);
  SignatureVerifier v(&ctx);
  v.localPathOnly = true;
  for (const Cert& cert : certs)
    v.tmpStore.addIfNotPresent(ours(cert));
  SigInfo r;
  ASNgenTime mark;
  X509time t;
  t.build(static_cast<long>(std::time(nullptr) - 2 * 86400L), true);
  mark.assign(t);
  v.verifySignatureETSI(&r, props.get(), &mark, nullptr);
  o.status = r.status;
  o.reason = r.reason;
  return o;
}

// Verifies the first signer of `der` with `cert` the only certificate at hand
// besides the trusted root.
Outcome verifyCms(DsaWorld& w, const std::string& der, const Cert& cert)
{
  return verifyCmsIn(w.ctx, der, {cert});
}

class SigVerifyDsaInheritance : public ::testing::Test {
protected:
  static void SetUpTestSuite() { world = new DsaWorld; }
  static void TearDownTestSuite()
  {
    delete world;
    world = nullptr;
  }
  static inline DsaWorld* world = nullptr;
};

TEST_F(SigVerifyDsaInheritance, FixtureLeavesTheParametersOut)
{
  ASSERT_TRUE(world->root && world->bareSigner && world->bareTsa);
  EXPECT_TRUE(ours(world->signer)->tbsCertificate.subjectPublicKeyInfo.algorithm.parametersPresent);
  EXPECT_FALSE(ours(world->bareSigner)->tbsCertificate.subjectPublicKeyInfo.algorithm.parametersPresent);
  EXPECT_FALSE(ours(world->bareTsa)->tbsCertificate.subjectPublicKeyInfo.algorithm.parametersPresent);
}

// A CMS signer identified by issuer and serial: the bare certificate gives
// the verdict the full one gives; with another domain's parameters the value
// does not verify.
TEST_F(SigVerifyDsaInheritance, CmsSignerTakesTheRootsParameters)
{
  const std::string der = world->signCms();
  ASSERT_FALSE(der.empty());
  const Outcome full = verifyCms(*world, der, world->signer);
  EXPECT_EQ(full.status, 4) << "reason " << full.reason;
  const Outcome bareOutcome = verifyCms(*world, der, world->bareSigner);
  EXPECT_EQ(bareOutcome.status, 4) << "reason " << bareOutcome.reason;
  EXPECT_EQ(bareOutcome.reason, full.reason);

  // The same signer certified by a DSA root of another domain (same names):
  // the inherited parameters are that root's, and the value fails.
  DsaWorld other;
  const Outcome foreign = verifyCms(other, der, bare(world->signer, other.rootKey));
  EXPECT_NE(foreign.status, 4);
}

// An XML signature whose signer's certificate is at hand only in its bare
// form gets the verdict it gets with the full certificate: the value and the
// path verified, the root's CRL issued before the signature was made.
TEST_F(SigVerifyDsaInheritance, XmlSignerTakesTheRootsParameters)
{
  SUITE_NEED_PROGRAM("xmlsec1", "xmlsec1");
  const std::string xml = world->signXml();
  ASSERT_FALSE(xml.empty());
  Outcome outcomes[2];
  for (const bool bareCert : {false, true}) {
    SCOPED_TRACE(bareCert ? "bare" : "full");
    LCertificateStore store;
    store.addIfNotPresent(ours(bareCert ? world->bareSigner : world->signer));
    world->ctx.certManager.addTmpStore(&store);
    world->ctx.initDone = 1;
    MVxmlCtx* x = nullptr;
    ASSERT_EQ(0, mvXmlCreateCtx(&x));
    MVxmlDoc* doc = nullptr;
    ASSERT_EQ(0, mvXmlLoadDocMem(x, xml.data(), static_cast<long>(xml.size()), "signed.xml", XML_DOC_XML, &doc));
    MsgInfoXml* raw = nullptr;
    EXPECT_EQ(0, mvXmlVerify(&world->ctx, x, doc, nullptr, &raw));
    std::unique_ptr<MsgInfoXml> info(raw);
    ASSERT_NE(info, nullptr);
    ASSERT_EQ(1, info->GetCount());
    const SigInfo* sig = MsgInfo::GetAt(info->FindIndex(0));
    outcomes[bareCert] = Outcome{sig->status, sig->reason};
    info.reset();
    mvXmlFreeCtx(x);
    world->ctx.certManager.removeTmpStore(&store);
  }
  EXPECT_EQ(outcomes[0].status, 3);
  EXPECT_EQ(outcomes[0].reason, 11);
  EXPECT_EQ(outcomes[1].status, outcomes[0].status) << "reason " << outcomes[1].reason;
  EXPECT_EQ(outcomes[1].reason, outcomes[0].reason);
}

// A time-stamp token whose authority's certificate has a bare key verifies
// as the one with its parameters does.
TEST_F(SigVerifyDsaInheritance, TimeStampAuthorityTakesTheRootsParameters)
{
  const std::string covered = std::string(32, '\x5a');
  for (const bool bareCert : {false, true}) {
    SCOPED_TRACE(bareCert ? "bare" : "full");
    auto token = world->stamp(covered, bareCert);
    ASSERT_NE(token, nullptr);
    // The authority's certificate is at hand beside the token.
    LCertificateStore store;
    store.addIfNotPresent(ours(bareCert ? world->bareTsa : world->tsa));
    world->ctx.certManager.addTmpStore(&store);
    SigInfo r;
    ASNgenTime gen(token->tstInfo.genTime);
    SignatureVerifier::verifyTimeStamp(&world->ctx, &token->contentInfo, &token->tstInfo, &r, nullptr, {covered},
                                       LV_HASH_DHF_ALGO_SHA256, &gen, nullptr, true, false, nullptr);
    world->ctx.certManager.removeTmpStore(&store);
    EXPECT_EQ(r.status, 4) << "reason " << r.reason;
  }
}

// An OCSP response about the signer by a responder the root delegated,
// without certificates: the responder's certificate, found by its name, has a
// bare key and verifies the response as the full one does.
TEST_F(SigVerifyDsaInheritance, OcspResponderTakesTheRootsParameters)
{
  DsaWorld& w = *world;
  const Key responderKey = dsaKey(w.rootKey);
  CertSpec o = plan("Dsa Responder", 4, false);
  o.extra = {{NID_key_usage, "critical,digitalSignature"},
             {NID_ext_key_usage, "OCSPSigning"},
             {NID_id_pkix_OCSP_noCheck, "ignored"}};
  const Cert responder = makeCert(o, responderKey, w.root, w.rootKey);
  const Cert bareResponder = bare(responder, w.rootKey);
  const std::string d = w.dir.path + "/";
  appendPem(d + "root.pem", w.root);
  appendPem(d + "responder.pem", responder);
  writeKey(d + "responder.key", responderKey);
  std::ofstream(d + "index.txt") << "V\t301231235959Z\t\t02\tunknown\t/CN=Dsa Signer\n";
  const std::string cmd = "(cd '" + d +
                          "' && openssl ocsp -issuer root.pem -cert signer.pem -no_nonce -reqout req.der && "
                          "openssl ocsp -index index.txt -CA root.pem -rsigner responder.pem -rkey responder.key "
                          "-reqin req.der -respout resp.der -resp_no_certs -ndays 1) > /dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const std::string der = readAll(d + "resp.der");
  for (const bool bareCert : {false, true}) {
    SCOPED_TRACE(bareCert ? "bare" : "full");
    DsaWorld::Context c(w);
    OCSPResponse response;
    ASSERT_EQ(response.readFromVector(std::vector<char>(der.begin(), der.end()), 0), static_cast<long>(der.size()));
    BasicOCSPResponse basic;
    ASSERT_TRUE(c.ctx.revManager.correctBasicResponseFromOcspResponse(response, basic));
    c.ctx.netStore.AddTail(new SignedCertificate(*ours(bareCert ? bareResponder : responder)));
    auto signer = ours(w.signer);
    auto root = ours(w.root);
    ASNgenTime now;
    X509time t;
    t.build(static_cast<long>(std::time(nullptr) + 60), true);
    now.assign(t);
    bool retry = false;
    EXPECT_TRUE(c.ctx.revManager.postDownloadOcspVerification(basic, *signer, root.get(), &now, false, nullptr,
                                                               nullptr, false, retry, 7, nullptr))
        << reportOf(c.ctx);
  }
}

// A CRL whose issuer's certificate has a bare key: a DSA CA under the root
// certifies a signer and issues its CRL. The signature's verdict is the same
// with the CA's certificate bare as with its parameters written out, and
// without the CA's CRL it is another one, so the CRL's signature decided.
TEST_F(SigVerifyDsaInheritance, CrlIssuerTakesTheRootsParameters)
{
  DsaWorld& w = *world;
  const Key caKey = dsaKey(w.rootKey);
  const Key eeKey = dsaKey(w.rootKey);
  CertSpec c = plan("Dsa Sub CA", 5);
  c.extra = {{NID_key_usage, "critical,keyCertSign,cRLSign"}};
  const Cert ca = makeCert(c, caKey, w.root, w.rootKey);
  const Cert bareCa = bare(ca, w.rootKey);
  CertSpec e = plan("Dsa Sub Signer", 6, false);
  e.extra = {{NID_key_usage, "critical,digitalSignature,nonRepudiation"}};
  const Cert ee = makeCert(e, eeKey, ca, caKey);
  ASSERT_TRUE(ca && bareCa && ee);
  const std::string d = w.dir.path + "/";
  appendPem(d + "sub-signer.pem", ee);
  writeKey(d + "sub-signer.key", eeKey);
  const std::string cmd = "openssl cms -sign -binary -nodetach -nocerts -md sha256 -in '" + d + "doc.txt' -signer '" +
                          d + "sub-signer.pem' -inkey '" + d + "sub-signer.key' -outform DER -out '" + d +
                          "sub-sig.der' > /dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const std::string der = readAll(d + "sub-sig.der");

  Outcome outcomes[2];
  for (const bool bareCert : {false, true}) {
    SCOPED_TRACE(bareCert ? "bare" : "full");
    DsaWorld::Context cx(w);
    SignedCertRevList* crl = oursCrl(makeCrl(CrlSpec{}, ca, caKey));
    ASSERT_NE(crl, nullptr);
    if (cx.ctx.revManager.insertNonVer(crl) == 0)
      delete crl;
    outcomes[bareCert] = verifyCmsIn(cx.ctx, der, {ee, bareCert ? bareCa : ca});
  }
  EXPECT_EQ(outcomes[0].status, 4) << "reason " << outcomes[0].reason;
  EXPECT_EQ(outcomes[1].status, outcomes[0].status) << "reason " << outcomes[1].reason;
  EXPECT_EQ(outcomes[1].reason, outcomes[0].reason);

  DsaWorld::Context without(w);
  const Outcome noCrl = verifyCmsIn(without.ctx, der, {ee, bareCa});
  EXPECT_NE(noCrl.status, 4) << "the CA's CRL did not decide";
}

// A PDF signature (a CMS over the byte ranges) whose only certificate is
// the signer's: with its key bare the verdict is the one of the full
// certificate, and under a root of another domain the value fails.
TEST_F(SigVerifyDsaInheritance, PdfSignerTakesTheRootsParameters)
{
  DsaWorld& w = *world;
  const std::string d = w.dir.path + "/";
  const std::string zeros(kPdfContentsWidth - 2, '0');
  std::string doc = pdfsigntest::appendRevision(
      pdftest::baseDocument(),
      {{1, "<</AcroForm <</Fields [10 0 R]/SigFlags 3>>/Pages 2 0 R/Type /Catalog>>"},
       {3, "<</Annots [10 0 R]/Contents 4 0 R/MediaBox [0 0 595.276 841.89]/Parent 2 0 R"
           "/Resources <</Font <</F1 <</BaseFont /Helvetica/Subtype /Type1/Type /Font>>>>>>/Type /Page>>"},
       {10, "<</FT /Sig/F 132/P 3 0 R/Rect [0 0 0 0]/Subtype /Widget/T (sig)/Type /Annot/V 11 0 R>>"},
       {11, "<</ByteRange [0 0000000000 0000000000 0000000000]/Contents <" + zeros +
                ">/Filter /Adobe.PPKLite/SubFilter /adbe.pkcs7.detached/Type /Sig>>"}});
  const std::size_t a = doc.find("<" + zeros);
  ASSERT_NE(a, std::string::npos);
  const std::size_t b = a + kPdfContentsWidth;
  char numbers[64];
  std::snprintf(numbers, sizeof numbers, "[0 %010zu %010zu %010zu]", a, b, doc.size() - b);
  doc.replace(doc.find("[0 0000000000"), std::strlen(numbers), numbers);
  std::ofstream(d + "ranges.bin", std::ios::binary) << doc.substr(0, a) + doc.substr(b);
  const std::string cmd = "openssl cms -sign -binary -nocerts -md sha256 -in '" + d + "ranges.bin' -signer '" + d +
                          "signer.pem' -inkey '" + d + "signer.key' -outform DER -out '" + d +
                          "ranges.sig' > /dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const std::string sig = readAll(d + "ranges.sig");

  // The document with `cert` the signature's one certificate.
  auto signedWith = [&](const Cert& cert) {
    const unsigned char* in = reinterpret_cast<const unsigned char*>(sig.data());
    std::unique_ptr<CMS_ContentInfo, decltype(&CMS_ContentInfo_free)> cms(
        d2i_CMS_ContentInfo(nullptr, &in, static_cast<long>(sig.size())), CMS_ContentInfo_free);
    std::string out;
    unsigned char* der = nullptr;
    int n = 0;
    if (!cms || CMS_add1_cert(cms.get(), cert.get()) != 1 || (n = i2d_CMS_ContentInfo(cms.get(), &der)) <= 0)
      return out;
    std::string hex;
    static const char digits[] = "0123456789abcdef";
    for (int i = 0; i < n; ++i) {
      hex += digits[der[i] >> 4];
      hex += digits[der[i] & 15];
    }
    OPENSSL_free(der);
    if (hex.size() > zeros.size())
      return out;
    out = doc;
    out.replace(a + 1, hex.size(), hex);
    return out;
  };
  auto verifyPdf = [](DsaWorld& world, const std::string& pdf) {
    Outcome o;
    DsaWorld::Context cx(world);
    cx.ctx.initDone = 1;
    cx.ctx.funAvailable |= FUNA_VER;
    std::string in = pdf;
    MemFile file(&in[0], static_cast<long>(in.size()), 0);
    PdfSigner signer(&cx.ctx);
    std::vector<std::unique_ptr<SigInfo>> results;
    const int rc = signer.verify(&file, results);
    EXPECT_TRUE(rc == 0 || rc == 10) << rc << " " << reportOf(cx.ctx);
    if (results.size() == 1) {
      o.status = results[0]->status;
      o.reason = results[0]->reason;
    }
    return o;
  };

  const std::string full = signedWith(w.signer), bareOne = signedWith(w.bareSigner);
  ASSERT_FALSE(full.empty());
  ASSERT_FALSE(bareOne.empty());
  const Outcome withParameters = verifyPdf(w, full);
  EXPECT_GE(withParameters.status, 3) << "reason " << withParameters.reason;
  const Outcome inherited = verifyPdf(w, bareOne);
  EXPECT_EQ(inherited.status, withParameters.status) << "reason " << inherited.reason;
  EXPECT_EQ(inherited.reason, withParameters.reason);

  DsaWorld other;
  const Outcome foreign = verifyPdf(other, signedWith(bare(w.signer, other.rootKey)));
  EXPECT_LT(foreign.status, 3) << "reason " << foreign.reason;
}

}  // namespace
