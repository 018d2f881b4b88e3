// Configuration sources: CfgBase is the abstract place options are read from
// and written to, with typed reads and writes over its subclasses' string
// operations, the value-text converters and the collected error text.
// CfgRegistry is the registry source, which holds nothing on this platform.
#ifndef LIBCFG_CONF_H
#define LIBCFG_CONF_H

#include <cstdarg>
#include <cstdint>
#include <string>

#include "section.h"

// Translates messages; the module installs none, so texts stand as written.
class CfgTranslator {
public:
  virtual ~CfgTranslator() = default;
  virtual const char* Translate(const char* text, const char* context) = 0;
};

class CfgBase {
public:
  enum SourceFlags : std::uint64_t {
    AdminSource = 0x1,
    ModifiedSource = 0x8000,
  };

  CfgBase() = default;
  CfgBase(const CfgBase&) = delete;
  CfgBase& operator=(const CfgBase&) = delete;
  virtual ~CfgBase() = default;

  virtual bool InitializeConfig(const char* text);
  virtual void DeinitializeConfig();
  virtual bool PrepareReading();
  virtual std::string ReadOptionString(const char* section, const char* name, const char* defaultValue,
                                       bool* found) = 0;
  virtual bool ReadOptionBool(const char* section, const char* name, bool defaultValue, bool* found);
  virtual long ReadOptionInt(const char* section, const char* name, long defaultValue, bool* found);
  virtual std::string ReadOptionBinary(const char* section, const char* name, bool* found);
  virtual bool WriteOptionString(const char* section, const char* name, const char* value) = 0;
  virtual bool WriteOptionBool(const char* section, const char* name, bool value);
  virtual bool WriteOptionInt(const char* section, const char* name, long value);
  virtual bool WriteOptionBinary(const char* section, const char* name, const unsigned char* data,
                                 unsigned length);
  virtual bool Flush();
  // 0 next option, 1 done, 2 no such section.
  virtual int EnumOption(const char* section, void*& cursor, std::string& name, CfgValueType& type) = 0;
  // 0 next subsection, 1 done.
  virtual int EnumSection(const char* parent, void*& cursor, std::string& name) = 0;
  virtual bool DeleteOption(const char* section, const char* name);
  virtual bool DeleteSection(const char* section, bool recursive);
  virtual const char* Translate(const char* text, const char* context);

  const char* tr(const char* text, const char* context = nullptr) { return Translate(text, context); }
  void SetTranslator(CfgTranslator* translator) { m_translator = translator; }
  CfgTranslator* GetTranslator() const { return m_translator ? m_translator : s_defaultTranslator; }
  static void SetDefaultTranslator(CfgTranslator* translator) { s_defaultTranslator = translator; }
  static CfgTranslator* GetDefaultTranslator() { return s_defaultTranslator; }

  const char* GetConfigString() const { return m_configString.c_str(); }
  std::uint64_t GetSourceFlags() const { return m_sourceFlags; }
  bool GetSourceFlag(std::uint64_t flags) const { return (m_sourceFlags & flags) != 0; }
  void SetSourceFlag(bool on, std::uint64_t flags);

  // Error text: lines of messages, each ending in a line feed.
  const std::string& GetErrorList() const { return m_errors; }
  void ClearErrorList() { m_errors.clear(); }
  // Drops the last line of the error text.
  void ClearLastError();
  // systemError: 0 none, all ones the current errno; line 0 for none.
  void AppendError(const char* text, unsigned long systemError, int line);
  void AppendErrorFmt(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void AppendErrorFmtArgPtr(const char* format, va_list args);

  static std::string& AssignFmt(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
  static std::string& AppendFmt(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
  static std::string& AssignFmtArgPtr(std::string& out, const char* format, va_list args);
  static std::string& AppendFmtArgPtr(std::string& out, const char* format, va_list args);

  static bool ParseBoolString(const char* text, bool& out);
  static bool ParseLongString(const char* text, long& out);
  static bool ParseUlongString(const char* text, unsigned long& out);
  static bool ParseBinaryString(const char* text, std::string& out);
  static bool HasNonzeroElements(const unsigned char* bytes, std::size_t length);
  static bool IsTrueValue(const unsigned char* bytes, std::size_t length) { return HasNonzeroElements(bytes, length); }

protected:
  void ensureLineFeed();
  void readError(const char* kind, const char* section, const char* name, const std::string& text);

  std::string m_configString;
  std::uint64_t m_sourceFlags = 0;
  std::string m_errors;
  CfgTranslator* m_translator = nullptr;
  static CfgTranslator* s_defaultTranslator;
};

class CfgRegistry : public CfgBase {
public:
  CfgRegistry() = default;
  ~CfgRegistry() override = default;

  bool InitializeConfig(const char* text) override;
  void DeinitializeConfig() override;
  bool PrepareReading() override;
  std::string ReadOptionString(const char* section, const char* name, const char* defaultValue,
                               bool* found) override;
  bool ReadOptionBool(const char* section, const char* name, bool defaultValue, bool* found) override;
  long ReadOptionInt(const char* section, const char* name, long defaultValue, bool* found) override;
  std::string ReadOptionBinary(const char* section, const char* name, bool* found) override;
  bool WriteOptionString(const char* section, const char* name, const char* value) override;
  bool WriteOptionBool(const char* section, const char* name, bool value) override;
  bool WriteOptionInt(const char* section, const char* name, long value) override;
  bool WriteOptionBinary(const char* section, const char* name, const unsigned char* data,
                         unsigned length) override;
  int EnumOption(const char* section, void*& cursor, std::string& name, CfgValueType& type) override;
  int EnumSection(const char* parent, void*& cursor, std::string& name) override;
  bool DeleteOption(const char* section, const char* name) override;
  bool DeleteSection(const char* section, bool recursive) override;

  // Registry keys are inert here: nothing is found, opened or written.
  const char* FindRootKey(const char* key, void** root) const;
  const char* FindMainSubkey(const char* key) const;
  // The base key, a backslash and section; returns the last level, `parent`
  // receives the text before it.
  std::string GetBaseKeyName(const char* section, std::string& parent) const;
  static std::string& GetRegErrorDescription(long code, std::string& out);
  std::string& GetLastRegErrorDescription(std::string& out) const { return GetRegErrorDescription(m_lastError, out); }
  void SetBaseKey(const char* key) { m_baseKey = key ? key : ""; }
  const char* GetBaseKey() const { return m_baseKey.c_str(); }
  long GetLastRegError() const { return m_lastError; }

  bool OpenKey(const char*, void**) { return false; }
  bool OpenKeyEx(const char*, void**, bool) { return false; }
  bool OpenAnyKeyEx(const char*, void**, bool) { return false; }
  bool ReadData(void*, const char*, std::string&) { return false; }
  bool WriteData(void*, const char*, const std::string&) { return false; }
  int GetValueType(void*, const char*) { return -1; }
  void CloseKey(void*) {}

private:
  std::string m_baseKey;
  long m_lastError = 0;
};

#endif
