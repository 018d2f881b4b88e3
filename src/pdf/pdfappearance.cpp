// Visible signature settings and their appearance streams: the layered form
// XObjects (top level with the rotation, /FRM, n0 and n2) and the artwork,
// a JPEG image or the only page of a vector PDF.
#include "pdfappearance.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include <zlib.h>

#include "GenericFile.h"
#include "pdfappearancetext.h"
#include "pdffilter.h"
#include "pdfsignint.h"
#include "pdfsecurity.h"
#include "pdfsignint.h"

namespace {

using pdfsign::copyRef;
using pdfsign::holding;

// Keeps the settings of a visible signature and builds the nested form XObjects that draw it. The
// C functions check and store the rectangle, the page and the artwork; a vector PDF is also
// parsed, and its content prepared for reuse. createTopLevelAppearanceXObject then builds the
// second level, which builds n0 and n2, and n2 builds img0. A child's object number is reserved
// before the child is built, because its encryption takes that number. The layers share appCtx,
// and fontResources keeps the artwork's resources once they are copied.
const char kAnalysis[] = "Analiza dokumentu PDF. ";

// Declared early because accepting a vector PDF already needs it, while its definition stands
// further down with the other content functions.
std::string packedVectorStream(PdfSigner& signer);

std::shared_ptr<PdfName> name(const char* n)
{
  return std::make_shared<PdfName>(n);
}

std::shared_ptr<PdfArray> procSet()
{
  return std::make_shared<PdfArray>(std::vector<std::string>{"/PDF", "/Text", "/ImageB", "/ImageC", "/ImageI"});
}

// A number of a content stream: at most six decimals, never an exponent
// (readers do not accept one), trailing zeros dropped.
std::string num(double v)
{
  // printf would write "inf" or "nan", which no content stream can hold, so such values stop the
  // appearance here.
  if (!std::isfinite(v))
    throw PdfFmtException(std::string(kAnalysis) + "Błędna liczba w strumieniu wyglądu");
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.6f", v);
  std::string s(buf);
  // Zeros are dropped only behind a decimal point: 100.000000 becomes 100 and 0.250000 becomes
  // 0.25, while the zeros of a whole number must stay.
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0')
      s.pop_back();
    if (s.back() == '.')
      s.pop_back();
  }
  // A tiny negative value such as -0.0000001 rounds to "-0.000000" and is stripped to "-0".
  if (s == "-0")
    s = "0";
  return s;
}

// Cuts toward zero, so 150.9 gives 150. The range test comes first because converting a double
// that does not fit an int is undefined.
int truncated(double v)
{
  if (!std::isfinite(v) || v > 1e9 || v < -1e9)
    throw PdfFmtException(std::string(kAnalysis) + "Błędny rozmiar wyglądu podpisu");
  return static_cast<int>(v);
}

// `number` and `generation` must be those of the object that will hold the data, since a reader
// decrypts with them. Without encryption the data passes through.
std::string encryptedData(PdfDocument* doc, std::string data, bool encrypted, int number, int generation)
{
  if (!encrypted)
    return data;
  std::string cipher;
  if (!encryptBuffer(doc, data.data(), static_cast<long>(data.size()), &cipher, number, generation))
    throw PdfWriteException("Cannot encrypt PDF stream");
  return cipher;
}

// Copies the whole buffer whatever the read position is; an empty file gives an empty string
// instead of a read through null.
std::string bytesOf(const MemFile& m)
{
  if (m.pBuf == nullptr || m.len <= 0)
    return std::string();
  return std::string(reinterpret_cast<const char*>(m.pBuf), static_cast<std::size_t>(m.len));
}

// Full turns drop out, so 450 is handled as 90.
int rotationOf(const PdfSigAppCtx& a)
{
  return a.rotation % 360;
}

}  // namespace

// ---- the settings object -------------------------------------------------------

PdfSigAppCtx::PdfSigAppCtx(const PdfSigAppCtx& other) : MRVObject(other)
{
  *this = other;
}

// The image bytes are duplicated, while the parsed vector document and its packed content are
// shared between both contexts through their pointers.
PdfSigAppCtx& PdfSigAppCtx::operator=(const PdfSigAppCtx& other)
{
  // Without this test an assignment to itself would free the image before copying it.
  if (this == &other)
    return *this;
  page = other.page;
  rotation = other.rotation;
  imageData.free_mem();
  if (other.imageData.pBuf != nullptr && other.imageData.len > 0)
    imageData.write(static_cast<std::uint64_t>(other.imageData.len), other.imageData.pBuf);
  // Writing moved the position to the end of the data; the copy takes over the source's position
  // instead.
  imageData.set_pos(other.imageData.pos);
  isVector = other.isVector;
  vectorDoc = other.vectorDoc;
  vectorObjects = other.vectorObjects;
  vectorPacked = other.vectorPacked;
  textLines = other.textLines;
  textX = other.textX;
  textY = other.textY;
  textWidth = other.textWidth;
  textHeight = other.textHeight;
  imageWidth = other.imageWidth;
  imageHeight = other.imageHeight;
  x = other.x;
  y = other.y;
  width = other.width;
  height = other.height;
  hashAlgo = other.hashAlgo;
  digest = other.digest;
  frmRef.objectNumber = other.frmRef.objectNumber;
  frmRef.generation = other.frmRef.generation;
  return *this;
}

PdfSigAppCtx::~PdfSigAppCtx() = default;

// Artwork is required: text lines alone do not make a signature visible. analyze uses this test to
// choose between the requested page and the first one, so a context without an image skips the
// page and rectangle checks there.
bool isVisible(const PdfSigAppCtx* a)
{
  return a != nullptr && ((a->imageData.len > 0) || a->isVector) && a->width > 0 && a->height > 0;
}

// Walks the marker segments from the start of the image to its first frame header and takes size
// and components from it. `info` counts only when the result is true; a refused header may have
// filled it in part.
bool readJpegInfo(const unsigned char* p, std::size_t n, JpegInfo& info)
{
  if (p == nullptr || n < 4 || p[0] != 0xFF || p[1] != 0xD8)
    return false;
  std::size_t i = 2;
  // Four bytes are the marker and the length behind it, so the reads below stay inside the data.
  while (i + 4 <= n) {
    if (p[i] != 0xFF)
      return false;
    unsigned char m = p[i + 1];
    // A marker may be preceded by any number of FF bytes. Moving by one keeps the last FF as the
    // start of the marker.
    if (m == 0xFF) {  // fill byte
      ++i;
      continue;
    }
    // These markers stand alone. Reading a length behind them would take image data for a size and
    // lose the chain.
    if (m == 0xD8 || m == 0x01 || (m >= 0xD0 && m <= 0xD7)) {
      i += 2;
      continue;
    }
    if (m == 0xD9 || m == 0xDA)
      return false;  // end or scan before any frame header
    // The length is big-endian and counts its own two bytes: 00 11 means 17, that is 15 bytes of
    // content. A value below 2 is therefore impossible, and a segment reaching beyond the data is
    // refused.
    const std::size_t len = static_cast<std::size_t>(p[i + 2]) << 8 | p[i + 3];
    if (len < 2 || i + 2 + len > n)
      return false;
    // C0 to CF are the frame headers, except for C4, C8 and CC, which carry tables or are
    // reserved.
    const bool sof = m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
    if (sof) {
      // Eight bytes are the length (2), precision (1), height (2), width (2) and component count
      // (1).
      if (len < 8)
        return false;
      const unsigned char* s = p + i + 4;
      info.precision = s[0];
      info.height = s[1] << 8 | s[2];
      info.width = s[3] << 8 | s[4];
      info.components = s[5];
      // Each component adds three bytes, so a colour image with three components needs at least 8
      // + 9 = 17.
      if (len < 8 + 3 * static_cast<std::size_t>(info.components))
        return false;
      // createImageAppearanceXObject depends on these limits: it writes 8 bits per component and
      // uses the component count as a table index.
      return info.width > 0 && info.height > 0 && info.precision == 8 &&
             (info.components == 1 || info.components == 3 || info.components == 4);
    }
    // The marker's two bytes are not part of the segment length, hence the extra 2.
    i += 2 + len;
  }
  return false;
}

// ---- C interface -----------------------------------------------------------------

int mrvCreatePdfSigAppCtxAPI(PdfSigAppCtx** out)
{
  if (out == nullptr)
    return 20;
  *out = new PdfSigAppCtx;
  return 0;
}

// Everything is checked before the first assignment, so a refused call leaves the earlier
// rectangle in place.
int mrvSetPdfSigAppRectAPI(PdfSigAppCtx* c, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height)
{
  if (c == nullptr || x < 0 || y < 0 || width <= 0 || height <= 0)
    return 20;
  c->x = x;
  c->y = y;
  c->width = width;
  c->height = height;
  return 0;
}

int mrvSetPdfSigAppOptionAPI(PdfSigAppCtx* c, PdfSigAppOption option, std::int32_t value)
{
  if (c == nullptr || option != PDF_SIG_APP_PAGE)
    return 20;
  // The interface's -1 for the last page is kept as 0, the value analyze and adjustDimensions read
  // as "last". A caller's own 0 is refused below.
  if (value == -1) {
    c->page = 0;
    return 0;
  }
  if (value <= 0)
    return 20;
  c->page = value;
  return 0;
}

// Results: 20 for bad arguments, with the earlier artwork kept; 89 for data that readJpegInfo
// refuses and 61 for a failed write, both with no artwork left.
int mrvSetPdfSigAppImageAPI(PdfSigAppCtx* c, const char* data, std::int32_t length, std::int32_t width,
                            std::int32_t height)
{
  if (c == nullptr || data == nullptr || length <= 0 || width <= 0 || height <= 0)
    return 20;
  // A new image replaces the earlier artwork; a refused one leaves none.
  c->imageData.free_mem();
  c->isVector = false;
  c->vectorDoc.reset();
  c->vectorObjects = PdfSignatureObjects();
  c->vectorPacked.reset();
  JpegInfo info;
  if (!readJpegInfo(reinterpret_cast<const unsigned char*>(data), static_cast<std::size_t>(length), info))
    return 89;
  if (c->imageData.write(static_cast<std::uint64_t>(length), data) != 0) {
    c->imageData.free_mem();
    return 61;
  }
  // These are the caller's figures. The image object written later takes its size from the JPEG
  // header instead.
  c->imageWidth = width;
  c->imageHeight = height;
  return 0;
}

// Accepts a one-page PDF as artwork: the bytes are stored, parsed and analysed, and the page's
// content is packed for later signings. Bad arguments leave the context as it was; any later
// refusal leaves it without artwork.
int mrvSetPdfSigAppVectorDocAPI(PdfSigAppCtx* c, const char* data, std::int64_t length)
{
  if (c == nullptr || data == nullptr || length < 0 || length > 0x7FFFFFFF)
    return 20;
  c->imageData.free_mem();
  c->isVector = false;
  c->vectorDoc.reset();
  c->vectorObjects = PdfSignatureObjects();
  c->vectorPacked.reset();
  // Undoes whatever has been stored so far and hands the code back, so that each failure below is
  // a single return and no half-loaded artwork can pass isVisible.
  const auto refuse = [c](int rc) {
    c->imageData.free_mem();
    c->vectorDoc.reset();
    c->vectorObjects = PdfSignatureObjects();
    c->vectorPacked.reset();
    c->isVector = false;
    return rc;
  };
  if (length > 0 && c->imageData.write(static_cast<std::uint64_t>(length), data) != 0)
    return refuse(61);
  // After the write the position stands at the end; the check has to read from the beginning.
  c->imageData.set_pos(0);
  bool isPdf = false;
  int rc = PdfSigner::isPdfDocument(&c->imageData, &isPdf);
  // A failed check also leaves isPdf false, so a code of 10 or less still ends in the refusal
  // below, as 89.
  if (rc > 10)
    return refuse(rc);
  if (!isPdf)
    return refuse(89);
  if (c->imageData.set_pos(0) != 0)
    return refuse(59);
  try {
    auto doc = std::make_shared<PdfDocument>();
    CrossRefDictionary* newest = PdfSigner::initPdfDoc(doc.get(), &c->imageData);
    if (newest == nullptr || !newest->trailer)
      return refuse(89);
    PdfSignatureObjects objects;
    std::vector<std::shared_ptr<PdfIndirectReference>> pages;
    // With a null context analyze takes its invisible path: the first page is chosen and no
    // rectangle is tested.
    PdfSigner::analyze(*doc, *newest->trailer, &objects, pages, nullptr);
    if (pages.size() != 1)
      return refuse(98);
    double x1, y1, x2, y2;
    PdfSigner::getMediaBox(doc.get(), &objects, x1, y1, x2, y2);
    // The box's upper right corner serves as the artwork's size, counted from 0, 0. The limits
    // keep it at 1 or more, which the scaling later divides by, and within a 32-bit integer.
    if (x2 < 1 || y2 < 1 || x2 > 1e6 || y2 > 1e6)
      return refuse(233);
    // These fields must be set before packedVectorStream runs below, because it reads the page
    // from the context.
    c->vectorDoc = doc;
    c->vectorObjects = objects;
    c->imageWidth = static_cast<std::int32_t>(x2);
    c->imageHeight = static_cast<std::int32_t>(y2);
    c->isVector = true;
    // The content is read, decrypted and checked here, once for every
    // signing made with this artwork. Content that cannot be used is left
    // for the signing to refuse with its own message.
    try {
      PdfSigner reader(nullptr);
      reader.appCtx = c;
      c->vectorPacked = std::make_shared<const std::string>(packedVectorStream(reader));
    } catch (const std::exception&) {
      c->vectorPacked.reset();
    }
    return 0;
  } catch (const std::exception& e) {
    // An exception of unknown kind counts as an unusable document here, so 161 is turned into 233.
    return refuse(pdfExceptionCode(e) == 161 ? 233 : pdfExceptionCode(e));
  }
}

// Hands out a copy of the digest that the caller owns and must release with delete[]. It has no
// terminating zero; `length` is its size. With no digest the result is still 0, the length is 0
// and `buffer` is not written.
int mrvGetPdfDigestAPI(const PdfSigAppCtx* c, HashAlgo* algo, char** buffer, long* length)
{
  if (c == nullptr || algo == nullptr || buffer == nullptr || length == nullptr)
    return 20;
  if (c->digest.empty()) {
    *algo = HASH_ALGO_NONE;
    *length = 0;
    return 0;
  }
  *algo = c->hashAlgo;
  *buffer = new char[c->digest.size()];
  std::memcpy(*buffer, c->digest.data(), c->digest.size());
  *length = static_cast<long>(c->digest.size());
  return 0;
}

// ---- page boxes and the rectangle ------------------------------------------------

bool PdfSigner::getPageBox(PdfDocument& doc, PdfSignatureObjects* objects, const std::string& key, double& x1,
                           double& y1, double& x2, double& y2)
{
  std::shared_ptr<PdfArray> box, inherited;
  if (objects->pages) {
    auto v = objects->pages->get(key);
    if (v && v->type == PDF_TYPE_INDIRECT_REFERENCE)
      box = getPdfArray(doc, v);
    else if (v && v->type == PDF_TYPE_ARRAY)
      inherited = std::static_pointer_cast<PdfArray>(v);
  }
  if (!box && objects->page) {
    auto v = objects->page->get(key);
    if (v && v->type == PDF_TYPE_INDIRECT_REFERENCE)
      box = getPdfArray(doc, v);
    else if (v && v->type == PDF_TYPE_ARRAY)
      box = std::static_pointer_cast<PdfArray>(v);
  }
  // The array written directly in the root /Pages node is a fallback for a page that has no box of
  // its own.
  if (!box)
    box = inherited;
  // Absent and broken are kept apart: a missing box gives false, so analyze can treat /CropBox as
  // optional, while a malformed one throws below.
  if (!box)
    return false;
  const std::string bad = std::string(kAnalysis) + "Błędny format wartości " + key + " dla wybranej strony";
  if (box->items.size() != 4)
    throw PdfFmtException(bad);
  double v[4];
  for (int i = 0; i < 4; ++i) {
    const auto& o = box->items[static_cast<std::size_t>(i)];
    if (o && o->type == PDF_TYPE_INTEGER)
      v[i] = static_cast<PdfInteger&>(*o).value;
    else if (o && o->type == PDF_TYPE_REAL)
      v[i] = static_cast<PdfReal&>(*o).value;
    else
      throw PdfFmtException(bad);
    if (!std::isfinite(v[i]))
      throw PdfFmtException(bad);
  }
  // Corners in either order; a box without area is no box.
  x1 = std::min(v[0], v[2]);
  // With the corners sorted, [200 300 0 0] reads as 0, 0, 200, 300, and callers may rely on x1 <
  // x2 and y1 < y2.
  y1 = std::min(v[1], v[3]);
  x2 = std::max(v[0], v[2]);
  y2 = std::max(v[1], v[3]);
  if (!(x2 > x1) || !(y2 > y1))
    throw PdfFmtException(bad);
  return true;
}

// For callers that cannot go on without the box: a missing one throws instead of giving false.
void PdfSigner::getMediaBox(PdfDocument* doc, PdfSignatureObjects* objects, double& x1, double& y1, double& x2,
                            double& y2)
{
  if (!getPageBox(*doc, objects, "/MediaBox", x1, y1, x2, y2))
    throw PdfFmtException(std::string(kAnalysis) + "Brak klucza /MediaBox dla wybranej strony");
}

// Opens the file, lets analyze fill pageRefs, and then fits the context's rectangle to the page's
// rotation. Without a context or a rectangle of positive size the document is still checked,
// nothing is changed and the result is 0.
int PdfSigner::adjustDimensions(GenericFile* file)
{
  try {
    PdfDocument doc;
    CrossRefDictionary* newest = initPdfDoc(&doc, file);
    if (newest == nullptr || !newest->trailer)
      return 89;
    PdfSignatureObjects objects;
    analyze(doc, *newest->trailer, &objects, pageRefs, appCtx);
    if (appCtx != nullptr && appCtx->width > 0 && appCtx->height > 0) {
      // analyze tests the page number only when the context has artwork; this test covers a
      // rectangle that was set without any, so the index below stays in range.
      if (appCtx->page < 0 || pageRefs.size() < static_cast<std::size_t>(appCtx->page))
        return 20;
      adjustDimensions(&doc, &objects);
    }
    return 0;
  } catch (const PdfIoException& e) {
    pdfsign::reportError(ctx, std::string("Podpis graficzny PDF. ") + e.what());
    return pdfExceptionCode(e);
  } catch (const PdfFmtException& e) {
    // The report names the reader's cause as the signing's does.
    pdfsign::reportError(ctx, std::string("Podpis graficzny PDF. Dokument odrzucony: ") + e.what());
    return pdfExceptionCode(e);
  }
}

// Converts the rectangle from the page as displayed, after its /Rotate, into the page's own
// unrotated coordinates. pageRefs must have been filled by analyze, and the results replace the
// context's values.
void PdfSigner::adjustDimensions(PdfDocument* doc, PdfSignatureObjects* objects)
{
  if (pageRefs.empty())
    throw PdfFmtException();
  const std::size_t index = appCtx->page == 0 ? pageRefs.size() - 1 : static_cast<std::size_t>(appCtx->page - 1);
  objects->pageRef = pageRefs.at(index);
  objects->page = getPdfDictionary(*doc, objects->pageRef->objectNumber);
  if (!objects->page)
    throw PdfFmtException();
  double x1, y1, X2, Y2;
  if (!getPageBox(*doc, objects, "/MediaBox", x1, y1, X2, Y2))
    throw PdfReadException("Brak klucza /MediaBox.");
  double x = appCtx->x, y = appCtx->y, w = appCtx->width, h = appCtx->height;
  // The height decides the unit: above 1 the four values are taken as points and divided by the
  // page size, otherwise they already are fractions of it.
  if (h > 1) {
    x /= X2, w /= X2;
    y /= Y2, h /= Y2;
  }
  int r = 0;
  auto rot = objects->page->get("/Rotate");
  // The rotation is kept in the context, where the appearance streams use it to turn the artwork
  // upright. A page without a direct integer /Rotate resets it to 0.
  if (rot && rot->type == PDF_TYPE_INTEGER) {
    appCtx->rotation = static_cast<PdfInteger&>(*rot).value;
    r = appCtx->rotation % 360;
  } else {
    appCtx->rotation = 0;
  }
  // Example for 90 on a page of 200 by 400: the fractions x 0.1, y 0.2, w 0.3, h 0.1 become x = (1
  // - 0.2 - 0.1) * 200 = 140, y = 0.1 * 400 = 40, width 20 and height 120. Width and height change
  // places for 90 and 270.
  switch (r) {
  case 90:
    appCtx->x = (1 - y - h) * X2, appCtx->y = x * Y2, appCtx->width = h * X2, appCtx->height = w * Y2;
    break;
  case 180:
    appCtx->x = (1 - x - w) * X2, appCtx->y = (1 - y - h) * Y2, appCtx->width = w * X2, appCtx->height = h * Y2;
    break;
  case 270:
    appCtx->x = y * X2, appCtx->y = (1 - x - w) * Y2, appCtx->width = h * X2, appCtx->height = w * Y2;
    break;
  default:
    appCtx->x = x * X2, appCtx->y = y * Y2, appCtx->width = w * X2, appCtx->height = h * Y2;
    break;
  }
}

// Takes over the page's rotation and, unlike adjustDimensions, does not convert the rectangle.
// When the page has no direct integer /Rotate the earlier rotation stays.
int PdfSigner::setRotationInSignatureAppearance(GenericFile* file)
{
  try {
    PdfDocument doc;
    CrossRefDictionary* newest = initPdfDoc(&doc, file);
    if (newest == nullptr || !newest->trailer)
      return 89;
    PdfSignatureObjects objects;
    analyze(doc, *newest->trailer, &objects, pageRefs, appCtx);
    if (appCtx != nullptr && objects.page) {
      auto rot = objects.page->get("/Rotate");
      if (rot && rot->type == PDF_TYPE_INTEGER)
        appCtx->rotation = static_cast<PdfInteger&>(*rot).value;
    }
    return 0;
  } catch (const PdfIoException& e) {
    return pdfExceptionCode(e);
  } catch (const PdfFmtException& e) {
    return pdfExceptionCode(e);
  }
}

// ---- appearance streams ------------------------------------------------------------

std::shared_ptr<PdfDictionary> PdfSigner::createXObject(PdfDocument* doc, std::vector<int>& bbox,
                                                        std::vector<int>& matrix, const char* content,
                                                        unsigned long length, bool encrypted, int objectNumber,
                                                        int generation)
{
  // Deflated first and encrypted second, as a reader undoes them in the opposite order; /Length
  // below counts the final bytes. The caller adds /Resources and must store the form under the
  // number given here.
  std::string packed;
  compress(content, length, packed);
  const std::string data = encryptedData(doc, packed, encrypted, objectNumber, generation);
  auto d = std::make_shared<PdfDictionary>();
  d->set("/Type", name("/XObject"));
  d->set("/Subtype", name("/Form"));
  d->set("/BBox", std::make_shared<PdfArray>(bbox));
  d->set("/Matrix", std::make_shared<PdfArray>(matrix));
  d->set("/FormType", std::make_shared<PdfInteger>(1));
  d->set("/Filter", name("/FlateDecode"));
  d->set("/Length", std::make_shared<PdfInteger>(static_cast<int>(data.size())));
  d->stream = std::make_shared<PdfStream>(data.data(), data.size());
  return d;
}

// Returns the outermost form for the caller to store under objectNumber; the forms below it are
// already in the document by then. Its content just turns the picture and draws /FRM.
std::shared_ptr<PdfDictionary> PdfSigner::createTopLevelAppearanceXObject(PdfDocument* doc, bool encrypted,
                                                                          int objectNumber, int generation)
{
  auto frm = doc->getNewIndirectReference();
  auto second = createSecondLevelAppearanceXObject(doc, encrypted, frm->objectNumber, frm->generation);
  // Kept in the context so that the number of the /FRM form is known after the call.
  appCtx->frmRef.objectNumber = frm->objectNumber;
  appCtx->frmRef.generation = frm->generation;
  doc->addObject(holding(*frm, second), false, 0);

  const double w = appCtx->width, h = appCtx->height;
  const std::string nl = PdfObject::EndOfLineMarker;
  std::string c = "q" + nl + "1 0 0 1 0 0 cm" + nl;
  // A reader applies the last cm first, so the lines work from the bottom up. For 90 with w 150
  // and h 40, the corner 150, 40 is scaled to 40, 150, moved down by 150 to 40, 0 and turned to 0,
  // 40. The turned picture thus fills the same 150 by 40 rectangle.
  switch (rotationOf(*appCtx)) {
  case 90:
    c += "0 1 -1 0 0 0 cm" + nl + "1 0 0 1 0 -" + num(w) + " cm" + nl + num(h / w) + " 0 0 " + num(w / h) +
         " 0 0 cm" + nl;
    break;
  // A half turn around the origin lands in negative coordinates; the shift by width and height
  // brings it back. The sides keep their lengths, so no scaling is needed.
  case 180:
    c += "-1 0 0 -1 0 0 cm" + nl + "1 0 0 1 -" + num(w) + " -" + num(h) + " cm" + nl;
    break;
  case 270:
    c += "0 -1 1 0 0 0 cm" + nl + "1 0 0 1 -" + num(h) + " 0 cm" + nl + num(h / w) + " 0 0 " + num(w / h) +
         " 0 0 cm" + nl;
    break;
  default:
    break;
  }
  c += "/FRM Do" + nl + "Q" + nl;
  // Integer arrays are used here, so a box of 150.9 by 40.2 is clipped to 150 by 40.
  std::vector<int> bbox{0, 0, truncated(w), truncated(h)}, matrix{1, 0, 0, 1, 0, 0};
  auto d = createXObject(doc, bbox, matrix, c.data(), c.size(), encrypted, objectNumber, generation);
  auto xo = std::make_shared<PdfDictionary>();
  xo->set("/FRM", copyRef(*frm));
  auto res = std::make_shared<PdfDictionary>();
  res->set("/XObject", xo);
  d->set("/Resources", res);
  return d;
}

// Stacks the layers: n0 first, n2 over it, and the text last, because later content covers earlier
// content. Both layer objects are added to the document here, before the form that names them is
// returned.
std::shared_ptr<PdfDictionary> PdfSigner::createSecondLevelAppearanceXObject(PdfDocument* doc, bool encrypted,
                                                                             int objectNumber, int generation)
{
  auto n0 = doc->getNewIndirectReference();
  doc->addObject(holding(*n0, createLayerN0AppearanceXObject(doc, encrypted, n0->objectNumber, n0->generation)), false,
                 0);
  auto n2 = doc->getNewIndirectReference();
  auto layer2 = createLayerN2AppearanceXObject(doc, encrypted, n2->objectNumber, n2->generation);
  doc->addObject(holding(*n2, layer2), false, 0);

  const std::string nl = PdfObject::EndOfLineMarker;
  std::string c = "q" + nl + "1 0 0 1 0 0 cm" + nl + "/n0 Do" + nl + "Q" + nl + "q" + nl + "1 0 0 1 0 0 cm" + nl +
                  "/n2 Do" + nl + "Q" + nl;
  // The artwork's text over it, in the rectangle's own space whatever the
  // artwork's kind and scale. On a page turned a quarter the top-level form
  // stretches the rectangle's sides into each other's lengths: the text is
  // laid out in the upright picture's proportions and stretched back, so
  // that its glyphs keep their shape and readers keep its words together.
  const double w = appCtx->width, h = appCtx->height;
  const int turn = rotationOf(*appCtx);
  const bool quarter = turn == 90 || turn == 270;
  // Example for 90 with w 150 and h 40: the text is laid out in a space 40 wide and 150 high.
  const double tw = quarter ? h : w, th = quarter ? w : h;
  // The text's position and size are stored as fractions of the rectangle and become points here,
  // so the same settings fit any signature size.
  const pdfappearance::TextLayer text =
      pdfappearance::makeTextLayer(doc, appCtx->textLines, appCtx->textX * tw, appCtx->textY * th,
                                   appCtx->textWidth * tw, appCtx->textHeight * th, encrypted);
  // Continuing the example, the factors are 150 / 40 = 3.75 and 40 / 150 = 0.266667, which bring
  // the 40 by 150 layout back into the 150 by 40 box. The q and Q keep the scaling to the text.
  if (quarter && !text.content.empty())
    c += "q" + nl + num(w / h) + " 0 0 " + num(h / w) + " 0 0 cm" + nl + text.content + "Q" + nl;
  else
    c += text.content;
  std::vector<int> bbox{0, 0, truncated(w), truncated(h)}, matrix{1, 0, 0, 1, 0, 0};
  auto d = createXObject(doc, bbox, matrix, c.data(), c.size(), encrypted, objectNumber, generation);
  auto xo = std::make_shared<PdfDictionary>();
  xo->set("/n0", copyRef(*n0));
  xo->set("/n2", copyRef(*n2));
  auto res = std::make_shared<PdfDictionary>();
  res->set("/XObject", xo);
  // A signature without text lists no /Font entry unless the text layer supplies one.
  if (text.fonts)
    res->set("/Font", text.fonts);
  if (!appCtx->isVector)
    res->set("/ProcSet", procSet());
  d->set("/Resources", res);
  return d;
}

// The content is a single PDF comment, so this layer paints nothing. It still has to exist,
// because the second level draws /n0 by name.
std::shared_ptr<PdfDictionary> PdfSigner::createLayerN0AppearanceXObject(PdfDocument* doc, bool encrypted,
                                                                         int objectNumber, int generation)
{
  const std::string c = "% DSBlank" + PdfObject::EndOfLineMarker;
  std::vector<int> bbox{0, 0, 100, 100}, matrix{1, 0, 0, 1, 0, 0};
  auto d = createXObject(doc, bbox, matrix, c.data(), c.size(), encrypted, objectNumber, generation);
  auto res = std::make_shared<PdfDictionary>();
  if (!appCtx->isVector)
    res->set("/ProcSet", procSet());
  d->set("/Resources", res);
  return d;
}

std::shared_ptr<PdfDictionary> PdfSigner::createLayerN2AppearanceXObject(PdfDocument* doc, bool encrypted,
                                                                         int objectNumber, int generation)
{
  const double w = appCtx->width, h = appCtx->height;
  // The artwork goes into the document as an object of its own, and its number is reserved first
  // because its data is encrypted with it.
  auto img0 = doc->getNewIndirectReference();
  doc->addObject(holding(*img0, createImageAppearanceXObject(doc, encrypted, img0->objectNumber, img0->generation)),
                 false, 0);
  const std::string nl = PdfObject::EndOfLineMarker;
  if (!appCtx->isVector) {
    // PDF draws an image into a unit square, so this matrix stretches it over the whole rectangle,
    // without regard to the image's proportions.
    const std::string c = "q" + nl + num(w) + " 0 0 " + num(h) + " 0 0 cm" + nl + "/img0 Do" + nl + "Q" + nl;
    std::vector<int> bbox{0, 0, truncated(w), truncated(h)}, matrix{1, 0, 0, 1, 0, 0};
    auto d = createXObject(doc, bbox, matrix, c.data(), c.size(), encrypted, objectNumber, generation);
    auto xo = std::make_shared<PdfDictionary>();
    xo->set("/img0", copyRef(*img0));
    auto res = std::make_shared<PdfDictionary>();
    res->set("/XObject", xo);
    res->set("/ProcSet", procSet());
    d->set("/Resources", res);
    return d;
  }

  // The vector page scaled to fit without distortion and centred.
  const double iw = appCtx->imageWidth, ih = appCtx->imageHeight;
  // The smaller factor wins, so the page fits on both sides. Artwork of 100 by 50 in a 150 by 40
  // rectangle gives 1.5 and 0.8: s is 0.8, the page becomes 80 wide, and tx = (150 - 80) / 2 = 35
  // centres it.
  const double sx = w / iw, sy = h / ih;
  double s, tx, ty;
  if (sy > sx) {
    s = sx, tx = 0, ty = (h - ih * s) * 0.5;
  } else {
    s = sy, tx = (w - iw * s) * 0.5, ty = 0;
  }
  // The artwork is stored once, as img0; this layer only draws it, so the
  // vector content is neither copied nor inflated a second time.
  const std::string c = "q" + nl + "/a0 gs" + nl + "/img0 Do" + nl + "Q" + nl;
  // Built by hand instead of through createXObject, which takes an integer matrix and would cut a
  // scale like 0.8 to 0.
  std::string packed;
  compress(c.data(), c.size(), packed);
  const std::string data = encryptedData(doc, packed, encrypted, objectNumber, generation);
  auto d = std::make_shared<PdfDictionary>();
  d->set("/Type", name("/XObject"));
  d->set("/Subtype", name("/Form"));
  // The box is in the artwork's own units; /Matrix below brings it to the size of the rectangle.
  d->set("/BBox", std::make_shared<PdfArray>(std::vector<int>{0, 0, appCtx->imageWidth, appCtx->imageHeight}));
  d->set("/Matrix", std::make_shared<PdfArray>(std::vector<double>{s, 0, 0, s, tx, ty}));
  d->set("/FormType", std::make_shared<PdfInteger>(1));
  auto filter = std::make_shared<PdfArray>();
  filter->items.push_back(name("/FlateDecode"));
  d->set("/Filter", filter);
  d->set("/Length", std::make_shared<PdfInteger>(static_cast<int>(data.size())));
  d->stream = std::make_shared<PdfStream>(data.data(), data.size());
  d->set("/Name", name("/FRM"));
  // An isolated transparency group: the artwork is composed on its own first and then painted as
  // one picture, so blending inside it does not mix with the page.
  auto group = std::make_shared<PdfDictionary>();
  group->set("/Type", name("/Group"));
  group->set("/CS", name("/DeviceRGB"));
  group->set("/I", std::make_shared<PdfBoolean>(true));
  group->set("/S", name("/Transparency"));
  d->set("/Group", group);
  // The artwork form and the opaque state a0; the page's own resources
  // (fonts and the rest) belong to img0, which draws the content.
  auto res = std::make_shared<PdfDictionary>();
  auto gs = std::make_shared<PdfDictionary>();
  auto a0 = std::make_shared<PdfDictionary>();
  a0->set("/CA", std::make_shared<PdfInteger>(1));
  a0->set("/ca", std::make_shared<PdfInteger>(1));
  gs->set("/a0", a0);
  res->set("/ExtGState", gs);
  auto xo = std::make_shared<PdfDictionary>();
  xo->set("/img0", copyRef(*img0));
  res->set("/XObject", xo);
  res->set("/ProcSet", procSet());
  d->set("/Resources", res);
  return d;
}

// Builds img0, either the JPEG as an image or the vector page as a form. The JPEG bytes are stored
// as they are, since /DCTDecode reads them directly.
std::shared_ptr<PdfDictionary> PdfSigner::createImageAppearanceXObject(PdfDocument* doc, bool encrypted,
                                                                       int objectNumber, int generation)
{
  auto d = std::make_shared<PdfDictionary>();
  d->set("/Type", name("/XObject"));
  if (!appCtx->isVector) {
    const std::string jpeg = bytesOf(appCtx->imageData);
    JpegInfo info;
    // Checked again here because imageData can also be filled without the C function; the header's
    // values are needed in any case.
    if (!readJpegInfo(reinterpret_cast<const unsigned char*>(jpeg.data()), jpeg.size(), info))
      throw PdfFmtException(std::string(kAnalysis) + "Błędny format obrazu JPEG podpisu");
    // Indexed by the number of components. The null places 0 and 2 are out of reach, because
    // readJpegInfo accepts only 1, 3 and 4.
    static const char* const kSpaces[] = {nullptr, "/DeviceGray", nullptr, "/DeviceRGB", "/DeviceCMYK"};
    const std::string data = encryptedData(doc, jpeg, encrypted, objectNumber, generation);
    d->set("/Subtype", name("/Image"));
    d->set("/Filter", name("/DCTDecode"));
    d->set("/ColorSpace", name(kSpaces[info.components]));
    d->set("/BitsPerComponent", std::make_shared<PdfInteger>(8));
    // The frame header's size: readers decode the data by it.
    d->set("/Width", std::make_shared<PdfInteger>(info.width));
    d->set("/Height", std::make_shared<PdfInteger>(info.height));
    d->set("/Length", std::make_shared<PdfInteger>(static_cast<int>(data.size())));
    d->stream = std::make_shared<PdfStream>(data.data(), data.size());
    return d;
  }
  // The vector page as a form of its own size, deflated to match its filter.
  std::shared_ptr<const std::string> packed = appCtx->vectorPacked;
  // The packed copy is missing when packing failed as the artwork was set. Doing it again raises
  // the same problem as an exception, which then reaches the signing.
  if (!packed)
    packed = std::make_shared<const std::string>(packedVectorStream(*this));
  const std::string data = encryptedData(doc, *packed, encrypted, objectNumber, generation);
  d->set("/Subtype", name("/Form"));
  d->set("/FormType", std::make_shared<PdfInteger>(1));
  d->set("/BBox", std::make_shared<PdfArray>(std::vector<int>{0, 0, appCtx->imageWidth, appCtx->imageHeight}));
  d->set("/Filter", name("/FlateDecode"));
  auto group = std::make_shared<PdfDictionary>();
  group->set("/Type", name("/Group"));
  group->set("/CS", name("/DeviceRGB"));
  group->set("/I", std::make_shared<PdfBoolean>(true));
  group->set("/S", name("/Transparency"));
  d->set("/Group", group);
  // Must come before the next line, which reads fontResources. It also copies the artwork's fonts,
  // images and other resource objects into the target document.
  getFontDict(doc);
  // A clone, so that a later change to this dictionary cannot reach the copy kept in the signer.
  d->set("/Resources", std::shared_ptr<PdfObject>(fontResources->clone()));
  d->set("/Length", std::make_shared<PdfInteger>(static_cast<int>(data.size())));
  d->stream = std::make_shared<PdfStream>(data.data(), data.size());
  return d;
}

namespace {

// Refuses anything but /FlateDecode data that inflates, within the size the
// decoder allows, as the decoder would read it; the output is not kept.
void checkDeflated(const PdfObject& filter, const std::string& data)
{
  const PdfObject* n = &filter;
  if (filter.type == PDF_TYPE_ARRAY) {
    const auto& items = static_cast<const PdfArray&>(filter).items;
    // An array with no item or with several becomes null and is refused by the next test together
    // with any other filter.
    n = items.size() == 1 ? items.front().get() : nullptr;
  }
  if (n == nullptr || n->type != PDF_TYPE_NAME || static_cast<const PdfName*>(n)->value != "/FlateDecode")
    throw PdfFmtException();
  // zlib counts its input in an unsigned int, so longer data could not be passed on whole.
  if (data.empty() || data.size() > UINT_MAX)
    throw PdfFmtException("Cannot inflate stream");
  z_stream z{};
  if (inflateInit(&z) != Z_OK)
    throw PdfFmtException("Cannot inflate stream");
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  // One buffer is reused for each round: the bytes are counted and thrown away, so even a large
  // stream needs just 64 KB here.
  std::vector<unsigned char> chunk(65536);
  std::size_t total = 0;
  int rc = Z_OK;
  while (rc == Z_OK) {
    z.next_out = chunk.data();
    z.avail_out = static_cast<uInt>(chunk.size());
    rc = inflate(&z, Z_NO_FLUSH);
    const std::size_t produced = chunk.size() - z.avail_out;
    // No input left and no progress possible: the data was cut short. Setting Z_OK accepts what
    // has been inflated so far.
    if (rc == Z_BUF_ERROR && z.avail_in == 0)
      rc = Z_OK;  // input ended early, as the decoder accepts
    if (rc != Z_OK && rc != Z_STREAM_END)
      break;
    total += produced;
    // The limit is tested round by round, so a small stream that expands enormously is stopped
    // after at most one chunk too many. Z_MEM_ERROR then serves as the mark for "too large".
    if (total > kPdfMaxInflatedSize) {
      rc = Z_MEM_ERROR;
      break;
    }
    // The input is used up and the chunk is not full, so zlib has nothing more to give. A full
    // chunk may hide waiting output and calls for another round.
    if (rc == Z_OK && z.avail_in == 0 && produced < chunk.size())
      break;
  }
  // Released before the throws below, so that a refused stream does not leak zlib's state.
  inflateEnd(&z);
  if (rc == Z_MEM_ERROR)
    throw PdfFmtException("Inflated stream too large");
  if (rc != Z_OK && rc != Z_STREAM_END)
    throw PdfFmtException("Cannot inflate stream");
}

// The content stream of the vector page: decoded, or with `deflated` given,
// as stored (decrypted) when it is deflated, `*deflated` telling which.
std::string vectorContent(PdfSigner& signer, bool* deflated)
{
  PdfSigAppCtx* appCtx = signer.appCtx;
  PdfDocument& vdoc = *appCtx->vectorDoc;
  const auto& page = appCtx->vectorObjects.page;
  const std::string badContents = std::string(kAnalysis) + "Błąd pobrania obiektu /Contents ze słownika Page";
  if (!page)
    throw PdfFmtException(badContents);
  auto c = page->get("/Contents");
  std::shared_ptr<PdfDictionary> stream;
  int number = 0, generation = 0;
  bool packed = false;
  // /Contents has to be a reference to a single stream; a direct value or an array of streams
  // leaves `stream` empty and is refused below. The number and generation are kept because
  // decryption needs them.
  if (c && c->type == PDF_TYPE_INDIRECT_REFERENCE) {
    const auto& ref = static_cast<PdfIndirectReference&>(*c);
    auto o = PdfSigner::getPdfObject(vdoc, ref.objectNumber, &packed);
    if (o && o->type == PDF_TYPE_INDIRECT_OBJECT)
      stream = std::dynamic_pointer_cast<PdfDictionary>(static_cast<PdfIndirectObject&>(*o).object);
    number = ref.objectNumber;
    generation = ref.generation;
  }
  if (!stream || !stream->stream)
    throw PdfFmtException(badContents);
  auto len = stream->get("/Length");
  // -1 means "no usable length found", which keeps an empty stream with /Length 0 valid.
  int length = -1;
  if (len && len->type == PDF_TYPE_INTEGER) {
    length = static_cast<PdfInteger&>(*len).value;
  } else if (len && len->type == PDF_TYPE_INDIRECT_REFERENCE) {
    auto o = vdoc.resolve(len);
    if (o && o->type == PDF_TYPE_INTEGER)
      length = static_cast<PdfInteger&>(*o).value;
  }
  if (length < 0)
    throw PdfFmtException(std::string(kAnalysis) + "Błąd pobrania obiektu /Length streama");
  std::string out;
  PdfObject* filter = stream->get("/Filter").get();
  if (deflated != nullptr) {
    // Deflated data is taken as stored (decrypted), checked by inflating it
    // once: deflating the content again would cost far more than signing.
    *deflated = filter != nullptr && !stream->get("/DecodeParms");
    // A null filter makes getPdfStreamData stop after decryption, so `out` holds the deflated
    // bytes. They are returned only after checkDeflated has inflated them once without error.
    if (*deflated) {
      PdfSigner::getPdfStreamData(stream->stream.get(), length, nullptr, out, pdfsign::encrypted(&vdoc) && !packed,
                                  number, generation, vdoc);
      checkDeflated(*filter, out);
      return out;
    }
  }
  PdfSigner::getPdfStreamData(stream->stream.get(), length, filter, out, pdfsign::encrypted(&vdoc) && !packed,
                              number, generation, vdoc);
  return out;
}

// The vector page's content as the data of a new /FlateDecode stream.
std::string packedVectorStream(PdfSigner& signer)
{
  // Either way the result is deflated: stored data is taken over when vectorContent reports it as
  // such, and decoded content is compressed here.
  bool deflated = false;
  std::string content = vectorContent(signer, &deflated);
  if (deflated)
    return content;
  std::string packed;
  compress(content, packed);
  return packed;
}

}  // namespace

// Gives the content fully decoded, since a null flag turns off the shortcut for deflated data.
std::string PdfSigner::createVectorStream(PdfDocument* doc)
{
  (void)doc;
  return vectorContent(*this, nullptr);
}

// Fills fontResources with a copy of the artwork page's resources and adds the objects they reach
// to `doc`. The result is kept for the signer's lifetime, so its references are valid only in the
// document of the first call.
void PdfSigner::getFontDict(PdfDocument* doc)
{
  if (fontResources)
    return;  // one copy serves n2 and img0
  PdfDocument& vdoc = *appCtx->vectorDoc;
  const auto& page = appCtx->vectorObjects.page;
  std::shared_ptr<PdfDictionary> resources;
  auto r = page ? page->get("/Resources") : nullptr;
  if (r && r->type == PDF_TYPE_INDIRECT_REFERENCE) {
    auto o = getPdfObject(vdoc, static_cast<PdfIndirectReference&>(*r).objectNumber);
    if (o && o->type == PDF_TYPE_INDIRECT_OBJECT)
      o = static_cast<PdfIndirectObject&>(*o).object;
    if (!o || o->type != PDF_TYPE_DICTIONARY)
      throw PdfFmtException(std::string(kAnalysis) + "Błąd pobrania obiektu /Kids ze słownika Pages");
    resources = std::static_pointer_cast<PdfDictionary>(o);
  } else if (r && r->type == PDF_TYPE_DICTIONARY) {
    resources = std::static_pointer_cast<PdfDictionary>(r);
  }
  auto copy = std::make_shared<PdfDictionary>();
  if (resources) {
    // Strings given directly in the resources (rare) are re-keyed with the
    // objects they reach; the graph itself is copied object by object.
    for (const char* key : {"/Font", "/XObject", "/ExtGState", "/ColorSpace", "/Pattern", "/Shading"}) {
      auto v = resources->get(key);
      if (!v)
        continue;
      // A category given by reference is replaced by the dictionary it names, so the copy holds it
      // directly. One that does not lead to a dictionary is skipped, not refused.
      if (v->type == PDF_TYPE_INDIRECT_REFERENCE) {
        auto o = vdoc.resolve(v);
        if (!o || o->type != PDF_TYPE_DICTIONARY)
          continue;
        v = o;
      }
      if (v->type != PDF_TYPE_DICTIONARY)
        continue;
      // goThrough rewrites references in place, so it has to work on a clone; otherwise the parsed
      // artwork would point to numbers of the target document and fail at the next signing.
      std::shared_ptr<PdfObject> sub(v->clone());
      copy->set(key, sub);
    }
    // All categories go through one call, so an object used by two of them, such as a colour
    // space, is copied once.
    goThrough(doc, &vdoc, copy, resources, nullptr);
  }
  // Set last: if copying throws, fontResources stays empty and no half-finished copy is taken for
  // a complete one.
  fontResources = copy;
}
