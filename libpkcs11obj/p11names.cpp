/*
 * Turns numeric PKCS #11 values, PIN states and flag sets into readable text. Value names come
 * from tables through one shared lookup, with generated text for numbers that have no plain name;
 * a macro stamps out a typed lookup and a name getter for each table. The name getters may return
 * a table string, a constant or the caller's buffer, so callers must use the returned pointer and
 * not assume the buffer was filled. The flag functions instead write a comma-separated list and
 * return its size with the terminator. No function here keeps state between calls.
 */
#include "p11names.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Values with this bit set are treated as vendor-defined and get their number shown beside the
// name.
constexpr CK_ULONG kBit31 = 0x80000000UL;
constexpr CK_ULONG kAllOnes = ~0UL;

// Steps through a table by byte size, so tables with longer rows can share the code. Only the
// leading value and name are read, so every row type must begin like Pkcs11UlongNameMap. Row sizes
// under 16 count as 16: row 3 of a table passed with size 0 is taken at byte 48.
const Pkcs11UlongNameMap* rowAt(const void* table, std::size_t index, std::size_t rowSize)
{
  const std::size_t step = rowSize < 16 ? 16 : rowSize;
  return reinterpret_cast<const Pkcs11UlongNameMap*>(static_cast<const unsigned char*>(table) + index * step);
}

// The name of the table's row for `value`, or null.
const char* rowName(const void* table, std::size_t count, std::size_t rowSize, CK_ULONG value)
{
  const Pkcs11UlongNameMap* row = LookupPkcs11UlongNameMap(value, table, count, rowSize);
  return row ? row->name : nullptr;
}

// The constant answer when no buffer can take the text.
const char* fallbackName(CK_ULONG value, const Pkcs11UlongNameMap* match, const void* table, std::size_t count,
                         std::size_t rowSize)
{
  // Without bit 31 the table's all-ones row supplies the word for unknown values, if there is such
  // a row.
  if (!(value & kBit31)) {
    const char* unknown = rowName(table, count, rowSize, kAllOnes);
    return unknown ? unknown : "UNKNOWN";
  }
  if (match) return match->name;
  // The row whose value is exactly bit 31 stands for vendor values in general.
  const char* vendor = rowName(table, count, rowSize, kBit31);
  return vendor ? vendor : "UNKNOWN_VENDOR";
}

// "CKR_" from "CKR_OK", "CK_OTP_" from "CK_OTP_VALUE", else empty.
std::string namePrefix(const char* first)
{
  // Three characters are enough for the index 3 read below, which then meets the terminator at
  // worst.
  if (!first || std::strlen(first) < 3) return std::string();
  if ((first[0] != 'C' && first[0] != 'c') || (first[1] != 'K' && first[1] != 'k')) return std::string();
  if (first[3] == '_') {
    const char c = first[2];
    // Only the third letter needs raising to upper case, as the first two are written out:
    // "ckr_ok" gives "CKR_".
    return std::string("CK") + static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c) + "_";
  }
  if (first[2] == '_') {
    const char* next = std::strchr(first + 3, '_');
    // The prefix runs through the second underscore and may be 20 characters at most; "CK_OTP_"
    // has 7. A longer one, or a name with no second underscore, gives no prefix.
    if (next && next - first + 1 <= 20) return std::string(first, next + 1);
  }
  return std::string();
}

// Copies `text` into the buffer when it fits (length < size).
bool put(const std::string& text, char* buf, std::size_t size)
{
  if (!buf || text.size() >= size) return false;
  // The extra byte copies the terminator, which is why a text as long as the buffer is refused
  // above.
  std::memcpy(buf, text.c_str(), text.size() + 1);
  return true;
}

// Eight digits is a minimum, not a limit: 0x2A gives 0000002A, while a nine-digit value keeps all
// nine.
std::string hex08(CK_ULONG value, bool upper)
{
  char text[32];
  std::snprintf(text, sizeof text, upper ? "%08lX" : "%08lx", value);
  return text;
}

}  // namespace

const Pkcs11UlongNameMap* LookupPkcs11UlongNameMap(CK_ULONG value, const void* table, std::size_t count,
                                                   std::size_t rowSize)
{
  if (!table) return nullptr;
  for (std::size_t i = 0; i < count; ++i) {
    const Pkcs11UlongNameMap* row = rowAt(table, i, rowSize);
    // The first row wins when several share a value. The name builder depends on this when it
    // collects the further names behind the match.
    if (row->value == value) return row;
  }
  return nullptr;
}

// Searches from the end, so among rows with the same value the last one is returned.
const Pkcs11UlongNameMap* LookupPkcs11UlongNameMapReverse(CK_ULONG value, const void* table, std::size_t count,
                                                          std::size_t rowSize)
{
  if (!table) return nullptr;
  // Tests before it decrements, so the unsigned index visits count - 1 down to 0, and a count of
  // zero skips the loop.
  for (std::size_t i = count; i-- > 0;) {
    const Pkcs11UlongNameMap* row = rowAt(table, i, rowSize);
    if (row->value == value) return row;
  }
  return nullptr;
}

const char* GetPkcs11UlongNameMapName(CK_ULONG value, const void* table, std::size_t count, std::size_t rowSize,
                                      char* buf, std::size_t size)
{
  const Pkcs11UlongNameMap* match = LookupPkcs11UlongNameMap(value, table, count, rowSize);
  // A plain name is enough for values without bit 31. All ones has that bit too but is let through
  // as an ordinary table value; other vendor values go on, so that their number is shown as well.
  if (match && (!(value & kBit31) || value == kAllOnes)) return match->name;
  if (!buf || size == 0) return fallbackName(value, match, table, count, rowSize);

  // The first row's name sets the prefix for the whole table, so a table starting with CKR_OK
  // yields CKR_UNKNOWN_ and CKR_VENDOR_ texts.
  const std::string prefix = table && count ? namePrefix(rowAt(table, 0, rowSize)->name) : std::string();
  std::string text;
  std::size_t shortLength = 0;
  if (!(value & kBit31)) {
    text = prefix + "UNKNOWN_" + hex08(value, true);
    shortLength = text.size();
  } else {
    text = prefix + "VENDOR_" + hex08(value, true);
    // Remembers where the text ends without the bracketed names, for a buffer that cannot hold
    // them.
    shortLength = text.size();
    if (match) {
      text += " (";
      text += match->name;
      const std::size_t step = rowSize < 16 ? 16 : rowSize;
      // Recovers the index of the match from its address; the step must follow the same minimum of
      // 16 as rowAt or the index would be off.
      const std::size_t first = (reinterpret_cast<const unsigned char*>(match) -
                                 static_cast<const unsigned char*>(table)) / step;
      // Adds every later row with the same value. With names A and B for 0x80000001 in a CKR_
      // table, the text becomes "CKR_VENDOR_80000001 (A, B)".
      for (std::size_t i = first + 1; i < count; ++i) {
        const Pkcs11UlongNameMap* row = rowAt(table, i, rowSize);
        if (row->value == value) {
          text += ", ";
          text += row->name;
        }
      }
      text += ")";
    }
  }
  // The text as it would stand in the fixed work area.
  if (text.size() >= 1024) text.resize(1023);
  // From here the answers get shorter until one fits: the full text, then the text without names,
  // then bare digits, then a constant.
  if (put(text, buf, size)) return buf;
  if (put(text.substr(0, shortLength), buf, size)) return buf;
  if (size > 8) {
    // The mask keeps the low 32 bits, so the output is exactly eight digits and needs nine bytes,
    // as the size test requires.
    std::snprintf(buf, size, "%08lX", value & 0xFFFFFFFFUL);
    return buf;
  }
  // Reached with a buffer of 8 bytes or less that was too small for the text; the buffer stays
  // untouched.
  return fallbackName(value, match, table, count, rowSize);
}

// Defines a typed lookup and a name getter for one table. sizeof(table[0]) passes the true row
// length, which lets tables with extra columns use the shared search, and the cast back is valid
// because the row found belongs to that same table.
#define P11_NAME_PAIR(lookup, getter, table, type, ctype)                                              \
  const type* lookup(ctype value)                                                                      \
  {                                                                                                    \
    return reinterpret_cast<const type*>(                                                              \
        LookupPkcs11UlongNameMap(value, table, table##Count_(), sizeof(table[0])));                    \
  }                                                                                                    \
  const char* getter(ctype value, char* buf, std::size_t size)                                         \
  {                                                                                                    \
    return GetPkcs11UlongNameMapName(value, table, table##Count_(), sizeof(table[0]), buf, size);      \
  }

namespace {
// The macro pastes Count_ onto the table name, but the real counters drop the plural s, so these
// small functions bridge the two spellings. A new table needs one of these before its
// P11_NAME_PAIR line.
std::size_t pkcs11ErrorDescriptionsCount_() { return pkcs11ErrorDescriptionCount; }
std::size_t pkcs11MechanismDescriptionsCount_() { return pkcs11MechanismDescriptionCount; }
std::size_t pkcs11AttributeDescriptionsCount_() { return pkcs11AttributeDescriptionCount; }
std::size_t pkcs11ObjectTypeDescriptionsCount_() { return pkcs11ObjectTypeDescriptionCount; }
std::size_t pkcs11KeyTypeDescriptionsCount_() { return pkcs11KeyTypeDescriptionCount; }
std::size_t pkcs11CertTypeDescriptionsCount_() { return pkcs11CertTypeDescriptionCount; }
std::size_t pkcs11HwTypeDescriptionsCount_() { return pkcs11HwTypeDescriptionCount; }
std::size_t pkcs11SessionStateDescriptionsCount_() { return pkcs11SessionStateDescriptionCount; }
std::size_t pkcs11UserTypeDescriptionsCount_() { return pkcs11UserTypeDescriptionCount; }
std::size_t pkcs11MgfDescriptionsCount_() { return pkcs11MgfDescriptionCount; }
std::size_t pkcs11KdfDescriptionsCount_() { return pkcs11KdfDescriptionCount; }
std::size_t pkcs11RsaOaepSourceTypeDescriptionsCount_() { return pkcs11RsaOaepSourceTypeDescriptionCount; }
std::size_t pkcs11NotificationDescriptionsCount_() { return pkcs11NotificationDescriptionCount; }
std::size_t pkcs11OtpParamDescriptionsCount_() { return pkcs11OtpParamDescriptionCount; }
std::size_t pkcs11OtpFormatDescriptionsCount_() { return pkcs11OtpFormatDescriptionCount; }
std::size_t pkcs11OtpParamRequirementDescriptionsCount_() { return pkcs11OtpParamRequirementDescriptionCount; }
}  // namespace

P11_NAME_PAIR(LookupPkcs11ErrorDescription, GetPkcs11ErrorName, pkcs11ErrorDescriptions, Pkcs11ErrorDescription, CK_RV)
P11_NAME_PAIR(LookupPkcs11MechanismDescription, GetPkcs11MechanismName, pkcs11MechanismDescriptions,
              Pkcs11MechanismDescription, CK_MECHANISM_TYPE)
P11_NAME_PAIR(LookupPkcs11AttributeDescription, GetPkcs11AttributeName, pkcs11AttributeDescriptions,
              Pkcs11AttributeDescription, CK_ATTRIBUTE_TYPE)
P11_NAME_PAIR(LookupPkcs11ClassDescription, GetPkcs11ClassName, pkcs11ObjectTypeDescriptions, Pkcs11UlongNameMap,
              CK_OBJECT_CLASS)
P11_NAME_PAIR(LookupPkcs11KeyDescription, GetPkcs11KeyTypeName, pkcs11KeyTypeDescriptions, Pkcs11UlongNameMap,
              CK_KEY_TYPE)
P11_NAME_PAIR(LookupPkcs11CertTypeDescription, GetPkcs11CertTypeName, pkcs11CertTypeDescriptions, Pkcs11UlongNameMap,
              CK_CERTIFICATE_TYPE)
P11_NAME_PAIR(LookupPkcs11HwFeatureTypeDescription, GetPkcs11HwFeatureTypeName, pkcs11HwTypeDescriptions,
              Pkcs11UlongNameMap, CK_ULONG)
P11_NAME_PAIR(LookupPkcs11SessionStateDescription, GetPkcs11SessionStateName, pkcs11SessionStateDescriptions,
              Pkcs11UlongNameMap, CK_STATE)
P11_NAME_PAIR(LookupPkcs11UserTypeDescription, GetPkcs11UserTypeName, pkcs11UserTypeDescriptions, Pkcs11UlongNameMap,
              CK_USER_TYPE)
P11_NAME_PAIR(LookupPkcs11MgfDescription, GetPkcs11MgfName, pkcs11MgfDescriptions, Pkcs11UlongNameMap, CK_ULONG)
P11_NAME_PAIR(LookupPkcs11KdfDescription, GetPkcs11KdfName, pkcs11KdfDescriptions, Pkcs11UlongNameMap, CK_ULONG)
P11_NAME_PAIR(LookupPkcs11RsaOaepSourceTypeDescription, GetPkcs11RsaOaepSourceTypeName,
              pkcs11RsaOaepSourceTypeDescriptions, Pkcs11UlongNameMap, CK_ULONG)
P11_NAME_PAIR(LookupPkcs11NotificationDescription, GetPkcs11NotificationName, pkcs11NotificationDescriptions,
              Pkcs11UlongNameMap, CK_NOTIFICATION)
P11_NAME_PAIR(LookupPkcs11OtpParamDescription, GetPkcs11OtpParamName, pkcs11OtpParamDescriptions,
              Pkcs11OtpParamDescription, CK_ULONG)
P11_NAME_PAIR(LookupPkcs11OtpFormatDescription, GetPkcs11OtpFormatName, pkcs11OtpFormatDescriptions,
              Pkcs11UlongNameMap, CK_ULONG)
P11_NAME_PAIR(LookupPkcs11OtpParamRequirementDescription, GetPkcs11OtpParamRequirementName,
              pkcs11OtpParamRequirementDescriptions, Pkcs11UlongNameMap, CK_ULONG)
#undef P11_NAME_PAIR

// ---- vendor PIN status ----------------------------------------------------------

namespace {

// Formats into the buffer when the text fits (length < size), else null.
const char* fmtInto(char* buf, std::size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
const char* fmtInto(char* buf, std::size_t size, const char* format, ...)
{
  if (!buf || size == 0) return nullptr;
  // Formatting goes to a work area first, so text that does not fit leaves the caller's buffer
  // unchanged instead of cut short.
  char work[256];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(work, sizeof work, format, args);
  va_end(args);
  // Covers a formatting error, a buffer too small for text and terminator, and text longer than
  // the work area, where vsnprintf returns the full length although it wrote less.
  if (n < 0 || static_cast<std::size_t>(n) >= size || static_cast<std::size_t>(n) >= sizeof work) return nullptr;
  std::memcpy(buf, work, static_cast<std::size_t>(n) + 1);
  return buf;
}

}  // namespace

const Pkcs11UlongNameMap* LookupPkcs11KarvenPinStatusDescription(long status)
{
  // A negative status becomes a large unsigned number in the cast, so the table must hold its
  // negative codes converted the same way.
  return LookupPkcs11UlongNameMap(static_cast<CK_ULONG>(status), pkcs11KarvenPinStatusDescriptions,
                                  pkcs11KarvenPinStatusDescriptionCount, sizeof(Pkcs11UlongNameMap));
}

const char* GetPkcs11KarvenPinStatusName(long status, char* buf, std::size_t size)
{
  // A table row has priority, so the generated names below serve only statuses the table does not
  // list.
  if (const Pkcs11UlongNameMap* row = LookupPkcs11KarvenPinStatusDescription(status)) return row->name;
  if (status <= 0) {
    const char* text = fmtInto(buf, size, "CKS_KARVEN_UNKNOWN_%08lX", static_cast<unsigned long>(status));
    return text ? text : "unknown pin status";
  }
  // A positive status is a count of remaining tries: an unlisted 7 gives CKS_KARVEN_PIN_7_TRIES.
  const char* text = fmtInto(buf, size, "CKS_KARVEN_PIN_%lu_TRIES", static_cast<unsigned long>(status));
  return text ? text : "good (status available)";
}

const char* GetPkcs11KarvenPinStatusText(long status, char* buf, std::size_t size)
{
  // The fixed answers need no buffer, so a caller passing null still gets exact text for these
  // eight states.
  switch (status) {
  case 0: return "good";
  case 1: return "last try left";
  case 2: return "2 tries left";
  case 3: return "3 tries left";
  case 4: return "4 tries left";
  case -2: return "uninitialized";
  case -1: return "unavailable";
  case -3: return "blocked";
  default: break;
  }
  if (status < 0) {
    const char* text = fmtInto(buf, size, "unknown status 0x%08lx", static_cast<unsigned long>(status));
    return text ? text : "unknown pin status";
  }
  // Only counts of 5 and more arrive here. If the buffer cannot take the number, the text says
  // merely that the PIN is good.
  const char* text = fmtInto(buf, size, "%ld tries left", status);
  return text ? text : "good (status available)";
}

// Polish counterpart of GetPkcs11KarvenPinStatusText with the same cases and the same fallback
// order. The buffer size counts bytes, and in UTF-8 an accented letter takes more than one.
const char* GetPkcs11KarvenPinStatusTextPl(long status, char* buf, std::size_t size)
{
  switch (status) {
  case 0: return "dobry";
  case 1: return "pozostała ostatnia próba";
  case 2: return "pozostały 2 próby";
  case 3: return "pozostały 3 próby";
  case 4: return "pozostały 4 próby";
  case -3: return "zablokowany";
  case -2: return "niezainicjowany";
  case -1: return "niedostępny";
  default: break;
  }
  if (status < 0) {
    const char* text = fmtInto(buf, size, "nieznany status 0x%08lx", static_cast<unsigned long>(status));
    return text ? text : "nieznany kod status";
  }
  // Polish plural: 2-4 (but not 12-14) take "próby", the rest "prób".
  const unsigned long n = static_cast<unsigned long>(status);
  const unsigned long tens = n % 100, last = n % 10;
  // The last digit decides unless the number ends in 10 to 19: 22 and 104 take "próby", while 5,
  // 21 and 112 take "prób".
  const bool few = !(tens >= 10 && tens <= 19) && last >= 2 && last <= 4;
  // The verb changes along with the noun, so the two forms need separate format strings.
  const char* text = few ? fmtInto(buf, size, "pozostały %lu próby", n) : fmtInto(buf, size, "pozostało %lu prób", n);
  return text ? text : "dobry (status dostępny)";
}

// ---- NSS trust ------------------------------------------------------------------

const Pkcs11UlongNameMap* LookupPkcs11NssTrustDescription(CK_ULONG value)
{
  return LookupPkcs11UlongNameMap(value, pkcs11NssTrustDescriptions, pkcs11NssTrustDescriptionCount,
                                  sizeof(Pkcs11UlongNameMap));
}

// Searches only the first six rows, so the table must keep its real trust values there;
// LookupPkcs11NssTrustDescription still finds the later ones.
const char* GetPkcs11NssTrustName(CK_ULONG value, char* buf, std::size_t size)
{
  // The base value and the unknown row are not trust values.
  if (const Pkcs11UlongNameMap* row =
          LookupPkcs11UlongNameMap(value, pkcs11NssTrustDescriptions, 6, sizeof(Pkcs11UlongNameMap)))
    return row->name;
  // A value outside those six rows keeps its number in the text if the buffer allows, otherwise
  // the constant stands in.
  const char* text = fmtInto(buf, size, "CKT_NSS_UNKNOWN_%08lX", value);
  return text ? text : "CKT_NSS_UNKNOWN";
}

// ---- flags ----------------------------------------------------------------------

int GetPkcs11FlagsNames(const Pkcs11FlagDescription* table, int count, CK_FLAGS flags, char* buf, std::size_t size)
{
  // No flags are shown as "0"; the result 2 counts the digit and its terminator.
  if (flags == 0) {
    if (buf && size > 1) std::memcpy(buf, "0", 2);
    return 2;
  }
  std::string text;
  CK_FLAGS unknown = 0;
  // Going from bit 0 upwards makes the output order follow the bit positions and not the order of
  // the table.
  for (unsigned bit = 0; bit < 64; ++bit) {
    const CK_FLAGS mask = static_cast<CK_FLAGS>(1) << bit;
    if (!(flags & mask)) continue;
    const char* name = nullptr;
    // Compares with a single-bit mask, so a row whose value combines several bits never matches.
    // The first matching row wins.
    for (int i = 0; table && i < count; ++i)
      if (table[i].value == mask) {
        name = table[i].name;
        break;
      }
    if (!name) {
      // Unnamed bits are gathered and printed once at the end: if 0x10 and 0x40 have no row, the
      // tail is CKF_UNKNOWN_00000050.
      unknown |= mask;
      continue;
    }
    if (!text.empty()) text += ", ";
    text += name;
  }
  if (unknown) {
    char tail[64];
    std::snprintf(tail, sizeof tail, "%s_%08lx", "CKF_UNKNOWN", unknown);
    if (!text.empty()) text += ", ";
    text += tail;
  }
  const int need = static_cast<int>(text.size() + 1);
  // A missing or short buffer gets nothing written, and the needed size comes back negative, so a
  // caller can negate it, allocate and call again.
  if (!buf || size < static_cast<std::size_t>(need)) return -need;
  std::memcpy(buf, text.c_str(), text.size() + 1);
  return need;
}

// This and the wrappers below differ only in the table they use; buffer rules and return values
// are those of GetPkcs11FlagsNames.
int GetPkcs11AppInitFlagsNames(CK_FLAGS flags, char* buf, std::size_t size)
{
  return GetPkcs11FlagsNames(pkcs11AppInitFlagDescriptions, pkcs11AppInitFlagDescriptionCount, flags, buf, size);
}
int GetPkcs11SlotFlagsNames(CK_FLAGS flags, char* buf, std::size_t size)
{
  return GetPkcs11FlagsNames(pkcs11SlotFlagDescriptions, pkcs11SlotFlagDescriptionCount, flags, buf, size);
}
int GetPkcs11TokenFlagsNames(CK_FLAGS flags, char* buf, std::size_t size)
{
  return GetPkcs11FlagsNames(pkcs11TokenFlagDescriptions, pkcs11TokenFlagDescriptionCount, flags, buf, size);
}
int GetPkcs11SessionFlagsNames(CK_FLAGS flags, char* buf, std::size_t size)
{
  return GetPkcs11FlagsNames(pkcs11SessionFlagDescriptions, pkcs11SessionFlagDescriptionCount, flags, buf, size);
}
int GetPkcs11MechanismFlagsNames(CK_FLAGS flags, char* buf, std::size_t size)
{
  return GetPkcs11FlagsNames(pkcs11MechanismFlagDescriptions, pkcs11MechanismFlagDescriptionCount, flags, buf, size);
}
int GetPkcs11SecondaryAuthFlagsNames(CK_FLAGS flags, char* buf, std::size_t size)
{
  return GetPkcs11FlagsNames(pkcs11SecondaryAuthFlagDescriptions, pkcs11SecondaryAuthFlagDescriptionCount, flags, buf,
                             size);
}
int GetPkcs11KarvenPinFlagsNames(CK_FLAGS flags, char* buf, std::size_t size)
{
  return GetPkcs11FlagsNames(pkcs11KarvenPinFlagDescriptions, pkcs11KarvenPinFlagDescriptionCount, flags, buf, size);
}
int GetPkcs1OtpFlagsNames(CK_FLAGS flags, char* buf, std::size_t size)
{
  return GetPkcs11FlagsNames(pkcs11OtpFlagDescriptions, pkcs11OtpFlagDescriptionCount, flags, buf, size);
}

int GetPkcs11KarvenQualifiedPartStatusFlagsNames(CK_FLAGS flags, char* buf, std::size_t size)
{
  // Bit 1 and everything above bit 15 are ignored when choosing the prefix but still appear in the
  // list. Flags of 0x2 therefore give the ABSENT prefix followed by the entry for that bit. The
  // full 0xFFFD test has to come before the masked 0xFFD one, which that value would satisfy too.
  const CK_FLAGS state = flags & 0xFFFDUL;
  const char* prefix = "";
  if (state == 0)
    prefix = "CKF_KARVEN_QUAL_PART_ABSENT: ";
  else if (state == 0x1119UL)
    prefix = "CKF_KARVEN_QUAL_PART_EMPTY: ";
  else if (state == 0xFFFDUL)
    prefix = "CKF_KARVEN_QUAL_PART_READY_FOR_USE: ";
  else if ((state & 0xFFDUL) == 0xFFDUL)
    prefix = "CKF_KARVEN_QUAL_PART_READY_FOR_USE_NO_ROOTPUBKEY: ";
  // A measuring call without a buffer. Its result is negative for nonzero flags but plain 2 for
  // zero, so the sign is dropped in the sum below.
  const int listNeed = GetPkcs11FlagsNames(pkcs11KarvenQualifiedPartStatusFlagDescriptions,
                                           pkcs11KarvenQualifiedPartStatusFlagDescriptionCount, flags, nullptr, 0);
  const std::size_t prefixLength = std::strlen(prefix);
  // The list size already includes the terminator, so the prefix adds only its characters.
  const int need = static_cast<int>(prefixLength) + (listNeed < 0 ? -listNeed : listNeed);
  // A null buffer is a question about size and gets a positive answer; a buffer that is too small
  // gets the same number negated.
  if (!buf) return need;
  if (size < static_cast<std::size_t>(need)) return -need;
  std::memcpy(buf, prefix, prefixLength);
  // Writes directly behind the prefix and supplies the terminator that the copy above leaves out.
  // The size check guarantees that the rest of the buffer can hold the list.
  GetPkcs11FlagsNames(pkcs11KarvenQualifiedPartStatusFlagDescriptions,
                      pkcs11KarvenQualifiedPartStatusFlagDescriptionCount, flags, buf + prefixLength,
                      size - prefixLength);
  return need;
}

const Pkcs11FlagDescription* LookupPkcs11FlagDescription(CK_FLAGS value, const Pkcs11FlagDescription* table,
                                                         int count)
{
  if (!table) return nullptr;
  // A negative count means the length is unknown and the table must end with a row of value 0,
  // otherwise the loop would run past it.
  if (count < 0) {
    for (const Pkcs11FlagDescription* row = table;; ++row) {
      // Tested before the end mark, so a search for 0 in such a table returns the closing row and
      // not null.
      if (row->value == value) return row;
      if (row->value == 0) return nullptr;
    }
  }
  for (int i = 0; i < count; ++i)
    if (table[i].value == value) return &table[i];
  return nullptr;
}
