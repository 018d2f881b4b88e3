// Certificate, name, list and CRL objects of the C interface, checked against
// certificates and CRLs that the openssl command line makes and against what
// libcrypto reads from the same bytes.
#include "src/api/core/crtapi_int.h"
#include "src/api/core/crlapi_int.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "libut/MemFile.h"
#include "src/api/core/mrvctx.h"
#include "suite_cli.h"
#include "suite_need.h"

namespace {

using suitetest::Bytes;

// The result codes these tests compare by name. Some tests also compare bare numbers: the 20 in
// the issued-by test is the same code as kInvPar, while 21, 22, 102 and 141 have no constant here.
constexpr int kInvPar = 20;
constexpr int kOpenInFile = 56;
constexpr int kInvFmt = 73;
constexpr int kBuffTooShort = 120;

// X509 is an opaque libcrypto type that has to be released through X509_free, so unique_ptr needs
// this deleter. It also releases the certificate when an ASSERT leaves a test early.
struct X509Free {
  void operator()(X509* x) const { X509_free(x); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;

X509Ptr osslCert(const Bytes& der)
{
  // d2i_X509 moves the pointer it is given past the bytes it reads, so it gets a local copy of the
  // start address. When the bytes do not parse, the result is an empty pointer, which the tests
  // assert against before they use it.
  const unsigned char* p = der.data();
  return X509Ptr(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
}

// Built from an iterator pair rather than a C string, so the zero bytes inside DER survive. The
// list tests depend on this when they join DER and text in one std::string.
std::string str(const Bytes& b) { return std::string(b.begin(), b.end()); }
Bytes bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Parses with the interface under test and takes ownership of the object. A refusal shows as an
// empty pointer because `c` starts out null; a caller that needs the code itself passes `rc`.
// Callers that leave out `rc` have to check the pointer.
std::unique_ptr<SignedCertificate> ours(const Bytes& data, int* rc = nullptr)
{
  SignedCertificate* c = nullptr;
  const int r = mrvAllocateCertFromMemAPI(data.data(), static_cast<long>(data.size()), &c);
  if (rc != nullptr)
    *rc = r;
  return std::unique_ptr<SignedCertificate>(c);
}

// Certificates made once for the whole suite: a CA, a leaf it signed with many
// extensions, a few self-signed variants and broken SAN encodings.
class CertFixture : public ::testing::Test {
protected:
  // One directory shared by the whole suite, and the openssl commands name their files relative to
  // it. Tests add files of their own, such as list.bin, check.pem and tampered.pem, so a new test
  // must not reuse a fixture certificate's name for something else.
  static suitetest::ScratchDir* dir;
  // Becomes true when the whole chain of openssl commands has succeeded. SetUp asserts it, so a
  // failed command fails the tests there instead of letting them run on missing files.
  static bool made;

  static std::string f(const std::string& name) { return dir->file(name); }
  static Bytes der(const std::string& name) { return suitetest::readFile(f(name + ".der")); }
  static Bytes pem(const std::string& name) { return suitetest::readFile(f(name + ".pem")); }

  // Records a test failure together with the command's output, and also returns the result, so
  // that callers can chain commands with && and stop at the first one that fails. For a command
  // that is expected to fail, call suitetest::run directly, as the verify checks do.
  static bool sh(const std::string& cmd)
  {
    std::string out;
    const bool ok = suitetest::run(*dir, cmd, out);
    if (!ok)
      ADD_FAILURE() << cmd << "\n" << out;
    return ok;
  }

  // Self-signs a new P-256 key as `name` with the extensions of `ext` (none when empty).
  static bool selfSigned(const std::string& name, const std::string& ext)
  {
    std::string extArg;
    if (!ext.empty()) {
      // The extension text is pasted below the section header that the -extensions option names.
      suitetest::writeFile(f(name + ".ext"), "[v3]\n" + ext + "\n");
      extArg = " -extfile " + name + ".ext -extensions v3";
    }
    // Key and request first, then the request signed with its own key, then a DER copy. Both
    // encodings stay in the directory: the openssl verify commands read the PEM file, while the
    // byte-level checks parse the DER one.
    return sh("openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout " + name +
              ".key -subj /CN=" + name + " -out " + name + ".csr") &&
           sh("openssl x509 -req -in " + name + ".csr -signkey " + name + ".key -days 5 -out " + name + ".pem" +
              extArg) &&
           sh("openssl x509 -in " + name + ".pem -outform DER -out " + name + ".der");
  }

  // A leaf signed by the CA with the extension lines `ext`.
  static bool leaf(const std::string& name, const std::string& ext)
  {
    // Because `ext` is pasted in after "[v3]", it may open further sections itself. The leaf does
    // so with "[alt]", which its subjectAltName=@alt line refers to.
    suitetest::writeFile(f(name + ".ext"), "[v3]\n" + ext + "\n");
    // The CA's key signs here, so ca.pem and ca.key must exist already. The 10 days are
    // deliberately shorter than the CA's 30, since the validity comparison expects the leaf to end
    // first. All leaves share serial number 7, so issuer and serial do not tell them apart.
    return sh("openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout " + name +
              ".key -subj /CN=" + name + "/O=Example -out " + name + ".csr") &&
           sh("openssl x509 -req -in " + name + ".csr -CA ca.pem -CAkey ca.key -set_serial 7 -days 10 -extfile " +
              name + ".ext -extensions v3 -out " + name + ".pem") &&
           sh("openssl x509 -in " + name + ".pem -outform DER -out " + name + ".der");
  }

  static void SetUpTestSuite()
  {
    // The directory has to exist before the first command, because sh() and f() both dereference
    // the pointer.
    dir = new suitetest::ScratchDir;
    // The order matters: the CA is made first because leaf() signs with its files. The CA has an
    // RSA key while the leaves and the self-signed certificates have P-256 keys, so the signature
    // and key identifier tests meet both kinds.
    made = sh("openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -subj '/CN=Test CA/O=Example'"
              " -days 30 -addext basicConstraints=critical,CA:TRUE -addext keyUsage=keyCertSign,cRLSign") &&
           sh("openssl x509 -in ca.pem -outform DER -out ca.der") &&
           leaf("leaf",
                "keyUsage=critical,digitalSignature,nonRepudiation,keyAgreement,decipherOnly\n"
                "extendedKeyUsage=serverAuth,clientAuth,emailProtection,1.3.6.1.4.1.32473.9.1\n"
                "subjectKeyIdentifier=hash\n"
                "subjectAltName=@alt\n"
                "[alt]\n"
                "email.1=alice@example.org\n"
                "DNS.1=www.example.org\n"
                "URI.1=https://example.org/a?b=c\n"
                "IP.1=10.0.0.1\n"
                "IP.2=2001:db8:0:0:0:0:0:1\n"
                "IP.3=fe80:0:0:1:0:0:0:1\n"
                "IP.4=2001:db8:0:0:1:0:0:0\n"
                "otherName.1=1.3.6.1.4.1.311.20.2.3;UTF8:alice@corp.example\n"
                "otherName.2=1.3.6.1.4.1.311.25.1;FORMAT:HEX,OCTETSTRING:00112233445566778899AABBCCDDEEFF\n"
                "otherName.3=1.3.6.1.4.1.32473.7;FORMAT:HEX,OCTETSTRING:0AFF\n"
                "RID.1=1.2.3.4\n") &&
           // Three octets of an IP address; a GUID one byte short; a SAN that is no sequence.
           leaf("ip3", "subjectAltName=DER:30058703010203") &&
           leaf("guid15", "subjectAltName=@alt\n[alt]\notherName.1=1.3.6.1.4.1.311.25.1;FORMAT:HEX,OCTETSTRING:"
                          "00112233445566778899AABBCCDDEE") &&
           leaf("badsan", "subjectAltName=DER:0403010203\nkeyUsage=DER:0403010203") &&
           leaf("plain", "basicConstraints=CA:FALSE") &&
           selfSigned("v1", "") && selfSigned("v3nobc", "keyUsage=keyCertSign") &&
           selfSigned("v3ca", "basicConstraints=CA:TRUE");
  }
  static void TearDownTestSuite()
  {
    delete dir;
    dir = nullptr;
  }
  // A fatal failure in SetUp makes googletest skip the test body, so no test goes on to read
  // certificates that were not made.
  void SetUp() override { ASSERT_TRUE(made); }
};

suitetest::ScratchDir* CertFixture::dir = nullptr;
bool CertFixture::made = false;

// ---- single objects from memory and files ----

TEST_F(CertFixture, ReadsDerAndDudFormsAlike)
{
  struct Case {
    const char* what;
    Bytes data;
  } cases[] = {
      {"DER", der("leaf")},
      {"DUD", pem("leaf")},
      {"DUD after text", bytes("Subject: leaf\r\nsome words\n" + str(pem("leaf")))},
  };
  // The plain DER reading is the reference, and each form in the table must compare equal to it.
  auto ref = ours(der("leaf"));
  ASSERT_NE(nullptr, ref);
  for (const Case& c : cases) {
    // Starts at -1 so that a code which was never written cannot pass for success. The same goes
    // for `eq` below, whose real answers are 0 and 1.
    int rc = -1;
    auto cert = ours(c.data, &rc);
    ASSERT_EQ(0, rc) << c.what;
    long eq = -1;
    EXPECT_EQ(0, mrvAreZedesEqualAPI(ref.get(), cert.get(), &eq));
    EXPECT_EQ(1, eq) << c.what;
  }
  // The counter-check: two different certificates must give 0, or a comparison that answers 1 for
  // everything would pass the loop above.
  auto ca = ours(der("ca"));
  long eq = -1;
  EXPECT_EQ(0, mrvAreZedesEqualAPI(ref.get(), ca.get(), &eq));
  EXPECT_EQ(0, eq);
}

TEST_F(CertFixture, RefusesWhatIsNoCertificate)
{
  // With the last byte gone, the outer length promises one byte more than the data holds, so the
  // parser must notice the shortfall instead of accepting what is there.
  Bytes cut = der("leaf");
  cut.pop_back();
  const Bytes crl = bytes("garbage");
  struct Case {
    const char* what;
    Bytes data;
  } cases[] = {{"truncated DER", cut}, {"text without a block", crl}, {"DUD of another type", bytes(
      "-----BEGIN X509 CRL-----\nMAA=\n-----END X509 CRL-----\n")}};
  for (const Case& c : cases) {
    int rc = -1;
    auto cert = ours(c.data, &rc);
    EXPECT_EQ(kInvFmt, rc) << c.what;
    EXPECT_EQ(nullptr, cert) << c.what;
  }
  // Shared by the refused calls below and checked once after them: none of them may leave an
  // object behind. The last call then succeeds, and the object it hands out belongs to the caller,
  // who deletes it.
  SignedCertificate* out = nullptr;
  EXPECT_EQ(kInvPar, mrvAllocateCertFromMemAPI(nullptr, 3, &out));
  EXPECT_EQ(kInvPar, mrvAllocateCertFromMemAPI(cut.data(), 0, &out));
  EXPECT_EQ(kInvPar, mrvAllocateCertFromMemAPI(cut.data(), 3, nullptr));
  // A file that cannot be opened has its own code, 56, distinct from the 73 for content that does
  // not parse.
  EXPECT_EQ(kOpenInFile, mrvAllocateCertFromFileAPI(f("missing.pem").c_str(), &out));
  EXPECT_EQ(nullptr, out);
  ASSERT_EQ(0, mrvAllocateCertFromFileAPI(f("leaf.pem").c_str(), &out));
  delete out;
}

TEST_F(CertFixture, NamesCopyAndCompare)
{
  auto cert = ours(der("leaf"));
  X509Ptr x = osslCert(der("leaf"));
  ASSERT_TRUE(cert && x);
  // The subject's DER as libcrypto writes it reads as the same name we copy out.
  unsigned char* p = nullptr;
  // Since `p` is null, i2d_X509_NAME allocates the buffer itself. It has to be released with
  // OPENSSL_free, and not before the name has been parsed from it.
  const int n = i2d_X509_NAME(X509_get_subject_name(x.get()), &p);
  ASSERT_GT(n, 0);
  DistinguishedName* fromDer = nullptr;
  EXPECT_EQ(0, mrvAllocateDnFromMemAPI(p, n, &fromDer));
  OPENSSL_free(p);
  std::unique_ptr<DistinguishedName> a(fromDer);
  DistinguishedName *subj = nullptr, *iss = nullptr;
  // Both calls hand out copies that the caller owns, which is why they go straight into
  // unique_ptrs. The leaf was signed by the CA, so its subject and issuer differ and the
  // comparison gets one equal and one unequal pair.
  ASSERT_EQ(0, mrvGetCopyOfSubjectDnAPI(cert.get(), &subj));
  ASSERT_EQ(0, mrvGetCopyOfIssuerDnAPI(cert.get(), &iss));
  std::unique_ptr<DistinguishedName> s(subj), i(iss);
  long eq = -1;
  EXPECT_EQ(0, mrvAreDNsEqualAPI(a.get(), s.get(), &eq));
  EXPECT_EQ(1, eq);
  EXPECT_EQ(0, mrvAreDNsEqualAPI(a.get(), i.get(), &eq));
  EXPECT_EQ(0, eq);

  // A name is DER only.
  const std::string dud = "-----BEGIN CERTIFICATE-----\nMAA=\n-----END CERTIFICATE-----\n";
  DistinguishedName* bad = nullptr;
  EXPECT_EQ(kInvFmt, mrvAllocateDnFromMemAPI(dud.data(), static_cast<long>(dud.size()), &bad));
  EXPECT_EQ(nullptr, bad);
}

TEST_F(CertFixture, NamesAsXmlTextMatchRfc2253AndReadBack)
{
  for (const char* name : {"leaf", "ca"}) {
    auto cert = ours(der(name));
    ASSERT_NE(nullptr, cert);
    std::string expected;
    ASSERT_TRUE(suitetest::run(*dir, std::string("openssl x509 -in ") + name + ".pem -noout -subject -nameopt RFC2253",
                               expected));
    // Drops openssl's label up to the first '='. For the leaf, "subject=O=Example,CN=leaf" becomes
    // "O=Example,CN=leaf"; RFC 2253 writes the parts in reverse, so the CN that comes first in the
    // certificate is last in the text.
    expected = expected.substr(expected.find('=') + 1);
    while (!expected.empty() && (expected.back() == '\n' || expected.back() == '\r'))
      expected.pop_back();
    DistinguishedName* subj = nullptr;
    ASSERT_EQ(0, mrvGetCopyOfSubjectDnAPI(cert.get(), &subj));
    std::unique_ptr<DistinguishedName> s(subj);
    void* out = nullptr;
    long len = -1;
    ASSERT_EQ(0, mrvDnToXmlStringAPI(subj, &out, &len));
    // Reads up to the terminating zero and then compares with the reported length, which shows
    // that the length leaves the terminator out. That is why the buffer is released further down
    // with len + 1.
    const std::string text(static_cast<char*>(out));
    EXPECT_EQ(expected, text) << name;
    EXPECT_EQ(static_cast<long>(text.size()), len);
    DistinguishedName* back = nullptr;
    // The way back: the text must give a name equal to the one it was written from, so nothing may
    // be lost in the escaping or the order of the parts.
    EXPECT_EQ(0, mrvXmlStringToDnAPI(text.c_str(), &back));
    std::unique_ptr<DistinguishedName> b(back);
    long eq = -1;
    EXPECT_EQ(0, mrvAreDNsEqualAPI(subj, back, &eq));
    EXPECT_EQ(1, eq) << name;
    EXPECT_EQ(0, mrvDeleteBufferAPI(out, len + 1));
  }
  void* out = nullptr;
  DistinguishedName* dn = nullptr;
  EXPECT_EQ(kInvPar, mrvDnToXmlStringAPI(nullptr, &out, nullptr));
  EXPECT_EQ(kInvPar, mrvXmlStringToDnAPI(nullptr, &dn));
  EXPECT_EQ(nullptr, dn);
}

// ---- lists ----

struct ListCase {
  const char* what;
  std::vector<std::string> parts;  // fixture names (".der"/".pem" chosen by suffix) or literal text after '='
  // Format 1 takes DER and DUD blocks, even mixed in one list. Format 2 is refused as an invalid
  // parameter although the data itself is a good certificate.
  int format;
  int result;
  // Compared when `result` is 0; a refused list yields no list object to count.
  long count;
};

TEST_F(CertFixture, CertificateListsEndAtTheDataOrAtTrailingWhitespace)
{
  const ListCase cases[] = {
      {"three DER back to back", {"ca.der", "leaf.der", "v1.der"}, 1, 0, 3},
      {"three DER and a garbage byte", {"ca.der", "leaf.der", "v1.der", "=X"}, 1, kInvFmt, 0},
      {"two DUD ending at the end marker", {"ca.pem", "=\n", "leaf.pem", "=chop"}, 1, 0, 2},
      {"two DUD and a line break", {"ca.pem", "leaf.pem"}, 1, 0, 2},
      {"two DUD and CR LF, blanks, tabs", {"ca.pem", "leaf.pem", "=\r\n \t\n"}, 1, 0, 2},
      {"two DUD and text", {"ca.pem", "leaf.pem", "=trailer\n"}, 1, kInvFmt, 0},
      {"DER, DUD, DER mixed", {"ca.der", "leaf.pem", "=chop", "v1.der"}, 1, 0, 3},
      {"DER then a truncated DER", {"ca.der", "=cut:leaf"}, 1, kInvFmt, 0},
      {"format 2", {"ca.der"}, 2, kInvPar, 0},
  };
  for (const ListCase& c : cases) {
    std::string data;
    for (const std::string& p : c.parts) {
      // The two directives must be tested before the general '=' branch, which would otherwise
      // append "chop" or "cut:leaf" as literal text. "=chop" works on everything joined so far, so
      // it strips the line end of the part before it and lets the next part, or the end of the
      // data, follow the end marker directly.
      if (p == "=chop") {
        while (!data.empty() && (data.back() == '\n' || data.back() == '\r'))
          data.pop_back();
      } else if (p.rfind("=cut:", 0) == 0) {
        // Ten bytes short, so the length in the certificate's header runs past the end of the
        // list. The good CA in front must not rescue it: the whole list is refused, not shortened
        // to one certificate.
        const std::string d = str(der(p.substr(5)));
        data += d.substr(0, d.size() - 10);
      } else if (p[0] == '=') {
        data += p.substr(1);
      } else {
        data += str(suitetest::readFile(f(p)));
      }
    }
    // The same bytes go through the memory and the file function, and both must give the same
    // result and count.
    suitetest::writeFile(f("list.bin"), data);
    // A non-null start value that is never dereferenced. It lets the nullptr checks below prove
    // that a refused call clears the output itself, rather than leaving a null that was already
    // there.
    CertificateList* mem = reinterpret_cast<CertificateList*>(1);
    CertificateList* file = reinterpret_cast<CertificateList*>(1);
    EXPECT_EQ(c.result, mrvAllocateCertsFromMemAPI(data.data(), static_cast<long>(data.size()), c.format, &mem))
        << c.what;
    EXPECT_EQ(c.result, mrvAllocateCertsFromFileAPI(f("list.bin").c_str(), c.format, &file)) << c.what;
    std::unique_ptr<CertificateList> m(mem), fl(file);
    if (c.result != 0) {
      EXPECT_EQ(nullptr, mem) << c.what;
      EXPECT_EQ(nullptr, file) << c.what;
      continue;
    }
    long n = -1, nf = -1;
    EXPECT_EQ(0, mrvNofCertsOnListAPI(mem, &n));
    EXPECT_EQ(0, mrvNofCertsOnListAPI(file, &nf));
    EXPECT_EQ(c.count, n) << c.what;
    EXPECT_EQ(c.count, nf) << c.what;
  }
}

TEST_F(CertFixture, CopiesFromAListAreIndependentAndBounded)
{
  // The CA is at index 0 and the leaf at index 1, so index 2 equals the count and is the first one
  // out of range.
  const std::string data = str(der("ca")) + str(pem("leaf"));
  CertificateList* raw = nullptr;
  ASSERT_EQ(0, mrvAllocateCertsFromMemAPI(data.data(), static_cast<long>(data.size()), 1, &raw));
  std::unique_ptr<CertificateList> list(raw);
  SignedCertificate* c = nullptr;
  EXPECT_EQ(kInvPar, mrvGetCopyOfCertFromListAPI(list.get(), 2, &c));
  EXPECT_EQ(kInvPar, mrvGetCopyOfCertFromListAPI(list.get(), -1, &c));
  ASSERT_EQ(0, mrvGetCopyOfCertFromListAPI(list.get(), 1, &c));
  std::unique_ptr<SignedCertificate> copy(c);
  list.reset();  // the copy outlives the list
  auto ref = ours(der("leaf"));
  long eq = -1;
  EXPECT_EQ(0, mrvAreZedesEqualAPI(ref.get(), copy.get(), &eq));
  EXPECT_EQ(1, eq);
  EXPECT_EQ(kOpenInFile, mrvAllocateCertsFromFileAPI(f("none").c_str(), 1, &raw));
}

// The system bundle: one certificate per begin line, each the certificate
// libcrypto reads at that place.
TEST(CertBundle, SystemBundleReadsOneCertificatePerBeginLine)
{
  const std::string path = "/etc/ssl/certs/ca-certificates.crt";
  SUITE_NEED_PATH(path, "ca-certificates");
  const std::string text = str(suitetest::readFile(path));
  ASSERT_FALSE(text.empty()) << path << " is empty";
  std::vector<Bytes> expected;
  BIO* bio = BIO_new_mem_buf(text.data(), static_cast<int>(text.size()));
  // Ends when libcrypto finds no further block or fails on one; the two look the same here. Each
  // certificate is encoded back to DER to get the bytes expected at that place in the list.
  for (X509* x; (x = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) != nullptr;) {
    unsigned char* p = nullptr;
    const int n = i2d_X509(x, &p);
    expected.emplace_back(p, p + n);
    OPENSSL_free(p);
    X509_free(x);
  }
  BIO_free(bio);
  // Counts the begin lines independently of libcrypto. If the loop above had stopped early at a
  // block it could not read, the two numbers would differ and the test would end here instead of
  // comparing against a short list.
  std::size_t begins = 0;
  for (std::size_t at = 0; (at = text.find("-----BEGIN CERTIFICATE-----", at)) != std::string::npos; ++at)
    ++begins;
  ASSERT_EQ(begins, expected.size());

  CertificateList* raw = nullptr;
  ASSERT_EQ(0, mrvAllocateCertsFromFileAPI(path.c_str(), 1, &raw));
  std::unique_ptr<CertificateList> list(raw);
  long n = 0;
  ASSERT_EQ(0, mrvNofCertsOnListAPI(list.get(), &n));
  ASSERT_EQ(static_cast<long>(begins), n);
  for (long i = 0; i < n; ++i) {
    SignedCertificate* c = nullptr;
    ASSERT_EQ(0, mrvGetCopyOfCertFromListAPI(list.get(), i, &c));
    std::unique_ptr<SignedCertificate> cert(c);
    // Writes our object out again and compares all its bytes with libcrypto's encoding, so the
    // order in the list and the encoding of each certificate are checked together.
    MemFile out;
    ASSERT_GT(cert->write(&out), 0);
    EXPECT_EQ(expected[static_cast<std::size_t>(i)], Bytes(out.pBuf, out.pBuf + out.len)) << "certificate " << i;
  }
}

// ---- validity ----

std::tm asTm(const ASN1_TIME* t)
{
  std::tm tm{};
  EXPECT_EQ(1, ASN1_TIME_to_tm(t, &tm));
  return tm;
}

TEST_F(CertFixture, ValidityPeriodIncludesBothEnds)
{
  auto cert = ours(der("leaf"));
  X509Ptr x = osslCert(der("leaf"));
  ASSERT_TRUE(cert && x);
  struct Bound {
    // The selector passed to the interface, 0 for notBefore and 1 for notAfter. It equals the
    // entry's index in `bounds`, which `At::bound` uses.
    unsigned long which;
    std::tm tm;
  } bounds[] = {{0, asTm(X509_get0_notBefore(x.get()))}, {1, asTm(X509_get0_notAfter(x.get()))}};
  for (const Bound& b : bounds) {
    long y, mo, d, h, mi, s;
    ASSERT_EQ(0, mrvGetCertValidityTimeAPI(cert.get(), b.which, &y, &mo, &d, &h, &mi, &s));
    // std::tm counts years from 1900 and months from 0, while the interface uses calendar numbers:
    // tm_year 126 and tm_mon 0 stand for January 2026.
    EXPECT_EQ(b.tm.tm_year + 1900, y);
    EXPECT_EQ(b.tm.tm_mon + 1, mo);
    EXPECT_EQ(b.tm.tm_mday, d);
    EXPECT_EQ(b.tm.tm_hour, h);
    EXPECT_EQ(b.tm.tm_min, mi);
    EXPECT_EQ(b.tm.tm_sec, s);
  }
  // Instants one second around each bound, from the bound's time_t.
  struct At {
    int bound;
    long shift;
    // -1 is before the period, 0 inside it and 1 after it. Both bounds belong to the period, so
    // shift 0 gives 0 at either end, and the answer changes one second before notBefore and one
    // second after notAfter.
    long expected;
  } cases[] = {{0, -1, -1}, {0, 0, 0}, {0, 1, 0}, {1, -1, 0}, {1, 0, 0}, {1, 1, 1}};
  for (const At& c : cases) {
    // A copy, since timegm may normalise the structure it is given. Going through time_t carries
    // the shift properly: one second after 23:59:59 becomes 00:00:00 of the next day. timegm and
    // gmtime_r both work in UTC, so the machine's time zone has no effect.
    std::tm tm = bounds[c.bound].tm;
    const time_t t = timegm(&tm) + c.shift;
    std::tm u{};
    gmtime_r(&t, &u);
    long out = 99;
    EXPECT_EQ(0, mrvCertIsInValidityPeriodAPI(cert.get(), u.tm_year + 1900, u.tm_mon + 1, u.tm_mday, u.tm_hour,
                                              u.tm_min, u.tm_sec, &out));
    EXPECT_EQ(c.expected, out) << "bound " << c.bound << " shift " << c.shift;
  }
  // The 99 must survive both calls: month 13 and 30 February are refused before an answer is
  // written.
  long out = 99;
  EXPECT_EQ(kInvPar, mrvCertIsInValidityPeriodAPI(cert.get(), 2026, 13, 1, 0, 0, 0, &out));
  EXPECT_EQ(kInvPar, mrvCertIsInValidityPeriodAPI(cert.get(), 2026, 2, 30, 0, 0, 0, &out));
  EXPECT_EQ(99, out);

  // The CA lives 30 days, the leaf 10: the leaf's notAfter is earlier.
  auto ca = ours(der("ca"));
  EXPECT_EQ(0, mrvCompareValidityTimesAPI(cert.get(), ca.get(), true, &out));
  EXPECT_EQ(-1, out);
  EXPECT_EQ(0, mrvCompareValidityTimesAPI(ca.get(), cert.get(), true, &out));
  EXPECT_EQ(1, out);
  EXPECT_EQ(0, mrvCompareValidityTimesAPI(cert.get(), cert.get(), false, &out));
  EXPECT_EQ(0, out);
}

// ---- CA and self-signature ----

TEST_F(CertFixture, SelfSignedCaAnswerMatchesOpensslVerify)
{
  // Flips one bit near the end without changing any length, so the certificate still parses and
  // just the signature check can fail. The PEM copy is named after the case because the openssl
  // check below builds its file name from the case name.
  Bytes tampered = der("v3ca");
  tampered[tampered.size() - 3] ^= 0x01;  // inside the signature value
  suitetest::writeFile(f("tampered.der"), tampered);
  ASSERT_TRUE(sh("openssl x509 -inform DER -in tampered.der -out tampered.pem"));
  Bytes badVersion = der("v3ca");
  // The version field as DER: an explicit tag 0 around the integer 2, which means version 3
  // because X.509 counts versions from 0. It stands near the start of the certificate, so the
  // first match is the one to change.
  const unsigned char v3[] = {0xA0, 0x03, 0x02, 0x01, 0x02};
  auto at = std::search(badVersion.begin(), badVersion.end(), v3, v3 + 5);
  ASSERT_NE(badVersion.end(), at);
  // Now the field claims version 4, which X.509 does not define. The certificate can still be read
  // in, and it is the CA query that answers with the format error.
  at[4] = 0x03;

  struct Case {
    const char* name;
    Bytes data;
    // The return code of the call, not its answer. The answer goes to `out` and is compared with
    // what openssl says about the same certificate.
    int result;
  } cases[] = {
      {"ca", der("ca"), 0},         {"v1", der("v1"), 0},           {"v3ca", der("v3ca"), 0},
      {"v3nobc", der("v3nobc"), 0}, {"leaf", der("leaf"), 0},       {"tampered", tampered, 0},
      {"plain", der("plain"), 0},   {"bad version", badVersion, kInvFmt},
  };
  for (const Case& c : cases) {
    auto cert = ours(c.data);
    ASSERT_NE(nullptr, cert) << c.name;
    long out = 99;
    EXPECT_EQ(c.result, mrvIsCAAutoCertAPI(cert.get(), &out)) << c.name;
    if (c.result != 0)
      continue;
    // The oracle: self-issued, a CA by openssl's rules (v1 counts as one),
    // and its own key verifies it.
    X509Ptr x = osslCert(c.data);
    ASSERT_TRUE(x) << c.name;
    const std::string file = std::string(c.name) + ".pem";
    // openssl normally takes a trusted root's own signature for granted, so -check_ss_sig is
    // needed for the tampered certificate to fail. The two -no-CA options keep the system's
    // certificates out, leaving the file itself as the sole anchor.
    const bool verifies = X509_check_issued(x.get(), x.get()) == X509_V_OK &&
                          suitetest::run(*dir, "openssl verify -check_ss_sig -no-CApath -no-CAstore -CAfile " + file + " " + file);
    // X509_check_ca also says yes to a version 3 certificate that has keyCertSign but no
    // basicConstraints, so the second condition is needed. For v3nobc the version reads 2, meaning
    // version 3, and EXFLAG_BCONS is unset, which makes the expected answer 0. Version 1
    // certificates skip that condition.
    const bool ca = X509_check_ca(x.get()) != 0 && (X509_get_version(x.get()) != 2 || X509_get_extension_flags(x.get()) & EXFLAG_BCONS);
    EXPECT_EQ((verifies && ca) ? 1 : 0, out) << c.name;
  }
  // Version 3 without basicConstraints is no CA, even though it verifies.
  auto nobc = ours(der("v3nobc"));
  long out = 99;
  EXPECT_EQ(0, mrvIsCAAutoCertAPI(nobc.get(), &out));
  EXPECT_EQ(0, out);
  auto v1 = ours(der("v1"));
  EXPECT_EQ(0, mrvIsCAAutoCertAPI(v1.get(), &out));
  EXPECT_EQ(1, out);
}

// ---- key usage ----

// Issued-by answers against openssl verify with the issuer as the only anchor.
TEST_F(CertFixture, IssuedByMatchesOpensslVerify)
{
  // This certificate carries the CA's RSA signature. The changed bit leaves names and lengths
  // intact, so the issuer still matches by name and the signature alone decides the answer.
  Bytes tampered = der("plain");
  tampered[tampered.size() - 3] ^= 0x01;  // inside the signature value
  suitetest::writeFile(f("plain_tampered.der"), tampered);
  struct Case {
    const char* issuer;
    const char* cert;
    // "v3ca" is a CA, but not the one that issued "plain"; "plain" did not issue the CA. Both
    // pairs parse without trouble and must still answer 0, with a return code of 0.
    long expected;
  } cases[] = {
      {"ca", "plain", 1}, {"ca", "leaf", 1}, {"plain", "ca", 0}, {"v3ca", "plain", 0}, {"ca", "plain_tampered", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.issuer) + " -> " + c.cert);
    auto issuer = ours(der(c.issuer));
    auto cert = ours(suitetest::readFile(f(std::string(c.cert) + ".der")));
    ASSERT_NE(nullptr, issuer);
    ASSERT_NE(nullptr, cert);
    long out = 99;
    EXPECT_EQ(0, mrvIsCertVerifiedBy(issuer.get(), cert.get(), &out));
    EXPECT_EQ(c.expected, out);
    // The tampered certificate exists as DER only, so every case is converted here. check.pem is
    // overwritten in each round.
    ASSERT_TRUE(sh("openssl x509 -inform DER -in " + std::string(c.cert) + ".der -out check.pem"));
    std::string said;
    // -partial_chain lets a certificate that is not self-signed, such as "plain", serve as the
    // anchor, and -no_check_time keeps the validity period out of the answer. What remains is
    // whether this issuer really signed this certificate. A failing command is an expected outcome
    // here, so it must not go through sh().
    const bool opensslSays = suitetest::run(
        *dir, "openssl verify -partial_chain -no_check_time -CAfile " + std::string(c.issuer) + ".pem check.pem", said);
    EXPECT_EQ(c.expected == 1, opensslSays);
  }
  // Refused calls must leave the 5 in place. The third argument is the output, so the call without
  // it is refused as well.
  long out = 5;
  auto ca = ours(der("ca"));
  EXPECT_EQ(20, mrvIsCertVerifiedBy(nullptr, ca.get(), &out));
  EXPECT_EQ(20, mrvIsCertVerifiedBy(ca.get(), ca.get(), nullptr));
  EXPECT_EQ(5, out);
}

TEST_F(CertFixture, KeyUsageBitsMatchLibcrypto)
{
  for (const char* name : {"ca", "leaf", "v1", "v3nobc"}) {
    auto cert = ours(der(name));
    X509Ptr x = osslCert(der(name));
    ASSERT_TRUE(cert && x);
    const uint32_t ossl = X509_get_key_usage(x.get());
    // libcrypto counts the first eight usages down from 0x80 and keeps the ninth at 0x8000, while
    // the interface gives usage i the bit 1 << i. So digitalSignature (i = 0) goes from 0x80 to 1,
    // and decipherOnly (i = 8) from 0x8000 to 256.
    unsigned long expected = 0;
    // Without the extension X509_get_key_usage returns all bits set, so the flag has to be checked
    // first; otherwise v1 would be expected to have all nine usages instead of 0.
    if (X509_get_extension_flags(x.get()) & EXFLAG_KUSAGE)
      for (int i = 0; i < 9; ++i)
        if (ossl & (i < 8 ? (0x80u >> i) : 0x8000u))
          expected |= 1ul << i;
    unsigned long bits = 12345;
    EXPECT_EQ(0, mrvCertGetKeyUsageAPI(cert.get(), &bits)) << name;
    EXPECT_EQ(expected, bits) << name;
  }
  // digitalSignature, nonRepudiation, keyAgreement, decipherOnly
  auto leaf = ours(der("leaf"));
  unsigned long bits = 0;
  EXPECT_EQ(0, mrvCertGetKeyUsageAPI(leaf.get(), &bits));
  EXPECT_EQ(1ul + 2 + 16 + 256, bits);
  auto bad = ours(der("badsan"));
  // The keyUsage of this certificate is an octet string where a bit string belongs. The call must
  // report that and also reset the output, which still holds the leaf's bits from the call before.
  EXPECT_EQ(kInvFmt, mrvCertGetKeyUsageAPI(bad.get(), &bits));
  EXPECT_EQ(0ul, bits);
}

TEST(KeyUsageSpec, StatesSetAndReadPerBit)
{
  struct Case {
    // The word holds each usage bit twice, in the low half and again 16 bits higher. State 1 sets
    // both, state 2 sets the high one and clears the low one, state 3 clears both. Bit 4 in state
    // 1 gives 0x40004; with all bits set, bit 256 in state 2 clears just 0x100 and gives
    // 0xfffffeff.
    unsigned long before;
    // Must be a single usage bit: 0, 3 (two bits at once) and 512 (beyond the ninth usage) are
    // refused.
    long bit;
    int state;
    int result;
    unsigned long after;
  } cases[] = {
      {0, 4, 1, 0, 0x40004},
      {0x40004 | 0x10001, 4, 3, 0, 0x10001},  // state 3 clears both, keeps the rest
      {0x4, 4, 2, 0, 0x40000},
      {0xffffffff, 256, 2, 0, 0xfffffeff},
      {0, 3, 1, kInvPar, 0},
      {0, 512, 1, kInvPar, 0},
      {0, 0, 1, kInvPar, 0},
      {0, 4, 0, kInvPar, 0},
      {0, 4, 4, kInvPar, 0},
  };
  for (const Case& c : cases) {
    unsigned long usageWord = c.before;
    EXPECT_EQ(c.result, mrvSetKeyUsageInSpecAPI(&usageWord, c.bit, c.state)) << c.bit << "/" << c.state;
    // A refused call must leave the word as it was, so the expected value falls back to `before`.
    EXPECT_EQ(c.result == 0 ? c.after : c.before, usageWord) << c.bit << "/" << c.state;
    if (c.result != 0)
      continue;
    // Reading the same bit back must return the state just set, which ties the two functions to
    // one layout.
    int state = 0;
    EXPECT_EQ(0, mrvGetKeyUsageFromSpecAPI(usageWord, c.bit, &state));
    EXPECT_EQ(c.state, state);
  }
  int state = 0;
  EXPECT_EQ(kInvPar, mrvGetKeyUsageFromSpecAPI(0, 3, &state));
  EXPECT_EQ(kInvPar, mrvGetKeyUsageFromSpecAPI(0, 4, nullptr));
  EXPECT_EQ(kInvPar, mrvSetKeyUsageInSpecAPI(nullptr, 4, 1));
}

// ---- extended key usage ----

TEST_F(CertFixture, ExtendedKeyUsageMatchesLibcrypto)
{
  auto cert = ours(der("leaf"));
  X509Ptr x = osslCert(der("leaf"));
  ASSERT_TRUE(cert && x);
  std::vector<std::string> expected;
  auto* eku = static_cast<EXTENDED_KEY_USAGE*>(X509_get_ext_d2i(x.get(), NID_ext_key_usage, nullptr, nullptr));
  ASSERT_NE(nullptr, eku);
  for (int i = 0; i < sk_ASN1_OBJECT_num(eku); ++i) {
    char buf[128];
    // The last argument asks for the dotted number instead of a name, so that serverAuth reads
    // "1.3.6.1.5.5.7.3.1", the form the interface returns.
    OBJ_obj2txt(buf, sizeof buf, sk_ASN1_OBJECT_value(eku, i), 1);
    expected.push_back(buf);
  }
  sk_ASN1_OBJECT_pop_free(eku, ASN1_OBJECT_free);
  // The fixture lists four usages. Checking this first makes sure that the loop below has
  // something to compare.
  ASSERT_EQ(4u, expected.size());

  unsigned long count = 0;
  ASSERT_EQ(0, mrvCertGetExtKeyUsageCountAPI(cert.get(), &count));
  ASSERT_EQ(expected.size(), count);
  for (std::size_t i = 0; i < count; ++i) {
    // The length counts the terminating zero, and a negative length on return says how much is
    // needed. For "1.3.6.1.5.5.7.3.1", 17 characters, need is 18: a null buffer gives 0 and -18, a
    // buffer of 17 gives code 120 and -18, and a buffer of 18 succeeds and returns 18.
    const long need = static_cast<long>(expected[i].size()) + 1;
    long len = 0;
    EXPECT_EQ(0, mrvCertGetExtKeyUsageAPI(cert.get(), static_cast<long>(i), nullptr, &len));
    EXPECT_EQ(-need, len);
    std::vector<char> buf(static_cast<std::size_t>(need), 'x');
    len = need - 1;
    EXPECT_EQ(kBuffTooShort, mrvCertGetExtKeyUsageAPI(cert.get(), static_cast<long>(i), buf.data(), &len));
    EXPECT_EQ(-need, len);
    len = need;
    ASSERT_EQ(0, mrvCertGetExtKeyUsageAPI(cert.get(), static_cast<long>(i), buf.data(), &len));
    EXPECT_EQ(need, len);
    EXPECT_EQ(expected[i], std::string(buf.data()));
  }
  long len = 64;
  char buf[64];
  EXPECT_EQ(kInvPar, mrvCertGetExtKeyUsageAPI(cert.get(), static_cast<long>(count), buf, &len));
  EXPECT_EQ(kInvPar, mrvCertGetExtKeyUsageAPI(cert.get(), -1, buf, &len));
  // No extensions at all: 0 identifiers, and no text at any index.
  auto v1 = ours(der("v1"));
  EXPECT_EQ(0, mrvCertGetExtKeyUsageCountAPI(v1.get(), &count));
  EXPECT_EQ(0u, count);
  EXPECT_EQ(kInvPar, mrvCertGetExtKeyUsageAPI(v1.get(), 0, buf, &len));
}

// ---- subject alternative names ----

std::string ipText(const ASN1_OCTET_STRING* ip)
{
  // Zeroed so that an address of any other length gives an empty string. inet_ntop also supplies
  // the compressed IPv6 spelling that the interface is compared with.
  char buf[64] = {};
  if (ip->length == 4)
    inet_ntop(AF_INET, ip->data, buf, sizeof buf);
  else if (ip->length == 16)
    inet_ntop(AF_INET6, ip->data, buf, sizeof buf);
  return buf;
}

TEST_F(CertFixture, SubjectAltNamesMatchLibcrypto)
{
  auto cert = ours(der("leaf"));
  X509Ptr x = osslCert(der("leaf"));
  ASSERT_TRUE(cert && x);
  // The decoded list belongs to the test and is freed after the loop. Names are matched by
  // position, so the interface has to keep the order of the certificate.
  auto* names = static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(x.get(), NID_subject_alt_name, nullptr, nullptr));
  ASSERT_NE(nullptr, names);
  long count = -1;
  ASSERT_EQ(0, mrvCertGetSubjectAltNameCountAPI(cert.get(), &count));
  ASSERT_EQ(sk_GENERAL_NAME_num(names), count);
  // Values libcrypto does not print: the GUID's byte order and the unknown other-name.
  const std::string guid = "33221100-5544-7766-88-99-aa-bb-cc-dd-ee-ff";
  const std::string other = "1.3.6.1.4.1.32473.7 - 0AFF";
  std::vector<std::string> seen;
  for (int i = 0; i < count; ++i) {
    const GENERAL_NAME* g = sk_GENERAL_NAME_value(names, i);
    GeneralNameTypes type{};
    char* text = nullptr;
    ASSERT_EQ(0, mrvCertGetSubjectAltNameAPI(cert.get(), i, &type, &text)) << i;
    // The text is an array allocated with new[] that the caller owns, so the holder must be
    // unique_ptr<char[]>; a plain unique_ptr<char> would use the wrong delete.
    std::unique_ptr<char[]> hold(text);
    ASSERT_NE(nullptr, text);
    const std::string got = text;
    seen.push_back(got);
    int wantType = 0;
    std::string want;
    // Translates libcrypto's name types into the interface's numbers, which differ, and works out
    // the text from libcrypto's own fields. Other-names split in two: the one that holds a UTF-8
    // string has type 11, the rest type 9.
    switch (g->type) {
    case GEN_EMAIL: wantType = 1; want.assign(reinterpret_cast<char*>(g->d.ia5->data), g->d.ia5->length); break;
    case GEN_DNS: wantType = 2; want.assign(reinterpret_cast<char*>(g->d.ia5->data), g->d.ia5->length); break;
    case GEN_URI: wantType = 6; want.assign(reinterpret_cast<char*>(g->d.ia5->data), g->d.ia5->length); break;
    case GEN_IPADD: wantType = 7; want = ipText(g->d.ip); break;
    case GEN_RID: {
      char buf[64];
      OBJ_obj2txt(buf, sizeof buf, g->d.rid, 1);
      wantType = 8;
      want = buf;
      break;
    }
    case GEN_OTHERNAME: {
      char buf[64];
      OBJ_obj2txt(buf, sizeof buf, g->d.otherName->type_id, 1);
      const std::string oid = buf;
      if (oid == "1.3.6.1.4.1.311.20.2.3") {
        wantType = 11;
        const ASN1_STRING* u = g->d.otherName->value->value.utf8string;
        want.assign(reinterpret_cast<const char*>(u->data), u->length);
      } else {
        wantType = 9;
        // The GUID's first three groups, of 4, 2 and 2 bytes, are stored low byte first: 00112233
        // reads as 33221100, 4455 as 5544 and 6677 as 7766. The remaining eight bytes keep their
        // order, each after a dash. An unknown identifier gives the OID followed by the value in
        // hexadecimal.
        want = oid == "1.3.6.1.4.1.311.25.1" ? guid : other;
      }
      break;
    }
    default: FAIL() << "unexpected name type " << g->type;
    }
    EXPECT_EQ(wantType, static_cast<int>(type)) << i;
    EXPECT_EQ(want, got) << i;
  }
  GENERAL_NAMES_free(names);
  // The fixture's addresses, with the compressed IPv6 forms spelled out.
  for (const char* s : {"10.0.0.1", "2001:db8::1", "fe80:0:0:1::1", "2001:db8:0:0:1::", "alice@corp.example"})
    EXPECT_NE(seen.end(), std::find(seen.begin(), seen.end(), s)) << s;

  GeneralNameTypes type{};
  // The two ends of the range answer differently: the count itself gives the invalid parameter
  // code, a negative index gives 141. Passing null for the text is allowed and asks for the type
  // alone, as the successful call for index 0 shows.
  EXPECT_EQ(kInvPar, mrvCertGetSubjectAltNameAPI(cert.get(), static_cast<int>(count), &type, nullptr));
  EXPECT_EQ(141, mrvCertGetSubjectAltNameAPI(cert.get(), -1, &type, nullptr));
  EXPECT_EQ(0, mrvCertGetSubjectAltNameAPI(cert.get(), 0, &type, nullptr));
  EXPECT_EQ(GNT_RFC822, type);
}

TEST_F(CertFixture, BrokenSubjectAltNamesGiveFormatError)
{
  struct Case {
    const char* name;
    int countResult;
    // Counting looks at the list, not inside the names. ip3 (three address octets) and guid15
    // (fifteen bytes) therefore still count 1 and fail when the text is asked for, whereas badsan
    // is no sequence and already fails at the count, which must then be written as 0.
    long count;
  } cases[] = {{"ip3", 0, 1}, {"guid15", 0, 1}, {"badsan", kInvFmt, 0}};
  for (const Case& c : cases) {
    auto cert = ours(der(c.name));
    ASSERT_NE(nullptr, cert) << c.name;
    long count = 99;
    EXPECT_EQ(c.countResult, mrvCertGetSubjectAltNameCountAPI(cert.get(), &count)) << c.name;
    EXPECT_EQ(c.count, count) << c.name;
    GeneralNameTypes type = GNT_OTHER;
    // A marker that is never dereferenced: after the format error it must be unchanged, so a
    // caller never receives a half-built text to free.
    char* text = reinterpret_cast<char*>(1);
    EXPECT_EQ(kInvFmt, mrvCertGetSubjectAltNameAPI(cert.get(), 0, &type, &text)) << c.name;
    EXPECT_EQ(reinterpret_cast<char*>(1), text) << c.name;
  }
  // No extension: nothing to count and nothing written.
  auto v1 = ours(der("v1"));
  long count = 99;
  EXPECT_EQ(0, mrvCertGetSubjectAltNameCountAPI(v1.get(), &count));
  EXPECT_EQ(0, count);
  GeneralNameTypes type = GNT_OTHER;
  // Asking for a name when the extension is absent succeeds and leaves the type alone. This
  // differs from the extended key usage, where index 0 without the extension is an invalid
  // parameter. Callers have to rely on the count here, not on the return code.
  EXPECT_EQ(0, mrvCertGetSubjectAltNameAPI(v1.get(), 0, &type, nullptr));
  EXPECT_EQ(GNT_OTHER, type);
}

// ---- subject key identifier and buffers ----

TEST_F(CertFixture, SubjectKeyIdIsTheHashOfThePublicKey)
{
  // Covers a P-256 key, an RSA key and a certificate without the extension. The identifier must
  // come out for v1 too, so it cannot depend on subjectKeyIdentifier being present.
  for (const char* name : {"leaf", "ca", "v1"}) {
    auto cert = ours(der(name));
    X509Ptr x = osslCert(der(name));
    ASSERT_TRUE(cert && x);
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int mdLen = 0;
    // X509_pubkey_digest hashes the content of the public key's bit string, without the algorithm
    // around it. With SHA-1 that gives the 20 bytes expected below.
    ASSERT_EQ(1, X509_pubkey_digest(x.get(), EVP_sha1(), md, &mdLen));
    void* out = nullptr;
    long len = 0;
    ASSERT_EQ(0, mrvGetSubjKeyIdAPI(cert.get(), &out, &len)) << name;
    ASSERT_EQ(20, len);
    const Bytes got(static_cast<unsigned char*>(out), static_cast<unsigned char*>(out) + 20);
    EXPECT_EQ(Bytes(md, md + mdLen), got) << name;
    // The leaf carries subjectKeyIdentifier=hash: the same octets.
    if (const ASN1_OCTET_STRING* ski = X509_get0_subject_key_id(x.get())) {
      EXPECT_EQ(Bytes(ski->data, ski->data + ski->length), got) << name;
    }
    EXPECT_EQ(0, mrvDeleteBufferAPI(out, len));
  }
  char* b = new char[4];
  EXPECT_EQ(kInvPar, mrvDeleteBufferAPI(b, -1));
  // The same pointer is passed again after the refusal, so the refused call must not have freed
  // it.
  EXPECT_EQ(0, mrvDeleteBufferAPI(b, 0));
  EXPECT_EQ(kInvPar, mrvDeleteBufferAPI(nullptr, 4));
}

// ---- CRLs ----

TEST_F(CertFixture, CrlReadsWithIssuerAndThisUpdate)
{
  suitetest::writeFile(f("ca.cnf"), std::string("[ca]\ndefault_ca=d\n[d]\ndatabase=index.txt\ncrlnumber=crlnumber\n"
                                                "default_md=sha256\ndefault_crl_days=7\n"));
  // openssl ca wants its database and its CRL number file to exist, so both are created first. The
  // database is empty, hence the CRL lists no revoked certificates; its issuer and thisUpdate are
  // what this test needs.
  ASSERT_TRUE(sh(": > index.txt && echo 01 > crlnumber && openssl ca -config ca.cnf -gencrl -keyfile ca.key "
                 "-cert ca.pem -out crl.pem && openssl crl -in crl.pem -outform DER -out crl.der"));
  // This local variable hides the fixture function of the same name, which is why the function is
  // called as CertFixture::der further down.
  const Bytes der = suitetest::readFile(f("crl.der"));
  const unsigned char* p = der.data();
  X509_CRL* x = d2i_X509_CRL(nullptr, &p, static_cast<long>(der.size()));
  ASSERT_NE(nullptr, x);
  // The time is copied into a std::tm here because the pointer refers to memory inside the CRL,
  // which is freed on the next line.
  std::tm tm = asTm(X509_CRL_get0_lastUpdate(x));
  X509_CRL_free(x);
  auto ca = ours(CertFixture::der("ca"));

  SignedCertRevList* fromMem = nullptr;
  SignedCertRevList* fromFile = nullptr;
  // The DER form comes from memory and the PEM form from a file, and the loop below holds both to
  // the same time and issuer.
  ASSERT_EQ(0, mrvAllocateCrlFromMemAPI(der.data(), static_cast<long>(der.size()), &fromMem));
  ASSERT_EQ(0, mrvAllocateCrlFromFileAPI(f("crl.pem").c_str(), &fromFile));
  std::unique_ptr<SignedCertRevList> a(fromMem), b(fromFile);
  for (SignedCertRevList* crl : {a.get(), b.get()}) {
    long y, mo, d, h, mi, s;
    ASSERT_EQ(0, mrvGetCrlLastUpdateAPI(crl, &y, &mo, &d, &h, &mi, &s));
    EXPECT_EQ(tm.tm_year + 1900, y);
    EXPECT_EQ(tm.tm_mon + 1, mo);
    EXPECT_EQ(tm.tm_mday, d);
    EXPECT_EQ(tm.tm_hour, h);
    EXPECT_EQ(tm.tm_min, mi);
    EXPECT_EQ(tm.tm_sec, s);
    DistinguishedName* iss = nullptr;
    DistinguishedName* subj = nullptr;
    ASSERT_EQ(0, mrvGetCopyOfCrlIssuerDnAPI(crl, &iss));
    ASSERT_EQ(0, mrvGetCopyOfSubjectDnAPI(ca.get(), &subj));
    std::unique_ptr<DistinguishedName> i(iss), s2(subj);
    long eq = -1;
    EXPECT_EQ(0, mrvAreDNsEqualAPI(i.get(), s2.get(), &eq));
    EXPECT_EQ(1, eq);
  }
  // A certificate is no CRL; a missing file cannot be opened.
  const Bytes cert = CertFixture::der("ca");
  SignedCertRevList* none = nullptr;
  EXPECT_EQ(kInvFmt, mrvAllocateCrlFromMemAPI(cert.data(), static_cast<long>(cert.size()), &none));
  EXPECT_EQ(kOpenInFile, mrvAllocateCrlFromFileAPI(f("none.crl").c_str(), &none));
  EXPECT_EQ(nullptr, none);
}

// The verified-CRL queries of a context: the context check and the argument
// checks come before the reset; a CRL the database does not hold gives 102
// and no warning rule.
TEST_F(CertFixture, VerifiedCrlQueriesCheckContextThenReset)
{
  auto ca = ours(der("ca"));
  ASSERT_NE(nullptr, ca);
  MRVctx ctx;
  char* out = nullptr;
  int len = 0;
  char foreign[32] = "not a context";
  EXPECT_EQ(kInvPar, mrvGetVerifiedCrlAPI(nullptr, ca.get(), &out, &len));
  // An address that is not a context gets a code of its own, 21, while a null context counts as an
  // invalid parameter.
  EXPECT_EQ(21, mrvGetVerifiedCrlAPI(reinterpret_cast<MRVctx*>(foreign), ca.get(), &out, &len));
  EXPECT_EQ(21, mrvGetVerifiedCrlForIssuerAPI(reinterpret_cast<MRVctx*>(foreign), &ca->tbsCertificate.subject, 0,
                                              &out, &len));

  // Puts three bytes in the report and a warning in the context, so that the checks below can tell
  // whether a call has reset them: they must still be there after a refused argument and gone
  // after a real query.
  ctx.reportMem.write(3, "abc");
  ctx.warnings = 4;
  EXPECT_EQ(kInvPar, mrvGetVerifiedCrlAPI(&ctx, nullptr, &out, &len));
  EXPECT_EQ(kInvPar, mrvGetVerifiedCrlForIssuerAPI(&ctx, &ca->tbsCertificate.subject, 1, nullptr, &len));
  EXPECT_EQ(3, ctx.reportMem.len);  // refused before the reset
  EXPECT_EQ(4ul, ctx.warnings);

  // The query itself finds nothing, yet the warnings and the report are cleared: the reset comes
  // before the search and does not depend on its success.
  EXPECT_EQ(102, mrvGetVerifiedCrlAPI(&ctx, ca.get(), &out, &len));
  EXPECT_EQ(nullptr, out);
  EXPECT_EQ(0ul, ctx.warnings);
  EXPECT_EQ(0, ctx.reportMem.len);
  EXPECT_EQ(102, mrvGetVerifiedCrlForIssuerAPI(&ctx, &ca->tbsCertificate.subject, 0, &out, &len));
  EXPECT_EQ(nullptr, out);
}

// Forgetting the user's selection: one certificate for both purposes is
// always forgotten as the signing one; otherwise `signing` picks which.
TEST_F(CertFixture, ClearingTheUserSelectionForgetsOnePurpose)
{
  // Shared pointers, because in the case with one certificate for both purposes the signing and
  // the encryption slot hold the very same object.
  auto leafCert = std::make_shared<SignedCertificate>(*ours(der("leaf")));
  auto caCert = std::make_shared<SignedCertificate>(*ours(der("ca")));
  struct Case {
    const char* what;
    bool same;
    bool signing;
    // What must remain afterwards, certificate and key identifiers together. In the last case
    // decryption is asked for, but as one certificate serves both purposes the signing half goes
    // and the encryption half stays.
    bool signLeft;
    bool encLeft;
  } cases[] = {
      {"separate, signing", false, true, false, true},
      {"separate, decryption", false, false, true, false},
      {"one for both, decryption asked", true, false, false, true},
  };
  for (const Case& c : cases) {
    MRVctx ctx;
    KeyManager& km = ctx.keyManager;
    km.signCert = leafCert;
    km.encCert = c.same ? leafCert : caCert;
    km.signKeyIds = {{1, 2}};
    km.encKeyIds = {{3, 4}};
    // An unauthenticated context is refused with 22 and must lose nothing. Setting authDone below
    // is what makes the identical call go through.
    EXPECT_EQ(22, mrvClearSetUserCrtAndKeysAPI(&ctx, c.signing)) << c.what;
    EXPECT_TRUE(km.signCert && km.encCert) << c.what;
    ctx.authDone = 1;
    ctx.warnings = 2;
    EXPECT_EQ(0, mrvClearSetUserCrtAndKeysAPI(&ctx, c.signing)) << c.what;
    EXPECT_EQ(0ul, ctx.warnings);
    EXPECT_EQ(c.signLeft, km.signCert != nullptr) << c.what;
    EXPECT_EQ(c.signLeft, !km.signKeyIds.empty()) << c.what;
    EXPECT_EQ(c.encLeft, km.encCert != nullptr) << c.what;
    EXPECT_EQ(c.encLeft, !km.encKeyIds.empty()) << c.what;
  }
  EXPECT_EQ(kInvPar, mrvClearSetUserCrtAndKeysAPI(nullptr, true));
}

// ---- null arguments ----

TEST_F(CertFixture, NullArgumentsGiveInvalidParameter)
{
  auto c = ours(der("leaf"));
  long l = 0;
  unsigned long u = 0;
  void* v = nullptr;
  DistinguishedName* dn = nullptr;
  GeneralNameTypes t{};
  // Calls in which a required pointer is null. Where several are null, the optional ones are not
  // the cause: the extended key usage text and the alternative name text may be null in a valid
  // call, so there the missing length or type is what gets refused.
  const int results[] = {
      mrvIsCAAutoCertAPI(nullptr, &l),
      mrvIsCAAutoCertAPI(c.get(), nullptr),
      mrvCertGetKeyUsageAPI(nullptr, &u),
      mrvCertGetExtKeyUsageCountAPI(c.get(), nullptr),
      mrvCertGetExtKeyUsageAPI(c.get(), 0, nullptr, nullptr),
      mrvCertGetSubjectAltNameCountAPI(nullptr, &l),
      mrvCertGetSubjectAltNameAPI(c.get(), 0, nullptr, nullptr),
      mrvCertGetSubjectAltNameAPI(nullptr, 0, &t, nullptr),
      mrvGetSubjKeyIdAPI(c.get(), &v, nullptr),
      mrvGetCopyOfIssuerDnAPI(nullptr, &dn),
      mrvGetCopyOfCrlIssuerDnAPI(nullptr, &dn),
      mrvAreZedesEqualAPI(c.get(), nullptr, &l),
      mrvAreDNsEqualAPI(nullptr, nullptr, &l),
      mrvCertIsInValidityPeriodAPI(c.get(), 2026, 1, 1, 0, 0, 0, nullptr),
      mrvGetCertValidityTimeAPI(c.get(), 0, &l, &l, &l, &l, &l, nullptr),
      mrvGetCrlLastUpdateAPI(nullptr, &l, &l, &l, &l, &l, &l),
      mrvCompareValidityTimesAPI(c.get(), nullptr, true, &l),
      mrvNofCertsOnListAPI(nullptr, &l),
      mrvAllocateCertsFromFileAPI(nullptr, 1, nullptr),
  };
  // The number printed is the position in the list above, counted from 0. Initialisers in braces
  // run in order, so it leads straight to the failing call.
  for (std::size_t i = 0; i < sizeof results / sizeof results[0]; ++i)
    EXPECT_EQ(kInvPar, results[i]) << "call " << i;
}

}  // namespace
