#include "conf.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <strings.h>

#include "File.h"
#include "StrUtils.h"
#include "Base64.h"
#include "wipestr.h"

CfgTranslator* CfgBase::s_defaultTranslator = nullptr;

namespace {

bool startsWithNoCase(const char* text, const char* prefix)
{
  return strncasecmp(text, prefix, std::strlen(prefix)) == 0;
}

int digitValue(char c)
{
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Integer option text: optional "int:", sign, C-style base, digits, one
// optional K/M multiplier. The magnitude comes back unsigned with its sign;
// false when the text is malformed or the magnitude passes `limit`.
bool parseMagnitude(const char* text, unsigned long long& magnitude, bool& negative)
{
  if (!text) return false;
  if (std::strncmp(text, "int:", 4) == 0) text += 4;
  negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  unsigned base = 10;
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text += 2;
  } else if (text[0] == '0') {
    base = 8;
  }
  unsigned long long value = 0;
  const char* digits = text;
  for (; *text; ++text) {
    const int d = digitValue(*text);
    if (d < 0 || static_cast<unsigned>(d) >= base) break;
    if (value > (ULLONG_MAX - static_cast<unsigned>(d)) / base) return false;
    value = value * base + static_cast<unsigned>(d);
  }
  if (text == digits) return false;
  unsigned long long factor = 1;
  if (*text == 'k' || *text == 'K') {
    factor = 1024;
    ++text;
  } else if (*text == 'm' || *text == 'M') {
    factor = 1048576;
    ++text;
  }
  if (*text) return false;
  if (value > ULLONG_MAX / factor) return false;
  magnitude = value * factor;
  return true;
}

// Standard alphabet; blanks and line breaks skipped; a final group of 2 or 3
// characters may come without its '=' padding; one left-over character fails.
// The value may be a password or a key: no branch or table lookup on its
// characters.
bool decodeBase64(const char* text, std::string& out)
{
  const std::size_t n = std::strlen(text);
  std::string bytes(n / 4 * 3 + 3, '\0');
  Base64TextRules rules;
  rules.skipped = "\t\n\v\r ";
  rules.completeTail = true;
  const long got =
      base64_decode_text(text, n, rules, reinterpret_cast<unsigned char*>(&bytes[0]), bytes.size());
  if (got < 0) return false;
  bytes.resize(static_cast<std::size_t>(got));
  ZeroizeMemory(&out[0], out.size());
  out.swap(bytes);
  return true;
}

bool decodeHex(const char* text, std::string& out)
{
  const std::size_t n = std::strlen(text);
  if (n > INT_MAX) return false;
  const int count = Hex2Bin(text, static_cast<int>(n), nullptr, 0);
  if (count < 0) return false;
  std::string bytes(static_cast<std::size_t>(count), '\0');
  if (count > 0 &&
      Hex2Bin(text, static_cast<int>(n), reinterpret_cast<unsigned char*>(&bytes[0]), count) != count) {
    cfgWipe(bytes);
    return false;
  }
  cfgWipe(out);
  out.swap(bytes);
  return true;
}

}  // namespace

// ---- value texts -----------------------------------------------------------

bool CfgBase::ParseBoolString(const char* text, bool& out)
{
  if (!text) return false;
  if (std::strncmp(text, "bool:", 5) == 0) text += 5;
  static const char* const kTrue[] = {"1", "y", "yes", "on", "t", "true", "tak"};
  static const char* const kFalse[] = {"0", "n", "no", "off", "f", "false"};
  for (const char* word : kTrue)
    if (strcasecmp(text, word) == 0) {
      out = true;
      return true;
    }
  for (const char* word : kFalse)
    if (strcasecmp(text, word) == 0) {
      out = false;
      return true;
    }
  return false;
}

bool CfgBase::ParseLongString(const char* text, long& out)
{
  unsigned long long magnitude = 0;
  bool negative = false;
  if (!parseMagnitude(text, magnitude, negative)) return false;
  const unsigned long long limit =
      negative ? static_cast<unsigned long long>(LONG_MAX) + 1 : static_cast<unsigned long long>(LONG_MAX);
  if (magnitude > limit) return false;
  if (negative)
    out = magnitude == limit ? LONG_MIN : -static_cast<long>(magnitude);
  else
    out = static_cast<long>(magnitude);
  return true;
}

bool CfgBase::ParseUlongString(const char* text, unsigned long& out)
{
  unsigned long long magnitude = 0;
  bool negative = false;
  if (!parseMagnitude(text, magnitude, negative)) return false;
  // A negative number has no unsigned reading (it would wrap); only -0 passes.
  if (magnitude > ULONG_MAX || (negative && magnitude != 0)) return false;
  out = static_cast<unsigned long>(magnitude);
  return true;
}

bool CfgBase::ParseBinaryString(const char* text, std::string& out)
{
  if (!text) return false;
  while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\v' || *text == '\f' || *text == '\r') ++text;
  if (!*text) {
    out.clear();
    return true;
  }
  static const char* const kBase64Prefixes[] = {"base64:", "base-64:", "b64:"};
  for (const char* prefix : kBase64Prefixes)
    if (startsWithNoCase(text, prefix)) return decodeBase64(text + std::strlen(prefix), out);
  static const char* const kHexPrefixes[] = {"binary:", "bin:", "hex:", "0x", "x"};
  for (const char* prefix : kHexPrefixes)
    if (startsWithNoCase(text, prefix)) return decodeHex(text + std::strlen(prefix), out);
  return decodeHex(text, out);
}

bool CfgBase::HasNonzeroElements(const unsigned char* bytes, std::size_t length)
{
  if (!bytes) return false;
  for (std::size_t i = 0; i < length; ++i)
    if (bytes[i]) return true;
  return false;
}

// ---- formatting and errors -------------------------------------------------

std::string& CfgBase::AssignFmtArgPtr(std::string& out, const char* format, va_list args)
{
  out.clear();
  return AppendFmtArgPtr(out, format, args);
}

std::string& CfgBase::AppendFmtArgPtr(std::string& out, const char* format, va_list args)
{
  if (!format) return out;
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n <= 0) return out;
  const std::size_t at = out.size();
  try {
    out.resize(at + static_cast<std::size_t>(n) + 1);
  } catch (const std::bad_alloc&) {
    return out;
  }
  std::vsnprintf(&out[at], static_cast<std::size_t>(n) + 1, format, args);
  out.resize(at + static_cast<std::size_t>(n));
  return out;
}

std::string& CfgBase::AssignFmt(std::string& out, const char* format, ...)
{
  va_list args;
  va_start(args, format);
  AssignFmtArgPtr(out, format, args);
  va_end(args);
  return out;
}

std::string& CfgBase::AppendFmt(std::string& out, const char* format, ...)
{
  va_list args;
  va_start(args, format);
  AppendFmtArgPtr(out, format, args);
  va_end(args);
  return out;
}

void CfgBase::ensureLineFeed()
{
  if (!m_errors.empty() && m_errors.back() != '\n') m_errors += '\n';
}

void CfgBase::AppendError(const char* text, unsigned long systemError, int line)
{
  // The current errno is taken before anything here can change it.
  const int savedErrno = errno;
  try {
    ensureLineFeed();
    if (!m_configString.empty()) {
      m_errors += m_configString;
      if (line >= 1)
        AppendFmt(m_errors, "(%d): ", line);
      else
        m_errors += ": ";
    } else if (line >= 1) {
      AppendFmt(m_errors, "(%d): ", line);
    }
    if (text) m_errors += tr(text);
    if (systemError != 0) {
      const int code = systemError == static_cast<unsigned long>(-1) ? savedErrno : static_cast<int>(systemError);
      char buffer[256];
      m_errors += GetSystemErrorDescription(static_cast<std::uint64_t>(code), buffer, sizeof buffer);
    }
    m_errors += '\n';
  } catch (const std::bad_alloc&) {
  }
}

void CfgBase::AppendErrorFmtArgPtr(const char* format, va_list args)
{
  try {
    ensureLineFeed();
    AppendFmtArgPtr(m_errors, tr(format), args);
    ensureLineFeed();
  } catch (const std::bad_alloc&) {
  }
}

void CfgBase::AppendErrorFmt(const char* format, ...)
{
  va_list args;
  va_start(args, format);
  AppendErrorFmtArgPtr(format, args);
  va_end(args);
}

void CfgBase::ClearLastError()
{
  if (m_errors.empty()) return;
  std::size_t end = m_errors.size() - 1;  // the last line's own line feed
  const std::size_t cut = m_errors.rfind('\n', end == 0 ? 0 : end - 1);
  if (cut == std::string::npos || cut >= end)
    m_errors.clear();
  else
    m_errors.erase(cut + 1);
}

// ---- CfgBase ---------------------------------------------------------------

void CfgBase::SetSourceFlag(bool on, std::uint64_t flags)
{
  if (on)
    m_sourceFlags |= flags;
  else
    m_sourceFlags &= ~flags;
}

bool CfgBase::InitializeConfig(const char* text)
{
  try {
    m_configString.assign(text ? text : "");
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void CfgBase::DeinitializeConfig() { m_configString.clear(); }

bool CfgBase::PrepareReading()
{
  ClearErrorList();
  return true;
}

void CfgBase::readError(const char* kind, const char* section, const char* name, const std::string& text)
{
  if (section)
    AppendErrorFmt(tr("%s: [Section %s]: Error reading %s option '%s': invalid value: '%s'"),
                   m_configString.c_str(), section, kind, name ? name : "", cfgShownValue(name, text.c_str()));
  else
    AppendErrorFmt(tr("%s: Error reading %s option '%s': invalid value"), m_configString.c_str(), kind,
                   name ? name : "");
}

bool CfgBase::ReadOptionBool(const char* section, const char* name, bool defaultValue, bool* found)
{
  bool present = false;
  std::string text = ReadOptionString(section, name, nullptr, &present);
  CfgWipeGuard wipeText(text);
  bool value = defaultValue;
  if (present && !ParseBoolString(text.c_str(), value)) {
    readError("boolean", section, name, text);
    present = false;
    value = defaultValue;
  }
  if (found) *found = present;
  return present ? value : defaultValue;
}

long CfgBase::ReadOptionInt(const char* section, const char* name, long defaultValue, bool* found)
{
  bool present = false;
  std::string text = ReadOptionString(section, name, nullptr, &present);
  CfgWipeGuard wipeText(text);
  long value = defaultValue;
  if (present && !ParseLongString(text.c_str(), value)) {
    readError("integer", section, name, text);
    present = false;
  }
  if (found) *found = present;
  return present ? value : defaultValue;
}

std::string CfgBase::ReadOptionBinary(const char* section, const char* name, bool* found)
{
  bool present = false;
  std::string text = ReadOptionString(section, name, nullptr, &present);
  CfgWipeGuard wipeText(text);
  std::string value;
  if (present && !ParseBinaryString(text.c_str(), value)) {
    readError("binary", section, name, text);
    present = false;
    cfgWipe(value);
  }
  if (found) *found = present;
  return value;
}

bool CfgBase::WriteOptionBool(const char* section, const char* name, bool value)
{
  return WriteOptionString(section, name, value ? "true" : "false");
}

bool CfgBase::WriteOptionInt(const char* section, const char* name, long value)
{
  // Negative numbers in decimal: their hexadecimal form lies outside long
  // and would not read back.
  char text[32];
  std::snprintf(text, sizeof text, value < 0 ? "%ld" : "0x%08lx", value);
  return WriteOptionString(section, name, text);
}

bool CfgBase::WriteOptionBinary(const char* section, const char* name, const unsigned char* data, unsigned length)
{
  std::string text;
  try {
    text.resize(static_cast<std::size_t>(length) * 2);
  } catch (const std::bad_alloc&) {
    return false;
  }
  static const char kHex[] = "0123456789ABCDEF";
  for (unsigned i = 0; data && i < length; ++i) {
    text[2 * i] = kHex[data[i] >> 4];
    text[2 * i + 1] = kHex[data[i] & 0xF];
  }
  if (!data) text.clear();
  return WriteOptionString(section, name, text.c_str());
}

bool CfgBase::Flush() { return true; }
bool CfgBase::DeleteOption(const char*, const char*) { return false; }
bool CfgBase::DeleteSection(const char*, bool) { return false; }

const char* CfgBase::Translate(const char* text, const char* context)
{
  CfgTranslator* translator = GetTranslator();
  if (!translator || !text) return text;
  const char* translated = translator->Translate(text, context);
  return translated ? translated : text;
}

// ---- CfgRegistry -----------------------------------------------------------

bool CfgRegistry::InitializeConfig(const char*) { return false; }
void CfgRegistry::DeinitializeConfig() { m_configString.clear(); }

bool CfgRegistry::PrepareReading()
{
  CfgBase::PrepareReading();
  AppendErrorFmt(tr("%s: Registry configuration is not supported on non-Win32 platform"), m_configString.c_str());
  return false;
}

std::string CfgRegistry::ReadOptionString(const char*, const char*, const char* defaultValue, bool* found)
{
  if (found) *found = false;
  return defaultValue ? defaultValue : "";
}

bool CfgRegistry::ReadOptionBool(const char*, const char*, bool defaultValue, bool* found)
{
  if (found) *found = false;
  return defaultValue;
}

long CfgRegistry::ReadOptionInt(const char*, const char*, long defaultValue, bool* found)
{
  if (found) *found = false;
  return defaultValue;
}

std::string CfgRegistry::ReadOptionBinary(const char*, const char*, bool* found)
{
  if (found) *found = false;
  return std::string();
}

bool CfgRegistry::WriteOptionString(const char*, const char*, const char*) { return false; }
bool CfgRegistry::WriteOptionBool(const char*, const char*, bool) { return false; }
bool CfgRegistry::WriteOptionInt(const char*, const char*, long) { return false; }
bool CfgRegistry::WriteOptionBinary(const char*, const char*, const unsigned char*, unsigned) { return false; }
int CfgRegistry::EnumOption(const char*, void*& cursor, std::string&, CfgValueType&)
{
  cursor = nullptr;
  return 1;
}
int CfgRegistry::EnumSection(const char*, void*& cursor, std::string&)
{
  cursor = nullptr;
  return 1;
}
bool CfgRegistry::DeleteOption(const char*, const char*) { return false; }
bool CfgRegistry::DeleteSection(const char*, bool) { return false; }

const char* CfgRegistry::FindRootKey(const char*, void** root) const
{
  if (root) *root = nullptr;
  return nullptr;
}

const char* CfgRegistry::FindMainSubkey(const char* key) const { return key; }

std::string CfgRegistry::GetBaseKeyName(const char* section, std::string& parent) const
{
  std::string full = m_baseKey + "\\" + (section ? section : "");
  const std::size_t cut = full.rfind('\\');
  parent = full.substr(0, cut);
  return full.substr(cut + 1);
}

std::string& CfgRegistry::GetRegErrorDescription(long code, std::string& out)
{
  char buffer[256];
  out = GetSystemErrorDescription(static_cast<std::uint64_t>(code), buffer, sizeof buffer);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ' || out.back() == '.'))
    out.pop_back();
  return out;
}
