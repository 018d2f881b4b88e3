#include "scpkcs15err.h"

#include <cstdio>
#include <cstring>

namespace {

struct ErrorRow {
    long code;
    const char* name;
    const char* description;
};

constexpr ErrorRow kRows[] = {
    {SC_E_PKCS15_NO_PROFILES, "SC_E_PKCS15_NO_PROFILES", "Nie znaleziono żadnego profilu PKCS#15 na karcie"},
    {SC_E_PKCS15_DIFFERENT, "SC_E_PKCS15_DIFFERENT", "Porównywane obiekty PKCS#15 są różne"},
    {SC_E_PKCS15_ATTR_NOT_FOUND, "SC_E_PKCS15_ATTR_NOT_FOUND", "Atrybut PKCS#15 nie zosał znaleziony"},
    {SC_E_PKCS15_INVALID_ATTR, "SC_E_PKCS15_INVALID_ATTR", "Niepoprawny atrybut dla danego obiektu"},
    {SC_E_PKCS15_UNSUPPORTED_ATTR, "SC_E_PKCS15_UNSUPPORTED_ATTR", "Niewspierany typ atrybutu"},
    {SC_E_PKCS15_LIB_NOT_INITIATED, "SC_E_PKCS15_LIB_NOT_INITIATED", "Biblioteka PKCS#15 nie została zainicjowana"},
    {SC_E_PKCS15_INVALID_HANDLE, "SC_E_PKCS15_INVALID_HANDLE", "Niepoprawny uchwyt do obiektu PKCS#15"},
    {SC_E_PKCS15_UNSUPPORTED_PROFILE, "SC_E_PKCS15_UNSUPPORTED_PROFILE",
     "Niepoprawna składnia lub błąd podczas odczytu z tokenu PKCS#15 (błędna składnia ASN, brak WYMAGANYCH plików i "
     "inne)"},
    {SC_E_PKCS15_UNSUPPORTED_OBJECT, "SC_E_PKCS15_UNSUPPORTED_OBJECT", "Nieznany typ obiektu znajdującego się na karcie"},
    {SC_E_PKCS15_PIN_NOT_FOUND, "SC_E_PKCS15_PIN_NOT_FOUND", "Nie znaleziono wymaganego pinu na karcie"},
    {SC_E_PKCS15_PIN_UNKNOWN, "SC_E_PKCS15_PIN_UNKNOWN", "Wymagane jest podanie innego pinu niż PIN do aplikacji PKCS#15"},
    {SC_E_PKCS15_NOT_LOGGED_IN, "SC_E_PKCS15_NOT_LOGGED_IN", "Użytkownik nie jest zalogowany"},
    {SC_E_PKCS15_ATTR_UNEXTRACTABLE, "SC_E_PKCS15_ATTR_UNEXTRACTABLE",
     "Danego atrybutu nie można wyciągnąć, ponieważ nie umożliwia tego sam obiekt"},
    {SC_E_PKCS15_WRONG_HANDLE_TYPE, "SC_E_PKCS15_WRONG_HANDLE_TYPE",
     "Niepoprawny typ obiektu używany przy operacji kryptograficznej; np. została wykonana próba użycia uchwytu do "
     "certyfikatu do operacji wykonania podpisu."},
    {SC_E_PKCS15_KEY_UNSUPPORTED, "SC_E_PKCS15_KEY_UNSUPPORTED",
     "Wskazany klucz prywatny nie umożliwia wygenerowania podpisu RSA za pośrednictwem karty."},
    {SC_E_PKCS15_INVALID_ATTR_VALUE, "SC_E_PKCS15_INVALID_ATTR_VALUE", "Atrybut ma niepoprawną wartość"},
    {SC_E_PKCS15_ATTRIBUTE_READ_ONLY, "SC_E_PKCS15_ATTRIBUTE_READ_ONLY",
     "Atrybut jest tylko do odczytu (nie ma możliwosci jego zmiany)"},
    {SC_E_PKCS15_TEMPLATE_INCOMPLETE, "SC_E_PKCS15_TEMPLATE_INCOMPLETE", "Zbyt mało informacji, by móc utworzyć nowy obiekt"},
    {SC_E_PKCS15_TEMPLATE_INCONSISTENT, "SC_E_PKCS15_TEMPLATE_INCONSISTENT",
     "Informacje do utworzenia są niepełne lub jest ich zbyt mało"},
    {SC_E_PKCS15_UNSUPPORTED_TYPE, "SC_E_PKCS15_UNSUPPORTED_TYPE", "Dany typ obiektu nie jest wspierany"},
    {SC_E_PKCS15_FILE, "SC_E_PKCS15_FILE", "Błąd podczas odczytu z pliku (na dysku, bazy danych, itp)"},
    {SC_E_PKCS15_OBJECT_READ_ONLY, "SC_E_PKCS15_OBJECT_READ_ONLY", "Obiekt tylko do odczytu - nie może być zmodyfikowany"},
    {SC_E_PKCS15_UNSUPPORTED_CURVE, "SC_E_PKCS15_UNSUPPORTED_CURVE", "Dana krzywa eliptyczna nie jest wspierana przez kartę"},
    {SC_W_PKCS15_OPERATION_NOT_RELIABLE, "SC_W_PKCS15_OPERATION_NOT_RELIABLE",
     "Operacja się powiodła, ale uzyskane dane mogą być niepoprawne i wymagają dokładniejszego sprawdzenia"},
};

const ErrorRow* findRow(long code)
{
    const unsigned long long u = static_cast<unsigned long long>(code);
    if ((u & 0x2000000000000000ULL) == 0 || (u & 0x20000ULL) == 0)
        return nullptr;
    for (const ErrorRow& row : kRows)
        if (row.code == code)
            return &row;
    return nullptr;
}

// The formatted text in `buffer` when it fits (at most `limit` bytes), else
// the constant.
const char* positive(const char* format, long code, unsigned int limit, const char* constant, char* buffer,
                     unsigned int bufferLength)
{
    char text[260];
    const int n = std::snprintf(text, limit < sizeof text ? limit : sizeof text, format, code);
    if (buffer == nullptr || n < 0 || static_cast<unsigned int>(n) >= bufferLength)
        return constant;
    std::memcpy(buffer, text, static_cast<size_t>(n) + 1);
    return buffer;
}

}  // namespace

extern "C" const char* SCPkcs15_GetSymbolicErrorCode(long code, char* buffer, unsigned int bufferLength)
{
    if (code == 0)
        return "SC_OK";
    if (code > 0)
        return positive("OK (%ld)", code, 50, "OK (>0)", buffer, bufferLength);
    if (const ErrorRow* row = findRow(code))
        return row->name;
    return SC_GetSymbolicErrorCode(code, buffer, bufferLength);
}

extern "C" const char* SCPkcs15_GetErrorDescription(long code, char* buffer, unsigned int bufferLength)
{
    if (code == 0)
        return "Operacja zakończona pomyślnie";
    if (code > 0)
        return positive("Operacja zakończona najprawdopodobniej pomyślnie (%ld)", code, 256,
                        "Operacja zakończona najprawdopodobniej pomyślnie (>0)", buffer, bufferLength);
    if (const ErrorRow* row = findRow(code))
        return row->description;
    return SC_GetErrorDescription(code, buffer, bufferLength);
}
