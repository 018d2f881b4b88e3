// Text-file configuration sources. CfgFile reads 'option = value' lines in
// which sections are path prefixes ('Readers\ACS\Disabled = yes'); CfgIniFile
// reads the same lines under '[Section]' headers. The whole file is parsed
// into a CfgSectionList, reads are answered from it, and Flush regenerates
// the file from the model (comments and blank lines are not kept).
#ifndef LIBCFG_CFGFILE_H
#define LIBCFG_CFGFILE_H

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "conf.h"
#include "section.h"

class CfgFile : public CfgBase {
public:
  enum ParseFlags : std::uint64_t {
    RemoveOptionSpaces = 0x1,
    RemoveSectionSpaces = 0x2,
    OptionCaseSensitive = 0x10,
    SectionCaseSensitive = 0x20,
    LevelsInOptionNames = 0x10000,
  };

  // Hostile-input bounds: a configuration file larger than this is refused
  // whole, a longer line is skipped with a message.
  static constexpr std::size_t kMaxFileSize = 16u << 20;
  static constexpr std::size_t kMaxLineLength = 1u << 20;

  CfgFile();
  ~CfgFile() override = default;

  bool PrepareReading() override;
  std::string ReadOptionString(const char* section, const char* name, const char* defaultValue,
                               bool* found) override;
  bool WriteOptionString(const char* section, const char* name, const char* value) override;
  bool Flush() override;
  int EnumOption(const char* section, void*& cursor, std::string& name, CfgValueType& type) override;
  int EnumSection(const char* parent, void*& cursor, std::string& name) override;
  bool DeleteOption(const char* section, const char* name) override;
  bool DeleteSection(const char* section, bool recursive) override;

  bool SetConfigFilePathName(const char* path) { return InitializeConfig(path); }
  const char* GetConfigFileBaseName() const;
  std::string& GetConfigFileDirName(std::string& out) const { return GetDirName(out, GetConfigString()); }
  static std::string& GetDirName(std::string& out, const char* path);

  const CfgSectionList& GetSections() const { return m_sections; }
  CfgSectionList& GetSections() { return m_sections; }
  std::uint64_t GetParseFlags() const { return m_parseFlags; }
  void SetParseFlag(bool on, std::uint64_t flags);
  char GetSeparator() const { return m_separator; }
  void SetSeparator(char c) { m_separator = c; }
  unsigned GetLineNumber() const { return m_lineNumber; }
  int GetReadState() const { return m_readState; }

  // Files.
  static bool IsDirectory(const char* path);
  static bool CreateDir(const char* path, bool recursive, unsigned mode);
  static bool RenameFile(const char* from, const char* to);
  static bool GetUserHomeDirectory(std::string& out);
  static bool ExpandDirectoryPath(std::string& out, const char* path);
  // One line without its line feed (and one carriage return before it);
  // false at the end of the file with nothing read. A line longer than
  // kMaxLineLength is cut there, the rest consumed, and *tooLong set.
  static bool ReadLine(FILE* file, std::string& line, bool* tooLong = nullptr);

  // Texts.
  static bool needquote(const char* text, std::size_t length);
  static void quote(const char* text, std::size_t length, std::string& out);
  static bool dequote(const char* text, std::size_t length, std::string& out, bool valueMode);
  static bool remove_spaces(const char* text, std::size_t length, std::string& out);
  static bool is_digit(char c) { return c >= '0' && c <= '9'; }
  static bool is_hex_digit(char c) { return get_digit_value(c) >= 0; }
  static int get_digit_value(char c);
  static char hex_digit_value(int value);

  // Steps of parsing and writing.
  virtual void RemoveComments(std::string& out, const char* line, std::size_t length, bool valueMode);
  virtual bool HasComments(const char* text, std::size_t length, const char** marker) const;
  // 0 error, 1 complete, 2 the value continues on the next line.
  virtual int ParseLine(std::string& name, std::string& value, std::string& section, const char* line,
                        std::size_t length);
  virtual int ContinueParseValue(std::string& value, const char* line, std::size_t length);
  virtual bool ReplaceSeparators(std::string& out, const char* name, bool toBackslash) const;
  virtual void GetFileHeaderForWrite(std::string& out);
  virtual bool CommentString(std::string& out, const char* text, std::size_t length) const;
  virtual bool UncommentString(std::string& out, const char* text, std::size_t length) const;
  virtual bool ParseFile();
  virtual bool UnparseFile();

protected:
  // Where a comment marker outside a quoted run starts, or `length`.
  std::size_t commentStart(const char* line, std::size_t length) const;
  bool containsCommentMarker(const char* text, std::size_t length) const;
  // The name or value as it is written: quoted when it must be.
  std::string writeName(const std::string& name) const;
  std::string writeValue(const char* value) const;
  // Appends 'name = value' and a line feed without leaving copies of the
  // value in freed memory.
  void appendOptionLine(std::string& out, const std::string& name, const char* value) const;
  // The regenerated file text.
  virtual bool buildText(std::string& out);
  bool writeFile(const std::string& text, const char* renameFailure);

  CfgSectionList m_sections;
  std::vector<std::string> m_separators;
  std::vector<std::string> m_commentMarkers;
  char m_separator = '=';
  unsigned m_lineNumber = 0;
  std::uint64_t m_parseFlags = 0;
  int m_readState = -1;
  bool m_nameHadLevel = false;  // the last parsed option name held a level separator
  // Section enumerations in progress, by parent name.
  std::map<std::string, std::vector<std::string>> m_enumLevels;
};

class CfgIniFile : public CfgFile {
public:
  explicit CfgIniFile(bool levelsInOptionNames = false);
  ~CfgIniFile() override = default;

  bool InitializeConfig(const char* text) override;
  void DeinitializeConfig() override;
  int ParseLine(std::string& name, std::string& value, std::string& section, const char* line,
                std::size_t length) override;
  bool ParseFile() override;
  bool UnparseFile() override;

protected:
  bool buildText(std::string& out) override;

private:
  // With levels in option names: whether an option name of the section holds
  // a separator other than the backslash (read from 'A\B.C').
  bool holdsDottedName(const CfgSection& section) const;
  bool hasPlainLevel(const std::string& level) const;
  // Splits a section name into a header and the levels written before such
  // names; false when no level is free of other separators.
  bool splitForDottedNames(const std::string& name, std::string& parent, std::string& rest) const;
  std::string sectionHeaderName(const std::string& name) const;

  std::string m_currentSection;
};

#endif
