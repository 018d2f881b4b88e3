// Visible signature settings and appearance streams: the setters of the
// interface, the JPEG checks, the rotation of the top-level form, the
// fitting of a vector page, and visible signing checked from outside.
#include "pdf_sign_util.h"

#include <openssl/sha.h>

#include "pdfappearancetext.h"
#include "pdffilter.h"

namespace {

using pdfsigntest::SignFixture;

std::string inflated(const PdfDictionary& d)
{
  std::string out;
  decompress(d.stream->data.data(), d.stream->data.size(), out);
  return out;
}

// The smallest JPEG headers: SOI, an APP0, then a frame header of `components`.
std::string jpegHeader(int components, unsigned char sof = 0xC0)
{
  std::string j = "\xFF\xD8\xFF\xE0";
  j += std::string("\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 16);
  j += "\xFF";
  j.push_back(static_cast<char>(sof));
  const int len = 8 + 3 * components;
  j.push_back(static_cast<char>(len >> 8));
  j.push_back(static_cast<char>(len & 0xFF));
  j += std::string("\x08\x00\x20\x00\x40", 5);  // 8 bits, 32 high, 64 wide
  j.push_back(static_cast<char>(components));
  for (int i = 0; i < components; ++i)
    j += std::string("\x01\x11\x00", 3);
  j += "\xFF\xD9";
  return j;
}

TEST(PdfSigApp, JpegChecks)
{
  struct Case {
    const char* name;
    std::string data;
    bool ok;
    int components;
  } cases[] = {
      {"gray", jpegHeader(1), true, 1},
      {"rgb", jpegHeader(3), true, 3},
      {"cmyk", jpegHeader(4), true, 4},
      {"progressive rgb", jpegHeader(3, 0xC2), true, 3},
      {"two components", jpegHeader(2), false, 0},
      {"no SOI", jpegHeader(3).substr(2), false, 0},
      {"cut inside the frame header", jpegHeader(3).substr(0, 30), false, 0},
      {"scan before any frame", std::string("\xFF\xD8\xFF\xDA\x00\x02\xFF\xD9", 8), false, 0},
      {"png", "\x89PNG\r\n\x1a\n", false, 0},
  };
  for (const Case& c : cases) {
    JpegInfo info;
    EXPECT_EQ(c.ok, readJpegInfo(reinterpret_cast<const unsigned char*>(c.data.data()), c.data.size(), info))
        << c.name;
    if (c.ok) {
      EXPECT_EQ(c.components, info.components) << c.name;
      EXPECT_EQ(64, info.width) << c.name;
      EXPECT_EQ(32, info.height) << c.name;
    }
  }
}

TEST(PdfSigApp, InterfaceSetters)
{
  PdfSigAppCtx* a = nullptr;
  EXPECT_EQ(20, mrvCreatePdfSigAppCtxAPI(nullptr));
  ASSERT_EQ(0, mrvCreatePdfSigAppCtxAPI(&a));
  std::unique_ptr<PdfSigAppCtx> owner(a);
  EXPECT_EQ(1, a->page);
  EXPECT_EQ(0, mrvSetPdfSigAppRectAPI(a, 0, 0, 10, 20));
  EXPECT_EQ(20, mrvSetPdfSigAppRectAPI(a, 1, 1, 0, 5));
  EXPECT_EQ(20, mrvSetPdfSigAppRectAPI(a, -1, 1, 5, 5));
  EXPECT_EQ(10, a->width);
  EXPECT_EQ(20, a->height);

  EXPECT_EQ(0, mrvSetPdfSigAppOptionAPI(a, PDF_SIG_APP_PAGE, -1));
  EXPECT_EQ(0, a->page);
  EXPECT_EQ(20, mrvSetPdfSigAppOptionAPI(a, PDF_SIG_APP_PAGE, 0));
  EXPECT_EQ(20, mrvSetPdfSigAppOptionAPI(a, PDF_SIG_APP_PAGE, -2));
  EXPECT_EQ(20, mrvSetPdfSigAppOptionAPI(a, static_cast<PdfSigAppOption>(2), 3));
  EXPECT_EQ(0, mrvSetPdfSigAppOptionAPI(a, PDF_SIG_APP_PAGE, 3));
  EXPECT_EQ(3, a->page);

  // A new image replaces the earlier bytes; a refused one leaves none.
  const std::string first = jpegHeader(3), second = jpegHeader(1);
  ASSERT_EQ(0, mrvSetPdfSigAppImageAPI(a, first.data(), static_cast<int>(first.size()), 64, 32));
  ASSERT_EQ(0, mrvSetPdfSigAppImageAPI(a, second.data(), static_cast<int>(second.size()), 6, 3));
  EXPECT_EQ(second, pdfsigntest::bytesOf(a->imageData));
  EXPECT_EQ(6, a->imageWidth);
  EXPECT_TRUE(isVisible(a));
  EXPECT_EQ(89, mrvSetPdfSigAppImageAPI(a, "GIF89a", 6, 6, 3));
  EXPECT_EQ(0, a->imageData.len);
  EXPECT_FALSE(isVisible(a));
  EXPECT_EQ(20, mrvSetPdfSigAppImageAPI(a, second.data(), 0, 6, 3));

  EXPECT_EQ(89, mrvSetPdfSigAppVectorDocAPI(a, "not a pdf", 9));
  EXPECT_EQ(0, a->imageData.len);
  EXPECT_FALSE(a->isVector);
  // A two-page document is refused and leaves nothing behind.
  pdftest::FileBuilder b;
  b.object(1, "<</Pages 2 0 R/Type /Catalog>>");
  b.object(2, "<</Count 2/Kids [3 0 R 4 0 R]/Type /Pages>>");
  b.object(3, "<</MediaBox [0 0 595.5 842.9]/Parent 2 0 R/Type /Page>>");
  b.object(4, "<</MediaBox [0 0 595.5 842.9]/Parent 2 0 R/Type /Page>>");
  std::size_t at = b.table(4, "<</Root 1 0 R/Size 5>>");
  b.startxref(at);
  EXPECT_EQ(98, mrvSetPdfSigAppVectorDocAPI(a, b.text.data(), static_cast<long>(b.text.size())));
  EXPECT_EQ(0, a->imageData.len);
  EXPECT_FALSE(a->isVector);
  pdftest::FileBuilder one;
  one.object(1, "<</Pages 2 0 R/Type /Catalog>>");
  one.object(2, "<</Count 1/Kids [3 0 R]/Type /Pages>>");
  one.object(3, "<</MediaBox [0 0 595.5 842.9]/Parent 2 0 R/Type /Page>>");
  at = one.table(3, "<</Root 1 0 R/Size 4>>");
  one.startxref(at);
  ASSERT_EQ(0, mrvSetPdfSigAppVectorDocAPI(a, one.text.data(), static_cast<long>(one.text.size())));
  EXPECT_TRUE(a->isVector);
  EXPECT_EQ(595, a->imageWidth);
  EXPECT_EQ(842, a->imageHeight);

  HashAlgo algo = HASH_ALGO_SHA1;
  char* buffer = nullptr;
  long length = 5;
  EXPECT_EQ(20, mrvGetPdfDigestAPI(a, &algo, &buffer, nullptr));
  EXPECT_EQ(0, mrvGetPdfDigestAPI(a, &algo, &buffer, &length));
  EXPECT_EQ(HASH_ALGO_NONE, algo);
  EXPECT_EQ(0, length);
  EXPECT_EQ(nullptr, buffer);

  // Copies own their image bytes.
  PdfSigAppCtx copy(*a);
  EXPECT_NE(copy.imageData.pBuf, a->imageData.pBuf);
  EXPECT_EQ(pdfsigntest::bytesOf(copy.imageData), pdfsigntest::bytesOf(a->imageData));
  EXPECT_EQ(copy.vectorDoc, a->vectorDoc);
}

TEST(PdfSigApp, TopLevelRotation)
{
  const std::string q = "q\n1 0 0 1 0 0 cm\n";
  struct Case {
    int rotation;
    double w, h;
    std::string content;
    std::string bbox;
  } cases[] = {
      {0, 100, 40, q + "/FRM Do\nQ\n", "[0 0 100 40]"},
      {90, 150, 50, q + "0 1 -1 0 0 0 cm\n1 0 0 1 0 -150 cm\n0.333333 0 0 3 0 0 cm\n/FRM Do\nQ\n", "[0 0 150 50]"},
      {180, 100.5, 40, q + "-1 0 0 -1 0 0 cm\n1 0 0 1 -100.5 -40 cm\n/FRM Do\nQ\n", "[0 0 100 40]"},
      {270, 60, 240, q + "0 -1 1 0 0 0 cm\n1 0 0 1 -240 0 cm\n4 0 0 0.25 0 0 cm\n/FRM Do\nQ\n", "[0 0 60 240]"},
      {-90, 100, 40, q + "/FRM Do\nQ\n", "[0 0 100 40]"},
      {450, 150, 50, q + "0 1 -1 0 0 0 cm\n1 0 0 1 0 -150 cm\n0.333333 0 0 3 0 0 cm\n/FRM Do\nQ\n", "[0 0 150 50]"},
      // Large and tiny numbers are written without an exponent.
      {90, 2000000, 0.00005, q + "0 1 -1 0 0 0 cm\n1 0 0 1 0 -2000000 cm\n0 0 0 40000000000 0 0 cm\n/FRM Do\nQ\n",
       "[0 0 2000000 0]"},
  };
  for (const Case& c : cases) {
    PdfSigAppCtx app;
    const std::string jpeg = jpegHeader(3);
    app.imageData.write(jpeg.size(), jpeg.data());
    app.rotation = c.rotation;
    app.width = c.w;
    app.height = c.h;
    PdfDocument doc;
    doc.addNewUpdate();
    doc.lastObjectNumber = 10;
    PdfSigner signer(nullptr);
    signer.appCtx = &app;
    auto top = signer.createTopLevelAppearanceXObject(&doc, false, 10, 0);
    EXPECT_EQ(c.content, inflated(*top)) << c.rotation;
    EXPECT_EQ(c.bbox, pdftest::written(*top->get("/BBox"))) << c.rotation;
    // Objects FRM < n0 < n2 < img0 follow the top-level number.
    EXPECT_EQ(11, app.frmRef.objectNumber);
    EXPECT_EQ(14, doc.lastObjectNumber);
  }
}

TEST(PdfSigApp, LayersAndImage)
{
  PdfSigAppCtx app;
  const std::string jpeg = jpegHeader(1);
  app.imageData.write(jpeg.size(), jpeg.data());
  app.width = 150;
  app.height = 40;
  PdfDocument doc;
  doc.addNewUpdate();
  PdfSigner signer(nullptr);
  signer.appCtx = &app;
  auto n0 = signer.createLayerN0AppearanceXObject(&doc, false, 1, 0);
  EXPECT_EQ("% DSBlank\n", inflated(*n0));
  EXPECT_EQ("[0 0 100 100]", pdftest::written(*n0->get("/BBox")));
  auto n2 = signer.createLayerN2AppearanceXObject(&doc, false, 2, 0);
  EXPECT_EQ("q\n150 0 0 40 0 0 cm\n/img0 Do\nQ\n", inflated(*n2));
  auto img = signer.createImageAppearanceXObject(&doc, false, 3, 0);
  EXPECT_EQ("/DeviceGray", pdftest::written(*img->get("/ColorSpace")));
  EXPECT_EQ(jpeg, img->stream->data);
  EXPECT_EQ("64", pdftest::written(*img->get("/Width")));

  // Bytes that are no JPEG are refused when the appearance is built.
  app.imageData.free_mem();
  app.imageData.write(4, "GIF8");
  EXPECT_THROW(signer.createImageAppearanceXObject(&doc, false, 4, 0), PdfFmtException);
}

TEST(PdfSigApp, VectorFitting)
{
  struct Case {
    int iw, ih;
    double w, h;
    const char* matrix;
  } cases[] = {
      {200, 100, 100, 100, "[0.500 0.000 0.000 0.500 0.000 25.000]"},
      {100, 100, 100, 100, "[1.000 0.000 0.000 1.000 0.000 0.000]"},
      {100, 200, 100, 100, "[0.500 0.000 0.000 0.500 25.000 0.000]"},
  };
  for (const Case& c : cases) {
    pdftest::FileBuilder b;
    const std::string content = pdftest::zlibDeflate("0 0 m 10 10 l S\n");
    b.object(1, "<</Pages 2 0 R/Type /Catalog>>");
    b.object(2, "<</Count 1/Kids [3 0 R]/Type /Pages>>");
    b.object(3, "<</Contents 4 0 R/MediaBox [0 0 " + std::to_string(c.iw) + " " + std::to_string(c.ih) +
                    "]/Parent 2 0 R/Resources <</Font <</F1 5 0 R>>>>/Type /Page>>");
    b.stream(4, "<</Filter /FlateDecode/Length " + std::to_string(content.size()) + ">>", content);
    b.object(5, "<</BaseFont /Helvetica/Subtype /Type1/Type /Font>>");
    const std::size_t at = b.table(5, "<</Root 1 0 R/Size 6>>");
    b.startxref(at);
    PdfSigAppCtx app;
    ASSERT_EQ(0, mrvSetPdfSigAppVectorDocAPI(&app, b.text.data(), static_cast<long>(b.text.size())));
    app.width = c.w;
    app.height = c.h;
    PdfDocument doc;
    doc.addNewUpdate();
    doc.lastObjectNumber = 20;
    PdfSigner signer(nullptr);
    signer.appCtx = &app;
    auto n2 = signer.createLayerN2AppearanceXObject(&doc, false, 20, 0);
    EXPECT_EQ(c.matrix, pdftest::written(*n2->get("/Matrix")));
    // n2 only draws img0, the one form that holds the artwork.
    EXPECT_EQ("q\n/a0 gs\n/img0 Do\nQ\n", inflated(*n2));
    auto n2res = std::static_pointer_cast<PdfDictionary>(n2->get("/Resources"));
    EXPECT_EQ(nullptr, n2res->get("/Font"));
    auto imgRef = std::static_pointer_cast<PdfIndirectReference>(
        std::static_pointer_cast<PdfDictionary>(n2res->get("/XObject"))->get("/img0"));
    auto img = std::dynamic_pointer_cast<PdfDictionary>(doc.resolve(imgRef));
    ASSERT_NE(nullptr, img);
    EXPECT_EQ("0 0 m 10 10 l S\n", inflated(*img));
    EXPECT_EQ("[0 0 " + std::to_string(c.iw) + " " + std::to_string(c.ih) + "]", pdftest::written(*img->get("/BBox")));
    // The font is copied as a new object of the update.
    auto font = std::static_pointer_cast<PdfDictionary>(
        std::static_pointer_cast<PdfDictionary>(img->get("/Resources"))->get("/Font"));
    auto ref = std::static_pointer_cast<PdfIndirectReference>(font->get("/F1"));
    EXPECT_GT(ref->objectNumber, 20);
    EXPECT_TRUE(doc.crossRefDicts.front().entries.count(ref->objectNumber));
  }
}

// Deflated artwork is copied as stored once it inflates; data that does not
// inflate is refused, and plain content is deflated here.
TEST(PdfSigApp, VectorArtworkData)
{
  struct Case {
    const char* name;
    std::string dict, data;
    bool refused;
  } cases[] = {
      {"deflated", "/Filter /FlateDecode", pdftest::zlibDeflate("0 0 m 5 5 l S\n"), false},
      {"deflated in an array", "/Filter [/FlateDecode]", pdftest::zlibDeflate("0 0 m 5 5 l S\n"), false},
      {"plain", "", "0 0 m 5 5 l S\n", false},
      {"not deflate data", "/Filter /FlateDecode", "0 0 m 5 5 l S\n", true},
      {"other filter", "/Filter /LZWDecode", "0 0 m 5 5 l S\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pdftest::FileBuilder b;
    b.object(1, "<</Pages 2 0 R/Type /Catalog>>");
    b.object(2, "<</Count 1/Kids [3 0 R]/Type /Pages>>");
    b.object(3, "<</Contents 4 0 R/MediaBox [0 0 20 10]/Parent 2 0 R/Type /Page>>");
    b.stream(4, "<<" + c.dict + "/Length " + std::to_string(c.data.size()) + ">>", c.data);
    b.startxref(b.table(4, "<</Root 1 0 R/Size 5>>"));
    PdfSigAppCtx app;
    ASSERT_EQ(0, mrvSetPdfSigAppVectorDocAPI(&app, b.text.data(), static_cast<long>(b.text.size())));
    app.width = 40;
    app.height = 20;
    if (c.refused) {
      EXPECT_EQ(nullptr, app.vectorPacked);
      PdfDocument doc;
      doc.addNewUpdate();
      PdfSigner signer(nullptr);
      signer.appCtx = &app;
      EXPECT_THROW(signer.createImageAppearanceXObject(&doc, false, 20, 0), PdfFmtException);
      continue;
    }
    // Every signing with the artwork shares the one checked copy of its content.
    PdfSigAppCtx copy(app);
    ASSERT_NE(nullptr, app.vectorPacked);
    EXPECT_EQ(app.vectorPacked, copy.vectorPacked);
    for (PdfSigAppCtx* a : {&app, &copy}) {
      PdfDocument doc;
      doc.addNewUpdate();
      doc.lastObjectNumber = 20;
      PdfSigner signer(nullptr);
      signer.appCtx = a;
      auto img = signer.createImageAppearanceXObject(&doc, false, 20, 0);
      EXPECT_EQ("/FlateDecode", pdftest::written(*img->get("/Filter")));
      EXPECT_EQ("0 0 m 5 5 l S\n", inflated(*img));
    }
  }
}

// ---- visible signing from outside --------------------------------------------------

struct Image {
  int w = 0, h = 0;
  std::string rgb;
};

Image readPpm(const std::string& bytes)
{
  Image img;
  std::istringstream s(bytes);
  std::string magic;
  int max = 0;
  s >> magic >> img.w >> img.h >> max;
  s.get();
  img.rgb.resize(static_cast<std::size_t>(img.w) * img.h * 3);
  s.read(&img.rgb[0], static_cast<std::streamsize>(img.rgb.size()));
  return img;
}

class PdfSignVisible : public SignFixture {
protected:
  // The artwork is drawn by ghostscript and rendered by poppler.
  void SetUp() override
  {
    SUITE_NEED_PROGRAM("ps2pdf", "ghostscript");
    SUITE_NEED_PROGRAM("pdftoppm", "poppler-utils");
    SignFixture::SetUp();
  }

  std::string jpegOf(const char* extra)
  {
    std::string out;
    EXPECT_TRUE(suitetest::run(scratch, "printf '%%!PS\\n0 0 1 setrgbcolor 0 0 moveto 100 0 lineto 100 60 lineto "
                                        "fill showpage\\n' > art.ps && ps2pdf -dDEVICEWIDTHPOINTS=100 "
                                        "-dDEVICEHEIGHTPOINTS=60 art.ps art.pdf && pdftoppm -r 72 -singlefile -jpeg " +
                                            std::string(extra) + " art.pdf art",
                               out))
        << out;
    return suitetest::readFile<std::string>(scratch.file("art.jpg"));
  }

  // Pixels of the first page rendered at 36 dpi that differ between the
  // two files, outside and inside the rectangle given in points of a page
  // of height `pageH` (no rotation, box origin at 0 0).
  void renderDiff(const std::string& before, const std::string& after, double x, double y, double w, double h,
                  double pageH, std::size_t& outside, std::size_t& inside)
  {
    suitetest::writeFile(scratch.file("a.pdf"), before);
    suitetest::writeFile(scratch.file("b.pdf"), after);
    std::string out;
    ASSERT_TRUE(suitetest::run(scratch, "pdftoppm -r 36 -singlefile a.pdf ra && pdftoppm -r 36 -singlefile b.pdf rb",
                               out))
        << out;
    const Image a = readPpm(suitetest::readFile<std::string>(scratch.file("ra.ppm")));
    const Image b = readPpm(suitetest::readFile<std::string>(scratch.file("rb.ppm")));
    ASSERT_EQ(a.w, b.w);
    ASSERT_EQ(a.h, b.h);
    const double k = 0.5;
    outside = inside = 0;
    for (int py = 0; py < a.h; ++py)
      for (int px = 0; px < a.w; ++px) {
        const std::size_t i = (static_cast<std::size_t>(py) * a.w + px) * 3;
        if (a.rgb.compare(i, 3, b.rgb, i, 3) == 0)
          continue;
        const double X = px / k, Y = pageH - py / k;
        const bool in = X >= x - 3 && X <= x + w + 3 && Y >= y - 3 && Y <= y + h + 3;
        ++(in ? inside : outside);
      }
  }
};

TEST_F(PdfSignVisible, JpegAndVectorArtwork)
{
  MRVctx* ctx = signingContext();
  ASSERT_NE(nullptr, ctx);
  struct Case {
    const char* name;
    const char* jpegOptions;  // null: vector artwork
  } cases[] = {{"rgb jpeg", ""}, {"gray jpeg", "-gray"}, {"vector", nullptr}};
  const std::string input = pdftest::baseDocument();
  for (const Case& c : cases) {
    PdfSigAppCtx app;
    std::string art;
    if (c.jpegOptions != nullptr) {
      art = jpegOf(c.jpegOptions);
      ASSERT_EQ(0, mrvSetPdfSigAppImageAPI(&app, art.data(), static_cast<int>(art.size()), 100, 60)) << c.name;
    } else {
      jpegOf("");
      art = suitetest::readFile<std::string>(scratch.file("art.pdf"));
      ASSERT_EQ(0, mrvSetPdfSigAppVectorDocAPI(&app, art.data(), static_cast<long>(art.size()))) << c.name;
    }
    ASSERT_EQ(0, mrvSetPdfSigAppRectAPI(&app, 100, 50, 150, 40));
    std::string signedPdf;
    ASSERT_EQ(0, signBytes(ctx, input, &app, signedPdf)) << c.name << ctxtest::reportOf(ctx);
    checkSigned(input, signedPdf, c.name);
    std::string py;
    suitetest::writeFile(scratch.file("check.py"),
                         "import pikepdf\n"
                         "p = pikepdf.open('signed.pdf')\n"
                         "w = p.Root.AcroForm.Fields[-1]\n"
                         "assert [float(x) for x in w.Rect] == [100, 50, 250, 90], list(w.Rect)\n"
                         "assert any(a.objgen == w.objgen for a in p.pages[0].obj.Annots)\n"
                         "assert '/FRM' in w.DR.XObject\n"
                         "n = w.AP.N\n"
                         "for o in p.objects:\n"
                         "    if isinstance(o, pikepdf.Stream) and '/FlateDecode' in repr(o.get('/Filter')):\n"
                         "        o.read_bytes()\n");
    EXPECT_TRUE(suitetest::run(scratch, "/usr/bin/python3 check.py", py)) << c.name << py;

    std::size_t outside = 0, inside = 0;
    renderDiff(input, signedPdf, 100, 50, 150, 40, 841.89, outside, inside);
    EXPECT_EQ(0u, outside) << c.name;
    EXPECT_GT(inside, 100u) << c.name << ": nothing drawn";

    // The content digest of the signature is handed back.
    HashAlgo algo = HASH_ALGO_NONE;
    char* digest = nullptr;
    long length = 0;
    ASSERT_EQ(0, mrvGetPdfDigestAPI(&app, &algo, &digest, &length));
    EXPECT_EQ(HASH_ALGO_SHA256, algo);
    ASSERT_EQ(32, length);
    const std::vector<long> r = pdfsigntest::lastByteRange(signedPdf);
    ASSERT_EQ(4u, r.size());
    const std::string ranges = signedPdf.substr(0, static_cast<std::size_t>(r[1])) +
                               signedPdf.substr(static_cast<std::size_t>(r[2]));
    unsigned char expected[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(ranges.data()), ranges.size(), expected);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(expected), sizeof expected), std::string(digest, 32))
        << c.name << ": not the digest of the signed ranges";
    delete[] digest;
  }
}

TEST_F(PdfSignVisible, RotationAndCropBox)
{
  MRVctx* ctx = signingContext();
  ASSERT_NE(nullptr, ctx);
  const std::string art = jpegOf("");
  for (int rotate : {0, 90, 180, 270}) {
    for (bool crop : {false, true}) {
      pdftest::FileBuilder b;
      b.object(1, "<</Pages 2 0 R/Type /Catalog>>");
      b.object(2, "<</Count 1/Kids [3 0 R]/Type /Pages>>");
      b.object(3, "<</MediaBox [0 0 400 300]/Parent 2 0 R/Rotate " + std::to_string(rotate) +
                      (crop ? "/CropBox [10 10 390 290]" : "") + "/Type /Page>>");
      const std::size_t at = b.table(3, "<</Root 1 0 R/Size 4>>");
      b.startxref(at);
      const std::string input = b.text;
      PdfSigAppCtx app;
      // A quarter of the displayed page from its lower-left corner, fitted
      // to the page before the artwork is set (the placing dialog's order).
      app.x = 0.1, app.y = 0.1, app.width = 0.2, app.height = 0.2;
      {
        std::string in = input;
        MemFile f(&in[0], static_cast<long>(in.size()), 0);
        PdfSigner s(ctx);
        s.appCtx = &app;
        ASSERT_EQ(0, s.adjustDimensions(&f));
      }
      ASSERT_EQ(0, mrvSetPdfSigAppImageAPI(&app, art.data(), static_cast<int>(art.size()), 100, 60));
      EXPECT_EQ(rotate, app.rotation);
      // The displayed width is the page's width or, turned, its height.
      EXPECT_DOUBLE_EQ(80, app.width) << rotate;
      EXPECT_DOUBLE_EQ(60, app.height) << rotate;
      std::string signedPdf;
      ASSERT_EQ(0, signBytes(ctx, input, &app, signedPdf)) << rotate << ctxtest::reportOf(ctx);
      checkSigned(input, signedPdf, "rotate " + std::to_string(rotate) + (crop ? " crop" : ""));
      if (crop) {
        // The rectangle was moved by the crop box's corner.
        EXPECT_GE(app.x, 10 + 40);
        EXPECT_GE(app.y, 10 + 30);
      }
    }
  }
}


// Fitting the rectangle reads the document: a refusal there goes into the
// context's report with the reader's cause, the damaged object's listed
// offset among it, as the signing's refusal does.
TEST_F(PdfSignVisible, FittingARefusedDocumentReportsTheReadersCause)
{
  MRVctx* ctx = signingContext();
  ASSERT_NE(nullptr, ctx);
  pdftest::FileBuilder b;
  b.object(1, "<</Pages 2 0 R/Type /Catalog>>");
  b.object(2, "<</Count 1/Kids [3 0 R]/Type /Pages>>");
  b.object(3, "<</MediaBox [0 0 400 300]/Parent 2 0 R/Type /Page>>");
  const std::size_t at = b.table(3, "<</Root 1 0 R/Size 4>>");
  b.startxref(at);
  // The catalog's header overwritten in place: every offset stays right.
  std::string damaged = b.text;
  const std::size_t catalog = b.offsets.at(1);
  damaged.replace(catalog, 7, "@@@@@@@");
  PdfSigAppCtx app;
  app.x = 0.1, app.y = 0.1, app.width = 0.2, app.height = 0.2;
  MemFile f(&damaged[0], static_cast<long>(damaged.size()), 0);
  PdfSigner s(ctx);
  s.appCtx = &app;
  EXPECT_EQ(233, s.adjustDimensions(&f));
  const std::string report = ctxtest::reportOf(ctx);
  const std::size_t refused = report.rfind("Dokument odrzucony: ");
  ASSERT_NE(std::string::npos, refused) << report;
  EXPECT_NE(std::string::npos, report.find("at byte " + std::to_string(catalog), refused)) << report;
}

// The artwork's text over it: pdftotext finds every line of the signed page,
// Polish, Cyrillic and more characters than one simple font holds included,
// in an encrypted file too; pdfsig verifies; and the page renders exactly as
// without the text, so the picture stays what the user sees.
TEST_F(PdfSignVisible, TextLayerIsExtractedAndNotPainted)
{
  SUITE_NEED_PROGRAM("pdftotext", "poppler-utils");
  MRVctx* ctx = signingContext();
  ASSERT_NE(nullptr, ctx);
  std::string many;
  for (char32_t c = 0x4E00; c < 0x4E00 + 300; ++c) {
    // UTF-8 of a three-byte code point.
    many.push_back(static_cast<char>(0xE0 | (c >> 12)));
    many.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    many.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
  struct Case {
    const char* name;
    bool vector;
    bool encrypted;
    int rotate;  // the page's /Rotate
    std::vector<std::string> lines;
  } cases[] = {
      {"jpeg, Polish name", false, false, 0,
       {"Podpisany elektronicznie przez", "Zażółć Gęślą Jaźń", "02.01.2027", "19:05:31"}},
      {"vector artwork, Cyrillic name", true, false, 0,
       {"Pieczęć elektroniczna złożona przez", "Олександр Шевченко", "02.01.2027", "19:05:31"}},
      {"encrypted document", false, true, 0, {"Podpisany elektronicznie przez", "Łukasz Świątek"}},
      {"more characters than one font holds", false, false, 0, {many.substr(0, 450), many.substr(450)}},
      // A turned page stretches the rectangle's sides into each other's:
      // words stay together only where the text is stretched back.
      {"page turned a quarter", false, false, 90, {"Podpisany elektronicznie przez", "Forms leaf"}},
      {"page turned three quarters", false, false, 270, {"Podpisany elektronicznie przez", "Forms leaf"}},
  };
  const std::string art = jpegOf("");
  const std::string vectorArt = suitetest::readFile<std::string>(scratch.file("art.pdf"));
  std::string out;
  suitetest::writeFile(scratch.file("base.pdf"), pdftest::baseDocument());
  ASSERT_TRUE(suitetest::run(scratch, "qpdf --encrypt '' owner 256 -- base.pdf encrypted.pdf", out)) << out;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string input = c.encrypted ? suitetest::readFile<std::string>(scratch.file("encrypted.pdf"))
                                    : pdftest::baseDocument();
    if (c.rotate != 0) {
      pdftest::FileBuilder b;
      b.object(1, "<</Pages 2 0 R/Type /Catalog>>");
      b.object(2, "<</Count 1/Kids [3 0 R]/Type /Pages>>");
      b.object(3, "<</MediaBox [0 0 595 842]/Parent 2 0 R/Rotate " + std::to_string(c.rotate) + "/Type /Page>>");
      b.startxref(b.table(3, "<</Root 1 0 R/Size 4>>"));
      input = b.text;
    }
    std::string signedPdf[2];
    for (int withText = 0; withText < 2; ++withText) {
      PdfSigAppCtx app;
      if (c.vector)
        ASSERT_EQ(0, mrvSetPdfSigAppVectorDocAPI(&app, vectorArt.data(), static_cast<long>(vectorArt.size())));
      else
        ASSERT_EQ(0, mrvSetPdfSigAppImageAPI(&app, art.data(), static_cast<int>(art.size()), 100, 60));
      if (c.rotate != 0) {
        // A wide band of the displayed page, fitted to the page as the
        // placing dialog does.
        app.x = 0.1, app.y = 0.1, app.width = 0.5, app.height = 0.1;
        std::string in = input;
        MemFile f(&in[0], static_cast<long>(in.size()), 0);
        PdfSigner s(ctx);
        s.appCtx = &app;
        ASSERT_EQ(0, s.adjustDimensions(&f));
      } else {
        ASSERT_EQ(0, mrvSetPdfSigAppRectAPI(&app, 100, 50, 300, 60));
      }
      if (withText == 1) {
        app.textLines = c.lines;
        app.textX = 0.5, app.textY = 0, app.textWidth = 0.5, app.textHeight = 1;
      }
      ASSERT_EQ(0, signBytes(ctx, input, &app, signedPdf[withText])) << ctxtest::reportOf(ctx);
    }
    checkSigned(input, signedPdf[1], c.name);
    ASSERT_TRUE(suitetest::run(scratch, "pdftotext -f 1 -l 1 signed.pdf text.txt", out)) << out;
    const std::string text = suitetest::readFile<std::string>(scratch.file("text.txt"));
    for (const std::string& line : c.lines)
      EXPECT_NE(std::string::npos, text.find(line)) << line << " not in:\n" << text;
    // Without lines nothing is added: no text beyond the page's own.
    suitetest::writeFile(scratch.file("plain.pdf"), signedPdf[0]);
    ASSERT_TRUE(suitetest::run(scratch, "pdftotext -f 1 -l 1 plain.pdf plain.txt", out)) << out;
    const std::string plain = suitetest::readFile<std::string>(scratch.file("plain.txt"));
    if (c.rotate == 0)
      EXPECT_EQ("Hello", plain.substr(0, 5));
    EXPECT_EQ(std::string::npos, plain.find(c.lines[0]));

    std::size_t outside = 0, inside = 0;
    renderDiff(input, signedPdf[1], 100, 50, 300, 60, 841.89, outside, inside);
    // (The rectangle given is the page's own only on an upright page.)
    EXPECT_GT(c.rotate == 0 ? inside : inside + outside, 100u) << "the artwork is not drawn";
    renderDiff(signedPdf[0], signedPdf[1], 100, 50, 300, 60, 841.89, outside, inside);
    EXPECT_EQ(0u, outside + inside) << "the text layer is painted";
  }
}

TEST(PdfSigAppText, CodePointsOfUtf8)
{
  struct Case {
    const char* name;
    std::string in;
    std::size_t limit;
    std::u32string out;
  } cases[] = {
      {"ascii", "Jan Kowalski", 100, U"Jan Kowalski"},
      {"two, three and four bytes", "\xC5\x81\xE2\x82\xAC\xF0\x9F\x98\x80", 100, U"\u0141\u20AC\U0001F600"},
      {"limit", "abcdef", 3, U"abc"},
      {"controls dropped", "a\tb\nc\x7F" "d\xC2\x85" "e", 100, U"abcde"},
      {"lone continuation byte", "a\x80" "b", 100, U"a\uFFFD" "b"},
      {"cut sequence", "a\xE2\x82", 100, U"a\uFFFD"},
      {"overlong slash", "\xC0\xAF", 100, U"\uFFFD\uFFFD"},
      {"overlong three bytes", "\xE0\x80\xAF", 100, U"\uFFFD"},
      {"surrogate", "\xED\xA0\x80", 100, U"\uFFFD"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", 100, U"\uFFFD"},
  };
  for (const Case& c : cases) {
    const std::vector<char32_t> got = pdfappearance::codePoints(c.in, c.limit);
    EXPECT_EQ(c.out, std::u32string(got.begin(), got.end())) << c.name;
  }
}

// Every producer file signed visibly, with artwork taken from an encrypted
// vector PDF: its objects are decrypted, and re-encrypted with their new keys
// where the signed file is encrypted.
TEST_F(PdfSignVisible, EveryProducerWithEncryptedVectorArtwork)
{
  MRVctx* ctx = signingContext();
  ASSERT_NE(nullptr, ctx);
  std::string out;
  ASSERT_TRUE(suitetest::run(scratch, "printf '%%!PS\\n/Helvetica findfont 20 scalefont setfont 5 20 moveto (Signed) "
                                      "show showpage\\n' > v.ps && ps2pdf -dDEVICEWIDTHPOINTS=100 "
                                      "-dDEVICEHEIGHTPOINTS=60 v.ps v.pdf && qpdf --encrypt '' o 256 -- v.pdf ve.pdf",
                             out))
      << out;
  const std::string art = suitetest::readFile<std::string>(scratch.file("ve.pdf"));
  for (const pdftest::Producer& p : pdftest::producers()) {
    SUITE_APPLY_NEED(pdftest::needOf(p));
    const std::string input = produce(p);
    if (input.empty())
      continue;
    PdfSigAppCtx app;
    ASSERT_EQ(0, mrvSetPdfSigAppVectorDocAPI(&app, art.data(), static_cast<long>(art.size())));
    ASSERT_EQ(0, mrvSetPdfSigAppRectAPI(&app, 300, 600, 200, 120));
    std::string signedPdf;
    ASSERT_EQ(0, signBytes(ctx, input, &app, signedPdf)) << p.name << ctxtest::reportOf(ctx);
    checkSigned(input, signedPdf, std::string("visible ") + p.name);
    std::string py;
    suitetest::writeFile(scratch.file("check.py"),
                         "import pikepdf, zlib\n"
                         "p = pikepdf.open('signed.pdf')\n"
                         "w = p.Root.AcroForm.Fields[-1]\n"
                         "n2 = w.AP.N.Resources.XObject.FRM.Resources.XObject.n2\n"
                         "img0 = n2.Resources.XObject.img0\n"
                         "art = img0.read_bytes()\n"
                         "assert '/BBox' in img0 and (b'Tj' in art or b'TJ' in art), art[:80]\n"
                         "assert b'/img0 Do' in n2.read_bytes() and '/Font' not in n2.Resources\n"
                         "# the artwork is stored once\n"
                         "same = [o for o in p.objects if isinstance(o, pikepdf.Stream) and o.read_bytes() == art]\n"
                         "assert len(same) == 1, len(same)\n"
                         "for name, font in img0.Resources.Font.items():\n"
                         "    assert str(font.Type) == '/Font'\n"
                         "    for k in ('/FontDescriptor',):\n"
                         "        if k in font and '/FontFile' in font.FontDescriptor: font.FontDescriptor.FontFile.read_bytes()\n");
    EXPECT_TRUE(suitetest::run(scratch, "/usr/bin/python3 check.py", py)) << p.name << py;
    if (HasFailure())
      return;
  }
}

}  // namespace
