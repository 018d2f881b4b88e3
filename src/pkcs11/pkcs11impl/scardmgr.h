// The card manager: the process-wide settings of the card layer that the
// module configuration hands over (reader libraries and subsystems, PKCS#15
// and secure-messaging flags, allowed readers, per-reader options).
#ifndef PKCS11IMPL_SCARDMGR_H
#define PKCS11IMPL_SCARDMGR_H

#include <cstdint>
#include <memory>
#include <string>

#include "PtrList.h"

// Per-reader options of one reader-name pattern.
struct SCReaderConfig {
  std::string pattern;
  bool ignoreCase = false;
  std::uint32_t flags = 0;
  std::uint16_t maxT0Send = 0;
  std::uint16_t maxT0Recv = 0;
  std::uint16_t maxT1Send = 0;
  std::uint16_t maxT1Recv = 0;
  std::uint32_t apduWaitTime = 0;
  std::uint32_t flags2 = 0;  // 0x1: reader disabled
};

class SCardManager {
public:
  static SCardManager& GetInstance();

  const char* GetInitProfileName() const { return m_hasInitProfile ? m_initProfile.c_str() : nullptr; }
  bool SetInitProfileName(const char* name);
  bool SetPcscLibraryPath(const char* path);
  bool SetNolbexLibraryPath(const char* path);
  bool SetEnabledReaderSubsystems(const char* text);
  const char* GetPcscLibraryPath() const { return m_pcsc.empty() ? nullptr : m_pcsc.c_str(); }
  const char* GetNolbexLibraryPath() const { return m_nolbex.empty() ? nullptr : m_nolbex.c_str(); }
  const char* GetEnabledReaderSubsystems() const { return m_subsystems.empty() ? nullptr : m_subsystems.c_str(); }

  void SetAllPkcs15ConfigFlags(unsigned flags);
  unsigned GetPkcs15ConfigFlags() const { return m_pkcs15Flags; }
  void SetSmConfigFlags(unsigned value, unsigned mask);
  unsigned GetSmConfigFlags() const { return m_smFlags; }

  TextStringList& GetAllowedReaderList() { return *m_allowed; }
  void ClearAllowedReaderList() { m_allowed.reset(new TextStringList()); }
  // Whether a reader may become a slot: listed (or no list) and not disabled.
  bool IsReaderAllowed(const char* name) const;

  void CleanReaderOptions();
  SCReaderConfig* FindReaderOptions(const char* pattern) const;
  SCReaderConfig* AddReaderOptions(const char* pattern, bool ignoreCase);
  // The record whose pattern matches the reader best, or null.
  const SCReaderConfig* MatchReaderOptions(const char* readerName) const;
  int GetReaderOptionsCount() const { return m_readerOptions.GetCount(); }

private:
  SCardManager() = default;

  bool m_hasInitProfile = false;
  std::string m_initProfile;
  std::string m_pcsc;
  std::string m_nolbex;
  std::string m_subsystems;
  unsigned m_pkcs15Flags = 0;
  unsigned m_smFlags = 0;
  std::unique_ptr<TextStringList> m_allowed{new TextStringList()};
  TypedPointerList<SCReaderConfig> m_readerOptions{true};
};

#endif
