// Profile files: where they are, how a profile is read from and written to its
// node "\<name>\" of a configuration store file, enumeration, removal, the
// installation-wide settings of the database directory, and the undo record of a
// profile that is being created.
#ifndef SRC_MRVPROFILE_STORE_H
#define SRC_MRVPROFILE_STORE_H

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "config/univcfgmgr.h"
#include "src/src/profiles/mrvprofile_int.h"

// ---------------------------------------------------------------- file names

// The process-wide overrides of the user's and the system-wide profile file
// and of the database installation directory; empty when not set.
std::string& getStrUserCfgFilePath();
std::string& getStrSysCfgFilePath();
std::string& getStrDbInstDir();

// The medium's profile file: the override when one is set, else the built-in
// choice; null for a medium other than the user's and the system-wide file.
const char* getDefaultCfgFileName(int medium);
// The built-in choices without the overrides.
const char* getDefaultCfgFileNameForMorvelan(int medium);
const char* getDefaultCfgFileNameForMorvelanSigner(int medium);
// The system-wide profile file among the candidates: `installed` (under the
// installation's prefix) when it exists, else `beside` (in the tree around
// the running program), else `system` (the system's folder), else
// `installed`; an empty candidate is passed over. Returns one of the three.
const std::string& chooseSystemProfileFile(const std::string& installed, const std::string& beside,
                                           const std::string& system);
// The path for a file named by the caller (medium 2), else the medium's file.
const char* getCfgFileName(int medium, const char* path);
// Sets (or with null removes) the override of the user's or the system-wide
// file; false for any other medium.
bool setDefaultCfgFileName(int medium, const char* path);

// True when the file can be opened for reading.
bool fileExists(const char* path);
// True when the path exists, whatever its kind.
bool dirExists(const char* path);

// Sets (null clears) the override of the database installation directory.
void setDefaultDbInstDir(const char* path);
// The override, else the directory of the system-wide profile file followed by
// "db/"; false when there is no system-wide file name.
bool getDefaultDbInstDir(std::string& out);

// ---------------------------------------------------------------- profiles

// Reads the text values directly below prefix + "extKeyUsages\" into the map
// (caption relative to that node -> dotted identifier), adding or replacing;
// MrvApiException 24 for a value that cannot be read or is no identifier.
void readAcceptedKeyUsages(UniversalConfMgr& store, const std::string& prefix,
                           std::map<std::string, ASNobjectId>& usages);

// The profile stored under "\<name>\", owned by the caller; null when there is
// none or it cannot be read. Never throws.
MrvProfile* readProfile(UniversalConfMgr& store, const char* name);

// Removes the node "\<name>\" from the medium's file and writes the file back,
// under the file's lock. A name that is not there removes nothing.
void removeProfile(ProfileMedia medium, const char* path, const char* name);
void removeProfile(ProfileMedia medium, const char* path, const MrvProfile* profile);

// The named profile of the medium's file, owned by the caller; null when not
// found or not readable.
MrvProfile* getProfileByName(ProfileMedia medium, const char* path, const char* name);

// A walk over the profile nodes of a file as it was when the iterator was made.
class ProfileIterator : public MRVObject {
public:
  // Loads the file; throws what the store throws when it cannot be read.
  explicit ProfileIterator(const char* fileName);
  ~ProfileIterator() override;
  ProfileIterator(const ProfileIterator&) = delete;
  ProfileIterator& operator=(const ProfileIterator&) = delete;

  // The number of profile nodes of the file; the node that only keeps a token
  // session open is none.
  long count() const;
  bool atEnd() const { return m_it.atEnd; }
  // The name of the current node (without its backslashes).
  std::string currentName() const;
  void advance();
  UniversalConfMgr& store() { return *m_store; }

private:
  std::unique_ptr<UniversalConfMgr> m_store;
  UniversalConfMgr::Iterator m_it;
};

// Opens an iterator over the profiles of the medium's file. With at least one
// profile, `*count` (when given) gets their number and `*out` (when given) the
// iterator, which is deleted without `out`; with none, or no file at all, 0 and
// null.
void getProfileIterator(ProfileMedia medium, const char* path, long* count, ProfileIterator** out);
// The profile at the iterator's position (null when it cannot be read, or at the
// end), owned by the caller; advances the iterator.
MrvProfile* getNextProfile(ProfileIterator* it);
// The profile at a position of the medium's file; null when out of range.
MrvProfile* getProfile(ProfileMedia medium, const char* path, int index);

// ---------------------------------------------------------------- creation undo

// Records what a profile-creating tool has made so far; unless the tool marks
// the creation committed, the destructor removes it again.
class MrvProfileCreationGuard {
public:
  MrvProfileCreationGuard() = default;
  ~MrvProfileCreationGuard();
  MrvProfileCreationGuard(const MrvProfileCreationGuard&) = delete;
  MrvProfileCreationGuard& operator=(const MrvProfileCreationGuard&) = delete;

  // Records the database directory and the database files it does not hold yet.
  void setDBCreated(const char* dir);
  void setPkcs12FileCreated(const char* path);
  void setRootsFileCreated(const char* path);
  void setRootsRegCreated(const char* name);
  // Without commit, removes what was recorded; forgets it in any case.
  void cleanProfile();

  // Non-zero once the creation succeeded.
  int committed = 0;

private:
  void forgetDb();

  std::string m_dbDir;
  bool m_dbDirCreated = false;
  bool m_dbRecorded = false;
  std::vector<std::string> m_missingDbFiles;
  // CRL files of the store ("<n>.crl" and the like) present at recording time.
  std::vector<std::string> m_presentNumberedFiles;
  std::string m_pkcs12File;
  bool m_pkcs12Created = false;
  std::string m_roots;
  bool m_rootsFileCreated = false;
  bool m_rootsRegCreated = false;
};

#endif
