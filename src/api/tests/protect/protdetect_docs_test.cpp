// Protection-format detection of documents: signed and unsigned PDF, XML
// with and without signatures (xmlsec1-signed), with the references of the
// first XML signature listed when a context is given.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "src/api/core/mrvctx.h"
#include "src/api/core/mrvobject_int.h"
#include "src/api/xml/mvxmlapi_int.h"
#include "src/api/protect/protdetect_int.h"
#include "suite_cli.h"

namespace {

using suitetest::Bytes;

struct Detected {
  int rc = -100;
  SignatureFileFormat format = SIG_UNKNOWN;
  std::unique_ptr<ReferenceList> refs;
};

Detected detect(MRVctx* ctx, const Bytes& bytes, bool wantList)
{
  Detected d;
  ReferenceList* list = nullptr;
  int kind = -1;
  int base64 = -1;
  d.rc = mrvGetMessageProtTypeMemEx(ctx, reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()),
                                  &d.format, &kind, &base64, wantList ? &list : nullptr);
  d.refs.reset(list);
  return d;
}

Bytes text(const std::string& s)
{
  return Bytes(s.begin(), s.end());
}

TEST(ProtDetectDocuments, PdfAndXml)
{
  mvXmlInit();
  suitetest::ScratchDir dir;
  const std::string tmpl =
      "<?xml version=\"1.0\"?>\n<doc><item>hello</item><Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\">"
      "<SignedInfo><CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/>"
      "<SignatureMethod Algorithm=\"http://www.w3.org/2001/04/xmldsig-more#rsa-sha256\"/>"
      "<Reference URI=\"\"><Transforms><Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\"/>"
      "</Transforms><DigestMethod Algorithm=\"http://www.w3.org/2001/04/xmlenc#sha256\"/><DigestValue/></Reference>"
      "<Reference URI=\"#obj\"><DigestMethod Algorithm=\"http://www.w3.org/2001/04/xmlenc#sha256\"/><DigestValue/>"
      "</Reference></SignedInfo><SignatureValue/><KeyInfo><X509Data/></KeyInfo><Object Id=\"obj\">aGk=</Object>"
      "</Signature></doc>\n";
  suitetest::writeFile(dir.file("t.xml"), tmpl);
  std::string log;
  ASSERT_TRUE(suitetest::run(dir,
                             "openssl req -x509 -newkey rsa:2048 -nodes -keyout k.pem -subj /CN=x -days 2 -out c.pem "
                             "2>&1 && xmlsec1 --sign --privkey-pem k.pem,c.pem --id-attr:Id "
                             "http://www.w3.org/2000/09/xmldsig#:Object --output s.xml t.xml 2>&1 && /usr/bin/python3 -c "
                             "\"import pikepdf; p=pikepdf.new(); p.add_blank_page(); p.save('u.pdf')\"",
                             log))
      << log;
  MRVctx ctx;
  const std::string data = SUITE_TESTDATA_DIR "/protdetect/";
  const Bytes signedXml = suitetest::readFile(dir.file("s.xml"));
  // The signed document with a second signature of its own references after
  // the first, and a Reference element in the application data: only the
  // first signature's references are listed.
  std::string twice(signedXml.begin(), signedXml.end());
  {
    const std::size_t from = twice.find("<Signature");
    const std::size_t to = twice.find("</Signature>") + std::string("</Signature>").size();
    ASSERT_NE(std::string::npos, from);
    std::string second = twice.substr(from, to - from);
    for (const auto& swap : {std::make_pair(std::string("URI=\"\""), std::string("URI=\"#b\"")),
                             std::make_pair(std::string("URI=\"#obj\""), std::string("URI=\"#c\"")),
                             std::make_pair(std::string("Id=\"obj\""), std::string("Id=\"c\""))}) {
      const std::size_t at = second.find(swap.first);
      ASSERT_NE(std::string::npos, at);
      second.replace(at, swap.first.size(), swap.second);
    }
    twice.insert(to, second);
    twice.insert(from, "<x><Reference xmlns=\"http://www.w3.org/2000/09/xmldsig#\" URI=\"#stray\"/></x>");
  }
  // The template with digests and a value that were never computed, and no
  // key at all.
  std::string unkeyedText = tmpl;
  for (const auto& swap : {std::make_pair(std::string("<DigestValue/>"),
                                          std::string("<DigestValue>AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=</DigestValue>")),
                           std::make_pair(std::string("<SignatureValue/>"), std::string("<SignatureValue>AAAA</SignatureValue>")),
                           std::make_pair(std::string("<KeyInfo><X509Data/></KeyInfo>"), std::string())})
    for (std::size_t at; (at = unkeyedText.find(swap.first)) != std::string::npos;)
      unkeyedText.replace(at, swap.first.size(), swap.second);
  const Bytes unkeyed = text(unkeyedText);
  constexpr int kNoList = -2;  // no detection with a list asked for
  struct Case {
    const char* what;
    Bytes input;
    bool withCtx;
    int rc;
    SignatureFileFormat format;
    int listedRc;  // with a list asked for
    int records;   // -1: no list made
  } cases[] = {
      {"signed PDF", suitetest::readFile(data + "signed.pdf"), false, 0, SIG_PDF, 0, 1},
      {"unsigned PDF", suitetest::readFile(dir.file("u.pdf")), false, 89, SIG_PDF, 89, -1},
      // The PDF reader's own code passes on.
      {"PDF header, no document", text("%PDF-1.7\nnothing else\n"), false, 233, SIG_PDF, kNoList, -1},
      // XML is XML whatever it holds; the references of its signature are
      // the XML layer's description of a signature, which needs a context
      // and a signature.
      {"XML without signature, no context", text("<?xml version=\"1.0\"?><a>b</a>"), false, 0, SIG_XML, 20, -1},
      {"XML without signature", text("<?xml version=\"1.0\"?><a>b</a>"), true, 0, SIG_XML, 89, -1},
      {"signed XML", signedXml, true, 0, SIG_XML, 0, 2},
      {"XML with two signatures", Bytes(twice.begin(), twice.end()), true, 0, SIG_XML, 0, 2},
      // What a signature covers is read from its SignedInfo alone.
      {"signature without a key", unkeyed, true, 0, SIG_XML, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Detected plain = detect(c.withCtx ? &ctx : nullptr, c.input, false);
    EXPECT_EQ(c.rc, plain.rc);
    EXPECT_EQ(c.format, plain.format);
    EXPECT_EQ(nullptr, plain.refs);
    if (c.listedRc == kNoList)
      continue;
    const Detected listed = detect(c.withCtx ? &ctx : nullptr, c.input, true);
    EXPECT_EQ(c.listedRc, listed.rc);
    EXPECT_EQ(c.format, listed.format);
    if (c.records < 0) {
      EXPECT_EQ(nullptr, listed.refs);
      continue;
    }
    ASSERT_NE(nullptr, listed.refs);
    EXPECT_EQ(static_cast<std::size_t>(c.records), listed.refs->GetCount());
  }

  // Without a signature the report says so.
  const Detected none = detect(&ctx, text("<?xml version=\"1.0\"?><a>b</a>"), true);
  EXPECT_EQ(89, none.rc);
  const std::string report = ctx.reportMem.pBuf != nullptr && ctx.reportMem.len > 0
                                 ? std::string(reinterpret_cast<const char*>(ctx.reportMem.pBuf),
                                               static_cast<std::size_t>(ctx.reportMem.len))
                                 : std::string();
  EXPECT_NE(std::string::npos, report.find("Brak podpisów Xml Signature w podanym dokumencie")) << report;

  // The references of the first signature, in order: the whole document,
  // then the signed object.
  for (const Bytes& doc : {signedXml, Bytes(twice.begin(), twice.end()), unkeyed}) {
    const Detected listed = detect(&ctx, doc, true);
    ASSERT_EQ(0, listed.rc);
    ASSERT_NE(nullptr, listed.refs);
    std::vector<std::string> uris;
    for (Reference* r : *listed.refs)
      uris.push_back(r->uri);
    EXPECT_EQ((std::vector<std::string>{"", "#obj"}), uris);
  }

  // A reference list of an XML document needs a context.
  const Detected noCtx = detect(nullptr, suitetest::readFile(dir.file("s.xml")), true);
  EXPECT_EQ(20, noCtx.rc);
  EXPECT_EQ(SIG_XML, noCtx.format);
  EXPECT_EQ(nullptr, noCtx.refs);
}

}  // namespace
