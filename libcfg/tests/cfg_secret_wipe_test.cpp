// PINs and passwords read from a configuration file leave no copy in freed
// memory: the parser's line and value buffers, the getters' copies, the
// manager's copies and the text written back are wiped before they go back
// to the heap. The test binary's operator delete looks into every block
// freed while a case runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <malloc.h>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "StrUtils.h"
#include "cfgfile.h"
#include "manager.h"

// Where a sanitizer runtime is linked, a hit prints the stack that freed it.
extern "C" void __sanitizer_print_stack_trace() __attribute__((weak));

#include "cfg_temp_dir.h"

namespace {

// While armed, every freed block is searched for any run of kWindow
// characters of the needles; hits are counted, blocks freed are counted too.
constexpr std::size_t kWindow = 6;
bool g_armed = false;
const std::vector<std::string>* g_needles = nullptr;
long g_freed = 0;
long g_hits = 0;
std::string* g_firstHit = nullptr;

bool holdsNeedle(const unsigned char* block, std::size_t size)
{
  for (const std::string& needle : *g_needles)
    for (std::size_t at = 0; at + kWindow <= needle.size(); ++at)
      if (memmem(block, size, needle.data() + at, kWindow)) return true;
  return false;
}

void inspect(void* p, std::size_t size)
{
  if (!g_armed || !p) return;
  g_armed = false;  // what is recorded here allocates
  ++g_freed;
  if (holdsNeedle(static_cast<const unsigned char*>(p), size) && g_hits++ == 0) {
    g_firstHit = new std::string(static_cast<const char*>(p), size);
    if (__sanitizer_print_stack_trace) __sanitizer_print_stack_trace();
  }
  g_armed = true;
}

}  // namespace

// The whole test binary allocates through these; they forward to malloc/free.
__attribute__((noinline)) void* operator new(std::size_t n)
{
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
__attribute__((noinline)) void* operator new[](std::size_t n) { return operator new(n); }
__attribute__((noinline)) void* operator new(std::size_t n, const std::nothrow_t&) noexcept
{
  return std::malloc(n ? n : 1);
}
__attribute__((noinline)) void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept
{
  return operator new(n, t);
}
__attribute__((noinline)) void operator delete(void* p) noexcept
{
  if (p) inspect(p, malloc_usable_size(p));
  std::free(p);
}
__attribute__((noinline)) void operator delete[](void* p) noexcept { operator delete(p); }
__attribute__((noinline)) void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
__attribute__((noinline)) void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }

// Where a sanitizer runtime is linked, a hit prints the stack that freed it.
extern "C" void __sanitizer_print_stack_trace() __attribute__((weak));

namespace {

// Arms the inspection of freed blocks for one case.
class FreedBlocks {
public:
  explicit FreedBlocks(const std::vector<std::string>& needles)
  {
    g_needles = &needles;
    g_freed = g_hits = 0;
    g_firstHit = nullptr;
    g_armed = true;
  }
  ~FreedBlocks() { stop(); }
  void stop()
  {
    g_armed = false;
    if (g_firstHit) {
      first = *g_firstHit;
      delete g_firstHit;
      g_firstHit = nullptr;
    }
  }
  long freed() const { return g_freed; }
  long hits() const { return g_hits; }
  std::string first;  // the first block that held a needle
};

class SecretWipe : public CfgTempDir {
protected:
  using CfgTempDir::put;
  std::string put(const std::string& content) { return put("template.ini", content); }
};

// Long enough that the line and value buffers grow several times.
const char kPin[] = "Qz7PinWx48213379Kd0Lm55Rt2026Vb9";
const char kPinTail[] = "Hy3Ju8Np61Cq";

// Parsing: each row's file holds a PIN written in one of the forms the
// reader takes; the model must hold it, and no freed block may.
TEST_F(SecretWipe, ParsedPinLeavesNoCopyInFreedMemory)
{
  struct Row {
    const char* what;
    bool ini;
    std::string content;
    const char* section;
    std::string expect;
  };
  const std::string pin = kPin;
  const Row rows[] = {
      {"plain value", true, "[Token1]\nUserPin = " + pin + "\nTokenLabel = Podpis\n", "Token1", pin},
      {"quoted value with escapes", true, "[Token1]\nUserPin = \"" + pin + "\\t\" # comment\n", "Token1",
       pin + "\t"},
      {"value continued on the next line", true, "[Token1]\nUserPin = " + pin + " \\\n  " + kPinTail + "\n",
       "Token1", pin + " " + kPinTail},
      {"quoted continuation", true, "[Token1]\nUserPin = " + pin + "\\\n\"" + kPinTail + "\"\n", "Token1",
       pin + kPinTail},
      {"levels in the option name", false, "Token1\\UserPin = " + pin + "\n", "Token1", pin},
      {"line refused after the PIN line", true, "[Token1]\nUserPin = " + pin + "\nbroken \"line\n", "Token1", pin},
  };
  const std::vector<std::string> needles = {pin, kPinTail};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string path = put(r.content);
    std::string held;
    FreedBlocks freed(needles);
    {
      std::unique_ptr<CfgFile> f(r.ini ? new CfgIniFile(false) : new CfgFile());
      ASSERT_TRUE(f->InitializeConfig(path.c_str()));
      ASSERT_TRUE(f->PrepareReading());
      const CfgSection* s = f->GetSections().FindSection(r.section, true);
      const CfgParamAndValue* o = s ? s->FindOption("UserPin", true) : nullptr;
      const char* v = nullptr;
      ASSERT_TRUE(o && o->GetStringValue(v));
      EXPECT_TRUE(std::strlen(v) == r.expect.size() && std::memcmp(v, r.expect.data(), r.expect.size()) == 0);
    }
    freed.stop();
    EXPECT_GT(freed.freed(), 0);
    EXPECT_EQ(freed.hits(), 0) << "first block: " << freed.first;
  }
}

// The typed getters read the text of the option and convert it: the text's
// copy is theirs to wipe; a binary value comes back to the caller only.
TEST_F(SecretWipe, TypedGetterCopiesAreWiped)
{
  const std::string path = put("[Token1]\nPinNumber = 4021907355661288\nKeyPassword = hex:6B61726F6C696E615F68"
                               "61736C6F5F31323334\n");
  const std::vector<std::string> needles = {"4021907355661288", "6B61726F6C696E615F6861736C6F5F31323334",
                                            "karolina_haslo_1234"};
  {
    CfgIniFile f(false);
    ASSERT_TRUE(f.InitializeConfig(path.c_str()));
    ASSERT_TRUE(f.PrepareReading());
    // From here on the getters only; the model wipes its own values.
    FreedBlocks freed(needles);
    bool found = false;
    EXPECT_EQ(f.ReadOptionInt("Token1", "PinNumber", 0, &found), 4021907355661288L);
    EXPECT_TRUE(found);
    std::string key = f.ReadOptionBinary("Token1", "KeyPassword", &found);
    EXPECT_TRUE(found);
    EXPECT_EQ(key.size(), 19u);
    EXPECT_EQ(std::memcmp(key.data(), "karolina_haslo_1234", 19), 0);
    ZeroizeMemory(&key[0], key.size());
    freed.stop();
    EXPECT_GT(freed.freed(), 0);
    EXPECT_EQ(freed.hits(), 0) << "first block: " << freed.first;
  }
}

// The manager takes string and binary values from its sources through the
// getters' copies.
TEST_F(SecretWipe, ManagerCopiesFromItsSourcesAreWiped)
{
  const std::string pin = kPin;
  const std::string path = put("UserPin = " + pin + "\nSoPuk = hex:51377A39584B3244\n");
  const std::vector<std::string> needles = {pin, "51377A39584B3244", "Q7z9XK2D"};
  FreedBlocks freed(needles);
  {
    CfgManager m;
    ASSERT_NE(m.AddOption("UserPin", nullptr, CfgString, true), nullptr);
    ASSERT_NE(m.AddOption("SoPuk", nullptr, CfgBinary, true), nullptr);
    ASSERT_NE(m.AddNewTail(CfgManager::KindIniFile, path.c_str()), nullptr);
    ASSERT_TRUE(m.ReadConfig()) << m.GetLastErrorDescription();
    const char* v = nullptr;
    ASSERT_TRUE(m.GetOptionStringValue("UserPin", v));
    EXPECT_STREQ(v, kPin);
    const unsigned char* data = nullptr;
    unsigned length = 0;
    ASSERT_TRUE(m.GetOptionBinaryValue("SoPuk", data, length));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), length).compare("Q7z9XK2D"), 0);
  }
  freed.stop();
  EXPECT_EQ(freed.hits(), 0) << "first block: " << freed.first;
}

// Writing the file back: the regenerated text, grown over many options, and
// the quoted form of a value are wiped; the file holds the values.
TEST_F(SecretWipe, TextWrittenBackIsWiped)
{
  struct Row {
    const char* what;
    bool ini;
    std::string value;  // as set
    std::string line;   // as written
  };
  const std::string pin = kPin;
  const Row rows[] = {
      {"plain file, plain value", false, pin, "\"Token1\\\\UserPin\" = " + pin + "\n"},
      {"ini file, quoted value", true, pin + "\"#", "UserPin = \"" + pin + "\\\"#\"\n"},
  };
  const std::vector<std::string> needles = {pin};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // The PIN's option comes first, so that the text grows after it.
    std::string content = r.ini ? "[Token1]\nUserPin = 0000\n" : "Token1\\UserPin = 0000\n";
    for (int i = 0; i < 40; ++i)
      content += std::string(r.ini ? "" : "Token1\\") + "Option" + std::to_string(i) + " = value " +
                 std::to_string(i) + "\n";
    const std::string path = put(content);
    {
      FreedBlocks freed(needles);
      {
        std::unique_ptr<CfgFile> f(r.ini ? new CfgIniFile(false) : new CfgFile());
        ASSERT_TRUE(f->InitializeConfig(path.c_str()));
        ASSERT_TRUE(f->PrepareReading());
        ASSERT_TRUE(f->WriteOptionString("Token1", "UserPin", r.value.c_str()));
        ASSERT_TRUE(f->Flush()) << f->GetErrorList();
      }
      freed.stop();
      EXPECT_EQ(freed.hits(), 0) << "first block: " << freed.first;
    }
    EXPECT_NE(slurp(path).find(r.line), std::string::npos) << slurp(path);
  }
}

}  // namespace

namespace {

// Messages about an option whose name marks a PIN, a PUK or a password show
// its value masked; the collected text is what the module logs.
TEST_F(SecretWipe, MessagesMaskSecretValues)
{
  struct Row {
    const char* what;
    std::string content;
    const char* readBool;  // option read as a boolean from section S, or null
    const char* expect;    // in the error text
    const char* hidden;    // nowhere in it
  };
  const Row rows[] = {
      {"duplicate in a section", "[T]\nUserPin = 4711\nuserpin = 98127364\n", nullptr,
       "[Section T] Duplicate option: userpin = *** ignored", "98127364"},
      {"duplicate at the top", "SoPuk = a\nSOPUK = 55443322\n", nullptr, "Duplicate option: SOPUK = *** ignored",
       "55443322"},
      {"password in Polish", "Haslo = x\nhaslo = zielona_zaba\n", nullptr, "Duplicate option: haslo = *** ignored",
       "zielona"},
      {"invalid value of a secret", "[S]\nKeyPassword = tajne_77\n", "KeyPassword",
       "Error reading boolean option 'KeyPassword': invalid value: '***'", "tajne_77"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    CfgIniFile f(false);
    ASSERT_TRUE(f.InitializeConfig(put(r.content).c_str()));
    ASSERT_TRUE(f.PrepareReading());
    if (r.readBool) {
      bool found = true;
      f.ReadOptionBool("S", r.readBool, false, &found);
      EXPECT_FALSE(found);
    }
    EXPECT_NE(f.GetErrorList().find(r.expect), std::string::npos) << f.GetErrorList();
    EXPECT_EQ(f.GetErrorList().find(r.hidden), std::string::npos) << f.GetErrorList();
  }
}

}  // namespace
