// Texts of module return codes and of the client's own codes.
#include <gtest/gtest.h>

#include <string>

#include "pkcs11ErrorTranslations.h"

namespace {

struct LibCase {
  unsigned long rv;
  ml::Lang lang;
  const char* text;
};

// Exact lookups, the rows whose text breaks the pattern, and codes without a row
// (no masking: vendor codes above the base value, and later codes such as 0x200).
const LibCase kLibCases[] = {
    {0x0, ml::PL, "OK"},
    {0x0, ml::EN, "OK"},
    {0x0, ml::UA, "OK"},
    {0x0, ml::RU, "OK"},
    {0xA0, ml::PL, "Błędny PIN (CKR_PIN_INCORRECT)"},
    {0xA0, ml::EN, "PIN incorrect (CKR_PIN_INCORRECT)"},
    {0xA0, ml::UA, "Неправильний PIN-код (CKR_PIN_INCORRECT)"},
    {0xA0, ml::RU, "Неправильный PIN-код (CKR_PIN_INCORRECT)"},
    {0x7, ml::PL, "Błedne argumenty funkcji (CKR_ARGUMENTS_BAD)"},
    {0x31, ml::EN, "Not enough device memory(CKR_DEVICE_MEMORY)"},
    {0x68, ml::UA, "Операція на цій клавіші недоступна (CKR_KEY_FUNCTION_NOT_PERMITED)"},
    {0x68, ml::RU, "Операция над этой клавишей недоступна (CKR_KEY_FUNCTION_NOT_PERMITTED)"},
    {0xD0, ml::PL, "Niekomplenty wzorzec atrybutów (CKR_TEMPLATE_INCOMPLETE)"},
    {0xF1, ml::EN, "Ivalid unwrapping key size (CKR_UNWRAPPING_KEY_SIZE_RANGE)"},
    {0x1A1, ml::EN, "Mutex not locked"},
    {0x1A1, ml::UA, "Mutex не зайнято (CKR_MUTEX_NOT_LOCKED)"},
    {0x1A1, ml::RU, "Мьютекс не занят (CKR_MUTEX_NOT_LOCKED)"},
    {0x150, ml::PL, "Zbyt mały bufor (CKR_BUFFER_TOO_SMALL)"},
    {0x80000000, ml::PL, "Inny błąd (CKR_VENDOR_DEFINED)"},
    {0x80000000, ml::UA, "Інша помилка (CKR_VENDOR_DEFINED)"},
    {0x4, ml::PL, "Nierozpoznany błąd PKCS#11"},
    {0x200, ml::PL, "Nierozpoznany błąd PKCS#11"},
    {0x80000001, ml::PL, "Nierozpoznany błąd PKCS#11"},
    {0x80000001, ml::EN, "Unknown PKCS#11 error"},
    {0x4, ml::UA, "PKCS#11 Нерозпізнана помилка"},
    {0x4, ml::RU, "Нераспознанная ошибка PKCS#11"},
};

TEST(Pkcs11ErrorTexts, ModuleCodes)
{
  for (const LibCase& c : kLibCases)
    EXPECT_EQ(getPKCS11LibErrTxt(c.rv, c.lang), c.text) << std::hex << c.rv << " lang " << c.lang;
}

// Every recognised code except 0 follows "<description> (<name>)" in all four
// languages, with the named deviations; a row keyed to the wrong value would
// name another code.
TEST(Pkcs11ErrorTexts, EveryRowNamesItsCode)
{
  const struct {
    unsigned long rv;
    const char* name;
  } rows[] = {{0x3, "CKR_SLOT_ID_INVALID"}, {0x32, "CKR_DEVICE_REMOVED"}, {0x82, "CKR_OBJECT_HANDLE_INVALID"},
              {0xA4, "CKR_PIN_LOCKED"},     {0xA3, "CKR_PIN_EXPIRED"},    {0xB3, "CKR_SESSION_HANDLE_INVALID"},
              {0xE0, "CKR_TOKEN_NOT_PRESENT"}, {0xE1, "CKR_TOKEN_NOT_RECOGNIZED"},
              {0x101, "CKR_USER_NOT_LOGGED_IN"}, {0x191, "CKR_CRYPTOKI_ALREADY_INITIALIZED"}};
  for (const auto& r : rows)
    for (ml::Lang l : {ml::PL, ml::EN, ml::UA, ml::RU}) {
      const std::string t = getPKCS11LibErrTxt(r.rv, l);
      EXPECT_NE(t.find(std::string(" (") + r.name + ")"), std::string::npos) << t;
    }
}

struct ClientCase {
  int code;
  ml::Lang lang;
  const char* text;
};

const ClientCase kClientCases[] = {
    {0, ml::PL, "OK"},
    {0, ml::RU, "OK"},
    {1, ml::PL, "Błąd biblioteki PKCS#11"},
    {1, ml::EN, "PKCS#11 library error"},
    {-6, ml::PL, "Sesja nie była otwarta"},
    {-6, ml::RU, "Сессия не была открыта"},
    {-7, ml::RU, "Объект не найден"},
    {-10, ml::UA, "Параметри не потрібні"},
    {-11, ml::PL, "Brak tokenu urządzeniu"},
    {-12, ml::EN, "Object already initialized"},
    {-13, ml::PL, "Nierozpoznany błąd"},
    {-14, ml::PL, "Nierozpoznany błąd"},
    {2, ml::PL, "Nierozpoznany błąd"},
    {2, ml::EN, "Unknown error"},
    {2, ml::UA, "Нерозпізнана помилка"},
    {2, ml::RU, "Нераспознанная ошибка"},
};

TEST(Pkcs11ErrorTexts, ClientCodes)
{
  for (const ClientCase& c : kClientCases)
    EXPECT_EQ(getP11DErrTxt(c.code, c.lang), c.text) << c.code << " lang " << c.lang;
}

}  // namespace
