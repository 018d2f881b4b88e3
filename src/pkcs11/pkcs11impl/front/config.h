// The module's configuration: the options of pkcs11.conf with their types and
// defaults, the sections Readers and Apps, the files that are read (the
// administrator's and the user's pkcs11.conf, or a main file named after the
// module that lists its own sources) and the Apps section of the running
// program.
#ifndef PKCS11IMPL_CONFIG_H
#define PKCS11IMPL_CONFIG_H

#include <string>
#include <sys/types.h>

#include "PtrList.h"
#include "cfgfile.h"
#include "manager.h"

class CfgPkcs11ApiConfig : public CfgManager {
public:
  struct NameValue {
    const char* name;
    long value;
  };

  // One top-level option: its type, its flags besides "optional" and the
  // value that stands when no file sets it (null: none).
  struct OptionInfo {
    const char* name;
    CfgValueType type;
    std::uint32_t flags;
    const char* defaultValue;
  };
  static const OptionInfo kOptions[];
  static const std::size_t kOptionCount;
  static const OptionInfo* FindOptionInfo(const char* name);

  static const char* const AllowedInitProfileNames[];
  static const char* const AllowedInitProfileNamesExtra[];
  static const char* const kDefaultLogFileName;
  static const char* const kDefaultCloudIniName;
  static const char* const kFallbackModuleName;

  CfgPkcs11ApiConfig() = default;
  ~CfgPkcs11ApiConfig() override;

  bool InitializeOptions() override;
  bool ReadConfig() override;

  bool ProcessMainFileCfg();
  bool FindConfigFileBasedOnModule(std::string& path);
  void GetMainFileCfgInitProfileSearchFileList(TextStringList& out);
  bool ProcessMainFileOptions();
  bool CreateStandardConfig();
  CfgBase* AddExtraConfig(const char* vendor, const char* name, bool admin);
  CfgBase* AddIniFileConfig(const char* path, bool admin);

  static int GetConfigType(const CfgBase* source);
  const char* GetMainFileCfgInitProfileName() const;
  void FreeMainFileCfg();
  const CfgIniFile* GetMainFile() const { return m_mainFile; }

  static bool GetHashOptionBoolValue(const CfgSection* section, const char* name, const char* key, bool& out);

  static std::string GetModuleName();
  static std::string GetModuleBaseName();
  static std::string GetBaseName(const char* path, const char* suffix);
  static std::string GetDirName(const char* path);
  static pid_t GetPid();
  static std::string GetProgramName();
  static std::string GetProgramBaseName();

  std::string FindApplicationSection(bool ignoreCase) const;
  // The same for a given program name.
  std::string FindApplicationSectionFor(const std::string& program, bool ignoreCase) const;
  static int MatchStringToWildcard(const char* text, const char* pattern, bool ignoreCase);

  bool CheckInitProfileWasConfigured(std::string& message, std::string* englishMessage);

  // ---- applying the configuration ------------------------------------------
  static const NameValue HotplugNameValues[];
  static const NameValue SecureMessagingNameValues[];
  // Hands the merged values to the card manager, the application object and
  // the module log; always true.
  bool Configure();
  bool Configure(class CPkcs11App& app);
  void Unconfigure();
  void Unconfigure(class CPkcs11App& app);
  const std::string& GetLogFileName() const { return m_logFileName; }
  static std::string ExpandLogFileName(const char* text);
  static int ParseHotplugOption(const char* text, int defaultValue);
  static const char* GetHotplugOptionValue(int mode);
  static int ParseSecureMessagingOption(const char* text, int defaultValue);
  static const char* GetSecureMessagingOptionValue(int flags);
  // A null-name-terminated table; -1 when the text names no single value.
  static int parseEnumOptionValue(const NameValue* table, const char* text);

  // A set-user-id or set-group-id program (or one the kernel marks for
  // secure execution) takes no configuration from the user's files: they
  // name the libraries the module loads.
  virtual bool IsSecureExecution() const;

protected:
  // Whether a file path lies in the user's domain: "~" or the home directory.
  static bool IsUserPath(const std::string& path);
  // Whether a path lies in or is the home directory (false when none is known).
  static bool IsUnderHome(const std::string& path);

private:
  CfgBase* addIni(const std::string& path, bool admin, std::uint64_t parseFlags);

  CfgIniFile* m_mainFile = nullptr;
  bool m_ownsMainFile = false;
  std::string m_logFileName;
};

#endif
