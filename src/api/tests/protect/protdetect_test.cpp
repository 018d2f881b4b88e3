// Protection-format detection over openssl-made messages, hand-made CMS
// shapes and zip archives: format, kind, Base64 flag and the reference
// records of what the signature covers.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "libut/MemFile.h"
#include "src/api/core/mrvobject_int.h"
#include "src/api/protect/protdetect_int.h"
#include "suite_cli.h"

namespace {

using suitetest::Bytes;

class Material {
public:
  Material()
  {
    const std::vector<std::string> commands = {
        "openssl req -x509 -newkey rsa:2048 -nodes -keyout k.pem -subj /CN=detect -days 2 -out c.pem",
        "head -c 3000 /dev/urandom > data.bin",
        "openssl cms -sign -binary -nodetach -in data.bin -signer c.pem -inkey k.pem -outform DER -out att.der",
        "openssl cms -sign -binary -in data.bin -signer c.pem -inkey k.pem -outform DER -out det.der",
        "openssl cms -sign -binary -stream -in data.bin -signer c.pem -inkey k.pem -outform DER -out detber.der",
        "openssl cms -sign -binary -stream -nodetach -in data.bin -signer c.pem -inkey k.pem -outform DER "
        "-out attber.der",
        "openssl cms -encrypt -binary -aes256 -in data.bin -recip c.pem -outform DER -out env.der",
        "openssl cms -encrypt -binary -stream -aes256 -in data.bin -recip c.pem -outform DER -out envber.der",
        "printf 'hello\\n' > note.txt",
        "openssl smime -sign -in note.txt -signer c.pem -inkey k.pem -out signed.eml",
        "openssl smime -encrypt -aes256 -in note.txt -out enc.eml c.pem",
        "base64 -w 64 att.der > att.b64",
        "openssl cms -cmsout -inform DER -in att.der -outform PEM -out att.pem",
        "openssl pkcs7 -inform DER -in det.der -outform PEM -out det.pem",
        "openssl cms -cmsout -inform DER -in env.der -outform PEM -out env.pem",
        "(echo '-----BEGIN CMS-----'; echo 'aGVsbG8gd29ybGQh'; echo '-----END CMS-----') > words.pem",
        "base64 -w 64 att.b64 > att.b64.b64",
        "printf 'just some words of plain text, nothing signed\\n' > plain.txt",
        "/usr/bin/python3 -c \"import zipfile; z=zipfile.ZipFile('plain.zip','w'); z.writestr('a.txt','x'); z.close()\"",
        "/usr/bin/python3 -c \"import zipfile; z=zipfile.ZipFile('asic.zip','w'); "
        "z.writestr(zipfile.ZipInfo('mimetype'),'application/vnd.etsi.asic-s+zip'); "
        "z.writestr('doc one.txt','x'); z.writestr('dir/META-INF-like/b.txt','y'); "
        "z.writestr('META-INF/signature.p7s',open('det.der','rb').read()); z.close()\"",
    };
    for (const std::string& c : commands) {
      std::string out;
      if (!suitetest::run(dir, c, out)) {
        failed = c + "\n" + out;
        return;
      }
    }
  }
  Bytes file(const std::string& name) const { return suitetest::readFile(dir.file(name)); }
  suitetest::ScratchDir dir;
  std::string failed;
};

Material* material = nullptr;

class ProtDetect : public ::testing::Test {
protected:
  static void SetUpTestSuite() { material = new Material; }
  static void TearDownTestSuite()
  {
    delete material;
    material = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(material->failed.empty()) << material->failed; }
};

struct Detected {
  int rc = -100;
  SignatureFileFormat format = SIG_UNKNOWN;
  int kind = -1;
  int base64 = -1;
  std::unique_ptr<ReferenceList> refs;
};

Detected detect(const Bytes& bytes)
{
  Detected d;
  ReferenceList* list = nullptr;
  d.rc = mrvGetMessageProtTypeMemEx(nullptr, reinterpret_cast<const char*>(bytes.data()),
                                  static_cast<long>(bytes.size()), &d.format, &d.kind, &d.base64, &list);
  d.refs.reset(list);
  return d;
}

// The content of the [0] of a ContentInfo: the bare SignedData.
Bytes bareContent(const Bytes& der)
{
  auto skip = [&](std::size_t p) { return p + 2 + ((der[p + 1] & 0x80) ? (der[p + 1] & 0x7F) : 0); };
  const std::size_t oid = skip(0);
  const std::size_t zero = oid + 2 + der[oid + 1];
  return Bytes(der.begin() + static_cast<long>(skip(zero)), der.end());
}

Bytes hex(const std::string& h)
{
  Bytes b;
  for (std::size_t i = 0; i + 1 < h.size(); i += 2)
    b.push_back(static_cast<std::uint8_t>(std::stoi(h.substr(i, 2), nullptr, 16)));
  return b;
}

// RFC 1421 messages: `proc` the processing type, `fields` the header fields
// after Content-Domain.
Bytes rfc1421(const std::string& before, const std::string& proc, const std::string& fields)
{
  const std::string m = before + "-----BEGIN PRIVACY-ENHANCED MESSAGE-----\r\nProc-Type: 4," + proc +
                        "\r\nContent-Domain: RFC822\r\n" + fields +
                        "\r\nSGVsbG8=\r\n-----END PRIVACY-ENHANCED MESSAGE-----\r\n";
  return Bytes(m.begin(), m.end());
}

const char kOriginator[] = "Originator-ID-Asymmetric:\r\n MAwxCjAIBgNVBAMMAUE=\r\n ,12345\r\n"
                           "MIC-Info: RSA-SHA256,RSA,\r\n AAECAwQF\r\n";

// Indefinite lengths throughout; the encapsulated content info holds only
// its content type, then the end of its contents.
const char kBerDetached[] =
    "308006092a864886f70d010702a0803080020101310030800609"
    "2a864886f70d01070100003100000000000000";

TEST_F(ProtDetect, FormatsKindsAndReferences)
{
  struct Case {
    const char* name;
    Bytes input;
    int rc;
    SignatureFileFormat format;
    int kind;
    int base64;
    int uriType;  // of the one record, 0 for no list
  };
  const Case cases[] = {
      {"DER with content", material->file("att.der"), 0, SIG_PKCS7_SIGNED_DATA, 2, 0, 1},
      {"DER detached", material->file("det.der"), 0, SIG_PKCS7_SIGNED_DATA, 2, 0, 2},
      {"BER detached", hex(kBerDetached), 0, SIG_PKCS7_SIGNED_DATA, 2, 0, 2},
      // openssl streams an empty content of its own: the data are inside.
      {"BER with empty content", material->file("detber.der"), 0, SIG_PKCS7_SIGNED_DATA, 2, 0, 1},
      {"BER with content", material->file("attber.der"), 0, SIG_PKCS7_SIGNED_DATA, 2, 0, 1},
      {"bare SignedData", bareContent(material->file("att.der")), 0, SIG_PKCS7_SIGNED_DATA, 2, 0, 1},
      {"bare detached SignedData", bareContent(material->file("det.der")), 0, SIG_PKCS7_SIGNED_DATA, 2, 0, 2},
      {"enveloped", material->file("env.der"), 0, SIG_PKCS7_ENVELOPED_DATA, 1, 0, 1},
      {"enveloped BER", material->file("envber.der"), 0, SIG_PKCS7_ENVELOPED_DATA, 1, 0, 1},
      {"signed and enveloped", hex("300d06092a864886f70d010704a000"), 0, SIG_PKCS7_ENVELOPED_DATA, 3, 0, 1},
      {"S/MIME signed", material->file("signed.eml"), 0, SIG_SMIME, 2, 0, 1},
      {"S/MIME enveloped", material->file("enc.eml"), 0, SIG_SMIME, 1, 0, 1},
      {"Base64 of CMS", material->file("att.b64"), 0, SIG_PKCS7_SIGNED_DATA, 2, 1, 1},
      {"Base64 of Base64", material->file("att.b64.b64"), 89, SIG_UNKNOWN, -1, 1, 0},
      // A text envelope is the kind of the CMS it holds; it is no plain
      // Base64 for the caller to decode.
      {"BEGIN CMS, with content", material->file("att.pem"), 0, SIG_PKCS7_SIGNED_DATA, 2, 0, 1},
      {"BEGIN PKCS7, detached", material->file("det.pem"), 0, SIG_PKCS7_SIGNED_DATA, 2, 0, 2},
      {"BEGIN CMS, enveloped", material->file("env.pem"), 0, SIG_PKCS7_ENVELOPED_DATA, 1, 0, 1},
      {"BEGIN CMS around no CMS", material->file("words.pem"), 89, SIG_UNKNOWN, -1, 0, 0},
      // An RFC 1421 message is signed (MIC-ONLY) or encrypted and signed;
      // its data are inside it.
      {"RFC 1421 signed", rfc1421("", "MIC-ONLY", kOriginator), 0, SIG_DUD, 2, 0, 1},
      {"RFC 1421 signed, after text", rfc1421("Subject: x\r\n\r\nread on\r\n", "MIC-ONLY", kOriginator), 0,
       SIG_DUD, 2, 0, 1},
      {"RFC 1421 encrypted", rfc1421("", "ENCRYPTED", "DEK-Info: DES3-EDE-CBC,0123456789ABCDEF\r\n"), 0, SIG_DUD, 1,
       0, 1},
      {"RFC 1421 MIC-CLEAR", rfc1421("", "MIC-CLEAR", kOriginator), 89, SIG_UNKNOWN, -1, 0, 0},
      {"plain text", material->file("plain.txt"), 89, SIG_UNKNOWN, -1, 0, 0},
      {"zip, no container", material->file("plain.zip"), 89, SIG_UNKNOWN, -1, 0, 0},
      // Another content type, and a SignedData whose encapsulated content
      // info runs past the input.
      {"data content type", hex("300d06092a864886f70d010701a000"), 89, SIG_UNKNOWN, -1, 0, 0},
      {"truncated SignedData", hex("308006092a864886f70d010702a080308002010131003080"), 89, SIG_UNKNOWN, -1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.input.empty());
    const Detected d = detect(c.input);
    EXPECT_EQ(c.rc, d.rc);
    EXPECT_EQ(c.format, d.format);
    if (c.kind >= 0) {
      EXPECT_EQ(c.kind, d.kind);
    }
    EXPECT_EQ(c.base64, d.base64);
    if (c.uriType == 0) {
      EXPECT_EQ(nullptr, d.refs);
      continue;
    }
    ASSERT_NE(nullptr, d.refs);
    ASSERT_EQ(1u, d.refs->GetCount());
    const Reference* r = d.refs->GetHead();
    EXPECT_EQ(c.uriType, r->uriType);
    EXPECT_TRUE(r->uri.empty());
    EXPECT_EQ(0, r->type);
  }
}

// An ASiC container lists its data entries by name in archive order; names
// with "META-INF" anywhere are not data.
TEST_F(ProtDetect, AsicListsDataEntries)
{
  const Detected d = detect(material->file("asic.zip"));
  ASSERT_EQ(0, d.rc);
  EXPECT_EQ(SIG_ASIC, d.format);
  ASSERT_NE(nullptr, d.refs);
  std::vector<std::string> names;
  for (const Reference* r : *d.refs) {
    EXPECT_EQ(1, r->uriType);
    names.push_back(r->uri);
  }
  EXPECT_EQ(std::vector<std::string>{"doc one.txt"}, names);
}

// The API forms: argument checks, the file form's 56, a list left alone
// when none is made, and detection without a list.
TEST_F(ProtDetect, ApiForms)
{
  const Bytes sig = material->file("det.der");
  const char* bytes = reinterpret_cast<const char*>(sig.data());
  SignatureFileFormat f = SIG_UNKNOWN;
  ReferenceList* list = nullptr;
  EXPECT_EQ(20, mrvGetMessageProtTypeMem(nullptr, nullptr, 10, &f, &list));
  EXPECT_EQ(20, mrvGetMessageProtTypeMem(nullptr, bytes, 0, &f, &list));
  EXPECT_EQ(20, mrvGetMessageProtTypeMem(nullptr, bytes, 10, nullptr, &list));
  EXPECT_EQ(20, mrvGetMessageProtType(nullptr, nullptr, &f, &list));
  int kind = 0;
  EXPECT_EQ(20, mrvGetMessageProtTypeMemEx(nullptr, bytes, 10, &f, &kind, nullptr, &list));
  EXPECT_EQ(56, mrvGetMessageProtType(nullptr, material->dir.file("missing").c_str(), &f, &list));

  EXPECT_EQ(0, mrvGetMessageProtTypeMem(nullptr, bytes, static_cast<long>(sig.size()), &f, nullptr));
  EXPECT_EQ(SIG_PKCS7_SIGNED_DATA, f);

  ReferenceList* untouched = reinterpret_cast<ReferenceList*>(0x1);
  const std::string text = material->dir.file("plain.txt");
  EXPECT_EQ(89, mrvGetMessageProtType(nullptr, text.c_str(), &f, &untouched));
  EXPECT_EQ(SIG_UNKNOWN, f);
  EXPECT_EQ(reinterpret_cast<ReferenceList*>(0x1), untouched);

  const std::string det = material->dir.file("det.der");
  ASSERT_EQ(0, mrvGetMessageProtType(nullptr, det.c_str(), &f, &list));
  ASSERT_NE(nullptr, list);
  EXPECT_EQ(2, list->GetHead()->uriType);
  EXPECT_EQ(0, mrvDeleteObject(list));
}

// The walk itself over truncations of a message at every length.
TEST_F(ProtDetect, WalkOverTruncations)
{
  const Bytes sig = hex(kBerDetached);
  for (std::size_t n = 0; n <= sig.size(); ++n) {
    // An exact-size heap copy: AddressSanitizer sees any read past it.
    std::vector<char> part(sig.begin(), sig.begin() + static_cast<long>(n));
    MemFile in(part.data(), static_cast<long>(part.size()), 0, 0);
    int kind = 0;
    int detached = 0;
    const bool ok = isPkcs7Signature(&in, &kind, &detached);
    // Cut before the content type is read, nothing is accepted; the whole
    // message is a detached signature.
    if (n < 35) {
      EXPECT_FALSE(ok) << n;
    }
    if (n == sig.size()) {
      EXPECT_TRUE(ok);
      EXPECT_EQ(1, detached);
    }
  }
  int kind = 0;
  int detached = 0;
  EXPECT_FALSE(isPkcs7Signature(nullptr, &kind, &detached));
}

}  // namespace
