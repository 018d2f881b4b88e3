#include "commonerror.h"

#include "ZirizException.h"

namespace {

struct ErrDesc {
  int code;
  const char* text;
};

// One entry per code in code order, closed by code 54 without text at position 54.
constexpr ErrDesc ceErrDesc[] = {
    {0, "Sukces"},
    {1, "Brak pamięci"},
    {2, "Błąd bazy danych"},
    {3, "Błąd operacji RSA"},
    {4, "Błędny format wiadomości CRL"},
    {5, "Błędny format certyfikatu"},
    {6, "Import przeterminowanej listy CRL"},
    {7, "Błędny podpis pod CRL"},
    {8, "Identyfikator wyróżniający wystawcy CRL nie odpowiada certyfikatowi CCK Vorty"},
    {9, "Błąd urządzenia vorta"},
    {10, "Ścieżka certyfikacji nie znaleziona"},
    {11, "Ścieżka certyfikacji nie zweryfikowana"},
    {12, "Błąd operacji na pliku"},
    {13, "Certyfikat już istnieje"},
    {14, "Certyfikat nie znaleziony"},
    {15, "Niepoprawny format certyfikatu"},
    {16, "CRL nie znaleziony"},
    {17, "Błąd nawiązywania połączenia"},
    {18, "Błędna nazwa użytkownika lub hasło dostępu do serwera"},
    {19, "Serwer zamknął połączenie"},
    {20, "Błąd gniazdka"},
    {21, "Przekroczony limit czasu oczekiwania"},
    {22, "Przekroczony limit rozmiaru obiektów"},
    {23, "Błąd inicjacji WindowsSocket"},
    {24, "Operacja przerwana przez użytkownika"},
    {25, "Błąd protokołu"},
    {26, "Nie można pobrać wskazanego pliku"},
    {27, "Serwer odrzuca wykonanie polecenia"},
    {28, "Niepoprawny format danych z sieci"},
    {29, "W identyfikatorze wyróżniającym brak pola wybranego typu"},
    {30, "Serwer o podanej nazwie już istnieje"},
    {31, "Serwer nie znaleziony"},
    {32, "CRL pobrany z sieci należy do niewłaściwego urzędu"},
    {33, "Błędny parametr"},
    {34, "Bufor zbyt krótki"},
    {35, "Nieznany typ ciagu"},
    {36, "Nieznany rodzaj atrybutu"},
    {37, "Wartość domyślna"},
    {38, "Brak wartości"},
    {39, "Brak profilu"},
    {40, "Inny błąd"},
    {41, "Nieobecny PIN"},
    {42, "Obiekt nie znaleziony"},
    {43, "Błąd podczas kopiowania domyślnej bazy danych"},
    {44, "Długość klucza nie jest wspierana przez Vortę"},
    {45, "Czas utworzenia listy CRL późniejszy niż czas aktualny"},
    {46, "Niepoprawna wersja bazy danych"},
    {47, "Baza danych nie znaleziona"},
    {48, "Odpowiedź OCSP zawiera informację o błędzie, jest niepoprawna, lub nie odpowiada certyfikatowi"},
    {49, "Brak uprawnień do bazy danych"},
    {50, "Wymagane uwierzytelnienie proxy"},
    {51, "Niepoprawna nazwa użytkownika lub hasło dla serwera proxy"},
    {52, "Rekurencja: żeby pobrać crl po https trzeba zweryfikować certyfikat serwera, żeby zweryfikować certyfikat serwera trzeba pobrać crl po https"},
    {53, "Funkcjonalność nie zaimplementowana"},
    {54, nullptr},
};

constexpr int kEndCode = 54;

constexpr bool tableInOrder()
{
  for (int i = 0; i < kEndCode + 1; ++i)
    if (ceErrDesc[i].code != i)
      return false;
  return true;
}
static_assert(sizeof(ceErrDesc) / sizeof(ceErrDesc[0]) == kEndCode + 1 && tableInOrder(),
              "result-code table must hold codes 0..54 in order");

// Set once the table layout was checked; threads that find it 0 repeat the same check.
int errDescInited = 0;

}  // namespace

const char* getErrDesc(CommonError code)
{
  if (!__atomic_load_n(&errDescInited, __ATOMIC_RELAXED)) {
    int i = 1;
    while (ceErrDesc[i].code != kEndCode)
      ++i;
    if (i != kEndCode)
      throw ZirizException("Assertion 0 failed in commonerror", __LINE__);
    __atomic_store_n(&errDescInited, 1, __ATOMIC_RELAXED);
  }
  if (code == CE_OK)
    return ceErrDesc[0].text;
  for (int i = 1; ceErrDesc[i].code != kEndCode; ++i)
    if (ceErrDesc[i].code == code)
      return ceErrDesc[i].text;
  return nullptr;
}
