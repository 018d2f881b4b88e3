// Whether a certificate, CRL or OCSP reference designates an object, over
// CRLs that `openssl ca -gencrl` writes (with and without a cRLNumber) and
// responses of `openssl ocsp` naming the responder by name and by key; the
// digests come from libcrypto.
#include <gtest/gtest.h>

#include <openssl/sha.h>

#include <functional>
#include <string>
#include <vector>

#include "crl.h"
#include "ocspresp.h"
#include "signcert.h"
#include "src/api/cades/sigrefs.h"
#include "src/api/cades/sigvalues.h"
#include "suite_cli.h"

namespace {

using Digest = std::vector<unsigned char>;

// Hashes the raw DER octets, not a parsed object, because a reference's digest covers the encoding
// exactly as it was written. The vector is sized to the 32 octets of SHA-256 before libcrypto
// writes into it.
Digest sha256(const std::string& der)
{
  Digest h(SHA256_DIGEST_LENGTH);
  SHA256(reinterpret_cast<const unsigned char*>(der.data()), der.size(), h.data());
  return h;
}

// The 20-octet counterpart of sha256(). The tables below pair it with LV_HASH_DHF_ALGO_SHA1, or
// leave the algorithm alone to get a digest that does not fit the name it is given under.
Digest sha1(const std::string& der)
{
  Digest h(SHA_DIGEST_LENGTH);
  SHA1(reinterpret_cast<const unsigned char*>(der.data()), der.size(), h.data());
  return h;
}

// Algorithms no reference may match with: none, one without an identifier
// here, one that is no digest of objects, one that does not exist.
const LvHashAlgo kUnknownAlgos[] = {static_cast<LvHashAlgo>(0), LV_HASH_DHF_ALGO_RIPEMD128,
                                    LV_HASH_DHF_ALGO_GHASH128, static_cast<LvHashAlgo>(99)};

// Succeeds when the parser reports having consumed exactly the whole input. An error result, or
// octets left over after the object, therefore both count as failure, and a fixture that parsed
// partially cannot reach the comparisons.
template <class T>
bool readDer(T& object, const std::string& der)
{
  return object.readFromBuff(der.data(), static_cast<long>(der.size()), 0) == static_cast<long>(der.size());
}

// A CA (also the OCSP responder) with one issued certificate; two CRLs, one
// with a cRLNumber and one without; OCSP responses by name and by key.
class PkiMaterial {
public:
  // Builds the PKI with the openssl tool inside the scratch directory. A constructor cannot use
  // the ASSERT macros, so a failing command ends the work early and leaves its text and output in
  // `failed`, which SetUp() checks before it reads any file.
  PkiMaterial()
  {
    // The %s sits at the end of section [d], so the text put there becomes one more CA setting.
    // The string serves as a printf format: a literal percent sign added to it would have to be
    // doubled.
    const std::string conf = "[ca]\ndefault_ca = d\n[d]\ndir = .\ndatabase = index.txt\nnew_certs_dir = .\n"
                             "certificate = ca.crt\nprivate_key = ca.key\nserial = serial\ndefault_md = sha256\n"
                             "default_days = 30\ndefault_crl_days = 7\npolicy = p\n%s[p]\ncommonName = supplied\n";
    // Both expanded configurations have to fit in these 512 octets with their terminating zero,
    // since snprintf cuts off longer text without an error here.
    char buf[512];
    std::snprintf(buf, sizeof buf, conf.c_str(), "crlnumber = crlnumber\n");
    suitetest::writeFile(dir.file("num.cnf"), std::string(buf));
    // With no crlnumber setting, `openssl ca -gencrl` leaves the cRLNumber extension out. The two
    // configurations are otherwise the same and share index.txt, so the CRLs come from one CA and
    // one database.
    std::snprintf(buf, sizeof buf, conf.c_str(), "");
    suitetest::writeFile(dir.file("nonum.cnf"), std::string(buf));
    // The order matters. The database and serial files must exist before `openssl ca` runs, the CA
    // key before the user certificate is signed, and that certificate must be in index.txt before
    // the OCSP responder looks it up. The single request req.der is answered twice, the second
    // time with -resp_key_id, which makes the responder identify itself by key hash instead of by
    // name.
    const char* commands[] = {
        "touch index.txt && echo 01 > serial && echo 1000 > crlnumber",
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout ca.key -subj /CN=ref-ca "
        "-days 30 -out ca.crt",
        "openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout u.key -subj /CN=ref-user "
        "-out u.csr",
        "openssl ca -batch -config num.cnf -in u.csr -out u.crt",
        "openssl ca -batch -config num.cnf -gencrl -out num.crl",
        "openssl ca -batch -config nonum.cnf -gencrl -out nonum.crl",
        "openssl crl -in num.crl -outform DER -out num.der && openssl crl -in nonum.crl -outform DER -out nonum.der",
        "openssl x509 -in u.crt -outform DER -out u.der && openssl x509 -in ca.crt -outform DER -out ca.der",
        "openssl ocsp -issuer ca.crt -cert u.crt -no_nonce -reqout req.der",
        "openssl ocsp -index index.txt -rsigner ca.crt -rkey ca.key -CA ca.crt -reqin req.der -respout name.der",
        "openssl ocsp -index index.txt -rsigner ca.crt -rkey ca.key -CA ca.crt -reqin req.der -resp_key_id "
        "-respout key.der",
        "openssl crl -in num.crl -noout -crlnumber > number.txt",
    };
    // Stops at the first failure, because later commands read files that earlier ones write. The
    // command is stored in front of its output so that the assertion message shows which step
    // broke.
    for (const char* c : commands) {
      std::string out;
      if (!suitetest::run(dir, c, out)) {
        failed = std::string(c) + "\n" + out;
        return;
      }
    }
  }
  std::string read(const char* name) const { return suitetest::readFile<std::string>(dir.file(name)); }

  suitetest::ScratchDir dir;
  // Empty means that all commands succeeded.
  std::string failed;
};

// The function-local static is built on first use and then shared, so the key generation and the
// openssl calls happen once per test process. Tests must treat the files as read-only, or they
// would affect one another.
PkiMaterial& pki()
{
  static PkiMaterial m;
  return m;
}

// Parses the shared files afresh for each test and keeps the raw DER beside the parsed objects,
// since a reference is compared partly by fields and partly by a digest over the encoding.
class References : public ::testing::Test {
protected:
  void SetUp() override
  {
    PkiMaterial& m = pki();
    // A failed assertion in SetUp() makes googletest skip the test body, so the tests never run on
    // missing files.
    ASSERT_TRUE(m.failed.empty()) << m.failed;
    numDer = m.read("num.der");
    nonumDer = m.read("nonum.der");
    ASSERT_TRUE(readDer(numCrl, numDer));
    ASSERT_TRUE(readDer(nonumCrl, nonumDer));
    userDer = m.read("u.der");
    ASSERT_TRUE(readDer(user, userDer));
    ASSERT_TRUE(readDer(ca, m.read("ca.der")));
    // One loop fills both responses; comparing the pointer with &byName selects the file to read.
    for (auto* r : {&byName, &byKey}) {
      r->der = m.read(r == &byName ? "name.der" : "key.der");
      ASSERT_TRUE(readDer(r->complete, r->der));
      ASSERT_TRUE(r->complete.responseBytesPresent);
      // The body of this OCTET STRING is itself the DER of the BasicOCSPResponse. It is copied
      // without tag and length, which gives exactly the octets that a digest of the basic response
      // covers.
      const ASNoctstr& octets = r->complete.responseBytes.inner.response;
      r->basicDer.assign(octets.getMemory(), static_cast<std::size_t>(octets.lenOfBody()));
      ASSERT_TRUE(readDer(r->basic, r->basicDer));
    }
    // Confirms that openssl really produced one response of each kind. Index 0 is the name
    // alternative and 1 the key alternative, the same numbering ocspRef() relies on. Without this
    // check the cross cases below could compare two responses of the same kind.
    ASSERT_EQ(0, byName.basic.tbsResponseData.responderID.getChosenIndex());
    ASSERT_EQ(1, byKey.basic.tbsResponseData.responderID.getChosenIndex());
  }

  // The references are not copyable: filled in place.
  void crlRef(SignatureCrlRef& r, const SignedCertRevList& crl, const std::string& der) const
  {
    r.hasIdentifier = true;
    r.issuer = crl.tbsCertList.issuer;
    r.issuedTime = crl.tbsCertList.thisUpdate;
    r.digest = sha256(der);
  }

  // The reference the signature analysis would record for a response.
  SignatureOcspRef ocspRef(const BasicOCSPResponse& r) const
  {
    SignatureOcspRef ref;
    const ResponseData& d = r.tbsResponseData;
    ref.producedAt = d.producedAt;
    ref.byName = d.responderID.getChosenIndex() == 0;
    if (ref.byName) {
      ref.responderName = d.responderID.byName.inner;
    } else {
      const ASNoctstr& k = d.responderID.byKey.inner;
      // The key hash is taken as the bare octets of the string, without its ASN.1 header.
      ref.responderKey.assign(k.getMemory(), k.getMemory() + k.lenOfBody());
    }
    return ref;
  }

  // A response in its two layers, each as DER and as parsed object, because isReferenceOf() has an
  // overload for the basic and one for the complete response.
  struct Response {
    std::string der, basicDer;
    OCSPResponse complete;
    BasicOCSPResponse basic;
  };

  std::string numDer, nonumDer, userDer;
  SignedCertRevList numCrl, nonumCrl;
  SignedCertificate user, ca;
  Response byName, byKey;
};

// Each case starts from a matching reference and changes one aspect, so a wrong verdict points at
// the comparison of that aspect.
TEST_F(References, CrlReferences)
{
  // openssl prints the number in hexadecimal.
  const std::string printed = pki().read("number.txt");
  // Ties the constant below to what openssl really wrote. The crlnumber file holds hexadecimal, so
  // its 1000 is 0x1000, decimal 4096; were the CRL numbered otherwise, the number cases would fail
  // for a misleading reason.
  ASSERT_NE(std::string::npos, printed.find("1000")) << printed;
  ASNinteger number;
  number = 0x1000;

  struct Case {
    const char* name;
    std::function<void(SignatureCrlRef&)> change;
    bool againstNumbered;  // else the CRL without a number
    bool matches;
  };
  // A number in the reference must equal the CRL's, so 0x1001 fails against 0x1000 and any number
  // fails against a CRL without one, while a reference without a number accepts either CRL.
  // Clearing hasIdentifier takes the issuer out of the comparison. The digest is compared over the
  // algorithm's length: 31 octets for SHA-256 are refused, and with 33 the last one is ignored.
  const std::vector<Case> cases = {
      {"identifier and digest", [](SignatureCrlRef&) {}, true, true},
      {"identifier, number and digest", [&](SignatureCrlRef& r) { r.hasNumber = true; r.number = number; }, true,
       true},
      {"another number", [&](SignatureCrlRef& r) { r.hasNumber = true; r.number = 0x1001; }, true, false},
      {"a number the CRL does not carry", [&](SignatureCrlRef& r) { r.hasNumber = true; r.number = number; }, false,
       false},
      {"without a number the CRL without one", [](SignatureCrlRef&) {}, false, true},
      {"digest alone", [](SignatureCrlRef& r) { r.hasIdentifier = false; r.issuer = DistinguishedName(); }, true,
       true},
      {"another issuer", [&](SignatureCrlRef& r) { r.issuer = user.tbsCertificate.subject; }, true, false},
      {"another thisUpdate", [](SignatureCrlRef& r) { r.issuedTime.year += 1; }, true, false},
      {"the other CRL's digest", [&](SignatureCrlRef& r) { r.digest = sha256(nonumDer); }, true, false},
      {"digest one octet short", [](SignatureCrlRef& r) { r.digest.pop_back(); }, true, false},
      {"digest with octets beyond its length", [](SignatureCrlRef& r) { r.digest.push_back(0x55); }, true, true},
      {"SHA-1", [&](SignatureCrlRef& r) { r.hash = LV_HASH_DHF_ALGO_SHA1; r.digest = sha1(numDer); }, true, true},
      {"SHA-1 under the SHA-256 name", [&](SignatureCrlRef& r) { r.digest = sha1(numDer); }, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SignedCertRevList& crl = c.againstNumbered ? numCrl : nonumCrl;
    SignatureCrlRef r;
    crlRef(r, crl, c.againstNumbered ? numDer : nonumDer);
    // Applied after crlRef(), so the change overrides the matching values.
    c.change(r);
    EXPECT_EQ(c.matches, r.isReferenceOf(&crl));
  }
  SignatureCrlRef r;
  crlRef(r, numCrl, numDer);
  EXPECT_FALSE(r.isReferenceOf(nullptr));
  for (LvHashAlgo algo : kUnknownAlgos) {
    r.hash = algo;
    // Sixty-four octets are enough even for a SHA-512 digest, so the refusal cannot be put down to
    // a digest that is too short.
    r.digest.assign(64, 0);
    EXPECT_FALSE(r.isReferenceOf(&numCrl)) << algo;
  }
}

// Crosses references and responses by name and by key, and checks both overloads for each pair.
// They agree as long as no digest is present and can differ once there is one.
TEST_F(References, OcspReferencesByNameAndByKey)
{
  struct Case {
    const char* name;
    // The response the reference is built from; `against` is the one it is compared with.
    const Response* refOf;
    std::function<void(SignatureOcspRef&)> change;
    const Response* against;
    bool basicMatches;
    bool completeMatches;
  };
  const Response* n = &byName;
  const Response* k = &byKey;
  auto none = [](SignatureOcspRef&) {};
  // With a digest present, its scope decides which overload matches: a hash of basicDer designates
  // the basic object but not the complete one, and a hash of `der` the reverse. The altered fields
  // are minimal, such as one flipped bit in the key hash or a producedAt one year later. The short
  // digest keeps the first 16 of 32 correct octets and must still fail, so a matching prefix is
  // not enough.
  const std::vector<Case> cases = {
      {"by name, no digest", n, none, n, true, true},
      {"by key, no digest", k, none, k, true, true},
      {"by name against a response by key", n, none, k, false, false},
      {"by key against a response by name", k, none, n, false, false},
      {"another key hash", k, [](SignatureOcspRef& r) { r.responderKey[0] ^= 1; }, k, false, false},
      {"another responder name", n, [&](SignatureOcspRef& r) { r.responderName = user.tbsCertificate.subject; }, n,
       false, false},
      {"another producedAt", n, [](SignatureOcspRef& r) { r.producedAt.year += 1; }, n, false, false},
      {"digest of the basic response", n,
       [&](SignatureOcspRef& r) { r.hasDigest = true; r.digest = sha256(byName.basicDer); }, n, true, false},
      {"digest of the complete response", k,
       [&](SignatureOcspRef& r) { r.hasDigest = true; r.digest = sha256(byKey.der); }, k, false, true},
      {"SHA-1 digest of the basic response", k,
       [&](SignatureOcspRef& r) {
         r.hasDigest = true;
         r.hash = LV_HASH_DHF_ALGO_SHA1;
         r.digest = sha1(byKey.basicDer);
       },
       k, true, false},
      {"short digest", n,
       [&](SignatureOcspRef& r) {
         r.hasDigest = true;
         r.digest = sha256(byName.basicDer);
         r.digest.resize(16);
       },
       n, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SignatureOcspRef r = ocspRef(c.refOf->basic);
    c.change(r);
    EXPECT_EQ(c.basicMatches, r.isReferenceOf(&c.against->basic));
    EXPECT_EQ(c.completeMatches, r.isReferenceOf(&c.against->complete));
  }

  SignatureOcspRef r = ocspRef(byName.basic);
  // Without this flag the reference would match on name and time alone, as the first table case
  // shows, and the algorithm would never matter.
  r.hasDigest = true;
  for (LvHashAlgo algo : kUnknownAlgos) {
    r.hash = algo;
    r.digest.assign(64, 0);
    EXPECT_FALSE(r.isReferenceOf(&byName.basic)) << algo;
    EXPECT_FALSE(r.isReferenceOf(&byName.complete)) << algo;
  }

  // A response with an error status carries no response bytes.
  OCSPResponse error;
  // readDer() has to consume all five octets, so what follows is tested on a response that parsed
  // completely rather than on a parse error.
  ASSERT_TRUE(readDer(error, std::string("\x30\x03\x0A\x01\x01", 5)));
  EXPECT_FALSE(ocspRef(byName.basic).isReferenceOf(&error));
  // The cast picks the overload for the complete response; a bare nullptr would fit both pointer
  // overloads and not compile.
  EXPECT_FALSE(ocspRef(byName.basic).isReferenceOf(static_cast<const OCSPResponse*>(nullptr)));
}

// Runs the same scheme for certificates, where the identifying part is the pair of issuer and
// serial number.
TEST_F(References, CertificateReferences)
{
  struct Case {
    const char* name;
    std::function<void(SignatureCrtRef&)> change;
    const SignedCertificate* against;
    bool matches;
  };
  // The "digest alone" case also sets a wrong serial, 77, which shows that issuer and serial are
  // ignored once hasIssuerSerial is false; the same 77 with the flag left on is refused. For
  // another issuer the user's own subject serves, since ref-user differs from the issuing ref-ca.
  const std::vector<Case> cases = {
      {"issuer, serial and digest", [](SignatureCrtRef&) {}, &user, true},
      {"digest alone", [](SignatureCrtRef& r) { r.hasIssuerSerial = false; r.serial = 77; }, &user, true},
      {"another serial number", [](SignatureCrtRef& r) { r.serial = 77; }, &user, false},
      {"another issuer", [&](SignatureCrtRef& r) { r.issuer = user.tbsCertificate.subject; }, &user, false},
      {"another certificate", [](SignatureCrtRef&) {}, &ca, false},
      {"digest one octet short", [](SignatureCrtRef& r) { r.digest.pop_back(); }, &user, false},
      {"SHA-1", [&](SignatureCrtRef& r) { r.hash = LV_HASH_DHF_ALGO_SHA1; r.digest = sha1(userDer); }, &user, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SignatureCrtRef r;
    r.hasIssuerSerial = true;
    r.issuer = user.tbsCertificate.issuer;
    r.serial = user.tbsCertificate.serialNumber;
    r.digest = sha256(userDer);
    c.change(r);
    EXPECT_EQ(c.matches, r.isReferenceOf(c.against));
  }
  SignatureCrtRef r;
  for (LvHashAlgo algo : kUnknownAlgos) {
    r.hash = algo;
    r.digest.assign(64, 0);
    EXPECT_FALSE(r.isReferenceOf(&user)) << algo;
  }
  // The first entry has an algorithm that cannot match and the second has the right digest, so
  // designates() must go on past an unusable entry instead of giving up. The CA certificate fits
  // neither entry.
  SignatureCrtRefs refs;
  refs.refs.emplace_back();
  refs.refs.back().hash = static_cast<LvHashAlgo>(99);
  refs.refs.back().digest.assign(64, 0);
  refs.refs.emplace_back();
  refs.refs.back().digest = sha256(userDer);
  EXPECT_TRUE(refs.designates(&user));
  EXPECT_FALSE(refs.designates(&ca));
}

}  // namespace
