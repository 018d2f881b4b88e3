#include "TolvoTranslator.h"

#include <QCoreApplication>
#include <QString>
#include <QtGlobal>

#include <iterator>

#include "engine/MrvGuiCtx.h"
#include "mainwindow/ConfManager.h"

namespace {

// Indexed by CommunicationCode; trailing blanks belong to the texts.
constexpr const char* kCommunicationTexts[] = {
    QT_TRANSLATE_NOOP("QObject", "Wymagany jest identyfikator klucza!!!"),
    QT_TRANSLATE_NOOP("QObject", "Nie znaleziono nowszego certyfikatu niż jest w konfiguracji!!! "),
    QT_TRANSLATE_NOOP("QObject", "Nie udało się zapisać certyfikatu w systemie"),
    QT_TRANSLATE_NOOP("QObject", "Certyfikat został zainstalowany!"),
    QT_TRANSLATE_NOOP("QObject", "Proszę czekać"),
    QT_TRANSLATE_NOOP("QObject", "Anuluj"),
    QT_TRANSLATE_NOOP("QObject", "Wystąpił błąd: "),
    QT_TRANSLATE_NOOP("QObject", "Trwa zapisywanie certyfikatu w sytemie"),
    QT_TRANSLATE_NOOP("QObject", "MORVELAN Konfiguracja tolvo"),
    QT_TRANSLATE_NOOP("QObject", "Trwa pobieranie certyfikatu..."),
    QT_TRANSLATE_NOOP("QObject", "Wymagana jest przyjazna nazwa komputera!!!"),
    QT_TRANSLATE_NOOP("QObject", "Podany klucz został już wcześniej aktywowany na tym urządzeniu!!! "),
    QT_TRANSLATE_NOOP("QObject", "Procedura aktywacji zakończyła się sukcesem."),
    QT_TRANSLATE_NOOP("QObject", "Konfiguracja nie powiodła się!"),
    QT_TRANSLATE_NOOP("QObject", "Wystąpił problem z inicjowaniem połączenia z serwerem"),
    QT_TRANSLATE_NOOP("QObject", "Transakcja została odrzucona!"),
    QT_TRANSLATE_NOOP("QObject", "Upłynął limit czasu oczekiwania na odpowiedź!"),
    nullptr,
    QT_TRANSLATE_NOOP("QObject", "Błędny certyfikat TLS: "),
    QT_TRANSLATE_NOOP("QObject", "Wystąpił błąd odczytu certyfikatu!"),
    QT_TRANSLATE_NOOP("QObject", "Błąd podczas uzgadniania połączenia TLS:"),
    QT_TRANSLATE_NOOP("QObject", "Błąd operacji sieciowych."),
    QT_TRANSLATE_NOOP("QObject", "Serwer zamknął połączenie."),
    QT_TRANSLATE_NOOP("QObject", "Błąd funkcji "),
    QT_TRANSLATE_NOOP("QObject", "W celu uruchomienia programu należy zamknąć drugą instancję "),
    QT_TRANSLATE_NOOP("QObject", "Certyfikat : "),
    QT_TRANSLATE_NOOP("QObject", "Wystąpił błąd w komunikacji z Microsoft CSP "),
};
static_assert(std::size(kCommunicationTexts) == CC_CSP_COMMUNICATION_ERROR + 1, "one text per code");

struct NamedText {
  const char* name;
  const char* text;
};

// In the order they are compared.
constexpr NamedText kErrorNameTexts[] = {
    {"ACCOUNT_NOT_FOUND", QT_TRANSLATE_NOOP("QObject", "Konto o danym identyfikatorze klucza nie zostało znalezione!")},
    {"DEVICE_NOT_FOUND", QT_TRANSLATE_NOOP("QObject", "Nie znaleziono urządzenia!")},
    {"CERTIFICATE_NOT_FOUND", QT_TRANSLATE_NOOP("QObject", "Nie znaleziono certyfikatu dla konta!")},
    {"VALID_CERTIFICATE_NOT_FOUND", QT_TRANSLATE_NOOP("QObject", "Nie znaleziono ważnego certyfikatu!")},
    {"DEVICE_ID_ALREADY_GENERATED",
     QT_TRANSLATE_NOOP("QObject", "Żądanie wygenerowania identyfikatora dla urządzenia zostało już potwierdzone!")},
    {"IMPROPER_ACCOUNT_STATUS", QT_TRANSLATE_NOOP("QObject", "Status konta nie pozwala na wykonanie operacji!")},
    {"IMPROPER_DEVICE_ID_STATUS",
     QT_TRANSLATE_NOOP("QObject", "Status identyfikatora urządzenia nie pozwala na wykonanie operacji!")},
    {"ACCOUNT_LOCKED", QT_TRANSLATE_NOOP("QObject", "Konto jest obecnie zablokowane, proszę spróbować później!")},
};

struct AlertText {
  TLSAPI::TLSAlertDescription description;
  const char* text;
};

constexpr AlertText kAlertTexts[] = {
    {TLSAPI::ALERT_CLOSE_NOTIFY, QT_TRANSLATE_NOOP("QObject", "Informacja o zamknięciu połączenia TLS")},
    {TLSAPI::ALERT_UNEXPECTED_MESSAGE, QT_TRANSLATE_NOOP("QObject", "Nieoczekiwany komunikat TLS")},
    {TLSAPI::ALERT_BAD_RECORD_MAC, QT_TRANSLATE_NOOP("QObject", "Błędny kod MAC pod ramką protokołu TLS")},
    {TLSAPI::ALERT_DECRYPTION_FAILED, QT_TRANSLATE_NOOP("QObject", "Błąd deszyfrowania danych TLS")},
    {TLSAPI::ALERT_RECORD_OVERFLOW, QT_TRANSLATE_NOOP("QObject", "Błędna długość ramki protokołu TLS")},
    {TLSAPI::ALERT_DECOMPRESSION_FAILURE, QT_TRANSLATE_NOOP("QObject", "Błąd dekompresji danych TLS")},
    {TLSAPI::ALERT_HANDSHAKE_FAILURE, QT_TRANSLATE_NOOP("QObject", "Błąd negocjowania parametrów połączenia TLS")},
    {TLSAPI::ALERT_BAD_CERTIFICATE, QT_TRANSLATE_NOOP("QObject", "Błędny format certyfikatu")},
    {TLSAPI::ALERT_UNSUPPORTED_CERTIFICATE, QT_TRANSLATE_NOOP("QObject", "Niewspierany typ certyfikatu")},
    {TLSAPI::ALERT_CERTIFICATE_REVOKED, QT_TRANSLATE_NOOP("QObject", "Unieważniony certyfikat")},
    {TLSAPI::ALERT_CERTIFICATE_EXPIRED, QT_TRANSLATE_NOOP("QObject", "Przeterminowany certyfikat")},
    {TLSAPI::ALERT_CERTIFICATE_UNKNOWN,
     QT_TRANSLATE_NOOP("QObject", "Nieznany status certyfikatu. Sprawdź czy zainstalowana jest aktualna lista CRL")},
    {TLSAPI::ALERT_ILLEGAL_PARAMETER, QT_TRANSLATE_NOOP("QObject", "Błędny parametr")},
    {TLSAPI::ALERT_UNKNOWN_CA,
     QT_TRANSLATE_NOOP("QObject", "Niezaufany certyfikat urzędu lub błąd budowy ścieżki certyfikatów")},
    {TLSAPI::ALERT_ACCESS_DENIED, QT_TRANSLATE_NOOP("QObject", "Brak dostępu")},
    {TLSAPI::ALERT_DECODE_ERROR, QT_TRANSLATE_NOOP("QObject", "Błąd dekodowania danych TLS")},
    {TLSAPI::ALERT_DECRYPT_ERROR, QT_TRANSLATE_NOOP("QObject", "Błąd deszyfrowania danych TLS")},
    {TLSAPI::ALERT_EXPORT_RESTRICTION,
     QT_TRANSLATE_NOOP("QObject", "Ograniczenia eksportowe nie pozwalają na nawiązanie sesji TLS")},
    {TLSAPI::ALERT_PROTOCOL_VERSION, QT_TRANSLATE_NOOP("QObject", "Błędna wersja protokołu")},
    {TLSAPI::ALERT_INSUFFICIENT_SECURITY,
     QT_TRANSLATE_NOOP("QObject", "Niewystarczający poziom bezpieczeństwa parametrów sesji TLS")},
    {TLSAPI::ALERT_INTERNAL_ERROR, QT_TRANSLATE_NOOP("QObject", "Błąd wewnętrzny")},
    {TLSAPI::ALERT_USER_CANCELED, QT_TRANSLATE_NOOP("QObject", "Uzgadnianie połączenia TLS przerwane przez użytkownika")},
    {TLSAPI::ALERT_NO_RENEGOTIATION,
     QT_TRANSLATE_NOOP("QObject", "Renegocjacja parametrów protokołu TLS jest niemożliwa")},
    // Registered after TLS 1.2 (RFC 7507, RFC 8446).
    {TLSAPI::ALERT_INAPPROPRIATE_FALLBACK,
     QT_TRANSLATE_NOOP("QObject", "Niedozwolony powrót do starszej wersji protokołu TLS")},
    {TLSAPI::ALERT_MISSING_EXTENSION, QT_TRANSLATE_NOOP("QObject", "Brak wymaganego rozszerzenia TLS")},
    {TLSAPI::ALERT_UNSUPPORTED_EXTENSION, QT_TRANSLATE_NOOP("QObject", "Nieobsługiwane rozszerzenie TLS")},
    {TLSAPI::ALERT_UNRECOGNIZED_NAME, QT_TRANSLATE_NOOP("QObject", "Nieznana nazwa serwera")},
    {TLSAPI::ALERT_BAD_CERTIFICATE_STATUS_RESPONSE,
     QT_TRANSLATE_NOOP("QObject", "Błędna odpowiedź o statusie certyfikatu")},
    {TLSAPI::ALERT_UNKNOWN_PSK_IDENTITY, QT_TRANSLATE_NOOP("QObject", "Nieznany identyfikator klucza PSK")},
    {TLSAPI::ALERT_CERTIFICATE_REQUIRED, QT_TRANSLATE_NOOP("QObject", "Wymagany certyfikat klienta")},
    {TLSAPI::ALERT_NO_APPLICATION_PROTOCOL, QT_TRANSLATE_NOOP("QObject", "Brak wspólnego protokołu aplikacji")},
};

QString translated(const char* text) { return QCoreApplication::translate("QObject", text); }

std::string utf8(const QString& text)
{
  const QByteArray bytes = text.toUtf8();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// The help line of the setting: "<phone>|<mail>".
QString helpLineSentence()
{
  std::string line;
  if (mrvGuiCtx != nullptr && mrvGuiCtx->settings != nullptr)
    line = mrvGuiCtx->settings->GuiHelpLine;
  const std::size_t bar = line.find('|');
  const QString phone = QString::fromStdString(line.substr(0, bar));
  const QString mail = bar == std::string::npos ? QString() : QString::fromStdString(line.substr(bar + 1));
  // One text, so that a translation may put the number and address where its
  // language wants them.
  return QCoreApplication::translate(
             "QObject", "Skontaktuj się z infolinią Dalvon pod numerem tel. %1 lub wysyłając mail na adres %2.")
      .arg(phone, mail);
}

}  // namespace

std::string getStringFromCommunicationCode(CommunicationCode code)
{
  const int index = static_cast<int>(code);
  if (index < 0 || index >= static_cast<int>(std::size(kCommunicationTexts)) || kCommunicationTexts[index] == nullptr)
    return std::string();
  return utf8(translated(kCommunicationTexts[index]));
}

std::string getStringFromErrorCode(const std::string& errorName)
{
  for (const NamedText& row : kErrorNameTexts)
    if (errorName == row.name)
      return utf8(translated(row.text));
  return utf8(helpLineSentence());
}

std::string GetAlertText(TLSAPI::TLSAlertLevel level, TLSAPI::TLSAlertDescription description)
{
  const char* levelText = level == TLSAPI::ALERT_LEVEL_WARNING ? QT_TRANSLATE_NOOP("QObject", "Ostrzeżenie")
                          : level == TLSAPI::ALERT_LEVEL_FATAL ? QT_TRANSLATE_NOOP("QObject", "Błąd krytyczny")
                                                               : QT_TRANSLATE_NOOP("QObject", "Nieznany");
  const char* descriptionText = QT_TRANSLATE_NOOP("QObject", "Nieznany błąd");
  for (const AlertText& row : kAlertTexts)
    if (row.description == description)
      descriptionText = row.text;
  return utf8(translated(QT_TRANSLATE_NOOP("QObject", "Poziom: ")) + translated(levelText) + QStringLiteral(", ") +
              translated(QT_TRANSLATE_NOOP("QObject", "Opis: ")) + translated(descriptionText));
}
