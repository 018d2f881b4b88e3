#pragma once
// The fixture of the visible signature's road through the signing dialog:
// the signing dialog's engine and key-file profile, PDFs written by the test
// (pages of chosen sizes and rotations, each with two black registration
// marks at known places and a light frame, white elsewhere), and the peers'
// views of a signed file: pdfsig's verdict with the test CA trusted in an NSS
// database, qpdf's check and the signature widgets' rectangles read from
// `qpdf --json`, and pdftoppm's picture of a page.
//
// The marks let a test measure the page picture as the placement dialog
// shows it, whatever its zoom, centring or scroll position: a point of the
// view becomes a fraction of the displayed page through the marks' centres,
// and a fraction of the displayed page becomes a point of PDF user space
// through the page's /Rotate.
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPointF>
#include <QRectF>
#include <QStyle>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "dialog_sign_fixture.h"
#include "libut/SystemRoot.h"
#include "suite_pdf.h"

namespace placemente2e {

// Where the placement dialog runs the page renderer from.
inline const std::string kPdfToPngFile = suiteSystemPath("/opt/morvelan_signer/data/pdftopng/pdftopng");
inline const char* const kPdfToPng = kPdfToPngFile.c_str();

// One page: MediaBox [0 0 width height] and its /Rotate (0, 90, 180, 270).
struct TestPage {
  double width;
  double height;
  int rotate;
};

// The three pages of the test document: A4 portrait, A4 portrait turned by
// /Rotate 90 (shown landscape), and A4 landscape by its MediaBox.
inline const std::vector<TestPage>& threePages()
{
  static const std::vector<TestPage> pages{{595, 842, 0}, {595, 842, 90}, {842, 595, 0}};
  return pages;
}

// The marks' centres as fractions of the displayed page (from its left and
// top edges), and their diagonal in points.
inline const QPointF kMarkA(0.25, 0.30);
inline const QPointF kMarkB(0.75, 0.70);
constexpr double kMarkSide = 14;

// A point of the displayed page (fractions from the left and top edges of the
// page as a viewer shows it) in PDF user space. /Rotate turns the page
// clockwise for display.
inline QPointF displayToUser(const TestPage& p, QPointF f)
{
  switch (((p.rotate % 360) + 360) % 360) {
    case 90:
      return {f.y() * p.width, f.x() * p.height};
    case 180:
      return {(1 - f.x()) * p.width, f.y() * p.height};
    case 270:
      return {(1 - f.y()) * p.width, (1 - f.x()) * p.height};
    default:
      return {f.x() * p.width, (1 - f.y()) * p.height};
  }
}

// The inverse: a point of user space as fractions of the displayed page.
inline QPointF userToDisplay(const TestPage& p, QPointF u)
{
  switch (((p.rotate % 360) + 360) % 360) {
    case 90:
      return {u.y() / p.height, u.x() / p.width};
    case 180:
      return {1 - u.x() / p.width, u.y() / p.height};
    case 270:
      return {1 - u.y() / p.height, 1 - u.x() / p.width};
    default:
      return {u.x() / p.width, 1 - u.y() / p.height};
  }
}

// The user-space rectangle (x1, y1, x2, y2 as QRectF's corners) of a region
// of the displayed page given by two opposite corners in fractions.
inline QRectF displayRectToUser(const TestPage& p, QPointF a, QPointF b)
{
  const QPointF u = displayToUser(p, a), v = displayToUser(p, b);
  return QRectF(QPointF(std::min(u.x(), v.x()), std::min(u.y(), v.y())),
                QPointF(std::max(u.x(), v.x()), std::max(u.y(), v.y())));
}

// A PDF of `pages` with a classic cross-reference table. Each page draws a
// light gray frame 20 pt inside its edges and the two black marks (diamonds); nothing
// else, so that a signature's appearance is the only dark thing between the
// marks.
inline std::string makePdf(const std::vector<TestPage>& pages)
{
  std::vector<std::string> objects;
  const int n = static_cast<int>(pages.size());
  // 1 catalogue, 2 page tree, then per page its page object and content.
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (int i = 0; i < n; ++i)
    kids += std::to_string(3 + 2 * i) + " 0 R ";
  objects.push_back("<< /Type /Pages /Count " + std::to_string(n) + " /Kids [ " + kids + "] >>");
  for (int i = 0; i < n; ++i) {
    const TestPage& p = pages[static_cast<std::size_t>(i)];
    std::ostringstream content;
    content << "q 0.8 G 2 w 20 20 " << p.width - 40 << ' ' << p.height - 40 << " re S Q\n";
    for (const QPointF& m : {kMarkA, kMarkB}) {
      const QPointF c = displayToUser(p, m);
      // A diamond: renderers snap the edges of upright rectangles to whole
      // pixels, but smooth slanted ones, whose weighted centre then is finer
      // than a pixel.
      const double r = kMarkSide / 2;
      content << "0 g " << c.x() - r << ' ' << c.y() << " m " << c.x() << ' ' << c.y() - r << " l " << c.x() + r
              << ' ' << c.y() << " l " << c.x() << ' ' << c.y() + r << " l h f\n";
    }
    const std::string stream = content.str();
    std::ostringstream page;
    page << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " << p.width << ' ' << p.height << "]";
    if (p.rotate != 0)
      page << " /Rotate " << p.rotate;
    page << " /Resources << >> /Contents " << 4 + 2 * i << " 0 R >>";
    objects.push_back(page.str());
    objects.push_back("<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream + "endstream");
  }
  return suitetest::pdfFromObjects(objects, "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
}

// A signature field's widget as qpdf reads it: the 1-based page whose
// /Annots hold it (0 when no page does) and its /Rect.
struct SigWidget {
  int page = 0;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  bool empty() const { return x2 - x1 <= 0 || y2 - y1 <= 0; }
};

// The script that lists them from `qpdf --json` (JSON version 2) on stdin:
// one line "page x1 y1 x2 y2" per widget whose field (itself or a parent) is
// of type /Sig, the /Rect normalised.
inline const char* const kWidgetScript =
    "import json, sys\n"
    "d = json.load(sys.stdin)\n"
    "objs = d['qpdf'][1]\n"
    "def get(v):\n"
    "  for _ in range(32):\n"
    "    if not (isinstance(v, str) and v.endswith(' R')):\n"
    "      return v\n"
    "    v = objs.get('obj:' + v, {}).get('value')\n"
    "  return None\n"
    "def is_sig(w):\n"
    "  for _ in range(32):\n"
    "    if not isinstance(w, dict):\n"
    "      return False\n"
    "    if '/FT' in w:\n"
    "      return get(w['/FT']) == '/Sig'\n"
    "    w = get(w.get('/Parent'))\n"
    "  return False\n"
    "on_page = {}\n"
    "for i, p in enumerate(d['pages'], 1):\n"
    "  for a in get(get(p['object']).get('/Annots', [])) or []:\n"
    "    on_page.setdefault(a, i)\n"
    "for key, o in objs.items():\n"
    "  w = o.get('value') if isinstance(o, dict) else None\n"
    "  if not (key.startswith('obj:') and isinstance(w, dict) and '/Rect' in w and is_sig(w)):\n"
    "    continue\n"
    "  if get(w.get('/Subtype', '/Widget')) != '/Widget':\n"
    "    continue\n"
    "  r = [float(get(x)) for x in get(w['/Rect'])]\n"
    "  print(on_page.get(key[4:], 0), min(r[0], r[2]), min(r[1], r[3]), max(r[0], r[2]), max(r[1], r[3]))\n";

// The share of pixels of `image` inside `r` (image pixels) that are not
// white.
inline double inkShare(const QImage& image, const QRect& r)
{
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  const QRect in = r.intersected(rgb.rect());
  if (in.isEmpty())
    return 0;
  long ink = 0;
  for (int y = in.top(); y <= in.bottom(); ++y)
    for (int x = in.left(); x <= in.right(); ++x) {
      const QRgb c = rgb.pixel(x, y);
      if (qRed(c) < 240 || qGreen(c) < 240 || qBlue(c) < 240)
        ++ink;
    }
  return static_cast<double>(ink) / (static_cast<double>(in.width()) * in.height());
}

// The user-space rectangle `u` of page `p` in the pixels of a picture of
// the displayed page of `size`, shrunk by `inset` pixels on every side.
inline QRect pictureRect(const TestPage& p, const QRectF& u, QSize size, int inset)
{
  const QPointF a = userToDisplay(p, u.topLeft()), b = userToDisplay(p, u.bottomRight());
  const double l = std::min(a.x(), b.x()) * size.width(), r = std::max(a.x(), b.x()) * size.width();
  const double t = std::min(a.y(), b.y()) * size.height(), btm = std::max(a.y(), b.y()) * size.height();
  return QRect(QPoint(static_cast<int>(std::ceil(l)) + inset, static_cast<int>(std::ceil(t)) + inset),
               QPoint(static_cast<int>(std::floor(r)) - 1 - inset, static_cast<int>(std::floor(btm)) - 1 - inset));
}

// The peers' views of signed files, over a fixture of the signing tests
// (its test folder, `sh`, `file` and the PKI's CA).
template <class Base>
class PeerViews : public Base {
protected:
  // The peers this needs; then an NSS database "nss" in the test's folder
  // that trusts the test CA.
  void needPeers()
  {
    SUITE_NEED_PROGRAM("qpdf", "qpdf");
    SUITE_NEED_PROGRAM("pdfsig", "poppler-utils");
    SUITE_NEED_PROGRAM("pdftoppm", "poppler-utils");
    SUITE_NEED_PROGRAM("pdftotext", "poppler-utils");
    SUITE_NEED_PROGRAM("certutil", "libnss3-tools");
    SUITE_NEED_PROGRAM("python3", "python3");
    std::string log;
    ASSERT_TRUE(this->sh("rm -rf nss && mkdir nss && certutil -N -d sql:nss --empty-password && "
                         "certutil -A -d sql:nss -n ca -t CT,C,C -i " + this->ca(),
                         &log))
        << log;
  }

  // The test document in the test's folder under `name`; qpdf finds it clean.
  QString makePdfFile(const std::string& name, const std::vector<TestPage>& pages = threePages())
  {
    const QString path = QString::fromStdString(this->file(name));
    QDir().mkpath(QFileInfo(path).absolutePath());
    suitetest::writeFile(path.toStdString(), makePdf(pages));
    std::string log;
    EXPECT_TRUE(this->sh("qpdf --check '" + path.toStdString() + "' 2>&1", &log)) << log;
    return path;
  }

  // Empty when pdfsig finds exactly one signature in `path`, valid, over the
  // whole file, by a certificate it trusts through the test CA; else its
  // output.
  std::string pdfsigVerdict(const QString& path) const
  {
    std::string log;
    this->sh("pdfsig -nssdir sql:nss '" + path.toStdString() + "' 2>&1", &log);
    for (const char* want : {"Signature #1:", "Signature Validation: Signature is Valid.",
                             "Certificate Validation: Certificate is Trusted.", "Total document signed"})
      if (log.find(want) == std::string::npos)
        return std::string("no \"") + want + "\" in:\n" + log;
    if (log.find("Signature #2:") != std::string::npos)
      return "more than one signature:\n" + log;
    return std::string();
  }

  // The signer's common name as pdfsig reports it ("" when it names none).
  std::string signerName(const QString& path) const
  {
    std::string log;
    this->sh("pdfsig -nssdir sql:nss '" + path.toStdString() + "' 2>&1", &log);
    const std::string key = "Signer Certificate Common Name: ";
    const std::size_t at = log.find(key);
    if (at == std::string::npos)
      return std::string();
    const std::size_t from = at + key.size();
    return log.substr(from, log.find('\n', from) - from);
  }

  // The text pdftotext reads from page `page` of `path`.
  std::string pageText(const QString& path, int page) const
  {
    std::string log;
    const std::string p = std::to_string(page);
    if (!this->sh("pdftotext -f " + p + " -l " + p + " '" + path.toStdString() + "' page.txt 2>&1", &log)) {
      ADD_FAILURE() << "pdftotext: " << log;
      return std::string();
    }
    return suitetest::readFile<std::string>(this->file("page.txt"));
  }

  // Empty when `qpdf --check` passes, else its output.
  std::string qpdfCheck(const QString& path) const
  {
    std::string log;
    return this->sh("qpdf --check '" + path.toStdString() + "' 2>&1", &log) ? std::string() : log;
  }

  // The signature widgets of `path`; a failure is added when qpdf or the
  // script fails.
  std::vector<SigWidget> sigWidgets(const QString& path) const
  {
    suitetest::writeFile(this->file("widgets.py"), std::string(kWidgetScript));
    std::string log;
    std::vector<SigWidget> out;
    if (!this->sh("qpdf --json=2 '" + path.toStdString() + "' | /usr/bin/python3 widgets.py", &log)) {
      ADD_FAILURE() << "qpdf --json: " << log;
      return out;
    }
    std::istringstream lines(log);
    SigWidget w;
    while (lines >> w.page >> w.x1 >> w.y1 >> w.x2 >> w.y2)
      out.push_back(w);
    return out;
  }

  // The checks of a document signed visibly on `page` (1-based) of the
  // three-page test document: pdfsig and qpdf accept it, its one signature
  // widget sits on that page at `expected` (user space, within 1 pt), and at
  // 72 dpi, where a picture pixel is a point, the widget's rectangle has ink
  // on the signed page and none on the unsigned one. The signed page's
  // picture is saved as `picture` when given.
  void expectVisible(const QString& signedPdf, const QString& unsignedPdf, int page, const QRectF& expected,
                     const QString& picture = QString())
  {
    EXPECT_EQ("", this->pdfsigVerdict(signedPdf));
    EXPECT_EQ("", this->qpdfCheck(signedPdf));
    const std::vector<SigWidget> widgets = this->sigWidgets(signedPdf);
    ASSERT_EQ(1u, widgets.size());
    const SigWidget& w = widgets.front();
    EXPECT_EQ(page, w.page);
    const double tolerance = 1.0;
    EXPECT_NEAR(expected.left(), w.x1, tolerance);
    EXPECT_NEAR(expected.top(), w.y1, tolerance);
    EXPECT_NEAR(expected.right(), w.x2, tolerance);
    EXPECT_NEAR(expected.bottom(), w.y2, tolerance);
    // The appearance carries the signer's name as text: the name pdfsig
    // reports for the signature is on the signed page for pdftotext.
    const std::string signer = this->signerName(signedPdf);
    EXPECT_FALSE(signer.empty()) << "pdfsig names no signer";
    const std::string text = signer.empty() ? std::string() : this->pageText(signedPdf, page);
    if (!signer.empty())
      EXPECT_NE(std::string::npos, text.find(signer)) << signer << " is not in the signed page's text:\n" << text;

    const TestPage& testPage = threePages()[static_cast<std::size_t>(page - 1)];
    const QRectF rect(QPointF(w.x1, w.y1), QPointF(w.x2, w.y2));
    const QImage before = this->renderPage(unsignedPdf, page, 72, "before");
    const QImage after = this->renderPage(signedPdf, page, 72, "after");
    ASSERT_FALSE(before.isNull() || after.isNull());
    ASSERT_EQ(before.size(), after.size());
    const QRect inside = pictureRect(testPage, rect, after.size(), 2);
    ASSERT_FALSE(inside.isEmpty()) << "the widget is too small to look into";
    EXPECT_EQ(0.0, inkShare(before, inside)) << "the test page is not white where the band went";
    EXPECT_GT(inkShare(after, inside), 0.01) << "the signature's rectangle is white on the signed page";
    if (!picture.isEmpty())
      after.save(picture, "PNG");
  }

  // Page `page` of `path` as pdftoppm renders it at `dpi` (null on failure).
  QImage renderPage(const QString& path, int page, int dpi, const std::string& stem) const
  {
    std::string log;
    const std::string p = std::to_string(page);
    if (!this->sh("pdftoppm -png -singlefile -r " + std::to_string(dpi) + " -f " + p + " -l " + p + " '" +
                      path.toStdString() + "' " + stem + " 2>&1",
                  &log)) {
      ADD_FAILURE() << "pdftoppm: " << log;
      return QImage();
    }
    return QImage(QString::fromStdString(this->file(stem + ".png")));
  }
};

class PlacementE2EFixture : public PeerViews<dsigntest::DialogSignFixture> {
protected:
  void SetUp() override
  {
    dsigntest::DialogSignFixture::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    needPeers();
    if (HasFatalFailure() || IsSkipped())
      return;
    // Installed by the tests' fixture from the build tree (over pdftoppm).
    SUITE_NEED(suitetest::haveProgram(kPdfToPng), std::string("no page renderer ") + kPdfToPng, "poppler-utils");
  }
};

// The page picture as the view shows it, measured through the two marks: a
// point of the view (continuous coordinates, a pixel i covering [i, i + 1))
// becomes a fraction of the displayed page.
struct ViewMeasure {
  bool ok = false;
  std::string why;
  QPointF a, b;  // the marks' centres in the view

  QPointF fraction(QPointF viewPoint) const
  {
    return {kMarkA.x() + (viewPoint.x() - a.x()) * (kMarkB.x() - kMarkA.x()) / (b.x() - a.x()),
            kMarkA.y() + (viewPoint.y() - a.y()) * (kMarkB.y() - kMarkA.y()) / (b.y() - a.y())};
  }
  // The inverse: the view point of a fraction of the displayed page.
  QPointF viewPoint(QPointF f) const
  {
    return {a.x() + (f.x() - kMarkA.x()) * (b.x() - a.x()) / (kMarkB.x() - kMarkA.x()),
            a.y() + (f.y() - kMarkA.y()) * (b.y() - a.y()) / (kMarkB.y() - kMarkA.y())};
  }
};

// Finds the marks in a picture of the view: the dark pixels, split at the
// middle of their bounding box into the upper-left and the lower-right mark.
inline ViewMeasure measureView(const QImage& picture)
{
  ViewMeasure m;
  const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
  std::vector<QPoint> dark;
  for (int y = 0; y < rgb.height(); ++y)
    for (int x = 0; x < rgb.width(); ++x) {
      const QRgb c = rgb.pixel(x, y);
      if (qRed(c) < 70 && qGreen(c) < 70 && qBlue(c) < 70)
        dark.emplace_back(x, y);
    }
  if (dark.size() < 8) {
    m.why = "no marks in the view's picture";
    return m;
  }
  QRect box(dark.front(), QSize(1, 1));
  for (const QPoint& p : dark)
    box |= QRect(p, QSize(1, 1));
  const double midX = box.left() + box.width() / 2.0;
  // Each mark's box of dark pixels, widened by the anti-aliased edge; its
  // centre is the ink-weighted mean, finer than a pixel.
  QRect marks[2];
  for (const QPoint& p : dark) {
    QRect& r = marks[p.x() + 0.5 < midX ? 0 : 1];
    r = r.isNull() ? QRect(p, QSize(1, 1)) : (r | QRect(p, QSize(1, 1)));
  }
  QPointF centres[2];
  for (int side = 0; side < 2; ++side) {
    if (marks[side].isNull() || marks[side].width() * marks[side].height() < 4) {
      m.why = "only one mark in the view's picture";
      return m;
    }
    const QRect r = marks[side].adjusted(-2, -2, 2, 2).intersected(rgb.rect());
    double sx = 0, sy = 0, sw = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x) {
        const double ink = 255 - qGray(rgb.pixel(x, y));
        sx += ink * (x + 0.5);
        sy += ink * (y + 0.5);
        sw += ink;
      }
    centres[side] = QPointF(sx / sw, sy / sw);
  }
  m.a = centres[0];
  m.b = centres[1];
  if (!(m.b.x() - m.a.x() > 10) || !(m.b.y() - m.a.y() > 10)) {
    m.why = "the marks are not where the page puts them";
    return m;
  }
  m.ok = true;
  return m;
}

}  // namespace placemente2e
