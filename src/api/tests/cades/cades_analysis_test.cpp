// The analysis of a CMS signer: what openssl's CAdES signatures analyse to
// (and that our digests are what openssl signed, checked with libcrypto), the
// failures of the signed-attribute analysis with their report texts, the
// device limits, signers named by key identifier, and the digests of the
// content and the signature value.
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/sha.h>
#include <openssl/x509.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "MemFile.h"
#include "asnoids.h"
#include "src/api/core/MrvApiException.h"
#include "src/api/core/mrvctx.h"
#include "src/api/core/optapi_int.h"
#include "src/api/messages/siginfo.h"
#include "src/api/cades/signaturepropertiespkcs7.h"
#include "src/src/profiles/mrvprofile_int.h"
#include "src/src/keys/msgctx.h"
#include "suite_cli.h"

namespace {

using Bytes = std::vector<unsigned char>;
using SignedMessage = ContentInfo<SignedData>;

// The report has an explicit length, so the copy goes by that count and not by a terminator. A
// context without a report gives an empty string, so the tests can stream the result into any
// failure message.
std::string reportOf(const MRVctx& ctx)
{
  if (ctx.reportMem.pBuf == nullptr || ctx.reportMem.len <= 0)
    return std::string();
  return std::string(reinterpret_cast<const char*>(ctx.reportMem.pBuf), static_cast<std::size_t>(ctx.reportMem.len));
}

// Succeeds only when the decoder consumes exactly the whole input, so trailing bytes count as a
// failure: 10 bytes of which 8 decode give false.
template <class T>
bool readDer(T& o, const Bytes& der)
{
  MemFile m(const_cast<unsigned char*>(der.data()), static_cast<long>(der.size()), 0, 0);
  return o.read(&m, static_cast<long>(der.size()), 0) == static_cast<long>(der.size());
}

// Returns the 32 raw digest bytes, not hex, so the result compares directly with the digest
// strings the analysis hands out.
std::string sha256(const void* p, std::size_t n)
{
  unsigned char d[SHA256_DIGEST_LENGTH];
  SHA256(static_cast<const unsigned char*>(p), n, d);
  return std::string(reinterpret_cast<char*>(d), sizeof d);
}

// Encodes the object as it stands now, so changes a test made to it after decoding show up in the
// bytes.
std::string derOf(const ASNobject& o)
{
  MemFile m;
  o.write(&m);
  return std::string(reinterpret_cast<const char*>(m.pBuf), static_cast<std::size_t>(m.length()));
}

// The length is tested first, so the memory pointer of an empty octet string is never used.
std::string octetsOf(const ASNoctstr& s)
{
  return s.getContentsLength() > 0 ? std::string(s.getMemory(), static_cast<std::size_t>(s.getContentsLength()))
                                   : std::string();
}

// One signer of a signed message under analysis, with the message context the
// pipe would have fed: the content digests (SHA-256) and the digests over the
// encapsulated content information.
struct Analysis {
  // A message that decodes but has no signer also leaves ok false. Tests must assert ok before
  // they use signer(), which dereferences the head of the signer list without a check.
  explicit Analysis(const Bytes& der) : msg(new SignedMessage())
  {
    ok = readDer(*msg, der) && msg->content.inner.signerInfos.GetCount() > 0;
  }
  SignedData& sd() { return msg->content.inner; }
  SignerInfo& signer() { return *ASNsetList<SignerInfo>::GetAt(sd().signerInfos.GetHeadPosition()); }

  // Feeds the message context with `content` (the eContent when empty).
  void feed(const std::string* content = nullptr, LvHashAlgo algo = LV_HASH_DHF_ALGO_SHA256)
  {
    // Only a null content pointer selects the eContent; a pointer to an empty string digests zero
    // bytes. The algorithm is registered before the set is initialised and fed, and it must match
    // the signer's digest, which is why the SHA-384 case can pass its own.
    msgCtx.reset(new MsgCtx());
    msgCtx->digests.addIfNotPresent(algo);
    msgCtx->digests.init();
    const ASNoctstr& e = sd().encapContentInfo.content.inner;
    const std::string data = content != nullptr ? *content : octetsOf(e);
    msgCtx->digests.step(reinterpret_cast<const unsigned char*>(data.data()), data.size(), "content");
    msgCtx->detachedDigests.addIfNotPresent(algo);
    msgCtx->detachedDigests.init();
    // This second set takes the encapsulated content object itself, not just the content bytes
    // that went into the first set.
    msgCtx->detachedDigests.step(&sd().encapContentInfo);
  }

  // The properties get raw pointers to the context, the message context, the signed data and the
  // signer. Whatever msgCtx holds at this moment is what they see, null if feed() was never
  // called, so feeding or replacing it has to come first.
  SignaturePropertiesPkcs7& make(bool isTimeStamp = false, bool ignoreMismatch = false)
  {
    props.reset(new SignaturePropertiesPkcs7(&ctx, msgCtx.get(), &sd(), &signer(), isTimeStamp, ignoreMismatch));
    return *props;
  }
  int analyze(ml::Lang lang = ml::EN, bool isTimeStamp = false)
  {
    // Properties that a test built itself through make() are kept, and isTimeStamp is then
    // ignored. A test that needs ignoreMismatch therefore calls make() before analysing.
    if (!props)
      make(isTimeStamp);
    return props->analyze(lang);
  }

  bool ok = false;
  MRVctx ctx;
  std::unique_ptr<SignedMessage> msg;
  std::unique_ptr<MsgCtx> msgCtx;
  // Declared last so that it is destroyed first, while the context, message and digests it points
  // to still exist.
  std::unique_ptr<SignaturePropertiesPkcs7> props;
};

// Attributes written by hand.
Bytes tlv(unsigned char tag, const Bytes& body)
{
  Bytes out{tag};
  // DER wants the shortest length form: one byte below 128, 0x81 and one byte up to 255, 0x82 and
  // two bytes above that. Two length bytes are the most written here, so a body must stay below
  // 65536 bytes.
  const std::size_t n = body.size();
  if (n < 0x80) {
    out.push_back(static_cast<unsigned char>(n));
  } else if (n < 0x100) {
    out.insert(out.end(), {0x81, static_cast<unsigned char>(n)});
  } else {
    // A body of 300 bytes (0x012C) gets the length bytes 82 01 2C; the second cast keeps the low
    // eight bits.
    out.insert(out.end(), {0x82, static_cast<unsigned char>(n >> 8), static_cast<unsigned char>(n)});
  }
  out.insert(out.end(), body.begin(), body.end());
  return out;
}
Bytes cat(std::initializer_list<Bytes> parts)
{
  Bytes out;
  for (const Bytes& p : parts)
    out.insert(out.end(), p.begin(), p.end());
  return out;
}
// The library's own encoder supplies tag and length too, so the result can be placed directly
// inside a SEQUENCE.
Bytes oidDer(const char* dotted)
{
  ASNobjectId o;
  o = dotted;
  const std::string d = derOf(o);
  return Bytes(d.begin(), d.end());
}
// The fill byte tells values of equal length apart, so a test can see which attribute a digest or
// hash came from. A count of zero gives a valid, empty OCTET STRING (04 00).
Bytes octets(std::size_t n, unsigned char fill = 0x5A) { return tlv(0x04, Bytes(n, fill)); }
// An attribute is a SEQUENCE of the identifier and a SET of values. The values go in as given,
// without DER sorting, and the list may hold none or several.
Bytes attributeDer(const char* oid, std::initializer_list<Bytes> values)
{
  Bytes set;
  for (const Bytes& v : values)
    set.insert(set.end(), v.begin(), v.end());
  return tlv(0x30, cat({oidDer(oid), tlv(0x31, set)}));
}

void dropAttributes(ASNsetList<Attribute>& list, const char* oid)
{
  // GetNext moves p on to the following entry, so the current position is saved first. Removing
  // the saved entry then leaves the iteration intact, and the attribute is deleted once the list
  // no longer refers to it. Repeated attributes of the same type all go.
  for (__ListPosition* p = list.GetHeadPosition(); p != nullptr;) {
    __ListPosition* here = p;
    Attribute* a = ASNsetList<Attribute>::GetNext(p);
    if (a->attrType == oid) {
      list.RemoveAt(here);
      delete a;
    }
  }
}
// The attribute is allocated with new because the list keeps the pointer. A failing ASSERT ends
// just this helper: the calling test is marked failed but carries on.
void addAttribute(ASNsetList<Attribute>& list, const Bytes& der)
{
  Attribute* a = new Attribute();
  ASSERT_TRUE(readDer(*a, der));
  ASSERT_EQ(list.Add(a), 1);
}

// The PKCS #9 message-digest attribute and the two ESS signing-certificate attributes. The first
// version has no hash algorithm field and implies SHA-1; the second can name its algorithm.
const char kMd[] = "1.2.840.113549.1.9.4";
const char kScV1[] = "1.2.840.113549.1.9.16.2.12";
const char kScV2[] = "1.2.840.113549.1.9.16.2.47";
const char kPrefix[] = "Błąd podczas analizy podpisu: ";

// The algorithm identifier holds just the object identifier, with the parameters left out.
Bytes sha256AlgId() { return tlv(0x30, oidDer("2.16.840.1.101.3.4.2.1")); }
// SigningCertificate { certs SEQUENCE OF ESSCertID { certHash } }
Bytes signingCertV1(std::size_t hashLen) { return tlv(0x30, tlv(0x30, tlv(0x30, octets(hashLen, 0x11)))); }
// The nesting is that of the first version, with the algorithm identifier ahead of the hash. The
// length is independent of the algorithm, so a hash of the wrong size can be built on purpose.
Bytes signingCertV2(const Bytes& algId, std::size_t hashLen)
{
  return tlv(0x30, tlv(0x30, tlv(0x30, cat({algId, octets(hashLen, 0x22)}))));
}

// --- openssl's CAdES signatures -------------------------------------------------------

struct Outside {
  // Files made by running the openssl program in a scratch directory, then read into memory under
  // their names. ok turns true at the very end, so a command that fails leaves it false and the
  // map empty.
  suitetest::ScratchDir dir;
  std::map<std::string, Bytes> files;
  bool ok = false;

  Outside()
  {
    // The key identifier extension is needed by the signatures made with -keyid, which name the
    // signer by it.
    const std::string ext =
        "[leaf]\nbasicConstraints=CA:false\nkeyUsage=critical,digitalSignature,nonRepudiation\n"
        "subjectKeyIdentifier=hash\n";
    suitetest::writeFile(dir.file("ext.cnf"), ext);
    suitetest::writeFile(dir.file("data.txt"), std::string("content signed outside\n"));
    // Order matters: the CA and the keys come first, the certificates appended below need both,
    // and the signatures after them need the certificates.
    std::vector<std::string> cmds = {
        "openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -subj /CN=CA -days 30 -out ca.pem",
        "openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out rsa.key",
        "openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out ec.key",
        "openssl genpkey -genparam -algorithm DSA -pkeyopt dsa_paramgen_bits:2048 -pkeyopt dsa_paramgen_q_bits:256 "
        "-out dsap.pem && openssl genpkey -paramfile dsap.pem -out dsa.key",
    };
    for (const char* k : {"rsa", "ec", "dsa"}) {
      const std::string n(k);
      // The serial number grows with the list, so certificates of the one issuer stay distinct.
      // Four commands precede the loop, so rsa gets 4660 + 4 = 4664, written after 0x and so read
      // as hexadecimal; ec gets 0x4665 and dsa 0x4666.
      cmds.push_back("openssl req -new -key " + n + ".key -subj /CN=" + n + " -out " + n +
                     ".csr && openssl x509 -req -in " + n + ".csr -CA ca.pem -CAkey ca.key -set_serial 0x" +
                     std::to_string(4660 + cmds.size()) + " -days 30 -extfile ext.cnf -extensions leaf -outform DER -out " +
                     n + ".der");
    }
    // The key of each entry becomes the file name and later the key in files. The entries with
    // -noattr leave out -cades, since a CAdES signature needs signed attributes.
    const std::map<std::string, std::string> sigs = {
        {"rsa_attached", "-cades -signer rsa.der -inkey rsa.key -nodetach"},
        {"rsa_detached_stream", "-cades -signer rsa.der -inkey rsa.key -stream"},
        {"rsa_attached_stream", "-cades -signer rsa.der -inkey rsa.key -nodetach -stream"},
        {"rsa_pss", "-cades -signer rsa.der -inkey rsa.key -nodetach -keyopt rsa_padding_mode:pss"},
        {"ec_detached", "-cades -signer ec.der -inkey ec.key"},
        {"ec_sha384", "-cades -signer ec.der -inkey ec.key -nodetach -md sha384"},
        {"dsa_attached", "-cades -signer dsa.der -inkey dsa.key -nodetach"},
        {"rsa_keyid", "-cades -signer rsa.der -inkey rsa.key -nodetach -keyid"},
        {"rsa_keyid_noattr", "-signer rsa.der -inkey rsa.key -nodetach -keyid -noattr"},
        {"rsa_noattr", "-signer rsa.der -inkey rsa.key -nodetach -noattr"},
    };
    // Without -binary openssl would convert the line ends to CRLF before signing, and the digest
    // would no longer be that of data.txt.
    for (const auto& s : sigs)
      cmds.push_back("openssl cms -sign -binary -in data.txt -outform DER " + s.second + " -out " + s.first + ".sig");
    for (const std::string& c : cmds)
      if (!suitetest::run(dir, c))
        return;
    for (const char* n : {"rsa.der", "ec.der", "dsa.der", "data.txt"})
      files[n] = suitetest::readFile<Bytes>(dir.file(n));
    for (const auto& s : sigs)
      files[s.first] = suitetest::readFile<Bytes>(dir.file(s.first + ".sig"));
    ok = true;
  }
};

// Built at the first call and shared by the tests in this program, so the costly key generation
// runs once. Each Analysis decodes into its own message, so a test can alter a signer without
// touching the shared bytes.
Outside& outside()
{
  static Outside o;
  return o;
}

// libcrypto checks the signature value over the digest we computed: what we
// digest is what openssl signed.
bool verifiesOverDigest(const Bytes& certDer, const std::string& digest, const std::string& signature, int scheme,
                        const EVP_MD* md)
{
  // d2i_X509 advances the pointer it is given, so it works on a local copy.
  const unsigned char* p = certDer.data();
  X509* x = d2i_X509(nullptr, &p, static_cast<long>(certDer.size()));
  if (x == nullptr)
    return false;
  EVP_PKEY* key = X509_get_pubkey(x);
  EVP_PKEY_CTX* c = EVP_PKEY_CTX_new(key, nullptr);
  // EVP_PKEY_verify takes a finished digest and does not hash. The digest type still has to be
  // set, because PKCS #1 v1.5 wraps the digest in a structure that names its algorithm.
  bool good = c != nullptr && EVP_PKEY_verify_init(c) == 1 && EVP_PKEY_CTX_set_signature_md(c, md) == 1;
  // Scheme 3 is the RSA-PSS row of the table below. PSS is not the default padding for an RSA key,
  // and the automatic salt length is recovered from the signature, so the signer's choice need not
  // be known.
  if (good && scheme == 3)
    good = EVP_PKEY_CTX_set_rsa_padding(c, RSA_PKCS1_PSS_PADDING) == 1 &&
           EVP_PKEY_CTX_set_rsa_pss_saltlen(c, RSA_PSS_SALTLEN_AUTO) == 1;
  good = good && EVP_PKEY_verify(c, reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                                 reinterpret_cast<const unsigned char*>(digest.data()), digest.size()) == 1;
  // These free functions accept null, so a failed step above can fall through to here.
  EVP_PKEY_CTX_free(c);
  EVP_PKEY_free(key);
  X509_free(x);
  return good;
}

// One signature and what its analysis should give. The name serves as the key into Outside::files
// and as the test name suffix, so it may hold just letters, digits and underscores; cert is a key
// into the same map.
struct OutsideCase {
  const char* name;
  const char* cert;
  bool detached;
  int scheme;
  LvHashAlgo digest;
};

// The expected scheme is 0 for RSA with PKCS #1 v1.5, 1 for DSA, 2 for ECDSA and 3 for RSA-PSS.
// The signatures with a key identifier or without signed attributes are left to tests of their
// own, as the checks here rely on signed attributes.
const OutsideCase kOutside[] = {
    {"rsa_attached", "rsa.der", false, 0, LV_HASH_DHF_ALGO_SHA256},
    {"rsa_detached_stream", "rsa.der", true, 0, LV_HASH_DHF_ALGO_SHA256},
    {"rsa_attached_stream", "rsa.der", false, 0, LV_HASH_DHF_ALGO_SHA256},
    {"rsa_pss", "rsa.der", false, 3, LV_HASH_DHF_ALGO_SHA256},
    {"ec_detached", "ec.der", true, 2, LV_HASH_DHF_ALGO_SHA256},
    {"ec_sha384", "ec.der", false, 2, LV_HASH_DHF_ALGO_SHA384},
    {"dsa_attached", "dsa.der", false, 1, LV_HASH_DHF_ALGO_SHA256},
};

class OutsideSignature : public ::testing::TestWithParam<OutsideCase> {};

TEST_P(OutsideSignature, AnalysesToBesWithTheDigestsOpensslSigned)
{
  const OutsideCase& c = GetParam();
  Outside& o = outside();
  ASSERT_TRUE(o.ok);
  Analysis a(o.files[c.name]);
  ASSERT_TRUE(a.ok);
  const std::string content(o.files["data.txt"].begin(), o.files["data.txt"].end());
  // A detached signature is digested by the message context; an attached one
  // digests its own encapsulated content.
  if (c.detached)
    a.feed(&content, c.digest);
  ASSERT_EQ(a.analyze(), 0) << reportOf(a.ctx);
  SignaturePropertiesPkcs7& p = *a.props;
  // Signers with a signing-certificate attribute are expected at form 4 in these tests, and those
  // without one at form 3.
  EXPECT_EQ(p.form, 4);
  EXPECT_EQ(p.signatureScheme, c.scheme);
  EXPECT_EQ(p.digestAlgorithm, c.digest);
  ASSERT_EQ(p.msgDgstAlgorithms.size(), 1u);
  EXPECT_EQ(p.msgDgstAlgorithms.front(), c.digest);
  EXPECT_TRUE(p.checkMessageDigests());

  // The signer and its certificate reference.
  const Bytes& certDer = o.files[c.cert];
  SignedCertificate cert;
  ASSERT_TRUE(readDer(cert, certDer));
  EXPECT_TRUE(p.getIssuerAndSerialNumber()->issuer == cert.tbsCertificate.issuer);
  EXPECT_TRUE(p.getIssuerAndSerialNumber()->serialNumber == cert.tbsCertificate.serialNumber);
  SignedAttributes* sa = p.getSignedAttributes();
  ASSERT_NE(sa, nullptr);
  // openssl hashes the certificate with the signature's digest.
  const EVP_MD* md = c.digest == LV_HASH_DHF_ALGO_SHA384 ? EVP_sha384() : EVP_sha256();
  unsigned char certHash[EVP_MAX_MD_SIZE];
  unsigned certHashLen = 0;
  // Hashed from the DER file and not from the parsed certificate, so the expected value does not
  // depend on the library's own encoding.
  ASSERT_EQ(EVP_Digest(certDer.data(), certDer.size(), certHash, &certHashLen, md, nullptr), 1);
  EXPECT_EQ(sa->getSgnCertHashAlgo(), c.digest);
  EXPECT_EQ(sa->getSgnCertHash(), std::string(reinterpret_cast<char*>(certHash), certHashLen));
  const SignedCertificate* found = p.findCarriedSignerCertificate();
  ASSERT_NE(found, nullptr);
  EXPECT_TRUE(*found == cert);
  // openssl claims the time of signing, which is after the certificate's start.
  ASSERT_EQ(sa->isSigningTime(), 1);
  // Written as not earlier, since the certificate and the signature can fall within the same
  // second.
  EXPECT_FALSE(sa->getSigningTime() < ASNgenTime(cert.tbsCertificate.validity.notBefore));

  // libcrypto verifies the signature value over our signed-attribute digest.
  std::string digest;
  p.getMessageDigestValue(c.digest, digest);
  unsigned len = 0;
  // The first call, with a null buffer, only asks for the length. It cannot be assumed, because
  // DSA and ECDSA values are DER encoded and vary by a few bytes.
  p.getSignatureValue(nullptr, &len);
  std::string sig(len, '\0');
  p.getSignatureValue(reinterpret_cast<unsigned char*>(&sig[0]), &len);
  EXPECT_TRUE(verifiesOverDigest(certDer, digest, sig, c.scheme, md));
  // The input of a signature time stamp: the digest of the signature value.
  std::string stamped;
  p.getSignatureDigestValue(nullptr, LV_HASH_DHF_ALGO_SHA256, stamped);
  EXPECT_EQ(stamped, sha256(sig.data(), sig.size()));
}

TEST_P(OutsideSignature, OtherContentFailsTheMessageDigestCheck)
{
  const OutsideCase& c = GetParam();
  Outside& o = outside();
  ASSERT_TRUE(o.ok);
  Analysis a(o.files[c.name]);
  ASSERT_TRUE(a.ok);
  const std::string other = "content that was not signed\n";
  if (c.detached) {
    a.feed(&other, c.digest);
  } else {
    // The encapsulated content is replaced in the decoded message, while the message-digest
    // attribute and the signature value stay as openssl wrote them.
    ASSERT_GT(a.sd().encapContentInfo.content.inner.build(other), 0);
  }
  // A digest mismatch is no analysis failure: analyze still returns 0, and callers learn of the
  // mismatch from checkMessageDigests alone.
  ASSERT_EQ(a.analyze(), 0);
  EXPECT_FALSE(a.props->checkMessageDigests());
}

INSTANTIATE_TEST_SUITE_P(Openssl, OutsideSignature, ::testing::ValuesIn(kOutside),
                         [](const ::testing::TestParamInfo<OutsideCase>& i) { return std::string(i.param.name); });

// --- signers named by key identifier, and signers without signed attributes ------------

TEST(CmsSignerIdentifier, KeyIdentifierSignerIsFoundAmongTheCarriedCertificates)
{
  Outside& o = outside();
  ASSERT_TRUE(o.ok);
  SignedCertificate cert;
  ASSERT_TRUE(readDer(cert, o.files["rsa.der"]));
  struct Case {
    const char* name;
    int form;
    // The ESS issuer-serial field gives the issuer and serial number.
    bool issuerSerial;
  } cases[] = {{"rsa_keyid", 4, true}, {"rsa_keyid_noattr", 3, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Analysis a(o.files[c.name]);
    ASSERT_TRUE(a.ok);
    // Makes sure openssl did name the signer by key identifier; otherwise the lookup could succeed
    // through issuer and serial number and prove nothing.
    ASSERT_TRUE(a.signer().sidIsKeyId);
    ASSERT_EQ(a.analyze(), 0) << reportOf(a.ctx);
    EXPECT_EQ(a.props->form, c.form);
    const IssuerAndSerialNumber* ias = a.props->getIssuerAndSerialNumber();
    if (c.issuerSerial) {
      EXPECT_TRUE(ias->issuer == cert.tbsCertificate.issuer);
      EXPECT_TRUE(ias->serialNumber == cert.tbsCertificate.serialNumber);
    } else {
      // With neither an issuer in the signer identifier nor an ESS attribute, the name stays
      // empty. The lookup below has just the key identifier to go by and must still find the
      // certificate.
      EXPECT_EQ(ias->issuer.GetCount(), 0);
    }
    const SignedCertificate* found = a.props->findCarriedSignerCertificate();
    ASSERT_NE(found, nullptr);
    EXPECT_TRUE(*found == cert);
  }
}

TEST(CmsSignerIdentifier, UnknownKeyIdentifierOrEmptyIssuerAndSerialNamesNoCertificate)
{
  Outside& o = outside();
  ASSERT_TRUE(o.ok);
  {
    // No signing-certificate hash to fall back on: nothing is found.
    Analysis a(o.files["rsa_keyid_noattr"]);
    ASSERT_TRUE(a.ok);
    // The certificate's identifier is a 20-byte SHA-1 hash, so this four-byte value cannot match
    // it.
    ASSERT_GT(a.signer().subjectKeyIdentifier.build("\x01\x02\x03\x04", 4), 0);
    ASSERT_EQ(a.analyze(), 0);
    EXPECT_EQ(a.props->findCarriedSignerCertificate(), nullptr);
  }
  {
    // A wrong key identifier with the signing-certificate hash: found by the hash.
    Analysis a(o.files["rsa_keyid"]);
    ASSERT_TRUE(a.ok);
    ASSERT_GT(a.signer().subjectKeyIdentifier.build("\x01\x02\x03\x04", 4), 0);
    ASSERT_EQ(a.analyze(), 0);
    EXPECT_NE(a.props->findCarriedSignerCertificate(), nullptr);
  }
  {
    Analysis a(o.files["rsa_noattr"]);
    ASSERT_TRUE(a.ok);
    // This signer has no key identifier and no signed attributes, so clearing issuer and serial
    // number removes the last thing that names a certificate.
    a.signer().issuerAndSerialNumber = IssuerAndSerialNumber();
    ASSERT_EQ(a.analyze(), 0);
    EXPECT_EQ(a.props->findCarriedSignerCertificate(), nullptr);
  }
}

TEST(CmsSignerIdentifier, WithoutSignedAttributesThePlainFormSkipsTheUnsignedAttributes)
{
  Outside& o = outside();
  ASSERT_TRUE(o.ok);
  Analysis a(o.files["rsa_noattr"]);
  ASSERT_TRUE(a.ok);
  // A counter-signature that would be read with signed attributes.
  addAttribute(a.signer().unsignedAttrs, attributeDer("1.2.840.113549.1.9.6", {tlv(0x30, {})}));
  // The presence flag is separate from the list, so it is set by hand. Otherwise the zero count
  // below could come from the flag and not from the missing signed attributes.
  a.signer().unsignedAttrsPresent = 1;
  ASSERT_EQ(a.analyze(), 0);
  EXPECT_EQ(a.props->form, 3);
  EXPECT_EQ(a.props->getCounterSignatureCount(), 0u);
  EXPECT_EQ(a.props->getSignedAttributes()->getAttributesCount(), 0);
  EXPECT_TRUE(a.props->checkMessageDigests());
  SignedCertificate cert;
  ASSERT_TRUE(readDer(cert, o.files["rsa.der"]));
  EXPECT_TRUE(a.props->getIssuerAndSerialNumber()->serialNumber == cert.tbsCertificate.serialNumber);
  // Without signed attributes the signature covers the content digest itself.
  std::string digest;
  a.props->getMessageDigestValue(LV_HASH_DHF_ALGO_SHA256, digest);
  const Bytes& data = o.files["data.txt"];
  EXPECT_EQ(digest, sha256(data.data(), data.size()));
}

// --- failures of the analysis ---------------------------------------------------------

const std::string kData = std::string(SUITE_TESTDATA_DIR) + "/cades/analysis/";

// The change is applied to a freshly decoded message before the properties are built; result is
// the return value expected from analyze.
struct FailureCase {
  const char* name;
  std::function<void(Analysis&)> change;
  int result;
  const char* message;  // English, after the Polish prefix
};

std::vector<FailureCase> failureCases()
{
  // Replaces the message-digest attribute by one with the given values. An empty list leaves the
  // attribute out altogether, whereas a list with octets(0) leaves one whose value is empty. The
  // values are captured by copy because the returned function outlives this call.
  auto md = [](std::vector<Bytes> values) {
    return [values](Analysis& a) {
      dropAttributes(a.signer().signedAttrs, kMd);
      if (values.empty())
        return;
      Bytes set;
      for (const Bytes& v : values)
        set.insert(set.end(), v.begin(), v.end());
      addAttribute(a.signer().signedAttrs, tlv(0x30, cat({oidDer(kMd), tlv(0x31, set)})));
    };
  };
  // The good second-version attribute is dropped first, so the one under test is the sole
  // signing-certificate attribute the analysis can find.
  auto sc = [](const char* oid, Bytes value) {
    return [oid, value](Analysis& a) {
      dropAttributes(a.signer().signedAttrs, kScV2);
      addAttribute(a.signer().signedAttrs, attributeDer(oid, {value}));
    };
  };
  const char* kBadSc = "Invalid attribute format 'SigningCertificate'";
  const char* kBadMd = "Invalid attribute format 'MessageDigest'";
  // The length rows pair a hash with the wrong algorithm: the first version implies SHA-1, so 20
  // octets are right and 32 are refused, while the second-version row names SHA-256 and brings 20
  // instead of 32.
  return {
      {"UnknownDigest", [](Analysis& a) { a.signer().digestAlgorithm.algorithm = "1.2.3.4"; }, 92,
       "Unknown digest algorithm:1.2.3.4"},
      {"UnknownSignatureDigest", [](Analysis& a) { a.signer().signatureAlgorithm.algorithm = "1.2.3.5"; }, 92,
       "Unknown digest algorithm:1.2.3.5"},
      {"NoMessageDigest", md({}), 89, kBadMd},
      {"MessageDigestTwoValues", md({octets(32), octets(32, 1)}), 89, kBadMd},
      {"MessageDigestEmpty", md({octets(0)}), 89, kBadMd},
      {"ContentTypeOfAnotherContent", [](Analysis& a) { a.sd().encapContentInfo.contentType = "1.2.840.113549.1.9.16.1.4"; },
       89, "Content type mismatch in attribute 'ContentType'"},
      {"SigningCertificateHashOf32Octets", sc(kScV1, signingCertV1(32)), 89, kBadSc},
      {"SigningCertificateWithoutEntries", sc(kScV1, tlv(0x30, tlv(0x30, {}))), 89, kBadSc},
      {"SigningCertificateNotDecoding", sc(kScV1, tlv(0x04, {1})), 89, kBadSc},
      {"SigningCertificateV2UnknownHash", sc(kScV2, signingCertV2(tlv(0x30, oidDer("1.2.3.6")), 32)), 89, kBadSc},
      {"SigningCertificateV2HashLength", sc(kScV2, signingCertV2(sha256AlgId(), 20)), 89, kBadSc},
  };
}

class CmsAnalysisFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(CmsAnalysisFailure, FailsWithOneReportEntry)
{
  const FailureCase& c = GetParam();
  Analysis a(suitetest::readFile<Bytes>(kData + "bes.der"));
  ASSERT_TRUE(a.ok);
  // Must come before analyze, which is where the properties are built over the changed message.
  c.change(a);
  EXPECT_EQ(a.analyze(ml::EN), c.result);
  const std::string report = reportOf(a.ctx);
  // Prefix and message are searched as one string, so the message has to follow the prefix
  // directly.
  EXPECT_NE(report.find(std::string(kPrefix) + c.message), std::string::npos) << report;
  // The inner search finds the first entry and the outer one starts a character later, so a hit
  // would be a second entry. With no entry at all npos + 1 wraps to 0 and this check passes too,
  // which is why the message is checked first.
  EXPECT_EQ(report.find("<E>", report.find("<E>") + 1), std::string::npos) << "one entry: " << report;
}

INSTANTIATE_TEST_SUITE_P(SignedAttributes, CmsAnalysisFailure, ::testing::ValuesIn(failureCases()),
                         [](const ::testing::TestParamInfo<FailureCase>& i) { return std::string(i.param.name); });

TEST(CmsAnalysisTexts, UnknownDigestInEveryLanguageAfterThePolishPrefix)
{
  const std::pair<ml::Lang, const char*> rows[] = {
      {ml::PL, "Nieznany algorytm skrótu:1.2.3.4"},
      {ml::EN, "Unknown digest algorithm:1.2.3.4"},
      {ml::UA, "Невідомий хеш-алгоритм (Unknown digest algorithm):1.2.3.4"},
      {ml::RU, "Неизвестный хеш-алгоритм (Unknown digest algorithm):1.2.3.4"},
  };
  for (const auto& r : rows) {
    // A new analysis for each language, so that a text left in the report by an earlier row cannot
    // satisfy the search.
    Analysis a(suitetest::readFile<Bytes>(kData + "bes.der"));
    ASSERT_TRUE(a.ok);
    a.signer().digestAlgorithm.algorithm = "1.2.3.4";
    EXPECT_EQ(a.analyze(r.first), 92);
    EXPECT_NE(reportOf(a.ctx).find(std::string(kPrefix) + r.second), std::string::npos) << reportOf(a.ctx);
  }
}

TEST(CmsAnalysisSignedAttributes, WhichAttributeIsTaken)
{
  {
    // Both signing-certificate attributes: the first version, with SHA-1.
    Analysis a(suitetest::readFile<Bytes>(kData + "bes.der"));
    ASSERT_TRUE(a.ok);
    addAttribute(a.signer().signedAttrs, attributeDer(kScV1, {signingCertV1(20)}));
    ASSERT_EQ(a.analyze(), 0) << reportOf(a.ctx);
    EXPECT_EQ(a.props->getSignedAttributes()->getSgnCertHashAlgo(), LV_HASH_DHF_ALGO_SHA1);
    // The expected bytes are the 0x11 filler of signingCertV1, not a real certificate hash. The
    // analysis takes the value over without comparing it with a certificate, hence the return
    // value 0 above.
    EXPECT_EQ(a.props->getSignedAttributes()->getSgnCertHash(), std::string(20, '\x11'));
    EXPECT_EQ(a.props->form, 4);
  }
  {
    // Two message digests: the last one in attribute order.
    Analysis a(suitetest::readFile<Bytes>(kData + "bes.der"));
    ASSERT_TRUE(a.ok);
    ASSERT_GT(a.signer().signedAttrs.sort(), 0);
    // The attributes are sorted once and the list is then told to keep its order, so the attribute
    // added next stays last.
    a.signer().signedAttrs.keepReadOrder = true;
    addAttribute(a.signer().signedAttrs, attributeDer(kMd, {octets(32, 0x77)}));
    ASSERT_EQ(a.analyze(), 0);
    auto* sa = static_cast<SignedAttributesPkcs7*>(a.props->getSignedAttributes());
    EXPECT_EQ(sa->m_messageDigest, std::string(32, '\x77'));
    // The filler taken from the added attribute is not the digest of the content, although the
    // original attribute is still in the list.
    EXPECT_FALSE(a.props->checkMessageDigests());
  }
}

TEST(CmsAnalysisSignedAttributes, TimeStampSignerNeedsASigningCertificate)
{
  // Both rounds remove the same attribute and differ just in the time-stamp flag, so the flag
  // alone decides between a failure and a plain form.
  for (bool timeStamp : {true, false}) {
    Analysis a(suitetest::readFile<Bytes>(kData + "bes.der"));
    ASSERT_TRUE(a.ok);
    dropAttributes(a.signer().signedAttrs, kScV2);
    if (timeStamp) {
      EXPECT_EQ(a.analyze(ml::EN, true), 89);
      EXPECT_NE(reportOf(a.ctx).find("No 'SigningCertificate' attribute"), std::string::npos);
    } else {
      EXPECT_EQ(a.analyze(ml::EN, false), 0);
      EXPECT_EQ(a.props->form, 3);
    }
  }
}

TEST(CmsAnalysisDigests, WithoutAComputedContentDigest)
{
  for (bool ignore : {false, true}) {
    Analysis a(suitetest::readFile<Bytes>(kData + "bes.der"));
    ASSERT_TRUE(a.ok);
    // A message context without any digest is not the same as none: with a null one, an attached
    // signature digests its own content.
    a.msgCtx.reset(new MsgCtx());
    a.make(false, ignore);
    if (!ignore) {
      EXPECT_EQ(a.props->analyze(ml::EN), 89);
      EXPECT_NE(reportOf(a.ctx).find(std::string(kPrefix) + "Brak obliczonego skrótu z podpisanej wiadomości"),
                std::string::npos);
    } else {
      ASSERT_EQ(a.props->analyze(ml::EN), 0);
      // Nothing to compare against: the check fails and says why.
      EXPECT_FALSE(a.props->checkMessageDigests());
      EXPECT_NE(reportOf(a.ctx).find("Błąd podczas weryfikacji podpisu: Brak obliczonego skrótu z wiadomości"),
                std::string::npos) << reportOf(a.ctx);
      std::string out;
      // The digest for the signature value covers the signed attributes, so it needs no content
      // digest and is still available. The archive digest is refused with an exception here.
      EXPECT_NO_THROW(a.props->getMessageDigestValue(LV_HASH_DHF_ALGO_SHA256, out));
      std::list<std::string> candidates;
      EXPECT_THROW(a.props->getArchiveDigestValue(nullptr, LV_HASH_DHF_ALGO_SHA1, candidates), MrvApiException);
    }
  }
}

TEST(CmsAnalysisDigests, SignedAttributesHeldWithTheirTagAreDigestedAsASet)
{
  Analysis a(suitetest::readFile<Bytes>(kData + "bes.der"));
  ASSERT_TRUE(a.ok);
  ASSERT_EQ(a.analyze(), 0);
  std::string der = derOf(a.signer().signedAttrs);
  ASSERT_EQ(static_cast<unsigned char>(der[0]), 0xA0);
  // Inside the signer the attributes carry the implicit context tag 0xA0, but CMS signs them
  // encoded as a SET, tag 0x31. Only the first byte differs; length and contents stay the same.
  der[0] = 0x31;
  std::string digest;
  a.props->getMessageDigestValue(LV_HASH_DHF_ALGO_SHA256, digest);
  EXPECT_EQ(digest, sha256(der.data(), der.size()));
  // The held tag is back.
  EXPECT_EQ(static_cast<unsigned char>(derOf(a.signer().signedAttrs)[0]), 0xA0);
}

TEST(CmsAnalysisDevice, VortaVerifiesOnlyRsaPkcs1)
{
  Outside& o = outside();
  ASSERT_TRUE(o.ok);
  const std::pair<const char*, const char*> rows[] = {
      {"rsa_attached", nullptr},
      {"rsa_pss", "Brak wsparcia dla weryfikacji RSA-PSS na urządzeniu Tessarin Vorta"},
      {"ec_sha384", "Brak wsparcia dla weryfikacji ECDSA na urządzeniu Tessarin Vorta"},
      {"dsa_attached", "Brak wsparcia dla weryfikacji DSA na urządzeniu Tessarin Vorta"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.first);
    Analysis a(o.files[r.first]);
    ASSERT_TRUE(a.ok);
    std::unique_ptr<MrvProfile> profile(createProfileOfType(MRVPROFILE_TYPE_VORTA23));
    ASSERT_TRUE(profile);
    ASSERT_EQ(profile->setAttr(MRVPROFILE_ATTR_NAME, std::string("VORTA")), 0);
    // release() hands the profile over to the configuration manager, so the test must not delete
    // it. The device has to be in place before analyze, since that is where the scheme is refused.
    ASSERT_EQ(a.ctx.cfgManager.setup(profile.release(), false), 0);
    const int rc = a.analyze();
    if (r.second == nullptr) {
      EXPECT_EQ(rc, 0) << reportOf(a.ctx);
    } else {
      EXPECT_EQ(rc, 137);
      EXPECT_NE(reportOf(a.ctx).find(std::string(kPrefix) + r.second), std::string::npos) << reportOf(a.ctx);
    }
  }
}

TEST(CmsAnalysisAccessors, SignatureValueTwoCallsAndEmptyLists)
{
  Analysis a(suitetest::readFile<Bytes>(kData + "bes.der"));
  ASSERT_TRUE(a.ok);
  ASSERT_EQ(a.analyze(), 0);
  SignaturePropertiesPkcs7& p = *a.props;
  unsigned len = 0;
  EXPECT_EQ(p.getSignatureValueChecked(nullptr, &len), 0);
  EXPECT_EQ(len, static_cast<unsigned>(a.signer().signature.getContentsLength()));
  // One byte too short and filled with a pattern, to show that the refused call writes neither a
  // part of the signature nor a new length.
  std::vector<unsigned char> small(len - 1, 0xEE);
  unsigned smallLen = len - 1;
  EXPECT_EQ(p.getSignatureValueChecked(small.data(), &smallLen), 34);
  EXPECT_EQ(smallLen, len - 1);
  EXPECT_EQ(small, std::vector<unsigned char>(len - 1, 0xEE));
  std::vector<unsigned char> buf(len);
  EXPECT_EQ(p.getSignatureValueChecked(buf.data(), &len), 0);
  EXPECT_EQ(std::string(buf.begin(), buf.end()), octetsOf(a.signer().signature));
  // A missing length pointer is reported by an exception, unlike the short buffer, which gives a
  // return code.
  EXPECT_THROW(p.getSignatureValueChecked(buf.data(), nullptr), ZirizException);

  // The count is one past the last valid index; that gives null and no exception.
  EXPECT_EQ(p.getCounterSignature(p.getCounterSignatureCount()), nullptr);
  EXPECT_EQ(p.getCrtRefs(), nullptr);
  // Not every absent list is null: this accessor returns a pointer for the same signature where
  // its neighbours return none, so callers cannot treat them alike.
  EXPECT_NE(p.getCrlOrOcspRefs(), nullptr);
  EXPECT_EQ(p.getTstCrtValues(), nullptr);
  EXPECT_FALSE(p.isXmlSignature());
  // The address is compared: the message's own certificate list is returned, not a copy, so it
  // lives no longer than the message.
  EXPECT_EQ(p.getCertificates(), &a.sd().certificates);
}

TEST(CmsOptionGuard, SetsTheOptionForItsScopeOnly)
{
  MRVctx ctx;
  // A value other than the guard's 4 is set first, so the final check shows that this earlier
  // value comes back.
  ASSERT_EQ(mrvSetOptionInt(&ctx, 33, 2), 0);
  {
    MrvOptionGuard guard(&ctx, 33, 4);
    // Starts at a value the option never has here, so a call that returned 0 without writing would
    // be noticed.
    long inside = -1;
    ASSERT_EQ(mrvGetOptionInt(&ctx, 33, &inside), 0);
    EXPECT_EQ(inside, 4);
  }
  long after = -1;
  ASSERT_EQ(mrvGetOptionInt(&ctx, 33, &after), 0);
  EXPECT_EQ(after, 2);
  // Without a context nothing happens.
  MrvOptionGuard none(nullptr, 33, 4);
}

// A guard inside an operation leaves the warnings that operation gathered,
// though the option calls themselves start with none.
TEST(CmsOptionGuard, KeepsTheWarningsGatheredSoFar)
{
  MRVctx ctx;
  ctx.warnings = 0x40;
  {
    MrvOptionGuard guard(&ctx, 33, 4);
    EXPECT_EQ(ctx.warnings, 0x40u);
    ctx.warnings |= 0x200;
  }
  // 0x40 from before the guard and 0x200 from inside its scope together make 0x240, so neither
  // setting nor restoring the option clears or rolls back warnings.
  EXPECT_EQ(ctx.warnings, 0x240u);
}

}  // namespace
