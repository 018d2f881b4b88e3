// The RFC 1421 header analyser: hand-made messages as one table (each row one
// fault or rule), then messages assembled from openssl output.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <ostream>
#include <string>
#include <vector>

#include "MemFile.h"
#include "asnoids.h"
#include "src/src/pem/pemanalyzer.h"
#include "suite_cli.h"

namespace {

// Feeds message text to PEManalyzer and checks its return codes, the PEMinfo it fills and the
// body's offsets. Parts keeps a message as separate strings, so a test swaps one and text() joins
// them again; analyse() runs the analyser and packs the results into an Outcome. The table
// compares those results alone, while the later tests look into the signers, recipients and cipher
// in info. AssembledMessages runs a Python script once for the suite, and check() compares each
// message with the values the script left in expect.txt.
const std::string kBegin = "-----BEGIN PRIVACY-ENHANCED MESSAGE-----\r\n";
const std::string kEnd = "-----END PRIVACY-ENHANCED MESSAGE-----\r\n";
// CN=A as a DER Name.
const std::string kName = "MAwxCjAIBgNVBAMMAUE=";

// Each string carries its own line ends, and an empty one leaves that piece out of the message.
// The defaults make a MIC-ONLY message with one originator; body begins with the empty line that
// ends the headers.
struct Parts {
  std::string before = "";
  std::string proc = "Proc-Type: 4,MIC-ONLY\r\n";
  std::string domain = "Content-Domain: RFC822\r\n";
  std::string dek = "";
  std::string orig = "Originator-ID-Asymmetric:\r\n " + kName + "\r\n ,12345\r\n";
  std::string mic = "MIC-Info: RSA-SHA256,RSA,\r\n AAECAwQF\r\n";
  std::string rec = "";
  std::string body = "\r\nSGVsbG8=\r\n";
  std::string end = kEnd;
  std::string text() const { return before + kBegin + proc + domain + dek + orig + mic + rec + body + end; }
};

// Adds a cipher line and one recipient with its key to the default message. The argument replaces
// the whole Proc-Type line, so that a caller can put a body length after ENCRYPTED.
Parts encrypted(const std::string& proc = "Proc-Type: 4,ENCRYPTED\r\n")
{
  Parts p;
  p.proc = proc;
  // Sixteen hexadecimal digits are the 8 octets of one DES block. The rows with 14 digits or with
  // lower-case letters expect a refusal with 1.
  p.dek = "DEK-Info: DES3-EDE-CBC,\r\n0123456789ABCDEF\r\n";
  p.mic = "MIC-Info: RSA-SHA1,RSA,\r\n AAECAwQF\r\n";
  p.rec = "Recipient-ID-Asymmetric:\r\n " + kName + "\r\n ,7\r\nKey-Info: RSA,\r\n AAECAwQF\r\n";
  return p;
}

// Takes the parts by value, so f edits a copy and the changed message can be built inside a single
// table row.
template <class F>
Parts with(Parts p, F f)
{
  f(p);
  return p;
}

std::string withoutCr(const std::string& t)
{
  std::string o;
  for (char c : t) {
    if (c != '\r')
      o += c;
  }
  return o;
}

// When init fails, dud is false because isDudMsg is not asked, and analyse is -1. procType is
// whatever stands in info after the run, also after a failure.
struct Outcome {
  int init;
  int analyse;
  bool dud;
  int procType;
};

// Uses two analysers, each on its own stream over the same text, so that whatever isDudMsg reads
// or changes in the first cannot affect start_analize in the second.
Outcome analyse(const std::string& text, PEMinfo& info)
{
  Outcome o{};
  {
    MemFile in(const_cast<char*>(text.data()), static_cast<long>(text.size()), 0);
    PEManalyzer a;
    o.init = a.init(&in);
    o.dud = o.init == 0 && a.isDudMsg();
  }
  MemFile in(const_cast<char*>(text.data()), static_cast<long>(text.size()), 0);
  PEManalyzer a;
  // Only 0 lets the run go on. Another value, such as the 3 expected by NoBoundary, is already
  // kept from the first analyser, and -1 marks that start_analize was not called.
  if (a.init(&in) == 0)
    o.analyse = a.start_analize(&info);
  else
    o.analyse = -1;
  o.procType = info.procType;
  return o;
}

struct AnalyzerCase {
  const char* name;
  std::string text;
  int init;
  int analyse;
  bool dud;
  int procType;
};

// Exactly 64 characters pass in a header and in the body, and 65 are refused with 1. The
// parentheses matter: with braces the two arguments would become a string of two characters.
const std::string kWord65(65, 'A');
const std::string kWord64(64, 'A');

// The rows are built at run time in order of definition, so the strings they use must be defined
// above. The numbers are the expected init, analyse, dud and procType. A fault in the Proc-Type
// line leaves procType at 0; a later fault leaves it set: 77 for MIC-ONLY, 69 for ENCRYPTED and 83
// for ENCRYPTED with a length. The unsupported ciphers expect 4, the unsupported digests 5, and
// the other refusals 1.
const AnalyzerCase kCases[] = {
    {"MicOnly", Parts().text(), 0, 0, true, 77},
    {"Encrypted", encrypted().text(), 0, 0, true, 69},
    {"LfLineEnds", withoutCr(Parts().text()), 0, 0, true, 77},
    {"TextBeforeBoundary", with(Parts(), [](Parts& p) { p.before = "Subject: hi\r\n\r\nsome text\r\n"; }).text(),
     0, 0, true, 77},
    {"NoBoundary", "Proc-Type: 4,MIC-ONLY\r\n", 3, -1, false, 0},
    {"MicClearRefusedBeforeTypeIsSet",
     with(Parts(), [](Parts& p) { p.proc = "Proc-Type: 4,MIC-CLEAR\r\n"; }).text(), 0, 1, false, 0},
    {"ProcTypeVersion5", with(Parts(), [](Parts& p) { p.proc = "Proc-Type: 5,MIC-ONLY\r\n"; }).text(), 0, 1, false, 0},
    {"EncryptedCommaZero", encrypted("Proc-Type: 4,ENCRYPTED,0\r\n").text(), 0, 1, false, 0},
    {"EncryptedLengthBeyondAnyStream", encrypted("Proc-Type: 4,ENCRYPTED,99999999999999999999\r\n").text(), 0, 1, false, 0},
    {"EncryptedCommaHexLength", encrypted("Proc-Type: 4,ENCRYPTED,1A\r\n").text(), 0, 1, false, 0},
    {"IdeaCbc", with(encrypted(), [](Parts& p) { p.dek = "DEK-Info: IDEA-CBC,\r\n0123456789ABCDEF\r\n"; }).text(),
     0, 4, true, 69},
    {"DesXex", with(encrypted(), [](Parts& p) { p.dek = "DEK-Info: DES-XEX-CBC,\r\n0123456789ABCDEF\r\n"; }).text(),
     0, 4, true, 69},
    {"RsaSha3_256", with(Parts(), [](Parts& p) { p.mic = "MIC-Info: RSA-SHA3_256,RSA,\r\n AAECAwQF\r\n"; }).text(),
     0, 5, true, 77},
    {"RsaMd2", with(Parts(), [](Parts& p) { p.mic = "MIC-Info: RSA-MD2,RSA,\r\n AAECAwQF\r\n"; }).text(),
     0, 5, true, 77},
    {"RsaSha1WithDsaKey", with(Parts(), [](Parts& p) { p.mic = "MIC-Info: RSA-SHA1,DSA,\r\n AAECAwQF\r\n"; }).text(),
     0, 1, true, 77},
    {"DsaSha1", with(Parts(), [](Parts& p) { p.mic = "MIC-Info: DSA-SHA1,DSA,\r\n AAECAwQF\r\n"; }).text(),
     0, 0, true, 77},
    {"HeaderWord64", with(Parts(), [](Parts& p) { p.mic = "MIC-Info: RSA-SHA1,RSA,\r\n " + kWord64 + "\r\n"; }).text(),
     0, 0, true, 77},
    {"HeaderWord65", with(Parts(), [](Parts& p) { p.mic = "MIC-Info: RSA-SHA1,RSA,\r\n " + kWord65 + "\r\n"; }).text(),
     0, 1, true, 77},
    {"WordLongerThanLexeme",
     with(Parts(), [](Parts& p) { p.mic = "MIC-Info: RSA-SHA1,RSA,\r\n " + std::string(300, 'A') + "\r\n"; }).text(),
     0, 1, true, 77},
    {"BodyWord65", with(Parts(), [](Parts& p) { p.body = "\r\n" + kWord65 + "\r\n"; }).text(), 0, 1, true, 77},
    {"BodyFullLineThenEmptyLine", with(Parts(), [](Parts& p) { p.body = "\r\n" + kWord64 + "\r\n\r\n"; }).text(),
     0, 0, true, 77},
    {"EmptyBodyDirectEnd", with(Parts(), [](Parts& p) { p.body = "\r\n"; }).text(), 0, 0, true, 77},
    {"EmptyBodyAsWritten", with(Parts(), [](Parts& p) { p.body = "\r\n\r\n"; }).text(), 0, 0, true, 77},
    {"EncryptedEmptyBody", with(encrypted(), [](Parts& p) { p.body = "\r\n\r\n"; }).text(), 0, 1, true, 69},
    {"BodyGroupAfterPadding", with(Parts(), [](Parts& p) { p.body = "\r\nQQ==\r\nQUJD\r\n"; }).text(), 0, 1, true, 77},
    {"BodyPartialGroup", with(Parts(), [](Parts& p) { p.body = "\r\nQUJDRA\r\n"; }).text(), 0, 1, true, 77},
    {"NoClosingBoundary", with(Parts(), [](Parts& p) { p.end = ""; }).text(), 0, 1, true, 77},
    {"IvShorterThanBlock",
     with(encrypted(), [](Parts& p) { p.dek = "DEK-Info: DES3-EDE-CBC,\r\n0123456789ABCD\r\n"; }).text(), 0, 1, true, 69},
    {"IvLowerCase",
     with(encrypted(), [](Parts& p) { p.dek = "DEK-Info: DES3-EDE-CBC,\r\n0123456789abcdef\r\n"; }).text(), 0, 1, true, 69},
    {"EncryptedWithoutRecipient", with(encrypted(), [](Parts& p) { p.rec = ""; }).text(), 0, 1, true, 69},
    {"NameWithTrailingOctet",
     with(Parts(), [](Parts& p) { p.orig = "Originator-ID-Asymmetric:\r\n MAwxCjAIBgNVBAMMAUEA\r\n ,1\r\n"; }).text(),
     0, 1, true, 77},
    {"NameNotBase64",
     with(Parts(), [](Parts& p) { p.orig = "Originator-ID-Asymmetric:\r\n MAwx!jAIBgNVBAMMAUE=\r\n ,1\r\n"; }).text(),
     0, 1, true, 77},
    {"SerialNotDecimal",
     with(Parts(), [](Parts& p) { p.orig = "Originator-ID-Asymmetric:\r\n " + kName + "\r\n ,12AB\r\n"; }).text(),
     0, 1, true, 77},
    {"MissingContentDomain", with(Parts(), [](Parts& p) { p.domain = ""; }).text(), 0, 1, false, 77},
    {"BinaryBodyShorterThanAnnounced",
     with(encrypted("Proc-Type: 4,ENCRYPTED,64\r\n"), [](Parts& p) { p.body = "\r\n0123456789ABCDEF\r\n"; }).text(),
     0, 1, true, 83},
};

// gtest finds this overload through the argument's namespace and prints the row's name where it
// would otherwise dump the bytes of the struct.
void PrintTo(const AnalyzerCase& c, std::ostream* os) { *os << c.name; }

class AnalyzerTable : public ::testing::TestWithParam<AnalyzerCase> {};

TEST_P(AnalyzerTable, Outcome)
{
  const AnalyzerCase& c = GetParam();
  PEMinfo info;
  const Outcome o = analyse(c.text, info);
  EXPECT_EQ(o.init, c.init);
  EXPECT_EQ(o.analyse, c.analyse);
  EXPECT_EQ(o.dud, c.dud);
  EXPECT_EQ(o.procType, c.procType);
}

// The row's name becomes part of the test's name, so it must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Pem, AnalyzerTable, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<AnalyzerCase>& i) { return std::string(i.param.name); });

std::string hexOf(const ASNoctstr& s)
{
  static const char* d = "0123456789ABCDEF";
  std::string out;
  for (long i = 0; i < s.getContentsLength(); ++i) {
    // Where char is signed, an octet such as 0xFF would be negative and b >> 4 would index in
    // front of the digits.
    const unsigned char b = static_cast<unsigned char>(s.getMemory()[i]);
    out += d[b >> 4];
    out += d[b & 15];
  }
  return out;
}

TEST(PemAnalyzer, BinaryBodyHoldingAnEndLineIsJumpedOver)
{
  // 48 body octets, among them a closing boundary line of their own.
  std::string body = "\r\n-----END PRIVACY-ENHANCED MESSAGE-----\r\n";
  // The line and its two line ends take 42 octets, so 6 more fill the 48. A longer start would
  // make the unsigned subtraction wrap to a huge count.
  body += std::string(48 - body.size(), '\x01');
  ASSERT_EQ(body.size(), 48u);
  Parts p = encrypted("Proc-Type: 4,ENCRYPTED,48\r\n");
  // Neither line end counts towards the announced 48: the first closes the headers, the second
  // stands before the real closing boundary.
  p.body = "\r\n" + body + "\r\n";
  const std::string text = p.text();
  PEMinfo info;
  const Outcome o = analyse(text, info);
  // Fatal, because bodyStart serves as a substring position below and substr throws when it lies
  // beyond the text.
  ASSERT_EQ(o.analyse, 0);
  EXPECT_EQ(info.procType, 83);
  EXPECT_EQ(info.bodyLength, 48);
  EXPECT_EQ(text.substr(static_cast<size_t>(info.bodyStart), 48), body);
}

TEST(PemAnalyzer, FieldsOfTwoOriginatorsAndLongSerials)
{
  // A 20-octet serial and one whose top bit is set: both read as the whole
  // non-negative INTEGER.
  const std::string serial20 = "1234567890123456789012345678901234567890123456";  // > 2^128
  const std::string serialTop = "18446744073709551615";                             // 2^64 - 1
  Parts p;
  p.orig = "Originator-ID-Asymmetric:\r\n " + kName + "\r\n ," + serial20 + "\r\n";
  // The second originator sits here because text() writes orig directly before mic. Each
  // originator is thus followed by its own MIC-Info, and the test expects each signature with the
  // signer named before it.
  p.mic = "MIC-Info: RSA-SHA256,RSA,\r\n AAECAwQF\r\n"
          "Originator-ID-Asymmetric:\r\n " + kName + "\r\n ," + serialTop + "\r\n"
          "MIC-Info: DSA-SHA1,DSA,\r\n BwgJ\r\n";
  p.body = "\r\n" + kWord64 + "\r\nQUJD\r\n";
  const std::string text = p.text();
  PEMinfo info;
  ASSERT_EQ(analyse(text, info).analyse, 0);
  ASSERT_EQ(info.signedData.signerInfos.GetCount(), 2);
  // GetNext hands out the element at pos and moves pos on, so the order of the two calls decides
  // which signer is first.
  auto pos = info.signedData.signerInfos.GetHeadPosition();
  SignerInfo* first = TypedPointerList<SignerInfo>::GetNext(pos);
  SignerInfo* second = TypedPointerList<SignerInfo>::GetNext(pos);
  // The serials in hexadecimal (python3 -c "print(hex(N))").
  EXPECT_EQ(hexOf(first->issuerAndSerialNumber.serialNumber), "375C24F38CC60C33A4A9BD5992DC9172DCBAC0");
  // Eight FF octets need the 00 in front, since a DER INTEGER is signed and would otherwise read
  // as -1.
  EXPECT_EQ(hexOf(second->issuerAndSerialNumber.serialNumber), "00FFFFFFFFFFFFFFFF");
  EXPECT_EQ(hexOf(first->signature), "000102030405");
  EXPECT_EQ(hexOf(second->signature), "070809");
  EXPECT_TRUE(first->digestAlgorithm.algorithm == OID_SHA256);
  EXPECT_TRUE(second->signatureAlgorithm.algorithm == OID_DSA_WITH_SHA1);
  EXPECT_EQ(info.signedData.digestAlgorithms.GetCount(), 2);
  // The full line, the line end inside the body and the last four characters make 70; the line end
  // after the last line is left out.
  EXPECT_EQ(info.bodyLength, 64 + 2 + 4);
  EXPECT_EQ(text.substr(static_cast<size_t>(info.bodyStart), static_cast<size_t>(info.bodyLength)),
            kWord64 + "\r\nQUJD");
}

std::string hexOf(const std::vector<char>& v)
{
  ASNoctstr s;
  s.build(v.data(), v.size());
  return hexOf(s);
}

// Shows what writeToVector emits for the object, whereas the ASNoctstr overload shows the contents
// alone.
std::string hexOf(const ASNobject& der)
{
  std::vector<char> v;
  der.writeToVector(v);
  return hexOf(v);
}

// Messages assembled by pem_assemble.py from openssl pkeyutl -sign,
// pkeyutl -encrypt and enc output: every field lands where it belongs.
class AssembledMessages : public ::testing::Test {
protected:
  // gtest makes a new fixture object for each test, so the results of this single run live in
  // static members. A failed script is only noted in ok and surfaces in check().
  static void SetUpTestSuite()
  {
    dir = new suitetest::ScratchDir();
    ok = suitetest::run(*dir, std::string("/usr/bin/python3 '") + SUITE_SOURCE_DIR +
                                  "/src/src/tests/pem/pem_assemble.py' .");
    std::istringstream lines(suitetest::readFile<std::string>(dir->file("expect.txt")));
    std::string name, field, value;
    // The split is by white space, so each record needs exactly three words. An empty value would
    // swallow the next record's name and shift everything after it.
    while (lines >> name >> field >> value)
      expect[name][field] = value;
  }
  static void TearDownTestSuite()
  {
    delete dir;
    dir = nullptr;
  }

  // A failed ASSERT leaves only this function, which is enough because the tests do nothing after
  // calling it.
  void check(const std::string& name)
  {
    ASSERT_TRUE(ok);
    // An unknown name creates an empty record here, which the next check rejects. A missing field
    // likewise reads as an empty string and fails its comparison.
    auto& e = expect[name];
    ASSERT_FALSE(e.empty());
    const std::string text = suitetest::readFile<std::string>(dir->file(name + ".pem"));
    PEMinfo info;
    const Outcome o = analyse(text, info);
    ASSERT_EQ(o.init, 0);
    ASSERT_TRUE(o.dud);
    ASSERT_EQ(o.analyse, 0);
    EXPECT_EQ(std::to_string(info.procType), e["proctype"]);
    EXPECT_EQ(std::to_string(info.bodyStart), e["bodystart"]);
    EXPECT_EQ(std::to_string(info.bodyLength), e["bodylength"]);
    // count() asks without inserting. The body, the cipher and the recipients' issuers are
    // compared only where the script recorded them.
    if (e.count("body")) {
      EXPECT_EQ(hexOf(std::vector<char>(text.begin() + info.bodyStart,
                                        text.begin() + info.bodyStart + info.bodyLength)),
                e["body"]);
    }

    // Must hold before GetAt, which needs a valid head position.
    ASSERT_EQ(info.signedData.signerInfos.GetCount(), 1);
    const SignerInfo* signer = info.signedData.signerInfos.GetAt(info.signedData.signerInfos.GetHeadPosition());
    EXPECT_EQ(hexOf(signer->issuerAndSerialNumber.serialNumber), e["signer_serial"]);
    EXPECT_EQ(hexOf(signer->issuerAndSerialNumber.issuer), e["signer_issuer"]);
    EXPECT_EQ(hexOf(signer->signature), e["signature"]);
    EXPECT_EQ(std::to_string(info.signedData.certificates.GetCount()), e["certs"]);

    const AlgorithmIdentifier& cipher = info.envelopedData.encryptedContentInfo.contentEncryptionAlgorithm;
    if (e.count("cipher")) {
      ASNobjectId oid;
      ASSERT_EQ(oid.build(e["cipher"].c_str(), nullptr), 1);
      EXPECT_TRUE(cipher.algorithm == oid);
      ASNoctstr iv;
      // The IV travels as the algorithm's parameters, an OCTET STRING, so they must be present
      // before readAny can decode them.
      ASSERT_TRUE(cipher.parametersPresent);
      ASSERT_EQ(iv.readAny(&cipher.parameters), 1);
      EXPECT_EQ(hexOf(iv), e["iv"]);
    }
    // Messages without recipients get here too, so the script has to record a count for each
    // message, even a zero.
    ASSERT_EQ(std::to_string(info.envelopedData.recipientInfos.GetCount()), e["recipients"]);
    auto pos = info.envelopedData.recipientInfos.GetHeadPosition();
    // Recipients are matched by list order: the first against rec0_key and rec0_serial, the second
    // against rec1_key and rec1_serial. GetNext leaves pos null after the last one, which ends the
    // loop.
    for (int i = 0; pos != nullptr; ++i) {
      const RecipientInfo* r = TypedPointerList<RecipientInfo>::GetNext(pos);
      const std::string k = "rec" + std::to_string(i) + "_";
      EXPECT_EQ(hexOf(r->ktri.encryptedKey), e[k + "key"]);
      EXPECT_EQ(hexOf(r->ktri.rid.serialNumber), e[k + "serial"]);
      if (e.count(k + "issuer")) {
        EXPECT_EQ(hexOf(r->ktri.rid.issuer), e[k + "issuer"]);
      }
      EXPECT_TRUE(r->ktri.keyEncryptionAlgorithm.algorithm == OID_rsaEncryption);
    }
  }

  // Owned by the suite: created in SetUpTestSuite and deleted in TearDownTestSuite, while check()
  // only borrows it.
  static suitetest::ScratchDir* dir;
  static bool ok;
  static std::map<std::string, std::map<std::string, std::string>> expect;
};

suitetest::ScratchDir* AssembledMessages::dir = nullptr;
bool AssembledMessages::ok = false;
std::map<std::string, std::map<std::string, std::string>> AssembledMessages::expect;

TEST_F(AssembledMessages, MicOnlyByCertificate) { check("mic"); }
TEST_F(AssembledMessages, EncryptedBase64TwoRecipients) { check("enc"); }
TEST_F(AssembledMessages, EncryptedBinaryByIssuerAndSerial) { check("bin"); }

}  // namespace
