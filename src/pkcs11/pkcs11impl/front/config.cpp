#include "src/pkcs11/pkcs11impl/front/config.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/auxv.h>
#include <unistd.h>
#include <vector>

#include "libut/SystemRoot.h"
#include "src/pkcs11/pkcs11impl/front/scutils.h"

namespace {

constexpr std::uint32_t kAdminOnly = CfgParamAndValue::AdminOnly;
constexpr std::uint32_t kReadOnce = CfgParamAndValue::ReadOnce;
constexpr std::uint64_t kFileParseFlags = CfgFile::RemoveOptionSpaces | CfgFile::LevelsInOptionNames;
constexpr std::size_t kMaxCmdline = 10240;
constexpr std::size_t kMaxPsOutput = 64 * 1024;

bool startsWithNoCase(const std::string& text, const char* prefix)
{
  return strncasecmp(text.c_str(), prefix, std::strlen(prefix)) == 0;
}

// The Polish and English lists of allowed profile names: 'a', 'b' lub 'c'.
void profileLists(std::string& pl, std::string& en)
{
  std::size_t n = 0;
  while (CfgPkcs11ApiConfig::AllowedInitProfileNames[n]) ++n;
  for (std::size_t i = 0; i < n; ++i) {
    const std::string quoted = std::string("'") + CfgPkcs11ApiConfig::AllowedInitProfileNames[i] + "'";
    const char* plSep = i == 0 ? "" : i + 1 == n ? " lub " : ", ";
    const char* enSep = i == 0 ? "" : i + 1 == n ? " or " : ", ";
    pl += plSep + quoted;
    en += enSep + quoted;
  }
}

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...)
{
  va_list args;
  va_start(args, fmt);
  std::string out;
  CfgBase::AssignFmtArgPtr(out, fmt, args);
  va_end(args);
  return out;
}

}  // namespace

const CfgPkcs11ApiConfig::OptionInfo CfgPkcs11ApiConfig::kOptions[] = {
    {"LogFileName", CfgString, 0, "~/$L-$v-$A-$d-$t.log"},
    {"EnableLogging", CfgBoolean, 0, "false"},
    {"EnableLockLogging", CfgBoolean, 0, "false"},
    {"ZirizMsgBox", CfgBoolean, 0, "false"},
    {"DisableLocking", CfgBoolean, 0, "false"},
    {"PKCS15Flags", CfgInteger, 0, "0x200"},
    {"Hotplug", CfgString, 0, "compat"},
    {"GenerateCertLabels", CfgInteger, 0, "1"},
    {"SigGFlags", CfgInteger, 0, "0"},
    {"PKCS15MaxTokenCount", CfgInteger, 0, "3"},
    {"EnabledReaderSubsystems", CfgString, 0, nullptr},
    {"PcscLibrary", CfgString, 0, nullptr},
    {"NolbexLibrary", CfgString, 0, nullptr},
    {"AllowedReaderList", CfgString, 0, nullptr},
    {"HideUnsupportedSlots", CfgBoolean, 0, "false"},
    {"CloudIniName", CfgString, 0, "novariCloud.ini"},
    {"InitTokenConfigFileName", CfgString, kAdminOnly | kReadOnce, nullptr},
    {"InitProfile", CfgString, kAdminOnly | kReadOnce, nullptr},
    {"ForceRecognizePkcs15Cards", CfgInteger, kAdminOnly, nullptr},
    {"EnableSecureMessaging", CfgString, 0, "true"},
    {"DisableDhBasedSm", CfgBoolean, 0, "false"},
    {"DisableDesBasedSm", CfgBoolean, 0, "false"},
    {"DisableAesBasedSm", CfgBoolean, 0, "false"},
    {"SmKeySetFile", CfgString, 0, nullptr},
};
const std::size_t CfgPkcs11ApiConfig::kOptionCount = sizeof(kOptions) / sizeof(kOptions[0]);

const char* const CfgPkcs11ApiConfig::AllowedInitProfileNames[] = {
    "standard",        "normal",          "3tokens",           "dalvon",
    "qualified",       "3tokens-dalvon",  "3tokens-qualified", "3tokens-3sopins",
    "3sopins",         "3tokens-3sopins-qualified", "3sopins-dalvon", nullptr};
const char* const CfgPkcs11ApiConfig::AllowedInitProfileNamesExtra[] = {"<default>", "default", "custom", nullptr};
const char* const CfgPkcs11ApiConfig::kDefaultLogFileName = "~/$L-$v-$A-$d-$t.log";
const char* const CfgPkcs11ApiConfig::kDefaultCloudIniName = "novariCloud.ini";
const char* const CfgPkcs11ApiConfig::kFallbackModuleName = "libnovarip11.so";

const CfgPkcs11ApiConfig::OptionInfo* CfgPkcs11ApiConfig::FindOptionInfo(const char* name)
{
  if (!name) return nullptr;
  for (const OptionInfo& o : kOptions)
    if (strcasecmp(o.name, name) == 0) return &o;
  return nullptr;
}

CfgPkcs11ApiConfig::~CfgPkcs11ApiConfig()
{
  FreeMainFileCfg();
  m_logFileName.clear();
}

bool CfgPkcs11ApiConfig::IsSecureExecution() const
{
  return getauxval(AT_SECURE) != 0 || getuid() != geteuid() || getgid() != getegid();
}

// ---- registration and files -------------------------------------------------

bool CfgPkcs11ApiConfig::InitializeOptions()
{
  if (!SetApplicationParams("pkcs11", "KARVEN")) return false;
  for (const OptionInfo& o : kOptions) {
    CfgParamAndValue* option = AddOption(o.name, nullptr, o.type, true);
    if (!option) return false;
    if (o.flags) option->SetFlag(true, o.flags);
  }
  CfgSection* readers = AddSection("Readers");
  CfgSection* apps = AddSection("Apps");
  if (!readers || !apps) return false;
  readers->SetSectionFlag(true, 0x37);
  apps->SetSectionFlag(true, 0x17);
  if (!ProcessMainFileCfg()) return CreateStandardConfig();
  return true;
}

bool CfgPkcs11ApiConfig::ReadConfig() { return CfgManager::ReadConfig(); }

void CfgPkcs11ApiConfig::GetMainFileCfgInitProfileSearchFileList(TextStringList& out)
{
  // Under a test tree's own system folder (libut/SystemRoot.h); "/etc/KARVEN"
  // as written in a product build.
  const std::string base = suiteSystemPath("/etc/KARVEN/") + GetModuleBaseName();
  out.AddTail((base + ".conf").c_str());
  out.AddTail((base + ".ini").c_str());
}

bool CfgPkcs11ApiConfig::FindConfigFileBasedOnModule(std::string& path)
{
  TextStringList candidates;
  GetMainFileCfgInitProfileSearchFileList(candidates);
  for (__ListPosition* p = candidates.GetHeadPosition(); p;) {
    const char* candidate = candidates.GetNext(p);
    // Non-blocking, so that a FIFO in its place cannot stall the module.
    const int fd = open(candidate, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) continue;
    close(fd);
    path = candidate;
    return true;
  }
  return false;
}

bool CfgPkcs11ApiConfig::ProcessMainFileCfg()
{
  FreeMainFileCfg();
  std::string path;
  if (!FindConfigFileBasedOnModule(path)) return false;
  m_mainFile = new (std::nothrow) CfgIniFile(false);
  if (!m_mainFile) return false;
  m_ownsMainFile = true;
  m_mainFile->SetSourceFlag(true, CfgBase::AdminSource);
  m_mainFile->SetTranslator(GetTranslator());
  if (!m_mainFile->InitializeConfig(path.c_str()) || !m_mainFile->ParseFile()) return false;
  if (!ProcessMainFileOptions()) return false;
  try {
    AddHead(m_mainFile);
  } catch (...) {
    return false;
  }
  m_ownsMainFile = false;
  return true;
}

bool CfgPkcs11ApiConfig::IsUserPath(const std::string& path)
{
  if (!path.empty() && path[0] == '~') return true;
  std::string home;
  // Without a known home directory every path counts as the user's.
  if (!GetUserProfilePath(home)) return true;
  return IsUnderHome(path);
}

bool CfgPkcs11ApiConfig::IsUnderHome(const std::string& path)
{
  std::string home;
  if (!GetUserProfilePath(home)) return false;
  while (home.size() > 1 && home.back() == '/') home.pop_back();
  if (home == "/") return !path.empty() && path[0] == '/';
  return path == home || path.compare(0, home.size() + 1, home + "/") == 0;
}

bool CfgPkcs11ApiConfig::ProcessMainFileOptions()
{
  if (!m_mainFile) return false;
  const CfgSection* top = m_mainFile->GetSections().FindSection("", true);
  if (!top || top->GetCount() == 0) return CreateStandardConfig();

  struct Entry {
    std::string text;
    std::string key;
    bool hasKey;
  };
  std::vector<Entry> entries;
  for (__ListPosition* p = top->GetHeadPosition(); p;) {
    const CfgParamAndValue* option = CfgParamAndValueList::GetNext(p);
    std::string base, key;
    if (!top->SplitHashOption(option->GetName(), base, key) || strcasecmp(base.c_str(), "AddConfig") != 0) continue;
    const char* text = nullptr;
    if (option->GetStringValue(text)) entries.push_back({text, key, true});
  }
  if (entries.empty()) {
    if (const CfgParamAndValue* plain = top->FindOption("AddConfig", true)) {
      const char* text = nullptr;
      if (plain->GetStringValue(text)) entries.push_back({text, std::string(), false});
    }
  }

  const bool secure = IsSecureExecution();
  for (const Entry& e : entries) {
    std::string rest = e.text;
    int kind;
    if (startsWithNoCase(rest, "reg:")) {
      kind = KindRegistry;
      rest.erase(0, 4);
    } else if (startsWithNoCase(rest, "ini:")) {
      kind = KindIniFile;
      rest.erase(0, 4);
    } else if (startsWithNoCase(rest, "file:")) {
      kind = KindFile;
      rest.erase(0, 5);
    } else {
      // Registry root keys name nothing on this platform.
      kind = KindIniFile;
    }
    bool admin;
    if (kind == KindRegistry) {
      admin = !(startsWithNoCase(rest, "HKCU") || startsWithNoCase(rest, "HKEY_CURRENT_USER") ||
                !startsWithNoCase(rest, "HK"));
    } else {
      const bool user = IsUserPath(rest);
      // In a secure-execution process no file of the user's is read, whatever
      // the main file says of it.
      if (secure && (rest.compare(0, 1, "~") == 0 || IsUnderHome(rest))) continue;
      admin = !user;
    }
    bool isAdmin = admin;
    if (GetHashOptionBoolValue(top, "ConfigIsAdmin", e.hasKey ? e.key.c_str() : nullptr, isAdmin)) admin = isAdmin;
    CfgBase* source = AddNewTail(kind, rest.c_str());
    if (!source) {
      AppendFmtError("Warning: Cannot use configuration source '%s'", e.text.c_str());
      continue;
    }
    source->SetSourceFlag(admin, CfgBase::AdminSource);
    if (kind == KindIniFile) static_cast<CfgFile*>(source)->SetParseFlag(true, kFileParseFlags);
  }

  bool readStandard = entries.empty();
  GetHashOptionBoolValue(top, "ReadStandardCfg", nullptr, readStandard);
  if (readStandard) return CreateStandardConfig();
  return true;
}

CfgBase* CfgPkcs11ApiConfig::addIni(const std::string& path, bool admin, std::uint64_t parseFlags)
{
  CfgBase* source = AddNewTail(KindIniFile, path.c_str());
  if (!source) return nullptr;
  static_cast<CfgFile*>(source)->SetParseFlag(true, parseFlags);
  source->SetSourceFlag(admin, CfgBase::AdminSource);
  return source;
}

CfgBase* CfgPkcs11ApiConfig::AddExtraConfig(const char* vendor, const char* name, bool admin)
{
  std::string path;
  if (admin) {
    path = suiteSystemPath("/etc/");
  } else {
    std::string home;
    // No user file without a home directory ("~" would name the root), and
    // none in a secure-execution process.
    if (IsSecureExecution() || !GetUserProfilePath(home)) return nullptr;
    path = "~/.";
  }
  if (vendor && *vendor) path += std::string(vendor) + "/";
  path += std::string(name ? name : "") + ".conf";
  return addIni(path, admin, kFileParseFlags);
}

CfgBase* CfgPkcs11ApiConfig::AddIniFileConfig(const char* path, bool admin)
{
  if (!path) return nullptr;
  if (!admin && IsSecureExecution()) return nullptr;
  return addIni(path, admin, kFileParseFlags);
}

bool CfgPkcs11ApiConfig::CreateStandardConfig()
{
  if (!AddExtraConfig("KARVEN", "pkcs11", true)) return false;
  std::string home;
  if (!IsSecureExecution() && GetUserProfilePath(home) && !AddExtraConfig("KARVEN", "pkcs11", false)) return false;
  return true;
}

int CfgPkcs11ApiConfig::GetConfigType(const CfgBase* source)
{
  if (!source) return 0;
  if (dynamic_cast<const CfgRegistry*>(source)) return 3;
  if (dynamic_cast<const CfgIniFile*>(source)) return 4;
  if (dynamic_cast<const CfgFile*>(source)) return 1;
  return 0;
}

const char* CfgPkcs11ApiConfig::GetMainFileCfgInitProfileName() const
{
  if (!m_mainFile) return nullptr;
  const CfgSection* top = m_mainFile->GetSections().FindSection("", true);
  const CfgParamAndValue* option = top ? top->FindOption("InitProfile", true) : nullptr;
  const char* text = nullptr;
  return option && option->GetStringValue(text) ? text : nullptr;
}

void CfgPkcs11ApiConfig::FreeMainFileCfg()
{
  if (m_ownsMainFile) delete m_mainFile;
  m_mainFile = nullptr;
  m_ownsMainFile = false;
}

bool CfgPkcs11ApiConfig::GetHashOptionBoolValue(const CfgSection* section, const char* name, const char* key,
                                                bool& out)
{
  if (!section || !name) return false;
  const CfgParamAndValue* option = key ? section->FindHashOption(name, key, true) : section->FindOption(name, true);
  if (!option || !option->GetFlag(CfgParamAndValue::HasValue)) return false;
  switch (option->GetType()) {
  case CfgString: {
    const char* text = nullptr;
    bool value = false;
    if (!option->GetStringValue(text) || !CfgBase::ParseBoolString(text, value)) return false;
    out = value;
    return true;
  }
  case CfgInteger:
  case CfgBoolean: {
    long value = 0;
    if (!option->GetLongValue(value)) return false;
    out = value != 0;
    return true;
  }
  case CfgBinary: {
    const unsigned char* data = nullptr;
    unsigned length = 0;
    if (!option->GetBinaryValue(data, length)) return false;
    out = CfgBase::HasNonzeroElements(data, length);
    return true;
  }
  }
  return false;
}

// ---- module and program names -----------------------------------------------

std::string CfgPkcs11ApiConfig::GetModuleName()
{
  Dl_info info;
  // Any function of this library lies in the module's own file.
  if (dladdr(reinterpret_cast<void*>(&CfgPkcs11ApiConfig::GetModuleName), &info) && info.dli_fname &&
      *info.dli_fname)
    return info.dli_fname;
  return kFallbackModuleName;
}

std::string CfgPkcs11ApiConfig::GetModuleBaseName() { return GetBaseName(GetModuleName().c_str(), ""); }

std::string CfgPkcs11ApiConfig::GetBaseName(const char* path, const char* suffix)
{
  if (!path) return std::string();
  const char* slash = std::strrchr(path, '/');
  std::string name = slash ? slash + 1 : path;
  if (!suffix) return name;
  if (!*suffix) return name.substr(0, name.find('.'));
  const std::size_t n = std::strlen(suffix);
  if (name.size() > n && name.compare(name.size() - n, n, suffix) == 0) return name.substr(0, name.size() - n);
  return name;
}

std::string CfgPkcs11ApiConfig::GetDirName(const char* path)
{
  if (!path) return std::string();
  const char* slash = std::strrchr(path, '/');
  return slash ? std::string(path, slash) : std::string();
}

pid_t CfgPkcs11ApiConfig::GetPid() { return getpid(); }

std::string CfgPkcs11ApiConfig::GetProgramName()
{
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%u/cmdline", static_cast<unsigned>(GetPid()));
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    std::string data(kMaxCmdline, '\0');
    std::size_t got = 0;
    while (got < kMaxCmdline) {
      const ssize_t n = read(fd, &data[got], kMaxCmdline - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    close(fd);
    data.resize(got);
    return data.substr(0, data.find('\0'));
  }

  // Without /proc: the COMMAND column of ps. Never in a secure-execution
  // process, and never with the caller's search path.
  if (getauxval(AT_SECURE) != 0 || getuid() != geteuid() || getgid() != getegid()) return std::string();
  char command[128];
  std::snprintf(command, sizeof command, "COLUMNS=1000 PATH=/usr/bin:/bin ps -f -p %ld 2>/dev/null",
                static_cast<long>(GetPid()));
  FILE* pipe = popen(command, "r");
  if (!pipe) return std::string();
  std::string out;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0 && out.size() < kMaxPsOutput) out.append(buffer, n);
  pclose(pipe);
  const std::size_t eol = out.find('\n');
  if (eol == std::string::npos) return std::string();
  const std::string header = out.substr(0, eol);
  std::size_t column = std::string::npos;
  for (std::size_t i = 0; i < header.size();) {
    while (i < header.size() && (header[i] == ' ' || header[i] == '\t')) ++i;
    const std::size_t start = i;
    while (i < header.size() && header[i] != ' ' && header[i] != '\t') ++i;
    const std::string word = header.substr(start, i - start);
    if (word == "COMMAND" || word == "CMD") {
      column = start;
      break;
    }
  }
  if (column == std::string::npos) return std::string();
  std::string line = out.substr(eol + 1);
  line = line.substr(0, line.find('\n'));
  if (line.size() <= column) return std::string();
  line = line.substr(column);
  return line.substr(0, line.find(' '));
}

std::string CfgPkcs11ApiConfig::GetProgramBaseName() { return GetBaseName(GetProgramName().c_str(), nullptr); }

int CfgPkcs11ApiConfig::MatchStringToWildcard(const char* text, const char* pattern, bool ignoreCase)
{
  return SCUtils::MatchWildcard(text, pattern, ignoreCase);
}

std::string CfgPkcs11ApiConfig::FindApplicationSection(bool ignoreCase) const
{
  return FindApplicationSectionFor(GetProgramName(), ignoreCase);
}

std::string CfgPkcs11ApiConfig::FindApplicationSectionFor(const std::string& program, bool ignoreCase) const
{
  const bool hasSlash = program.find('/') != std::string::npos;
  std::string best;
  int bestScore = 0;
  for (__ListPosition* p = nullptr;;) {
    const CfgSection* section = GetNextSubsection("Apps", p, false);
    if (!section) break;
    std::string pattern = section->GetBaseName();
    if (hasSlash && pattern.find('/') == std::string::npos) pattern = "*/" + pattern;
    const int score = SCUtils::MatchWildcard(program.c_str(), pattern.c_str(), ignoreCase);
    if (score > bestScore) {
      bestScore = score;
      best = section->GetName();
    }
    if (!p) break;
  }
  return best;
}

bool CfgPkcs11ApiConfig::CheckInitProfileWasConfigured(std::string& message, std::string* englishMessage)
{
  std::string pl, en;
  profileLists(pl, en);
  const char* name = "InitProfile";
  const CfgParamAndValue* option = FindOption(name, nullptr);
  const char* value = nullptr;
  if (option && option->GetStringValue(value)) {
    for (const char* const* list : {AllowedInitProfileNames, AllowedInitProfileNamesExtra})
      for (const char* const* n = list; *n; ++n)
        if (strcasecmp(*n, value) == 0) return true;
    const CfgBase* origin = option->GetConfig();
    if (origin && HasSource(origin)) {
      const char* file = origin->GetConfigString();
      message = format("Opcja '%s' określająca sposób inicjowania kart ma niepoprawną/nieobsługiwaną wartość '%s' w "
                       "pliku konfiguracyjnym\n%s.\n\nProszę zdefiniować w tym pliku wskazaną opcję ustawiając jej "
                       "wartość na %s.",
                       name, value, file, pl.c_str());
      if (englishMessage)
        *englishMessage = format("Option '%s' defining card initialization profile has unsupported value '%s' in "
                                 "configuration file\n%s.\n\nValid option values are %s.",
                                 name, value, file, en.c_str());
    } else {
      message = format("Opcja '%s' określająca sposób inicjowania kart ma niepoprawną/nieobsługiwaną wartość "
                       "'%s'.\n\nProszę zdefiniować wskazaną opcję ustawiając jej wartość na %s.",
                       name, value, pl.c_str());
      if (englishMessage)
        *englishMessage = format("Option '%s' defining card initialization profile has unsupported value "
                                 "'%s'.\n\nValid option values are %s.",
                                 name, value, en.c_str());
    }
    return false;
  }
  if (GetCount() == 1) {
    const char* file = GetAt(GetHeadPosition())->GetConfigString();
    message = format("Brak opcji '%s' określającej sposób inicjowania kart w pliku konfiguracyjnym\n%s.\n\nProszę "
                     "zdefiniować w tym pliku wskazaną opcję ustawiając jej wartość na %s.",
                     name, file, pl.c_str());
    if (englishMessage)
      *englishMessage = format("No option '%s' defining card initialization profile was found in configuration "
                               "file\n%s.\n\nValid option values are %s.",
                               name, file, en.c_str());
    return false;
  }
  std::string lines;
  for (__ListPosition* p = GetHeadPosition(); p;) lines += format(" - '%s'\n", GetNext(p)->GetConfigString());
  message = format("Brak opcji '%s' określającej sposób inicjowania kart.\n\nProszę zdefiniować wskazaną opcję "
                   "ustawiając jej wartość na %s w jednym z poniższych plików konfiguracyjnych:\n",
                   name, pl.c_str()) +
            lines;
  if (englishMessage)
    *englishMessage =
        format("No option '%s' defining card initialization profile was found in any of configuration files:\n",
               name) +
        lines + format("Valid option values are %s.", en.c_str());
  return false;
}
