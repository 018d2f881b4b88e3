#include "src/src/profiles/mrvprofilefilereader.h"

#include <exception>

#include "src/src/profiles/mrvprofile_store.h"

namespace {

const char kProfilesNode[] = "\\profile\\";
const char kFileDbType[] = "morvelan";

std::string& storedReportText()
{
  static std::string* text = new std::string;
  return *text;
}

void keepReportText(const char* text) { storedReportText() = text ? text : ""; }

ProfileReportSink& reportSink()
{
  static ProfileReportSink sink = keepReportText;
  return sink;
}

void report(const char* text) { reportSink()(text); }

// A new profile of the same class holding a copy of the source.
template <class T>
MrvProfile* copyAs(const MrvProfile* source)
{
  const T* typed = dynamic_cast<const T*>(source);
  if (!typed)
    return nullptr;
  std::unique_ptr<T> copy(new T);
  *copy = *typed;
  return copy.release();
}

}  // namespace

void setProfileFileReaderReportSink(ProfileReportSink sink) { reportSink() = sink ? sink : keepReportText; }

const std::string& profileFileReaderReportText() { return storedReportText(); }

MrvProfileFileReader globalMrvProfileFileReader;

MrvProfileFileReader::MrvProfileFileReader() = default;

MrvProfileFileReader::~MrvProfileFileReader()
{
  m_profiles.clear();
  m_store.clear();
}

bool MrvProfileFileReader::read(int medium)
{
  report(nullptr);
  const char* name = getDefaultCfgFileName(medium == 0 ? PROFILE_MEDIA_USER : PROFILE_MEDIA_SYSTEM);
  const std::string fileName(name ? name : "");
  try {
    try {
      m_store.loadFromFile(fileName.c_str());
    } catch (const std::exception&) {
      m_store.clear();  // a file that cannot be read counts as empty
    }
    UniversalConfMgr::Iterator it;
    if (!m_store.getIterator(it, kProfilesNode, UCM_KEY)) {
      const std::string text = "Błąd parsowania pliku konfiguracyjnego z profilami MORVELAN: " + fileName +
                               "\nNie znaleziono elementu '\\profile\\'";
      report(text.c_str());
      return false;
    }
    for (; !it.atEnd; ++it) {
      std::string path, profileName;
      it.getDescr(&path, &profileName, nullptr);
      if (!profileName.empty() && profileName.back() == '\\')
        profileName.pop_back();
      if (!profileName.empty() && profileName.front() == '\\')
        profileName.erase(0, 1);
      if (profileName.empty())
        continue;

      long type = 0;
      std::string dbType, db;
      if (!m_store.getData((path + "type").c_str(), type, false))
        continue;
      if (!m_store.getData((path + "dbtype").c_str(), dbType, false) || dbType != kFileDbType)
        continue;
      if (!m_store.getData((path + "db").c_str(), db, false) || db.empty())
        continue;
      if (type != MRVPROFILE_TYPE_PKCS12 && type != MRVPROFILE_TYPE_PKCS11)
        continue;

      std::unique_ptr<MrvProfile> profile(createProfileOfType(type));
      if (!profile)
        continue;
      profile->setNameFromStore(profileName);
      profile->setAttr(MRVPROFILE_ATTR_DB_TYPE, kFileDbType, 8);
      profile->setAttr(MRVPROFILE_ATTR_DB, db);
      if (profile->loadProfile(&m_store, path.c_str()))
        m_profiles.add(profile.release());
    }
    return true;
  } catch (const std::exception& e) {
    report(e.what());
    return false;
  }
}

bool MrvProfileFileReader::ensure(int medium)
{
  if (m_medium == medium)
    return true;
  m_profiles.clear();
  m_medium = -1;
  if (!read(medium))
    return false;
  m_medium = medium;
  return true;
}

bool MrvProfileFileReader::getMrvProfileCount(int medium, long& count)
{
  count = 0;
  if (!ensure(medium))
    return false;
  count = m_profiles.count();
  return true;
}

MrvProfile* MrvProfileFileReader::getMrvProfile(int medium, long index)
{
  if (!ensure(medium) || index < 0 || index >= m_profiles.count())
    return nullptr;
  const MrvProfile* source = m_profiles.at(index);
  switch (source->getType()) {
  case MRVPROFILE_TYPE_PKCS12: return copyAs<Pkcs12Profile>(source);
  case MRVPROFILE_TYPE_VORTA23: return copyAs<Vorta23Profile>(source);
  case MRVPROFILE_TYPE_PKCS11: return copyAs<Pkcs11Profile>(source);
  case MRVPROFILE_TYPE_MEMORY: return copyAs<MemoryProfile>(source);
  default: return nullptr;
  }
}
