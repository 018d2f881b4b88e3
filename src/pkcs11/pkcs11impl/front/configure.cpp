// Applying the module configuration: the card manager, the application
// object and the module log receive the merged option values.
#include <strings.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "src/pkcs11/pkcs11impl/front/app.h"
#include "src/pkcs11/pkcs11impl/front/config.h"
#include "src/pkcs11/pkcs11impl/front/constants.h"
#include "logapi.h"
#include "src/pkcs11/pkcs11impl/card/scardmgr.h"

bool bDisplayZirizMsgBox = false;

const CfgPkcs11ApiConfig::NameValue CfgPkcs11ApiConfig::HotplugNameValues[] = {
    {"disable", 0}, {"none", 0},   {"disabled", 0},  {"no", 0},      {"off", 0},  {"compat", 1}, {"safe", 1},
    {"on", 1},      {"yes", 1},    {"expanding", 2}, {"optimal", 2}, {"full", 3}, {"real", 3},   {nullptr, 0}};

const CfgPkcs11ApiConfig::NameValue CfgPkcs11ApiConfig::SecureMessagingNameValues[] = {
    {"disabled", 0x200},
    {"disable", 0x200},
    {"none", 0x200},
    {"false", 0x200},
    {"no", 0x200},
    {"off", 0x200},
    {"auto", 0},
    {"true", 0x100},
    {"enable", 0x300},
    {"yes", 0},
    {"on", 0x400},
    {"autoifpresent", 0x400},
    {"ignoreerrors", 0x400},
    {"ignoresmerrors", 0x400},
    {"ifsupported", 0x300},
    {"requireifsupported", 0x300},
    {"requiredifsupported", 0x300},
    {"required", 0x400},
    {"require", 0x400},
    {"always", 0x400},
    {"requirealways", 0x400},
    {"requiredalways", 0x400},
    {"force", 0x400},
    {"failifnosm", 0x400},
    {nullptr, 0}};

int CfgPkcs11ApiConfig::parseEnumOptionValue(const NameValue* table, const char* text)
{
  if (!table || !text || !*text) return -1;
  std::string norm;
  for (const char* p = text; *p && norm.size() < 31; ++p) {
    const char c = *p;
    if (c == ' ' || c == '-' || c == '.' || c == ':' || c == '_') continue;
    norm += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  for (const NameValue* e = table; e->name; ++e)
    if (norm == e->name) return static_cast<int>(e->value);
  if (norm.empty()) return -1;
  int found = -1;
  bool any = false;
  for (const NameValue* e = table; e->name; ++e) {
    if (std::strncmp(e->name, norm.c_str(), norm.size()) != 0) continue;
    if (any && found != e->value) return -1;
    found = static_cast<int>(e->value);
    any = true;
  }
  return any ? found : -1;
}

namespace {

// An unsigned number in C notation with text after the digits ignored;
// false when no digit starts the text.
bool leadingNumber(const char* text, unsigned long& out)
{
  if (!text) return false;
  while (std::isspace(static_cast<unsigned char>(*text))) ++text;
  if (!std::isdigit(static_cast<unsigned char>(*text))) return false;
  char* end = nullptr;
  out = std::strtoul(text, &end, 0);
  return end != text;
}

bool isExactZero(const char* text)
{
  unsigned long v = 0;
  if (!leadingNumber(text, v) || v != 0) return false;
  char* end = nullptr;
  std::strtoul(text, &end, 0);
  while (end && std::isspace(static_cast<unsigned char>(*end))) ++end;
  return end && *end == '\0';
}

}  // namespace

int CfgPkcs11ApiConfig::ParseHotplugOption(const char* text, int defaultValue)
{
  if (!text) return defaultValue;
  const int named = parseEnumOptionValue(HotplugNameValues, text);
  if (named >= 0) return named;
  unsigned long v = 0;
  if (leadingNumber(text, v) && v >= 1 && v <= 3) return static_cast<int>(v);
  if (isExactZero(text)) return 0;
  return defaultValue;
}

const char* CfgPkcs11ApiConfig::GetHotplugOptionValue(int mode)
{
  for (const NameValue* e = HotplugNameValues; e->name; ++e)
    if (e->value == mode) return e->name;
  static thread_local char buf[64];
  std::snprintf(buf, sizeof buf, "<invalid: %d>", mode);
  return buf;
}

int CfgPkcs11ApiConfig::ParseSecureMessagingOption(const char* text, int defaultValue)
{
  if (!text) return defaultValue;
  bool b = false;
  if (CfgBase::ParseBoolString(text, b)) return b ? 0 : 0x200;
  const int named = parseEnumOptionValue(SecureMessagingNameValues, text);
  if (named >= 0) return named;
  unsigned long v = 0;
  if (leadingNumber(text, v) && v >= 1 && v <= 4) return static_cast<int>(v * 0x100);
  if (isExactZero(text)) return 0;
  return defaultValue;
}

const char* CfgPkcs11ApiConfig::GetSecureMessagingOptionValue(int flags)
{
  const int v = flags & 0xF00;
  for (const NameValue* e = SecureMessagingNameValues; e->name; ++e)
    if (e->value == v) return e->name;
  static thread_local char buf[64];
  std::snprintf(buf, sizeof buf, "<invalid: %d>", v);
  return buf;
}

std::string CfgPkcs11ApiConfig::ExpandLogFileName(const char* text)
{
  if (!text) return std::string();
  const bool tilde = text[0] == '~';
  if (!tilde && !std::strchr(text, '$')) return text;
  std::string rest = text;
  std::string out;
  if (tilde) {
    const char* home = secure_getenv("HOME");
    out = home && *home ? home : "~";
    rest = rest.substr(1);
    if (!rest.empty() && rest[0] == '/') {
      out += '/';
      rest = rest.substr(1);
    } else if (out != "~" && !rest.empty()) {
      out += '/';
    }
    if (rest.find('$') == std::string::npos) return out + rest;
  }
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char work[64];
  for (std::size_t i = 0; i < rest.size(); ++i) {
    const char c = rest[i];
    if (c != '$' || i + 1 >= rest.size()) {
      out += c;
      continue;
    }
    const char k = rest[i + 1];
    std::string piece;
    switch (k) {
      case 'A': piece = GetProgramBaseName(); break;
      case 'L': piece = GetBaseName(GetModuleName().c_str(), ".so"); break;
      case 'l': piece = GetBaseName(kFallbackModuleName, ".so"); break;
      case 'D':
        std::snprintf(work, sizeof work, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
        piece = work;
        break;
      case 'd':
        std::snprintf(work, sizeof work, "%04d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
        piece = work;
        break;
      case 'T':
        std::snprintf(work, sizeof work, "%02d-%02d-%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
        piece = work;
        break;
      case 't':
        std::snprintf(work, sizeof work, "%02d%02d%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
        piece = work;
        break;
      case 'P':
        std::snprintf(work, sizeof work, "%08x", static_cast<unsigned>(getpid()));
        piece = work;
        break;
      case 'p':
        std::snprintf(work, sizeof work, "%d", static_cast<int>(getpid()));
        piece = work;
        break;
      case 'V': piece = kVersionShort; break;
      case 'v': piece = kVersionLong; break;
      case 'K': piece = kBuildNumber; break;
      case 'O': piece = "Linux"; break;
      case 'o': piece = "x64"; break;
      case '$': piece = "$"; break;
      default:
        out += '$';
        continue;  // the next character stays ordinary text
    }
    out += piece;
    ++i;
  }
  return out;
}

bool CfgPkcs11ApiConfig::Configure() { return Configure(*CPkcs11App::getInstance()); }

bool CfgPkcs11ApiConfig::Configure(CPkcs11App& app)
{
  bool enableLogging = false, enableLockLogging = false, zirizMsgBox = false;
  std::string logFileName = kDefaultLogFileName;
  const char* pcsc = nullptr;
  const char* nolbex = nullptr;
  const char* subsystems = nullptr;
  const char* smKeySetFile = nullptr;
  const char* hotplug = nullptr;
  const char* allowed = nullptr;
  const char* initTokenFile = nullptr;
  const char* initProfile = nullptr;
  long generateCertLabels = 1, maxTokenCount = -1, forceRecognize = -1, pkcs15Flags = 0x200;
  bool enableSm = true, disableDh = false, disableDes = false, disableAes = false;
  std::string cloudIni = kDefaultCloudIniName;

  auto readAll = [&](const char* section, bool appSection) {
    bool b;
    long l;
    const char* s;
    if (GetOptionBoolValue("EnableLogging", b, section)) enableLogging = b;
    if (GetOptionBoolValue("EnableLockLogging", b, section)) enableLockLogging = b;
    if (GetOptionBoolValue("ZirizMsgBox", b, section)) zirizMsgBox = b;
    if (GetOptionStringValue("LogFileName", s, section) && s) logFileName = s;
    if (GetOptionStringValue("PcscLibrary", s, section)) pcsc = s;
    if (GetOptionStringValue("NolbexLibrary", s, section)) nolbex = s;
    if (GetOptionStringValue("SmKeySetFile", s, section)) smKeySetFile = s;
    if (GetOptionStringValue("EnabledReaderSubsystems", s, section)) subsystems = s;
    if (GetOptionStringValue("Hotplug", s, section)) hotplug = s;
    if (GetOptionStringValue("AllowedReaderList", s, section)) allowed = s;
    if (GetOptionStringValue("InitTokenConfigFileName", s, section)) initTokenFile = s;
    if (GetOptionStringValue("InitProfile", s, section)) initProfile = s;
    if (GetOptionIntValue("GenerateCertLabels", l, section)) generateCertLabels = l;
    if (GetOptionIntValue("PKCS15MaxTokenCount", l, section)) maxTokenCount = l;
    if (GetOptionIntValue("ForceRecognizePkcs15Cards", l, section)) forceRecognize = l;
    if (GetOptionIntValue("PKCS15Flags", l, section)) {
      if (!appSection)
        pkcs15Flags = l < 0 ? 0x200 : l;
      else if (l >= 0)
        pkcs15Flags = l;
    }
    if (!appSection && GetOptionBoolValue("EnableSecureMessaging", b, section)) enableSm = b;
    if (GetOptionBoolValue("DisableDhBasedSm", b, section)) disableDh = b;
    if (GetOptionBoolValue("DisableDesBasedSm", b, section)) disableDes = b;
    if (GetOptionBoolValue("DisableAesBasedSm", b, section)) disableAes = b;
    if (GetOptionStringValue("CloudIniName", s, section) && s) cloudIni = s;
  };
  readAll(nullptr, false);
  const std::string appSection = FindApplicationSection(false);
  if (!appSection.empty()) readAll(appSection.c_str(), true);

  SCardManager& mgr = SCardManager::GetInstance();
  mgr.SetPcscLibraryPath(pcsc);
  mgr.SetNolbexLibraryPath(nolbex);
  mgr.SetEnabledReaderSubsystems(subsystems);
  mgr.SetSmKeySetFile(smKeySetFile);
  app.SetGenerateCertLabelsBehaviour(static_cast<int>(generateCertLabels));
  app.SetInitTokenConfigFilename(initTokenFile);
  app.SetInitProfileName(initProfile);
  app.SetCloudConfigurationPath(cloudIni.c_str());

  bool logging = enableLogging;
  if (logging) {
    m_logFileName = ExpandLogFileName(logFileName.c_str());
    if (logAddFileLog(m_logFileName.c_str()) != 0) logging = false;
  }
  if (logging) {
    app.GetLogger().Enable(true);
    app.GetLock().SetLogger(enableLockLogging ? &app.GetLogger() : nullptr);
  } else {
    logDelFileLog();
    if (!enableLogging) m_logFileName.clear();
    app.GetLogger().Enable(false);
    app.GetLock().SetLogger(nullptr);
    pkcs15Flags &= ~0x3de00L;
  }

  int mode = 1;
  if (hotplug) {
    const int named = parseEnumOptionValue(HotplugNameValues, hotplug);
    if (named >= 0) {
      mode = named;
    } else {
      unsigned long v = 0;
      if (leadingNumber(hotplug, v) && v >= 1 && v <= 3)
        mode = static_cast<int>(v);
      else if (isExactZero(hotplug))
        mode = 0;
    }
  }
  long count = maxTokenCount < 0 ? 3 : maxTokenCount;
  if (count > 10 && mode != 2 && mode != 3) count = 10;
  if (!app.SetHotplugType(mode)) app.SetHotplugType(1);
  app.SetVirtualSlotPerPhysicalCount(static_cast<int>(count));

  bDisplayZirizMsgBox = zirizMsgBox;
  if (forceRecognize >= 0) pkcs15Flags = forceRecognize ? (pkcs15Flags | 0x8) : (pkcs15Flags & ~0x8L);
  mgr.SetAllPkcs15ConfigFlags(static_cast<unsigned>(pkcs15Flags));
  mgr.SetSmConfigFlags(enableSm ? 0 : 0x200, 0xF00);
  mgr.SetSmConfigFlags(disableDh ? 0x2000000 : 0, 0x2000000);
  mgr.SetSmConfigFlags(disableDes ? 0x4000000 : 0, 0x4000000);
  mgr.SetSmConfigFlags(disableAes ? 0x8000000 : 0, 0x8000000);

  mgr.ClearAllowedReaderList();
  TextStringList& list = mgr.GetAllowedReaderList();
  if (allowed) {
    const char* p = allowed;
    while (*p) {
      const char* bar = std::strchr(p, '|');
      const std::size_t n = bar ? static_cast<std::size_t>(bar - p) : std::strlen(p);
      if (n) list.AddTail(p, static_cast<int>(n));
      if (!bar) break;
      p = bar + 1;
    }
  }

  mgr.CleanReaderOptions();
  // The walk starts at the head for a null position, so it ends as soon as
  // the position runs out.
  __ListPosition* pos = nullptr;
  for (bool first = true; first || pos; first = false) {
    CfgSection* section = GetNextSubsection("Readers", pos, true);
    if (!section) break;
    const char* full = section->GetName();
    const char* pattern = full + std::strlen("Readers\\");
    if (mgr.FindReaderOptions(pattern)) continue;
    bool ignoreCase = false;
    GetOptionBoolValue("IgnoreCase", ignoreCase, full);
    SCReaderConfig* rec = mgr.AddReaderOptions(pattern, ignoreCase);
    if (!rec) continue;
    const std::string appReaders = appSection.empty() ? std::string() : appSection + "\\Readers\\" + pattern;
    auto readBool = [&](const char* name, bool& out) {
      bool found = GetOptionBoolValue(name, out, full);
      if (!appReaders.empty()) found = GetOptionBoolValue(name, out, appReaders.c_str()) || found;
      return found;
    };
    auto readInt = [&](const char* name, long& out) {
      bool found = GetOptionIntValue(name, out, full);
      if (!appReaders.empty()) found = GetOptionIntValue(name, out, appReaders.c_str()) || found;
      return found;
    };
    bool b = false;
    long l = 0;
    if (readBool("Disabled", b)) rec->flags2 = b ? (rec->flags2 | 0x1u) : (rec->flags2 & ~0x1u);
    bool dp = false, fe = false;
    const bool hasDp = readBool("DisablePinpad", dp);
    const bool hasFe = readBool("ForceEnablePinpad", fe);
    if (hasDp && dp)
      rec->flags = (rec->flags & ~0x3u) | 1u;
    else if (hasFe && fe)
      rec->flags = (rec->flags & ~0x3u) | 2u;
    if (readInt("DefaultProtocols", l)) rec->flags = (rec->flags & ~0xF0u) | ((static_cast<unsigned>(l) & 0xFu) << 4);
    if (readInt("DisableProtocols", l)) rec->flags = (rec->flags & ~0xF00u) | ((static_cast<unsigned>(l) & 0xFu) << 8);
    const struct {
      const char* name;
      std::uint32_t bit;
    } bits[] = {{"ForceDefaultProtocols", 0x8},     {"ReconnectOnProtoFail", 0x1000}, {"ReconnectOnShareFail", 0x2000},
                {"ResetOnProtoFail", 0x4000},       {"ResetOnShareFail", 0x8000},     {"FallbackToDefaultProtocol", 0x10000}};
    for (const auto& e : bits)
      if (readBool(e.name, b)) rec->flags = b ? (rec->flags | e.bit) : (rec->flags & ~e.bit);
    if (readInt("MaxSendBytes", l)) {
      if (l >= 1 && l <= 254) rec->maxT0Send = rec->maxT1Send = static_cast<std::uint16_t>(l);
      else if (l >= 255 && l <= 65534) rec->maxT1Send = static_cast<std::uint16_t>(l);
    }
    if (readInt("MaxT0SendBytes", l) && l >= 1 && l <= 254) rec->maxT0Send = static_cast<std::uint16_t>(l);
    if (readInt("MaxT1SendBytes", l) && l >= 1 && l <= 65534) rec->maxT1Send = static_cast<std::uint16_t>(l);
    if (readInt("MaxRecvBytes", l)) {
      if (l >= 1 && l <= 255) rec->maxT0Recv = rec->maxT1Recv = static_cast<std::uint16_t>(l);
      else if (l >= 256 && l <= 65535) rec->maxT1Recv = static_cast<std::uint16_t>(l);
    }
    if (readInt("MaxT0RecvBytes", l) && l >= 1 && l <= 255) rec->maxT0Recv = static_cast<std::uint16_t>(l);
    if (readInt("MaxT1RecvBytes", l) && l >= 1 && l <= 65535) rec->maxT1Recv = static_cast<std::uint16_t>(l);
    if (readInt("APDUWaitTime", l) && l >= 0) rec->apduWaitTime = static_cast<std::uint32_t>(l);
  }
  return true;
}

void CfgPkcs11ApiConfig::Unconfigure() { Unconfigure(*CPkcs11App::getInstance()); }

void CfgPkcs11ApiConfig::Unconfigure(CPkcs11App& app)
{
  SCardManager& mgr = SCardManager::GetInstance();
  mgr.SetPcscLibraryPath(nullptr);
  mgr.SetNolbexLibraryPath(nullptr);
  mgr.SetEnabledReaderSubsystems(nullptr);
  mgr.SetSmKeySetFile(nullptr);
  app.SetGenerateCertLabelsBehaviour(1);
  app.SetInitTokenConfigFilename(nullptr);
  app.SetInitProfileName(nullptr);
  logDelFileLog();
  m_logFileName.clear();
  app.GetLogger().Enable(false);
  app.GetLock().SetLogger(nullptr);
  bDisplayZirizMsgBox = false;
  mgr.SetAllPkcs15ConfigFlags(0);
  mgr.ClearAllowedReaderList();
  mgr.CleanReaderOptions();
}
