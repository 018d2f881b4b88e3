// Result codes: the error map, symbolic names and Polish descriptions.
#include "sc_errors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace {

// Checks the map of result codes and the functions that turn a code into a name or a Polish
// description. The first tests hold the map to its rules, and the table tests then run single
// codes through the lookups. A code with a row gets the row's own text; other codes get text built
// around the number, which needs the caller's buffer and falls back to a fixed string when that is
// null or too small. The row search used here returns null for a code without a row.
const SCErrorEntry* rowOf(long code)
{
  for (unsigned int i = 0; i < kSCErrorMapSize; ++i)
    if (kSCErrorMap[i].code == code) return &kSCErrorMap[i];
  return nullptr;
}

TEST(ScErrorMap, RowsAreUniqueAndClassified)
{
  // The exact count is fixed on purpose of comparison: adding or removing a row means changing
  // this number too.
  EXPECT_EQ(kSCErrorMapSize, 80u);
  std::set<long> codes;
  std::set<std::string> names;
  unsigned int statusRows = 0;
  for (unsigned int i = 0; i < kSCErrorMapSize; ++i) {
    const SCErrorEntry& r = kSCErrorMap[i];
    // Inserting into a set reports false for a duplicate, so a repeated code or name fails at the
    // row that repeats it.
    EXPECT_TRUE(codes.insert(r.code).second) << r.name;
    EXPECT_TRUE(names.insert(r.name).second) << r.name;
    EXPECT_LT(r.code, 0) << r.name;
    ASSERT_NE(r.description, nullptr);
    EXPECT_GT(std::strlen(r.description), 0u) << r.name;
    // The shift is done unsigned because a negative long would drag its sign bit along. It leaves
    // the top three bits: 0xA... gives 101 (5) for warnings and 0xE... gives 111 (7) for errors.
    const unsigned long u = static_cast<unsigned long>(r.code);
    const std::string n = r.name;
    if (n.rfind("SC_W_", 0) == 0)
      EXPECT_EQ(u >> 61, 0x5u) << n;  // bits 63 and 61, not 62
    else
      EXPECT_EQ(u >> 61, 0x7u) << n;
    if (SC_IsCardStatus(r.code)) ++statusRows;
  }
  EXPECT_EQ(statusRows, 7u);
  // 6A89 "already exists" is a public code but deliberately unnamed in the map.
  EXPECT_EQ(rowOf(SC_E_ALREADY_EXISTS), nullptr);
  // These numbers have no row, and the tables below count on that: 0x7 and 0xB expect the generic
  // name, 0x27 the generic description.
  for (unsigned long gap : {0x7UL, 0x8UL, 0xBUL, 0x27UL})
    EXPECT_EQ(rowOf(static_cast<long>(0xE000000000000000UL | gap)), nullptr) << gap;
}

TEST(ScErrorMap, StatusWordHelpers)
{
  // The helper puts the status word in the low 16 bits and sets bit 16, so 0x6A82 becomes
  // 0xE000000000016A82.
  EXPECT_EQ(SC_CardStatus(0x6A82), SC_E_FILE_NOT_FOUND);
  EXPECT_EQ(SC_CardStatus(0x6983), SC_E_PIN_BLOCKED);
  // A master card status has bit 27 set as well, which keeps it apart from the same word sent by
  // the working card.
  EXPECT_EQ(static_cast<unsigned long>(SC_MasterCardStatus(0x6A82)), 0xE000000008016A82UL);
  EXPECT_TRUE(SC_IsCardStatus(SC_E_ACCESS_DENIED));
  EXPECT_TRUE(SC_IsCardStatus(SC_MasterCardStatus(0x9000)));
  EXPECT_FALSE(SC_IsCardStatus(SC_E_TRANSMISSION_FAILED));
  EXPECT_FALSE(SC_IsCardStatus(-1L & ~0x2000000000000000L));  // system error with bit 16
  EXPECT_FALSE(SC_IsCardStatus(0));
}

// One call of SC_GetSymbolicErrorCode with its expected text. Codes are kept unsigned so that
// literals with bit 63 set fit, and they are cast to long for the call.
struct NameCase {
  const char* what;
  unsigned long code;
  unsigned int size;  // 0: null buffer
  const char* expected;
  bool intoBuffer;    // the text was copied into the caller's buffer
};

// Sizes include the terminator, and the pairs of cases sit on the limit: "OK (12345)" has 10
// characters, so 11 bytes suffice and 10 do not; "CARD STATUS(6a80)" needs 18. No size may exceed
// the 64-byte buffer of the test.
const NameCase kNameCases[] = {
  {"zero", 0, 64, "SC_OK", false},
  {"positive count", 5, 64, "OK (5)", true},
  {"positive, null buffer", 5, 0, "OK (>0)", false},
  {"positive, exact fit", 12345, 11, "OK (12345)", true},
  {"positive, one short", 12345, 10, "OK (>0)", false},
  {"named status word", 0xE000000000016A82UL, 64, "SC_E_FILE_NOT_FOUND", false},
  {"named, null buffer", 0xE000000000016A82UL, 0, "SC_E_FILE_NOT_FOUND", false},
  {"unnamed status word, 18 bytes", 0xE000000000016A80UL, 18, "CARD STATUS(6a80)", true},
  {"unnamed status word, 17 bytes", 0xE000000000016A80UL, 17, "CARD STATUS(unknown)", false},
  {"master card status", 0xE000000008016A82UL, 64, "MASTER CARD STATUS(6a82)", true},
  {"master card status, null", 0xE000000008016A82UL, 0, "MASTER CARD_STATUS(unknown)", false},
  {"unnamed library code", 0xE000000000000007UL, 64, "SC_ERROR(e000000000000007)", true},
  {"already exists is unnamed", 0xE00000000000000BUL, 64, "SC_ERROR(e00000000000000b)", true},
  {"unnamed library code, small", 0xE000000000000007UL, 26, "SC_ERROR(unknown)", false},
  {"system error -1", 0xFFFFFFFFFFFFFFFFUL, 64, "SYSTEM ERROR(ffffffffffffffff)", true},
  {"system error, null", 0xFFFFFFFFFFFFFFFFUL, 0, "SYSTEM ERROR(unknown)", false},
  {"system error -2", 0xFFFFFFFFFFFFFFFEUL, 64, "SYSTEM ERROR(fffffffffffffffe)", true},
  {"system error, bit 61 clear", 0x8000000000000005UL, 64, "SYSTEM ERROR(8000000000000005)", true},
  {"warning prefix, unnamed", 0xA000000000000009UL, 64, "SC_ERROR(a000000000000009)", true},
  {"warning", 0xA000000000000002UL, 64, "SC_W_UNKNOWN_DATA_OBJECT", false},
  {"last row", 0xA000000000000003UL, 64, "SC_W_FEATURE_NOT_REQUIRED", false},
  {"first row", 0xE000000000000065UL, 64, "SC_E_NO_READER_SUBSYSTEM", false},
};

TEST(ScErrorNames, Table)
{
  for (const NameCase& c : kNameCases) {
    SCOPED_TRACE(c.what);
    char buffer[64];
    // The filler makes stray writes visible, both past the given size and in calls that should
    // answer without using the buffer.
    std::memset(buffer, '#', sizeof buffer);
    const char* got = SC_GetSymbolicErrorCode(static_cast<long>(c.code), c.size ? buffer : nullptr, c.size);
    ASSERT_NE(got, nullptr);
    EXPECT_STREQ(got, c.expected);
    // Comparing pointers tells a text built in the caller's buffer from a fixed string, which the
    // text alone could not show.
    EXPECT_EQ(got == buffer, c.intoBuffer);
    // Never a byte beyond the size the caller gave.
    for (unsigned int i = c.size; i < sizeof buffer; ++i) ASSERT_EQ(buffer[i], '#') << i;
    if (!c.intoBuffer && c.size) {
      EXPECT_EQ(buffer[0], '#');
    }
  }
}

struct DescriptionCase {
  const char* what;
  unsigned long code;
  unsigned int size;
  const char* expected;
};

// The sizes count bytes, and the Polish letters take more than one byte each in UTF-8. Codes that
// have a row are asked for with a null buffer, since their text needs no formatting.
const DescriptionCase kDescriptionCases[] = {
  {"zero", 0, 0, "Operacja zakończona pomyślnie"},
  {"positive", 42, 128, "Operacja zakończona pomyślnie (42)"},
  {"positive, null", 42, 0, "Operacja zakończona pomyślnie (>0)"},
  {"master card", 0xE000000008016A82UL, 128, "Karta-matka zwróciła kod 6a82"},
  {"master card, null", 0xE000000008016A82UL, 0, "Karta-matka zwróciła nieznany kod"},
  {"card status", 0xE000000000016A80UL, 128, "Karta zwróciła kod 6a80"},
  {"card status, small", 0xE000000000016A80UL, 10, "Karta zwróciła nieznany kod"},
  {"library", 0xE000000000000027UL, 128, "Nieznany błąd biblioteki SC(e000000000000027)"},
  {"library, null", 0xE000000000000027UL, 0, "Nieznany błąd biblioteki SC"},
  {"system", 0xFFFFFFFFFFFFFFFEUL, 128, "Nieznany błąd systemowy(fffffffffffffffe)"},
  {"system, null", 0xFFFFFFFFFFFFFFFEUL, 0, "Nieznany błąd systemowy"},
  // Rows the rest of the library and its users rely on, quoted exactly.
  {"no reader subsystem", 0xE000000000000065UL, 0,
   "Brak warstwy pośredniczącej w komunikacji z czytnikami (błąd ładowania PC/SC lub innej biblioteki)"},
  {"card is used", 0xE0000000000000CDUL, 0,
   "Nie można podłaczyć karty w wybranym czytniku, gdyż jest ona już podłączona przez inną aplikację w sposób "
   "uniemożliwiający jej współużytkownie"},
  {"crypt error", 0xE000000000000021UL, 0,
   "Błąd podczas odszyfrowywania lub weryfikacji wiadomości - niepoprawny format odszyfrowanej wiadomosc"},
  {"cards mismatch", 0xE000000000000022UL, 0, "Karta - matka nie pasuje do karty roboczej"},
  {"pin not blocked", 0xE00000000000002BUL, 0, "Wskazany pin nie jest zablokowany, więc nie można go odblokować"},
  {"internal", 0xE0000000000003E8UL, 0, "Błąd wewnętrzny"},
  {"verify failed", 0xE000000000016300UL, 0, "Podany PIN jest niepoprawny"},
  {"auth failed", 0xE000000000016200UL, 0, "Nie udało się uwierzytelnienie do karty (typu EXTERNAL AUTHENTICATION)"},
  {"unknown data object", 0xA000000000000002UL, 0, "Nieznany tag obiektu w FCI"},
};

TEST(ScErrorDescriptions, Table)
{
  for (const DescriptionCase& c : kDescriptionCases) {
    SCOPED_TRACE(c.what);
    char buffer[128];
    const char* got = SC_GetErrorDescription(static_cast<long>(c.code), c.size ? buffer : nullptr, c.size);
    ASSERT_NE(got, nullptr);
    EXPECT_STREQ(got, c.expected);
  }
}

TEST(ScErrorDescriptions, EveryRowNamesAndDescribesItself)
{
  for (unsigned int i = 0; i < kSCErrorMapSize; ++i) {
    const SCErrorEntry& r = kSCErrorMap[i];
    // With a null buffer the row's text can still be returned whole. The lookup goes by code, so
    // the comparison depends on codes being unique.
    EXPECT_STREQ(SC_GetSymbolicErrorCode(r.code, nullptr, 0), r.name);
    EXPECT_STREQ(SC_GetErrorDescription(r.code, nullptr, 0), r.description);
  }
}

}  // namespace
