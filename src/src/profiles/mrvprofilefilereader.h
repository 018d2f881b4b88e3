// Reader of profile files of the older layout, in which every profile lies below
// the node "\profile\": the whole file is read into a cached list of typed
// profiles, handed out as copies by position.
#ifndef SRC_MRVPROFILEFILEREADER_H
#define SRC_MRVPROFILEFILEREADER_H

#include <memory>
#include <string>
#include <vector>

#include "config/univcfgmgr.h"
#include "src/src/profiles/mrvprofile_int.h"

// Where the reader reports why a file could not be read; null clears the text.
// The C interface points it at its process-wide report text; by default the
// text is kept here (profileFileReaderReportText).
using ProfileReportSink = void (*)(const char* text);
void setProfileFileReaderReportSink(ProfileReportSink sink);
const std::string& profileFileReaderReportText();

// An owning list of profiles; removing an element deletes it.
class MrvProfiles {
public:
  void add(MrvProfile* profile) { m_items.emplace_back(profile); }
  void clear() { m_items.clear(); }
  long count() const { return static_cast<long>(m_items.size()); }
  const MrvProfile* at(long index) const { return m_items[static_cast<std::size_t>(index)].get(); }

private:
  std::vector<std::unique_ptr<MrvProfile>> m_items;
};

class MrvProfileFileReader {
public:
  MrvProfileFileReader();
  ~MrvProfileFileReader();
  MrvProfileFileReader(const MrvProfileFileReader&) = delete;
  MrvProfileFileReader& operator=(const MrvProfileFileReader&) = delete;

  // Loads the medium's profile file (the user's for 0, else the system-wide)
  // and appends every readable profile to the cache; false, with the report
  // text set, when the file has no "\profile\" node or reading fails.
  bool read(int medium);
  // The number of cached profiles of the medium, reading its file first when
  // the cache holds another medium.
  bool getMrvProfileCount(int medium, long& count);
  // A copy of the cached profile at `index`, owned by the caller; null when the
  // file cannot be read or the index is out of range.
  MrvProfile* getMrvProfile(int medium, long index);

private:
  bool ensure(int medium);

  MrvProfiles m_profiles;
  UniversalConfMgr m_store;
  int m_medium = -1;  // the medium the cache holds; -1 none
};

extern MrvProfileFileReader globalMrvProfileFileReader;

#endif
