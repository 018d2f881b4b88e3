// Operations on existing CMS signatures through a message context:
// signatures that libcrypto made (two signers, SHA-256 and SHA-512) verify
// over streamed content in every encoding, a changed byte is caught, bare
// signature values from openssl pkeyutl verify, the context's own signature
// joins an existing one, and the long form is added to verified signers.
#include <gtest/gtest.h>

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "MemFile.h"
#include "crl.h"
#include "src/api/tests/messages/msgctx_testutil.h"
#include "signcert.h"
#include "src/api/cms/cmsreaders.h"
#include "src/api/core/mrvcodes.h"
#include "src/api/core/mrventry.h"
#include "src/api/messages/cmssigapi_int.h"
#include "src/api/messages/msginfo.h"
#include "src/api/messages/siginfo.h"
#include "src/src/tests/net/tsclient_support.h"

namespace {

using msgctxtest::Bytes;
using msgctxtest::MsgCtxHandle;

std::string base64Lines(const Bytes& der)
{
  static const char* t = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out, line;
  for (std::size_t i = 0; i < der.size(); i += 3) {
    const std::uint32_t v = (std::uint32_t(der[i]) << 16) | (i + 1 < der.size() ? std::uint32_t(der[i + 1]) << 8 : 0) |
                            (i + 2 < der.size() ? der[i + 2] : 0);
    line += t[(v >> 18) & 63];
    line += t[(v >> 12) & 63];
    line += i + 1 < der.size() ? t[(v >> 6) & 63] : '=';
    line += i + 2 < der.size() ? t[v & 63] : '=';
    if (line.size() == 64) {
      out += line + "\r\n";
      line.clear();
    }
  }
  if (!line.empty())
    out += line + "\r\n";
  return out;
}

Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The SignedData of a ContentInfo, alone.
Bytes bareOf(const Bytes& wrapped)
{
  MemFile in(const_cast<std::uint8_t*>(wrapped.data()), static_cast<long>(wrapped.size()), 0, 0);
  SignedDataReader r;
  if (r.read(in) != 0 || !r.wrapped)
    return Bytes();
  MemFile out;
  if (r.current->write(&out) <= 0)
    return Bytes();
  return Bytes(out.pBuf, out.pBuf + out.len);
}

struct Pem {
  std::unique_ptr<X509, decltype(&X509_free)> cert{nullptr, X509_free};
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key{nullptr, EVP_PKEY_free};
};

Pem loadSigner(const std::string& certPath, const std::string& keyPath)
{
  Pem p;
  if (FILE* f = std::fopen(certPath.c_str(), "r")) {
    p.cert.reset(PEM_read_X509(f, nullptr, nullptr, nullptr));
    std::fclose(f);
  }
  if (FILE* f = std::fopen(keyPath.c_str(), "r")) {
    p.key.reset(PEM_read_PrivateKey(f, nullptr, nullptr, nullptr));
    std::fclose(f);
  }
  return p;
}

class CmsSig : public msgctxtest::MsgCtxBase {
protected:
  static void SetUpTestSuite()
  {
    MsgCtxBase::SetUpTestSuite();
    if (!material_->failed.empty())
      return;
    const std::vector<std::string> commands = {
        "mkdir -p cadb && : > cadb/index.txt && echo 01 > cadb/crlnumber",
        "printf '[ca]\\ndefault_ca=d\\n[d]\\ndatabase=cadb/index.txt\\ncrlnumber=cadb/crlnumber\\n"
        "default_md=sha256\\ndefault_crl_days=30\\n' > ca.cnf",
        "openssl x509 -in ca.crt -outform DER -out ca.der",
        "openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout eck.key -subj /CN=dave "
        "-out eck.csr",
        "openssl x509 -req -in eck.csr -CA ca.crt -CAkey ca.key -days 30 -extfile ext.cnf -outform DER -out eck.der",
        "openssl pkey -in eck.key -pubout -out eck.pub",
    };
    for (const std::string& c : commands) {
      std::string out;
      if (!suitetest::run(material_->dir, c, out)) {
        material_->failed = c + "\n" + out;
        return;
      }
    }
  }

  // The key-file context, trusting the material's CA and holding its CRL,
  // without the network.
  MRVctx* verifying()
  {
    MRVctx* ctx = authenticated(fileProfile());
    if (ctx == nullptr)
      return nullptr;
    ctx->cfgManager.setIntOpt(18, 1, true);
    const Bytes ca = suitetest::readFile(materialFile("ca.der"));
    auto root = std::make_shared<SignedCertificate>();
    EXPECT_GT(root->readFromBuff(reinterpret_cast<const char*>(ca.data()), static_cast<long>(ca.size()), 0), 0);
    ctx->keyManager.certsWithDesc.push_back({root, KeyManager::KML_USER_LIST});
    addCaCrl(ctx);
    return ctx;
  }

  // A current CRL of the CA.
  void addCaCrl(MRVctx* ctx)
  {
    std::string log;
    ASSERT_TRUE(suitetest::run(material_->dir,
                               "openssl ca -config ca.cnf -gencrl -keyfile ca.key -cert ca.crt -out fresh.pem && "
                               "openssl crl -in fresh.pem -outform DER -out fresh.crl",
                               log))
        << log;
    const Bytes der = suitetest::readFile(materialFile("fresh.crl"));
    auto* crl = new SignedCertRevList();
    ASSERT_GT(crl->readFromBuff(reinterpret_cast<const char*>(der.data()), static_cast<long>(der.size()), 0), 0);
    // Taken unless already listed.
    if (ctx->revManager.insertNonVer(crl) == 0)
      delete crl;
  }

  // A detached ContentInfo made by libcrypto: bob with SHA-256, carol with
  // SHA-512.
  Bytes opensslTwoSigners(const Bytes& content)
  {
    Pem bob = loadSigner(materialFile("soft.pem"), materialFile("soft.key"));
    Pem carol = loadSigner(materialFile("enc.pem"), materialFile("enc.key"));
    if (!bob.cert || !bob.key || !carol.cert || !carol.key)
      return Bytes();
    const int flags = CMS_BINARY | CMS_DETACHED | CMS_PARTIAL;
    CMS_ContentInfo* cms = CMS_sign(nullptr, nullptr, nullptr, nullptr, flags);
    Bytes out;
    if (cms != nullptr && CMS_add1_signer(cms, bob.cert.get(), bob.key.get(), EVP_sha256(), CMS_BINARY) != nullptr &&
        CMS_add1_signer(cms, carol.cert.get(), carol.key.get(), EVP_sha512(), CMS_BINARY) != nullptr) {
      BIO* data = BIO_new_mem_buf(content.data(), static_cast<int>(content.size()));
      if (CMS_final(cms, data, nullptr, CMS_BINARY | CMS_DETACHED) == 1) {
        unsigned char* der = nullptr;
        const int n = i2d_CMS_ContentInfo(cms, &der);
        if (n > 0)
          out.assign(der, der + n);
        OPENSSL_free(der);
      }
      BIO_free(data);
    }
    CMS_ContentInfo_free(cms);
    return out;
  }

  // A detached ContentInfo made by libcrypto: bob alone, with `md`.
  Bytes opensslOneSigner(const Bytes& content, const EVP_MD* md)
  {
    Pem bob = loadSigner(materialFile("soft.pem"), materialFile("soft.key"));
    if (!bob.cert || !bob.key)
      return Bytes();
    const int flags = CMS_BINARY | CMS_DETACHED | CMS_PARTIAL;
    CMS_ContentInfo* cms = CMS_sign(nullptr, nullptr, nullptr, nullptr, flags);
    Bytes out;
    if (cms != nullptr && CMS_add1_signer(cms, bob.cert.get(), bob.key.get(), md, CMS_BINARY) != nullptr) {
      // An empty vector may have no storage; the buffer must exist.
      BIO* data = BIO_new_mem_buf(content.empty() ? "" : static_cast<const void*>(content.data()),
                                  static_cast<int>(content.size()));
      if (CMS_final(cms, data, nullptr, CMS_BINARY | CMS_DETACHED) == 1) {
        unsigned char* der = nullptr;
        const int n = i2d_CMS_ContentInfo(cms, &der);
        if (n > 0)
          out.assign(der, der + n);
        OPENSSL_free(der);
      }
      BIO_free(data);
    }
    CMS_ContentInfo_free(cms);
    return out;
  }

  // Digest algorithms from `sig`, verification digests over `content`.
  int prepareVerification(SMIMEctx* m, const Bytes& sig, const Bytes& content, int mode = MSG_VER_SIGN)
  {
    int rc = mrvSetDigestAlgoFromMsgSignature(m, sig.data(), static_cast<long>(sig.size()));
    if (rc > 10)
      return rc;
    return msgctxtest::stream(m, mode, content, 17);
  }

  // The end of the report, where the last verdicts stand.
  std::string report(MRVctx* ctx) const
  {
    const std::string r = ctxtest::reportOf(ctx);
    return r.size() > 1500 ? r.substr(r.size() - 1500) : r;
  }
};

struct MsgInfoOwner {
  ~MsgInfoOwner()
  {
    if (info != nullptr) {
      EXPECT_EQ(0, mrvDeleteObject(info));
    }
  }
  MsgInfo* info = nullptr;
};

std::vector<SigInfo*> signaturesOf(const MsgInfo* info)
{
  std::vector<SigInfo*> out;
  for (__ListPosition* p = info->GetHeadPosition(); p != nullptr;) {
    out.push_back(TypedPointerList<SigInfo>::GetNext(p));
  }
  return out;
}

// Two libcrypto signers over streamed content verify in DER and Base64, bare
// and wrapped; a changed content byte makes both negative with reason 5.
TEST_F(CmsSig, OpensslSignaturesVerifyInEveryForm)
{
  MRVctx* ctx = verifying();
  ASSERT_NE(nullptr, ctx);
  const Bytes content = msgctxtest::content(40000, 51);
  const Bytes wrapped = opensslTwoSigners(content);
  ASSERT_FALSE(wrapped.empty());
  const Bytes bare = bareOf(wrapped);
  ASSERT_FALSE(bare.empty());
  struct Case {
    const char* name;
    Bytes sig;
  };
  const Case cases[] = {
      {"DER in a ContentInfo", wrapped},
      {"bare DER", bare},
      {"Base64 in a ContentInfo", bytesOf(base64Lines(wrapped))},
      {"bare Base64", bytesOf(base64Lines(bare))},
  };
  Bytes changed = content;
  changed[12345] ^= 0x01;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool intact : {true, false}) {
      SCOPED_TRACE(intact ? "intact" : "changed byte");
      MsgCtxHandle m(ctx);
      ASSERT_EQ(0, prepareVerification(m.get(), c.sig, intact ? content : changed)) << report(ctx);
      MsgInfoOwner result;
      Bytes sig = c.sig;
      ASSERT_EQ(0, mrvVerifyMsgSignatureExt(m.get(), sig.data(), static_cast<long>(sig.size()), &result.info))
          << report(ctx);
      ASSERT_NE(nullptr, result.info);
      const std::vector<SigInfo*> sigs = signaturesOf(result.info);
      ASSERT_EQ(2u, sigs.size());
      for (const SigInfo* s : sigs) {
        if (intact) {
          // Without a time mark no revocation evidence can postdate the
          // signature: the best verdict is incomplete with reason 11.
          EXPECT_EQ(3, s->status) << "reason " << s->reason << "\n" << report(ctx);
          EXPECT_EQ(11, s->reason);
        } else {
          EXPECT_EQ(2, s->status);
          EXPECT_EQ(5, s->reason);
        }
      }
      EXPECT_EQ(intact ? 3 : 2, result.info->status);
      EXPECT_EQ(2, result.info->fileFormat);
      EXPECT_EQ(MSG_VER_SIGN, result.info->messageType);

      SigInfo* first = nullptr;
      ASSERT_EQ(0, mrvVerifyMsgSignature(m.get(), sig.data(), static_cast<long>(sig.size()), &first)) << report(ctx);
      ASSERT_NE(nullptr, first);
      EXPECT_EQ(intact ? 3 : 2, first->status);
      EXPECT_EQ(0, mrvDeleteObject(first));
    }
  }
}

// The detached verification reports a SignedData whose unsigned
// digestAlgorithms no longer lists its signer's algorithm: both calls answer
// 10 with WARN_DIGEST_ALGO_NOT_LISTED and the signer's verdict as it was; the
// unchanged signature answers 0.
TEST_F(CmsSig, UnlistedDigestAlgorithmIsAWarning)
{
  MRVctx* ctx = verifying();
  ASSERT_NE(nullptr, ctx);
  const Bytes content = msgctxtest::content(20000, 53);
  const Bytes sig = opensslOneSigner(content, EVP_sha256());
  ASSERT_FALSE(sig.empty());
  // SHA-256's identifier first stands in the set, before the signer.
  const Bytes sha256 = {0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x01};
  const auto at = std::search(sig.begin(), sig.end(), sha256.begin(), sha256.end());
  ASSERT_NE(sig.end(), at);
  Bytes unlisted = sig;
  // 2.16.840.1.101.3.4.2.127, no hash.
  unlisted[static_cast<std::size_t>(at - sig.begin()) + 10] = 0x7F;
  for (const bool changed : {false, true}) {
    SCOPED_TRACE(changed ? "unlisted" : "unchanged");
    Bytes s = changed ? unlisted : sig;
    MsgCtxHandle m(ctx);
    // The digests are chosen from the signature as it came.
    ASSERT_GE(10, prepareVerification(m.get(), s, content)) << report(ctx);
    MsgInfoOwner result;
    EXPECT_EQ(changed ? 10 : 0, mrvVerifyMsgSignatureExt(m.get(), s.data(), static_cast<long>(s.size()), &result.info))
        << report(ctx);
    EXPECT_EQ(changed ? WARN_DIGEST_ALGO_NOT_LISTED : 0ul, mrvGetWarnings(ctx));
    ASSERT_NE(nullptr, result.info);
    const std::vector<SigInfo*> sigs = signaturesOf(result.info);
    ASSERT_EQ(1u, sigs.size());
    EXPECT_EQ(3, sigs[0]->status) << report(ctx);
    EXPECT_EQ(11, sigs[0]->reason);

    SigInfo* first = nullptr;
    EXPECT_EQ(changed ? 10 : 0, mrvVerifyMsgSignature(m.get(), s.data(), static_cast<long>(s.size()), &first))
        << report(ctx);
    EXPECT_EQ(changed ? WARN_DIGEST_ALGO_NOT_LISTED : 0ul, mrvGetWarnings(ctx));
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(3, first->status);
    EXPECT_EQ(0, mrvDeleteObject(first));
  }
}

// A verification context digests SHA-1 beside the configured SHA-256, as the
// signature it checks arrives only after the content: a libcrypto signer
// over SHA-1 verifies without its algorithms given first, a changed byte
// makes it negative, and the SHA-1 of the content is libcrypto's.
TEST_F(CmsSig, Sha1SignatureGivenAfterTheContent)
{
  MRVctx* ctx = verifying();
  ASSERT_NE(nullptr, ctx);
  ctx->cfgManager.setHashAlgo(LV_HASH_DHF_ALGO_SHA256, true, false);
  const Bytes content = msgctxtest::content(700000, 53);
  Bytes sig = opensslOneSigner(content, EVP_sha1());
  ASSERT_FALSE(sig.empty());
  unsigned char expected[EVP_MAX_MD_SIZE];
  unsigned int expectedLen = 0;
  ASSERT_EQ(1, EVP_Digest(content.data(), content.size(), expected, &expectedLen, EVP_sha1(), nullptr));
  Bytes changed = content;
  changed[654321] ^= 0x80;
  for (const bool intact : {true, false}) {
    SCOPED_TRACE(intact ? "intact" : "changed byte");
    MsgCtxHandle m(ctx);
    ASSERT_EQ(0, msgctxtest::stream(m.get(), MSG_VER_SIGN, intact ? content : changed, 29)) << report(ctx);
    MsgInfoOwner result;
    ASSERT_EQ(0, mrvVerifyMsgSignatureExt(m.get(), sig.data(), static_cast<long>(sig.size()), &result.info))
        << report(ctx);
    ASSERT_NE(nullptr, result.info);
    const std::vector<SigInfo*> sigs = signaturesOf(result.info);
    ASSERT_EQ(1u, sigs.size());
    EXPECT_EQ(intact ? 3 : 2, sigs[0]->status) << "reason " << sigs[0]->reason << "\n" << report(ctx);
    EXPECT_EQ(intact ? 11 : 5, sigs[0]->reason);
    if (intact) {
      MessageDigestCtx* d = m.get()->getSignEnvMsgCtx()->digests.getHashCtx(LV_HASH_DHF_ALGO_SHA1);
      ASSERT_NE(nullptr, d);
      if (!d->isFinished())
        d->finish();
      std::string value;
      ASSERT_EQ(1, d->getHash(value));
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(expected), expectedLen), value);
    }
  }
}

// The generic verification path digests what the coming signature can
// read, in one pass: with no signature named before the start it digests
// SHA-1 beside the configured SHA-256 (a SHA-1 signer given after the content
// verifies); a signature named first gets its own algorithms and the
// configured one, with SHA-1 only where it reads it (a signer over SHA-1, or
// one without signed attributes that signs the content's SHA-1 under another
// digest algorithm). Every digest the context gives back is libcrypto's over
// the same content, at the edges of the engine's 4 KiB chunks and of the
// 16 KiB blocks of the one pass.
TEST_F(CmsSig, GenericVerificationDigestsWhatTheSignatureReads)
{
  MRVctx* ctx = verifying();
  ASSERT_NE(nullptr, ctx);
  ctx->cfgManager.setHashAlgo(LV_HASH_DHF_ALGO_SHA256, true, false);
  using Algos = std::vector<LvHashAlgo>;
  const LvHashAlgo sha1 = LV_HASH_DHF_ALGO_SHA1, sha256 = LV_HASH_DHF_ALGO_SHA256, sha512 = LV_HASH_DHF_ALGO_SHA512;
  auto evpOf = [](LvHashAlgo a) -> const EVP_MD* {
    switch (a) {
    case LV_HASH_DHF_ALGO_SHA1: return EVP_sha1();
    case LV_HASH_DHF_ALGO_SHA256: return EVP_sha256();
    case LV_HASH_DHF_ALGO_SHA512: return EVP_sha512();
    default: return nullptr;
    }
  };
  // libcrypto's SHA-1 signer without signed attributes, its digest algorithm
  // then renamed SHA-256 and its signature algorithm named
  // sha1WithRSAEncryption: the signature covers the content's SHA-1 still.
  auto sha1ValueUnderSha256Name = [&](const Bytes& content) {
    Pem bob = loadSigner(materialFile("soft.pem"), materialFile("soft.key"));
    Bytes der;
    CMS_ContentInfo* cms = nullptr;
    BIO* data = BIO_new_mem_buf(content.empty() ? "" : static_cast<const void*>(content.data()),
                                static_cast<int>(content.size()));
    if (bob.cert && bob.key && data != nullptr)
      cms = CMS_sign(nullptr, nullptr, nullptr, nullptr, CMS_BINARY | CMS_DETACHED | CMS_PARTIAL);
    if (cms != nullptr && CMS_add1_signer(cms, bob.cert.get(), bob.key.get(), EVP_sha1(), CMS_BINARY | CMS_NOATTR) &&
        CMS_final(cms, data, nullptr, CMS_BINARY | CMS_DETACHED) == 1) {
      unsigned char* p = nullptr;
      const int n = i2d_CMS_ContentInfo(cms, &p);
      if (n > 0)
        der.assign(p, p + n);
      OPENSSL_free(p);
    }
    CMS_ContentInfo_free(cms);
    BIO_free(data);
    MemFile in(der.data(), static_cast<long>(der.size()), 0, 0);
    SignedDataReader r;
    if (der.empty() || r.read(in) != 0)
      return Bytes();
    r.current->digestAlgorithms.clean();
    asnAddNewElement<AlgorithmIdentifier>(r.current->digestAlgorithms)->algorithm = "2.16.840.1.101.3.4.2.1";
    SignerInfo* si = ASNsetList<SignerInfo>::GetAt(r.current->signerInfos.GetHeadPosition());
    si->digestAlgorithm.algorithm = "2.16.840.1.101.3.4.2.1";
    si->signatureAlgorithm.algorithm = "1.2.840.113549.1.1.5";  // sha1WithRSAEncryption
    MemFile out;
    if (r.write(out) != 0)
      return Bytes();
    return Bytes(out.pBuf, out.pBuf + out.len);
  };
  struct Case {
    const char* name;
    bool namedFirst;  // the signature goes to mrvSetDigestAlgoFromMsgSignature before the start
    int kind;         // 0: libcrypto's signer over `md`; 1: SHA-1 value under the SHA-256 name
    const EVP_MD* md;
    Algos listed;     // the digests after the message, in the list's order
  };
  const Case cases[] = {
      {"SHA-1 signer given after the content", false, 0, EVP_sha1(), {sha1, sha256}},
      {"SHA-256 signer given after the content", false, 0, EVP_sha256(), {sha1, sha256}},
      {"SHA-256 signer named first", true, 0, EVP_sha256(), {sha256}},
      {"SHA-512 signer named first", true, 0, EVP_sha512(), {sha256, sha512}},
      {"SHA-1 signer named first", true, 0, EVP_sha1(), {sha1, sha256}},
      {"SHA-1 value under a SHA-256 name, named first", true, 1, nullptr, {sha1, sha256}},
  };
  const std::size_t lengths[] = {0, 1, 4095, 4096, 4097, 16383, 16384, 16385, 3 * 1048576 + 4097};
  for (const std::size_t length : lengths) {
    SCOPED_TRACE("length " + std::to_string(length));
    const Bytes content = msgctxtest::content(length, 61);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      Bytes sig = c.kind == 0 ? opensslOneSigner(content, c.md) : sha1ValueUnderSha256Name(content);
      ASSERT_FALSE(sig.empty());
      MsgCtxHandle m(ctx);
      ASSERT_EQ(0, m.rc);
      if (c.namedFirst) {
        ASSERT_EQ(0, mrvSetDigestAlgoFromMsgSignature(m.get(), sig.data(), static_cast<long>(sig.size())))
            << report(ctx);
      }
      ASSERT_EQ(0, msgctxtest::stream(m.get(), MSG_VER_SIGN, content, 37)) << report(ctx);
      MessageDigestCtxList& list = m.get()->getSignEnvMsgCtx()->digests;
      Algos listed;
      for (std::size_t i = 0; i < list.size(); ++i)
        listed.push_back(list.getHashAlgo(static_cast<int>(i)));
      EXPECT_EQ(c.listed, listed);
      for (const LvHashAlgo a : listed) {
        const MessageDigestCtx* d = list.getHashCtx(a);
        ASSERT_NE(nullptr, d);
        ASSERT_NE(nullptr, evpOf(a)) << "algorithm " << a;
        unsigned char expected[EVP_MAX_MD_SIZE];
        unsigned int expectedLen = 0;
        ASSERT_EQ(1, EVP_Digest(content.data(), content.size(), expected, &expectedLen, evpOf(a), nullptr));
        std::string value;
        ASSERT_EQ(1, d->getHash(value)) << "algorithm " << a;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(expected), expectedLen), value) << "algorithm " << a;
        EXPECT_EQ(content.size(), d->getByteCount()) << "algorithm " << a;
      }
      MsgInfoOwner result;
      ASSERT_EQ(0, mrvVerifyMsgSignatureExt(m.get(), sig.data(), static_cast<long>(sig.size()), &result.info))
          << report(ctx);
      ASSERT_NE(nullptr, result.info);
      const std::vector<SigInfo*> sigs = signaturesOf(result.info);
      ASSERT_EQ(1u, sigs.size());
      EXPECT_EQ(3, sigs[0]->status) << "reason " << sigs[0]->reason << "\n" << report(ctx);
      EXPECT_EQ(11, sigs[0]->reason);
    }
  }
}

// A signature named before a start speaks for that message alone: the next
// start on the context, named nothing, lists SHA-1 again at the head (any
// signature may follow its content); one named while a message streams
// speaks for no later start either.
TEST_F(CmsSig, NamedSignatureSpeaksForOneMessage)
{
  MRVctx* ctx = verifying();
  ASSERT_NE(nullptr, ctx);
  ctx->cfgManager.setHashAlgo(LV_HASH_DHF_ALGO_SHA256, true, false);
  using Algos = std::vector<LvHashAlgo>;
  const LvHashAlgo sha1 = LV_HASH_DHF_ALGO_SHA1, sha256 = LV_HASH_DHF_ALGO_SHA256;
  const Bytes content = msgctxtest::content(300000, 67);
  const Bytes over256 = opensslOneSigner(content, EVP_sha256());
  ASSERT_FALSE(over256.empty());
  auto listed = [](SMIMEctx* m) {
    const MessageDigestCtxList& list = m->getSignEnvMsgCtx()->digests;
    Algos out;
    for (std::size_t i = 0; i < list.size(); ++i)
      out.push_back(list.getHashAlgo(static_cast<int>(i)));
    return out;
  };
  auto name = [&](SMIMEctx* m) {
    return mrvSetDigestAlgoFromMsgSignature(m, over256.data(), static_cast<long>(over256.size()));
  };
  {
    SCOPED_TRACE("named before the start");
    MsgCtxHandle m(ctx);
    ASSERT_EQ(0, name(m.get()));
    ASSERT_EQ(0, msgctxtest::stream(m.get(), MSG_VER_SIGN, content, 41)) << report(ctx);
    EXPECT_EQ(Algos{sha256}, listed(m.get()));
    ASSERT_EQ(0, mrvProcessMsgInit(m.get(), MSG_VER_SIGN)) << report(ctx);
    EXPECT_EQ((Algos{sha1, sha256}), listed(m.get()));
  }
  {
    SCOPED_TRACE("named while the message streams");
    MsgCtxHandle m(ctx);
    ASSERT_EQ(0, mrvProcessMsgInit(m.get(), MSG_VER_SIGN));
    ASSERT_EQ(0, name(m.get()));
    void* ob = nullptr;
    long ol = 0;
    ASSERT_EQ(0, mrvProcessMsgStep(m.get(), const_cast<std::uint8_t*>(content.data()), static_cast<long>(content.size()),
                                   &ob, &ol));
    msgctxtest::take(ob, ol);
    ASSERT_EQ(0, mrvProcessMsgFinish(m.get(), &ob, &ol));
    msgctxtest::take(ob, ol);
    EXPECT_EQ((Algos{sha1, sha256}), listed(m.get()));
    ASSERT_EQ(0, mrvProcessMsgInit(m.get(), MSG_VER_SIGN)) << report(ctx);
    EXPECT_EQ((Algos{sha1, sha256}), listed(m.get()));
  }
}

// The results stay readable after the message context is gone.
TEST_F(CmsSig, ResultsOutliveTheMessageContext)
{
  MRVctx* ctx = verifying();
  ASSERT_NE(nullptr, ctx);
  const Bytes content = msgctxtest::content(3000, 52);
  Bytes sig = opensslTwoSigners(content);
  ASSERT_FALSE(sig.empty());
  SMIMEctx* m = nullptr;
  ASSERT_EQ(0, mrvCreateMsgCtx(&m, ctx));
  ASSERT_EQ(0, prepareVerification(m, sig, content));
  MsgInfoOwner all;
  SigInfo* one = nullptr;
  ASSERT_EQ(0, mrvVerifyMsgSignatureExt(m, sig.data(), static_cast<long>(sig.size()), &all.info));
  ASSERT_EQ(0, mrvVerifyMsgSignature(m, sig.data(), static_cast<long>(sig.size()), &one));
  ASSERT_EQ(0, mrvDeleteObject(m));
  sig.assign(sig.size(), 0);
  std::vector<SigInfo*> sigs = signaturesOf(all.info);
  sigs.push_back(one);
  for (SigInfo* s : sigs) {
    ASSERT_NE(nullptr, s->properties);
    std::string digest;
    s->properties->getMessageDigestValue(s->properties->digestAlgorithm, digest);
    EXPECT_FALSE(digest.empty());
    EXPECT_FALSE(s->path.empty());
  }
  EXPECT_EQ(0, mrvDeleteObject(one));
}

// A SignedData without signers is never a verified message.
TEST_F(CmsSig, MessageWithoutSignersIsNegative)
{
  MRVctx* ctx = verifying();
  ASSERT_NE(nullptr, ctx);
  std::string log;
  ASSERT_TRUE(suitetest::run(scratch,
                             "openssl crl2pkcs7 -nocrl -certfile " + caFile() + " -outform DER -out none.p7",
                             log))
      << log;
  Bytes none = suitetest::readFile(scratch.file("none.p7"));
  MsgCtxHandle m(ctx);
  ASSERT_EQ(0, prepareVerification(m.get(), none, Bytes(10, 'a')));
  MsgInfoOwner result;
  ASSERT_EQ(0, mrvVerifyMsgSignatureExt(m.get(), none.data(), static_cast<long>(none.size()), &result.info));
  ASSERT_NE(nullptr, result.info);
  EXPECT_EQ(0, result.info->GetCount());
  EXPECT_EQ(2, result.info->status);
  EXPECT_NE(std::string::npos, report(ctx).find("nie zawiera podpis")) << report(ctx);
  SigInfo* one = nullptr;
  EXPECT_EQ(89, mrvVerifyMsgSignature(m.get(), none.data(), static_cast<long>(none.size()), &one));
  EXPECT_EQ(nullptr, one);
}

// An attached signature: the single verification notes that the detached
// signature carries data and verifies; the others refuse it.
TEST_F(CmsSig, AttachedSignatureWhereDetachedIsExpected)
{
  MRVctx* ctx = verifying();
  ASSERT_NE(nullptr, ctx);
  const Bytes content = msgctxtest::content(2000, 53);
  suitetest::writeFile(scratch.file("a.bin"), content);
  std::string log;
  ASSERT_TRUE(suitetest::run(scratch,
                             "openssl cms -sign -nodetach -binary -md sha256 -in a.bin -signer " +
                                 materialFile("soft.pem") + " -inkey " + materialFile("soft.key") +
                                 " -outform DER -out a.p7",
                             log))
      << log;
  Bytes sig = suitetest::readFile(scratch.file("a.p7"));
  MsgCtxHandle m(ctx);
  ASSERT_EQ(0, prepareVerification(m.get(), sig, content));
  SigInfo* one = nullptr;
  ASSERT_EQ(0, mrvVerifyMsgSignature(m.get(), sig.data(), static_cast<long>(sig.size()), &one)) << report(ctx);
  EXPECT_EQ(3, one->status) << report(ctx);
  EXPECT_EQ(11, one->reason);
  EXPECT_NE(std::string::npos, ctxtest::reportOf(ctx).find("Podpis odłączony zawiera dane"));
  EXPECT_EQ(0, mrvDeleteObject(one));
  MsgInfoOwner result;
  EXPECT_EQ(113, mrvVerifyMsgSignatureExt(m.get(), sig.data(), static_cast<long>(sig.size()), &result.info));
  EXPECT_EQ(nullptr, result.info);
  void* ob = nullptr;
  long ol = 0;
  EXPECT_EQ(113, mrvAddMsgSignature(m.get(), sig.data(), static_cast<long>(sig.size()), &ob, &ol));
  EXPECT_EQ(nullptr, ob);
}

// Digest algorithms that the signature names but the engine does not know
// are reported one by one and do not fail the call; unreadable input does.
TEST_F(CmsSig, DigestAlgorithmsFromSignature)
{
  MRVctx* ctx = verifying();
  ASSERT_NE(nullptr, ctx);
  const Bytes wrapped = opensslTwoSigners(Bytes(10, 'x'));
  MemFile in(const_cast<std::uint8_t*>(wrapped.data()), static_cast<long>(wrapped.size()), 0, 0);
  SignedDataReader r;
  ASSERT_EQ(0, r.read(in));
  for (const char* oid : {"1.2.3.4.5", "1.3.6.1.4.1.32473.9"}) {
    AlgorithmIdentifier* a = asnAddNewElement<AlgorithmIdentifier>(r.current->digestAlgorithms);
    a->algorithm = oid;
  }
  MemFile out;
  ASSERT_EQ(0, r.write(out));
  Bytes sig(out.pBuf, out.pBuf + out.len);
  MsgCtxHandle m(ctx);
  ASSERT_EQ(0, mrvSetDigestAlgoFromMsgSignature(m.get(), sig.data(), static_cast<long>(sig.size())));
  const std::string text = report(ctx);
  std::size_t count = 0;
  for (std::size_t at = text.find("nieznany algorytm"); at != std::string::npos; at = text.find("nieznany algorytm", at + 1))
    ++count;
  EXPECT_EQ(2u, count) << text;
  std::uint8_t junk[] = {0x30, 0x03, 0x02, 0x01, 0x01};
  EXPECT_EQ(89, mrvSetDigestAlgoFromMsgSignature(m.get(), junk, sizeof junk));
  EXPECT_EQ(20, mrvSetDigestAlgoFromMsgSignature(m.get(), nullptr, 1));
}

// Bare signature values made by openssl pkeyutl verify against the
// certificate set on the context; a changed value is negative.
TEST_F(CmsSig, BareValuesFromPkeyutl)
{
  MRVctx* ctx = verifying();
  ASSERT_NE(nullptr, ctx);
  const Bytes content = msgctxtest::content(25000, 54);
  suitetest::writeFile(scratch.file("c.bin"), content);
  struct Case {
    const char* name;
    const char* key;
    const char* certDer;
  };
  const Case cases[] = {{"RSA", "soft.key", "soft.der"}, {"EC", "eck.key", "eck.der"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string log;
    ASSERT_TRUE(suitetest::run(scratch,
                               "openssl dgst -sha256 -binary c.bin > c.dgst && openssl pkeyutl -sign -inkey " +
                                   materialFile(c.key) + " -in c.dgst -pkeyopt digest:sha256 -out c.sig",
                               log))
        << log;
    const Bytes der = suitetest::readFile(materialFile(c.certDer));
    SignedCertificate cert;
    ASSERT_GT(cert.readFromBuff(reinterpret_cast<const char*>(der.data()), static_cast<long>(der.size()), 0), 0);
    Bytes value = suitetest::readFile(scratch.file("c.sig"));
    for (const bool intact : {true, false}) {
      SCOPED_TRACE(intact ? "intact" : "changed value");
      Bytes v = value;
      if (!intact)
        v[v.size() / 2] ^= 0x10;
      MsgCtxHandle m(ctx);
      ASSERT_EQ(0, mrvProcessMsgInit(m.get(), MSG_VER_SIG_ONLY));
      ASSERT_EQ(0, mrvSetVerifyCertificate(m.get(), &cert));
      ASSERT_EQ(0, msgctxtest::stream(m.get(), MSG_VER_SIG_ONLY, content, 4)) << report(ctx);
      SigInfo* one = nullptr;
      ASSERT_EQ(0, mrvVerifyMsgSignature(m.get(), v.data(), static_cast<long>(v.size()), &one)) << report(ctx);
      EXPECT_EQ(intact ? 4 : 2, one->status) << report(ctx);
      EXPECT_EQ(2, one->form);
      EXPECT_EQ(0, mrvDeleteObject(one));
      MsgInfoOwner all;
      ASSERT_EQ(0, mrvVerifyMsgSignatureExt(m.get(), v.data(), static_cast<long>(v.size()), &all.info));
      EXPECT_EQ(1, all.info->GetCount());
      EXPECT_EQ(intact ? 4 : 2, all.info->status);
    }
  }
  MsgCtxHandle m(ctx);
  ASSERT_EQ(0, mrvProcessMsgInit(m.get(), MSG_VER_SIGN));
  const Bytes der = suitetest::readFile(materialFile("soft.der"));
  SignedCertificate cert;
  ASSERT_GT(cert.readFromBuff(reinterpret_cast<const char*>(der.data()), static_cast<long>(der.size()), 0), 0);
  EXPECT_EQ(113, mrvSetVerifyCertificate(m.get(), &cert));
}

// The context's own signature joins an existing detached signature, which
// keeps its encoding; openssl verifies every signer of the result.
TEST_F(CmsSig, AddedSignatureJoinsExistingOne)
{
  MRVctx* ctx = verifying();
  ASSERT_NE(nullptr, ctx);
  const Bytes content = msgctxtest::content(30000, 55);
  suitetest::writeFile(scratch.file("j.bin"), content);
  std::string log;
  ASSERT_TRUE(suitetest::run(scratch,
                             "openssl cms -sign -binary -md sha256 -in j.bin -signer " + materialFile("enc.pem") +
                                 " -inkey " + materialFile("enc.key") + " -outform DER -out j.p7",
                             log))
      << log;
  const Bytes existing = suitetest::readFile(scratch.file("j.p7"));
  // DER, Base64, and a text envelope, which comes back in the same envelope.
  for (const int form : {0, 1, 2}) {
    const bool base64 = form == 1;
    const bool armoured = form == 2;
    SCOPED_TRACE(form == 0 ? "DER" : base64 ? "Base64" : "BEGIN PKCS7");
    const std::string label = "-----BEGIN PKCS7-----";
    Bytes input = base64     ? bytesOf(base64Lines(existing))
                  : armoured ? bytesOf(label + "\r\n" + base64Lines(existing) + "-----END PKCS7-----\r\n")
                             : existing;
    MsgCtxHandle m(ctx);
    ASSERT_EQ(0, msgctxtest::stream(m.get(), MSG_SIGN, content, 22)) << report(ctx);
    void* ob = nullptr;
    long ol = 0;
    ASSERT_EQ(0, mrvAddMsgSignature(m.get(), input.data(), static_cast<long>(input.size()), &ob, &ol)) << report(ctx);
    const Bytes merged = msgctxtest::take(ob, ol);
    ASSERT_FALSE(merged.empty());
    EXPECT_EQ(form != 0, merged[0] != 0x30);
    if (armoured) {
      ASSERT_EQ(0, std::string(merged.begin(), merged.end()).rfind(label, 0));
    }
    // Base64 output becomes a PEM block for openssl.
    std::string text(merged.begin(), merged.end());
    if (!text.empty() && text.back() != '\n')
      text += "\n";
    const Bytes file =
        base64 ? bytesOf("-----BEGIN CMS-----\n" + text + "-----END CMS-----\n") : merged;
    suitetest::writeFile(scratch.file("merged"), file);
    EXPECT_TRUE(suitetest::run(scratch,
                               std::string("openssl cms -verify -binary -inform ") + (form != 0 ? "PEM" : "DER") +
                                   " -in merged -content j.bin -CAfile " + caFile() + " -out /dev/null",
                               log))
        << log;
    MemFile mf(const_cast<std::uint8_t*>(merged.data()), static_cast<long>(merged.size()), 0, 0);
    SignedDataReader r;
    ASSERT_EQ(0, readCmsWithBase64Retry(r, mf, nullptr));
    EXPECT_EQ(2, r.current->signerInfos.GetCount());
    EXPECT_TRUE(r.wrapped);
  }
}

// The long form goes to signers that verify: positively, or incompletely
// for want of later revocation data while option 35 allows it; never to a
// negative one. Nothing is written when a signer is refused.
TEST_F(CmsSig, LongFormOnlyForVerifiedSigners)
{
  MRVctx* ctx = verifying();
  ASSERT_NE(nullptr, ctx);
  const Bytes content = msgctxtest::content(1000, 56);
  Bytes sig = opensslTwoSigners(content);
  ASSERT_FALSE(sig.empty());
  suitetest::writeFile(scratch.file("long.bin"), content);
  struct Case {
    const char* name;
    long option35;
    bool sameContent;
    int want;
    const char* entry;
  };
  const Case cases[] = {
      {"old CRL allowed", 0, true, 0, nullptr},
      {"new CRL needed", 1, true, 156, "<W>Podpis niekompletnie zweryfikowany</W>"},
      {"other content", 0, false, 156, "<E>Podpis negatywnie zweryfikowany</E>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(0, mrvSetOptionInt(ctx, 35, c.option35));
    MsgCtxHandle m(ctx);
    ASSERT_EQ(0, prepareVerification(m.get(), sig, c.sameContent ? content : Bytes(1000, 'z')));
    void* ob = nullptr;
    long ol = 0;
    ASSERT_EQ(c.want, mrvAddLongFormMsgSignature(m.get(), sig.data(), static_cast<long>(sig.size()), &ob, &ol))
        << report(ctx);
    Bytes longForm = msgctxtest::take(ob, ol);
    if (c.want != 0) {
      EXPECT_TRUE(longForm.empty());
      EXPECT_NE(std::string::npos, ctxtest::reportOf(ctx).find(c.entry)) << report(ctx);
      EXPECT_NE(std::string::npos, ctxtest::reportOf(ctx).find("Błąd podczas tworzenia postaci archiwalnej: "));
      continue;
    }
    ASSERT_GT(longForm.size(), sig.size());
    suitetest::writeFile(scratch.file("long.p7"), longForm);
    std::string log;
    EXPECT_TRUE(suitetest::run(scratch,
                               "openssl cms -verify -binary -inform DER -in long.p7 -content long.bin -CAfile " +
                                   caFile() + " -out /dev/null",
                               log))
        << log;
    MsgInfoOwner result;
    ASSERT_EQ(0,
              mrvVerifyMsgSignatureExt(m.get(), longForm.data(), static_cast<long>(longForm.size()), &result.info));
    EXPECT_EQ(2, result.info->GetCount());
    EXPECT_LT(2, result.info->status) << report(ctx);
  }
  MsgCtxHandle m(ctx);
  MemFile in(sig.data(), static_cast<long>(sig.size()), 0, 0);
  MemFile out;
  EXPECT_EQ(113, mrvAddArchiveFormMsgSignatureGF(m.get(), MSG_ADD_TIME_STAMP, &in, &out, nullptr, false));
  void* ob = nullptr;
  long ol = 0;
  EXPECT_EQ(20, mrvAddLongFormMsgSignature(m.get(), sig.data(), 0, &ob, &ol));
}


// Every operation on existing signatures refuses a null handle and one that
// is no message context, before it reads anything.
TEST_F(CmsSig, HandlesThatAreNoMessageContext)
{
  MRVctx* ctx = verifying();
  ASSERT_NE(nullptr, ctx);
  std::uint8_t sig[] = {0x30, 0x00};
  void* ob = nullptr;
  long ol = 0;
  SigInfo* si = nullptr;
  MsgInfo* mi = nullptr;
  struct Row {
    const char* name;
    std::function<int(SMIMEctx*)> call;
  };
  const Row rows[] = {
      {"mrvVerifyMsgSignature", [&](SMIMEctx* h) { return mrvVerifyMsgSignature(h, sig, 2, &si); }},
      {"mrvVerifyMsgSignatureExt", [&](SMIMEctx* h) { return mrvVerifyMsgSignatureExt(h, sig, 2, &mi); }},
      {"mrvTimeStampMsgSignatures",
       [&](SMIMEctx* h) { return mrvTimeStampMsgSignatures(h, sig, 2, &ob, &ol, nullptr); }},
      {"mrvAddLongFormMsgSignature", [&](SMIMEctx* h) { return mrvAddLongFormMsgSignature(h, sig, 2, &ob, &ol); }},
      {"mrvAddArchiveFormMsgSignature",
       [&](SMIMEctx* h) { return mrvAddArchiveFormMsgSignature(h, sig, 2, &ob, &ol, nullptr); }},
      {"mrvAddMsgSignature", [&](SMIMEctx* h) { return mrvAddMsgSignature(h, sig, 2, &ob, &ol); }},
      {"mrvSetDigestAlgoFromMsgSignature", [&](SMIMEctx* h) { return mrvSetDigestAlgoFromMsgSignature(h, sig, 2); }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(20, r.call(nullptr));
    EXPECT_EQ(20, r.call(reinterpret_cast<SMIMEctx*>(ctx)));
    EXPECT_EQ(nullptr, ob);
    EXPECT_EQ(nullptr, si);
    EXPECT_EQ(nullptr, mi);
  }
}

const std::string kStampTool = std::string("/usr/bin/python3 ") + SUITE_TESTDATA_DIR + "/smime/countersig.py";

// Signature time-stamps from `openssl ts -reply` behind the HTTP double.
class CmsSigStamp : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(tstest::TsaWorld::get().ready) << "making the authority failed";
    net = tstest::TsaWorld::get().context();
    // The context as authentication leaves it for signing and time-stamping.
    net->ctx.authDone = 1;
    net->ctx.funAvailable = 0x7;
    std::string log;
    ASSERT_TRUE(sh("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout ca.key -subj /CN=ca "
                   "-days 30 -out ca.crt && for n in erin frank; do openssl req -new -newkey rsa:2048 -nodes -keyout "
                   "$n.key -subj /CN=$n -out $n.csr && openssl x509 -req -in $n.csr -CA ca.crt -CAkey ca.key -days 30 "
                   "-out $n.pem || exit 1; done && head -c 3000 /dev/urandom > c.bin && openssl cms -sign -binary -md "
                   "sha256 -in c.bin -signer erin.pem -inkey erin.key -signer frank.pem -inkey frank.key -outform DER "
                   "-out two.p7",
                   log))
        << log;
    signature = suitetest::readFile(scratch.file("two.p7"));
  }

  bool sh(const std::string& cmd, std::string& out) { return suitetest::run(scratch, cmd, out); }

  // The stamped signers as "<name> stamps=N" lines; every token passes
  // openssl's verification over the signature value it stamps.
  std::string stamps(const Bytes& der)
  {
    suitetest::writeFile(scratch.file("m.der"), der);
    std::string log;
    if (!sh("rm -rf cut && mkdir cut && " + kStampTool + " stamps m.der cut", log)) {
      ADD_FAILURE() << log;
      return "";
    }
    std::string verify;
    const tstest::TsaWorld& w = tstest::TsaWorld::get();
    EXPECT_TRUE(sh("for t in cut/*.tst*; do openssl ts -verify -token_in -in $t -data ${t%.tst*}.sig -CAfile " +
                       w.file("root.pem") + " -untrusted " + w.file("tsa.pem") + " || exit 1; done",
                   verify))
        << verify;
    return log;
  }

  std::unique_ptr<nettest::NetContext> net;
  suitetest::ScratchDir scratch;
  Bytes signature;
};

// Every signer gets one token; Base64 input comes back in Base64.
TEST_F(CmsSigStamp, EverySignerIsStamped)
{
  net->addServer("tsa", SU_DAT, tstest::TsaWorld::get().url("/tsa"));
  for (const bool base64 : {false, true}) {
    SCOPED_TRACE(base64 ? "Base64" : "DER");
    MsgCtxHandle m(&net->ctx);
    ASSERT_EQ(0, m.rc);
    Bytes input = base64 ? bytesOf(base64Lines(signature)) : signature;
    void* ob = nullptr;
    long ol = 0;
    ASSERT_EQ(0, mrvTimeStampMsgSignatures(m.get(), input.data(), static_cast<long>(input.size()), &ob, &ol, nullptr))
        << ctxtest::reportOf(&net->ctx);
    Bytes out = msgctxtest::take(ob, ol);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(base64, out[0] != 0x30);
    if (base64) {
      MemFile b64(out.data(), static_cast<long>(out.size()), 0, 0);
      SignedDataReader r;
      ASSERT_EQ(0, readCmsWithBase64Retry(r, b64, nullptr));
      MemFile der;
      ASSERT_EQ(0, r.write(der));
      out.assign(der.pBuf, der.pBuf + der.len);
    }
    // The signers stand in DER order of the set.
    const std::string lines = stamps(out);
    EXPECT_TRUE(lines == "erin stamps=1\nfrank stamps=1\n" || lines == "frank stamps=1\nerin stamps=1\n") << lines;
    suitetest::writeFile(scratch.file("s.p7"), out);
    std::string log;
    EXPECT_TRUE(sh("openssl cms -verify -binary -inform DER -in s.p7 -content c.bin -CAfile ca.crt -out /dev/null", log))
        << log;
  }
}

// Without a server 125 and the report line; the report of the call before
// stays; an empty input is refused at once.
TEST_F(CmsSigStamp, FailuresAndTheReport)
{
  MsgCtxHandle m(&net->ctx);
  void* ob = nullptr;
  long ol = 0;
  net->ctx.report << "earlier entry";
  EXPECT_EQ(125, mrvTimeStampMsgSignatures(m.get(), signature.data(), static_cast<long>(signature.size()), &ob, &ol,
                                           nullptr));
  EXPECT_EQ(nullptr, ob);
  const std::string text = ctxtest::reportOf(&net->ctx);
  EXPECT_NE(std::string::npos, text.find("earlier entry")) << text;
  EXPECT_NE(std::string::npos, text.find("brak zdefiniowanych serwerów znakowania czasem.")) << text;
  EXPECT_EQ(20, mrvTimeStampMsgSignatures(m.get(), signature.data(), 0, &ob, &ol, nullptr));
  net->ctx.authDone = 0;
  EXPECT_EQ(22, mrvTimeStampMsgSignatures(m.get(), signature.data(), static_cast<long>(signature.size()), &ob, &ol,
                                          nullptr));
}

// Archive time-stamp attributes of every signer of `der`.
std::vector<int> archiveStampsPerSigner(const Bytes& der)
{
  std::vector<int> out;
  MemFile in(const_cast<std::uint8_t*>(der.data()), static_cast<long>(der.size()), 0, 0);
  SignedDataReader r;
  if (r.read(in) != 0)
    return out;
  for (__ListPosition* p = r.current->signerInfos.GetHeadPosition(); p != nullptr;) {
    const SignerInfo* si = ASNsetList<SignerInfo>::GetNext(p);
    int n = 0;
    if (si->unsignedAttrsPresent)
      for (__ListPosition* q = si->unsignedAttrs.GetHeadPosition(); q != nullptr;) {
        const Attribute* a = ASNsetList<Attribute>::GetNext(q);
        if (a->attrType == "1.2.840.113549.1.9.16.2.27" || a->attrType == "1.2.840.113549.1.9.16.2.48")
          ++n;
      }
    out.push_back(n);
  }
  return out;
}

// The archive form over content streamed through the context: every signer
// gets one archive time-stamp from the authority, and the signature still
// verifies; a signature whose signers do not verify gets nothing.
TEST_F(CmsSigStamp, ArchiveFormForEverySigner)
{
  net->addServer("tsa", SU_DAT, tstest::TsaWorld::get().url("/tsa"));
  MRVctx& ctx = net->ctx;
  ctx.initDone = 1;
  // Signatures without a time mark are incomplete (reason 11) at best.
  ctx.cfgManager.setIntOpt(35, 0, true);
  std::string log;
  ASSERT_TRUE(sh("mkdir -p db && : > db/index.txt && echo 01 > db/crlnumber && printf '[ca]\ndefault_ca=d\n[d]\n"
                 "database=db/index.txt\ncrlnumber=db/crlnumber\ndefault_md=sha256\ndefault_crl_days=30\n' > ca.cnf && "
                 "openssl ca -config ca.cnf -gencrl -keyfile ca.key -cert ca.crt -out ca.crl.pem && openssl crl -in "
                 "ca.crl.pem -outform DER -out ca.crl && openssl x509 -in ca.crt -outform DER -out ca.der",
                 log))
      << log;
  const Bytes caDer = suitetest::readFile(scratch.file("ca.der"));
  auto root = std::make_shared<SignedCertificate>();
  ASSERT_GT(root->readFromBuff(reinterpret_cast<const char*>(caDer.data()), static_cast<long>(caDer.size()), 0), 0);
  ctx.keyManager.certsWithDesc.push_back({root, KeyManager::KML_USER_LIST});
  const Bytes crlDer = suitetest::readFile(scratch.file("ca.crl"));
  auto* crl = new SignedCertRevList();
  ASSERT_GT(crl->readFromBuff(reinterpret_cast<const char*>(crlDer.data()), static_cast<long>(crlDer.size()), 0), 0);
  if (ctx.revManager.insertNonVer(crl) == 0)
    delete crl;
  const Bytes content = suitetest::readFile(scratch.file("c.bin"));

  for (const bool sameContent : {true, false}) {
    SCOPED_TRACE(sameContent ? "signed content" : "other content");
    MsgCtxHandle m(&ctx);
    ASSERT_EQ(0, mrvSetDigestAlgoFromMsgSignature(m.get(), signature.data(), static_cast<long>(signature.size())));
    ASSERT_EQ(0, msgctxtest::stream(m.get(), MSG_VER_SIGN, sameContent ? content : Bytes(content.size(), 'q'), 3));
    void* ob = nullptr;
    long ol = 0;
    const int rc = mrvAddArchiveFormMsgSignature(m.get(), signature.data(), static_cast<long>(signature.size()), &ob,
                                                 &ol, &ctx);
    const Bytes archived = msgctxtest::take(ob, ol);
    if (!sameContent) {
      EXPECT_EQ(156, rc);
      EXPECT_TRUE(archived.empty());
      continue;
    }
    ASSERT_EQ(0, rc) << ctxtest::reportOf(&ctx).substr(0, 3000);
    EXPECT_EQ((std::vector<int>{1, 1}), archiveStampsPerSigner(archived));
    suitetest::writeFile(scratch.file("arch.p7"), archived);
    EXPECT_TRUE(
        sh("openssl cms -verify -binary -inform DER -in arch.p7 -content c.bin -CAfile ca.crt -out /dev/null", log))
        << log;
  }
}

}  // namespace
