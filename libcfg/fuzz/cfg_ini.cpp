// Fuzz target for the configuration file reader: the input is parsed as an
// INI file (the first byte picks the file kind and the parse flags), written
// back, and read again; the second model must equal the first, and writing
// it again must give the same bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>

#include "cfgfile.h"

namespace {

void check(bool ok)
{
  if (!ok) std::abort();
}

// Flattens a model into one string so that two models compare with ==. Each option becomes
// section, NUL, name, NUL, value, newline; the NULs keep "ab" + "c" apart from "a" + "bc". A null
// value prints as empty text, so null and empty count as equal here.
std::string dump(const CfgSectionList& sections)
{
  std::string out;
  for (int pass = 0; pass < 2; ++pass) {
    for (__ListPosition* p = sections.GetHeadPosition(); p;) {
      const CfgSection* s = CfgSectionList::GetNext(p);
      // Pass 0 keeps the sections with an empty name, pass 1 the rest, so where nameless sections
      // stand among the named ones has no effect on the comparison.
      if ((*s->GetName() == 0) != (pass == 0)) continue;
      for (__ListPosition* q = s->GetHeadPosition(); q;) {
        const CfgParamAndValue* o = CfgParamAndValueList::GetNext(q);
        const char* v = nullptr;
        o->GetStringValue(v);
        out += std::string(s->GetName()) + '\0' + o->GetName() + '\0' + (v ? v : "") + '\n';
      }
    }
  }
  return out;
}

std::string slurp(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string g_dir;

void removeWorkDir()
{
  // The files go first because rmdir only removes an empty directory.
  for (const char* name : {"/in.conf", "/out.conf"}) unlink((g_dir + name).c_str());
  rmdir(g_dir.c_str());
}

const std::string& workDir()
{
  if (g_dir.empty()) {
    // Memory-backed when available: every round syncs its written files.
    char shm[] = "/dev/shm/cfgfuzzXXXXXX";
    char tmp[] = "/tmp/cfgfuzzXXXXXX";
    // mkdtemp fills in the X characters in place and returns null on failure, which leads to the
    // second pattern. The folder is made once and reused for later inputs.
    const char* made = mkdtemp(shm);
    if (!made) made = mkdtemp(tmp);
    check(made != nullptr);
    g_dir = made;
    std::atexit(removeWorkDir);
  }
  return g_dir;
}

// Bit 0 picks CfgFile, and bit 1 matters only when bit 0 is clear. Mode 6, for example, gives
// CfgIniFile(true) with space removal on and case sensitivity off.
std::unique_ptr<CfgFile> makeFile(std::uint8_t mode, const std::string& path)
{
  std::unique_ptr<CfgFile> f(mode & 1 ? static_cast<CfgFile*>(new CfgFile()) : new CfgIniFile((mode & 2) != 0));
  f->SetParseFlag((mode & 4) != 0, CfgFile::RemoveOptionSpaces | CfgFile::RemoveSectionSpaces);
  f->SetParseFlag((mode & 8) != 0, CfgFile::OptionCaseSensitive | CfgFile::SectionCaseSensitive);
  f->InitializeConfig(path.c_str());
  return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size == 0) return 0;
  const std::uint8_t mode = data[0];
  const std::string path = workDir() + "/in.conf";
  {
    // The inner scope closes the stream, so the bytes are in the file before the parser opens it.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
  }
  std::unique_ptr<CfgFile> first = makeFile(mode, path);
  if (!first->PrepareReading()) return 0;
  const std::string model = dump(first->GetSections());

  // Every reading the model offers stays answerable.
  void* cursor = nullptr;
  std::string name;
  CfgValueType type;
  for (int i = 0; i < 1000 && first->EnumSection(nullptr, cursor, name) == 0; ++i) {
  }
  for (int i = 0; i < 1000 && first->EnumOption(nullptr, cursor, name, type) == 0; ++i) {
  }

  const std::string outPath = workDir() + "/out.conf";
  std::unique_ptr<CfgFile> writer = makeFile(mode, outPath);
  writer->GetSections().Clean();
  // Sections without options are not carried over; dump prints nothing for them either, so the
  // models still match.
  for (__ListPosition* p = first->GetSections().GetHeadPosition(); p;) {
    const CfgSection* s = CfgSectionList::GetNext(p);
    for (__ListPosition* q = s->GetHeadPosition(); q;) {
      const CfgParamAndValue* o = CfgParamAndValueList::GetNext(q);
      const char* v = nullptr;
      o->GetStringValue(v);
      check(writer->WriteOptionString(s->GetName(), o->GetName(), v));
    }
  }
  if (!writer->UnparseFile()) return 0;
  const std::string written = slurp(outPath);

  std::unique_ptr<CfgFile> second = makeFile(mode, outPath);
  check(second->PrepareReading());
  check(dump(second->GetSections()) == model);
  check(second->UnparseFile());
  // The second UnparseFile call overwrites out.conf, which is why the first result was kept in
  // memory beforehand.
  check(slurp(outPath) == written);
  return 0;
}
