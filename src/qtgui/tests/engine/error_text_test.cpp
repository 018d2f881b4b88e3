// The user's texts of failure codes: the engine's table over the core's, and
// the remote-signing service's table.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QString>
#include <QTranslator>

#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "engine/MrvGuiCtx.h"
#include "mainwindow/ConfManager.h"
#include "mainwindow/GuiConstants.h"
#include "src/api/core/callframe.h"
#include "src/api/core/errtextapi_int.h"
#include "src/api/core/zirizbuffer.h"
#include "src/db/commonerror.h"

namespace {

// Spells the sign out because a gtest case name may hold only letters, digits and underscores: -5
// becomes "Minus5" and the case is named "CodeMinus5".
std::string codeName(int code) { return code < 0 ? "Minus" + std::to_string(-code) : std::to_string(code); }

// A code and the whole text expected for it, in UTF-8. Both the engine suite and the
// remote-signing service suite take their rows in this form.
struct TextCase {
  int code;
  const char* text;
};

class GuiErrorText : public ::testing::TestWithParam<TextCase> {};

TEST_P(GuiErrorText, EngineTableOverridesTheCore)
{
  // The expected texts are Polish, so these cases rely on no translator being installed. The tests
  // that install one take it off again before they end.
  MrvGuiCtx engine;
  EXPECT_EQ(QString::fromUtf8(GetParam().text), engine.getErrorText(GetParam().code)) << GetParam().code;
}

// Texts are compared whole, so the space at the end of the text for -5 counts. Codes 204, 210 and
// 211 are separate entries that share one wording.
INSTANTIATE_TEST_SUITE_P(
    Codes, GuiErrorText,
    ::testing::Values(
        TextCase{125, "Brak zdefiniowanego serwera znakowania czasem"},
        TextCase{204, "Błąd połączenia z serwerem"}, TextCase{210, "Błąd połączenia z serwerem"},
        TextCase{211, "Błąd połączenia z serwerem"}, TextCase{-1, "Dokument pominięty na żądanie użytkownika"},
        TextCase{-5, "Nie można usunąć pliku wejściowego "},
        TextCase{-17, "W celu złożenia następnego podpisu wybierz \"Funkcje zaawansowane\\Dodaj podpis\""},
        TextCase{-22, "Dodawanie kontrpodpisu do podpisów w postaci LONG lub archiwalnej nie jest aktualnie "
                      "obsługiwane"},
        TextCase{141, "Wewnętrzny błąd Morvelan"},
        TextCase{198, "Wskazana lista CRL nie może być dodana do bazy danych ponieważ czas jej utworzenia jest "
                      "późniejszy niż czas aktualny, należy sprawdzić aktualny czas i datę ustawione w komputerze"},
        TextCase{201, "Wystąpił błąd weryfikacji listy CRL"}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return "Code" + codeName(info.param.code); });

TEST(GuiErrorTextCore, CodesOutsideTheTableGetTheCoresText)
{
  MrvGuiCtx engine;
  // The engine must hand these codes on: its text has to equal what the core gives for the same
  // code without a context. 9999 goes the same way and gets the core's text for an unknown code.
  for (int code : {46, 35, 10, 9999, -2}) {
    const QString core = QString::fromUtf8(mrvcodes::errorText(nullptr, code));
    // Without this check two empty texts would compare equal and the next line would pass for a
    // code that has no text at all.
    EXPECT_FALSE(core.isEmpty()) << code;
    EXPECT_EQ(core, engine.getErrorText(code)) << code;
  }
  // Pins the wording itself, with the number filled in, since the loop only shows that the engine
  // and the core agree.
  EXPECT_EQ(QStringLiteral("Nieznany kod błędu 9999 !!!"), engine.getErrorText(9999));
}

// The line of a file not verified: the cause after the colon starts small,
// an abbreviation keeps its capitals.
TEST(GuiVerifyFailureText, TheCauseAfterTheColonStartsSmall)
{
  MrvGuiCtx engine;
  // An empty cause makes the line fall back on the text of the code. The first letter is lowered
  // also outside ASCII ("Łańcuch" to "łańcuch"), but "PDF" and the single letter "X" stay. A full
  // stop is added to "PDF jest zaszyfrowany", not doubled after "uszkodzony." and not put after
  // "!!!".
  const struct {
    int code;
    const char* cause;
    const char* line;
  } rows[] = {
      {89, "", "Nie można zweryfikować pliku /d/a.sig: wskazany plik nie zawiera prawidłowego podpisu."},
      {59, "", "Nie można zweryfikować pliku /d/a.sig: błąd odczytu pliku wejściowego !!!"},
      {89, "PDF jest zaszyfrowany", "Nie można zweryfikować pliku /d/a.sig: PDF jest zaszyfrowany."},
      {89, "Łańcuch uszkodzony.", "Nie można zweryfikować pliku /d/a.sig: łańcuch uszkodzony."},
      {89, "X", "Nie można zweryfikować pliku /d/a.sig: X."},
  };
  for (const auto& r : rows)
    EXPECT_EQ(QString::fromUtf8(r.line),
              engine.verifyFailureText(QStringLiteral("/d/a.sig"), r.code, QString::fromUtf8(r.cause)))
        << r.cause;
}

// A catalogue that knows a few of the core's texts as the English one words
// them, and nothing else.
class CoreTextsTranslator : public QTranslator {
public:
  // No catalogue file is loaded here, and Qt's installTranslator reports failure for an empty
  // translator. Without this override the ASSERT_TRUE around the installation would fail.
  bool isEmpty() const override { return false; }
  // Answers only for the context "QObject" and an exact source text. A null QString tells Qt that
  // there is no translation, so the lookup ends with the source text; that is how a text missing
  // from the map stays Polish. The disambiguation and the plural number are ignored.
  QString translate(const char* context, const char* source, const char*, int) const override
  {
    if (std::strcmp(context, "QObject") != 0)
      return QString();
    const auto it = texts.find(QString::fromUtf8(source));
    return it == texts.end() ? QString() : it->second;
  }
  // The keys are templates with their placeholders unfilled. A finished text such as "Nieznany kod
  // błędu 9999 !!!" is not a key, so coreErrorText has to get back to the "%1" form before a
  // lookup can match.
  std::map<QString, QString> texts = {
      {QString::fromUtf8("Błędny format pliku PDF !!!"), QStringLiteral("Invalid PDF file format !!!")},
      {QString::fromUtf8("Błąd otwarcia pliku wejściowego !!!"), QStringLiteral("Error opening the input file !!!")},
      {QString::fromUtf8("Plik nie jest plikiem PDF"), QStringLiteral("The file is not a PDF file")},
      {QString::fromUtf8("Błąd nawiązywania połączenia"), QStringLiteral("Connection failed")},
      {QString::fromUtf8("Serwer zamknął połączenie"), QStringLiteral("The server closed the connection")},
      {QString::fromUtf8("Nieznany kod błędu %1 !!!"), QStringLiteral("Unknown error code %1 !!!")},
      {QString::fromUtf8("Urządzenie Tessarin Vorta zwróciło błąd nr %X !!!"),
       QStringLiteral("The Tessarin Vorta device returned error no. %X !!!")},
  };
};

struct CoreTextCase {
  // Becomes the gtest case name as it stands, so it must be unique in the suite and hold only
  // letters, digits and underscores.
  const char* name;
  int code;
  int keptCause;  // the core's result code whose text is kept behind the code's text; -1 none
  const char* english;
};

class GuiCoreTextLanguage : public ::testing::TestWithParam<CoreTextCase> {};

// The English interface shows a failure's text and the cause the core kept
// behind it each in English, not the core's Polish whole.
TEST_P(GuiCoreTextLanguage, CodeTextAndKeptCauseAreTranslatedEach)
{
  const CoreTextCase& c = GetParam();
  // Local to the test: should an ASSERT leave early, the QTranslator destructor takes it out of
  // the application, so later tests do not run in English.
  CoreTextsTranslator english;
  ASSERT_TRUE(QCoreApplication::installTranslator(&english));
  auto ctx = std::make_unique<MRVctx>();
  ASSERT_EQ(0, checkMRVctx(ctx.get()));
  // The context's call fails with the code, keeping the cause on the way.
  ASSERT_EQ(c.code, mrvApiCallPrepared(ctx.get(), [&]() -> int {
              // The buffer is a singleton that outlives a case. A row without a cause therefore
              // writes an empty text, or the cause of an earlier row could turn up behind this
              // code.
              ZirizTextBuffer::getInstance()->setZirizTxt(
                  c.keptCause < 0 ? "" : getErrDesc(static_cast<CommonError>(c.keptCause)));
              return c.code;
            }));
  const char* core = mrvErrorTextAPI(ctx.get(), c.code);
  ASSERT_NE(nullptr, core);
  // Makes sure the core's text really carries the cause. Otherwise the comparison below would not
  // be about a text of two parts.
  if (c.keptCause >= 0)
    ASSERT_NE(nullptr, std::strstr(core, getErrDesc(static_cast<CommonError>(c.keptCause)))) << core;
  // Both parts must be looked up separately, as the map has no entry for the joined text: code 233
  // with cause 17 gives "Invalid PDF file format !!!" and "Connection failed", joined again by ":
  // ".
  EXPECT_EQ(QString::fromUtf8(c.english), coreErrorText(c.code, core)) << core;
  // Has to come before the last check, which passes the same core text again and expects it back
  // unchanged.
  QCoreApplication::removeTranslator(&english);
  // Without the catalogue the core's own words stand.
  EXPECT_EQ(QString::fromUtf8(core), coreErrorText(c.code, core));
}

INSTANTIATE_TEST_SUITE_P(
    Failures, GuiCoreTextLanguage,
    ::testing::Values(
        CoreTextCase{"DamagedPdfAfterAFailedDownload", 233, 17,
                     "Invalid PDF file format !!!: Connection failed"},
        CoreTextCase{"NotAPdfWithAClosedConnection", 205, 19, "The file is not a PDF file: The server closed the connection"},
        CoreTextCase{"InputFileAlone", 56, -1, "Error opening the input file !!!"},
        CoreTextCase{"UnknownCode", 9999, -1, "Unknown error code 9999 !!!"},
        // A kept text the catalogue does not know stays as the core wrote it.
        CoreTextCase{"UnknownCause", 56, 12, "Error opening the input file !!!: Błąd operacji na pliku"}),
    [](const ::testing::TestParamInfo<CoreTextCase>& info) { return std::string(info.param.name); });

// The English catalogue of the programs carries the causes the key search
// names after "no key matches the profile" and the text of a context that
// is set up but not authenticated: the English interface shows them in
// English.
TEST(GuiCatalogueCoreTexts, KeySearchCausesAndTheUnauthenticatedContextInEnglish)
{
  QTranslator english;
  // Loads the real catalogue from the Qt resources, so the test fails here if it is not built into
  // the test program under this path.
  ASSERT_TRUE(english.load(QStringLiteral(":/trans/morvelan_en.qm")));
  ASSERT_TRUE(QCoreApplication::installTranslator(&english));
  // Put together by hand with each cause below instead of being produced by a failing call, so
  // head and causes must match the catalogue's source texts letter by letter.
  const char* const head = "Brak klucza odpowiadającego profilowi !!!: ";
  const struct {
    const char* cause;
    const char* english;
  } causes[] = {
      {"w profilu nie wskazano żadnego klucza", "the profile names no key"},
      {"w slocie wskazanym w profilu nie ma tokenu", "there is no token in the slot the profile names"},
      {"token klucza do podpisywania jest w innym slocie niż wskazany w profilu",
       "the signing key's token is in a slot other than the one the profile names"},
      {"token klucza do odszyfrowywania jest w innym slocie niż wskazany w profilu",
       "the decryption key's token is in a slot other than the one the profile names"},
      {"na tokenie nie ma klucza do podpisywania wskazanego w profilu",
       "the token holds no signing key that the profile names"},
      {"na tokenie nie ma klucza do odszyfrowywania wskazanego w profilu",
       "the token holds no decryption key that the profile names"},
  };
  // Each expected line has the same English head, so a failure that differs only after the colon
  // points to the one cause missing from the catalogue or worded differently there.
  for (const auto& c : causes)
    EXPECT_EQ(QStringLiteral("No key matches the profile !!!: ") + QString::fromUtf8(c.english),
              coreErrorText(131, (std::string(head) + c.cause).c_str()))
        << c.cause;

  auto ctx = std::make_unique<MRVctx>();
  ASSERT_EQ(0, checkMRVctx(ctx.get()));
  // The text for code 22 depends on the state of the context: set up but not authenticated is the
  // state that must give the advice to store the PIN and authenticate.
  ctx->initDone = 1;
  ctx->authDone = 0;
  const char* core = mrvErrorTextAPI(ctx.get(), 22);
  ASSERT_NE(nullptr, core);
  // Checks the Polish source first. If the core's wording changes, the test fails here too, which
  // tells that case apart from a translation that is merely missing.
  EXPECT_STREQ("Kontekst nie jest uwierzytelniony: zapisz PIN (mrvStorePIN) i wywołaj mrvAuthenticateEx !!!", core);
  EXPECT_EQ(QStringLiteral("The context is not authenticated: store the PIN (mrvStorePIN) and call mrvAuthenticateEx !!!"),
            coreErrorText(22, core));
  QCoreApplication::removeTranslator(&english);
}

// The device's error number is kept in the translated text.
TEST(GuiCoreTextLanguageDevice, NumberStaysInTheTranslatedText)
{
  CoreTextsTranslator english;
  ASSERT_TRUE(QCoreApplication::installTranslator(&english));
  // The map knows this text only with "%X" in place of the number. "1F" must be taken out of the
  // finished text, the template looked up, and "1F" put into the English one unchanged, as
  // hexadecimal digits.
  EXPECT_EQ(QStringLiteral("The Tessarin Vorta device returned error no. 1F !!!"),
            coreErrorText(39, "Urządzenie Tessarin Vorta zwróciło błąd nr 1F !!!"));
  QCoreApplication::removeTranslator(&english);
}

class GuiServerErrorText : public ::testing::TestWithParam<TextCase> {};

TEST_P(GuiServerErrorText, ServiceCodes)
{
  MrvGuiCtx engine;
  // The cast also lets through numbers that have no text, such as -4, to reach the fallback that
  // shows the code itself.
  EXPECT_EQ(QString::fromUtf8(GetParam().text),
            engine.getServerErrorText(static_cast<tolvoConnector::ServerReturnCodes>(GetParam().code)));
}

// The gaps are tested beside the entries: 34 and 36 have texts while 35 between them has none, and
// 67 follows 66. The fallback must therefore be chosen for each code, not by a range.
INSTANTIATE_TEST_SUITE_P(Codes, GuiServerErrorText,
                         ::testing::Values(TextCase{1, "Błąd protokołu TLS"}, TextCase{2, "Błąd socka"},
                                           TextCase{34, "Błąd powiadomienia"},
                                           TextCase{36, "Błędny status urządzenia"},
                                           TextCase{50, "Osiągnięto limit SMS-ów"},
                                           TextCase{57, "Niepoprany status certyfikatu"},
                                           TextCase{66, "Nie znaleziono wiadomości"},
                                           // no entry: the code itself
                                           TextCase{35, "Kod błędu: 35"}, TextCase{0, "Kod błędu: 0"},
                                           TextCase{3, "Kod błędu: 3"}, TextCase{67, "Kod błędu: 67"},
                                           TextCase{-4, "Kod błędu: -4"}),
                         [](const ::testing::TestParamInfo<TextCase>& info) {
                           return "Code" + codeName(info.param.code);
                         });

// One setting read by two lookups that may disagree: "PL" and "pl_PL" give 0 from the first, which
// searches inside the code, but 1 from the second. Both fall back to 1, as "de" and the empty code
// show.
struct LanguageCase {
  const char* code;
  int number;  // getLanguageNumber (substring, any case)
  long exact;  // languageToLong (exact)
};

class GuiLanguage : public ::testing::TestWithParam<LanguageCase> {};

TEST_P(GuiLanguage, Numbers)
{
  MrvGuiCtx engine;
  engine.settings->GuiLang = GetParam().code;
  EXPECT_EQ(GetParam().number, engine.getLanguageNumber()) << GetParam().code;
  EXPECT_EQ(GetParam().exact, languageToLong(QString::fromUtf8(GetParam().code))) << GetParam().code;
}

INSTANTIATE_TEST_SUITE_P(Codes, GuiLanguage,
                         ::testing::Values(LanguageCase{"pl", 0, 0}, LanguageCase{"PL", 0, 1},
                                           LanguageCase{"pl_PL", 0, 1}, LanguageCase{"de", 1, 1},
                                           LanguageCase{"", 1, 1}, LanguageCase{"uk", 2, 2},
                                           LanguageCase{"ru", 3, 3}, LanguageCase{"en_US", 1, 1}),
                         [](const ::testing::TestParamInfo<LanguageCase>& info) {
                           // Cases are named by position, so a row inserted in the middle renames
                           // those after it.
                           return "Case" + std::to_string(info.index);
                         });

struct KeepCase {
  // A negative value puts the end of validity before `soon`.
  int endAfterSoon;  // seconds from `soon` to the token's validity end
  bool applies;
  // Compared only when `applies` is true; otherwise the caller's value must stay untouched.
  long keep;
};

class GuiRemoteKeep : public ::testing::TestWithParam<KeepCase> {};

TEST_P(GuiRemoteKeep, KeepTimeFromTheTokensValidity)
{
  // Twenty seconds before midnight UTC, so most rows cross into the next day: 30 seconds later is
  // 00:00:10 on 15 March, written "20260315000010" plus "00".
  const QDateTime soon(QDate(2026, 3, 14), QTime(23, 59, 40), Qt::UTC);
  const QString validity = soon.addSecs(GetParam().endAfterSoon).toString("yyyyMMddHHmmss") + "00";
  // A value no row expects as a result, so a write made despite a false return is noticed.
  long keep = -7;
  EXPECT_EQ(GetParam().applies, MrvGuiCtx::pinKeepSecondsForValidity(soon, validity, keep)) << validity.toStdString();
  EXPECT_EQ(GetParam().applies ? GetParam().keep : -7, keep);
}

// Ends 2 to 59 seconds away are raised to 60, while 0 and 1 are kept as they are. From 60 up the
// real distance counts, with no cap at a day: 25 hours stay 90000 seconds.
INSTANTIATE_TEST_SUITE_P(Ends, GuiRemoteKeep,
                         ::testing::Values(KeepCase{30, true, 60}, KeepCase{61, true, 61}, KeepCase{2, true, 60},
                                           KeepCase{59, true, 60}, KeepCase{1, true, 1},
                                           KeepCase{3600 * 25, true, 3600 * 25},
                                           // the two extra characters sort the same second after `soon`
                                           KeepCase{0, true, 0},
                                           KeepCase{-5, false, 0}),
                         [](const ::testing::TestParamInfo<KeepCase>& info) {
                           return "Case" + std::to_string(info.index);
                         });

TEST(GuiRemoteKeepText, MalformedValidityChangesNothing)
{
  const QDateTime soon(QDate(2026, 3, 14), QTime(12, 0), Qt::UTC);
  long keep = -7;
  // The three non-empty texts all sort after `soon` as plain strings, so comparing text is not
  // enough to refuse them. The last two even have the full 16 characters, but month "99" or "XX"
  // is no date.
  for (const char* text : {"", "9", "99999999999999xx", "2099XX01000000  "})
    EXPECT_FALSE(MrvGuiCtx::pinKeepSecondsForValidity(soon, QString::fromLatin1(text), keep)) << text;
  // One variable goes through all four calls, so a single check at the end shows that none of them
  // wrote to it.
  EXPECT_EQ(-7, keep);
}

TEST(GuiSeed, BytesFromTheSystem)
{
  EXPECT_TRUE(MrvGuiCtx::generateSeed(0).empty());
  // Two seeds of 32 random bytes are equal by chance with a probability of 2^-256, so equal ones
  // mean a constant or repeating source.
  const std::vector<char> a = MrvGuiCtx::generateSeed(32), b = MrvGuiCtx::generateSeed(32);
  ASSERT_EQ(32u, a.size());
  EXPECT_NE(a, b);
  EXPECT_EQ(1000u, MrvGuiCtx::generateSeed(1000).size());
}

}  // namespace
