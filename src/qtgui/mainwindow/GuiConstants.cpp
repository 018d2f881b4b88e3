#include "mainwindow/GuiConstants.h"

#include <QCoreApplication>
#include <QObject>

#include <cstring>

#include "src/api/core/mrvcodes.h"

const std::map<QString, SgnFormatGui> SgnFormatExtensions = {
    {QStringLiteral(".asice"), SGN_FORMAT_ASIC},       {QStringLiteral(".asics"), SGN_FORMAT_ASIC},
    {QStringLiteral(".dud"), SGN_FORMAT_XADES},        {QStringLiteral(".eml"), SGN_FORMAT_CADES_SMIME},
    {QStringLiteral(".p7m"), SGN_FORMAT_CADES_CMS},    {QStringLiteral(".p7s"), SGN_FORMAT_CADES_SMIME},
    {QStringLiteral(".pdf"), SGN_FORMAT_PADES},        {QStringLiteral(".pem"), SGN_FORMAT_XADES},
    {QStringLiteral(".sdoc"), SGN_FORMAT_XADES},       {QStringLiteral(".sig"), SGN_FORMAT_CADES_CMS},
    {QStringLiteral(".xades"), SGN_FORMAT_XADES},      {QStringLiteral(".xml"), SGN_FORMAT_XADES},
};

QStringList signedFileNameFilters()
{
  QStringList filters;
  for (const auto& row : SgnFormatExtensions)
    filters << QLatin1Char('*') + row.first;
  return filters;
}

const MrvErrorText mrvErrorToText[kMrvErrorToTextCount] = {
    {125, "Brak zdefiniowanego serwera znakowania czasem"},
    {89, "Wskazany plik nie zawiera prawidłowego podpisu"},
    {43, "Proszę włożyć kartę do czytnika"},
    {44, "Błąd podczas komunikacji z kartą"},
    {183, "Wskazany plik nie jest plikiem XML."},
    {204, "Błąd połączenia z serwerem"},
    {211, "Błąd połączenia z serwerem"},
    {210, "Błąd połączenia z serwerem"},
    {217, "Zbyt duży rozmiar pliku."},
    {72, "Nie udało się pobrać certyfikatu."},
    {218, "Błędny certyfikat SSL"},
    {219, "Błąd połączenia przy pomocy SSL"},
    {220, "Błędny format URL."},
    {221, "Nie udało się rozpoznać adresu serwera."},
    {106, "Przekroczony czas oczekiwania."},
    {222, "Zbyt duży rozmiar podpisu."},
    {-1, "Dokument pominięty na żądanie użytkownika"},
    {-16, "Brak dokumentu do weryfikacji podpisu odłączonego"},
    {-17, "W celu złożenia następnego podpisu wybierz \"Funkcje zaawansowane\\Dodaj podpis\""},
    {-18, "Nie można utworzyć pliku tymczasowego"},
    {-5, "Nie można usunąć pliku wejściowego "},
    {-6, "Nie można zmienić nazwy pliku wyjściowego"},
    {-19, "Operacja niedostępna dla dokumentu pdf"},
    {-20, "Błąd wewnętrzny aplikacji"},
    {-21, "Nie można otworzyć podpisanego dokumentu"},
    {-23, "Anulowano na żądanie użytkownika. Plik nie został zmieniony."},
    {-24, "Plik został zmieniony przez inny program w trakcie tej operacji i nie został zastąpiony. Wykonaj operację ponownie."},
    {-22, "Dodawanie kontrpodpisu do podpisów w postaci LONG lub archiwalnej nie jest aktualnie obsługiwane"},
    {87, "Lista CRL jest przeterminowana"},
    {88, "Niepoprawny format listy CRL"},
    {100, "Brak pamięci"},
    {158, "Błąd bazy danych"},
    {20, "Błędne parametry wywołania funkcji API"},
    {56, "Błąd otwarcia pliku wejściowego"},
    {202, "Plik wejściowy jest pusty"},
    {141, "Wewnętrzny błąd Morvelan"},
    {22, "API nie zainicjowane"},
    {161, "Nieznany wyjątek"},
    {198, "Wskazana lista CRL nie może być dodana do bazy danych ponieważ czas jej utworzenia jest późniejszy niż "
          "czas aktualny, należy sprawdzić aktualny czas i datę ustawione w komputerze"},
    {199, "Błąd weryfikacji podpisu pod listą CRL"},
    {200, "Błąd budowy ścieżki certyfikatów dla listy CRL"},
    {201, "Wystąpił błąd weryfikacji listy CRL"},
};

namespace tolvoConnector {

const std::map<ServerReturnCodes, const char*> errorCodesMap = {
    {tolvoConnector::ServerReturnCodes(1), "Błąd protokołu TLS"},
    {tolvoConnector::ServerReturnCodes(2), "Błąd socka"},
    {tolvoConnector::ServerReturnCodes(30), "Nie znaleziono konta"},
    {tolvoConnector::ServerReturnCodes(31), "Nie znaleziono urządzenia"},
    {tolvoConnector::ServerReturnCodes(32), "Błąd aktywacji"},
    {tolvoConnector::ServerReturnCodes(33), "Nie znaleziono transakcji"},
    {tolvoConnector::ServerReturnCodes(34), "Błąd powiadomienia"},
    {tolvoConnector::ServerReturnCodes(36), "Błędny status urządzenia"},
    {tolvoConnector::ServerReturnCodes(37), "Upłynął okres ważności certyfikatu"},
    {tolvoConnector::ServerReturnCodes(38), "Wyjątek certyfikatu"},
    {tolvoConnector::ServerReturnCodes(39), "Certyfikat nie znaleziony"},
    {tolvoConnector::ServerReturnCodes(40), "Nie znaleziono prawidłowego certyfikatu"},
    {tolvoConnector::ServerReturnCodes(41), "Identyfikator urządzenia został już wygenerowany"},
    {tolvoConnector::ServerReturnCodes(42), "Niewłaściwy status transakcji"},
    {tolvoConnector::ServerReturnCodes(43), "Niewłaściwy status konta"},
    {tolvoConnector::ServerReturnCodes(44), "Generowanie kodu aktywacyjnego"},
    {tolvoConnector::ServerReturnCodes(45), "Błąd generacji QR kodu"},
    {tolvoConnector::ServerReturnCodes(46), "Nieunikalny identyfikator klucza"},
    {tolvoConnector::ServerReturnCodes(47), "Niewłaściwy status sesji podpisywania"},
    {tolvoConnector::ServerReturnCodes(48), "Nie znaleziono sesji podpisywania"},
    {tolvoConnector::ServerReturnCodes(49), "Akcja nie znaleziona"},
    {tolvoConnector::ServerReturnCodes(50), "Osiągnięto limit SMS-ów"},
    {tolvoConnector::ServerReturnCodes(51), "Wewnętrzny błąd"},
    {tolvoConnector::ServerReturnCodes(52), "Błąd ładowania klucza"},
    {tolvoConnector::ServerReturnCodes(53), "Błędne hasło klucza"},
    {tolvoConnector::ServerReturnCodes(54), "Klucz zablokowany"},
    {tolvoConnector::ServerReturnCodes(55), "Brak klucza do podpisu"},
    {tolvoConnector::ServerReturnCodes(56), "Nie znaleziono sesji"},
    {tolvoConnector::ServerReturnCodes(57), "Niepoprany status certyfikatu"},
    {tolvoConnector::ServerReturnCodes(58), "Brak przepustowości"},
    {tolvoConnector::ServerReturnCodes(59), "Nie znaleziono klucza"},
    {tolvoConnector::ServerReturnCodes(60), "Błędne żądanie"},
    {tolvoConnector::ServerReturnCodes(61), "Brak certyfikatu"},
    {tolvoConnector::ServerReturnCodes(62), "Błąd podpisu"},
    {tolvoConnector::ServerReturnCodes(63), "Błędna długość klucza"},
    {tolvoConnector::ServerReturnCodes(64), "Nieprawidłowy status identyfikatora urządzenia"},
    {tolvoConnector::ServerReturnCodes(65), "Wiadomość nie została odebrana"},
    {tolvoConnector::ServerReturnCodes(66), "Nie znaleziono wiadomości"},
};

}  // namespace tolvoConnector

const std::map<SgnFormatGui, QString> signatureFormatMap = {
    {SGN_FORMAT_XADES, QStringLiteral("XAdES")},
    {SGN_FORMAT_CADES_CMS, QStringLiteral("CAdES")},
    {SGN_FORMAT_PADES, QStringLiteral("PAdES")},
    {SGN_FORMAT_PADES_VISIBLE, QStringLiteral("PAdES")},
};

const std::map<SgnTypeGui, QString> signatureTypeMap = {
    {SGN_TYPE_ENVELOPING, QStringLiteral("ENVELOPING")},
    {SGN_TYPE_DETACHED, QStringLiteral("DETACHED")},
    {SGN_TYPE_ENVELOPED, QStringLiteral("ENVELOPED")},
};

QDir userLastPath = QDir::home();

const std::string empty;

QString coreErrorText(int code, const char* text)
{
  if (text == nullptr)
    return QString();
  const QString full = QString::fromUtf8(text);
  const mrvcodes::ErrRow* row = mrvcodes::findErr(code);
  if (row == nullptr) {
    if (full.startsWith(QString::fromUtf8("Nieznany kod błędu ")))
      return QObject::tr("Nieznany kod błędu %1 !!!").arg(code);
    return QObject::tr(text);
  }
  // A text with a part of its own between a fixed beginning and end.
  const auto filled = [&full](const char* pattern, const char* mark, QString& out) {
    const QString form = QString::fromUtf8(pattern);
    const int at = form.indexOf(QLatin1String(mark));
    const QString head = form.left(at), tail = form.mid(at + int(std::strlen(mark)));
    if (at < 0 || !full.startsWith(head) || !full.endsWith(tail) || full.size() < head.size() + tail.size())
      return false;
    const QString part = full.mid(head.size(), full.size() - head.size() - tail.size());
    out = QObject::tr(pattern).replace(QLatin1String(mark), part);
    return true;
  };
  QString out;
  if (code == mrvrc::kVrt && filled("Urządzenie Tessarin Vorta zwróciło błąd nr %X !!!", "%X", out))
    return out;
  if (code == mrvrc::kCrdCom && filled("Błąd komunikacji z kartą, biblioteka PKCS#11 zwróciła błąd: %s !!!", "%s", out))
    return out;
  const QString own = QString::fromUtf8(row->text);
  const QString separator = QStringLiteral(": ");
  if (full.size() > own.size() + separator.size() && full.startsWith(own + separator)) {
    const QByteArray kept = full.mid(own.size() + separator.size()).toUtf8();
    return QObject::tr(row->text) + separator + QObject::tr(kept.constData());
  }
  return QObject::tr(text);
}

QString appDisplayName() { return QCoreApplication::translate("QObject", APP_DISPLAY_NAME); }
