/*
 * Turns the interface's numeric results into Polish text through constant tables. The err, reasons
 * and warn tables end at a row with a null text and are walked from the top, while the
 * verification states, signature forms and file formats are plain arrays indexed by value, with
 * the bounds checked in mrvcodes.cpp. There mrvErrorTextAPI finds a row with findErr and may add
 * what the context knows: a device error number, a PKCS#11 error or the last call's detail.
 * Warnings travel as a bit mask: mrvGetWarningsAPI reads it, mrvGetWarningAPI picks one bit,
 * mrvWarningTextAPI words it. Error and warning texts share the context's errText, so a later call
 * can overwrite an earlier result.
 */
#pragma once
// The result codes of the C interface with their names and Polish texts, the
// verification reasons, states, signature forms, file formats and warning bits.
// Header-only: the libraries below the interface put these texts into their own
// messages without linking it.
#include <cstdint>

// The maker's web address that ends the text of code 195.
#define MRV_MAKER_SITE "https://www.morvelan.example/"

namespace mrvcodes {

// One row of the error table, filled by position as code, text, name. WarnRow puts its name before
// its text, so a row moved from one table to the other needs its two strings swapped; the compiler
// accepts either order.
struct ErrRow {
  // Compared at full width by findErr, but mrvErrorValueAPI narrows it to int and getApiErrorMap
  // to long, so a new code has to fit in an int.
  std::int64_t code;
  // UTF-8 text in static storage. mrvErrorTextAPI returns this very pointer when it has nothing to
  // add, so callers must neither free nor write it. Null marks the end of the table. The text of
  // row 39 contains "%X", so a text has to be printed through "%s" and not used as a format
  // itself.
  const char* text;
  // Matched by mrvErrorValueAPI with strcmp, so case counts. A row with a text needs a non-null
  // name, because the loop tests only the text before it compares. A name that appears twice
  // yields the upper row's code: "EMRV_ATTR_HAS_NO_VALUE" gives 133, not 134.
  const char* name;
};

// The error table. Neither sorted nor unique: lookups walk it from the top and
// the first match wins (227 has two rows, EMRV_ATTR_HAS_NO_VALUE names 133 and
// 134). Ended by a row of code 0 with a null text.
inline constexpr ErrRow err[] = {
    {0, "OK", "MRV_OK"},
    {1, "OK, klucze na karcie procesorowej", "MRV_OK_NEED_CARD"},
    {2, "OK, klucze na karcie kryptoptocesorowej", "MRV_OK_NEED_CRYPTO_CARD"},
    {3, "OK, klucze na Tessarin Vorta", "MRV_OK_NEED_VORTA"},
    {10, "Wystąpiły ostrzeżenia: użyj mrvGetWarnings aby je pobrać !!!", "WMRV_GENERIC_WARNING"},
    {20, "Błędny parametr wywołania funkcji API !!!", "EMRV_API_INV_PAR"},
    {21, "Błędny kontekst podany funkcji API !!!", "EMRV_API_INV_CTX"},
    {22, "API nie zainicjowane !!!", "EMRV_API_NOT_INITED"},
    {24, "Brak poprawnej konfiguracji w rejestrze !!!", "EMRV_INV_REG"},
    {25, "Klucze lub certyfikaty użytkownika nie zainstalowane !!!", "EMRV_KEYS_NOT_PRES"},
    {27, "Błąd inicjowania biblioteki Windows Socket !!!", "EMRV_WSOCK"},
    {28, "Brak możliwości zbudowania ścieżki certyfikacji dla klucza podpisującego !!!", "EMRV_NO_SKEY_PATH"},
    {29, "Klucz lub certyfikat do szyfrowania niezainstalowany !!!", "EMRV_EKEYS_NOT_PRES"},
    {30, "Klucz lub certyfikat do podpisywania niezainstalowany !!!", "EMRV_SKEYS_NOT_PRES"},
    {31, "Brak ziarna !!!", "EMRV_SEED_NOT_PRES"},
    {32, "Brak konfiguracji !!!", "EMRV_CONF_NOT_PRES"},
    {33, "Zbyt wiele kluczy pasujących do profilu użytkownika !!!", "EMRV_TOO_MANY_KEYS"},
    {34, "Zbyt wiele kart TMR pasujących do profilu użytkownika !!!", "EMRV_TOO_MANY_TMRS"},
    {35, "Brak PINu tokena zawierającego klucz do podpisywania !!!", "EMRV_SGN_PIN_NOT_PRES"},
    {36, "Brak PINu tokena zawierającego klucz do deszyfrowania !!!", "EMRV_DEC_PIN_NOT_PRES"},
    {37, "Nieznaleziona biblioteka urządzenia Tessarin Vorta !!!", "EMRV_VRT_LIB"},
    {38, "Nieznaleziono zainicjowanego urządzenia Tessarin Vorta !!!", "EMRV_VRT_NOT_FOUND"},
    {39, "Urządzenie Tessarin Vorta zwróciło błąd nr %X !!!", "EMRV_VRT"},
    {40, "Karta TMR nie została znaleziona !!!", "EMRV_TMR_NOT_FOUND"},
    {41, "Nie zdefiniowano biblioteki PKCS#11 !!!", "EMRV_NO_PKCS_LIB"},
    {42, "Błąd inicjowania biblioteki PKCS#11 !!!", "EMRV_PKCS_LIB_INIT"},
    {43, "Karta nie została znaleziona !!!", "EMRV_CRD_NOT_FOUND"},
    {44, "Błąd komunikacji z kartą !!!", "EMRV_CRD_COM"},
    {45, "Karta zablokowana !!!", "EMRV_CRD_BLOCKED"},
    {46, "Błędne hasło/PIN lub naruszona integralność pliku bezpieczeństwa !!!", "EMRV_PASSWORD"},
    {56, "Błąd otwarcia pliku wejściowego !!!", "EMRV_OP_INFILE"},
    {57, "Błąd otwarcia pliku wyjściowego !!!", "EMRV_OP_OUTFILE"},
    {58, "Błąd otwarcia pliku tymczasowego !!!", "EMRV_OP_TMPFILE"},
    {59, "Błąd odczytu pliku wejściowego !!!", "EMRV_RD_INFILE"},
    {60, "Błąd odczytu pliku tymczasowego !!!", "EMRV_RD_TMPFILE"},
    {62, "Błąd zapisu pliku wyjściowego !!!", "EMRV_WR_OUTFILE"},
    {63, "Certyfikat nie jest autocertyfikatem CCK", "EMRV_NO_CA_AUTO_CRT"},
    {64, "Przeterminowany certyfikat !!!", "EMRV_CRTAFTER"},
    {66, "Nieznany algorytm wewnątrz certyfikatu !!!", "EMRV_CRTALG"},
    {67, "Nie mogę znaleźć certyfikatu do weryfikacji scieżki !!!", "EMRV_CRTNOTFOUND"},
    {69, "Zawieszony certyfikat !!!", "EMRV_CRTHANG"},
    {70, "Błędny podpis pod certyfikatem !!!", "EMRV_CRTSIGN"},
    {72, "Nie mogę znaleźć certyfikatu użytkownika !!!", "EMRV_USERCRT"},
    {73, "Błędny format certyfikatu", "EMRV_INV_CRT_FMT"},
    {74, "Profil wskazanego certyfikatu jest niezgodny z wymaganiami pakietu !!!", "EMRV_INV_CRT_PROF"},
    {76, "Użytkownik nie posiada klucza prywatnego, który jest do pary ze wskazanym certyfikatem !!!", "EMRV_UNP_KEY_CRT"},
    {80, "Błąd szyfrowania RSA !!!", "EMRV_RSA"},
    {83, "Błąd otwarcia pliku bezpieczeństwa !!!", "EMRV_SFT_OPEN"},
    {84, "Błędny format pliku bezpieczeństwa !!!", "EMRV_SFT_FMT"},
    {85, "Błąd odczytu pliku bezpieczeństwa !!!", "EMRV_SFT_READ"},
    {86, "Błąd zapisu pliku bezpieczeństwa !!!", "EMRV_SFT_WRITE"},
    {87, "Próba odbioru przeterminowanej wiadomości CRL !!!", "EMRV_OLD_CRL"},
    {88, "Błędny format listy CRL !!!", "EMRV_INV_CRL_FMT"},
    {89, "Błędny format wiadomości MORVELAN !!!", "EMRV_INV_MRV_MSG"},
    {90, "Plik wejściowy nie jest w formacie MORVELAN !!!", "EMRV_NO_MRV_MSG"},
    {92, "Nieznany algorytm skrótu !!!", "EMRV_DIGALG"},
    {93, "Nieznany algorytm szyfrowania !!!", "EMRV_SYMALG"},
    {98, "Błąd operacji plikowej !!!", "EMRV_FILE"},
    {99, "Błąd blokady pliku !!!", "EMRV_LOCK"},
    {100, "Brak pamięci !!!", "EMRV_MEM"},
    {103, "Błąd nawiązywania połączenia TCP/IP z serwerem certyfikatów i CRL !!!", "EMRV_TCP_CON"},
    {104, "Błąd gniazdka TCP/IP !!!", "EMRV_TCP_SOCK"},
    {105, "Serwer certyfikatów i list CRL zamknął połączenie TCP/IP !!!", "EMRV_TCP_CLOSED"},
    {106, "Wystąpił timeout w komunikacji TCP/IP !!!", "EMRV_TCP_TIMEOUT"},
    {107, "Odebrano niepoprawne dane z serwera !!!", "EMRV_TCP_PROT"},
    {108, "Brak skonfigurowanego serwera !!!", "EMRV_TCP_NO_SRV"},
    {113, "Niewłaściwy tryb pracy !!!", "EMRV_INV_WRK_MODE"},
    {120, "Zbyt krótki bufor !!!", "EMRV_BUFF_TO_SHORT"},
    {122, "Brak certyfikatu autora podpisu !!!", "EMRV_NO_SENDR_CRT"},
    {125, "Brak zdefiniowanego serwera znakowania czasu !!!", "EMRV_TS_NO_SERVER_DEF"},
    {129, "Nie załadowano profilu !!!", "EMRV_PROFILE_NOT_LOADED"},
    {130, "Błąd podczas inicjowania biblioteki PKCS#11 !!!", "EMRV_PKCS_NOT_INIT"},
    {131, "Brak klucza odpowiadającego profilowi !!!", "EMRV_KEY_NOT_FOUND"},
    {132, "Punkt zaufania istnieje w innej grupie !!!", "EMRV_TRUSTED_CA_DIFFERENT_GROUP"},
    {133, "Atrybut profilu ma wartość domyślną", "EMRV_ATTR_HAS_NO_VALUE"},
    {134, "Atrybut profilu nie ma wartości", "EMRV_ATTR_HAS_NO_VALUE"},
    {136, "Wartość poza zakresem stosowanych typów danych !!!", "EMRV_VALUE_OUTOF_RANGE"},
    {137, "Funkcjonalność niedostępna dla aktualnego nośnika !!!", "EMRV_NOT_IMPL"},
    {203, "Funkcjonalność jest niedostępna dla aktualnego formatu pliku !!!", "EMRV_NOT_IMPL_FORMAT"},
    {141, "Wewnętrzny błąd Morvelan !!!", "EMRV_INTERNAL_ERROR"},
    {144, "Brak PINu do nośnika punktów zaufania !!!", "EMRV_ROOTS_PIN_NOT_PRES"},
    {145, "Błąd podczas ładowania funkcji z biblioteki urządzenia Tessarin Vorta !!!", "EMRV_VRT_DLL_FNC_LOAD_ERR"},
    {146, "Błędne hasło lub naruszona integralność nośnika punktów zaufania !!!", "EMRV_ROOTS_PASSWORD"},
    {147, "Zbyt wiele tokenów pasujących do profilu użytkownika !!!", "EMRV_TOO_MANY_TOKENS"},
    {148, "Certyfikat do tego zastosowania już istnieje !!!", "EMRV_CRT_WITH_SUCH_USAGE_EXISTS"},
    {150, "Brak PINu klucza do podpisywania !!!", "EMRV_SGN_KEY_PIN_NOT_PRES"},
    {151, "Błędny PIN klucza do podpisywania !!!", "EMRV_SGN_KEY_PASSWORD"},
    {154, "Wykryto klucz recertyfikowany dla różnych identyfikatorów wyróżniających !!!", "EMRV_REZEDEIFICATION_WITH_DIFF_DN"},
    {156, "Błąd tworzenia archiwalnej formy podpisu !!!", "EMRV_ADD_ARCHIVE_ERROR"},
    {158, "Błąd bazy danych !!!", "EMRV_DB"},
    {159, "Skonfigurowana funkcja skrótu nie jest wspierana z aktualnym algorytmem klucza asymetrycznego !!!", "EMRV_SIG_WITH_DIG_NOT_SUPPORTED"},
    {160, "Niepoprawna wersja bazy danych", "EMRV_DB_VER"},
    {161, "Nieznany wyjątek", "EMRV_UNKNOWN_EXCEPTION"},
    {164, "Błąd konwersji znaków z jednego systemu na inny", "EMRV_TEXT_CONVERT"},
    {165, "Użytkownik anulował akcję", "EMRV_ACTION_CANCELLED"},
    {167, "Brak uprawnień do bazy danych", "EMRV_DB_ACCESS"},
    {169, "Rekurencja : żeby pobrać CRL po https trzeba zweryfikować certyfikat serwera, żeby zweryfikować certyfikat serwera trzeba pobrać CRL", "EMRV_CRL_HTTPS_RECURENCE"},
    {172, "Kontrasygnatę można dodawać do dokumentów wyłącznie podpisanych. Dokument nie może być zaszyfrowany.", "EMRV_FILE_NOT_SGN_FOR_COUNTERSGN"},
    {181, "Algorytm jest niedostępny w certyfikowanej wersji biblioteki", "EMRV_UNSUPPORTED_ALGO_CERT_VERSION"},
    {182, "Klucze do podpisów i szyfrowania o długości mniejszej niż 2048 bitów nie są wspierane w certyfikowanej wersji pakietu MORVELAN", "EMRV_UNSUPPORTED_KEY_LEN_CERT_VERSION"},
    {184, "Błąd pobierania kontekstu CSP", "EMRV_CSP_ACQUIRE_CONTEXT"},
    {185, "Nie znaleziono zestawu kluczy użytkownika", "EMRV_CSP_KEYSET"},
    {186, "Błąd biblioteki PKCS#11", "EMRV_PKCS11_ERR"},
    {187, "Błąd generowania sekretu z wykorzystaniem schematu ECIES", "EMRV_ECIES_SECRET_GEN"},
    {188, "Nie można wykonać żądanej operacji ze względu na niewłaściwy algorytm klucza użytkownika", "EMRV_UNSUPPORTED_KEY_ALGO"},
    {192, "Klucze do podpisów i szyfrowania o rzędzie ciała krzywej mniejszym niż 160 bitów nie są wspierane w certyfikowanej wersji biblioteki", "EMRV_UNSUPPORTED_CURVE_CERT_VERSION"},
    {193, "Klucze DSA nie są wspierane w certyfikowanej wersji biblioteki", "EMRV_UNSUPPORTED_KEY_ALGO_CERT_VERSION"},
    {195, "Podpisy Tolvo nie są wspierane w bieżącej bibliotece PKCS#11. Aby skorzystać z podpisów Tolvo pobierz najnowszą wersję oprogramowania KARVEN ze strony " MRV_MAKER_SITE, "EMRV_TOLVO_IS_UNSUPPORTED"},
    {196, "Transakcja podpisu nie została potwierdzona w aplikacji Tolvo.", "EMRV_TOLVO_SIGN_CANCELLED"},
    {198, "Czas utworzenia listy CRL jest późniejszy niż aktualny czas.", "EMRV_CRL_NOT_VALID_YET"},
    {199, "Błąd weryfikacji podpisu pod listą CRL.", "EMRV_CRL_INV_SIGN"},
    {204, "Wystapił błąd połączenia z serverem Tovlo/Vardo", "EMRV_CONNECTION_FAILED"},
    {205, "Plik nie jest plikiem PDF", "EMRV_NOT_PDF_FILE"},
    {216, "Brak hasła do pieczęci", "EMRV_VARDO_PIN_NOT_PRES"},
    {202, "Plik wejściowy jest pusty", "EMRV_EMPTY_INFILE"},
    {61, "Błąd zapisu pliku tymczasowego !!!", "EMRV_WR_TMPFILE"},
    {65, "Certyfikat przed okresem ważności !!!", "EMRV_CRTBEFORE"},
    {68, "Unieważniony certyfikat !!!", "EMRV_CRTREV"},
    {71, "Certyfikat na ścieżce nie zawiera akceptowanych polityk", "EMRV_CRTPOL"},
    {75, "Wskazany certyfikat nie jest podpisany przez urząd ds. certyfikatów, którego klucz użytkownik posiada !!!", "EMRV_NOT_MY_CA"},
    {77, "Błędny format klucza sesyjnego !!!", "EMRV_DEKKEY"},
    {78, "Błąd dopełnienia DES !!!", "EMRV_DESPAD"},
    {79, "Długość zaszyfrowanego DES-em pliku nie jest wielokrotnością 8 bajtów !!!", "EMRV_DESMOD8"},
    {81, "Błędny klucz publiczny !!!", "EMRV_PUBKEY"},
    {82, "Błędny klucz prywatny !!!", "EMRV_SECKEY"},
    {233, "Błędny format pliku PDF !!!", "EMRV_INV_FMT_PDF_FILE"},
    {91, "Nie mogę znaleźć ważnego certyfikatu odbiorcy wiadomości !!!", "EMRV_CANT_FIND_DN"},
    {94, "Błędny podpis pod wiadomością !!!", "EMRV_MSGSIGN"},
    {95, "Wiadomość nie jest adresowana do danego użytkownika !!!", "EMRV_NOTADDR"},
    {96, "Nie mogę znaleźć certyfikatu odbiorcy !!!", "EMRV_RECCRT"},
    {97, "Błąd podczas zapisu wiadomości DUD !!!", "EMRV_WRIMSG"},
    {101, "Brak aktualnej wiadomości CRL !!!", "EMRV_CRL_EXPIRED"},
    {102, "Lista CRL nie znaleziona !!!", "EMRV_CRL_NOT_FOUND"},
    {109, "Serwer CRL nalezy do niewlasciwego urzedu !!!", "EMRV_SRV_BAD_CA"},
    {110, "Brak listy CRL na serwerze !!!", "EMRV_SRV_NO_CRL"},
    {111, "Niepoprawny format listy CRL otrzymanej z vessor DC !!!", "EMRV_DC_CRL_FMT"},
    {112, "Lista nie może zostać odbezpieczona przy pomocy posiadanego klucza urzędu !!!", "EMRV_DC_CRL_ISS"},
    {118, "Usługa logu nie została uruchomiona !!!", "EMRV_LOG"},
    {119, "Niepoprawna struktura podpisu pod wiadomością !!!", "EMRV_MSGSIGN_STR"},
    {114, "Nośnik klucza nie umożliwia jego importu !!!", "EMRV_KEY_IMP_DEV"},
    {115, "Niepoprawny format importowanego klucza !!!", "EMRV_INV_KEY_FMT"},
    {116, "Niepoprawne hasło chroniące importowany klucz !!!", "EMRV_INV_KEY_PASS"},
    {117, "Nieznany algorytm ochrony importowanego klucza !!!", "EMRV_INV_KEY_PROT"},
    {123, "Identyfikator wyróżniający jest nieobecny !!!", "EMRV_DN_NOT_PRESENT"},
    {124, "Błąd przy podpisywaniu żądania znacznika czasu !!!", "EMRV_TS_REQ_SIGN"},
    {126, "Błąd przy pobieraniu znacznika czasu z sieci !!!", "EMRV_TS_NETWORK_FAIL"},
    {127, "Weryfikacja znacznika czasu nie powiodła sie !!!", "EMRV_TS_VERIF"},
    {128, "Z żadnego serwera nie udało się pobrać znacznika czasu !!!", "EMRV_TS_ALL_SERVERS_FAIL"},
    {135, "Długość klucza nie jest wspierana przez Vortę !!!", "EMRV_KEYLEN_NOT_VORTAS"},
    {138, "Błędny wskaźnik XPointer lub wyrażenie zwraca więcej niż 1 węzeł !!!", "EMRV_XML_INV_POINTER"},
    {139, "Transformacja XML zwróciła puste dane !!!", "EMRV_XML_EMPTY_TRANSFORM"},
    {140, "Transformacja XML nie powiodła się !!!", "EMRV_XML_TRANSFORM_FAILED"},
    {149, "Klucz do tego zastosowania już istnieje !!!", "EMRV_KEY_WITH_SUCH_USAGE_EXISTS"},
    {152, "Serwer o takiej nazwie jest już skonfigurowany !!!", "EMRV_SRV_EXIST"},
    {153, "Próba utworzenia zbyt dużej liczby kontekstów kryptograficznych !!!", "EMRV_TOO_MANY_CONTEXTS"},
    {155, "Błąd weryfikacji ścieżki !!!", "EMRV_PATH_VER_ERR"},
    {162, "Funkcjonalność nie zaimplementowana w okrojonej wersji oprogramowania", "EMRV_NOT_IMPL_IN_REDUCED_LIBRARY"},
    {163, "Błąd przy ładowaniu profilu profilu MORVELAN", "EMRV_PROFILE_LOAD_ERROR"},
    {168, "Serwer nie znaleziony", "EMRV_SRV_NOT_FND"},
    {170, "Błędny format listy TSL", "EMRV_INV_TSL_FORMAT"},
    {171, "Nie zdefiniowano dodatkowego nośnika punktów zaufania", "EMRV_NO_ROOTS"},
    {173, "Żądanie wystawienia znacznika czasu zostało odrzucone przez serwer", "EMRV_TS_REJECTED"},
    {174, "Błąd testów poprawności biblioteki kryptograficznej libvelanpp", "EMRV_DUREZUDEDO_TEST_FAILED"},
    {177, "Brak nazwy profilu !!!", "EMRV_NO_PROFILE_NAME"},
    {178, "Błędny numer strony wizualizacji podpisu PDF !!!", "EMRV_PDF_APP_INV_PAGE_NUM"},
    {179, "Błędny prostokąt wizualizacji podpisu PDF !!!", "EMRV_PDF_APP_INV_RECT"},
    {180, "Plik PDF jest zaszyfrowany !!!", "EMRV_PDF_IS_ENCRYPTED"},
    {183, "Błędny format dokumentu XML !!!", "EMRV_XML_INV_FMT"},
    {189, "Nie załadowano europejskiej listy zaufanych usług !!!", "EMRV_EU_TSL_NOT_LOADED"},
    {190, "Brak pliku podpisanego podpisem zewnętrznym !!!", "EMRV_DETACHED_FILE_MISSING"},
    {191, "Nie załadowano polskiej listy zaufanych usług !!!", "EMRV_PL_TSL_NOT_LOADED"},
    {194, "Nie znaleziono tokena z kluczem do podpisywania !!!", "EMRV_SGN_TOKEN_NOT_FOUND"},
    {197, "Długość klucza nie pasuje do długości skrótu !!!", "EMRV_KEY_AND_DIGEST_LEN_NOT_MATCHING"},
    {200, "Brak możliwości zbudowania ścieżki certyfikacji dla wystawcy listy CRL.", "EMRV_CRL_PATH_BUILD_ERROR"},
    {201, "Błąd weryfikacji listy CRL.", "EMRV_CRL_VERIF_ERR"},
    {206, "Koniec listy", "EMRV_LIST_ENDED"},
    {207, "Upłynął czas ważności PINu", "EMRV_PIN_EXPIRED"},
    {208, "Plik jest plikiem podpisanym podpisem zewnętrznym", "EMRV_FILE_IS_DETACHED_FILE"},
    {209, "Błąd uwierzytelnienia", "EMRV_AUTH_ERROR"},
    {223, "Nie znaleziono sesji", "EMRV_SESSION_NOT_FOUND"},
    {227, "Błąd usługi podpisu.", "EMRV_SIGN_SERVICE_ERROR"},
    {225, "Niewłaściwy status sesji podpisu", "EMRV_IMPROPER_SIGN_SESSION_STATUS"},
    {226, "Klucz zablokowany", "EMRV_KEY_BLOCKED"},
    {211, "Błąd komunikacji sieciowej", "EMRV_CURL_ERROR"},
    {210, "Błąd serwera", "EMRV_SERVER_ERROR"},
    {212, "Błędny alias", "EMRV_INV_ALIAS"},
    {213, "Brak uprawnień do klucza", "EMRV_KEY_PERM"},
    {214, "Brak konfiguracji usługi Vardo", "EMRV_NO_VARDO_CONFIG"},
    {215, "Nieobsługiwany algorytm skrótu", "EMRV_UNSAPORTED_HASH_ALGO"},
    {228, "Nie znaleziono identyfikatora klucza w usłudze Vardo", "EMRV_VARDO_KEY_ID_NOT_FOUND"},
    {229, "Niepoprawny token uwierzytelniający usługi Vardo", "EMRV_VARDO_INVALID_AUTH_TOKEN"},
    {230, "Klucz usługi Vardo użyty poza dozwolonym czasem", "EMRV_VARDO_WRONG_KEY_USAGE_TIME"},
    {231, "Niepoprawny status certyfikatu klucza usługi Vardo", "EMRV_VARDO_INCORRECT_KEY_CRT_STATUS"},
    {222, "Zbyt duży rozmiar grafiki", "EMRV_VARDO_GRAPH_SIZE"},
    {227, "Błąd usługi podpisu", "EMRV_SIGN_SERVICE_ERROR"},
    {224, "Wewnętrzny błąd usługi Tolvo", "EMRV_TOLVO_INTERNAL_ERROR"},
    {221, "Nie można odnaleźć adresu serwera", "EMRV_COULDNT_RESOLVE_HOST"},
    {220, "Błędny format adresu URL", "EMRV_MALFORMAT_URL"},
    {219, "Błąd połączenia SSL z usługą Vardo", "EMRV_VARDO_SSL_ERROR"},
    {218, "Błąd certyfikatu SSL usługi Vardo", "EMRV_VARDO_SSL_CERT_ERROR"},
    {217, "Zbyt duży rozmiar pliku wejściowego", "EMRV_VARDO_INFILE_SIZE"},
    {232, "Nie znaleziono sesji usługi Vardo", "EMRV_VARDO_SESSION_NOT_FOUND"},
    {234, "Sesja usługi Vardo wygasła", "EMRV_VARDO_SESSSION_EXPIRED"},
    {235, "Usługa Vardo nie może podpisać dokumentu", "EMRV_VARDO_CANNOT_SIGN_DOCUMENT"},
    {236, "Usługa Vardo nie może dodać formy długoterminowej podpisu", "EMRV_VARDO_CANNOT_ADD_LONG_FORM"},
    {237, "Usługa Vardo nie może dodać archiwalnej formy podpisu", "EMRV_VARDO_CANNOT_ADD_ARCHIVE_FORM"},
    {238, "Brak uprawnień do folderu", "EMRV_NO_FOLDER_PERMISSION"},
    {239, "Niepoprawna wizualizacja podpisu usługi Vardo", "EMRV_VARDO_INVALID_VISUALIZATION"},
    {240, "Nie znaleziono sesji usługi Tolvo", "EMRV_TOLVO_SESSION_NOT_FOUND"},
    {241, "Błąd certyfikatu SSL usługi Tolvo", "EMRV_TOLVO_SSL_CERT_ERROR"},
    {242, "Błąd połączenia SSL z usługą Tolvo", "EMRV_TOLVO_SSL_ERROR"},
    {243, "Błędne wyrażenie XPath lub wyrażenie nie wskazuje żadnego elementu dokumentu XML !!!", "EMRV_XML_INV_XPATH"},
    {244, "Dokument PDF jest certyfikowany bez prawa zmian !!!", "EMRV_PDF_CERTIFIED_NO_CHANGES"},
    {245, "Plik PDF używa nieobsługiwanej funkcji !!!", "EMRV_PDF_UNSUPPORTED_FEATURE"},
    {0, nullptr, nullptr},
};

// One verification reason. It has no symbolic name, so unlike an error code a reason can be looked
// up by number only.
struct ReasonRow {
  // Zero is kept for the closing row. mrvReasonTextAPI tests the text before the code, so asking
  // for 0 ends at that row and gives null, as asking for 16 does; in the error table, by contrast,
  // 0 is also a real row, "OK".
  long code;
  // Handed to the caller as it stands, without a copy, so it needs static storage. A null here
  // stops the walk, and rows placed behind it would not be found.
  const char* text;
};

// Verification reasons, in table order; 16 has no row. Ended by code 0.
inline constexpr ReasonRow reasons[] = {
    {1, "Brak certyfikatu podpisującego"},
    {2, "Brak możliwości zbudowania ścieżki certyfikacji"},
    {3, "Niepoprawna wartość podpisu RSA/DSA/... (matematycznie)"},
    {4, "Niepoprawna wartość podpisu RSA/DSA/... (składniowo)"},
    {5, "Niezgodność podpisu ze skrótem wiadomości"},
    {6, "Ścieżka zawiera unieważniony certyfikat"},
    {7, "Ścieżka zawiera certyfikat będący poza okresem ważności"},
    {8, "Ścieżka nie spełnia wymagań polityk użytkownika"},
    {17, "Błąd weryfikacji ścieżki"},
    {9, "Brak listy CRL lub odpowiedzi OCSP"},
    {10, "Przeterminowana lista CRL lub odpowiedź OCSP"},
    {11, "Lista CRL lub odpowiedź OCSP jest wcześniejsza niż data utworzenia podpisu"},
    {12, "Brak listy ARL lub odpowiedzi OCSP"},
    {13, "Przeterminowana lista ARL lub odpowiedź OCSP"},
    {14, "Lista ARL lub odpowiedź OCSP jest wcześniejsza niż data utworzenia podpisu"},
    {15, "Ścieżka zawiera zawieszony certyfikat"},
    {21, "Niepoprawna struktura podpisu PKCS#7/XAdES/..."},
    {18, "Nie powiodło się pobranie listy CRL niezbędnej do weryfikacji certyfikatu"},
    {19, "Nie powiodło się pobranie listy ARL niezbędnej do weryfikacji certyfikatu"},
    {20, "Błąd weryfikacji archiwalnego znacznika czasu"},
    {22, "Brak ważnej listy CRL dla przeterminowanego certyfikatu podpisującego"},
    {23, "Czas wystawienia znacznika czasu jest późniejszy od czasu, na który jest weryfikowany"},
    {24, "Podpis matematycznie poprawny ale brak możliwości zbudowania ścieżki certyfikacji"},
    {25, "Dokument zmieniono po podpisaniu"},
    {0, nullptr},
};

// Verification states 1 to 4 (index 0 unused).
inline constexpr const char* verStats[] = {
    nullptr,
    "Brak możliwości weryfikacji podpisu",
    "Podpis niepoprawny",
    "Podpis częściowo zweryfikowany",
    "Podpis zweryfikowany poprawnie",
};

// Signature forms 0 to 12.
inline constexpr const char* sigForms[] = {
    "SIGF_INVALID",
    "SIGF_RAW",
    "SIGF_PKCS1",
    "SIGF_SIMPLE (podstawowa forma podpisu tzn. bez podpisanych atrybutów)",
    "SIGF_BES",
    "SIGF_T",
    "SIGF_C",
    "SIGF_X_TYPE_1",
    "SIGF_X_TYPE_2",
    "SIGF_X_LONG",
    "SIGF_X_LONG_TYPE_1",
    "SIGF_X_LONG_TYPE_2",
    "SIGF_A",
};

// Signature file formats 0 to 6; 3 has no text.
inline constexpr const char* sigFileFormats[] = {
    "SIG_SMIME", "SIG_PKCS7_ENVELOPED_DATA", "SIG_PKCS7_SIGNED_DATA", nullptr, "SIG_XML", "SIG_DUD", "SIG_PDF",
};

}  // namespace mrvcodes

// Warning bits of a context's warning mask.
enum : unsigned long {
  // No CRL or OCSP response was at hand while a recipient's certification path was verified. This
  // and the following values are single bits, since the mask functions split a mask bit by bit and
  // the text lookup compares for equality.
  WARN_NO_CRL_FOR_ENCR = 0x1,
  // The ARL counterpart of the bit below it. With both set the mask is 0x3, which
  // mrvGetNumberOfWarningsAPI counts as two warnings.
  WARN_NO_ARL_FOR_ENCR = 0x2,
  // The revocation data for a recipient's path was there but out of date, whereas 0x1 says that it
  // was absent.
  WARN_CRL_EXPIRED_FOR_ENCR = 0x4,
  // The same for the ARL. In both pairs the CRL bit is the lower one, so mrvGetWarningAPI hands it
  // out before the ARL bit.
  WARN_ARL_EXPIRED_FOR_ENCR = 0x8,
  // Concerns the type of a field in a distinguished name, while 0x20 concerns the type of a string
  // in it. The warn table lists these two in the opposite order, which does no harm because rows
  // are found by bit and not by position.
  WARN_UNKN_ATR_TYPE = 0x10,
  WARN_UNKN_STR_TYPE = 0x20,
  // The text for this bit says that time stamping was broken off because the request could not be
  // signed. Error code 124 covers the same step as a result code; the two number spaces are
  // separate and must not be mixed.
  WARN_TS_REQ_SIGN = 0x40,
  // Has a result code of its own too: 125 in the error table carries the same wording.
  WARN_TS_NO_SERVER_DEF = 0x80,
  // Stands for one or more failed downloads: the bit tells that at least one time stamp could not
  // be fetched, not how many.
  WARN_TS_NETWORK_FAIL = 0x100,
  // Likewise covers one or several time stamps that failed verification, so a count of warnings is
  // a count of kinds and not of events.
  WARN_TS_VERIF = 0x200,
  // Stronger than 0x100: no server delivered a time stamp. The mask can hold both. For 0x500
  // mrvGetWarningAPI gives 0x100 at index 0 and 0x400 at index 1.
  WARN_TS_ALL_SERVERS_FAIL = 0x400,
  // The certificate is outside its validity period, which by the wording covers both a certificate
  // that has expired and one that is not valid yet.
  WARN_CRT_PTERM = 0x800,
  // Revoked, as against suspended, which is 0x2000.
  WARN_CRT_UN = 0x1000,
  WARN_CRT_ZAW = 0x2000,
  // The values 0x4000 and 0x8000 just below have neither an enumerator nor a row.
  // mrvWarningTextAPI answers 0x4000 with its unknown-code text, printing the bit in decimal as
  // 16384.
  WARN_ENCR_RECIP_FAIL = 0x10000,
  // The document was altered after signing in a way the signature does not permit. Reason 25 in
  // the reasons table words a similar finding as a verification reason, not as a bit of the mask.
  WARN_PDF_CHANGED_AFTER_SIGN = 0x20000,
  // Says only that the signature does not cover the whole file because later revisions follow. It
  // makes no statement on whether those changes were permitted; that is the matter of 0x20000.
  WARN_PDF_LATER_REVISIONS = 0x40000,
  // At least one signature or time stamp in the PDF could not be verified. One bit serves for both
  // kinds, so the mask does not tell which of them it was.
  WARN_PDF_SIG_NOT_VERIFIED = 0x80000,
  // At least one key in a key file was unreadable and was passed over. The mask does not say which
  // key.
  WARN_SFT_KEY_SKIPPED = 0x100000,
  // Bit 21, the highest in use here. A new warning needs a free bit and a row in warn, or its text
  // will be the unknown-code one. Bits up to 31 fit in unsigned long on every platform; higher
  // ones do not where that type has 32 bits, as on Windows.
  WARN_DIGEST_ALGO_NOT_LISTED = 0x200000,
};

namespace mrvcodes {

// One warning row, filled by position as bit, name, text. Its closing row is recognised by the
// null text, so a lookup of bit 0 finds no match and gets the unknown-code text.
struct WarnRow {
  // Compared for equality with the caller's value, so it has to be one bit, and a caller has to
  // split a mask first. Passing 0x3 matches neither 0x1 nor 0x2 and gives the unknown-code text
  // with the number 3.
  unsigned long bit;
  // Spelled like the enumerator in the same row. It is a separate string, so renaming a bit means
  // changing both.
  const char* name;
  // Copied by mrvWarningTextAPI into a buffer and cut to its size: 512 bytes in a valid context,
  // 256 without one, the terminating zero included. The limit counts bytes, and a Polish letter
  // such as "ż" takes two in UTF-8.
  const char* text;
};

// The warning table, in table order, ended by a zero row.
inline constexpr WarnRow warn[] = {
    {WARN_NO_CRL_FOR_ENCR, "WARN_NO_CRL_FOR_ENCR", "Brak listy CRL lub odpowiedzi OCSP przy weryfikacji ścieżki adresata !!!"},
    {WARN_NO_ARL_FOR_ENCR, "WARN_NO_ARL_FOR_ENCR", "Brak listy ARL lub odpowiedzi OCSP przy weryfikacji ścieżki adresata !!!"},
    {WARN_CRL_EXPIRED_FOR_ENCR, "WARN_CRL_EXPIRED_FOR_ENCR",
     "Przeterminowana lista CRL lub odpowiedź OCSP przy weryfikacji ścieżki adresata !!!"},
    {WARN_ARL_EXPIRED_FOR_ENCR, "WARN_ARL_EXPIRED_FOR_ENCR",
     "Przeterminowana lista ARL lub odpowiedź OCSP przy weryfikacji ścieżki adresata !!!"},
    {WARN_UNKN_STR_TYPE, "WARN_UNKN_STR_TYPE", "Nieznany typ ciągu w identyfikatorze wyróżniającym !!!"},
    {WARN_UNKN_ATR_TYPE, "WARN_UNKN_ATR_TYPE", "Nieznany typ pola w identyfikatorze wyróżniającym !!!"},
    {WARN_TS_REQ_SIGN, "WARN_TS_REQ_SIGN",
     "Nie powiodło się podpisanie żądania znacznika czasu, znakowanie czasu zostało przerwane !!!"},
    {WARN_TS_NO_SERVER_DEF, "WARN_TS_NO_SERVER_DEF", "Brak zdefiniowanego serwera znakowania czasu !!!"},
    {WARN_TS_NETWORK_FAIL, "WARN_TS_NETWORK_FAIL",
     "Nie powiodło się pobranie z sieci przynajmniej jednego ze znaczników czasu !!!"},
    {WARN_TS_VERIF, "WARN_TS_VERIF", "Nie powiodła się weryfikacja przynajmniej jednego ze znaczników czasu !!!"},
    {WARN_TS_ALL_SERVERS_FAIL, "WARN_TS_ALL_SERVERS_FAIL", "Z żadnego serwera nie udało się pobrać znacznika czasu !!!"},
    {WARN_CRT_PTERM, "WARN_CRT_PTERM", "Certyfikat jest poza okresem ważności !!!"},
    {WARN_CRT_UN, "WARN_CRT_UN", "Certyfikat jest unieważniony !!!"},
    {WARN_CRT_ZAW, "WARN_CRT_ZAW", "Certyfikat jest zawieszony !!!"},
    {WARN_ENCR_RECIP_FAIL, "WARN_ENCR_RECIP_FAIL", "Do co najmniej jednego adresata nie udało sie zaszyfrować wiadomości"},
    {WARN_PDF_CHANGED_AFTER_SIGN, "WARN_PDF_CHANGED_AFTER_SIGN",
     "Dokument PDF zmieniono po podpisaniu w sposób niedozwolony przez podpis !!!"},
    {WARN_PDF_LATER_REVISIONS, "WARN_PDF_LATER_REVISIONS",
     "Podpis dokumentu PDF nie obejmuje całego pliku: dokument ma późniejsze wersje !!!"},
    {WARN_PDF_SIG_NOT_VERIFIED, "WARN_PDF_SIG_NOT_VERIFIED",
     "Co najmniej jednego podpisu lub znacznika czasu dokumentu PDF nie można było zweryfikować !!!"},
    {WARN_SFT_KEY_SKIPPED, "WARN_SFT_KEY_SKIPPED",
     "Pominięto co najmniej jeden klucz pliku z kluczami, którego nie można odczytać !!!"},
    {WARN_DIGEST_ALGO_NOT_LISTED, "WARN_DIGEST_ALGO_NOT_LISTED",
     "Lista algorytmów skrótu podpisanej wiadomości nie zawiera algorytmu skrótu co najmniej jednego podpisu !!!"},
    {0, nullptr, nullptr},
};

// The first row of `err` with the code; null when there is none.
inline const ErrRow* findErr(std::int64_t code)
{
  // The loop ends on the null text and not on code 0, because 0 is also the code of the first row;
  // findErr(0) therefore gives "OK". For 227 it stops at the upper of the two rows, whose text
  // ends in a full stop, so moving rows can change the text callers see.
  for (const ErrRow* r = err; r->text != nullptr; ++r)
    if (r->code == code)
      return r;
  // An unlisted code, such as 300, ends here. mrvErrorTextAPI tests for this null before it reads
  // the row and then writes a text with the number in it.
  return nullptr;
}

}  // namespace mrvcodes

// Result codes that the call frame and the text functions use. Named in a
// namespace: other headers of the interface declare some EMRV_* names already.
namespace mrvrc {
// Lower end of the range that mrvErrorTextAPI does not treat as failure. Codes from 0 to 10, both
// ends included, get no kept detail, even when the context's last call returned the same code.
constexpr int kOk = 0;
// Upper end of that range, so the success codes 1 to 3 lie within it. A new success code above 10
// would count as a failure there and could have a stale or unrelated detail appended. The warnings
// themselves are in the context's mask.
constexpr int kWarning = 10;            // WMRV_GENERIC_WARNING
// An ordinary failure code: when the context's last call failed with it and kept a detail, the
// text becomes the table's text, then ": " and the detail, cut to 511 bytes.
constexpr int kInvPar = 20;             // EMRV_API_INV_PAR
// A call that reports this often has no usable context to ask. mrvErrorTextAPI accepts that: given
// a null handle and 21 it returns the table's own text.
constexpr int kInvCtx = 21;             // EMRV_API_INV_CTX
// Its text depends on the context. If initialisation is done but authentication is not,
// mrvErrorTextAPI asks for the PIN to be stored and for authentication instead of giving the
// table's text, and any kept detail is left out. The same number is held there as
// kNotAuthenticated, so the two must stay equal.
constexpr int kNotInited = 22;          // EMRV_API_NOT_INITED
// For this code and for 145 a kept detail replaces the table's text instead of following it.
// Without a detail the table's text is used.
constexpr int kVrtLib = 37;             // EMRV_VRT_LIB
// Handled before any kept detail is considered. With a valid context the text shows lastDevError
// in upper-case hexadecimal, so 31 appears as 1F; without one a fixed text without a number is
// returned.
constexpr int kVrt = 39;                // EMRV_VRT
// Gets the PKCS#11 library's error text only when the context is valid, its device type is
// KDEV_PKCS11 and lastRv is not CKR_OK. In other cases the plain table text is returned, and a
// detail kept by the call is not shown.
constexpr int kCrdCom = 44;             // EMRV_CRD_COM
// The text functions do not report their own breakdown with this code: when mrvErrorTextAPI
// catches an exception it returns null, so its callers need a null check, as logErr has.
constexpr int kInternalError = 141;     // EMRV_INTERNAL_ERROR
// Treated like 37: a kept detail stands alone as the message, cut to 511 bytes.
constexpr int kVrtDllFncLoad = 145;     // EMRV_VRT_DLL_FNC_LOAD_ERR
constexpr int kUnknownException = 161;  // EMRV_UNKNOWN_EXCEPTION
// Lies above kWarning, so a cancelled action counts as a failure for the message text and can
// carry a kept detail.
constexpr int kActionCancelled = 165;   // EMRV_ACTION_CANCELLED
// The order of these constants has no effect. Their numbers do: they must match rows of the err
// table, since a code without a row has no text.
constexpr int kOpenInFile = 56;          // EMRV_OP_INFILE
constexpr int kInvCrtFmt = 73;           // EMRV_INV_CRT_FMT
// The received CRL is out of date; 198 is the opposite case, a list whose creation time still lies
// ahead.
constexpr int kOldCrl = 87;              // EMRV_OLD_CRL
// The CRL could not be read as one, which is a different matter from a list that is readable but
// fails verification, 199 to 201.
constexpr int kInvCrlFmt = 88;           // EMRV_INV_CRL_FMT
constexpr int kMem = 100;                // EMRV_MEM
// No CRL was found. The table has a separate code, 101, for the lack of a current one.
constexpr int kCrlNotFound = 102;        // EMRV_CRL_NOT_FOUND
// As mrvcapi.h describes it, mrvGetTSLFilename answers this when the name with its terminating
// zero exceeds MRV_TSL_FILENAME_MAX: 4095 bytes of name fit, 4096 do not.
constexpr int kBuffTooShort = 120;       // EMRV_BUFF_TO_SHORT
constexpr int kDb = 158;                 // EMRV_DB
constexpr int kSigNotSupported = 159;    // EMRV_SIG_NOT_SUPPORTED
// Compares the list's creation time with the present time, so a wrong local clock can lead to it
// as well as a wrong list.
constexpr int kCrlNotValidYet = 198;     // EMRV_CRL_NOT_VALID_YET
// The signature on the CRL did not verify.
constexpr int kCrlInvSign = 199;         // EMRV_CRL_INV_SIGN
// No certification path could be built for the CRL's issuer, which is distinct from a signature
// that was checked and found wrong, 199.
constexpr int kCrlPathBuild = 200;       // EMRV_CRL_PATH_BUILD_ERROR
// The general CRL verification error, beside the more specific 198, 199 and 200.
constexpr int kCrlVerifErr = 201;        // EMRV_CRL_VERIF_ERR
}  // namespace mrvrc

// ---------------------------------------------------------------- text functions
// Defined in mrvcodes.cpp (the interface library). None of them throws.
#include <map>
#include <string>

// mrvVerStatusText, mrvSignatureFormText, mrvSignatureFileFormatText: C
// entry points, declared in errtextapi.h.
#include "src/api/core/errtextapi.h"

// The text of a result code: built in the context's errText (a per-thread
// buffer without a valid context) or the table's own text; null on an
// internal failure. Shows the detail the context's last call kept, for the
// code that call failed with alone (errtextapi.h).
const char* mrvErrorTextAPI(MRVctx* ctx, int code) noexcept;
// The code of the first row named `name`; -1 for null or no row.
int mrvErrorValueAPI(const char* name) noexcept;
// Every row of the error (reason) table, code to text; the first row wins.
std::map<long, std::string> getApiErrorMap();
// Being a map, the result is ordered by code and not by table position: 17, which the table lists
// after 8, comes between 15 and 18. There is no key 0 or 16. It is built anew at each call and,
// like getApiErrorMap, is declared without noexcept, so a failed allocation reaches the caller as
// an exception.
std::map<long, std::string> getApiReasonsMap();
// Null when the table has no row for the value.
const char* mrvReasonTextAPI(int reason) noexcept;
// The context's warning mask; 0 for a null or invalid handle.
unsigned long mrvGetWarningsAPI(MRVctx* ctx) noexcept;
// The number of set bits; the set bit of rank `index` from bit 0 up (0 when
// there is none).
int mrvGetNumberOfWarningsAPI(unsigned long mask) noexcept;
// Clears the lowest set bit until the wanted rank is reached. For mask 0x2801, index 0 gives 0x1,
// index 1 gives 0x800, index 2 gives 0x2000 and index 3 gives 0. Ranks count set bits and not bit
// positions, so a caller can go up from 0 until it gets 0. An index of 64 or more gives 0 at once.
unsigned long mrvGetWarningAPI(unsigned long mask, unsigned index) noexcept;
// The text of one warning bit, in the context's errText (one process-wide
// buffer without a valid context); null on an internal failure.
const char* mrvWarningTextAPI(MRVctx* ctx, unsigned long bit) noexcept;
// The context's report as a zero-terminated string; "" for a null or invalid
// handle, an empty report or a failure.
const char* mrvReportTextAPI(MRVctx* ctx) noexcept;
// Appends up to `len` bytes of `text` (up to its terminating zero) to the
// report as one text item; an empty report first gets its root element.
void mrvAddTextToReportAPI(MRVctx* ctx, const char* text, int len) noexcept;
// Writes the text of `code` into the context's report as an error entry.
void logErr(MRVctx* ctx, int code) noexcept;
// A new copy of the process-wide report text in `*out` (released with
// mrvDeleteBuffer); null when the text is empty. A failure leaves `*out`.
void mrvReportTextGlobalAPI(char** out) noexcept;
// The last return value of the context's PKCS#11 device; -1 for a null or
// invalid handle.
long mrvGetLastServerErrorAPI(MRVctx* ctx) noexcept;
