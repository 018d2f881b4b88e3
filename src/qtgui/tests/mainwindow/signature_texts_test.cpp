// The display names of signed-file formats, signature forms and packagings,
// and the text of a signature's signed attributes, as the signature
// information view shows them.
#include <QList>
#include <QPair>
#include <QString>

#include "gui_support.h"
#include "mainwindow/MVGuiUtils.h"

namespace {

struct FormatCase {
  int format;
  const char* text;  // null: no name
};

// Every detected format with a name, and the values around them that have
// none (the unknown format, the gap at 3, one past the last); a text left
// from an earlier call never survives.
TEST(SignatureTexts, FileFormats)
{
  const FormatCase cases[] = {
      {-1, nullptr}, {0, "CAdES, S/MIME"}, {1, "CAdES, CMS"}, {2, "CAdES, CMS"}, {3, nullptr},
      {4, "XAdES"},  {5, "MORVELAN 3.0"},  {6, "PAdES"},      {7, "ASiC"},      {8, nullptr},
  };
  for (const FormatCase& c : cases) {
    QString text = QStringLiteral("stale");
    const bool named = MVGuiUtils::getSignatureFileFormatText(static_cast<SignatureFileFormat>(c.format), text);
    EXPECT_EQ(c.text != nullptr, named) << c.format;
    EXPECT_EQ(c.text != nullptr ? QString::fromUtf8(c.text) : QString(), text) << c.format;
  }
}

// The forms from BES to the archive form, each its short name and its
// description; the forms below BES (plain CMS or XML signatures) and beyond
// the archive form have no name.
TEST(SignatureTexts, Forms)
{
  const FormatCase cases[] = {
      {0, ""},
      {3, ""},
      {4, "BES (basic)"},
      {5, "T (timestamped)"},
      {6, "C (complete)"},
      {7, "X Type 1 (extended)"},
      {8, "X Type 2 (extended)"},
      {9, "X-L (long)"},
      {10, "X-L Type 1 (long)"},
      {11, "X-L Type 2 (long)"},
      {12, "A (archive)"},
      {13, ""},
      {-5, ""},
  };
  for (const FormatCase& c : cases) {
    QString text = QStringLiteral("stale");
    const SignatureForm form = c.format;
    MVGuiUtils::getSignatureFormText(form, text);
    EXPECT_EQ(QString::fromUtf8(c.text), text) << c.format;
  }
}

TEST(SignatureTexts, Packagings)
{
  const FormatCase cases[] = {
      {0, nullptr}, {1, "podpis otaczający"}, {2, "podpis odłączony"}, {3, "podpis otoczony"}, {4, nullptr},
  };
  for (const FormatCase& c : cases) {
    QString text = QStringLiteral("stale");
    const bool named = MVGuiUtils::getSignatureTypeText(static_cast<SgnTypeGui>(c.format), text);
    EXPECT_EQ(c.text != nullptr, named) << c.format;
    EXPECT_EQ(c.text != nullptr ? QString::fromUtf8(c.text) : QString(), text) << c.format;
  }
}

// Each pair becomes the trimmed name, a line break, a tab and the trimmed
// value with a line break, appended to what the text already holds; blanks
// inside a name or value stay, an empty value still gets its line.
TEST(SignatureTexts, SignedAttributesLabel)
{
  const QList<QPair<QString, QString>> pairs = {
      {QStringLiteral("  Typ zawartości (Content type) "), QStringLiteral("\t1.2.840.113549.1.7.1\n")},
      {QStringLiteral("Deklarowany czas złożenia podpisu (Signing time)"), QStringLiteral(" 2024-03-01 12:00:00 UTC")},
      {QStringLiteral("Content hint"), QString()},
  };
  QString text = QStringLiteral("head\n");
  MVGuiUtils::buildLabelSignedAttributes(pairs, text);
  EXPECT_EQ(QStringLiteral("head\n"
                           "Typ zawartości (Content type)\n\t1.2.840.113549.1.7.1\n"
                           "Deklarowany czas złożenia podpisu (Signing time)\n\t2024-03-01 12:00:00 UTC\n"
                           "Content hint\n\t\n"),
            text);

  QString untouched = QStringLiteral("kept");
  MVGuiUtils::buildLabelSignedAttributes({}, untouched);
  EXPECT_EQ(QStringLiteral("kept"), untouched);
}

}  // namespace
