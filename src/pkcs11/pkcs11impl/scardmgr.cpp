#include "scardmgr.h"

#include <cstring>

#include "sc_pcsc.h"
#include "sc_sim.h"
#include "scutils.h"

SCardManager& SCardManager::GetInstance()
{
  static SCardManager instance;
  return instance;
}

bool SCardManager::SetInitProfileName(const char* name)
{
  m_hasInitProfile = name != nullptr;
  m_initProfile = name ? name : "";
  return true;
}

bool SCardManager::SetPcscLibraryPath(const char* path)
{
  m_pcsc = path ? path : "";
  return true;
}

bool SCardManager::SetNolbexLibraryPath(const char* path)
{
  m_nolbex = path ? path : "";
  return true;
}

bool SCardManager::SetEnabledReaderSubsystems(const char* text)
{
  m_subsystems = text ? text : "";
  return true;
}

void SCardManager::SetAllPkcs15ConfigFlags(unsigned flags)
{
  m_pkcs15Flags = flags;
  // Bit 16 switches the PC/SC reader log, bit 17 the simulated reader's.
  SCReaderPcsc::EnableLogging((flags & 0x10000u) != 0);
  SCReaderNolbex::EnableLogging((flags & 0x20000u) != 0);
}

void SCardManager::SetSmConfigFlags(unsigned value, unsigned mask)
{
  if (mask == 0) mask = ~0u;
  m_smFlags = (m_smFlags & ~mask) | (value & mask);
}

bool SCardManager::IsReaderAllowed(const char* name) const
{
  if (!name) return false;
  if (!m_allowed->IsEmpty()) {
    bool listed = false;
    for (__ListPosition* p = m_allowed->GetHeadPosition(); p && !listed;) {
      const char* pattern = TextStringList::GetNext(p);
      listed = SCUtils::MatchWildcard(name, pattern, true) >= 0;
    }
    if (!listed) return false;
  }
  const SCReaderConfig* c = MatchReaderOptions(name);
  return !(c && (c->flags2 & 0x1));
}

void SCardManager::CleanReaderOptions() { m_readerOptions.Clean(); }

SCReaderConfig* SCardManager::FindReaderOptions(const char* pattern) const
{
  if (!pattern) return nullptr;
  for (__ListPosition* p = m_readerOptions.GetHeadPosition(); p;) {
    SCReaderConfig* c = TypedPointerList<SCReaderConfig>::GetNext(p);
    if (c->pattern == pattern) return c;
  }
  return nullptr;
}

SCReaderConfig* SCardManager::AddReaderOptions(const char* pattern, bool ignoreCase)
{
  if (!pattern) return nullptr;
  SCReaderConfig* c = m_readerOptions.AddNewTail();
  c->pattern = pattern;
  c->ignoreCase = ignoreCase;
  return c;
}

const SCReaderConfig* SCardManager::MatchReaderOptions(const char* readerName) const
{
  const SCReaderConfig* best = nullptr;
  int bestScore = -1;
  for (__ListPosition* p = m_readerOptions.GetHeadPosition(); p;) {
    const SCReaderConfig* c = TypedPointerList<SCReaderConfig>::GetNext(p);
    const int score = SCUtils::MatchWildcard(readerName, c->pattern.c_str(), c->ignoreCase);
    if (score > bestScore) {
      bestScore = score;
      best = c;
    }
  }
  return best;
}
