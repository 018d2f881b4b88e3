#include "section.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <strings.h>

#include "StrUtils.h"
#include "conf.h"

namespace {

char g_emptyBuffer[1] = {0};

bool namesEqual(const char* a, const char* b, bool ignoreCase)
{
  return ignoreCase ? strcasecmp(a, b) == 0 : std::strcmp(a, b) == 0;
}

bool prefixEqual(const char* a, const char* b, std::size_t n, bool ignoreCase)
{
  return ignoreCase ? strncasecmp(a, b, n) == 0 : std::strncmp(a, b, n) == 0;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Formats into a string of any length; false when formatting fails.
bool formatName(std::string& out, const char* format, va_list args)
{
  char first[1024];
  char* text = CfgParamAndValue::vsmnprintf(first, sizeof first, format, args);
  if (!text) return false;
  out.assign(text);
  if (text != first) CfgParamAndValue::FreeMem(text, 0);
  return true;
}

// The split shared by options and sections (see CfgParamAndValueList).
const char* splitHash(const char* name, int* baseLength, int* keyLength, const char* opening, const char* closing)
{
  if (!name || !opening) return nullptr;
  const std::size_t nClosing = closing ? std::strlen(closing) : 0;
  const char* key = nullptr;
  int base = 0, klen = 0;
  for (std::size_t i = 0; opening[i]; ++i) {
    const char* open = std::strchr(name, opening[i]);
    if (!open) continue;
    const char* b = open;
    while (b > name && isBlank(b[-1])) --b;
    const char* k = open + 1;
    const char* end = nullptr;
    if (i < nClosing) end = std::strchr(k, closing[i]);
    if (!end) end = k + std::strlen(k);
    while (k < end && isBlank(*k)) ++k;
    while (end > k && isBlank(end[-1])) --end;
    key = k;
    base = static_cast<int>(b - name);
    klen = static_cast<int>(end - k);
  }
  if (key) {
    if (baseLength) *baseLength = base;
    if (keyLength) *keyLength = klen;
  }
  return key;
}

bool compareHash(const char* name, const char* base, const char* key, int baseLength, int keyLength,
                 const char* opening, const char* closing, bool ignoreCase)
{
  int nb = 0, nk = 0;
  const char* k = splitHash(name, &nb, &nk, opening, closing);
  if (!k || !base) return false;
  const int bl = baseLength < 0 ? static_cast<int>(std::strlen(base)) : baseLength;
  if (bl != nb || !prefixEqual(name, base, static_cast<std::size_t>(bl), ignoreCase)) return false;
  if (!key) return true;
  const int kl = keyLength < 0 ? static_cast<int>(std::strlen(key)) : keyLength;
  return kl == nk && prefixEqual(k, key, static_cast<std::size_t>(kl), ignoreCase);
}

char matchingClosing(char opening, const char* openings, const char* closings)
{
  if (!opening || !openings) return 0;
  const char* p = std::strchr(openings, opening);
  if (!p) return 0;
  const std::size_t i = static_cast<std::size_t>(p - openings);
  if (!closings || std::strlen(closings) <= i) return 0;
  return closings[i];
}

std::string hashName(const char* base, const char* key, const char* opening, const char* closing)
{
  std::string name = base ? base : "";
  if (opening && *opening) name += opening[0];
  name += key ? key : "";
  if (closing && *closing) name += closing[0];
  return name;
}

const char kOptionOpening[] = "{[<(";
const char kOptionClosing[] = "}]>)";
const char kSectionOpening[] = "({<[";
const char kSectionClosing[] = ")}>]";

}  // namespace

// ---- CfgParamAndValue ------------------------------------------------------

CfgParamAndValue::~CfgParamAndValue() { wipeValue(); }

void CfgParamAndValue::wipeValue()
{
  if (!m_value.empty()) ZeroizeMemory(&m_value[0], m_value.size());
  m_value.clear();
}

bool CfgParamAndValue::SetName(const char* name)
{
  try {
    m_name.assign(name ? name : "");
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

bool CfgParamAndValue::SetComment(const char* comment)
{
  try {
    m_comment.assign(comment ? comment : "");
  } catch (const std::bad_alloc&) {
    return false;
  }
  m_hasComment = comment != nullptr;
  return true;
}

void CfgParamAndValue::SetType(CfgValueType type)
{
  if (type != m_type) {
    ClearValue();
    m_type = type;
  }
}

void CfgParamAndValue::SetFlag(bool on, std::uint32_t flags)
{
  if (on)
    m_flags |= flags;
  else
    m_flags &= ~flags;
}

void CfgParamAndValue::ClearValue()
{
  wipeValue();
  m_number = 0;
  m_flags &= ~(HasValue | Modified);
}

bool CfgParamAndValue::GetStringValue(const char*& out) const
{
  if (!(m_flags & HasValue) || m_type != CfgString) return false;
  out = m_value.c_str();
  return true;
}

bool CfgParamAndValue::GetLongValue(long& out) const
{
  if (!(m_flags & HasValue)) return false;
  switch (m_type) {
  case CfgInteger:
  case CfgBoolean:
    out = static_cast<long>(m_number);
    return true;
  case CfgString:
    return CfgBase::ParseLongString(m_value.c_str(), out);
  default:
    return false;
  }
}

bool CfgParamAndValue::GetBoolValue(bool& out) const
{
  if (!(m_flags & HasValue)) return false;
  switch (m_type) {
  case CfgInteger:
  case CfgBoolean:
    out = m_number != 0;
    return true;
  case CfgString:
    return CfgBase::ParseBoolString(m_value.c_str(), out);
  case CfgBinary:
    out = CfgBase::HasNonzeroElements(reinterpret_cast<const unsigned char*>(m_value.data()), m_value.size());
    return true;
  }
  return false;
}

bool CfgParamAndValue::GetBinaryValue(const unsigned char*& data, unsigned& length) const
{
  if (!(m_flags & HasValue) || m_type != CfgBinary) return false;
  data = reinterpret_cast<const unsigned char*>(m_value.data());
  length = static_cast<unsigned>(m_value.size());
  return true;
}

void CfgParamAndValue::setValueFlags(bool modified)
{
  m_flags |= HasValue;
  if (modified) m_flags |= Modified;
}

bool CfgParamAndValue::SetStringValue(const char* value)
{
  if (!value) value = "";
  const char* old = nullptr;
  const bool same = GetStringValue(old) && std::strcmp(old, value) == 0;
  if (same) {
    setValueFlags(false);
    return true;
  }
  try {
    std::string copy(value);
    SetType(CfgString);
    wipeValue();
    m_value.swap(copy);
  } catch (const std::bad_alloc&) {
    return false;
  }
  m_number = 0;
  setValueFlags(true);
  return true;
}

bool CfgParamAndValue::SetLongValue(long value)
{
  long old = 0;
  const bool same = GetLongValue(old) && old == value;
  SetType(CfgInteger);
  m_number = value;
  setValueFlags(!same);
  return true;
}

bool CfgParamAndValue::SetBoolValue(bool value)
{
  bool old = false;
  const bool same = GetBoolValue(old) && old == value;
  SetType(CfgBoolean);
  m_number = value ? 1 : 0;
  setValueFlags(!same);
  return true;
}

bool CfgParamAndValue::SetBinaryValue(const unsigned char* data, unsigned length)
{
  if (!data) length = 0;
  const unsigned char* old = nullptr;
  unsigned oldLength = 0;
  const bool same =
      GetBinaryValue(old, oldLength) && oldLength == length && (length == 0 || std::memcmp(old, data, length) == 0);
  if (same) {
    setValueFlags(false);
    return true;
  }
  try {
    std::string copy(reinterpret_cast<const char*>(data ? data : reinterpret_cast<const unsigned char*>("")),
                     length);
    SetType(CfgBinary);
    wipeValue();
    m_value.swap(copy);
  } catch (const std::bad_alloc&) {
    return false;
  }
  m_number = length;
  setValueFlags(true);
  return true;
}

void* CfgParamAndValue::AllocateMem(std::size_t len)
{
  if (len == 0) return g_emptyBuffer;
  return std::calloc(len, 1);
}

void CfgParamAndValue::FreeMem(void* p, std::size_t len)
{
  if (!p || p == g_emptyBuffer) return;
  if (len > 0) ZeroizeMemory(p, len);
  std::free(p);
}

void* CfgParamAndValue::ReallocateMem(void* p, std::size_t newLen, std::size_t oldLen)
{
  void* fresh = AllocateMem(newLen);
  if (!fresh) return nullptr;
  const std::size_t keep = newLen < oldLen ? newLen : oldLen;
  if (keep && p) std::memcpy(fresh, p, keep);
  FreeMem(p, oldLen);
  return fresh;
}

char* CfgParamAndValue::ReallocateString(const char* text, long len, char* buffer, std::size_t& bufferLen)
{
  if (!text) text = "";
  const std::size_t n = len < 0 ? std::strlen(text) + 1 : static_cast<std::size_t>(len);
  // Room for a terminator after a counted copy.
  const std::size_t need = len < 0 ? n : n + 1;
  if (buffer && buffer != g_emptyBuffer && need <= bufferLen) {
    std::memmove(buffer, text, n);
    if (len >= 0) buffer[n] = 0;
    return buffer;
  }
  char* fresh = static_cast<char*>(AllocateMem(need));
  if (!fresh) return nullptr;
  std::memcpy(fresh, text, n);
  FreeMem(buffer, bufferLen);
  bufferLen = need;
  return fresh;
}

char* CfgParamAndValue::smnprintf(char* buffer, std::size_t size, const char* format, ...)
{
  va_list args;
  va_start(args, format);
  char* r = vsmnprintf(buffer, size, format, args);
  va_end(args);
  return r;
}

char* CfgParamAndValue::vsmnprintf(char* buffer, std::size_t size, const char* format, va_list args)
{
  if (!format) return nullptr;
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(buffer, buffer ? size : 0, format, copy);
  va_end(copy);
  if (n < 0) return nullptr;
  if (buffer && static_cast<std::size_t>(n) < size) return buffer;
  char* fresh = static_cast<char*>(std::calloc(static_cast<std::size_t>(n) + 1, 1));
  if (!fresh) return nullptr;
  std::vsnprintf(fresh, static_cast<std::size_t>(n) + 1, format, args);
  return fresh;
}

// ---- markers ---------------------------------------------------------------

void CfgHashMarkers::Set(const char* open, const char* close)
{
  hasOpening = open != nullptr;
  hasClosing = close != nullptr;
  opening = open ? open : "";
  closing = close ? close : "";
}

const char* CfgHashMarkers::Opening(const char* defaults) const
{
  if (!hasOpening && !hasClosing) return defaults;
  return opening.c_str();
}

const char* CfgHashMarkers::Closing(const char* defaults) const
{
  if (!hasOpening && !hasClosing) return defaults;
  return closing.c_str();
}

// ---- CfgParamAndValueList --------------------------------------------------

CfgParamAndValue* CfgParamAndValueList::AddOption(const char* name, CfgValueType type, bool optional)
{
  CfgParamAndValue* option = new (std::nothrow) CfgParamAndValue();
  if (!option) return nullptr;
  if (!option->SetName(name)) {
    delete option;
    return nullptr;
  }
  option->SetType(type);
  option->SetFlag(optional, CfgParamAndValue::Optional);
  try {
    if (!AddTail(option)) {
      delete option;
      return nullptr;
    }
  } catch (...) {
    delete option;
    return nullptr;
  }
  return option;
}

CfgParamAndValue* CfgParamAndValueList::AddOptionFmt(const char* format, ...)
{
  std::string name;
  va_list args;
  va_start(args, format);
  const bool ok = formatName(name, format, args);
  va_end(args);
  return ok ? AddOption(name.c_str(), CfgString, false) : nullptr;
}

CfgParamAndValue* CfgParamAndValueList::FindOption(const char* name, bool ignoreCase) const
{
  if (!name) name = "";
  for (__ListPosition* p = GetHeadPosition(); p;) {
    CfgParamAndValue* option = GetNext(p);
    if (namesEqual(option->GetName(), name, ignoreCase)) return option;
  }
  return nullptr;
}

CfgParamAndValue* CfgParamAndValueList::FindOptionFmt(bool ignoreCase, const char* format, ...) const
{
  std::string name;
  va_list args;
  va_start(args, format);
  const bool ok = formatName(name, format, args);
  va_end(args);
  return ok ? FindOption(name.c_str(), ignoreCase) : nullptr;
}

CfgParamAndValue* CfgParamAndValueList::AddOrGetOption(const char* name, CfgValueType type, bool optional,
                                                       bool ignoreCase)
{
  if (CfgParamAndValue* option = FindOption(name, ignoreCase)) {
    option->SetType(type);
    option->SetFlag(optional, CfgParamAndValue::Optional);
    return option;
  }
  return AddOption(name, type, optional);
}

CfgParamAndValue* CfgParamAndValueList::AddOrGetOptionFmt(bool ignoreCase, const char* format, ...)
{
  std::string name;
  va_list args;
  va_start(args, format);
  const bool ok = formatName(name, format, args);
  va_end(args);
  return ok ? AddOrGetOption(name.c_str(), CfgString, false, ignoreCase) : nullptr;
}

bool CfgParamAndValueList::DelOption(const char* name, bool ignoreCase)
{
  if (!name) name = "";
  bool removed = false;
  for (__ListPosition* p = GetHeadPosition(); p;) {
    __ListPosition* here = p;
    CfgParamAndValue* option = GetNext(p);
    if (namesEqual(option->GetName(), name, ignoreCase)) {
      RemoveAt(here);
      delete option;
      removed = true;
    }
  }
  return removed;
}

const char* CfgParamAndValueList::GetHashOptionOpeningMarkers() const { return m_markers.Opening(kOptionOpening); }
const char* CfgParamAndValueList::GetHashOptionClosingMarkers() const { return m_markers.Closing(kOptionClosing); }

const char* CfgParamAndValueList::SplitHashOption(const char* name, int* baseLength, int* keyLength) const
{
  return splitHash(name, baseLength, keyLength, GetHashOptionOpeningMarkers(), GetHashOptionClosingMarkers());
}

bool CfgParamAndValueList::SplitHashOption(const char* name, std::string& base, std::string& key) const
{
  int nb = 0, nk = 0;
  const char* k = SplitHashOption(name, &nb, &nk);
  if (!k) return false;
  base.assign(name, static_cast<std::size_t>(nb));
  key.assign(k, static_cast<std::size_t>(nk));
  return true;
}

const char* CfgParamAndValueList::SplitHashOption(const char* name, int* baseLength, int* keyLength,
                                                  const char* opening, const char* closing)
{
  return splitHash(name, baseLength, keyLength, opening, closing);
}

bool CfgParamAndValueList::CompareHashOption(const char* name, const char* base, const char* key, int baseLength,
                                             int keyLength, const char* opening, const char* closing,
                                             bool ignoreCase)
{
  return compareHash(name, base, key, baseLength, keyLength, opening, closing, ignoreCase);
}

CfgParamAndValue* CfgParamAndValueList::FindHashOption(const char* base, const char* key, bool ignoreCase) const
{
  if (!key) key = "";
  for (__ListPosition* p = GetHeadPosition(); p;) {
    CfgParamAndValue* option = GetNext(p);
    if (compareHash(option->GetName(), base, key, -1, -1, GetHashOptionOpeningMarkers(),
                    GetHashOptionClosingMarkers(), ignoreCase))
      return option;
  }
  return nullptr;
}

CfgParamAndValue* CfgParamAndValueList::FindHashOption(const char* base, int key, bool ignoreCase) const
{
  char text[16];
  std::snprintf(text, sizeof text, "%d", key);
  return FindHashOption(base, text, ignoreCase);
}

CfgParamAndValue* CfgParamAndValueList::GetNextHashOption(const char* base, __ListPosition*& position,
                                                          bool ignoreCase) const
{
  if (!position) position = GetHeadPosition();
  while (position) {
    CfgParamAndValue* option = GetNext(position);
    if (compareHash(option->GetName(), base, nullptr, -1, -1, GetHashOptionOpeningMarkers(),
                    GetHashOptionClosingMarkers(), ignoreCase))
      return option;
  }
  return nullptr;
}

int CfgParamAndValueList::GetHashOptionCount(const char* base, bool ignoreCase) const
{
  int n = 0;
  for (__ListPosition* p = GetHeadPosition(); p;) {
    if (compareHash(GetNext(p)->GetName(), base, nullptr, -1, -1, GetHashOptionOpeningMarkers(),
                    GetHashOptionClosingMarkers(), ignoreCase))
      ++n;
  }
  return n;
}

CfgParamAndValue* CfgParamAndValueList::AddHashOption(const char* base, const char* key, CfgValueType type,
                                                      bool optional)
{
  std::string name;
  try {
    name = hashName(base, key, GetHashOptionOpeningMarkers(), GetHashOptionClosingMarkers());
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return AddOption(name.c_str(), type, optional);
}

CfgParamAndValue* CfgParamAndValueList::AddHashOption(const char* base, int key, CfgValueType type, bool optional)
{
  char text[16];
  std::snprintf(text, sizeof text, "%d", key);
  return AddHashOption(base, text, type, optional);
}

bool CfgParamAndValueList::DelHashOptions(const char* base, bool ignoreCase)
{
  bool removed = false;
  for (__ListPosition* p = GetHeadPosition(); p;) {
    __ListPosition* here = p;
    CfgParamAndValue* option = GetNext(p);
    if (compareHash(option->GetName(), base, nullptr, -1, -1, GetHashOptionOpeningMarkers(),
                    GetHashOptionClosingMarkers(), ignoreCase)) {
      RemoveAt(here);
      delete option;
      removed = true;
    }
  }
  return removed;
}

char CfgParamAndValueList::GetMatchingHashOptionClosingMarker(char opening) const
{
  return matchingClosing(opening, GetHashOptionOpeningMarkers(), GetHashOptionClosingMarkers());
}

char CfgParamAndValueList::GetMatchingHashOptionClosingMarker(char opening, const char* openings,
                                                              const char* closings)
{
  return matchingClosing(opening, openings, closings);
}

// ---- CfgSection ------------------------------------------------------------

bool CfgSection::SetName(const char* name)
{
  try {
    m_name.assign(name ? name : "");
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

const char* CfgSection::GetBaseName() const
{
  const char* last = std::strrchr(m_name.c_str(), '\\');
  return last ? last + 1 : m_name.c_str();
}

bool CfgSection::SetComment(const char* comment)
{
  try {
    m_comment.assign(comment ? comment : "");
  } catch (const std::bad_alloc&) {
    return false;
  }
  m_hasComment = comment != nullptr;
  return true;
}

void CfgSection::SetSectionFlag(bool on, std::uint64_t flags)
{
  if (on)
    m_sectionFlags |= flags;
  else
    m_sectionFlags &= ~flags;
}

// ---- CfgSectionList --------------------------------------------------------

CfgSection* CfgSectionList::AddSection(const char* name, bool enumerateOptions)
{
  CfgSection* section = new (std::nothrow) CfgSection();
  if (!section) return nullptr;
  if (!section->SetName(name)) {
    delete section;
    return nullptr;
  }
  section->SetSectionFlag(enumerateOptions, CfgSection::EnumOptions);
  try {
    if (!AddTail(section)) {
      delete section;
      return nullptr;
    }
  } catch (...) {
    delete section;
    return nullptr;
  }
  return section;
}

CfgSection* CfgSectionList::AddSectionFmt(bool enumerateOptions, const char* format, ...)
{
  std::string name;
  va_list args;
  va_start(args, format);
  const bool ok = formatName(name, format, args);
  va_end(args);
  return ok ? AddSection(name.c_str(), enumerateOptions) : nullptr;
}

CfgSection* CfgSectionList::FindSection(const char* name, bool ignoreCase) const
{
  if (!name) name = "";
  for (__ListPosition* p = GetHeadPosition(); p;) {
    CfgSection* section = GetNext(p);
    if (namesEqual(section->GetName(), name, ignoreCase)) return section;
  }
  return nullptr;
}

CfgSection* CfgSectionList::FindSectionFmt(bool ignoreCase, const char* format, ...) const
{
  std::string name;
  va_list args;
  va_start(args, format);
  const bool ok = formatName(name, format, args);
  va_end(args);
  return ok ? FindSection(name.c_str(), ignoreCase) : nullptr;
}

CfgSection* CfgSectionList::AddOrGetSection(const char* name, bool ignoreCase)
{
  if (CfgSection* section = FindSection(name, ignoreCase)) return section;
  return AddSection(name, false);
}

bool CfgSectionList::DelSection(const char* name, bool ignoreCase)
{
  if (!name) name = "";
  bool removed = false;
  for (__ListPosition* p = GetHeadPosition(); p;) {
    __ListPosition* here = p;
    CfgSection* section = GetNext(p);
    if (namesEqual(section->GetName(), name, ignoreCase)) {
      RemoveAt(here);
      delete section;
      removed = true;
    }
  }
  return removed;
}

bool CfgSectionList::IsSubsection(const char* name, const char* parent, bool ignoreCase)
{
  if (!name || !*name) return false;
  if (!parent || !*parent) return std::strchr(name, '\\') == nullptr;
  const std::size_t n = std::strlen(parent);
  if (!prefixEqual(name, parent, n, ignoreCase) || name[n] != '\\') return false;
  return std::strchr(name + n + 1, '\\') == nullptr;
}

bool CfgSectionList::IsDescendant(const char* name, const char* ancestor, bool ignoreCase)
{
  if (!name || !*name) return false;
  if (!ancestor || !*ancestor) return true;
  const std::size_t n = std::strlen(ancestor);
  return prefixEqual(name, ancestor, n, ignoreCase) && name[n] == '\\';
}

CfgSection* CfgSectionList::GetNextSubsection(__ListPosition*& position, const char* parent, bool ignoreCase) const
{
  if (!position) position = GetHeadPosition();
  while (position) {
    CfgSection* section = GetNext(position);
    if (IsSubsection(section->GetName(), parent, ignoreCase)) return section;
  }
  return nullptr;
}

int CfgSectionList::GetSubsectionCount(const char* parent, bool ignoreCase) const
{
  int n = 0;
  for (__ListPosition* p = GetHeadPosition(); p;)
    if (IsSubsection(GetNext(p)->GetName(), parent, ignoreCase)) ++n;
  return n;
}

CfgSection* CfgSectionList::GetSubsection(int index, const char* parent, bool ignoreCase) const
{
  if (index < 0) return nullptr;
  for (__ListPosition* p = GetHeadPosition(); p;) {
    CfgSection* section = GetNext(p);
    if (IsSubsection(section->GetName(), parent, ignoreCase) && index-- == 0) return section;
  }
  return nullptr;
}

const char* CfgSectionList::GetHashSectionOpeningMarkers() const { return m_markers.Opening(kSectionOpening); }
const char* CfgSectionList::GetHashSectionClosingMarkers() const { return m_markers.Closing(kSectionClosing); }

const char* CfgSectionList::SplitHashSection(const char* name, int* baseLength, int* keyLength) const
{
  return splitHash(name, baseLength, keyLength, GetHashSectionOpeningMarkers(), GetHashSectionClosingMarkers());
}

bool CfgSectionList::SplitHashSection(const char* name, std::string& base, std::string& key) const
{
  int nb = 0, nk = 0;
  const char* k = SplitHashSection(name, &nb, &nk);
  if (!k) return false;
  base.assign(name, static_cast<std::size_t>(nb));
  key.assign(k, static_cast<std::size_t>(nk));
  return true;
}

const char* CfgSectionList::SplitHashSection(const char* name, int* baseLength, int* keyLength,
                                             const char* opening, const char* closing)
{
  return splitHash(name, baseLength, keyLength, opening, closing);
}

bool CfgSectionList::CompareHashSection(const char* name, const char* base, const char* key, int baseLength,
                                        int keyLength, const char* opening, const char* closing, bool ignoreCase)
{
  return compareHash(name, base, key, baseLength, keyLength, opening, closing, ignoreCase);
}

CfgSection* CfgSectionList::FindHashSection(const char* base, const char* key, bool ignoreCase) const
{
  if (!key) key = "";
  for (__ListPosition* p = GetHeadPosition(); p;) {
    CfgSection* section = GetNext(p);
    if (compareHash(section->GetName(), base, key, -1, -1, GetHashSectionOpeningMarkers(),
                    GetHashSectionClosingMarkers(), ignoreCase))
      return section;
  }
  return nullptr;
}

CfgSection* CfgSectionList::FindHashSection(const char* base, int key, bool ignoreCase) const
{
  char text[16];
  std::snprintf(text, sizeof text, "%d", key);
  return FindHashSection(base, text, ignoreCase);
}

CfgSection* CfgSectionList::GetNextHashSection(const char* base, __ListPosition*& position, bool ignoreCase) const
{
  if (!position) position = GetHeadPosition();
  while (position) {
    CfgSection* section = GetNext(position);
    if (compareHash(section->GetName(), base, nullptr, -1, -1, GetHashSectionOpeningMarkers(),
                    GetHashSectionClosingMarkers(), ignoreCase))
      return section;
  }
  return nullptr;
}

int CfgSectionList::GetHashSectionCount(const char* base, bool ignoreCase) const
{
  int n = 0;
  for (__ListPosition* p = GetHeadPosition(); p;)
    if (compareHash(GetNext(p)->GetName(), base, nullptr, -1, -1, GetHashSectionOpeningMarkers(),
                    GetHashSectionClosingMarkers(), ignoreCase))
      ++n;
  return n;
}

CfgSection* CfgSectionList::AddHashSection(const char* base, const char* key, bool enumerateOptions)
{
  std::string name;
  try {
    name = hashName(base, key, GetHashSectionOpeningMarkers(), GetHashSectionClosingMarkers());
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return AddSection(name.c_str(), enumerateOptions);
}

CfgSection* CfgSectionList::AddHashSection(const char* base, int key, bool enumerateOptions)
{
  char text[16];
  std::snprintf(text, sizeof text, "%d", key);
  return AddHashSection(base, text, enumerateOptions);
}

bool CfgSectionList::DelHashSections(const char* base, bool ignoreCase)
{
  bool removed = false;
  for (__ListPosition* p = GetHeadPosition(); p;) {
    __ListPosition* here = p;
    CfgSection* section = GetNext(p);
    if (compareHash(section->GetName(), base, nullptr, -1, -1, GetHashSectionOpeningMarkers(),
                    GetHashSectionClosingMarkers(), ignoreCase)) {
      RemoveAt(here);
      delete section;
      removed = true;
    }
  }
  return removed;
}

char CfgSectionList::GetMatchingHashSectionClosingMarker(char opening) const
{
  return matchingClosing(opening, GetHashSectionOpeningMarkers(), GetHashSectionClosingMarkers());
}

char CfgSectionList::GetMatchingHashSectionClosingMarker(char opening, const char* openings, const char* closings)
{
  return matchingClosing(opening, openings, closings);
}
