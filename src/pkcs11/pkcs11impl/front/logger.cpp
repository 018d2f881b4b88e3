#include "src/pkcs11/pkcs11impl/front/logger.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "logapi.h"
#include "p11dump.h"
#include "p11names.h"
#include "pkcs11karven.h"

namespace {

const char* tagOf(int state)
{
  switch (state) {
    case StateError: return "[error]    ";
    case StateStarting: return "[starting] ";
    case StateInside: return "[inside]   ";
    case StateComplete: return "[complete] ";
    case StateWarning: return "[warning]  ";
    case StateInfo: return "[info]     ";
    case StateDebug: return "[debug]    ";
    default: return "";
  }
}

char* copyText(const std::string& text)
{
  char* out = new char[text.size() + 1];
  std::memcpy(out, text.c_str(), text.size() + 1);
  return out;
}

// Doubles every '%' so that a text goes through a format unchanged.
void appendEscaped(std::string& out, const char* text)
{
  for (const char* p = text; *p; ++p) {
    out += *p;
    if (*p == '%') out += '%';
  }
}

// Attribute values that are key material: the log shows their length only.
bool isKeyMaterial(CK_ATTRIBUTE_TYPE type)
{
  switch (type) {
    case CKA_VALUE:
    case CKA_PRIVATE_EXPONENT:
    case 0x124UL:  // CKA_PRIME_1
    case 0x125UL:  // CKA_PRIME_2
    case 0x126UL:  // CKA_EXPONENT_1
    case 0x127UL:  // CKA_EXPONENT_2
    case 0x128UL:  // CKA_COEFFICIENT
    case CKA_KARVEN_SYSAUTH_KEY:
    case CKA_KARVEN_SYSAUTH_KEY_DERIVATION_DATA:
    case CKA_KARVEN_SYSAUTH_KEY_DERIVATION_TYPE:
      return true;
    default:
      return false;
  }
}

}  // namespace

Pkcs11Logger::Pkcs11Logger(const char* prefix)
{
  if (prefix) {
    logPrefix = new char[std::strlen(prefix) + 1];
    std::strcpy(logPrefix, prefix);
  }
}

Pkcs11Logger::~Pkcs11Logger() { delete[] logPrefix; }

void Pkcs11Logger::EnableByState(int state, bool on)
{
  if (state == StateDebug) flags = on ? (flags | LogDebugEnabled) : (flags & ~LogDebugEnabled);
}

void Pkcs11Logger::LogEntry(const char* function, int state, CK_RV rv, const char* fmt, ...) const
{
  if (!(flags & LogEnabled)) return;
  if (state == StateDebug && !(flags & LogDebugEnabled)) return;
  va_list args;
  va_start(args, fmt);
  Pkcs11Logger_WriteLogEntry(logPrefix, function, state, rv, fmt, args);
  va_end(args);
}

void Pkcs11Logger::VarLogEntry(const char* function, int state, CK_RV rv, const char* fmt, va_list args) const
{
  if (!(flags & LogEnabled)) return;
  if (state == StateDebug && !(flags & LogDebugEnabled)) return;
  Pkcs11Logger_WriteLogEntry(logPrefix, function, state, rv, fmt, args);
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
void Pkcs11Logger_WriteLogEntry(const char* prefix, const char* function, int state, CK_RV rv, const char* fmt,
                                va_list args)
{
  if (!prefix) prefix = "";
  if (!function) function = "";
  char nameBuf[64];
  const char* name = GetPkcs11ErrorName(rv, nameBuf, sizeof nameBuf);
  if (!name) name = "";
  const char* tag = tagOf(state);
  const int level = state == StateError ? 1 : 100;
  if (!fmt || !std::strchr(fmt, '%')) {
    const bool withText = fmt && *fmt;
    logWriteVar("PKCS11", level, "%s%s() %s<%s>%s%s", prefix, function, tag, name, withText ? " " : "",
                withText ? fmt : "");
    return;
  }
  // The caller's format expands the arguments; the prefix and the function
  // name are literal text, so their '%' are doubled (the prefix too: a prefix
  // is configuration, never a format).
  std::string format;
  format.reserve(512);
  appendEscaped(format, prefix);
  appendEscaped(format, function);
  format += "() ";
  format += tag;
  format += '<';
  appendEscaped(format, name);
  format += "> ";
  format += fmt;
  logWriteArgPtr("PKCS11", level, format.c_str(), args);
}
#pragma GCC diagnostic pop

char* Pkcs11Logger::PrintBuffer(const unsigned char* data, CK_ULONG len)
{
  if (!data) return copyText("<null>");
  if (len == 0 || len == ~0UL) return copyText("");
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(len * 3);
  for (CK_ULONG i = 0; i < len; ++i) {
    if (i) out += ' ';
    out += digits[data[i] >> 4];
    out += digits[data[i] & 0xF];
  }
  return copyText(out);
}

char* Pkcs11Logger::PrintMechanism(const CK_MECHANISM* mechanism, const char* separator)
{
  if (!mechanism) return copyText("<null>");
  if (!separator) separator = "\n";
  int need = GetPkcs11MechanismDumpString(mechanism, nullptr, 0, separator, 1);
  if (need <= 0) return copyText("");
  std::vector<char> buf(static_cast<std::size_t>(need) + 1, '\0');
  GetPkcs11MechanismDumpString(mechanism, buf.data(), need + 1, separator, 1);
  return copyText(buf.data());
}

char* Pkcs11Logger::PrintUlongList(const CK_ULONG* list, const CK_ULONG* count, bool hex, bool values, bool withLen)
{
  char work[64];
  std::string out;
  if (count) {
    if (list) {
      if (values) {
        if (withLen) {
          std::snprintf(work, sizeof work, "<len: %ld>: ", static_cast<long>(*count));
          out += work;
        }
        for (CK_ULONG i = 0; i < *count; ++i) {
          if (i) out += ", ";
          std::snprintf(work, sizeof work, hex ? "%08lX" : "%lu", list[i]);
          out += work;
        }
      } else {
        std::snprintf(work, sizeof work, "<max: %ld>", static_cast<long>(*count));
        out += work;
      }
    } else if (withLen) {
      std::snprintf(work, sizeof work, "<len: %ld>%s", static_cast<long>(*count), values ? ": <null>" : "");
      out += work;
    } else if (values) {
      out += "<null>";
    }
  } else if (list) {
    std::snprintf(work, sizeof work, "<len: null>!!!: buffer: %p", static_cast<const void*>(list));
    out += work;
  } else if (withLen) {
    out += values ? "<len: null>: <null>" : "<len: null>";
  } else if (values) {
    out += "<null>";
  }
  return copyText(out);
}

char* Pkcs11Logger::PrintMechanismTypeList(const CK_ULONG* list, CK_ULONG count)
{
  if (!list) return copyText("<null>");
  if (count == 0) return nullptr;
  std::string out;
  char work[100];
  for (CK_ULONG i = 0; i < count; ++i) {
    if (i) out += ", ";
    const char* name = GetPkcs11MechanismName(list[i], work, sizeof work);
    out += name ? name : "";
  }
  return copyText(out);
}

char* Pkcs11Logger::PrintTemplate(const CK_ATTRIBUTE* attributes, CK_ULONG count, bool withValues,
                                  const char* separator)
{
  std::vector<CK_ATTRIBUTE> shown;
  const CK_ATTRIBUTE* t = attributes;
  if (attributes && withValues) {
    // Key material goes to the dump without its value: only the length shows.
    shown.assign(attributes, attributes + count);
    for (CK_ATTRIBUTE& a : shown)
      if (isKeyMaterial(a.type)) a.pValue = nullptr;
    t = shown.data();
  }
  int need = GetPkcs11TemplateDumpString(t, count, nullptr, 0, withValues, separator);
  if (need <= 0) return copyText("");
  std::vector<char> buf(static_cast<std::size_t>(need) + 1, '\0');
  GetPkcs11TemplateDumpString(t, count, buf.data(), need + 1, withValues, separator);
  return copyText(buf.data());
}

void Pkcs11Logger::FreeMem(char* text) { delete[] text; }

void Pkcs11Logger::FreeMemAndUnset(char** text)
{
  if (text && *text) {
    delete[] * text;
    *text = nullptr;
  }
}

void Pkcs11Logger::FreeMemAndUnset(int n, ...)
{
  va_list args;
  va_start(args, n);
  for (int i = 0; i < n; ++i) FreeMemAndUnset(va_arg(args, char**));
  va_end(args);
}
