// The shared library's load-time initialisation and its entry point when
// started as a program.
#include "src/pkcs11/pkcs11impl/front/main.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <mutex>
#include <string>

#include "src/pkcs11/pkcs11impl/front/app.h"
#include "src/pkcs11/pkcs11impl/front/constants.h"

namespace {

CfgPkcs11ApiConfig* g_config = nullptr;
std::once_flag g_initOnce;
bool g_verbose = false;

const char* const kNoWords[] = {"0", "n", "no", "off", "f", "false"};

// Set and not one of the "no" words (ignoring case).
bool envTruth(const char* value)
{
  if (!value) return false;
  for (const char* w : kNoWords)
    if (strcasecmp(value, w) == 0) return false;
  return true;
}

const char* env(const char* name) { return secure_getenv(name); }

void verbose(const char* text)
{
  if (g_verbose) std::fputs(text, stderr);
}

const char* tf(bool b) { return b ? "true" : "false"; }

// The program path of the calling process: the first word of its command
// line only, since the arguments may hold PINs.
std::string programPath()
{
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%u/cmdline", static_cast<unsigned>(getpid()));
  std::string out;
  if (FILE* f = std::fopen(path, "rb")) {
    char buf[10240];
    const std::size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = '\0';
    out = buf;
  }
  return out;
}

void runGlobalInit()
{
  initialized = 1;
  CfgPkcs11ApiConfig& config = GetModuleConfig();
  CPkcs11App* app = CPkcs11App::getInstance();
  verbose("KARVEN PKCS#11 starting\n");
  verbose("KARVEN PKCS#11 init options\n");
  config.InitializeOptions();
  verbose("KARVEN PKCS#11 read config\n");
  const bool read = config.ReadConfig();
  if (g_verbose) std::fprintf(stderr, "KARVEN PKCS#11 config has been read: %s\n", tf(read));

  const char* eLogFile = env("KARVEN_PKCS11_LOG_FILE_NAME");
  const char* eLogging = env("KARVEN_PKCS11_ENABLE_LOGGING");
  const char* eLockLogging = env("KARVEN_PKCS11_ENABLE_LOCK_LOGGING");
  const char* eFlags = env("KARVEN_PKCS11_PKCS15_FLAGS");
  const char* eMaxTokens = env("KARVEN_PKCS11_PKCS15_MAX_TOKEN_COUNT");
  const char* ePcsc = env("KARVEN_PKCS11_PCSC_LIBRARY");
  const char* eProfile = env("KARVEN_PKCS11_INIT_PROFILE");
  const char* eHotplug = env("KARVEN_PKCS11_HOTPLUG");
  const char* eSm = env("KARVEN_PKCS11_ENABLE_SECURE_MESSAGING");
  const bool hotplugValid = eHotplug && CfgPkcs11ApiConfig::ParseHotplugOption(eHotplug, -1) != -1;
  const bool smValid = eSm && CfgPkcs11ApiConfig::ParseSecureMessagingOption(eSm, -1) != -1;
  if (eLogFile) config.SetOptionStringValue("LogFileName", eLogFile);
  if (eLogging) config.SetOptionBoolValue("EnableLogging", envTruth(eLogging));
  if (eLockLogging) config.SetOptionBoolValue("EnableLockLogging", envTruth(eLockLogging));
  if (eFlags) config.SetOptionIntValue("PKCS15Flags", std::strtol(eFlags, nullptr, 0));
  if (eMaxTokens) {
    long n = std::strtol(eMaxTokens, nullptr, 0);
    config.SetOptionIntValue("PKCS15MaxTokenCount", n == 0 ? 3 : n);
  }
  if (ePcsc) config.SetOptionStringValue("PcscLibrary", ePcsc);
  if (eProfile) config.SetOptionStringValue("InitProfile", eProfile);
  if (hotplugValid) config.SetOptionStringValue("Hotplug", eHotplug);
  if (smValid) config.SetOptionStringValue("EnableSecureMessaging", eSm);

  verbose("KARVEN PKCS#11 configuring\n");
  config.Configure(*app);

  bool enableLogging = false, enableLockLogging = false, hide = false;
  bool noDh = false, noDes = false, noAes = false;
  long flags = 0, maxTokens = 3;
  const char* logFile = nullptr;
  const char* hotplug = nullptr;
  const char* pcsc = nullptr;
  const char* profile = nullptr;
  const char* sm = nullptr;
  config.GetOptionBoolValue("EnableLogging", enableLogging);
  config.GetOptionBoolValue("EnableLockLogging", enableLockLogging);
  config.GetOptionStringValue("LogFileName", logFile);
  config.GetOptionStringValue("Hotplug", hotplug);
  config.GetOptionIntValue("PKCS15Flags", flags);
  config.GetOptionIntValue("PKCS15MaxTokenCount", maxTokens);
  config.GetOptionStringValue("PcscLibrary", pcsc);
  config.GetOptionStringValue("InitProfile", profile);
  config.GetOptionStringValue("EnableSecureMessaging", sm);
  config.GetOptionBoolValue("DisableDhBasedSm", noDh);
  config.GetOptionBoolValue("DisableDesBasedSm", noDes);
  config.GetOptionBoolValue("DisableAesBasedSm", noAes);
  config.GetOptionBoolValue("HideUnsupportedSlots", hide);
  app->m_bHideUnsupportedSlots = hide;
  const char* hotplugText = hotplug ? CfgPkcs11ApiConfig::GetHotplugOptionValue(
                                          CfgPkcs11ApiConfig::ParseHotplugOption(hotplug, 0))
                                    : nullptr;
  const char* smText =
      sm ? CfgPkcs11ApiConfig::GetSecureMessagingOptionValue(CfgPkcs11ApiConfig::ParseSecureMessagingOption(sm, 0))
         : nullptr;

  const std::string program = programPath();
  if (!app->GetLogger().IsEnabled() && !g_verbose) return;
  if (g_verbose) std::fprintf(stderr, "%s\nLoading app: '%s'\n", library_version, program.c_str());
  app->GetLogger().LogEntry("INITIALIZING", StateStarting, CKR_OK,
                            "\n\n\n----- MARKER -----\n%s'\nLoading app: '%s'\n\n\n", library_version, program.c_str());
  for (__ListPosition* p = config.GetHeadPosition(); p;) {
    CfgBase* source = TypedPointerList<CfgBase>::GetNext(p);
    const bool admin = source->GetSourceFlag(CfgBase::AdminSource);
    const bool registry = dynamic_cast<CfgRegistry*>(source) != nullptr;
    dumpInitInfoEntry(StateStarting, "Reading options from %s%s: %s", admin ? "admin " : " user ",
                      registry ? "registry" : "config file", source->GetConfigString());
    if (!source->GetErrorList().empty())
      dumpInitInfoEntry(StateComplete, "Read config warnings/errors: %s", source->GetErrorList().c_str());
  }
  if (*config.GetLastErrorDescription())
    dumpInitInfoEntry(StateComplete, "Configuration warnings/errors: %s", config.GetLastErrorDescription());
  auto shown = [](const char* v) { return v ? v : "<not defined>"; };
  dumpInitInfoEntry(StateStarting,
                    "\n  Logging:\n    env(KARVEN_PKCS11_ENABLE_LOGGING)=%s\n    env(KARVEN_PKCS11_LOG_FILE_NAME)=%s\n"
                    "    env(KARVEN_PKCS11_ENABLE_LOCK_LOGGING)=%s\n  PC/SC Library:\n"
                    "    env(KARVEN_PKCS11_PCSC_LIBRARY)=%s\n  PKCS15:\n    env(KARVEN_PKCS11_HOTPLUG)=%s%s\n"
                    "    env(KARVEN_PKCS11_PKCS15_FLAGS)=%s (0x%04lx)\n    env(KARVEN_PKCS11_PKCS15_MAX_TOKEN_COUNT)=%s\n"
                    "  Settings:\n    env(KARVEN_PKCS11_INIT_PROFILE)=%s\n"
                    "    env(KARVEN_PKCS11_ENABLE_SECURE_MESSAGING)=%s\n",
                    shown(eLogging), shown(eLogFile), shown(eLockLogging), shown(ePcsc), shown(eHotplug),
                    eHotplug && !hotplugValid ? ", ignored invalid" : "", shown(eFlags), flags, shown(eMaxTokens),
                    shown(eProfile), shown(eSm));
  const bool anyOff = noDh || noDes || noAes;
  dumpInitInfoEntry(StateStarting,
                    "\n  Logging %s, file name: %s\n  Expanded log file name: '%s'\n  Lock logging: %s\n"
                    "  PC/SC library: %s\n  Hotplug: %s\n  PKCS15: Flags=0x%04lx, maxTokenCount=%lu\n"
                    "  InitProfile: '%s'\n  SecureMessaging: '%s'%s%s%s%s",
                    enableLogging ? "enabled" : "disabled", logFile ? logFile : CfgPkcs11ApiConfig::kDefaultLogFileName,
                    CfgPkcs11ApiConfig::ExpandLogFileName(logFile ? logFile : CfgPkcs11ApiConfig::kDefaultLogFileName)
                        .c_str(),
                    enableLockLogging ? "enabled" : "disabled", pcsc ? pcsc : "<default>",
                    hotplugText ? hotplugText : "<default compat mode>", flags,
                    static_cast<unsigned long>(maxTokens), profile ? profile : "<default>", smText ? smText : "<default>",
                    anyOff ? ", disable:" : "", noDh ? " DH-based" : "", noDes ? " DES-based" : "",
                    noAes ? " AES-based" : "");
}

struct LoadTimeInit {
  LoadTimeInit() { Pkcs11InitializeGlobalData(); }
};

}  // namespace

std::atomic<int> initialized{0};
bool bInitDelayed = false;

CfgPkcs11ApiConfig& GetModuleConfig()
{
  // Constructed on first use and kept to the end of the process: the entry
  // points may be called from other libraries' destructors.
  if (!g_config) g_config = new CfgPkcs11ApiConfig();
  return *g_config;
}

void dumpInitInfoEntry(int state, const char* fmt, ...)
{
  va_list args;
  va_start(args, fmt);
  CPkcs11App::getInstance()->GetLogger().VarLogEntry("INITIALIZING", state, CKR_OK, fmt, args);
  va_end(args);
  if (g_verbose) {
    va_start(args, fmt);
    std::vfprintf(stderr, fmt, args);
    va_end(args);
    const std::size_t n = std::strlen(fmt);
    if (n == 0 || fmt[n - 1] != '\n') std::fputc('\n', stderr);
  }
}

int Pkcs11InitializeGlobalData()
{
  // The first call is the load-time one, made before any other thread can
  // call in; only it may skip the run.
  static bool loadTimeCallDone = false;
  if (!loadTimeCallDone) {
    loadTimeCallDone = true;
    g_verbose = envTruth(env("KARVEN_PKCS11_VERBOSE_INIT"));
    if (envTruth(env("KARVEN_PKCS11_DELAYED_INIT"))) {
      bInitDelayed = true;
      verbose("KARVEN PKCS#11 init delayed\n");
      return 0;
    }
  }
  // The delayed run may be asked for by several threads at once.
  std::call_once(g_initOnce, runGlobalInit);
  return 1;
}

namespace {
LoadTimeInit g_loadTimeInit;
}  // namespace

// ---- started as a program -----------------------------------------------------------------

extern "C" {
// The library names the dynamic loader, so that it can be started directly.
extern const char karvenp11_interp[] __attribute__((section(".interp")));
const char karvenp11_interp[] __attribute__((section(".interp"))) = "/lib64/ld-linux-x86-64.so.2";

__attribute__((noreturn, force_align_arg_pointer, no_sanitize("address", "undefined"))) void dll_main()
{
  // The process was not started through the C library's start-up, so only
  // plain system calls are used here.
  const char* text = library_version;
  std::size_t n = 0;
  while (text[n]) ++n;
  ssize_t done = write(1, text, n);
  done = write(1, "\n", 1);
  (void)done;
  _exit(0);
}
}
