// Token-initialisation templates from hostile INI text: the checks against a
// card whose PIN limits and type the first three octets give, the label rule,
// the expansion of every value, and the token lines written to a scratch file.
// Output files named by the template are replaced by the scratch file, so the
// input never chooses where anything is created.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <string>

#include "src/pkcs11/pkcs11impl/tests/card/template_card.h"
#include "src/pkcs11/pkcs11impl/card/scardmgr.h"
#include "section.h"
#include "src/pkcs11/pkcs11impl/card/tokentemplate.h"

namespace {

std::string g_dir;

void removeWorkDir()
{
  for (const char* name : {"/in.ini", "/pins.txt"}) unlink((g_dir + name).c_str());
  rmdir(g_dir.c_str());
}

const std::string& workDir()
{
  if (g_dir.empty()) {
    char tmp[] = "/tmp/tplfuzzXXXXXX";
    const char* made = mkdtemp(tmp);
    if (!made) std::abort();
    g_dir = made;
    std::atexit(removeWorkDir);
  }
  return g_dir;
}

void check(bool ok)
{
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size < 3 || size > 8192) return 0;
  const std::string path = workDir() + "/in.ini";
  const std::string pins = workDir() + "/pins.txt";
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data + 3), static_cast<std::streamsize>(size - 3));
  }
  try {
    CfgIniFile file;
    file.InitializeConfig(path.c_str());
    if (!file.PrepareReading()) return 0;
    CfgSectionList& list = file.GetSections();
    const int count = tokentemplate::TokenCount(&list);

    // Every value expands or fails cleanly; text without a dollar sign is kept.
    std::string out;
    for (__ListPosition* p = list.GetHeadPosition(); p;) {
      const CfgSection* s = CfgSectionList::GetNext(p);
      for (__ListPosition* q = s->GetHeadPosition(); q;) {
        const CfgParamAndValue* o = CfgParamAndValueList::GetNext(q);
        const char* v = nullptr;
        if (!o->GetStringValue(v) || !v) continue;
        for (int index = -1; index <= count && index < 4; ++index) {
          const char* r = SCardManager::ExpandConfigVariables(v, &list, out, index);
          if (!std::strchr(v, '$')) check(r && out == v);
        }
        SCardManager::IsEnvVarPresent("SoPin", v, true);
      }
    }
    for (int index = -1; index <= count && index < 8; ++index) {
      check(!SCardManager::GetTokenLabelFromCfgSections(&list, index, "Fallback").empty());
      SCardManager::IsTokenLabelUsedInCfgSections("KARVEN", &list, index, nullptr, true, true);
    }

    // Output files go to the scratch file only.
    for (int index = 0; index < count; ++index)
      tokentemplate::TokenSection(&list, index)->DelOption("OutputPinFile", true);
    SCardManager::SetOptionStringValue(&list, "OutputPinFile", "", pins.c_str());

    templatecard::CardRecord rec(data[0], data[1], data[2] % 8);
    CK_RV rv = SCardManager::CheckParametrizedTokenParams(&rec.info, &list, (data[2] & 0x80) != 0);
    const char* errors = rec.info.GetErrorDescription(-1);
    if (rv == CKR_OK) {
      check(errors == nullptr);
    } else {
      check(rv == CKR_ARGUMENTS_BAD);
      check(errors && *errors && errors[std::strlen(errors) - 1] == '\n');
    }

    for (int index = 0; index < count && index < 4; ++index) {
      rv = SCardManager::WriteParametrizedTokenParams(nullptr, index, &list, nullptr);
      check(rv == CKR_OK || rv == CKR_ARGUMENTS_BAD);
    }
    rv = SCardManager::WriteParametrizedTokenGlobalSoPinIfNeeded(nullptr, &list, nullptr);
    check(rv == CKR_OK || rv == CKR_ARGUMENTS_BAD);
    unlink(pins.c_str());

    // A generated PIN from the template's character set.
    const char* set = get_pin_random_chars(tokentemplate::LookupString(&list, 0, "RandomPinChars", false));
    unsigned char pin[64];
    unsigned long length = sizeof pin;
    rv = SCardManager::GenerateRandomPin(nullptr, pin, &length, data[0] % 17, set);
    check(rv == CKR_OK || rv == CKR_ARGUMENTS_BAD || rv == CKR_BUFFER_TOO_SMALL);
    if (rv == CKR_OK) check(length <= sizeof pin);
  } catch (const std::bad_alloc&) {
  }
  return 0;
}
