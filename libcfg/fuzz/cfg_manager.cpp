// Fuzz target for the configuration manager: the input is split into two
// INI files (an admin and a user source) that are merged into registered
// options and enumerated sections the way the module registers them, then
// the merged model is checked for its rules and walked.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "cfgfile.h"
#include "manager.h"

namespace {

void check(bool ok)
{
  if (!ok) std::abort();
}

std::string& tempDir()
{
  static std::string dir;
  return dir;
}

// The two files and their folder go when the process ends.
void removeTemp()
{
  const std::string& dir = tempDir();
  if (dir.empty()) return;
  unlink((dir + "/admin.conf").c_str());
  unlink((dir + "/user.conf").c_str());
  rmdir(dir.c_str());
}

std::string tempPath(const char* tag)
{
  std::string& dir = tempDir();
  if (dir.empty()) {
    char pattern[] = "/tmp/cfgmgrfuzzXXXXXX";
    check(mkdtemp(pattern) != nullptr);
    dir = pattern;
    std::atexit(removeTemp);
  }
  return dir + "/" + tag + ".conf";
}

void writeAll(const std::string& path, const uint8_t* data, size_t size)
{
  FILE* f = std::fopen(path.c_str(), "wb");
  check(f != nullptr);
  if (size) check(std::fwrite(data, 1, size, f) == size);
  check(std::fclose(f) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size > (1u << 16)) return 0;
  // The first NUL byte, if any, separates the admin file from the user file.
  const uint8_t* split = size ? static_cast<const uint8_t*>(std::memchr(data, 0, size)) : nullptr;
  const size_t first = split ? static_cast<size_t>(split - data) : size;
  const std::string admin = tempPath("admin"), user = tempPath("user");
  writeAll(admin, data, first);
  writeAll(user, split ? split + 1 : data, split ? size - first - 1 : 0);

  CfgManager m;
  m.AddOption("EnableLogging", nullptr, CfgBoolean, true);
  m.AddOption("PKCS15Flags", nullptr, CfgInteger, true);
  m.AddOption("LogFileName", nullptr, CfgString, true);
  CfgParamAndValue* once = m.AddOption("InitProfile", nullptr, CfgString, true);
  once->SetFlag(true, CfgParamAndValue::AdminOnly | CfgParamAndValue::ReadOnce);
  m.AddOption("Blob", nullptr, CfgBinary, true);
  m.AddSection("Readers")->SetSectionFlag(true, 0x37);
  m.AddSection("Apps")->SetSectionFlag(true, 0x17);
  CfgBase* a = m.AddNewTail(CfgManager::KindIniFile, admin.c_str());
  CfgBase* u = m.AddNewTail(CfgManager::KindIniFile, user.c_str());
  check(a && u);
  static_cast<CfgFile*>(a)->SetParseFlag(true, CfgFile::RemoveOptionSpaces | CfgFile::LevelsInOptionNames);
  static_cast<CfgFile*>(u)->SetParseFlag(true, CfgFile::RemoveOptionSpaces | CfgFile::LevelsInOptionNames);
  a->SetSourceFlag(true, CfgBase::AdminSource);
  // Every option here is optional: reading must succeed whatever the files hold.
  check(m.ReadConfig());

  // The admin-only option never comes from the user file.
  const CfgParamAndValue* profile = m.FindOption("InitProfile", nullptr);
  check(!profile->GetFlag(CfgParamAndValue::HasValue) || profile->GetConfig() == a);
  // Enumerated sections stay within their bounds, and each is a descendant of its root.
  check(m.GetSections().GetCount() <= CfgManager::kMaxEnumeratedSections + 2);
  for (__ListPosition* p = m.GetSections().GetHeadPosition(); p;) {
    const CfgSection* s = CfgSectionList::GetNext(p);
    const char* name = s->GetName();
    check(std::strcmp(name, "Readers") == 0 || std::strcmp(name, "Apps") == 0 ||
          CfgSectionList::IsDescendant(name, "Readers", false) || CfgSectionList::IsDescendant(name, "Apps", false));
    for (__ListPosition* q = s->GetHeadPosition(); q;) {
      const CfgParamAndValue* o = CfgParamAndValueList::GetNext(q);
      const char* text = nullptr;
      long n = 0;
      bool b = false;
      const unsigned char* bytes = nullptr;
      unsigned len = 0;
      o->GetStringValue(text);
      o->GetLongValue(n);
      o->GetBoolValue(b);
      o->GetBinaryValue(bytes, len);
    }
  }
  return 0;
}
