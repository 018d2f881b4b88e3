// Build-time renderer of the desktop programs' generated files:
//   render png IN.svg OUT.png    the picture at the SVG's own width and height
//   render pdf IN.html OUT.pdf   an A4 document of the HTML text (the user guide)
// Exit codes: 0 done, 1 a file that cannot be read or written, 2 usage.
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTextDocument>

#include <cstdio>
#include <cstring>

namespace {

int fail(const char* what, const QString& path)
{
  std::fprintf(stderr, "render: %s: %s\n", what, QFile::encodeName(path).constData());
  return 1;
}

int renderPng(const QString& in, const QString& out)
{
  QSvgRenderer svg(in);
  if (!svg.isValid() || svg.defaultSize().isEmpty())
    return fail("not a picture with a size", in);
  QImage image(svg.defaultSize(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  svg.render(&painter);
  painter.end();
  if (!image.save(out, "PNG"))
    return fail("cannot write", out);
  return 0;
}

int renderPdf(const QString& in, const QString& out)
{
  QFile source(in);
  if (!source.open(QIODevice::ReadOnly))
    return fail("cannot read", in);
  QTextDocument document;
  document.setDefaultFont(QFont(QStringLiteral("DejaVu Sans"), 10));
  document.setHtml(QString::fromUtf8(source.readAll()));
  QPdfWriter writer(out);
  writer.setPageSize(QPageSize(QPageSize::A4));
  writer.setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter);
  writer.setResolution(300);
  writer.setTitle(document.metaInformation(QTextDocument::DocumentTitle));
  writer.setCreator(QStringLiteral("MORVELAN Signature"));
  document.print(&writer);
  if (QFile(out).size() <= 0)
    return fail("cannot write", out);
  return 0;
}

}  // namespace

int main(int argc, char** argv)
{
  if (argc != 4 || (std::strcmp(argv[1], "png") != 0 && std::strcmp(argv[1], "pdf") != 0)) {
    std::fprintf(stderr, "usage: render png IN.svg OUT.png | render pdf IN.html OUT.pdf\n");
    return 2;
  }
  // A build has no display; the offscreen platform still has the system's
  // fonts for the guide's text.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // The platform wants a runtime folder of the user's; a build may have none.
  QTemporaryDir runtime;
  if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") && runtime.isValid())
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
  int qtArgc = 1;
  QGuiApplication app(qtArgc, argv);
  const QString in = QFile::decodeName(argv[2]);
  const QString out = QFile::decodeName(argv[3]);
  return std::strcmp(argv[1], "png") == 0 ? renderPng(in, out) : renderPdf(in, out);
}
