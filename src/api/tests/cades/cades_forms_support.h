// Test support of the CAdES form and counter-signature tests: a small PKI made
// by the openssl command line in a scratch directory (a root, a signer, an
// OCSP responder, a time-stamp authority and three counter-signers, a CRL and
// an OCSP response), CAdES-BES signatures by `openssl cms -sign -cades`, time
// stamps by `openssl ts -reply`, and a signer under analysis with the message
// context the pipe would have fed.
#ifndef CADES_FORMS_SUPPORT_H
#define CADES_FORMS_SUPPORT_H

#include <gtest/gtest.h>

#include <openssl/sha.h>

#include <memory>
#include <string>
#include <vector>

#include "MemFile.h"
#include "ocspresp.h"
#include "src/api/core/mrvctx.h"
#include "src/api/cades/signaturepropertiespkcs7.h"
#include "src/src/keys/msgctx.h"
#include "suite_faketime.h"
#include "suite_cli.h"

namespace formstest {

using SignedMessage = ContentInfo<SignedData>;

inline std::string derOf(const ASNobject& o)
{
  std::vector<char> v;
  o.writeToVector(v);
  return std::string(v.begin(), v.end());
}

template <class T>
bool readDer(T& o, const std::string& der)
{
  return !der.empty() &&
         o.readFromVector(std::vector<char>(der.begin(), der.end()), 0) == static_cast<long>(der.size());
}

inline std::string hexOf(const std::string& s)
{
  static const char* const kDigits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

inline std::string sha256(const std::string& s)
{
  unsigned char d[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(s.data()), s.size(), d);
  return std::string(reinterpret_cast<char*>(d), sizeof d);
}

inline std::string sha1(const std::string& s)
{
  unsigned char d[SHA_DIGEST_LENGTH];
  SHA1(reinterpret_cast<const unsigned char*>(s.data()), s.size(), d);
  return std::string(reinterpret_cast<char*>(d), sizeof d);
}

inline std::string reportOf(const MRVctx& ctx)
{
  if (ctx.reportMem.pBuf == nullptr || ctx.reportMem.len <= 0)
    return std::string();
  return std::string(reinterpret_cast<const char*>(ctx.reportMem.pBuf), static_cast<std::size_t>(ctx.reportMem.len));
}

inline std::string octetsOf(const ASNoctstr& s)
{
  return s.getContentsLength() > 0 ? std::string(s.getMemory(), static_cast<std::size_t>(s.getContentsLength()))
                                   : std::string();
}

inline SignerInfo& firstSigner(SignedMessage& m)
{
  return *ASNsetList<SignerInfo>::GetAt(m.content.inner.signerInfos.GetHeadPosition());
}

// The attributes of `type` in a set.
inline std::vector<const Attribute*> attributesOf(const ASNsetList<Attribute>& set, const char* type)
{
  std::vector<const Attribute*> out;
  for (__ListPosition* p = set.GetHeadPosition(); p != nullptr;) {
    const Attribute* a = ASNsetList<Attribute>::GetNext(p);
    if (a->attrType == type)
      out.push_back(a);
  }
  return out;
}

// The elements of the set are written in DER order (each encoding not above the next).
inline bool writtenInDerOrder(const ASNsetList<Attribute>& set)
{
  // The same set under the SET tag (the signer's field is tagged [1]).
  ASNsetList<Attribute> plain(0x31);
  plain = set;
  const std::string der = derOf(plain);
  ASNsetList<ASNany> raw;
  if (!readDer(raw, der))
    return false;
  std::string previous;
  for (__ListPosition* p = raw.GetHeadPosition(); p != nullptr;) {
    const std::string e = derOf(*ASNsetList<ASNany>::GetNext(p));
    if (!previous.empty() && e < previous)
      return false;
    previous = e;
  }
  return true;
}

// The PKI and the tools around it; built once per test program.
class Pki {
public:
  static Pki& get()
  {
    static Pki pki;
    return pki;
  }

  bool ok = false;
  suitetest::ScratchDir dir;
  std::string caDer, leafDer, tsaDer, ocspDer, crlDer, ocspRespDer;
  std::string content = "signed content of the form tests\n";

  // A CAdES-BES signature over `content`, attached; `options` go to openssl cms.
  std::string signBes(const std::string& options = "") const
  {
    std::string out;
    if (!suitetest::run(dir,
                        "openssl cms -sign -cades -binary -nodetach -md sha256 -in content.txt -signer leaf.pem "
                        "-inkey leaf.key -outform DER -out bes.der " + options,
                        out))
      return std::string();
    return suitetest::readFile<std::string>(dir.file("bes.der"));
  }

  // A detached signature of `signer` (cs1 to cs4) over `data`: its SignerInfo
  // is a counter-signature of the signer whose signature value `data` is.
  bool counterSigner(const std::string& signer, const std::string& data, SignerInfo& out) const
  {
    suitetest::writeFile(dir.file("value.bin"), data);
    std::string log;
    if (!suitetest::run(dir,
                        "openssl cms -sign -binary -nosmimecap -nocerts -md sha256 -in value.bin -signer " + signer +
                            ".pem -inkey " + signer + ".key -outform DER -out cs.der",
                        log))
      return false;
    SignedMessage m;
    if (!readDer(m, suitetest::readFile<std::string>(dir.file("cs.der"))))
      return false;
    out = firstSigner(m);
    return true;
  }

  // A time-stamp token (ContentInfo DER) over a SHA-256 digest, made at
  // `when` (an absolute time the clock stays at, so two tokens made at one
  // time carry one genTime however slow the machine; now when empty).
  std::string timeStamp(const std::string& digest, const std::string& when = "") const
  {
    const std::string fake = when.empty() ? std::string() : suitetest::fakeClock(when);
    std::string log;
    if (!suitetest::run(dir,
                        "openssl ts -query -digest " + hexOf(digest) +
                            " -sha256 -cert -no_nonce -out q.tsq && " + fake +
                            "openssl ts -reply -config tsa.cnf -queryfile q.tsq -token_out -out tok.der",
                        log)) {
      ADD_FAILURE() << "openssl ts: " << log;
      return std::string();
    }
    return suitetest::readFile<std::string>(dir.file("tok.der"));
  }

  // `openssl cms -verify` accepts the signature (with its content attached).
  bool opensslVerifies(const std::string& der, std::string* log = nullptr) const
  {
    suitetest::writeFile(dir.file("verify.der"), der);
    std::string out;
    const bool ok = suitetest::run(
        dir, "openssl cms -verify -binary -inform DER -in verify.der -CAfile ca.pem -out verified.txt", out);
    if (log != nullptr)
      *log = out;
    return ok && suitetest::readFile<std::string>(dir.file("verified.txt")) == content;
  }

  std::shared_ptr<SignedCertificate> cert(const std::string& der) const
  {
    auto c = std::make_shared<SignedCertificate>();
    EXPECT_TRUE(readDer(*c, der));
    return c;
  }
  std::shared_ptr<SignedCertRevList> crl() const
  {
    auto c = std::make_shared<SignedCertRevList>();
    EXPECT_TRUE(readDer(*c, crlDer));
    return c;
  }
  std::shared_ptr<BasicOCSPResponse> ocsp() const
  {
    OCSPResponse full;
    auto basic = std::make_shared<BasicOCSPResponse>();
    EXPECT_TRUE(readDer(full, ocspRespDer));
    EXPECT_GT(basic->readFromOctStr(&full.responseBytes.inner.response, 0), 0);
    return basic;
  }

private:
  Pki()
  {
    suitetest::writeFile(dir.file("content.txt"), content);
    suitetest::writeFile(dir.file("ca.cnf"), std::string(R"(
[ca]
default_ca = local
[local]
database = index.txt
crlnumber = crlnumber
default_md = sha256
default_crl_days = 30
[v3ca]
basicConstraints = critical,CA:true
keyUsage = critical,keyCertSign,cRLSign
subjectKeyIdentifier = hash
[leaf]
basicConstraints = CA:false
keyUsage = critical,digitalSignature,nonRepudiation
subjectKeyIdentifier = hash
[ocsp]
basicConstraints = CA:false
keyUsage = critical,digitalSignature
extendedKeyUsage = OCSPSigning
[tsa_ext]
basicConstraints = CA:false
keyUsage = critical,digitalSignature
extendedKeyUsage = critical,timeStamping
)"));
    suitetest::writeFile(dir.file("tsa.cnf"), std::string(R"(
[tsa]
default_tsa = tsa_section
[tsa_section]
serial = tsaserial
signer_cert = tsa.pem
signer_key = tsa.key
certs = ca.pem
default_policy = 1.3.6.1.4.1.32473.1.1
digests = sha256, sha384, sha512
signer_digest = sha256
ess_cert_id_alg = sha256
accuracy = secs:1
ordering = no
tsa_name = no
ess_cert_id_chain = no
)"));
    const std::vector<std::string> steps = {
        ": > index.txt && echo 1000 > crlnumber && echo 01 > tsaserial",
        "openssl req -new -x509 -newkey rsa:2048 -nodes -keyout ca.key -subj '/C=PL/O=Forms CA/CN=Forms Root' "
        "-days 3650 -set_serial 1 -config ca.cnf -extensions v3ca -out ca.pem",
        "for n in leaf ocsp tsa cs1 cs2 cs3 cs4; do openssl req -new -newkey rsa:2048 -nodes -keyout $n.key "
        "-subj \"/C=PL/O=Forms CA/CN=Forms $n\" -out $n.csr || exit 1; done",
        "s=16; for n in leaf cs1 cs2 cs3 cs4; do s=$((s+1)); openssl x509 -req -in $n.csr -CA ca.pem -CAkey ca.key "
        "-set_serial $s -days 3650 -extfile ca.cnf -extensions leaf -out $n.pem || exit 1; done",
        "openssl x509 -req -in ocsp.csr -CA ca.pem -CAkey ca.key -set_serial 0x99 -days 3650 -extfile ca.cnf "
        "-extensions ocsp -out ocsp.pem",
        "openssl x509 -req -in tsa.csr -CA ca.pem -CAkey ca.key -set_serial 0x77 -days 3650 -extfile ca.cnf "
        "-extensions tsa_ext -out tsa.pem",
        "openssl ca -config ca.cnf -gencrl -keyfile ca.key -cert ca.pem -out crl.pem && "
        "openssl crl -in crl.pem -outform DER -out crl.der",
        "printf 'V\\t301231235959Z\\t\\t11\\tunknown\\t/C=PL/O=Forms CA/CN=Forms leaf\\n' > ocsp-index.txt && "
        "openssl ocsp -issuer ca.pem -cert leaf.pem -no_nonce -reqout req.der && "
        "openssl ocsp -index ocsp-index.txt -rsigner ocsp.pem -rkey ocsp.key -CA ca.pem -reqin req.der "
        "-respout ocspresp.der -ndays 3650",
        "for n in ca leaf ocsp tsa; do openssl x509 -in $n.pem -outform DER -out $n.der || exit 1; done",
    };
    for (const std::string& s : steps) {
      std::string log;
      if (!suitetest::run(dir, s, log)) {
        ADD_FAILURE() << s << "\n" << log;
        return;
      }
    }
    caDer = suitetest::readFile<std::string>(dir.file("ca.der"));
    leafDer = suitetest::readFile<std::string>(dir.file("leaf.der"));
    tsaDer = suitetest::readFile<std::string>(dir.file("tsa.der"));
    ocspDer = suitetest::readFile<std::string>(dir.file("ocsp.der"));
    crlDer = suitetest::readFile<std::string>(dir.file("crl.der"));
    ocspRespDer = suitetest::readFile<std::string>(dir.file("ocspresp.der"));
    ok = !caDer.empty() && !leafDer.empty() && !tsaDer.empty() && !crlDer.empty() && !ocspRespDer.empty();
  }
};

// One signer of a signed message under analysis, with the message context the
// pipe would have fed: the content digests and the digests over the
// encapsulated content information, both with SHA-256.
struct SignerUnderTest {
  explicit SignerUnderTest(const std::string& der) : msg(new SignedMessage()) { ok = readDer(*msg, der); }

  SignedData& sd() { return msg->content.inner; }
  SignerInfo& signer() { return firstSigner(*msg); }

  // A fresh analysis of the signer as it is now: 0 or the analysis's code.
  int analyze()
  {
    msgCtx.reset(new MsgCtx());
    msgCtx->digests.addIfNotPresent(LV_HASH_DHF_ALGO_SHA256);
    msgCtx->digests.init();
    const std::string data = octetsOf(sd().encapContentInfo.content.inner);
    msgCtx->digests.step(reinterpret_cast<const unsigned char*>(data.data()), data.size(), "content");
    msgCtx->detachedDigests.addIfNotPresent(LV_HASH_DHF_ALGO_SHA256);
    msgCtx->detachedDigests.init();
    msgCtx->detachedDigests.step(&sd().encapContentInfo);
    props.reset(new SignaturePropertiesPkcs7(&context(), msgCtx.get(), &sd(), &signer(), false, false));
    return props->analyze(ml::EN);
  }

  std::string der() const { return derOf(*msg); }
  // The context the properties work in: `owner` when set, else the own one.
  MRVctx& context() { return owner != nullptr ? *owner : ctx; }

  // Adds a signature time stamp over the signer's signature value.
  bool addSignatureTimeStamp(const Pki& pki, const std::string& when = "")
  {
    const std::string token = pki.timeStamp(sha256(octetsOf(signer().signature)), when);
    ContentInfo<SignedData> ci;
    if (!readDer(ci, token))
      return false;
    Attribute* a = new Attribute();
    if (!a->build("1.2.840.113549.1.9.16.2.14", ci) || signer().unsignedAttrs.Add(a) != 1) {
      delete a;
      return false;
    }
    signer().unsignedAttrsPresent = 1;
    return true;
  }

  bool ok = false;
  MRVctx ctx;
  MRVctx* owner = nullptr;
  std::unique_ptr<SignedMessage> msg;
  std::unique_ptr<MsgCtx> msgCtx;
  std::unique_ptr<SignaturePropertiesPkcs7> props;
};

}  // namespace formstest

#endif
