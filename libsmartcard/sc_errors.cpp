// Result-code names and Polish descriptions of the smart-card library.
#include "sc_errors.h"

#include <cstdio>
#include <cstring>

// Builds a row from one identifier, so the code and its printed name cannot drift apart. #name
// takes the spelling as written, even where the identifier is itself a macro for a number.
#define SC_ROW(name, text) {name, #name, text}

// Searched for negative codes only: describe answers zero and positive codes before it looks here,
// so a row with such a code would never be used. A row also takes precedence over the generic
// card, library and system texts. A code without a row still gets one of those, with its number in
// it.
const SCErrorEntry kSCErrorMap[] = {
  SC_ROW(SC_E_NO_READER_SUBSYSTEM, "Brak warstwy pośredniczącej w komunikacji z czytnikami (błąd ładowania PC/SC lub innej biblioteki)"),
  SC_ROW(SC_E_READER_SUBSYSTEM_NOT_RUNNING, "Warstwa komunikacji z czytnikami nie działa (brak uruchomionej usługi kart inteligentnych)"),
  SC_ROW(SC_E_READER_SUBSYSTEM_RESTARTED, "Warstwa komunikacji z czytnikami została ponownie uruchomiona - należy ponownie podłączyć czytnik"),
  SC_ROW(SC_E_READER_NOT_FOUND, "Wybrany czytnik kart nie jest zdefiniowany w systemie (nie istnieje)"),
  SC_ROW(SC_E_READER_NOT_AVAILABLE, "Wybrany czytnik kart jest niedostępny (odłączony lub używany przez inną aplikację)"),
  SC_ROW(SC_E_NO_SMARTCARD, "Brak karty inteligentnej w czytniku"),
  SC_ROW(SC_E_CARD_UNSUPPORTED, "Karta w wybranym czytniku nie jest obsługiwana"),
  SC_ROW(SC_E_CARD_REMOVED, "Karta została wyjęta z czytnika"),
  SC_ROW(SC_E_CARD_WAS_RESET, "Karta została zresetowana, więc cały stan uwierzytelnienia PINów został utracony"),
  SC_ROW(SC_E_CARD_IS_USED, "Nie można podłaczyć karty w wybranym czytniku, gdyż jest ona już podłączona przez inną aplikację w sposób uniemożliwiający jej współużytkownie"),
  SC_ROW(SC_E_CARD_NEEDED_REINIT, "Karta wymaga ponownego podłączenia"),
  SC_ROW(SC_E_CARD_PROTO_MISMATCH, "Karta nie obsługuje żądanego protokołu transmisji"),
  SC_ROW(SC_E_TRANSMISSION_FAILED, "Błąd transmisji danych między czytnikiem a kartą"),
  SC_ROW(SC_E_COMM_FAILED, "Błąd komunikacji z czytnikiem kart"),
  SC_ROW(SC_E_TIMEOUT, "Przekroczono czas oczekiwania na odpowiedź czytnika lub karty"),
  SC_ROW(SC_E_SYSTEM_ERROR, "Błąd systemowy podczas komunikacji z czytnikiem"),
  SC_ROW(SC_E_UNIMPLEMENTED_FEATURE, "Funkcja lub polecenie nie jest zaimplementowane na danej karcie"),
  SC_ROW(SC_E_INSUFFICIENT_BUFFER, "Zbyt krótki bufor na odczytywane dane"),
  SC_ROW(SC_E_TOO_MUCH_DATA, "Zbyt dużo danych przesyłanych w poleceniu APDU - karta lub czytnik nie są w stanie tyle obsłużyć"),
  SC_ROW(SC_E_BAD_USAGE, "Struktura którejś z klas nie została poprawnie zainicjowana"),
  SC_ROW(SC_E_ASN_UNIMPLEMENTED, "Nieobsługiwana struktura danych ASN.1"),
  SC_ROW(SC_E_CARD_NOT_CONNECTED, "Korzystając z karty próbowano wykonać operację wymagającą fizycznego dostępu do karty w czytniku, ale karta nie była podłączona"),
  SC_ROW(SC_E_NOT_DIR, "Wskazany obiekt na karcie nie jest katalogiem"),
  SC_ROW(SC_E_NOT_FILE, "Wskazany obiekt na karcie nie jest plikiem"),
  SC_ROW(SC_E_ALREADY_INITIALIZED, "Obiekt został już wcześniej zainicjowany"),
  SC_ROW(SC_E_AID_TOO_LONG, "Zbyt długi identyfikator aplikacji (AID)"),
  SC_ROW(SC_E_FILE_STATUS_UNKNOWN, "Nieznany stan cyklu życia pliku na karcie"),
  SC_ROW(SC_E_INVALID_FILE_TYPE, "Niepoprawny typ pliku na karcie"),
  SC_ROW(SC_E_UNKNOWN_AC_TEMPLATE, "Nieznany szablon warunków dostępu"),
  SC_ROW(SC_E_UNSUPPORTED_KEY_LENGTH, "Niepoprawna lub nieobsługiwana długość klucza"),
  SC_ROW(SC_E_LIFE_STATUS_CHANGE, "Nie można zmienić stanu cyklu życia obiektu na karcie"),
  SC_ROW(SC_E_FILE_TOO_SMALL, "Plik jest zbyt mały, by pomieścić zawartość danych, które są zapisywane"),
  SC_ROW(SC_E_FILE_DEACTIVATED, "Plik na karcie jest nieaktywny"),
  SC_ROW(SC_E_NO_MEMORY, "Zbyt mało pamięci w komputerze, by zakończyć wykonywaną operację"),
  SC_ROW(SC_E_BAD_PARAMS, "Niepoprawne parametry"),
  SC_ROW(SC_E_UNSUPPORTED_FEATURE, "Operacja jest niedostępna na danej karcie"),
  SC_ROW(SC_E_PIN_TOO_SHORT, "Podany PIN jest zbyt krótki"),
  SC_ROW(SC_E_PUK_TOO_SHORT, "Podany PUK jest zbyt krótki"),
  SC_ROW(SC_E_PIN_ALREADY_INITIALIZED, "PIN został już wcześniej zainicjowany"),
  SC_ROW(SC_E_PIN_NOT_INITIALIZED, "PIN nie został zainicjowany"),
  SC_ROW(SC_E_INVALID_KEY_LENGTH, "Niepoprawna długość klucza"),
  SC_ROW(SC_E_KEY_ALREADY_INITIALIZED, "Klucz został już wcześniej zainicjowany"),
  SC_ROW(SC_E_KEY_CONTAINS_NO_DATA, "Klucz nie zawiera danych"),
  SC_ROW(SC_E_UNSUPPORTED_EXPONENT, "Nieobsługiwany wykładnik publiczny klucza RSA"),
  SC_ROW(SC_E_INVALID_EXPONENT, "Niepoprawny wykładnik publiczny klucza RSA"),
  SC_ROW(SC_E_UNSUPPORTED_RSA_ALGO, "Nieznany lub niewspierany algorytm RSA"),
  SC_ROW(SC_E_UNSUPPORTED_HASH_ALGO, "Nieznany lub niewspierany algorytm funkcji skrótu"),
  SC_ROW(SC_E_CRYPT_ERROR, "Błąd podczas odszyfrowywania lub weryfikacji wiadomości - niepoprawny format odszyfrowanej wiadomosc"),
  SC_ROW(SC_E_CARDS_MISMATCH, "Karta - matka nie pasuje do karty roboczej"),
  SC_ROW(SC_E_CARD_INCORRECTLY_INITIALIZED, "Karta nie jest poprawnie zainicjowana"),
  SC_ROW(SC_E_INVALID_KEY, "Niepoprawny klucz"),
  SC_ROW(SC_E_INVALID_FILE_OFFSET, "Niepoprawne parametry - nieprawidłowe przesunięcie w pliku na karcie - poza plikiem"),
  SC_ROW(SC_E_INVALID_DATA_FORMAT, "Niepoprawny format danych"),
  SC_ROW(SC_E_NO_SPACE_ON_CARD, "Brak wolnego miejsca na karcie"),
  SC_ROW(SC_E_WRITE_PROTECTED, "Obiekt na karcie jest zabezpieczony przed zapisem"),
  SC_ROW(SC_E_MISMATCHED_HEADER, "Wskazany nagłówek nie pasuje do ścieżki"),
  SC_ROW(SC_E_PIN_NOT_BLOCKED, "Wskazany pin nie jest zablokowany, więc nie można go odblokować"),
  SC_ROW(SC_E_INSUFFICIENT_DATA, "Zbyt mało danych do wykonania operacji"),
  SC_ROW(SC_E_INCONSISTENT_DATA, "Dane są niespójne"),
  SC_ROW(SC_E_SECURE_MESSAGING_CORRUPTED, "Zerwana sesja Secure Messaging"),
  SC_ROW(SC_E_INVALID_DATA_VALUE, "Niepoprawna wartość danych"),
  SC_ROW(SC_E_DIR_NOT_EMPTY, "Kasowany katalog na karcie nie jest pusty"),
  SC_ROW(SC_E_CSE_NOT_SET, "Nie ustawiono bieżącego środowiska bezpieczeństwa karty"),
  SC_ROW(SC_E_SECURE_MESSAGING_TOO_LONG, "Zbyt dużo danych do przesłania w sesji Secure Messaging"),
  SC_ROW(SC_E_CARD_DATA_CHECK_FAILED, "Niepoprawna suma kontrolna danych odczytanych z karty"),
  SC_ROW(SC_E_SECURE_CHANNEL_CLOSED, "Bezpieczna sesja z Secure Messaging została zamknięta"),
  SC_ROW(SC_E_SHARED_MEM_CORRUPTED, "Uszkodzona pamięć współdzielona"),
  SC_ROW(SC_E_SHARED_MEM_UNKNOWN_VERSION, "Nieznana wersja pamięci współdzielonej"),
  SC_ROW(SC_E_SHARED_MEM_ACCESS, "Brak dostępu do pamięci współdzielonej"),
  SC_ROW(SC_F_INTERNAL_ERROR, "Błąd wewnętrzny"),
  SC_ROW(SC_E_FILE_NOT_FOUND, "Katalog lub plik, do którego chcieliśmy przejść, nie istnieje"),
  SC_ROW(SC_E_ACCESS_DENIED, "Warunki użycia określonego polecenia na karcie nie zostały spełnione - brak uprawnień do wykonania danej operacji"),
  SC_ROW(SC_E_VERIFY_FAILED, "Podany PIN jest niepoprawny"),
  SC_ROW(SC_E_PIN_BLOCKED, "Wskazany PIN został zablokowany"),
  SC_ROW(SC_E_NO_REFERENCED_DATA, "Nie znaleziono danych w określonym pliku"),
  SC_ROW(SC_E_INVALID_DATA_LENGTH, "Niepoprawna długość danych w poleceniu APDU"),
  SC_ROW(SC_E_AUTH_FAILED, "Nie udało się uwierzytelnienie do karty (typu EXTERNAL AUTHENTICATION)"),
  SC_ROW(SC_W_INVALID_FILEHDR_FORMAT, "Niepoprawna struktura opisująca plik (FCI)"),
  SC_ROW(SC_W_UNKNOWN_DATA_OBJECT, "Nieznany tag obiektu w FCI"),
  SC_ROW(SC_W_FEATURE_NOT_REQUIRED, "Dana operacja nie jest wymagana na karcie"),
};

#undef SC_ROW

// Computed from the array, so a new row is covered by the search without further changes.
const unsigned int kSCErrorMapSize = sizeof(kSCErrorMap) / sizeof(kSCErrorMap[0]);

namespace {

// Finds the row of a code by linear search; if two rows had the same code, the first would win.
// The result points into the static table, so nobody has to free it, and its strings outlive the
// call.
const SCErrorEntry* findRow(long code)
{
  for (unsigned int i = 0; i < kSCErrorMapSize; ++i)
    if (kSCErrorMap[i].code == code) return &kSCErrorMap[i];
  // Null is no error here: it sends describe on to the generic texts.
  return nullptr;
}

// The formatted texts of the two lookups, one set per case.
struct TextSet {
  // Returned as it is, so it needs neither a placeholder nor a fallback. The sets are filled by
  // position and all fields have the same type, so a changed field order has to be repeated in
  // both sets; the compiler would not notice a mismatch.
  const char* zero;
  // Format for a signed long, hence %ld. The format strings reach snprintf through these fields,
  // so each placeholder has to match the argument that describe passes.
  const char* positive;
  // The fallbacks are handed out unformatted and must not contain placeholders.
  const char* positiveFallback;
  // Both card formats receive an unsigned int holding 16 bits, so %04x gives exactly four digits.
  const char* master;
  const char* masterFallback;
  const char* card;
  const char* cardFallback;
  // The library and system formats receive the whole code as an unsigned long. The 8 in %08lx is
  // only a minimum width; negative codes print 16 digits where long has 64 bits.
  const char* library;
  const char* libraryFallback;
  const char* system;
  const char* systemFallback;
};

// Code 5 gives "OK (5)", and a card status ending in 6A82 that has no row gives "CARD
// STATUS(6a82)".
const TextSet kNames = {
  "SC_OK",
  "OK (%ld)", "OK (>0)",
  "MASTER CARD STATUS(%04x)", "MASTER CARD_STATUS(unknown)",
  "CARD STATUS(%04x)", "CARD STATUS(unknown)",
  "SC_ERROR(%08lx)", "SC_ERROR(unknown)",
  "SYSTEM ERROR(%08lx)", "SYSTEM ERROR(unknown)",
};

// Same order and same placeholder types as kNames, because one function formats both sets.
const TextSet kDescriptions = {
  "Operacja zakończona pomyślnie",
  "Operacja zakończona pomyślnie (%ld)", "Operacja zakończona pomyślnie (>0)",
  "Karta-matka zwróciła kod %04x", "Karta-matka zwróciła nieznany kod",
  "Karta zwróciła kod %04x", "Karta zwróciła nieznany kod",
  "Nieznany błąd biblioteki SC(%08lx)", "Nieznany błąd biblioteki SC",
  "Nieznany błąd systemowy(%08lx)", "Nieznany błąd systemowy",
};

// Hands the formatted scratch text to the caller when it fits whole, else the fallback.
const char* deliver(const char* scratch, int n, const char* fallback, char* buffer, unsigned int size)
{
  // n excludes the terminator, hence the + 1: "OK (5)" has n = 6 and needs 7 bytes. Text is never
  // cut; if it does not fit, the fallback without the number is returned. The test for n < 0 has
  // to precede the cast, because -1 would become the largest unsigned value, wrap to 0 with the +
  // 1 and pass the size test.
  if (buffer == nullptr || n < 0 || static_cast<unsigned int>(n) + 1 > size) return fallback;
  // Copies the terminator as well. n is not compared with the size of the scratch array here, so
  // the formats in a TextSet have to fit the Scratch size chosen for it.
  std::memcpy(buffer, scratch, static_cast<size_t>(n) + 1);
  return buffer;
}

// Makes the decisions for both public lookups, which differ only in text set, table column and
// scratch size. The order matters: zero, positive, table row, card status, other library code,
// system error. The member pointer field selects the column, so names and descriptions cannot end
// up classifying a code differently.
template <size_t Scratch>
const char* describe(const TextSet& t, const char* SCErrorEntry::*field, long code, char* buffer, unsigned int size)
{
  char scratch[Scratch];
  if (code == 0) return t.zero;
  // Positive codes count as success and keep their number in the text.
  if (code > 0) {
    const int n = std::snprintf(scratch, sizeof scratch, t.positive, code);
    return deliver(scratch, n, t.positiveFallback, buffer, size);
  }
  // A table hit returns the static string and never touches buffer, so it works even with a null
  // buffer or size 0.
  if (const SCErrorEntry* row = findRow(code)) return row->*field;
  // Unsigned, so the bit tests and %lx see the plain bit pattern. Only negative codes get this
  // far, so with a 64-bit long the top hex digit is 8 to F, and the mask lets just A and E through
  // as library codes.
  const unsigned long u = static_cast<unsigned long>(code);
  // Library codes carry the prefix 0xE... or 0xA...: bit 61 set, bit 60 clear. A
  // sign-extended system error such as -1 has all top bits set and stays a
  // system error.
  if ((u & 0x3000000000000000UL) == 0x2000000000000000UL) {
    if (SC_IsCardStatus(code)) {
      // The low 16 bits are the status word of the card; the prefix and flag bits above are
      // dropped from the text.
      const unsigned int sw = static_cast<unsigned int>(u & 0xFFFFu);
      // Distinguishes a status of the master card from one of the ordinary card. The flag is
      // examined only once the code is known to be a card status.
      if (u & static_cast<unsigned long>(SC_MASTER_CARD_FLAG)) {
        const int n = std::snprintf(scratch, sizeof scratch, t.master, sw);
        return deliver(scratch, n, t.masterFallback, buffer, size);
      }
      const int n = std::snprintf(scratch, sizeof scratch, t.card, sw);
      return deliver(scratch, n, t.cardFallback, buffer, size);
    }
    // A library code that is neither in the table nor a card status; it is printed whole, prefix
    // included.
    const int n = std::snprintf(scratch, sizeof scratch, t.library, u);
    return deliver(scratch, n, t.libraryFallback, buffer, size);
  }
  // Everything else counts as a system error. Here -1 gives "SYSTEM ERROR(ffffffffffffffff)" with
  // a 64-bit long.
  const int n = std::snprintf(scratch, sizeof scratch, t.system, u);
  return deliver(scratch, n, t.systemFallback, buffer, size);
}

}  // namespace

// Callers have to use the returned pointer, not buffer: for zero, for table rows and for fallbacks
// it points to static text and buffer stays unwritten. If buffer was used, the result lives only
// as long as buffer does.
const char* SC_GetSymbolicErrorCode(long code, char* buffer, unsigned int size)
{
  // 50 bytes hold every format in kNames. The longest result, a system error with 16 digits, takes
  // 30 characters and the terminator.
  return describe<50>(kNames, &SCErrorEntry::name, code, buffer, size);
}

// Returns its pointer under the same terms as SC_GetSymbolicErrorCode, but with Polish sentences
// for display.
const char* SC_GetErrorDescription(long code, char* buffer, unsigned int size)
{
  // The descriptions are free text and may grow, so their scratch array is much larger; it takes
  // 4096 bytes of stack during the call.
  return describe<4096>(kDescriptions, &SCErrorEntry::description, code, buffer, size);
}
