/*
 * Turns PKCS#11 values and records into log text. The writers build the whole text in a
 * std::string and hand it to emitWhole or emitCut, which alone write to the caller's buffer, so
 * the size rules live in those two. Attribute values go through valueText, which picks a form by
 * the attribute's kind and works with entryText for nested templates, while the record dumps join
 * their lines with the caller's separator. No state is kept between calls. Lengths are taken as
 * given, so a pointer must cover the bytes its length promises.
 */
#include "p11dump.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "p11attr.h"
#include "p11names.h"

namespace {

// PKCS#11 marks a length or count that cannot be given with all ones, so this has to be tested
// before a length is used to read bytes.
constexpr CK_ULONG kAllOnes = ~0UL;
const char* const kUnavailable = "<informaion unavailable>";
const char* const kNullUnavailable = "<null, informaion unavailable>";

// The value writers' rule: the whole text or nothing.
int emitWhole(const std::string& text, char* buf, int size)
{
  // The terminator counts: "TRUE" needs 5, and a buffer of 4 stays untouched while 5 is still
  // returned.
  const int need = static_cast<int>(text.size() + 1);
  if (buf && size >= need) std::memcpy(buf, text.c_str(), text.size() + 1);
  return need;
}

// The record dumps' rule: what fits, cut and terminated.
int emitCut(const std::string& text, char* buf, int size)
{
  if (buf && size > 0) {
    // At most size - 1 characters are copied, which keeps a byte for the terminator. "hello" into
    // 4 bytes becomes "hel", and the returned 6 tells the caller that text was cut.
    const std::size_t n = text.size() < static_cast<std::size_t>(size) ? text.size() : static_cast<std::size_t>(size) - 1;
    std::memcpy(buf, text.data(), n);
    buf[n] = 0;
  }
  return static_cast<int>(text.size() + 1);
}

// The attribute lets the compiler check the arguments against the format, and it goes on a
// declaration apart from the definition.
std::string fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string fmt(const char* format, ...)
{
  va_list args;
  va_start(args, format);
  va_list again;
  // The first vsnprintf uses up args, so the copy for a second pass is made beforehand. It needs
  // its own va_end on each way out, the failing one included.
  va_copy(again, args);
  char local[256];
  const int n = std::vsnprintf(local, sizeof local, format, args);
  va_end(args);
  std::string out;
  if (n < 0) {
    va_end(again);
    return out;
  }
  // n leaves out the terminator: 255 characters still fit the local array, 256 need the second
  // pass.
  if (static_cast<std::size_t>(n) < sizeof local) {
    out.assign(local, static_cast<std::size_t>(n));
  } else {
    // One byte more for the terminator vsnprintf writes; the resize after it drops that byte
    // again.
    out.resize(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(&out[0], out.size(), format, again);
    out.resize(static_cast<std::size_t>(n));
  }
  va_end(again);
  return out;
}

// Upper case pairs parted by single blanks: the bytes 10 and 255 give "0A FF", and a length of 0
// gives an empty text.
std::string hexPairs(const void* bytes, CK_ULONG len)
{
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  const unsigned char* p = static_cast<const unsigned char*>(bytes);
  // The reservation only saves regrowth. It is left out from 1 MiB upwards, so a very large length
  // does not ask for three times its size at once.
  if (len < (1UL << 20)) out.reserve(len * 3);
  for (CK_ULONG i = 0; i < len; ++i) {
    if (i) out += ' ';
    out += digits[p[i] >> 4];
    out += digits[p[i] & 15];
  }
  return out;
}

std::string varying(const void* bytes, CK_ULONG len)
{
  // Tested before the pointer, so the marker shows as unavailable even with a null pointer. Taken
  // as a length it would send hexPairs far past the value.
  if (len == kAllOnes) return kUnavailable;
  if (!bytes) return std::string();
  return hexPairs(bytes, len);
}

// An empty range passes, so the callers check the length first.
bool allDigits(const void* bytes, CK_ULONG len)
{
  const unsigned char* p = static_cast<const unsigned char*>(bytes);
  for (CK_ULONG i = 0; i < len; ++i)
    if (p[i] < '0' || p[i] > '9') return false;
  return true;
}

// The CK_DATE fields are characters without a terminator, hence the fixed widths 4, 2 and 2. Their
// content is copied unchecked.
std::string dateText(const CK_DATE& d)
{
  std::string out;
  out.append(reinterpret_cast<const char*>(d.year), 4);
  out += '-';
  out.append(reinterpret_cast<const char*>(d.month), 2);
  out += '-';
  out.append(reinterpret_cast<const char*>(d.day), 2);
  return out;
}

// YYYYMMDDhhmmss[fraction] as "YYYY-MM-DD hh:mm:ss.fraction"; shorter digit
// strings show the parts they have.
std::string dateTimeText(const char* d, CK_ULONG len)
{
  std::string out;
  // cuts holds the end offset of each part and seps the text put before it. For 2024013112 the
  // loop takes 4, 2, 2 and 2 characters and stops at the length, giving "2024-01-31 12".
  static const std::size_t cuts[] = {4, 6, 8, 10, 12, 14};
  static const char* const seps[] = {"", "-", "-", " ", ":", ":"};
  std::size_t at = 0;
  for (int i = 0; i < 6 && at < len; ++i) {
    const std::size_t end = cuts[i] < len ? cuts[i] : len;
    out += seps[i];
    out.append(d + at, end - at);
    at = end;
  }
  // Whatever lies past offset 14 is the fraction: 2024013112304550 ends in "12:30:45.50".
  if (len >= 14) {
    out += '.';
    out.append(d + 14, len - 14);
  }
  return out;
}

std::string stringText(const void* bytes, CK_ULONG len)
{
  if (len == kAllOnes) return kUnavailable;
  if (!bytes || len == 0) return std::string();
  const char* text = static_cast<const char*>(bytes);
  // A zero byte inside would hide the rest of the text in a log, so the part before it is followed
  // by all bytes in hexadecimal: 41 42 00 43 gives "AB (HEX: 41 42 00 43)".
  const void* zero = std::memchr(text, 0, len);
  if (!zero) return std::string(text, len);
  return std::string(text, static_cast<const char*>(zero) - text) + " (HEX: " + hexPairs(bytes, len) + ")";
}

std::string attributeName(CK_ATTRIBUTE_TYPE type)
{
  char work[128];
  // The name may lie in work, so it is returned as a string of its own and not as a pointer.
  return GetPkcs11AttributeName(type, work, sizeof work);
}

// Declared ahead because entryText and valueText call each other for nested templates.
std::string valueText(const CK_ATTRIBUTE& a, int depth);

// One template entry: its name, length and (when asked) its value.
std::string entryText(const CK_ATTRIBUTE& a, bool withValues, int depth)
{
  std::string out = attributeName(a.type);
  // Must come before the length is printed or used; the two texts tell whether a buffer had been
  // supplied.
  if (a.ulValueLen == kAllOnes) return out + ": " + (a.pValue ? kUnavailable : kNullUnavailable);
  out += fmt("[len=%ld]: ", static_cast<long>(a.ulValueLen));
  // A null pointer with a real length is what a size query leaves behind. It is shown even when
  // values were not asked for.
  if (!a.pValue) return out + "<null>";
  if (withValues) out += valueText(a, depth);
  return out;
}

std::string valueText(const CK_ATTRIBUTE& a, int depth)
{
  const CK_ULONG len = a.ulValueLen;
  const void* v = a.pValue;
  const Pkcs11AttributeValueType kind = P11GetAttributeValueType(a.type);
  CK_ULONG number = 0;
  // Copied bytewise because the value need not be aligned for CK_ULONG. number stays 0 for other
  // lengths, so the cases below test the length again before using it.
  if (v && len == sizeof(CK_ULONG)) std::memcpy(&number, v, sizeof number);
  char work[100];
  // Strings and unfit times end in stringText. In the other cases a pointer or length that does
  // not suit the kind breaks out to varying at the end, so a malformed value still appears in
  // hexadecimal.
  switch (kind) {
  case P11_AVT_BOOL:
    if (v && len == 1) return GetPkcs11BooleanValueName(*static_cast<const CK_BBOOL*>(v));
    break;
  case P11_AVT_ULONG:
    if (v && len == sizeof(CK_ULONG)) return fmt("0x%08lx", number);
    break;
  case P11_AVT_FLAGS:
    if (v && len == sizeof(CK_ULONG)) {
      // Flag names exist here for CKA_AUTH_PIN_FLAGS alone; if the lookup returns zero or less,
      // the number is shown instead.
      if (a.type != CKA_AUTH_PIN_FLAGS) return fmt("0x%08lx", number);
      char names[512];
      if (GetPkcs11SecondaryAuthFlagsNames(number, names, sizeof names) > 0) return names;
      return fmt("0x%08lx", number);
    }
    break;
  case P11_AVT_STRING:
    return stringText(v, len);
  case P11_AVT_DATE:
    if (v && len == sizeof(CK_DATE)) return dateText(*static_cast<const CK_DATE*>(v));
    // Besides the 8 byte CK_DATE, a value of 14 or 16 digits is accepted and shown with its time
    // of day.
    if (v && (len == 14 || len == 16) && allDigits(v, len)) return dateTimeText(static_cast<const char*>(v), len);
    break;
  case P11_AVT_TIME:
    // An even length from 8 to 16 ends on a part boundary: 8 stops after the day, 12 after the
    // minutes. Anything else is shown as a plain string.
    if (v && len >= 8 && len <= 16 && len % 2 == 0 && allDigits(v, len))
      return dateTimeText(static_cast<const char*>(v), len);
    return stringText(v, len);
  case P11_AVT_CLASS:
  case P11_AVT_HW_FEATURE:
  case P11_AVT_KEY_TYPE:
  case P11_AVT_CERT_TYPE:
  case P11_AVT_MECHANISM:
  case P11_AVT_OTP_FORMAT:
  case P11_AVT_OTP_REQUIREMENT:
  case P11_AVT_NSS_TRUST:
    if (v && len == sizeof(CK_ULONG)) {
      // The outer labels admit eight kinds and seven are named here, so default stands for
      // P11_AVT_NSS_TRUST. A kind added outside needs its own case here too. Returning makes a
      // string of the name before work goes away.
      switch (kind) {
      case P11_AVT_CLASS: return GetPkcs11ClassName(number, work, sizeof work);
      case P11_AVT_HW_FEATURE: return GetPkcs11HwFeatureTypeName(number, work, sizeof work);
      case P11_AVT_KEY_TYPE: return GetPkcs11KeyTypeName(number, work, sizeof work);
      case P11_AVT_CERT_TYPE: return GetPkcs11CertTypeName(number, work, sizeof work);
      case P11_AVT_MECHANISM: return GetPkcs11MechanismName(number, work, sizeof work);
      case P11_AVT_OTP_FORMAT: return GetPkcs11OtpFormatName(number, work, sizeof work);
      case P11_AVT_OTP_REQUIREMENT: return GetPkcs11OtpParamRequirementName(number, work, sizeof work);
      default: return GetPkcs11NssTrustName(number, work, sizeof work);
      }
    }
    break;
  case P11_AVT_TEMPLATE:
    // The length must be a whole number of entries: at 24 bytes each, 48 gives two and 50 falls
    // through to hexadecimal. The depth limit also ends the recursion for a template that contains
    // itself.
    if (v && len != kAllOnes && len % sizeof(CK_ATTRIBUTE) == 0 && depth < kPkcs11DumpMaxDepth) {
      const CK_ATTRIBUTE* entries = static_cast<const CK_ATTRIBUTE*>(v);
      const CK_ULONG count = len / sizeof(CK_ATTRIBUTE);
      const std::string indent(static_cast<std::size_t>(2 * (depth + 1)), ' ');
      std::string out = "Template:\n";
      for (CK_ULONG i = 0; i < count; ++i) {
        out += i == 0 ? indent : "\n" + indent + "  ";
        // Values are always shown inside a nested template, even if its own entries hold templates
        // again; depth + 1 is what brings the limit nearer.
        out += entryText(entries[i], true, depth + 1);
      }
      return depth > 0 ? " (" + out + ")" : out;
    }
    break;
  case P11_AVT_MECHANISM_ARRAY:
    if (v && len != kAllOnes && len % sizeof(CK_MECHANISM_TYPE) == 0) {
      std::string out;
      const unsigned char* p = static_cast<const unsigned char*>(v);
      for (CK_ULONG i = 0; i < len / sizeof(CK_MECHANISM_TYPE); ++i) {
        CK_MECHANISM_TYPE m;
        // The array may be unaligned for its element type, so each number is copied out. The name
        // is appended before the next round reuses work.
        std::memcpy(&m, p + i * sizeof m, sizeof m);
        out += GetPkcs11MechanismName(m, work, sizeof work);
      }
      return out;
    }
    break;
  default:
    break;
  }
  return varying(v, len);
}

std::string sepOf(const char* separator) { return separator ? separator : "\n"; }

// The records hold fixed width fields that need not be terminated, so the width goes along. The
// callers pass at most 64, which leaves room in the 80 bytes.
std::string label(const CK_UTF8CHAR* field, long n)
{
  char out[80];
  P11CopyLabel(out, field, n);
  return out;
}

std::string flagText(int (*names)(CK_FLAGS, char*, std::size_t), CK_FLAGS flags)
{
  // The first call only asks for the size, which may come back negative, so its magnitude is used.
  // The second call fills the string, and the cut at the first zero drops the terminator and
  // unused bytes.
  const int need = names(flags, nullptr, 0);
  std::string out(static_cast<std::size_t>(need < 0 ? -need : need), '\0');
  names(flags, &out[0], out.size());
  out.resize(std::strlen(out.c_str()));
  return out;
}

std::string countText(CK_ULONG v) { return v == kAllOnes ? "<unavailable>" : fmt("%lu", v); }
// For a maximum, 0 means no limit in PKCS#11; for a current count it is a plain 0, hence two
// functions.
std::string maxCountText(CK_ULONG v) { return v == 0 ? "<inifinite>" : countText(v); }
std::string pinLenText(CK_ULONG v) { return v == kAllOnes ? "<no limit>" : fmt("%ld", static_cast<long>(v)); }
// What %p prints for null differs between C libraries, so null gets a fixed text.
std::string pointerText(const void* p) { return p ? fmt("%p", p) : "<null>"; }

}  // namespace

// Any nonzero byte counts as true, not just 1.
const char* GetPkcs11BooleanValueName(CK_BBOOL b) { return b ? "TRUE" : "FALSE"; }
const char* GetPkcs11EmptyValueName() { return "<pusty>"; }

int GetPkcs11StringValueName(const char* text, CK_ULONG len, char* buf, int size)
{
  if (len == kAllOnes) return emitWhole(kUnavailable, buf, size);
  if (!text) return 1;
  // Zero bytes inside the text are kept and counted, without the hexadecimal form stringText adds:
  // 4 bytes need 5 whatever they hold.
  return emitWhole(std::string(text, len), buf, size);
}

int GetPkcs11ULongValueName(CK_ULONG value, char* buf, int size)
{
  // Values beyond 32 bits need more than the usual 11 bytes.
  return emitWhole(fmt("0x%08lx", value), buf, size);
}

int GetPkcs11VaryingValueString(const void* bytes, CK_ULONG len, char* buf, int size)
{
  return emitWhole(varying(bytes, len), buf, size);
}

int GetPkcs11DateValueString(const CK_DATE* date, char* buf, int size)
{
  if (!date) return emitWhole("<null>", buf, size);
  return emitWhole(dateText(*date), buf, size);
}

int GetPkcs11DateTimeValueString(const char* digits, CK_ULONG len, char* buf, int size)
{
  // The digits are not checked here, unlike on the way through valueText; other characters would
  // be split at the same offsets.
  if (len == kAllOnes) return emitWhole(kUnavailable, buf, size);
  if (!digits) return emitWhole("", buf, size);
  return emitWhole(dateTimeText(digits, len), buf, size);
}

int GetPkcs11AttributeValueString(const CK_ATTRIBUTE* attribute, char* buf, int size)
{
  if (!attribute) return emitWhole("", buf, size);
  return emitWhole(valueText(*attribute, 0), buf, size);
}

int GetPkcs11TemplateDumpString(const CK_ATTRIBUTE* t, CK_ULONG n, char* buf, int size, bool withValues,
                                const char* separator)
{
  if (!t) return emitWhole("<null template>", buf, size);
  const std::string sep = sepOf(separator);
  std::string out;
  // The separator stands between entries only. With n of 0 the text is empty and the needed size
  // is 1.
  for (CK_ULONG i = 0; i < n; ++i) {
    if (i) out += sep;
    out += entryText(t[i], withValues, 0);
  }
  return emitWhole(out, buf, size);
}

int GetPkcs11InitializeArgsDumpString(const CK_C_INITIALIZE_ARGS* args, char* buf, int size, const char* separator,
                                      bool withLibraryParameters)
{
  std::string out;
  if (!args) {
    out = "<null>";
  } else {
    const std::string sep = sepOf(separator);
    // The function pointers are cast because %p takes a void pointer. Only their addresses are
    // printed; none of the functions is called.
    out = fmt("create():  %p", reinterpret_cast<void*>(args->CreateMutex)) + sep +
          fmt("destroy(): %p", reinterpret_cast<void*>(args->DestroyMutex)) + sep +
          fmt("lock():    %p", reinterpret_cast<void*>(args->LockMutex)) + sep +
          fmt("unlock():  %p", reinterpret_cast<void*>(args->UnlockMutex)) + sep +
          "flags:     " + flagText(GetPkcs11AppInitFlagsNames, args->flags) + sep;
    // The word after the flags is shown as a pointer only: it is read as no
    // text and nothing after the record is read.
    if (withLibraryParameters && args->pReserved)
      out += "LibParams: " + pointerText(args->pReserved);
    else
      out += "pReserved: " + pointerText(args->pReserved);
  }
  emitCut(out, buf, size);
  // Without the terminator, so a result equal to size already means the text was cut.
  return static_cast<int>(out.size());
}

int GetPkcs11LibraryInfoDumpString(const CK_INFO* info, const CK_VERSION* functionListVersion, char* buf, int size,
                                   const char* separator)
{
  if (!info) return emitCut("<null>", buf, size);
  const std::string sep = sepOf(separator);
  // The minor number is padded to two digits, which keeps version 2.1 ("2.01") apart from 2.10
  // ("2.10").
  std::string out = "library desc: '" + label(info->libraryDescription, 32) + "'" + sep + "manufacturer: '" +
                    label(info->manufacturerID, 32) + "'" + sep +
                    fmt("library ver:  %u.%02u", info->libraryVersion.major, info->libraryVersion.minor) + sep +
                    fmt("cryptoki ver: %u.%02u", info->cryptokiVersion.major, info->cryptokiVersion.minor) + sep;
  if (functionListVersion)
    out += fmt("funclist ver: %u.%02u", functionListVersion->major, functionListVersion->minor) + sep;
  out += "flags:        " + (info->flags ? fmt("%08lx", info->flags) : std::string("0"));
  return emitCut(out, buf, size);
}

int GetPkcs11SlotInfoDumpString(const CK_SLOT_INFO* info, char* buf, int size, const char* separator)
{
  if (!info) return emitCut("<null>", buf, size);
  const std::string sep = sepOf(separator);
  // Versions are not padded here: major 1 and minor 5 print as 1.5, where the library dump prints
  // 1.05.
  const std::string out = "slot desc:    '" + label(info->slotDescription, 64) + "'" + sep + "manufacturer: '" +
                          label(info->manufacturerID, 32) + "'" + sep +
                          fmt("hw version:   %u.%u", info->hardwareVersion.major, info->hardwareVersion.minor) + sep +
                          fmt("fw version:   %u.%u", info->firmwareVersion.major, info->firmwareVersion.minor) + sep +
                          "flags:        " + flagText(GetPkcs11SlotFlagsNames, info->flags);
  return emitCut(out, buf, size);
}

int GetPkcs11TokenInfoDumpString(const CK_TOKEN_INFO* info, char* buf, int size, const char* separator)
{
  if (!info) return emitCut("<null>", buf, size);
  const std::string sep = sepOf(separator);
  // The widths 32 and 16 are those of the CK_TOKEN_INFO fields; a larger one would read into the
  // next field. The token date is printed whatever the flags say about a clock.
  const std::string out =
      "label:           '" + label(info->label, 32) + "'" + sep + "manufacturer:    '" +
      label(info->manufacturerID, 32) + "'" + sep + "model:           '" + label(info->model, 16) + "'" + sep +
      "serial:          '" + label(info->serialNumber, 16) + "'" + sep +
      "flags:            " + flagText(GetPkcs11TokenFlagsNames, info->flags) + sep +
      "sessions/max:     " + countText(info->ulSessionCount) + "/" + maxCountText(info->ulMaxSessionCount) + sep +
      "rw sessions/max:  " + countText(info->ulRwSessionCount) + "/" + maxCountText(info->ulMaxRwSessionCount) + sep +
      "min-max pin len:  " + pinLenText(info->ulMinPinLen) + "-" + pinLenText(info->ulMaxPinLen) + sep +
      "public/free mem:  " + countText(info->ulTotalPublicMemory) + "/" + countText(info->ulFreePublicMemory) + sep +
      "private/free mem: " + countText(info->ulTotalPrivateMemory) + "/" + countText(info->ulFreePrivateMemory) +
      sep + fmt("hw version:       %u.%u", info->hardwareVersion.major, info->hardwareVersion.minor) + sep +
      fmt("fw version:       %u.%u", info->firmwareVersion.major, info->firmwareVersion.minor) + sep +
      "token date:       " + label(info->utcTime, 16);
  return emitCut(out, buf, size);
}

int GetPkcs11SessionInfoDumpString(const CK_SESSION_INFO* info, char* buf, int size, const char* separator)
{
  if (!info) return emitCut("<null>", buf, size);
  const std::string sep = sepOf(separator);
  char work[128];
  // The state name is joined into the string within this expression, so work is needed no longer
  // than that.
  const std::string out = fmt("slot:      %ld", static_cast<long>(info->slotID)) + sep + "state:     " +
                          GetPkcs11SessionStateName(info->state, work, sizeof work) + sep + "flags:     " +
                          flagText(GetPkcs11SessionFlagsNames, info->flags) + sep +
                          fmt("dev error: %08lX", info->ulDeviceError);
  return emitCut(out, buf, size);
}

int GetPkcs11MechanismInfoDumpString(CK_MECHANISM_TYPE mechanism, const CK_MECHANISM_INFO* info, char* buf, int size,
                                     const char* separator, bool withName)
{
  if (!info) return emitCut("<null>", buf, size);
  const std::string sep = sepOf(separator);
  char work[128];
  std::string out;
  if (withName) out = std::string("mechanism:   ") + GetPkcs11MechanismName(mechanism, work, sizeof work) + sep;
  const Pkcs11MechanismDescription* row = LookupPkcs11MechanismDescription(mechanism);
  const bool ec = row && (row->inputKeyKind == CKK_EC || row->outputKeyKind == CKK_EC);
  // The flag rows after the first 14 are used only when the mechanism's input or output key is EC.
  // A mechanism without a description row gets the 14 as well, so its other flags are not looked
  // up by name.
  const int rows = ec ? pkcs11MechanismFlagDescriptionCount : 14;
  // Sized and filled in two calls as in flagText, which cannot serve here because this function
  // also takes the table and its row count.
  const int need = GetPkcs11FlagsNames(pkcs11MechanismFlagDescriptions, rows, info->flags, nullptr, 0);
  std::string names(static_cast<std::size_t>(need < 0 ? -need : need), '\0');
  GetPkcs11FlagsNames(pkcs11MechanismFlagDescriptions, rows, info->flags, &names[0], names.size());
  names.resize(std::strlen(names.c_str()));
  out += fmt("min keysize: %ld", static_cast<long>(info->ulMinKeySize)) + sep +
         fmt("max keysize: %ld", static_cast<long>(info->ulMaxKeySize)) + sep + "flags: " + names;
  return emitCut(out, buf, size);
}

int GetPkcs11MechanismDumpString(const CK_MECHANISM* mechanism, char* buf, int size, const char* separator,
                                 unsigned flags)
{
  std::string out;
  if (!mechanism) {
    out = "<null>";
  } else {
    const std::string sep = sepOf(separator);
    char work[128];
    out = std::string("mechanism type: ") + GetPkcs11MechanismName(mechanism->mechanism, work, sizeof work) + sep +
          fmt("params[len=%ld]: ", static_cast<long>(mechanism->ulParameterLen)) +
          (mechanism->pParameter ? varying(mechanism->pParameter, mechanism->ulParameterLen) : std::string("<null>"));
    // Within a decoded record commas in the separator turn into blanks, so that a log line split
    // at commas keeps the record in one field: ", " becomes two blanks.
    std::string s = sep;
    for (char& c : s)
      if (c == ',') c = ' ';
    // A record is decoded only from a parameter of its whole size.
    if ((flags & ~0x8000u) && mechanism->pParameter) {
      const CK_MECHANISM_TYPE m = mechanism->mechanism;
      if (m == CKM_ECDH1_DERIVE && mechanism->ulParameterLen >= sizeof(CK_ECDH1_DERIVE_PARAMS)) {
        CK_ECDH1_DERIVE_PARAMS p;
        // Copied into a local record because the parameter pointer need not be aligned for it.
        // Only the kdf is decoded.
        std::memcpy(&p, mechanism->pParameter, sizeof p);
        out += "CK_ECDH1_DERIVE_PARAMS:" + s + "( " + "kdf algo: " + GetPkcs11KdfName(p.kdf, work, sizeof work) + s +
               ")";
      } else if (m >= CKM_PBE_MD2_DES_CBC && m <= CKM_PBE_SHA1_RC2_40_CBC &&
                 mechanism->ulParameterLen >= sizeof(CK_PBE_PARAMS)) {
        CK_PBE_PARAMS p;
        std::memcpy(&p, mechanism->pParameter, sizeof p);
        std::string iv;
        // RC4 is a stream cipher and takes no initialisation vector, so only the pointer is shown.
        // For the other mechanisms in the range 8 bytes are read through it, and it must be null
        // or point to that many.
        if (m == CKM_PBE_SHA1_RC4_128 || m == CKM_PBE_SHA1_RC4_40)
          iv = p.pInitVector ? fmt("%p (ignored)", static_cast<void*>(p.pInitVector)) : "<null>";
        else
          iv = p.pInitVector ? hexPairs(p.pInitVector, 8) : "<null>";
        out += "CK_PBE_PARAMS:" + s + "( " + "iv:  " + iv + s + ")";
      }
    }
  }
  // A 40 character text returns 40 with a buffer of 64, but 41 with a buffer of 40 or none. The
  // caller sees a cut by a result greater than or equal to size.
  const bool fits = buf && size > 0 && out.size() < static_cast<std::size_t>(size);
  emitCut(out, buf, size);
  return fits ? static_cast<int>(out.size()) : static_cast<int>(out.size() + 1);
}

int GetPkcs11KarvenPinInfoDumpString(const CK_KARVEN_PIN_INFO* info, char* buf, int size, const char* separator)
{
  if (!info) return emitCut("<null>", buf, size);
  const std::string sep = sepOf(separator);
  char work[128];
  // The record has its own constant for an unlimited length, so pinLenText is not used.
  auto len = [](CK_ULONG v) { return v == CK_KARVEN_PIN_LEN_NO_LIMIT ? std::string("<no limit>") : fmt("%ld", static_cast<long>(v)); };
  const std::string out =
      fmt("struct size:  %ld", static_cast<long>(info->ulStructSize)) + sep +
      fmt("pin id:       %ld", static_cast<long>(info->ulPinId)) + sep + "pin type:     " +
      GetPkcs11UserTypeName(info->userType, work, sizeof work) + sep + "pin label:    '" + label(info->label, 64) +
      "'" + sep + "min/max len:  " + len(info->ulMinLen) + "/" + len(info->ulMaxLen) + sep + "protected by: " +
      (info->ulProtectingPinId == CK_KARVEN_PIN_ID_NOT_PROTECTED ? std::string("CK_KARVEN_PIN_ID_NOT_PROTECTED")
                                                                 : fmt("%ld", static_cast<long>(info->ulProtectingPinId))) +
      sep + "flags:        " + flagText(GetPkcs11KarvenPinFlagsNames, info->flags);
  return emitCut(out, buf, size);
}
