// The output PIN file: one token line per created token and, when needed,
// one card line with the card-wide SO PIN, appended for the person who
// issues the cards.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>

#include "StrUtils.h"
#include "src/pkcs11/pkcs11impl/card/scardmgr.h"
#include "section.h"
#include "src/pkcs11/pkcs11impl/card/tokentemplate.h"

namespace {

std::string tokenName(const CfgSectionList* list, int index)
{
  const CfgSection* token = tokentemplate::TokenSection(list, index);
  char buffer[64];
  if (!token) {
    std::snprintf(buffer, sizeof buffer, "Token numer %u", 4294967295u);
    return buffer;
  }
  const char* label = SCardManager::GetOptionStringValue(token, "__SET_TokenLabel", nullptr);
  if (!label) label = SCardManager::GetOptionStringValue(token, "TokenLabel", nullptr);
  if (tokentemplate::IsDefaultValue(label)) {
    std::snprintf(buffer, sizeof buffer, "Token numer %u", static_cast<unsigned>(index));
    return buffer;
  }
  return label;
}

// Logs a fault and describes it on the token's application, or on every
// application and the reader when the index lies beyond them.
void report(SCReaderInfo* info, int index, const std::string& text)
{
  SCardManager::GetInstance().LogEntry(SC_E_PKCS15_BAD_CONFIG, "%s", text.c_str());
  if (!info) return;
  std::string line = text + "\n";
  if (index >= 0 && index < info->GetAppInfoCount())
    info->SetErrorDescription(line.c_str(), index, true);
  else
    info->SetErrorDescription(line.c_str(), -1, true);
}

// The file named by the caller, else the template's OutputPinFile expanded
// with the global scope. `found` false when there is none; a value that
// cannot be expanded, or expands to nothing, is a fault.
bool targetPath(const CfgSectionList* list, int index, bool globalOnly, const char* given, std::string& path,
                bool& found, std::string& raw)
{
  found = false;
  if (given && *given) {
    path = given;
    found = true;
    return true;
  }
  const char* v = tokentemplate::LookupString(list, index, "OutputPinFile", globalOnly);
  if (!v) return true;
  raw = v;
  found = true;
  return SCardManager::ExpandConfigVariables(v, list, path, -1) && !path.empty();
}

// Appends the whole text; false with errno on failure.
bool appendLine(const std::string& path, const std::string& text)
{
  int fd = tokentemplate::OpenForAppend(path.c_str());
  if (fd < 0) return false;
  const char* p = text.data();
  std::size_t left = text.size();
  while (left) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      errno = e;
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) return false;
  return true;
}

std::string systemError(int e) { return std::error_code(e, std::generic_category()).message(); }

// Constant-time comparison of two PIN texts.
bool samePin(const char* a, const char* b)
{
  std::size_t la = std::strlen(a), lb = std::strlen(b);
  unsigned diff = la != lb;
  std::size_t n = la < lb ? la : lb;
  for (std::size_t i = 0; i < n; ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace

CK_RV SCardManager::WriteParametrizedTokenParams(SCReaderInfo* info, int tokenIndex, CfgSectionList* list,
                                                 const char* path)
{
  CfgSection* global = tokentemplate::GlobalSection(list);
  if (!global) return CKR_OK;
  const std::string name = tokenName(list, tokenIndex);
  std::string target, raw;
  bool found = false;
  if (!targetPath(list, tokenIndex, false, path, target, found, raw)) {
    report(info, tokenIndex, name + ": Invalid option OutputPinFile value: " + raw);
    return CKR_ARGUMENTS_BAD;
  }
  if (!found) return CKR_OK;

  const char* format = tokentemplate::LookupString(list, tokenIndex, "OutputPinFormat", false);
  if (tokentemplate::IsDefaultValue(format)) format = tokentemplate::kDefaultTokenLineFormat;
  std::string line;
  if (!ExpandConfigVariables(format, list, line, tokenIndex)) {
    report(info, tokenIndex, name + ": Invalid variable OutputPinFormat contents: " + format);
    return CKR_ARGUMENTS_BAD;
  }
  bool written = appendLine(target, line);
  int e = errno;
  tokentemplate::Wipe(line);
  if (!written) {
    report(info, tokenIndex, name + ": Can't open output pin file " + target + ": " + systemError(e));
    return CKR_FUNCTION_FAILED;
  }

  CfgSection* token = tokentemplate::TokenSection(list, tokenIndex);
  bool soLocal = GetOptionBoolValue(global, "__SET_SoPinIsLocal", false);
  if (token) soLocal = GetOptionBoolValue(token, "__SET_SoPinIsLocal", soLocal);
  if (token && !soLocal && (IsEnvVarPresent("SoPin", format, true) || IsEnvVarPresent("__SET_SoPin", format, true)))
    SetOptionBoolValue(token, "__SET_SoPinSaved", true);
  return CKR_OK;
}

CK_RV SCardManager::WriteParametrizedTokenGlobalSoPinIfNeeded(SCReaderInfo* info, CfgSectionList* list,
                                                              const char* path)
{
  CfgSection* global = tokentemplate::GlobalSection(list);
  if (!global) return CKR_OK;
  std::string target, raw;
  bool found = false;
  if (!targetPath(list, -1, true, path, target, found, raw)) {
    report(info, -1, "Global optins: Invalid option OutputPinFile value: " + raw);
    return CKR_ARGUMENTS_BAD;
  }
  if (!found) return CKR_OK;

  bool saved = GetOptionBoolValue(global, "__SET_SoPinSaved", false);
  bool writeAll = get_bool_value(GetOptionStringValue(global, "WriteAllPins", nullptr),
                                 GetOptionBoolValue(global, "WriteAllPins", false));
  const char* given = GetOptionStringValue(global, "__SET_SoPin", "");
  const char* own = GetOptionStringValue(global, "SoPin", "");
  if (!(writeAll || !saved) || !*given || !(writeAll || !samePin(given, own))) return CKR_OK;

  const char* format = GetOptionStringValue(global, "OutputGlobalSoPinFormat", nullptr);
  if (tokentemplate::IsDefaultValue(format)) format = tokentemplate::kDefaultCardLineFormat;
  std::string line;
  if (!ExpandConfigVariables(format, list, line, -1)) {
    report(info, -1, std::string("Invalid variable OutputGlobalSoPinFormat contents: ") + format);
    return CKR_ARGUMENTS_BAD;
  }
  bool written = appendLine(target, line);
  int e = errno;
  tokentemplate::Wipe(line);
  if (!written) {
    report(info, -1, "Can't open output pin file: " + systemError(e));
    return CKR_FUNCTION_FAILED;
  }
  return CKR_OK;
}
