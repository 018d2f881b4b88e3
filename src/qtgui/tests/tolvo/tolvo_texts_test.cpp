// The remote-signing texts: every result code, every service error name and
// every TLS alert, in Polish and through the shipped catalogues.
#include <QTranslator>

#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/MrvGuiCtx.h"
#include "gui_support.h"
#include "mainwindow/ConfManager.h"
#include "mainwindow/MVGuiUtils.h"
#include "tolvo/TolvoTranslator.h"

namespace {

const char* const kCodeTexts[] = {
    "Wymagany jest identyfikator klucza!!!",
    "Nie znaleziono nowszego certyfikatu niż jest w konfiguracji!!! ",
    "Nie udało się zapisać certyfikatu w systemie",
    "Certyfikat został zainstalowany!",
    "Proszę czekać",
    "Anuluj",
    "Wystąpił błąd: ",
    "Trwa zapisywanie certyfikatu w sytemie",
    "MORVELAN Konfiguracja tolvo",
    "Trwa pobieranie certyfikatu...",
    "Wymagana jest przyjazna nazwa komputera!!!",
    "Podany klucz został już wcześniej aktywowany na tym urządzeniu!!! ",
    "Procedura aktywacji zakończyła się sukcesem.",
    "Konfiguracja nie powiodła się!",
    "Wystąpił problem z inicjowaniem połączenia z serwerem",
    "Transakcja została odrzucona!",
    "Upłynął limit czasu oczekiwania na odpowiedź!",
    "",
    "Błędny certyfikat TLS: ",
    "Wystąpił błąd odczytu certyfikatu!",
    "Błąd podczas uzgadniania połączenia TLS:",
    "Błąd operacji sieciowych.",
    "Serwer zamknął połączenie.",
    "Błąd funkcji ",
    "W celu uruchomienia programu należy zamknąć drugą instancję ",
    "Certyfikat : ",
    "Wystąpił błąd w komunikacji z Microsoft CSP ",
};

struct NameCase {
  const char* name;
  const char* text;
};
const NameCase kNameTexts[] = {
    {"ACCOUNT_NOT_FOUND", "Konto o danym identyfikatorze klucza nie zostało znalezione!"},
    {"DEVICE_NOT_FOUND", "Nie znaleziono urządzenia!"},
    {"CERTIFICATE_NOT_FOUND", "Nie znaleziono certyfikatu dla konta!"},
    {"VALID_CERTIFICATE_NOT_FOUND", "Nie znaleziono ważnego certyfikatu!"},
    {"DEVICE_ID_ALREADY_GENERATED", "Żądanie wygenerowania identyfikatora dla urządzenia zostało już potwierdzone!"},
    {"IMPROPER_ACCOUNT_STATUS", "Status konta nie pozwala na wykonanie operacji!"},
    {"IMPROPER_DEVICE_ID_STATUS", "Status identyfikatora urządzenia nie pozwala na wykonanie operacji!"},
    {"ACCOUNT_LOCKED", "Konto jest obecnie zablokowane, proszę spróbować później!"},
};

struct AlertCase {
  int description;
  const char* text;
};
const AlertCase kAlertTexts[] = {
    {0, "Informacja o zamknięciu połączenia TLS"},
    {10, "Nieoczekiwany komunikat TLS"},
    {20, "Błędny kod MAC pod ramką protokołu TLS"},
    {21, "Błąd deszyfrowania danych TLS"},
    {22, "Błędna długość ramki protokołu TLS"},
    {30, "Błąd dekompresji danych TLS"},
    {40, "Błąd negocjowania parametrów połączenia TLS"},
    {42, "Błędny format certyfikatu"},
    {43, "Niewspierany typ certyfikatu"},
    {44, "Unieważniony certyfikat"},
    {45, "Przeterminowany certyfikat"},
    {46, "Nieznany status certyfikatu. Sprawdź czy zainstalowana jest aktualna lista CRL"},
    {47, "Błędny parametr"},
    {48, "Niezaufany certyfikat urzędu lub błąd budowy ścieżki certyfikatów"},
    {49, "Brak dostępu"},
    {50, "Błąd dekodowania danych TLS"},
    {51, "Błąd deszyfrowania danych TLS"},
    {60, "Ograniczenia eksportowe nie pozwalają na nawiązanie sesji TLS"},
    {70, "Błędna wersja protokołu"},
    {71, "Niewystarczający poziom bezpieczeństwa parametrów sesji TLS"},
    {80, "Błąd wewnętrzny"},
    {90, "Uzgadnianie połączenia TLS przerwane przez użytkownika"},
    {100, "Renegocjacja parametrów protokołu TLS jest niemożliwa"},
    {86, "Niedozwolony powrót do starszej wersji protokołu TLS"},
    {109, "Brak wymaganego rozszerzenia TLS"},
    {110, "Nieobsługiwane rozszerzenie TLS"},
    {112, "Nieznana nazwa serwera"},
    {113, "Błędna odpowiedź o statusie certyfikatu"},
    {115, "Nieznany identyfikator klucza PSK"},
    {116, "Wymagany certyfikat klienta"},
    {120, "Brak wspólnego protokołu aplikacji"},
    // Values without a text of their own, among them neighbours of real ones.
    {1, "Nieznany błąd"},
    {41, "Nieznany błąd"},
    {111, "Nieznany błąd"},
    {114, "Nieznany błąd"},
    {255, "Nieznany błąd"},
    {-1, "Nieznany błąd"},
};

constexpr char kHelpLine[] = "+48 22 555 01 02|pomoc@example.test";
constexpr char kHelpText[] =
    "Skontaktuj się z infolinią Dalvon pod numerem tel. +48 22 555 01 02 lub wysyłając mail na adres "
    "pomoc@example.test.";

std::string text(int code) { return getStringFromCommunicationCode(static_cast<CommunicationCode>(code)); }

// The help line is read from the engine's settings.
class TolvoTexts : public guitest::GuiTest {
protected:
  void SetUp() override
  {
    guitest::GuiTest::SetUp();
    if (HasFatalFailure())
      return;
    engine = std::make_unique<MrvGuiCtx>();
    ASSERT_EQ(engine.get(), mrvGuiCtx);
    engine->settings->GuiHelpLine = kHelpLine;
  }
  void TearDown() override
  {
    QCoreApplication::removeTranslator(&catalogue);
    engine.reset();
    guitest::GuiTest::TearDown();
  }
  QTranslator catalogue;
  std::unique_ptr<MrvGuiCtx> engine;
};

TEST_F(TolvoTexts, EveryCommunicationCode)
{
  for (int code = 0; code < static_cast<int>(std::size(kCodeTexts)); ++code)
    EXPECT_EQ(kCodeTexts[code], text(code)) << "code " << code;
  // Outside the enumeration: no text.
  for (int code : {27, 28, -1, 1000})
    EXPECT_EQ("", text(code)) << "code " << code;
}

TEST_F(TolvoTexts, ServerErrorNames)
{
  for (const NameCase& c : kNameTexts) {
    EXPECT_EQ(c.text, getStringFromErrorCode(c.name)) << c.name;
    // The names are compared exactly: lower case or a trailing blank is an
    // unknown name.
    EXPECT_EQ(kHelpText, getStringFromErrorCode(QString::fromLatin1(c.name).toLower().toStdString())) << c.name;
    EXPECT_EQ(kHelpText, getStringFromErrorCode(std::string(c.name) + " ")) << c.name;
  }
  for (const char* other : {"", "INTERNAL_ERROR", "ACCOUNT", "ACCOUNT_NOT_FOUND_"})
    EXPECT_EQ(kHelpText, getStringFromErrorCode(other)) << other;
}

TEST_F(TolvoTexts, HelpLineFollowsTheSetting)
{
  struct Case {
    const char* setting;
    const char* expected;
  } cases[] = {
      {"800 100 200|infolinia@dalvon.test",
       "Skontaktuj się z infolinią Dalvon pod numerem tel. 800 100 200 lub wysyłając mail na adres "
       "infolinia@dalvon.test."},
      // Place markers in the values are not expanded a second time.
      {"%2|%1", "Skontaktuj się z infolinią Dalvon pod numerem tel. %2 lub wysyłając mail na adres %1."},
      {"800 100 200", "Skontaktuj się z infolinią Dalvon pod numerem tel. 800 100 200 lub wysyłając mail na adres ."},
  };
  for (const Case& c : cases) {
    engine->settings->GuiHelpLine = c.setting;
    EXPECT_EQ(c.expected, getStringFromErrorCode("NO_SUCH_NAME")) << c.setting;
  }
}

TEST_F(TolvoTexts, AlertLevelsAndDescriptions)
{
  struct Level {
    int level;
    const char* text;
  } levels[] = {{1, "Ostrzeżenie"}, {2, "Błąd krytyczny"}, {0, "Nieznany"}, {3, "Nieznany"}, {-2, "Nieznany"}};
  for (const Level& l : levels)
    for (const AlertCase& d : kAlertTexts)
      EXPECT_EQ(std::string("Poziom: ") + l.text + ", Opis: " + d.text, GetAlertText(l.level, d.description))
          << l.level << "/" << d.description;
  EXPECT_EQ("Poziom: Nieznany, Opis: Brak wymaganego rozszerzenia TLS", GetAlertText(3, 109));
}

// Every text of the three tables in the shipped catalogues of the other
// languages; a text a catalogue lacks would stay Polish for that user.
TEST_F(TolvoTexts, CataloguesTranslateEveryText)
{
  for (const char* file : {"morvelan_en.qm", "morvelan_uk.qm", "morvelan_ru.qm"}) {
    ASSERT_TRUE(MVGuiUtils::switchTranslator(catalogue, QString::fromLatin1(file))) << file;
    for (int code = 0; code < static_cast<int>(std::size(kCodeTexts)); ++code) {
      if (code != CC_KEYS_SERVICE_NOT_SET && code != CC_CONFIGURATION_TITLE) {
        EXPECT_NE(kCodeTexts[code], text(code)) << file << " code " << code;
      }
    }
    EXPECT_EQ("", text(CC_KEYS_SERVICE_NOT_SET)) << file;
    for (const NameCase& c : kNameTexts)
      EXPECT_NE(c.text, getStringFromErrorCode(c.name)) << file << " " << c.name;
    const std::string help = getStringFromErrorCode("NO_SUCH_NAME");
    EXPECT_NE(kHelpText, help) << file;
    EXPECT_NE(std::string::npos, help.find("+48 22 555 01 02")) << file << ": " << help;
    EXPECT_NE(std::string::npos, help.find("pomoc@example.test")) << file << ": " << help;
    for (const AlertCase& d : kAlertTexts) {
      const std::string alert = GetAlertText(2, d.description);
      EXPECT_EQ(std::string::npos, alert.find("Poziom: ")) << file << ": " << alert;
      EXPECT_EQ(std::string::npos, alert.find("Błąd krytyczny")) << file << ": " << alert;
      EXPECT_EQ(std::string::npos, alert.find("Opis: ")) << file << ": " << alert;
      const std::string polishDescription = d.text;
      EXPECT_EQ(std::string::npos, alert.find(polishDescription)) << file << ": " << alert;
    }
  }
}

TEST_F(TolvoTexts, EnglishCatalogueAndBackToPolish)
{
  ASSERT_TRUE(MVGuiUtils::switchTranslator(catalogue, QStringLiteral("morvelan_en.qm")));
  EXPECT_EQ("Certificate : ", text(CC_CERTIFICATE_PREFIX));
  EXPECT_EQ("No account with the given key identifier was found!", getStringFromErrorCode("ACCOUNT_NOT_FOUND"));
  EXPECT_EQ("Please call the Dalvon help line at +48 22 555 01 02 or write to pomoc@example.test.",
            getStringFromErrorCode("NO_SUCH_NAME"));
  EXPECT_EQ("Level: Fatal error, Description: Invalid certificate format", GetAlertText(2, 42));
  EXPECT_EQ("Level: Unknown, Description: Unknown error", GetAlertText(3, 111));
  EXPECT_EQ("Level: Fatal error, Description: A client certificate is required", GetAlertText(2, 116));

  // A language without a catalogue: nothing is installed and the texts are
  // the Polish ones, also after another language was in use.
  EXPECT_FALSE(MVGuiUtils::switchTranslator(catalogue, QStringLiteral("morvelan_de.qm")));
  for (int code = 0; code < static_cast<int>(std::size(kCodeTexts)); ++code)
    EXPECT_EQ(kCodeTexts[code], text(code)) << "code " << code;
  EXPECT_EQ(kNameTexts[0].text, getStringFromErrorCode(kNameTexts[0].name));
  EXPECT_EQ(kHelpText, getStringFromErrorCode("NO_SUCH_NAME"));
  EXPECT_EQ("Poziom: Błąd krytyczny, Opis: Błędny format certyfikatu", GetAlertText(2, 42));
}

}  // namespace
