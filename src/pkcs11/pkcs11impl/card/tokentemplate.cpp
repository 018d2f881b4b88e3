// Token-initialisation templates: keywords, lookups, the label rule and the
// variable expansion over a template's sections.
#include "src/pkcs11/pkcs11impl/card/tokentemplate.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "StrUtils.h"
#include "conf.h"
#include "src/pkcs11/pkcs11impl/card/scardmgr.h"
#include "section.h"

namespace {

bool eqi(const char* a, const char* b) { return a && b && strcasecmp(a, b) == 0; }

const char* const kAlpha = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
const char* const kAlnum = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
const char* const kPrintable =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ _!@#$%^&*/+-=:;,.?(){}[]";

bool isNameChar(char c)
{
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

const CfgParamAndValue* findOption(const CfgSection* section, const char* name)
{
  return section ? section->FindOption(name, true) : nullptr;
}

// What one option contributes to an expansion: false when it yields nothing.
bool optionText(const CfgParamAndValue* o, std::string& out)
{
  if (!o || !o->GetFlag(CfgParamAndValue::HasValue)) return false;
  switch (o->GetType()) {
  case CfgInteger: {
    long v = 0;
    if (!o->GetLongValue(v)) return false;
    out = std::to_string(static_cast<unsigned long>(v));
    return true;
  }
  case CfgBoolean: {
    bool b = false;
    if (!o->GetBoolValue(b)) return false;
    out = b ? "1" : "0";
    return true;
  }
  case CfgString: {
    const char* s = nullptr;
    if (!o->GetStringValue(s) || !s || !*s) return false;
    out = s;
    return true;
  }
  default:
    return false;
  }
}

}  // namespace

// ---- keywords ----

PinValueOperation get_pin_operation_from_pin_value(const char* text)
{
  if (!text || !*text || eqi(text, "<default>") || eqi(text, "<random>")) return PinValueOperation::Random;
  if (eqi(text, "<none>")) return PinValueOperation::None;
  if (eqi(text, "<not inited>") || eqi(text, "<not initialized>")) return PinValueOperation::NotInitialized;
  if (eqi(text, "<blocked>")) return PinValueOperation::Blocked;
  return PinValueOperation::Explicit;
}

const char* get_pin_random_chars(const char* text)
{
  if (!text || !*text || eqi(text, "<default>") || eqi(text, "<digits>")) return tokentemplate::kDigits;
  if (eqi(text, "<alpha>")) return kAlpha;
  if (eqi(text, "<alnum>")) return kAlnum;
  if (eqi(text, "<printable>") || eqi(text, "<ascii>")) return kPrintable;
  return text;
}

bool get_bool_value(const char* text, bool defaultValue)
{
  if (tokentemplate::IsDefaultValue(text)) return defaultValue;
  static const char* const yes[] = {"1", "y", "yes", "on", "t", "true", "tak"};
  static const char* const no[] = {"0", "n", "no", "off", "f", "false"};
  for (const char* w : yes)
    if (eqi(text, w)) return true;
  for (const char* w : no)
    if (eqi(text, w)) return false;
  return defaultValue;
}

namespace tokentemplate {

const char* const kDigits = "0123456789";
const char* const kDefaultTokenLineFormat =
    "Token: $TokenLabel, SerialNumber: $TokenSerialNumber, SoPin: $SoPin, SoPuk: $SoPuk, UserPin: $UserPin, "
    "UserPuk: $UserPuk\n";
const char* const kDefaultCardLineFormat =
    "Card: $CardModel, SerialNumber: $TokenSerialNumber, SoPin: $SoPin, SoPuk: $SoPuk\n";

bool IsDefaultValue(const char* text) { return !text || !*text || eqi(text, "<default>"); }

bool ParseNumber(const char* text, unsigned long& out)
{
  if (!text || !*text) return false;
  if (!(text[0] >= '0' && text[0] <= '9')) return false;  // no sign, no blank
  errno = 0;
  char* end = nullptr;
  unsigned long v = std::strtoul(text, &end, 0);
  if (errno || !end || *end) return false;
  out = v;
  return true;
}

const CfgSection* GlobalSection(const CfgSectionList* list)
{
  if (!list) return nullptr;
  for (__ListPosition* p = list->GetHeadPosition(); p;) {
    const CfgSection* s = CfgSectionList::GetNext(p);
    if (!*s->GetName()) return s;
  }
  return nullptr;
}

CfgSection* GlobalSection(CfgSectionList* list)
{
  return const_cast<CfgSection*>(GlobalSection(static_cast<const CfgSectionList*>(list)));
}

bool IsTokenSectionName(const char* name) { return name && *name && !std::strchr(name, '\\'); }

int TokenCount(const CfgSectionList* list)
{
  int n = 0;
  if (!list) return 0;
  for (__ListPosition* p = list->GetHeadPosition(); p;)
    if (IsTokenSectionName(CfgSectionList::GetNext(p)->GetName())) ++n;
  return n;
}

const CfgSection* TokenSection(const CfgSectionList* list, int index)
{
  if (!list || index < 0) return nullptr;
  int n = 0;
  for (__ListPosition* p = list->GetHeadPosition(); p;) {
    const CfgSection* s = CfgSectionList::GetNext(p);
    if (IsTokenSectionName(s->GetName()) && n++ == index) return s;
  }
  return nullptr;
}

CfgSection* TokenSection(CfgSectionList* list, int index)
{
  return const_cast<CfgSection*>(TokenSection(static_cast<const CfgSectionList*>(list), index));
}

const char* LookupString(const CfgSectionList* list, int index, const char* name, bool globalOnly)
{
  const char* value = nullptr;
  const CfgParamAndValue* o = findOption(GlobalSection(list), name);
  const char* s = nullptr;
  if (o && o->GetStringValue(s)) value = s;
  if (!globalOnly) {
    o = findOption(TokenSection(list, index), name);
    if (o && o->GetStringValue(s)) value = s;
  }
  return value;
}

void SplitCharSet(const char* set, std::vector<std::uint32_t>& out, bool& multiOctet)
{
  out.clear();
  multiOctet = false;
  if (!set) return;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(set);
  std::size_t n = std::strlen(set);
  std::vector<std::uint32_t> cps;
  bool valid = true, wide = false;
  for (std::size_t i = 0; i < n && valid;) {
    unsigned c = p[i];
    unsigned len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    if (!len || i + len > n) {
      valid = false;
      break;
    }
    std::uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (unsigned k = 1; k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) valid = false;
      cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    static const std::uint32_t minimum[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < minimum[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) valid = false;
    if (len > 1) wide = true;
    cps.push_back(cp);
    i += len;
  }
  if (valid && wide) {
    out.swap(cps);
    multiOctet = true;
  } else {
    for (std::size_t i = 0; i < n; ++i) out.push_back(p[i]);
  }
  if (!cps.empty()) ZeroizeMemory(cps.data(), cps.size() * sizeof(std::uint32_t));
}

unsigned EncodeUtf8(std::uint32_t cp, std::string& out)
{
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
    return 1;
  }
  if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    return 2;
  }
  if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    return 3;
  }
  out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
  out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
  out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
  out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  return 4;
}

void Wipe(std::string& s)
{
  if (!s.empty()) ZeroizeMemory(&s[0], s.size());
  s.clear();
}

int OpenForAppend(const char* path)
{
  if (!path || !*path) {
    errno = ENOENT;
    return -1;
  }
  int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0600);
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    errno = EINVAL;
    return -1;
  }
  return fd;
}

}  // namespace tokentemplate

// ---- option accessors ----

const char* SCardManager::GetOptionStringValue(const CfgSection* section, const char* name, const char* defaultValue)
{
  const CfgParamAndValue* o = findOption(section, name);
  const char* s = nullptr;
  return o && o->GetStringValue(s) ? s : defaultValue;
}

const char* SCardManager::GetOptionStringValue(const CfgSectionList* list, const char* name,
                                               const char* sectionName, const char* defaultValue)
{
  return GetOptionStringValue(list ? list->FindSection(sectionName ? sectionName : "", true) : nullptr, name,
                              defaultValue);
}

bool SCardManager::GetOptionBoolValue(const CfgSection* section, const char* name, bool defaultValue)
{
  const CfgParamAndValue* o = findOption(section, name);
  bool b = false;
  return o && o->GetBoolValue(b) ? b : defaultValue;
}

bool SCardManager::GetOptionBoolValue(const CfgSectionList* list, const char* name, const char* sectionName,
                                      bool defaultValue)
{
  return GetOptionBoolValue(list ? list->FindSection(sectionName ? sectionName : "", true) : nullptr, name,
                            defaultValue);
}

long SCardManager::GetOptionLongValue(const CfgSection* section, const char* name, long defaultValue)
{
  const CfgParamAndValue* o = findOption(section, name);
  long v = 0;
  return o && o->GetLongValue(v) ? v : defaultValue;
}

long SCardManager::GetOptionLongValue(const CfgSectionList* list, const char* name, const char* sectionName,
                                      long defaultValue)
{
  return GetOptionLongValue(list ? list->FindSection(sectionName ? sectionName : "", true) : nullptr, name,
                            defaultValue);
}

namespace {

CfgParamAndValue* optionFor(CfgSection* section, const char* name, CfgValueType type)
{
  if (!section || !name) return nullptr;
  CfgParamAndValue* o = section->AddOrGetOption(name, type, true, true);
  if (o) o->SetType(type);
  return o;
}

CfgSection* sectionFor(CfgSectionList* list, const char* sectionName)
{
  return list ? list->AddOrGetSection(sectionName ? sectionName : "", true) : nullptr;
}

// Appends to a text that may hold PINs: a buffer too small is replaced by a
// larger one and wiped, so that growing leaves no partial copy in freed memory.
void appendSecret(std::string& out, const char* text, std::size_t n)
{
  if (n > out.capacity() - out.size()) {
    std::string larger;
    larger.reserve(std::max(out.size() + n, 2 * out.capacity()));
    larger.append(out);
    tokentemplate::Wipe(out);
    out.swap(larger);
  }
  out.append(text, n);
}

}  // namespace

bool SCardManager::SetOptionStringValue(CfgSection* section, const char* name, const char* value)
{
  CfgParamAndValue* o = optionFor(section, name, CfgString);
  return o && o->SetStringValue(value ? value : "");
}

bool SCardManager::SetOptionStringValue(CfgSectionList* list, const char* name, const char* sectionName,
                                        const char* value)
{
  return SetOptionStringValue(sectionFor(list, sectionName), name, value);
}

bool SCardManager::SetOptionBoolValue(CfgSection* section, const char* name, bool value)
{
  CfgParamAndValue* o = optionFor(section, name, CfgBoolean);
  return o && o->SetBoolValue(value);
}

bool SCardManager::SetOptionBoolValue(CfgSectionList* list, const char* name, const char* sectionName, bool value)
{
  return SetOptionBoolValue(sectionFor(list, sectionName), name, value);
}

bool SCardManager::SetOptionLongValue(CfgSection* section, const char* name, long value)
{
  CfgParamAndValue* o = optionFor(section, name, CfgInteger);
  return o && o->SetLongValue(value);
}

bool SCardManager::SetOptionLongValue(CfgSectionList* list, const char* name, const char* sectionName, long value)
{
  return SetOptionLongValue(sectionFor(list, sectionName), name, value);
}

// ---- labels ----

std::string SCardManager::GetTokenLabelFromCfgSections(const CfgSectionList* list, int index, const char* fallback)
{
  const CfgSection* global = tokentemplate::GlobalSection(list);
  const CfgSection* token = tokentemplate::TokenSection(list, index);
  const char* s = nullptr;
  std::string label;
  if (token) {
    label = token->GetName();
    const CfgParamAndValue* o = findOption(global, "TokenLabel");
    if (o && o->GetStringValue(s)) label = s;
    o = findOption(token, "TokenLabel");
    if (o && o->GetStringValue(s)) label = s;
  } else {
    label = fallback ? fallback : "";
    const CfgParamAndValue* o = findOption(global, "TokenLabel");
    if (o && o->GetStringValue(s)) label = s;
  }
  if (tokentemplate::IsDefaultValue(label.c_str())) {
    const CfgParamAndValue* o = findOption(global, "__ADD_DefaultTokenLabel");
    if (o && o->GetStringValue(s) && s && *s)
      label = s;
    else
      label = "KARVEN";
  }
  return label;
}

bool SCardManager::IsTokenLabelUsedInCfgSections(const char* label, const CfgSectionList* list, int index,
                                                 const char* fallback, bool onlyEarlier, bool ignoreCase)
{
  if (!label || !list) return false;
  int count = tokentemplate::TokenCount(list);
  int end = onlyEarlier ? (index < count ? index : count) : count;
  for (int i = 0; i < end; ++i) {
    if (i == index) continue;
    std::string other = GetTokenLabelFromCfgSections(list, i, fallback);
    if (ignoreCase ? strcasecmp(other.c_str(), label) == 0 : other == label) return true;
  }
  return false;
}

// ---- variables ----

bool SCardManager::IsEnvVarPresent(const char* name, const char* text, bool ignoreCase)
{
  if (!name || !*name || !text) return false;
  std::size_t n = std::strlen(name);
  auto same = [&](const char* at) {
    return ignoreCase ? strncasecmp(at, name, n) == 0 : std::strncmp(at, name, n) == 0;
  };
  for (const char* p = std::strchr(text, '$'); p; p = std::strchr(p + 1, '$')) {
    if (same(p + 1)) return true;
    if (p[1] == '{' && same(p + 2) && p[2 + n] == '}') return true;
  }
  return false;
}

const char* SCardManager::ExpandConfigVariables(const char* text, const CfgSectionList* list, std::string& out,
                                                int index)
{
  tokentemplate::Wipe(out);
  if (!text || !*text) return out.c_str();
  if (!std::strchr(text, '$')) {
    out = text;
    return out.c_str();
  }
  const CfgSection* global = tokentemplate::GlobalSection(list);
  const CfgSection* token = tokentemplate::TokenSection(list, index);
  const CfgSection* scope[2] = {global, token};

  auto resolve = [&](const std::string& name, std::string& value) {
    value.clear();
    bool isLabel = strcasecmp(name.c_str(), "TokenLabel") == 0;
    if (!isLabel && !global && !token) return;
    std::string setName = "__SET_" + name;
    std::string v;
    for (const CfgSection* s : scope) {
      if (!s) continue;
      if (optionText(findOption(s, setName.c_str()), v) || optionText(findOption(s, name.c_str()), v)) {
        tokentemplate::Wipe(value);
        value.swap(v);
      }
    }
    tokentemplate::Wipe(v);
    if (!isLabel) return;
    if (value.empty() && token) value = token->GetName();
    if (tokentemplate::IsDefaultValue(value.c_str())) {
      value.clear();
      if (global) optionText(findOption(global, "__ADD_DefaultTokenLabel"), value);
    }
  };

  std::string name, value;
  for (const char* p = text; *p;) {
    if (*p != '$') {
      appendSecret(out, p++, 1);
      continue;
    }
    ++p;
    if (*p == '$') {
      appendSecret(out, p++, 1);
      continue;
    }
    name.clear();
    if (*p == '{') {
      const char* q = p + 1;
      while (*q && *q != '}') {
        if (!isNameChar(*q) && *q != ' ') break;
        ++q;
      }
      if (*q != '}') {
        tokentemplate::Wipe(out);
        return nullptr;
      }
      name.assign(p + 1, q);
      p = q + 1;
    } else if (isNameChar(*p)) {
      const char* q = p;
      while (isNameChar(*q)) ++q;
      name.assign(p, q);
      p = q;
    } else {
      continue;  // a lone dollar sign is dropped
    }
    resolve(name, value);
    appendSecret(out, value.data(), value.size());
    tokentemplate::Wipe(value);
  }
  return out.c_str();
}
