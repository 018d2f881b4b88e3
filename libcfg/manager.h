// The configuration manager: an ordered list of sources merged into one set
// of registered options and sections. Later sources override earlier ones,
// read-once options keep the first value, admin-only options take values only
// from admin sources, and sections flagged for enumeration take whatever the
// sources hold. Nothing here throws; messages collect as text.
#ifndef LIBCFG_MANAGER_H
#define LIBCFG_MANAGER_H

#include <string>
#include <unordered_map>

#include "PtrList.h"
#include "conf.h"
#include "section.h"

class CfgManager : public TypedPointerList<CfgBase> {
public:
  enum SourceKind { KindFile = 1, KindRegistry = 3, KindIniFile = 4, KindIniFileAlt = 7 };

  // Bounds against hostile files: subsections registered by enumeration,
  // options enumerated into one section and levels of nested subsections.
  static constexpr int kMaxEnumeratedSections = 4096;
  static constexpr int kMaxEnumeratedOptions = 4096;
  static constexpr int kMaxSectionDepth = 32;

  CfgManager();
  ~CfgManager() override;
  CfgManager(const CfgManager&) = delete;
  CfgManager& operator=(const CfgManager&) = delete;

  virtual const char* Translate(const char* text, const char* context);
  virtual bool ReadConfig();
  virtual bool SaveConfig(bool fromLast, bool preferOrigin);
  virtual bool InitializeOptions();

  bool SetApplicationParams(const char* application, const char* vendor);
  const char* GetApplicationName() const { return m_application.c_str(); }
  const char* GetVendorName() const { return m_vendor.c_str(); }

  // Sources.
  static CfgBase* CreateNewObject(int kind);
  CfgBase* AddNewHead(int kind, const char* text);
  CfgBase* AddNewTail(int kind, const char* text);
  bool CreateDefaultUserConfig();
  bool CreateDefaultGlobalConfig();
  bool CreateDefaultConfig(bool withGlobal);
  static bool GetUserProfilePath(std::string& out);
  bool HasSource(const CfgBase* source) const;

  // Registered sections (names are exact).
  CfgSection* AddSection(const char* name);
  CfgSection* FindSection(const char* name) const;
  bool DelSection(const char* name);
  CfgSection* GetNextSubsection(const char* parent, __ListPosition*& position, bool ignoreCase) const;
  void SetSectionEnumerateOptions(const char* section, bool on);
  void SetSectionEnumerateSections(const char* section, bool on);
  CfgSection& GetMainSection() { return m_main; }
  const CfgSection& GetMainSection() const { return m_main; }
  const CfgSectionList& GetSections() const { return m_sections; }

  // Options; a null section is the main section, option names ignore case.
  CfgParamAndValue* AddOption(const char* name, const char* section, CfgValueType type, bool optional);
  CfgParamAndValue* FindOption(const char* name, const char* section) const;
  CfgParamAndValue* AddOrGetOption(const char* name, const char* section, CfgValueType type, bool optional);
  bool DelOption(const char* name, const char* section);

  bool GetOptionStringValue(const char* name, const char*& out, const char* section = nullptr) const;
  bool GetOptionIntValue(const char* name, long& out, const char* section = nullptr) const;
  bool GetOptionBoolValue(const char* name, bool& out, const char* section = nullptr) const;
  bool GetOptionBinaryValue(const char* name, const unsigned char*& data, unsigned& length,
                            const char* section = nullptr) const;
  bool SetOptionStringValue(const char* name, const char* value, const char* section = nullptr);
  bool SetOptionIntValue(const char* name, long value, const char* section = nullptr);
  bool SetOptionBoolValue(const char* name, bool value, const char* section = nullptr);
  bool SetOptionBinaryValue(const char* name, const unsigned char* data, unsigned length,
                            const char* section = nullptr);
  bool DeleteOptionValue(const char* name, const char* section = nullptr);

  bool ReadOneSection(CfgBase& source, const char* section);
  bool CheckSection(const char* section);
  const char* GetLastErrorDescription() const { return m_lastError.c_str(); }

  void SetTranslator(CfgTranslator* translator, bool alsoSources);
  CfgTranslator* GetTranslator() const
  {
    return m_translator ? m_translator : CfgBase::GetDefaultTranslator();
  }
  static void SetDefaultTranslator(CfgTranslator* translator) { CfgBase::SetDefaultTranslator(translator); }
  static CfgTranslator* GetDefaultTranslator() { return CfgBase::GetDefaultTranslator(); }
  const char* tr(const char* text, const char* context = nullptr) { return Translate(text, context); }

protected:
  // Appends one message to the last error description, as it is.
  void AppendFmtError(const char* format, ...) __attribute__((format(printf, 2, 3)));

private:
  CfgBase* addNew(int kind, const char* text, bool head);
  CfgBase* addDefaultFile(const std::string& path, bool admin);
  CfgSection* sectionOf(const char* section) const;
  CfgSection* registerSection(const std::string& name);
  bool readSection(CfgBase& source, const char* section, int depth);
  bool readOption(CfgBase& source, const char* section, CfgParamAndValue& option);
  static bool writeOption(CfgBase& source, const char* section, const CfgParamAndValue& option);

  CfgSection m_main;
  CfgSectionList m_sections;
  // Exact name to the first registered section of that name.
  std::unordered_map<std::string, CfgSection*> m_index;
  std::string m_application;
  std::string m_vendor;
  std::string m_lastError;
  CfgTranslator* m_translator = nullptr;
  int m_enumeratedSections = 0;
};

#endif
