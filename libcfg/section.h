// The in-memory configuration model: options with typed values and flags,
// ordered option lists, named sections (levels separated by a backslash) and
// section lists, with hash names such as AddConfig{1} that share a base name
// and differ by a key in brackets. Nothing here throws; failures are results.
#ifndef LIBCFG_SECTION_H
#define LIBCFG_SECTION_H

#include <cstdarg>
#include <cstdint>
#include <string>

#include "PtrList.h"

class CfgBase;

enum CfgValueType { CfgString = 0, CfgInteger = 1, CfgBoolean = 2, CfgBinary = 3 };

class CfgParamAndValue {
public:
  enum Flags : std::uint32_t {
    Optional = 0x1,
    ReadOnce = 0x2,
    NotSaved = 0x4,
    AdminOnly = 0x8,
    Modified = 0x40000000,
    HasValue = 0x80000000,
  };

  CfgParamAndValue() = default;
  CfgParamAndValue(const CfgParamAndValue&) = delete;
  CfgParamAndValue& operator=(const CfgParamAndValue&) = delete;
  ~CfgParamAndValue();

  const char* GetName() const { return m_name.c_str(); }
  bool SetName(const char* name);
  const char* GetComment() const { return m_hasComment ? m_comment.c_str() : nullptr; }
  bool SetComment(const char* comment);
  const CfgBase* GetConfig() const { return m_config; }
  void SetConfig(const CfgBase* config) { m_config = config; }

  CfgValueType GetType() const { return m_type; }
  void SetType(CfgValueType type);
  bool GetFlag(std::uint32_t flags) const { return (m_flags & flags) != 0; }
  void SetFlag(bool on, std::uint32_t flags);
  std::uint32_t GetFlags() const { return m_flags; }

  void ClearValue();
  bool GetStringValue(const char*& out) const;
  bool GetLongValue(long& out) const;
  bool GetBoolValue(bool& out) const;
  bool GetBinaryValue(const unsigned char*& data, unsigned& length) const;

  bool SetStringValue(const char* value);
  bool SetLongValue(long value);
  bool SetBoolValue(bool value);
  bool SetBinaryValue(const unsigned char* data, unsigned length);
  bool SetStringValue(const char* name, const char* value) { return SetName(name) && SetStringValue(value); }
  bool SetLongValue(const char* name, long value) { return SetName(name) && SetLongValue(value); }
  bool SetBoolValue(const char* name, bool value) { return SetName(name) && SetBoolValue(value); }
  bool SetBinaryValue(const char* name, const unsigned char* data, unsigned length)
  {
    return SetName(name) && SetBinaryValue(data, length);
  }

  // Zero-filled buffers; a request for zero bytes gives one shared empty
  // buffer that FreeMem leaves alone. FreeMem wipes `len` bytes first.
  static void* AllocateMem(std::size_t len);
  static void FreeMem(void* p, std::size_t len);
  static void* ReallocateMem(void* p, std::size_t newLen, std::size_t oldLen);
  // Copies `len` characters (-1: the text with its terminator) into `buffer`
  // when they fit, else into a new buffer; the old one is then freed.
  static char* ReallocateString(const char* text, long len, char* buffer, std::size_t& bufferLen);
  // printf into `buffer` when the text fits, else into a new buffer that the
  // caller releases with FreeMem; null when memory runs out.
  static char* smnprintf(char* buffer, std::size_t size, const char* format, ...)
      __attribute__((format(printf, 3, 4)));
  static char* vsmnprintf(char* buffer, std::size_t size, const char* format, va_list args);

private:
  void setValueFlags(bool modified);
  void wipeValue();

  std::string m_name;
  std::string m_value;  // string text or binary bytes
  std::int64_t m_number = 0;
  CfgValueType m_type = CfgString;
  std::uint32_t m_flags = 0;
  std::string m_comment;
  bool m_hasComment = false;
  const CfgBase* m_config = nullptr;
};

// Hash-name markers of one list: custom opening/closing texts or the defaults.
struct CfgHashMarkers {
  std::string opening, closing;
  bool hasOpening = false, hasClosing = false;
  void Set(const char* open, const char* close);
  const char* Opening(const char* defaults) const;
  const char* Closing(const char* defaults) const;
};

class CfgParamAndValueList : public TypedPointerList<CfgParamAndValue> {
public:
  CfgParamAndValueList() : TypedPointerList<CfgParamAndValue>(true) {}
  ~CfgParamAndValueList() override = default;

  CfgParamAndValue* AddOption(const char* name, CfgValueType type, bool optional);
  CfgParamAndValue* AddOptionFmt(const char* format, ...) __attribute__((format(printf, 2, 3)));
  CfgParamAndValue* FindOption(const char* name, bool ignoreCase) const;
  CfgParamAndValue* FindOptionFmt(bool ignoreCase, const char* format, ...) const
      __attribute__((format(printf, 3, 4)));
  CfgParamAndValue* AddOrGetOption(const char* name, CfgValueType type, bool optional, bool ignoreCase);
  CfgParamAndValue* AddOrGetOptionFmt(bool ignoreCase, const char* format, ...)
      __attribute__((format(printf, 3, 4)));
  bool DelOption(const char* name, bool ignoreCase);

  // Hash options.
  const char* SplitHashOption(const char* name, int* baseLength, int* keyLength) const;
  bool SplitHashOption(const char* name, std::string& base, std::string& key) const;
  static const char* SplitHashOption(const char* name, int* baseLength, int* keyLength, const char* opening,
                                     const char* closing);
  static bool CompareHashOption(const char* name, const char* base, const char* key, int baseLength,
                                int keyLength, const char* opening, const char* closing, bool ignoreCase);
  void SetHashOptioMarkers(const char* opening, const char* closing) { m_markers.Set(opening, closing); }
  const char* GetHashOptionOpeningMarkers() const;
  const char* GetHashOptionClosingMarkers() const;
  CfgParamAndValue* FindHashOption(const char* base, const char* key, bool ignoreCase) const;
  CfgParamAndValue* FindHashOption(const char* base, int key, bool ignoreCase) const;
  // Starts at the head for a null position and leaves the position after the
  // option returned (null after the last node): walk with
  // `for (pos = GetHeadPosition(); pos;)`, not by restarting from null.
  CfgParamAndValue* GetNextHashOption(const char* base, __ListPosition*& position, bool ignoreCase) const;
  int GetHashOptionCount(const char* base, bool ignoreCase) const;
  CfgParamAndValue* AddHashOption(const char* base, const char* key, CfgValueType type, bool optional);
  CfgParamAndValue* AddHashOption(const char* base, int key, CfgValueType type, bool optional);
  bool DelHashOptions(const char* base, bool ignoreCase);
  char GetMatchingHashOptionClosingMarker(char opening) const;
  static char GetMatchingHashOptionClosingMarker(char opening, const char* openings, const char* closings);

private:
  CfgHashMarkers m_markers;
};

class CfgSection : public CfgParamAndValueList {
public:
  enum SectionFlags : std::uint64_t {
    EnumOptions = 0x1,
    EnumSubsections = 0x2,
    OptionalSection = 0x4,
    EnumNotSaved = 0x10,
    EnumReadOnce = 0x20,
  };

  CfgSection() = default;
  ~CfgSection() override = default;

  const char* GetName() const { return m_name.c_str(); }
  bool SetName(const char* name);
  // The last level of the name.
  const char* GetBaseName() const;
  const char* GetComment() const { return m_hasComment ? m_comment.c_str() : nullptr; }
  bool SetComment(const char* comment);
  const CfgBase* GetConfig() const { return m_config; }
  void SetConfig(const CfgBase* config) { m_config = config; }
  std::uint64_t GetSectionFlags() const { return m_sectionFlags; }
  bool GetSectionFlag(std::uint64_t flags) const { return (m_sectionFlags & flags) != 0; }
  void SetSectionFlag(bool on, std::uint64_t flags);

private:
  std::string m_name;
  std::string m_comment;
  bool m_hasComment = false;
  std::uint64_t m_sectionFlags = 0;
  const CfgBase* m_config = nullptr;
};

class CfgSectionList : public TypedPointerList<CfgSection> {
public:
  CfgSectionList() : TypedPointerList<CfgSection>(true) {}
  ~CfgSectionList() override = default;

  CfgSection* AddSection(const char* name, bool enumerateOptions);
  CfgSection* AddSectionFmt(bool enumerateOptions, const char* format, ...) __attribute__((format(printf, 3, 4)));
  CfgSection* FindSection(const char* name, bool ignoreCase) const;
  CfgSection* FindSectionFmt(bool ignoreCase, const char* format, ...) const __attribute__((format(printf, 3, 4)));
  CfgSection* AddOrGetSection(const char* name, bool ignoreCase);
  bool DelSection(const char* name, bool ignoreCase);

  // Subsections: levels are separated by a backslash.
  static bool IsSubsection(const char* name, const char* parent, bool ignoreCase);
  static bool IsDescendant(const char* name, const char* ancestor, bool ignoreCase);
  // Positions as for GetNextHashOption.
  CfgSection* GetNextSubsection(__ListPosition*& position, const char* parent, bool ignoreCase) const;
  int GetSubsectionCount(const char* parent, bool ignoreCase) const;
  CfgSection* GetSubsection(int index, const char* parent, bool ignoreCase) const;

  // Hash sections, with their own markers.
  const char* SplitHashSection(const char* name, int* baseLength, int* keyLength) const;
  bool SplitHashSection(const char* name, std::string& base, std::string& key) const;
  static const char* SplitHashSection(const char* name, int* baseLength, int* keyLength, const char* opening,
                                      const char* closing);
  static bool CompareHashSection(const char* name, const char* base, const char* key, int baseLength,
                                 int keyLength, const char* opening, const char* closing, bool ignoreCase);
  void SetHashSectionMarkers(const char* opening, const char* closing) { m_markers.Set(opening, closing); }
  const char* GetHashSectionOpeningMarkers() const;
  const char* GetHashSectionClosingMarkers() const;
  CfgSection* FindHashSection(const char* base, const char* key, bool ignoreCase) const;
  CfgSection* FindHashSection(const char* base, int key, bool ignoreCase) const;
  CfgSection* GetNextHashSection(const char* base, __ListPosition*& position, bool ignoreCase) const;
  int GetHashSectionCount(const char* base, bool ignoreCase) const;
  CfgSection* AddHashSection(const char* base, const char* key, bool enumerateOptions);
  CfgSection* AddHashSection(const char* base, int key, bool enumerateOptions);
  bool DelHashSections(const char* base, bool ignoreCase);
  char GetMatchingHashSectionClosingMarker(char opening) const;
  static char GetMatchingHashSectionClosingMarker(char opening, const char* openings, const char* closings);

private:
  CfgHashMarkers m_markers;
};

#endif
