// The SVG of the visible signature's text block: whatever the four lines, it
// is well-formed XML, the renderer takes it, and its four text elements carry
// the lines unchanged (characters XML cannot hold at all as U+FFFD).
#include <QByteArray>
#include <QGuiApplication>
#include <QString>
#include <QStringList>
#include <QSvgRenderer>
#include <QXmlStreamReader>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/MrvGuiCtx.h"
#include "tools/fuzz/roundtrip.h"

namespace {

// Font metrics need the application object: one for the whole run, on the
// display the test wrapper gives, or off screen when fuzzing without one.
// On a display it is deleted at exit before the statics Qt made while
// building it, so that its fonts are given back. The off-screen platform
// does not free its screens when the application goes (Qt's own objects,
// unreachable afterwards): there the application stays, reachable, until
// the process ends.
QGuiApplication* application = nullptr;

void deleteApplication()
{
  if (application == nullptr || QGuiApplication::platformName() == QLatin1String("offscreen"))
    return;
  delete application;
  application = nullptr;
}

void ensureApplication()
{
  static int argc = 1;
  static char name[] = "svgtext";
  static char* argv[] = {name, nullptr};
  if (QGuiApplication::instance() != nullptr)
    return;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  application = new QGuiApplication(argc, argv);
  std::atexit(deleteApplication);
}

// What a line reads back as: controls other than tab, line feed and carriage
// return, unpaired surrogates, U+FFFE and U+FFFF become U+FFFD.
QString expectedContent(const QString& line)
{
  QString out;
  for (int i = 0; i < line.size(); ++i) {
    const QChar c = line.at(i);
    if (c.isHighSurrogate() && i + 1 < line.size() && line.at(i + 1).isLowSurrogate()) {
      out += c;
      out += line.at(++i);
      continue;
    }
    const ushort u = c.unicode();
    const bool allowed = u == '\t' || u == '\n' || u == '\r' || (u >= 0x20 && !c.isSurrogate() && u < 0xFFFE);
    out += allowed ? c : QChar(0xFFFD);
  }
  return out;
}

}  // namespace

// Measuring characters that the first font lacks (U+FFFD, CJK, emoji) makes
// Qt ask fontconfig for fallback fonts, whose answers the library keeps
// unreferenced for the rest of the process: not this code's leak.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size > 4096)
    return 0;
  ensureApplication();
  // Lines 1 to 3 end at the first three line feeds; line 4 is the rest.
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size));
  QStringList lines;
  int from = 0;
  for (int i = 0; i < 3; ++i) {
    const int end = text.indexOf('\n', from);
    lines << (end < 0 ? text.mid(from) : text.mid(from, end - from));
    from = end < 0 ? text.size() : end + 1;
  }
  lines << text.mid(from);

  const QString svg = MrvGuiCtx::svgTextFromLines(lines[0], lines[1], lines[2], lines[3]);
  QXmlStreamReader reader(svg);
  QStringList contents;
  int elements = 0;
  while (!reader.atEnd()) {
    reader.readNext();
    if (!reader.isStartElement())
      continue;
    ++elements;
    if (elements == 1) {
      FUZZ_CHECK(reader.name() == QLatin1String("svg"));
      FUZZ_CHECK(reader.attributes().value(QLatin1String("viewBox")) == QLatin1String("0 0 100 32"));
    } else {
      FUZZ_CHECK(reader.name() == QLatin1String("text"));
      contents << reader.readElementText();
    }
  }
  FUZZ_CHECK(!reader.hasError());
  FUZZ_CHECK(elements == 5 && contents.size() == 4);
  for (int i = 0; i < 4; ++i)
    FUZZ_CHECK(contents[i] == expectedContent(lines[i]));

  QSvgRenderer renderer;
  FUZZ_CHECK(MrvGuiCtx::createSVGFromText(lines[0], lines[1], lines[2], lines[3], &renderer));
  return 0;
}
