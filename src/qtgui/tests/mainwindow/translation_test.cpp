// The desktop programs' catalogues: what lupdate collects from the sources,
// the English catalogue built from it, the embedded ":/trans/" resource and
// the language switch over it.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTranslator>
#include <QXmlStreamReader>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "engine/MrvGuiCtx.h"
#include "gui_support.h"
#include "mainwindow/ConfManager.h"
#include "mainwindow/MVGuiUtils.h"
#include "src/api/core/errtextapi_int.h"
#include "src/db/commonerror.h"
#include "tolvo/TolvoConnector.h"

namespace {

const QString kSources = QStringLiteral(SUITE_SOURCE_DIR "/src/qtgui");
const QString kCatalogues = kSources + QStringLiteral("/translations");

// (context, source text) -> how many messages of a .ts carry it, and how many
// of those have a finished translation.
struct TsMessages {
  std::map<std::pair<QString, QString>, int> count;
  std::map<std::pair<QString, QString>, int> finished;
  // Messages that take a count: their plural forms as translated.
  std::map<std::pair<QString, QString>, QStringList> plurals;
  QString error;
};

TsMessages readTs(const QString& path)
{
  TsMessages out;
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    out.error = QStringLiteral("cannot open ") + path;
    return out;
  }
  QXmlStreamReader xml(&f);
  QString context, source;
  bool done = false;
  bool numerus = false;
  while (!xml.atEnd()) {
    xml.readNext();
    if (!xml.isStartElement())
      continue;
    if (xml.name() == QLatin1String("name")) {
      context = xml.readElementText();
    } else if (xml.name() == QLatin1String("message")) {
      source.clear();
      done = false;
      numerus = xml.attributes().value(QStringLiteral("numerus")) == QLatin1String("yes");
    } else if (xml.name() == QLatin1String("source")) {
      source = xml.readElementText();
    } else if (xml.name() == QLatin1String("translation")) {
      const bool unfinished = xml.attributes().hasAttribute(QStringLiteral("type"));
      ++out.count[{context, source}];
      if (numerus) {
        // Each form its own element; the message is done when every form is.
        QStringList& forms = out.plurals[{context, source}];
        while (xml.readNextStartElement())
          forms << xml.readElementText();
        done = !unfinished && !forms.isEmpty() && !forms.contains(QString());
      } else {
        done = !unfinished && !xml.readElementText().isEmpty();
      }
      if (done)
        ++out.finished[{context, source}];
    }
  }
  if (xml.hasError())
    out.error = path + QStringLiteral(": ") + xml.errorString();
  return out;
}

// Runs a program to its end (at most two minutes); its exit code, -1 when it
// did not start or finish. Both output channels land in `output`.
int runTool(const QString& program, const QStringList& args, QString& output)
{
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(program, args);
  if (!p.waitForStarted(10000))
    return -1;
  if (!p.waitForFinished(120000)) {
    p.kill();
    p.waitForFinished(5000);
    return -1;
  }
  output = QString::fromUtf8(p.readAll());
  return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// The texts the catalogue class passes through QObject::tr, read from its
// source as C string literals.
QStringList catalogueTexts()
{
  QFile f(kSources + QStringLiteral("/mainwindow/MorvelanTranslator.cpp"));
  if (!f.open(QIODevice::ReadOnly))
    return {};
  const QString code = QString::fromUtf8(f.readAll());
  QStringList texts;
  const QRegularExpression call(QStringLiteral(R"re(QObject::tr\("((?:[^"\\]|\\.)*)"\))re"));
  for (auto it = call.globalMatch(code); it.hasNext();) {
    QString text = it.next().captured(1);
    text.replace(QStringLiteral("\\\""), QStringLiteral("\"")).replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
    texts << text;
  }
  return texts;
}

// lupdate over the library's sources and those of the programs built over it
// (without tests and fuzz targets) into a fresh .ts in `dir`, as
// tools/update-translations.sh runs it: a program's text that is not in the
// catalogues stays Polish in every language.
QString lupdateFresh(const suitetest::ScratchDir& dir, QString& log)
{
  QStringList files;
  for (const char* folder : {"/src/qtgui", "/src/rezede", "/src/activator", "/src/morvelan-tolvoConfiguration"}) {
    const QString root = QStringLiteral(SUITE_SOURCE_DIR) + QLatin1String(folder);
    QDirIterator it(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h"), QStringLiteral("*.ui")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      if (!path.startsWith(root + QStringLiteral("/tests/")) && !path.startsWith(root + QStringLiteral("/fuzz/")))
        files << path;
    }
  }
  files.sort();
  const QString list = QString::fromStdString(dir.file("sources.lst"));
  QFile lf(list);
  if (!lf.open(QIODevice::WriteOnly))
    return {};
  lf.write(files.join('\n').toUtf8() + "\n");
  lf.close();
  const QString ts = QString::fromStdString(dir.file("fresh_en.ts"));
  const int rc = runTool(QStringLiteral("lupdate"),
                         {QStringLiteral("-silent"), QStringLiteral("-no-obsolete"), QStringLiteral("-I"), kSources,
                          QStringLiteral("-I"), QStringLiteral(SUITE_SOURCE_DIR), QStringLiteral("-I"),
                          QStringLiteral(SUITE_SOURCE_DIR "/src"), QStringLiteral("-source-language"),
                          QStringLiteral("pl_PL"), QStringLiteral("-target-language"), QStringLiteral("en"),
                          QLatin1Char('@') + list, QStringLiteral("-ts"), ts},
                         log);
  return rc == 0 ? ts : QString();
}

const QString kQObject = QStringLiteral("QObject");

// The messages lupdate collects from today's sources, in a scratch folder.
class TranslationSources : public ::testing::Test {
protected:
  void SetUp() override
  {
    SUITE_NEED_PROGRAM("lupdate", "qttools5-dev-tools");
    QString log;
    const QString ts = lupdateFresh(dir, log);
    ASSERT_FALSE(ts.isEmpty()) << log.toStdString();
    // A text lupdate cannot place in a context is left out of every
    // catalogue, although the program still asks for it.
    EXPECT_FALSE(log.contains(QStringLiteral("cannot be called without context"))) << log.toStdString();
    fresh = readTs(ts);
    ASSERT_TRUE(fresh.error.isEmpty()) << fresh.error.toStdString();
  }
  suitetest::ScratchDir dir;
  TsMessages fresh;
};

TEST_F(TranslationSources, LupdateCarriesEveryCatalogueTextOnceUnderQObject)
{
  const QStringList texts = catalogueTexts();
  EXPECT_EQ(442, texts.size());
  EXPECT_EQ(442u, std::set<QString>(texts.begin(), texts.end()).size()) << "a catalogue text stands twice";
  for (const QString& text : texts)
    EXPECT_EQ(1, fresh.count.count({kQObject, text}) ? fresh.count.at({kQObject, text}) : 0) << text.toStdString();
  for (const auto& row : tolvoConnector::errorCodesMap)
    EXPECT_EQ(1u, fresh.count.count({kQObject, QString::fromUtf8(row.second)})) << row.second;
}

TEST_F(TranslationSources, CoreTextsOfCataloguedCodesAreInTheCatalogue)
{
  // What the GUI looks up at run time must be what the catalogue carries, or
  // it stays Polish: the core's own text of every code of its table, the
  // causes the core keeps behind them (its database and network results),
  // the forms with a number or a device's text, and its word for an unknown
  // hash function.
  std::set<QString> texts = {QStringLiteral("nieznana"), QString::fromUtf8("Nieznany kod błędu %1 !!!"),
                             QString::fromUtf8("Urządzenie Tessarin Vorta zwróciło błąd nr %X !!!"),
                             QString::fromUtf8("Urządzenie Tessarin Vorta zwróciło błąd"),
                             QString::fromUtf8("Błąd komunikacji z kartą, biblioteka PKCS#11 zwróciła błąd: %s !!!"),
                             QString::fromUtf8("Kontekst nie jest uwierzytelniony: zapisz PIN (mrvStorePIN) i "
                                               "wywołaj mrvAuthenticateEx !!!")};
  for (const mrvcodes::ErrRow* r = mrvcodes::err; r->text != nullptr; ++r)
    texts.insert(QString::fromUtf8(r->text));
  for (const mrvcodes::ReasonRow* r = mrvcodes::reasons; r->text != nullptr; ++r)
    texts.insert(QString::fromUtf8(r->text));
  for (int code = 0; code < 54; ++code)
    if (const char* text = getErrDesc(static_cast<CommonError>(code)))
      texts.insert(QString::fromUtf8(text));
  EXPECT_GT(texts.size(), 250u);
  for (const QString& text : texts)
    EXPECT_EQ(1u, fresh.count.count({kQObject, text})) << text.toStdString();
}

// Every catalogue in the repository is complete: lrelease finds no
// unfinished entry, and every text lupdate collects today is in it,
// translated. A language the programs offer has all its texts.
TEST_F(TranslationSources, EveryCatalogueIsCompleteAndCurrent)
{
  SUITE_NEED_PROGRAM("lrelease", "qttools5-dev-tools");
  for (const char* lang : {"en", "uk", "ru"}) {
    SCOPED_TRACE(lang);
    const QString ts = kCatalogues + QStringLiteral("/morvelan_%1.ts").arg(QLatin1String(lang));
    QString out;
    ASSERT_EQ(0, runTool(QStringLiteral("lrelease"),
                         {ts, QStringLiteral("-qm"), QString::fromStdString(dir.file(std::string(lang) + ".qm"))}, out))
        << out.toStdString();
    const QRegularExpressionMatch counts =
        QRegularExpression(QStringLiteral(R"(Generated (\d+) translation\(s\) \((\d+) finished and (\d+) unfinished\))"))
            .match(out);
    ASSERT_TRUE(counts.hasMatch()) << out.toStdString();
    EXPECT_EQ(0, counts.captured(3).toInt()) << out.toStdString();
    EXPECT_EQ(counts.captured(1), counts.captured(2));
    EXPECT_FALSE(out.contains(QStringLiteral("untranslated"))) << out.toStdString();

    const TsMessages stored = readTs(ts);
    ASSERT_TRUE(stored.error.isEmpty()) << stored.error.toStdString();
    ASSERT_GT(fresh.count.size(), 430u);
    for (const auto& m : fresh.count)
      EXPECT_EQ(1u, stored.finished.count(m.first))
          << "not translated in " << ts.toStdString() << " (run tools/update-translations.sh and translate): ["
          << m.first.first.toStdString() << "] " << m.first.second.toStdString();
  }
}

// Every text with a count takes it as %n, so that each language gives it
// its own plural forms: no number stands glued before a translated word
// ("5" + tr(" dni")), in the sources lupdate reads.
TEST(TranslationCounts, NoCountIsGluedToATranslatedWord)
{
  const QRegularExpression glued(QStringLiteral(
      R"re(QString::number\([^;]{0,40}?\)[^;]{0,60}?tr\(\s*"\s*(?:\\n)?\s*[a-ząćęłńóśźż])re"));
  int files = 0;
  for (const char* folder : {"/src/qtgui", "/src/rezede", "/src/activator", "/src/morvelan-tolvoConfiguration"}) {
    const QString root = QStringLiteral(SUITE_SOURCE_DIR) + QLatin1String(folder);
    QDirIterator it(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      if (path.startsWith(root + QStringLiteral("/tests/")) || path.startsWith(root + QStringLiteral("/fuzz/")))
        continue;
      QFile f(path);
      ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
      ++files;
      const QString code = QString::fromUtf8(f.readAll());
      for (auto m = glued.globalMatch(code); m.hasNext();) {
        const QRegularExpressionMatch hit = m.next();
        ADD_FAILURE() << path.toStdString() << ":" << code.left(hit.capturedStart()).count('\n') + 1
                      << ": a count glued to a word instead of %n: " << hit.captured(0).toStdString();
      }
    }
  }
  EXPECT_GT(files, 100);
}

// Each catalogue gives every counted message (numerus) all the plural forms
// of its language, each with the count in it; Polish, the sources' language,
// has a catalogue of just these, holding every counted text of the sources.
TEST_F(TranslationSources, CountedTextsHaveEveryPluralForm)
{
  std::set<std::pair<QString, QString>> counted;
  for (const auto& m : fresh.count)
    if (m.first.second.contains(QStringLiteral("%n")))
      counted.insert(m.first);
  EXPECT_GE(counted.size(), 6u);
  const std::pair<const char*, int> languages[] = {{"en", 2}, {"uk", 3}, {"ru", 3}, {"pl", 3}};
  for (const auto& lang : languages) {
    SCOPED_TRACE(lang.first);
    const TsMessages stored = readTs(kCatalogues + QStringLiteral("/morvelan_%1.ts").arg(QLatin1String(lang.first)));
    ASSERT_TRUE(stored.error.isEmpty()) << stored.error.toStdString();
    for (const auto& key : counted) {
      SCOPED_TRACE(key.second.toStdString());
      const auto found = stored.plurals.find(key);
      ASSERT_NE(stored.plurals.end(), found) << "not a counted message in the catalogue";
      ASSERT_EQ(lang.second, found->second.size());
      for (const QString& form : found->second)
        EXPECT_TRUE(form.contains(QStringLiteral("%n"))) << form.toStdString();
      EXPECT_EQ(1u, stored.finished.count(key));
    }
    if (std::string(lang.first) == "pl")
      EXPECT_EQ(counted.size(), stored.count.size()) << "the Polish catalogue holds just the counted texts";
  }
}

// The Polish plural forms as the programs show them, with their catalogue
// (the test program installs it, as the programs do at start).
TEST(TranslationCatalogues, PolishCountsTakeTheirForms)
{
  QTranslator polish;
  ASSERT_TRUE(polish.load(QStringLiteral(":/trans/morvelan_pl.qm")));
  const struct {
    int n;
    const char* text;
  } rows[] = {{1, "Certyfikat straci ważność za 1 dzień."}, {2, "Certyfikat straci ważność za 2 dni."},
              {5, "Certyfikat straci ważność za 5 dni."},   {22, "Certyfikat straci ważność za 22 dni."}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.n);
    EXPECT_EQ(QString::fromUtf8(r.text),
              polish.translate("MrvGuiCtx", "Certyfikat straci ważność za %n dni.", nullptr, r.n)
                  .replace(QStringLiteral("%n"), QString::number(r.n)));
  }
}

// (context, source text) -> the finished translation of a catalogue.
std::map<std::pair<QString, QString>, QString> translations(const QString& path)
{
  std::map<std::pair<QString, QString>, QString> out;
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly))
    return out;
  QXmlStreamReader xml(&f);
  QString context, source;
  while (!xml.atEnd()) {
    xml.readNext();
    if (!xml.isStartElement())
      continue;
    if (xml.name() == QLatin1String("name"))
      context = xml.readElementText();
    else if (xml.name() == QLatin1String("source"))
      source = xml.readElementText();
    else if (xml.name() == QLatin1String("translation") && !xml.attributes().hasAttribute(QStringLiteral("type")))
      out[{context, source}] = xml.readElementText(QXmlStreamReader::IncludeChildElements);
  }
  return out;
}

// The Ukrainian and Russian catalogues are each in their own language: a
// sentence (three Cyrillic words or more; names and standards may be the
// same) never stands word for word in both, and no
// translation is left in Polish. Each keeps the placeholders of its source.
TEST(TranslationCatalogues, UkrainianAndRussianAreTheirOwn)
{
  const auto uk = translations(kCatalogues + QStringLiteral("/morvelan_uk.ts"));
  const auto ru = translations(kCatalogues + QStringLiteral("/morvelan_ru.ts"));
  ASSERT_GT(uk.size(), 2000u);
  ASSERT_GT(ru.size(), 2000u);
  const QRegularExpression cyrillic(QStringLiteral("[\\x{0400}-\\x{04FF}]"));
  const QRegularExpression cyrillicWord(QStringLiteral("[\\x{0400}-\\x{04FF}]{2,}"));
  const QRegularExpression polish(QStringLiteral("[ąęłńóśźżĄĘŁŃÓŚŹŻ]"));
  const QRegularExpression placeholder(QStringLiteral("%[0-9]+"));
  auto placeholders = [&](const QString& text) {
    std::multiset<QString> found;
    for (auto it = placeholder.globalMatch(text); it.hasNext();)
      found.insert(it.next().captured(0));
    return found;
  };
  auto words = [&](const QString& text) {
    int n = 0;
    for (auto it = cyrillicWord.globalMatch(text); it.hasNext(); it.next())
      ++n;
    return n;
  };
  int shared = 0;
  for (const auto& entry : uk) {
    const auto other = ru.find(entry.first);
    if (other == ru.end())
      continue;
    const QString& text = entry.second;
    if (text == other->second && words(text) >= 3) {
      ++shared;
      ADD_FAILURE() << "the same line in morvelan_uk.ts and morvelan_ru.ts: [" << entry.first.first.toStdString()
                    << "] " << text.toStdString();
    }
  }
  EXPECT_EQ(0, shared);
  for (const auto* catalogue : {&uk, &ru})
    for (const auto& entry : *catalogue) {
      const QString& text = entry.second;
      EXPECT_FALSE(text.contains(polish) && !text.contains(cyrillic))
          << "left in Polish: [" << entry.first.first.toStdString() << "] " << text.toStdString();
      // A counted message's forms stand one after the other, each with the
      // source's placeholders: as many times as it has forms.
      std::multiset<QString> wanted;
      const int forms = std::max(1, static_cast<int>(text.count(QStringLiteral("%n"))));
      for (int i = 0; i < forms; ++i)
        for (const QString& p : placeholders(entry.first.second))
          wanted.insert(p);
      EXPECT_EQ(wanted, placeholders(text))
          << "[" << entry.first.first.toStdString() << "] " << text.toStdString();
    }
}

// Every catalogue is in the programs' resources: ours for each .ts of the
// source folder, Qt's for the three languages with the modules they name.
TEST(TranslationResources, CataloguesAreEmbeddedUnderTrans)
{
  const QStringList ts = QDir(kCatalogues).entryList({QStringLiteral("morvelan_*.ts")}, QDir::Files);
  EXPECT_TRUE(ts.contains(QStringLiteral("morvelan_en.ts")));
  for (QString name : ts) {
    name.replace(QStringLiteral(".ts"), QStringLiteral(".qm"));
    EXPECT_TRUE(QFile::exists(QStringLiteral(":/trans/") + name)) << name.toStdString();
  }
  for (const char* lang : {"pl", "uk", "ru"})
    for (const char* cat : {"qt", "qtbase", "qtmultimedia", "qtscript", "qtxmlpatterns"}) {
      const QString name = QStringLiteral(":/trans/%1_%2.qm").arg(QLatin1String(cat), QLatin1String(lang));
      EXPECT_TRUE(QFile::exists(name)) << name.toStdString();
    }
  // Polish is the sources' language: its catalogue holds only the plural
  // forms of counted texts. English is Qt's own: Qt has no catalogue for it.
  EXPECT_TRUE(QFile::exists(QStringLiteral(":/trans/morvelan_pl.qm")));
  EXPECT_FALSE(QFile::exists(QStringLiteral(":/trans/qt_en.qm")));
}

// The texts the program shows, read as a user would see them after a switch.
struct Shown {
  QString engineError56;  // the engine's text of code 56
  QString coreError56;    // the core's own text of code 56
  QString yesButton;      // QMessageBox::Yes of a real message box
};

class TranslationSwitch : public guitest::GuiTest {
protected:
  // Switches both translators as the program does for a language code.
  std::pair<bool, bool> switchTo(const QString& lang)
  {
    return {MVGuiUtils::switchTranslator(app_, QStringLiteral("morvelan_%1.qm").arg(lang)),
            MVGuiUtils::switchTranslator(qt_, QStringLiteral("qt_%1.qm").arg(lang))};
  }

  Shown shown()
  {
    Shown s;
    MrvGuiCtx engine;
    s.engineError56 = engine.getErrorText(56);
    s.coreError56 = QObject::tr(mrvcodes::errorText(nullptr, 56));
    QMessageBox box(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("?"),
                    QMessageBox::Yes | QMessageBox::No);
    box.show();
    QApplication::processEvents();
    if (QAbstractButton* yes = box.button(QMessageBox::Yes))
      s.yesButton = yes->text();
    box.hide();
    return s;
  }

  QTranslator app_;
  QTranslator qt_;
};

struct SwitchCase {
  const char* name;
  const char* lang;
  bool programCatalogue;
  bool qtCatalogue;
  const char* engineError56;
  const char* coreError56;
  const char* yes;
};

void PrintTo(const SwitchCase& c, std::ostream* os) { *os << c.name; }

class TranslationSwitchCases : public TranslationSwitch, public ::testing::WithParamInterface<SwitchCase> {};

// Each row starts from other catalogues installed (English ours, Russian Qt's),
// so a switch that fails must also take the old translator away.
TEST_P(TranslationSwitchCases, TextsFollowTheLanguage)
{
  const SwitchCase& c = GetParam();
  ASSERT_TRUE(MVGuiUtils::switchTranslator(app_, QStringLiteral("morvelan_en.qm")));
  ASSERT_TRUE(MVGuiUtils::switchTranslator(qt_, QStringLiteral("qt_ru.qm")));
  ASSERT_EQ(QStringLiteral("&Да"), shown().yesButton) << "Qt's Russian catalogue did not load its modules";

  const auto loaded = switchTo(QString::fromLatin1(c.lang));
  EXPECT_EQ(c.programCatalogue, loaded.first);
  EXPECT_EQ(c.qtCatalogue, loaded.second);
  const Shown s = shown();
  EXPECT_EQ(QString::fromUtf8(c.engineError56), s.engineError56);
  EXPECT_EQ(QString::fromUtf8(c.coreError56), s.coreError56);
  EXPECT_EQ(QString::fromUtf8(c.yes), s.yesButton);
}

const char kCore56Pl[] = "Błąd otwarcia pliku wejściowego !!!";
const char kEngine56Pl[] = "Błąd otwarcia pliku wejściowego";

INSTANTIATE_TEST_SUITE_P(
    Languages, TranslationSwitchCases,
    ::testing::Values(
        SwitchCase{"English", "en", true, false, "Error opening the input file",
                   "Error opening the input file !!!", "&Yes"},
        // Polish: the sources' texts, with the catalogue of the plural forms.
        SwitchCase{"Polish", "pl", true, true, kEngine56Pl, kCore56Pl, "&Tak"},
        // No catalogue of either kind: Polish texts of ours, Qt's own English.
        SwitchCase{"German", "de", false, false, kEngine56Pl, kCore56Pl, "&Yes"}),
    [](const ::testing::TestParamInfo<SwitchCase>& info) { return std::string(info.param.name); });

// A language without catalogues keeps the Polish texts and is still the
// user's choice: stored, and read back by the next start as it was given.
TEST_F(TranslationSwitch, LanguageWithoutCataloguesIsStillStored)
{
  EXPECT_EQ(std::make_pair(false, false), switchTo(QStringLiteral("de")));
  EXPECT_EQ(QString::fromUtf8(kEngine56Pl), shown().engineError56);
  {
    ConfManager store;
    store.saveLanguageToSignerUserConfig(QStringLiteral("de"));
    EXPECT_EQ(QStringLiteral("de"), store.GuiLang);
  }
  ConfManager next;
  next.loadConfiguration(PROFILE_MEDIA_USER, std::string(), false);
  EXPECT_EQ(QStringLiteral("de"), next.getLanguageFromSignerUserConfig());
  EXPECT_EQ(QStringLiteral("de"), next.GuiLang);
}

TEST_F(TranslationSwitch, OnlyTheExactWordingIsTranslated)
{
  ASSERT_TRUE(switchTo(QStringLiteral("en")).first);
  EXPECT_EQ(QStringLiteral("Card blocked !!!"), QObject::tr("Karta zablokowana !!!"));
  EXPECT_EQ(QStringLiteral("Card communication error, the PKCS#11 library returned an error: %s !!!"),
            QObject::tr("Błąd komunikacji z kartą, biblioteka PKCS#11 zwróciła błąd: %s !!!"));
  // Other spacing, a missing ending, another case: shown as the core wrote it.
  for (const char* other : {"Karta zablokowana!!!", "Karta zablokowana", "karta zablokowana !!!",
                            "Długość zaszyfrowanego DES-em pliku nie jest wielokrotnością 8 bajtów"})
    EXPECT_EQ(QString::fromUtf8(other), QObject::tr(other));
  // The same text in another class's context is that class's own entry.
  EXPECT_EQ(QStringLiteral("Karta zablokowana !!!"), QCoreApplication::translate("NoSuchContext", "Karta zablokowana !!!"));
}

}  // namespace
