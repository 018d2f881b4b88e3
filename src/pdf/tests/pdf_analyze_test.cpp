// The analysis of documents for signing: catalog, page tree, signature page
// and rectangle, the form, and the listing of existing signatures and the
// document security store.
#include <gtest/gtest.h>

#include <sstream>

#include "pdf_docutil.h"
#include "pdfappearance.h"
#include "pdfdss.h"
#include "pdfsigner.h"

namespace {

using pdftest::FileBuilder;

// A document from numbered object bodies (object 1 the catalog).
std::string documentOf(const std::vector<std::pair<int, std::string>>& objects, const std::string& trailerExtra = "")
{
  FileBuilder b;
  int max = 0;
  for (const auto& o : objects) {
    b.object(o.first, o.second);
    max = std::max(max, o.first);
  }
  const std::size_t at = b.table(max, "<<" + trailerExtra + "/Root 1 0 R/Size " + std::to_string(max + 1) + ">>");
  b.startxref(at);
  return b.text;
}

struct Analysed {
  explicit Analysed(const std::string& text) : doc(text) {}
  pdftest::OpenDoc doc;
  PdfSignatureObjects objects;
  std::vector<std::shared_ptr<PdfIndirectReference>> pages;
  void run(PdfSigAppCtx* app = nullptr)
  {
    PdfSigner::analyze(doc.doc, *doc.doc.crossRefDicts.front().trailer, &objects, pages, app);
  }
};

// What a failing analysis says: its text and code.
std::string failureOf(const std::string& text, PdfSigAppCtx* app = nullptr)
{
  try {
    Analysed a(text);
    a.run(app);
  } catch (const PdfFmtException& e) {
    return std::to_string(e.code) + ":" + e.what();
  } catch (const std::exception& e) {
    return std::string("other:") + e.what();
  }
  return "ok";
}

const std::string kPages = "<</Count 1/Kids [3 0 R]/Type /Pages>>";
const std::string kPage = "<</MediaBox [0 0 200 100]/Parent 2 0 R/Type /Page>>";

TEST(PdfAnalyze, StructureFaults)
{
  struct Case {
    const char* name;
    std::vector<std::pair<int, std::string>> objects;
    const char* expected;
  } cases[] = {
      {"catalog type in lower case", {{1, "<</Pages 2 0 R/Type /catalog>>"}, {2, kPages}, {3, kPage}}, "ok"},
      {"catalog of another type",
       {{1, "<</Pages 2 0 R/Type /Pages>>"}, {2, kPages}, {3, kPage}},
       "0:Analiza dokumentu PDF. Obiekt: 1 jest typu: /pages != /catalog"},
      {"catalog without type",
       {{1, "<</Pages 2 0 R>>"}, {2, kPages}, {3, kPage}},
       "0:Analiza dokumentu PDF. Błąd pobrania typu słownika dla obiektu: 1"},
      {"no pages", {{1, "<</Type /Catalog>>"}}, "0:Analiza dokumentu PDF. Błąd pobrania obiektu /Pages"},
      {"kids missing",
       {{1, "<</Pages 2 0 R/Type /Catalog>>"}, {2, "<</Count 0/Type /Pages>>"}},
       "0:Analiza dokumentu PDF. Błąd pobrania obiektu /Kids ze słownika Pages"},
      {"empty kids", {{1, "<</Pages 2 0 R/Type /Catalog>>"}, {2, "<</Count 0/Kids []/Type /Pages>>"}}, "0:"},
      {"page tree cycle",
       {{1, "<</Pages 2 0 R/Type /Catalog>>"}, {2, "<</Kids [4 0 R]/Type /Pages>>"},
        {4, "<</Kids [2 0 R]/Type /Pages>>"}},
       "0:"},
      {"kid listed twice",
       {{1, "<</Pages 2 0 R/Type /Catalog>>"}, {2, "<</Kids [3 0 R 3 0 R]/Type /Pages>>"}, {3, kPage}},
       "0:"},
      {"kid of unknown type",
       {{1, "<</Pages 2 0 R/Type /Catalog>>"}, {2, kPages}, {3, "<</Type /page>>"}},
       "0:"},
      {"missing object",
       {{1, "<</Pages 2 0 R/Type /Catalog>>"}, {2, "<</Kids [30 0 R]/Type /Pages>>"}},
       "0:Could not find pdf object 30"},
  };
  for (const Case& c : cases) {
    const std::string got = failureOf(documentOf(c.objects));
    const std::string want = c.expected;
    // "0:" alone: a format error whatever its text (233 at the interface).
    EXPECT_EQ(want, want == "0:" ? got.substr(0, 2) : got) << c.name;
  }
  FileBuilder b;
  b.object(2, kPages);
  b.object(3, kPage);
  const std::size_t at = b.table(3, "<</Root <</Pages 2 0 R/Type /Catalog>>/Size 4>>");
  b.startxref(at);
  EXPECT_EQ("0:Analiza dokumentu PDF. Brak /Root w słowniku Trailer", failureOf(b.text));
}

TEST(PdfAnalyze, DeepPageTreeIsRefused)
{
  // 70 nested nodes: beyond the bound, refused rather than recursed.
  std::vector<std::pair<int, std::string>> objects{{1, "<</Pages 2 0 R/Type /Catalog>>"}};
  for (int n = 2; n < 72; ++n)
    objects.push_back({n, "<</Kids [" + std::to_string(n + 1) + " 0 R]/Type /Pages>>"});
  objects.push_back({72, "<</MediaBox [0 0 10 10]/Type /Page>>"});
  EXPECT_EQ("0:", failureOf(documentOf(objects)).substr(0, 2));
  objects.resize(20);
  objects.push_back({21, "<</MediaBox [0 0 10 10]/Type /Page>>"});
  EXPECT_EQ("ok", failureOf(documentOf(objects)));
}

// A table whose subsection starts one number too low: the object found under
// a number names the next one, and the lookup retries with the offset.
TEST(PdfAnalyze, MisnumberedTableIsReadThroughTheOffset)
{
  FileBuilder b;
  b.object(1, "<</Pages 2 0 R/Type /Catalog>>");
  b.object(2, kPages);
  b.object(3, kPage);
  b.object(4, "<</Title (info)>>");
  const std::size_t at = b.text.size();
  b.text += "xref\n0 4\n";
  for (int n = 1; n <= 4; ++n)
    b.text += FileBuilder::entry(b.offsets[n], 0, 'n');
  b.text += "trailer\n<</Root 1 0 R/Size 5>>\n";
  b.startxref(at);
  Analysed a(b.text);
  a.run();
  ASSERT_EQ(1u, a.pages.size());
  EXPECT_EQ(3, a.pages[0]->objectNumber);
  ASSERT_TRUE(a.objects.page);
  EXPECT_TRUE(a.objects.page->get("/MediaBox"));
}

std::string threePages(const std::string& pageExtra)
{
  return documentOf({{1, "<</AcroForm <</Fields []>>/Pages 2 0 R/Type /Catalog>>"},
                     {2, "<</Count 3/Kids [3 0 R 5 0 R]/MediaBox [0 0 300 300]/Type /Pages>>"},
                     {3, "<</Parent 2 0 R/Type /Page>>"},
                     {5, "<</Kids [6 0 R 7 0 R]/Type /Pages>>"},
                     {6, "<</Parent 5 0 R/Type /Page>>"},
                     {7, "<</Parent 5 0 R/Type /Page" + pageExtra + ">>"}});
}

PdfSigAppCtx visibleAt(int page, double x, double y, double w, double h)
{
  PdfSigAppCtx a;
  const char jpegStub[] = "\xFF\xD8";
  a.imageData.write(2, jpegStub);
  a.page = page;
  a.x = x, a.y = y, a.width = w, a.height = h;
  return a;
}

TEST(PdfAnalyze, SignaturePageAndRectangle)
{
  struct Case {
    const char* name;
    std::string pageExtra;
    int page;
    double x, y, w, h;
    std::string expected;  // "ok <page> <x> <y>" or the failure
  } cases[] = {
      {"last page by 0", "", 0, 10, 10, 50, 50, "ok 3 10 10"},
      {"page beyond the count", "", 4, 10, 10, 50, 50, "178:"},
      {"page below 0", "", -2, 10, 10, 50, 50, "178:"},
      {"right edge on the box", "", 2, 250, 10, 50, 50, "ok 2 250 10"},
      {"start on the right edge", "", 2, 300, 10, 10, 10, "179:"},
      {"top beyond the box", "", 1, 10, 260, 50, 50, "179:"},
      {"crop box moves the rectangle", "/CropBox [10 20 110 220]", 3, 80, 100, 20, 50, "ok 3 90 120"},
      {"rectangle beyond the crop box", "/CropBox [10 20 110 220]", 3, 90, 100, 20, 50, "179:"},
      {"page box without area", "/MediaBox [0 0 0 300]", 3, 0, 0, 1, 1,
       "0:Analiza dokumentu PDF. Błędny format wartości /MediaBox dla wybranej strony"},
      {"page box of three numbers", "/MediaBox [0 0 300]", 3, 0, 0, 1, 1,
       "0:Analiza dokumentu PDF. Błędny format wartości /MediaBox dla wybranej strony"},
      {"page box of names", "/MediaBox [/a 0 300 300]", 3, 0, 0, 1, 1,
       "0:Analiza dokumentu PDF. Błędny format wartości /MediaBox dla wybranej strony"},
  };
  for (const Case& c : cases) {
    PdfSigAppCtx app = visibleAt(c.page, c.x, c.y, c.w, c.h);
    std::string got;
    try {
      Analysed a(threePages(c.pageExtra));
      a.run(&app);
      // The page the signature goes on, by its place in the page tree.
      std::size_t found = 0;
      for (std::size_t i = 0; i < a.pages.size(); ++i)
        if (a.pages[i]->objectNumber == a.objects.pageRef->objectNumber)
          found = i + 1;
      std::ostringstream s;
      s << "ok " << found << " " << app.x << " " << app.y;
      got = s.str();
      // The context keeps the page asked for: 0 stays the last page of any document.
      EXPECT_EQ(c.page, app.page) << c.name;
    } catch (const PdfFmtException& e) {
      got = std::to_string(e.code) + ":" + e.what();
    }
    EXPECT_EQ(c.expected, got) << c.name;
  }
  // An invisible signature always takes the first page.
  Analysed a(threePages(""));
  a.run(nullptr);
  ASSERT_EQ(3u, a.pages.size());
  EXPECT_EQ(3, a.objects.pageRef->objectNumber);
  EXPECT_EQ(std::vector<int>({3, 6, 7}), std::vector<int>({a.pages[0]->objectNumber, a.pages[1]->objectNumber,
                                                           a.pages[2]->objectNumber}));
}

TEST(PdfAnalyze, CatalogInObjectStreamAndEncryption)
{
  SUITE_NEED_PROGRAM("qpdf", "qpdf");
  suitetest::ScratchDir dir;
  suitetest::writeFile(dir.file("base.pdf"), pdftest::baseDocument());
  struct Case {
    const char* command;
    bool rootPacked;
    bool encrypted;
  } cases[] = {
      {"qpdf --object-streams=generate base.pdf out.pdf", true, false},
      {"qpdf --encrypt '' o 128 --use-aes=y -- base.pdf out.pdf", false, true},
      // qpdf keeps the catalog of an encrypted file out of its object streams.
      {"qpdf --object-streams=generate --encrypt '' o 256 -- base.pdf out.pdf", false, true},
      {"cp base.pdf out.pdf", false, false},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(suitetest::run(dir, c.command)) << c.command;
    Analysed a(suitetest::readFile<std::string>(dir.file("out.pdf")));
    a.run();
    EXPECT_EQ(c.rootPacked, a.objects.rootInObjectStream) << c.command;
    EXPECT_EQ(c.rootPacked, a.objects.rootObject == nullptr) << c.command;
    ASSERT_TRUE(a.objects.catalog) << c.command;
    EXPECT_EQ(c.encrypted, a.objects.encryptStrings) << c.command;
    EXPECT_TRUE(a.objects.acroForm) << c.command;
  }
}

TEST(PdfAnalyze, StreamDataFilters)
{
  pdftest::OpenDoc d(pdftest::baseDocument());
  const std::string plain = "BT ET";
  const std::string packed = pdftest::zlibDeflate(plain);
  struct Case {
    const char* name;
    std::string filter;
    std::string data;
    bool ok;
  } cases[] = {
      {"no filter", "", plain, true},
      {"flate", "/FlateDecode", packed, true},
      {"flate in an array", "[/FlateDecode]", packed, true},
      {"two filters", "[/FlateDecode /FlateDecode]", packed, false},
      {"another filter", "/DCTDecode", packed, false},
      {"corrupt flate", "/FlateDecode", "garbage", false},
  };
  for (const Case& c : cases) {
    PdfStream s(c.data.data(), c.data.size());
    std::shared_ptr<PdfObject> f = c.filter.empty() ? nullptr : pdftest::parsed(c.filter);
    std::string out;
    if (c.ok) {
      PdfSigner::getPdfStreamData(&s, static_cast<int>(c.data.size()), f.get(), out, false, 1, 0, d.doc);
      EXPECT_EQ(plain, out) << c.name;
    } else {
      EXPECT_THROW(PdfSigner::getPdfStreamData(&s, static_cast<int>(c.data.size()), f.get(), out, false, 1, 0, d.doc),
                   PdfFmtException)
          << c.name;
    }
  }
}

// ---- existing signatures -----------------------------------------------------------

std::string sigValue(const char* extra)
{
  return std::string("<</Contents <30820A0B0000>") + extra + ">>";
}

TEST(PdfFindSignatures, FieldWalk)
{
  // Fields 10, 11 at the top; 11 has kids 12 (and 10 again, and itself); 12
  // has kid 13. Breadth first: 10, 11, 12, 13.
  const std::string text = documentOf({
      {1, "<</AcroForm <</Fields [10 0 R 11 0 R 30 0 R]>>/Pages 2 0 R/Type /Catalog>>"},
      {2, kPages},
      {3, kPage},
      {10, "<</FT /Sig/V 20 0 R>>"},
      {11, "<</FT /Sig/Kids [12 0 R 10 0 R 11 0 R]/V 21 0 R>>"},
      {12, "<</FT /Sig/Kids [13 0 R]/V 22 0 R>>"},
      {13, "<</FT /Sig/V 23 0 R>>"},
      {20, sigValue("/SubFilter /ETSI.CAdES.detached/Name (a)")},
      {21, sigValue("/Type /DOCTIMESTAMP/SubFilter /ETSI.RFC3161/Name (b)")},
      {22, sigValue("/Name (c)")},
      {23, sigValue("/SubFilter /adbe.pkcs7.sha1/Name (d)")},
      {30, "<</FT /sig/V 20 0 R>>"},
  });
  pdftest::OpenDoc d(text);
  std::vector<PdfSigOrTst> list;
  PdfDssMap dss;
  PdfSigner::findSignatures(d.doc, *d.doc.crossRefDicts.front().trailer, list, &dss, false);
  std::string order;
  for (const PdfSigOrTst& s : list) {
    auto& dict = static_cast<PdfDictionary&>(*s.dictionary);
    order += static_cast<PdfString&>(*dict.get("/Name")).value + (s.isTimestamp ? "T " : "S ");
  }
  EXPECT_EQ("(a)S (b)T (c)S (d)S ", order);
  EXPECT_EQ(3, signaturesCount(list));
  EXPECT_TRUE(dss.empty());

  bool detached = true;
  const std::string sig = PdfSigner::getSignatureFromDictionary(static_cast<PdfDictionary*>(list[3].dictionary.get()),
                                                                &detached);
  EXPECT_EQ(std::string("\x30\x82\x0A\x0B\x00\x00", 6), sig);
  EXPECT_FALSE(detached);
}

TEST(PdfFindSignatures, SubFiltersAndContents)
{
  struct Case {
    const char* subFilter;
    bool listed;
  } cases[] = {
      {"/ETSI.CAdES.Detached", true},
      {"/adbe.pkcs7.detached", true},
      // Listed all the same: the verifier reports what it cannot check.
      {"/ETSI.RFC3161", true},
      {"/x.other", true},
  };
  for (const Case& c : cases) {
    const std::string text = documentOf({{1, "<</AcroForm <</Fields [10 0 R]>>/Pages 2 0 R/Type /Catalog>>"},
                                         {2, kPages},
                                         {3, kPage},
                                         {10, "<</FT /Sig/V 20 0 R>>"},
                                         {20, sigValue((std::string("/SubFilter ") + c.subFilter).c_str())}});
    pdftest::OpenDoc d(text);
    std::vector<PdfSigOrTst> list;
    PdfSigner::findSignatures(d.doc, *d.doc.crossRefDicts.front().trailer, list, nullptr, false);
    EXPECT_EQ(c.listed ? 1u : 0u, list.size()) << c.subFilter;
  }
  for (const char* contents : {"<>", "<  >", "(text)"}) {
    auto dict = std::static_pointer_cast<PdfDictionary>(pdftest::parsed(std::string("<</Contents ") + contents + ">>"));
    EXPECT_THROW(PdfSigner::getSignatureFromDictionary(dict.get()), PdfFmtException) << contents;
  }
}

TEST(PdfFindSignatures, DocumentSecurityStore)
{
  // A certificate for the store, made by openssl.
  SUITE_NEED_PROGRAM("openssl", "openssl");
  suitetest::ScratchDir dir;
  ASSERT_TRUE(suitetest::run(dir, "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout k.pem "
                                  "-subj /CN=dss -days 2 -outform DER -out c.der"));
  const std::string cert = suitetest::readFile<std::string>(dir.file("c.der"));
  ASSERT_FALSE(cert.empty());
  const std::string packed = pdftest::zlibDeflate(cert);
  // A full OCSP response with status malformedRequest: 30 03 0A 01 01.
  const std::string unsuccessful("\x30\x03\x0A\x01\x01", 5);
  FileBuilder b;
  b.object(1, "<</AcroForm <</Fields [10 0 R]>>/DSS 40 0 R/Pages 2 0 R/Type /Catalog>>");
  b.object(2, kPages);
  b.object(3, kPage);
  b.object(10, "<</FT /Sig/V 20 0 R>>");
  b.object(20, sigValue(""));
  b.object(40, "<</Certs [41 0 R 42 0 R 43 0 R]/OCSPs [44 0 R]/VRI <</ABC0123 <</Cert []>>/EMPTY <<>>"
               "/DEF <</Cert [41 0 R]/OCSP [44 0 R]>>>>>>");
  b.stream(41, "<</Filter /FlateDecode/Length " + std::to_string(packed.size()) + ">>", packed);
  b.stream(42, "<</Length " + std::to_string(cert.size()) + ">>", cert);
  b.stream(43, "<</Length 4>>", "junk");
  b.stream(44, "<</Length 5>>", unsuccessful);
  const std::size_t at = b.table(44, "<</Root 1 0 R/Size 45>>");
  b.startxref(at);
  pdftest::OpenDoc d(b.text);
  std::vector<PdfSigOrTst> list;
  PdfDssMap dss;
  PdfSigner::findSignatures(d.doc, *d.doc.crossRefDicts.front().trailer, list, &dss, false);
  ASSERT_EQ(3u, dss.size());
  ASSERT_TRUE(dss.count("/DSS"));
  EXPECT_EQ(2u, dss["/DSS"]->certificates.certificates.size()) << "the junk stream is dropped";
  EXPECT_EQ(0u, dss["/DSS"]->revocations.values.size()) << "an unsuccessful response is dropped";
  ASSERT_TRUE(dss.count("ABC0123"));
  EXPECT_TRUE(dss["ABC0123"]->certificates.certificates.empty());
  EXPECT_EQ(1u, dss["DEF"]->certificates.certificates.size());
  EXPECT_FALSE(dss.count("EMPTY"));

  // An OCSP entry that is no response at all is a format error of the
  // document (233 at the interface), not an unexpected failure.
  FileBuilder bad;
  bad.object(1, "<</AcroForm <</Fields [10 0 R]>>/DSS <</OCSPs [44 0 R]>>/Pages 2 0 R/Type /Catalog>>");
  bad.object(2, kPages);
  bad.object(3, kPage);
  bad.object(10, "<</FT /Sig/V 20 0 R>>");
  bad.object(20, sigValue(""));
  bad.stream(44, "<</Length 4>>", "junk");
  const std::size_t at2 = bad.table(44, "<</Root 1 0 R/Size 45>>");
  bad.startxref(at2);
  pdftest::OpenDoc d2(bad.text);
  dss.clear();
  list.clear();
  try {
    PdfSigner::findSignatures(d2.doc, *d2.doc.crossRefDicts.front().trailer, list, &dss, false);
    ADD_FAILURE() << "unreadable OCSP entry accepted";
  } catch (const PdfFmtException& e) {
    EXPECT_EQ(233, pdfExceptionCode(e));
  }
}

TEST(PdfFindSignatures, IsPdfSigned)
{
  struct Case {
    const char* name;
    std::string value;
    bool isSigned;
  } cases[] = {
      {"signature", sigValue("/SubFilter /ETSI.CAdES.detached"), true},
      {"only a time-stamp", sigValue("/Type /DocTimeStamp/SubFilter /ETSI.RFC3161"), false},
  };
  for (const Case& c : cases) {
    std::string text = documentOf({{1, "<</AcroForm <</Fields [10 0 R]>>/Pages 2 0 R/Type /Catalog>>"},
                                   {2, kPages},
                                   {3, kPage},
                                   {10, "<</FT /Sig/V 20 0 R>>"},
                                   {20, c.value}});
    MemFile f(&text[0], static_cast<long>(text.size()), 0);
    bool isSigned = !c.isSigned;
    EXPECT_EQ(0, PdfSigner::isPdfSigned(&f, &isSigned)) << c.name;
    EXPECT_EQ(c.isSigned, isSigned) << c.name;
  }
  std::string junk = "%PDF-1.7\nnothing else";
  MemFile f(&junk[0], static_cast<long>(junk.size()), 0);
  bool isSigned = true;
  EXPECT_EQ(233, PdfSigner::isPdfSigned(&f, &isSigned));
  EXPECT_FALSE(isSigned);
}

TEST(PdfSignerHelpers, EscapeAndHex)
{
  std::string s = "a\\b(c)d\re";
  escape(s);
  EXPECT_EQ("a\\\\b\\(c\\)d\\015e", s);
  std::string hex = "kept";
  bin2Hex("", 0, false, hex);
  EXPECT_EQ("kept", hex);
  bin2Hex("\x00\xAB\x7f", 3, true, hex);
  EXPECT_EQ("00AB7F", hex);
  bin2Hex("\x00\xAB\x7f", 3, false, hex);
  EXPECT_EQ("00ab7f", hex);
}

}  // namespace
