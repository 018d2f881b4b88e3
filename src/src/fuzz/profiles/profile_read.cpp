// Arbitrary profile-file text, read every way a profile file is read: through
// the profile iterator, by name, by the older-layout reader and as the
// installation-wide settings of a database directory. Nothing may crash, leak or
// hang; unreadable input only gives no profile, and a profile that was read and
// saved again reads back.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

#include "src/src/keys/instkey.h"
#include "src/src/profiles/mrvprofile_int.h"
#include "src/src/profiles/mrvprofile_store.h"
#include "src/src/profiles/mrvprofilefilereader.h"

namespace {

// One scratch directory per process, holding the input as the directory's
// profile file and a fixed installation key for the stored passwords.
const std::string& scratchDir()
{
  static const std::string dir = [] {
    char tmpl[] = "/tmp/profile_fuzz_XXXXXX";
    std::string d = mkdtemp(tmpl) ? tmpl : "/tmp";
    const std::string key = d + "/install.key";
    if (FILE* f = std::fopen(key.c_str(), "wb")) {
      std::fwrite("0123456789abcdef", 1, 16, f);
      std::fclose(f);
    }
    setInstallationKeyFile(key.c_str());
    setenv("HOME", d.c_str(), 1);
    return d;
  }();
  return dir;
}

// A profile that was read and could be saved must read back.
void saveAndReadBack(const MrvProfile& p)
{
  const std::string copy = scratchDir() + "/copy.conf";
  std::remove(copy.c_str());
  try {
    p.saveProfile(PROFILE_MEDIA_PATH, copy.c_str());
  } catch (const std::exception&) {
    return;  // a value the file cannot keep, refused before the file is written
  }
  std::unique_ptr<MrvProfile> back(getProfileByName(PROFILE_MEDIA_PATH, copy.c_str(), p.getName().c_str()));
  if (!back || back->getType() != p.getType())
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const std::string dir = scratchDir();
  const std::string file = dir + "/mrvprofiles.conf";
  FILE* f = std::fopen(file.c_str(), "wb");
  if (!f)
    return 0;
  const bool written = std::fwrite(data, 1, size, f) == size;
  std::fclose(f);
  if (!written)
    return 0;

  try {
    long count = 0;
    ProfileIterator* raw = nullptr;
    getProfileIterator(PROFILE_MEDIA_PATH, file.c_str(), &count, &raw);
    std::unique_ptr<ProfileIterator> it(raw);
    std::string firstName;
    for (long i = 0; it && i < count; ++i) {
      if (i == 0)
        firstName = it->currentName();
      std::unique_ptr<MrvProfile> p(getNextProfile(it.get()));
      if (p)
        saveAndReadBack(*p);
    }
    if (it && !it->atEnd())
      std::abort();  // the count and the walk must agree
    std::unique_ptr<MrvProfile> byName(getProfileByName(PROFILE_MEDIA_PATH, file.c_str(), firstName.c_str()));
  } catch (const std::exception&) {
    // A file the store cannot load.
  }

  setDefaultCfgFileName(PROFILE_MEDIA_USER, file.c_str());
  {
    MrvProfileFileReader reader;
    long count = 0;
    if (reader.getMrvProfileCount(PROFILE_MEDIA_USER, count))
      for (long i = 0; i <= count; ++i) {
        std::unique_ptr<MrvProfile> p(reader.getMrvProfile(PROFILE_MEDIA_USER, i));
        if ((p != nullptr) != (i < count))
          std::abort();
      }
  }
  setDefaultCfgFileName(PROFILE_MEDIA_USER, nullptr);

  std::unique_ptr<MrvProfile> home(createProfileOfType(MRVPROFILE_TYPE_MEMORY));
  home->setAttr(MRVPROFILE_ATTR_DB, dir);
  home->tryLoadSettingsFromDbDir();

  std::remove(file.c_str());
  return 0;
}
