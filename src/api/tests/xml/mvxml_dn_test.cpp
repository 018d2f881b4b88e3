// The DN string form through the XML signature interface: names that openssl
// puts into certificates (escaped commas, plus signs, quotes, backslashes, a
// multi-valued RDN) render as openssl's RFC 2253 text and read back into the
// same DER; malformed texts are refused with 141 and leave the name empty;
// null arguments give 20.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "libfmtasn/libx509/dname.h"
#include "libut/ZirizException.h"
#include "src/api/core/crtapi_int.h"
#include "src/api/core/mrvcodes.h"
#include "src/api/core/mrvobject.h"
#include "src/api/core/zirizbuffer.h"
#include "src/api/xml/mvxmlapi_int.h"
#include "suite_cli.h"

namespace {

using suitetest::Bytes;

std::string keptText()
{
  std::string s;
  ZirizTextBuffer::getInstance()->getZirizTxt(s);
  return s;
}

std::vector<char> derOf(const DistinguishedName& dn)
{
  std::vector<char> v;
  dn.writeToVector(v);
  return v;
}

class MvXmlDnText : public ::testing::Test {
protected:
  suitetest::ScratchDir dir;

  bool sh(const std::string& cmd, std::string* out = nullptr)
  {
    std::string text;
    const bool ok = suitetest::run(dir, cmd, text);
    if (!ok)
      ADD_FAILURE() << cmd << "\n" << text;
    if (out != nullptr)
      *out = text;
    return ok;
  }

  // A self-signed certificate with the subject `subj` (openssl's -subj form);
  // its subject as openssl renders it in RFC 2253 form.
  std::unique_ptr<DistinguishedName> subjectOf(const std::string& subj, std::string& rfc2253)
  {
    suitetest::writeFile(dir.file("subj.txt"), subj);
    if (!sh("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout k.pem -days 2"
            " -multivalue-rdn -subj \"$(cat subj.txt)\" -outform DER -out c.der") ||
        !sh("openssl x509 -inform DER -in c.der -noout -subject -nameopt RFC2253", &rfc2253))
      return nullptr;
    rfc2253 = rfc2253.substr(rfc2253.find('=') + 1);
    while (!rfc2253.empty() && (rfc2253.back() == '\n' || rfc2253.back() == '\r'))
      rfc2253.pop_back();
    const Bytes der = suitetest::readFile(dir.file("c.der"));
    SignedCertificate* cert = nullptr;
    if (mrvAllocateCertFromMem(der.data(), static_cast<long>(der.size()), &cert) != 0)
      return nullptr;
    DistinguishedName* dn = nullptr;
    const int rc = mrvGetCopyOfSubjectDn(cert, &dn);
    delete cert;
    return rc == 0 ? std::unique_ptr<DistinguishedName>(dn) : nullptr;
  }
};

TEST_F(MvXmlDnText, CertificateNamesRenderAsOpensslAndReadBackToTheSameDer)
{
  const char* const subjects[] = {
      "/CN=Alice/O=Example/C=PL",
      "/CN=Kowalski, Jan/O=Firma \"Y\" S.A./OU=A\\+B",
      "/CN=back\\\\slash;semi/O=<lt>=eq",
      "/CN=#hash/OU= lead/O=X",
      "/CN=Multi+OU=Unit/O=Org",
  };
  for (const char* subj : subjects) {
    std::string expected;
    auto dn = subjectOf(subj, expected);
    ASSERT_NE(nullptr, dn) << subj;

    std::string text = "left over";
    ASSERT_EQ(0, dnToXmlStringText(dn.get(), &text)) << subj;
    EXPECT_EQ(expected, text) << subj;

    DistinguishedName back;
    ASSERT_EQ(0, xmlStringToDnText(text, &back)) << text;
    EXPECT_EQ(derOf(*dn), derOf(back)) << text;
    std::string again;
    ASSERT_EQ(0, dnToXmlStringText(&back, &again));
    EXPECT_EQ(text, again);

    // The C forms: the text by count (a trailing byte beyond it is not
    // read), handed out with its zero in a buffer of the interface's.
    DistinguishedName fromC;
    const std::string padded = text + "X";
    ASSERT_EQ(0, mvXmlXmlStringToDn(padded.data(), static_cast<long>(text.size()), &fromC)) << text;
    EXPECT_EQ(derOf(*dn), derOf(fromC)) << text;
    char* out = nullptr;
    long outLen = -1;
    ASSERT_EQ(0, mvXmlDnToXmlString(&fromC, &out, &outLen));
    ASSERT_NE(nullptr, out);
    EXPECT_EQ(text, std::string(out, static_cast<std::size_t>(outLen)));
    EXPECT_EQ('\0', out[outLen]);
    EXPECT_EQ(0, mrvDeleteBuffer(out, outLen));
  }
}

TEST(MvXmlDnTextErrors, MalformedTextsAreRefusedAndLeaveTheNameEmpty)
{
  struct Case {
    const char* text;
    const char* why;
  };
  const Case cases[] = {
      {"CN", "no equals sign"},
      {"CN=A,O", "a later attribute without a value"},
      {"NOSUCHTYPE=1", "an unknown attribute type"},
      {"CN=A\\", "a trailing backslash"},
      {"CN=A\\4", "half an escaped byte"},
      {"CN=\"open", "an unclosed quote"},
      {"CN=#zz", "a hexadecimal value that is no hexadecimal"},
      {"CN=#0C0141F", "a hexadecimal value with a lone digit"},
      {"CN=#0C 01 4 1", "a hexadecimal value with a digit cut from its pair"},
      {"CN=#", "an empty hexadecimal value"},
  };
  for (const Case& c : cases) {
    ZirizTextBuffer::getInstance()->setZirizTxt("stale text");
    DistinguishedName dn;
    EXPECT_EQ(mrvrc::kInternalError, xmlStringToDnText(c.text, &dn)) << c.why;
    EXPECT_EQ(0, dn.GetCount()) << c.why;
    // The refusal's own text replaces the earlier one.
    EXPECT_NE("stale text", keptText()) << c.why;
  }
}

TEST(MvXmlDnTextErrors, NullArgumentsAreInvalidParameters)
{
  DistinguishedName dn;
  std::string text = "unchanged";
  EXPECT_EQ(mrvrc::kInvPar, xmlStringToDnText("CN=A", nullptr));
  EXPECT_EQ(mrvrc::kInvPar, dnToXmlStringText(nullptr, &text));
  EXPECT_EQ(mrvrc::kInvPar, dnToXmlStringText(&dn, nullptr));
  EXPECT_EQ("unchanged", text);

  char* out = nullptr;
  long len = 0;
  EXPECT_EQ(mrvrc::kInvPar, mvXmlXmlStringToDn(nullptr, 0, &dn));
  EXPECT_EQ(mrvrc::kInvPar, mvXmlXmlStringToDn("CN=A", -1, &dn));
  EXPECT_EQ(mrvrc::kInvPar, mvXmlXmlStringToDn("CN=A", 4, nullptr));
  EXPECT_EQ(0, dn.GetCount());
  EXPECT_EQ(mrvrc::kInvPar, mvXmlDnToXmlString(nullptr, &out, &len));
  EXPECT_EQ(mrvrc::kInvPar, mvXmlDnToXmlString(&dn, nullptr, &len));
  EXPECT_EQ(mrvrc::kInvPar, mvXmlDnToXmlString(&dn, &out, nullptr));
  EXPECT_EQ(nullptr, out);
}

}  // namespace
