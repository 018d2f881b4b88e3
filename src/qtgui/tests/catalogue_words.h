#pragma once
// The words of one language only, read from the English catalogue: Polish
// words are those of its source side that no English translation uses, and
// English words those of its translations that no Polish source uses. A
// window or a report in one language must hold no word of the other. The
// texts a window shows are gathered from its widgets (titles, labels,
// buttons, group boxes, tabs, the message boxes it raised).
#include <QAbstractButton>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QTabWidget>
#include <QTextDocument>
#include <QWidget>
#include <QXmlStreamReader>

namespace guitest {

struct CatalogueWords {
  QSet<QString> polish;
  QSet<QString> english;
  QString error;
};

// Words of four letters or more, in lower case, of a text that may be markup.
inline QStringList wordsOf(const QString& text)
{
  QString plain = text;
  if (Qt::mightBeRichText(plain)) {
    QTextDocument doc;
    doc.setHtml(plain);
    plain = doc.toPlainText();
  }
  // An address is no text of a language.
  static const QRegularExpression address(QStringLiteral("\\b[a-z]+://\\S*"));
  plain.remove(address);
  QStringList out;
  static const QRegularExpression word(QStringLiteral("[\\p{L}]{4,}"));
  for (auto it = word.globalMatch(plain); it.hasNext();)
    out << it.next().captured(0).toLower();
  return out;
}

inline CatalogueWords catalogueWords(const QString& path = QStringLiteral(SUITE_SOURCE_DIR
                                                                          "/src/qtgui/translations/morvelan_en.ts"))
{
  CatalogueWords out;
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    out.error = QStringLiteral("cannot open ") + path;
    return out;
  }
  QSet<QString> sources, translations;
  QXmlStreamReader xml(&f);
  while (!xml.atEnd()) {
    xml.readNext();
    if (!xml.isStartElement())
      continue;
    if (xml.name() == QLatin1String("source")) {
      for (const QString& w : wordsOf(xml.readElementText()))
        sources.insert(w);
    } else if (xml.name() == QLatin1String("translation") || xml.name() == QLatin1String("numerusform")) {
      for (const QString& w : wordsOf(xml.readElementText(QXmlStreamReader::IncludeChildElements)))
        translations.insert(w);
    }
  }
  if (xml.hasError())
    out.error = path + QStringLiteral(": ") + xml.errorString();
  out.polish = sources - translations;
  out.english = translations - sources;
  return out;
}

// The words of `text` that belong to `foreign`.
inline QStringList foreignWords(const QString& text, const QSet<QString>& foreign)
{
  QStringList found;
  for (const QString& w : wordsOf(text))
    if (foreign.contains(w))
      found << w;
  return found;
}

// The texts a window shows now: its title and those of its visible labels,
// buttons, group boxes and tabs.
inline QStringList shownTexts(const QWidget* window)
{
  QStringList texts{window->windowTitle()};
  for (const QWidget* w : window->findChildren<QWidget*>()) {
    if (!w->isVisibleTo(window))
      continue;
    if (auto* l = qobject_cast<const QLabel*>(w))
      texts << l->text();
    else if (auto* b = qobject_cast<const QAbstractButton*>(w))
      texts << b->text();
    else if (auto* g = qobject_cast<const QGroupBox*>(w))
      texts << g->title();
    else if (auto* t = qobject_cast<const QTabWidget*>(w))
      for (int i = 0; i < t->count(); ++i)
        texts << t->tabText(i);
  }
  texts.removeAll(QString());
  return texts;
}

// "text: words" for every text that holds a word of `foreign`.
inline QStringList textsWithForeignWords(const QStringList& texts, const QSet<QString>& foreign)
{
  QStringList bad;
  for (const QString& t : texts) {
    const QStringList words = foreignWords(t, foreign);
    if (!words.isEmpty())
      bad << t + QStringLiteral("  [") + words.join(QLatin1Char(' ')) + QLatin1Char(']');
  }
  return bad;
}

}  // namespace guitest
