// Checks of a token-initialisation template against the card in the reader,
// made before anything on the card changes. Each fault is described in
// words in the reader record; the first fault ends the check.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "libsmartcard/sc_buffer.h"
#include "libsmartcard/sc_card.h"
#include "src/pkcs11/pkcs11impl/card/scardmgr.h"
#include "section.h"
#include "src/pkcs11/pkcs11impl/card/tokentemplate.h"

namespace {

constexpr std::int32_t kCardTypeCosmopolic = 3;
constexpr std::int32_t kCardTypeIasEcc = 7;

struct Limits {
  unsigned long min, max;
};

std::string limitsText(const char* format, unsigned long a, unsigned long b)
{
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, format, a, b);
  return buffer;
}

class Checker {
public:
  Checker(SCReaderInfo* info, CfgSectionList* list, Limits pin, Limits puk, std::int32_t cardType)
      : m_info(info), m_list(list), m_pin(pin), m_puk(puk), m_cardType(cardType)
  {
  }

  bool fail(const char* message, const char* value, int index, const std::string& label)
  {
    SCardManager::SetErrorDescriptionInConfigAllAppsOnCard(m_info, message, value, index, label.c_str());
    return false;
  }

  bool charSet(const char* commonKey, const char* ownKey, bool globalOnly, int index, const std::string& label,
               const char* message)
  {
    const char* v = tokentemplate::LookupString(m_list, index, ownKey, globalOnly);
    if (tokentemplate::IsDefaultValue(v)) v = tokentemplate::LookupString(m_list, index, commonKey, false);
    const char* set = get_pin_random_chars(v);
    std::vector<std::uint32_t> chars;
    bool wide = false;
    tokentemplate::SplitCharSet(set, chars, wide);
    bool twoDifferent = false;
    for (std::uint32_t c : chars)
      if (c != chars[0]) twoDifferent = true;
    if (!twoDifferent) return fail(message, set, index, label);
    return true;
  }

  // A length key: a missing value takes the limit on its side; a value
  // beyond the other limit, a non-number or a result of 0 fails.
  bool lengthKey(const char* key, bool isMin, Limits lim, bool globalOnly, int index, const std::string& label,
                 const char* format, unsigned long& effective)
  {
    const char* v = tokentemplate::LookupString(m_list, index, key, globalOnly);
    unsigned long n = 0;
    if (tokentemplate::IsDefaultValue(v)) {
      n = isMin ? lim.min : lim.max;
    } else {
      bool ok = tokentemplate::ParseNumber(v, n);
      if (ok && isMin && n > lim.max) ok = false;
      if (ok && !isMin && n < lim.min) ok = false;
      if (!ok) return fail(limitsText(format, lim.min, lim.max).c_str(), v, index, label);
      if (isMin && n < lim.min) n = lim.min;
      if (!isMin && n > lim.max) n = lim.max;
    }
    if (n == 0) return fail(limitsText(format, lim.min, lim.max).c_str(), v ? v : "", index, label);
    effective = n;
    return true;
  }

  bool explicitValue(const char* value, unsigned long min, unsigned long max, int index, const std::string& label,
                     const char* format)
  {
    unsigned long n = std::strlen(value);
    if (n < min || n > max) return fail(limitsText(format, min, max).c_str(), nullptr, index, label);
    return true;
  }

  // One PIN or PUK: its value keyword, its set, its lengths and an explicit
  // value's length. Keywords that cannot be written as a value are refused.
  bool secret(const char* valueKey, const char* ownCharsKey, const char* minKey, const char* maxKey, bool globalOnly,
              Limits lim, int index, const std::string& label, const char* charsMsg, const char* minMsg,
              const char* maxMsg, const char* valueMsg, PinValueOperation& op)
  {
    const char* value = tokentemplate::LookupString(m_list, index, valueKey, globalOnly);
    op = get_pin_operation_from_pin_value(value);
    if (op == PinValueOperation::NotInitialized || op == PinValueOperation::Blocked) {
      std::string msg = std::string("Invalid keyword for ") + valueKey;
      return fail(msg.c_str(), value, index, label);
    }
    if (op == PinValueOperation::Random &&
        !charSet("RandomPinChars", ownCharsKey, globalOnly, index, label, charsMsg))
      return false;
    unsigned long mn = 0, mx = 0;
    if (!lengthKey(minKey, true, lim, globalOnly, index, label, minMsg, mn)) return false;
    if (!lengthKey(maxKey, false, lim, globalOnly, index, label, maxMsg, mx)) return false;
    if (op == PinValueOperation::Explicit && !explicitValue(value, mn, mx, index, label, valueMsg)) return false;
    return true;
  }

  bool outputFile(const char* raw, int index, const std::string& label, const char* prefix, const char* openMsg,
                  bool tokenPart)
  {
    std::string path;
    const char* expanded = SCardManager::ExpandConfigVariables(raw, m_list, path, -1);
    if (!expanded || path.empty()) {
      std::string text = std::string(prefix) + ": Invalid option OutputPinFile value: " + (raw ? raw : "");
      SCardManager::GetInstance().LogEntry(SC_E_PKCS15_BAD_CONFIG, "%s", text.c_str());
      SCardManager::SetErrorDescriptionInConfigAllAppsOnCard(m_info, text.c_str(), nullptr, -1, nullptr);
      return false;
    }
    int fd = tokentemplate::OpenForAppend(path.c_str());
    if (fd < 0) {
      SCardManager::SetErrorDescriptionInConfigAllAppsOnCard(m_info, openMsg, path.c_str(), tokenPart ? index : -1,
                                                             tokenPart ? label.c_str() : nullptr);
      return false;
    }
    ::close(fd);
    return true;
  }

  bool run(bool checkOutputFiles)
  {
    bool globalFile = false;
    const int count = tokentemplate::TokenCount(m_list);
    for (int i = 0; i < count; ++i) {
      const std::string label = SCardManager::GetTokenLabelFromCfgSections(m_list, i, nullptr);
      PinValueOperation userPin, userPuk, soPin, soPuk;
      if (!secret("UserPin", "RandomUserPinChars", "UserPinMinLen", "UserPinMaxLen", false, m_pin, i, label,
                  "Invalid value for random chars for user PIN",
                  "Invalid value for minimum user pin length (valid lengths are from %lu to %lu)",
                  "Invalid value for maximum user pin length (valid lengths are from %lu to %lu)",
                  "Invalid user PIN value according minimum and maximum lengths (specified lengths are from %lu to "
                  "%lu)",
                  userPin))
        return false;
      if (!secret("UserPuk", "RandomUserPukChars", "UserPukMinLen", "UserPukMaxLen", false, m_puk, i, label,
                  "Invalid value for random chars for user PUK",
                  "Invalid value for minimum user PUK length (valid lengths are from %lu to %lu)",
                  "Invalid value for maximum user PUK length (valid lengths are from %lu to %lu)",
                  "Invalid user PUK value according minimum and maximum lengths (specified lengths are from %lu to "
                  "%lu)",
                  userPuk))
        return false;
      bool soLocal = get_bool_value(tokentemplate::LookupString(m_list, i, "SoPinIsLocal", false), false);
      if (soLocal && m_cardType != kCardTypeIasEcc)
        return fail("Admin (Security Officer) PIN can't be local for token", nullptr, i, label);
      if (!secret("SoPin", "RandomSoPinChars", "SoPinMinLen", "SoPinMaxLen", true, m_pin, i, label,
                  "Invalid value for random chars for admin (Security Officer) PIN",
                  "Invalid value for minimum admin PIN length (valid lengths are from %lu to %lu)",
                  "Invalid value for maximum admin PIN length (valid lengths are from %lu to %lu)",
                  "Invalid admin (SO) PIN value according minimum and maximum lengths (specified lengths are from "
                  "%lu to %lu)",
                  soPin))
        return false;
      if (!soLocal && soPin == PinValueOperation::Random) globalFile = true;
      if (!secret("SoPuk", "RandomSoPukChars", "SoPukMinLen", "SoPukMaxLen", true, m_puk, i, label,
                  "Invalid value for random chars for admin (Security Officer) PUK",
                  "Invalid value for maximum admin PUK length (valid lengths are from %lu to %lu)",
                  "Invalid value for maximum admin PUK length (valid lengths are from %lu to %lu)",
                  "Invalid admin (SO) PUK value according minimum and maximum lengths (specified lengths are from "
                  "%lu to %lu)",
                  soPuk))
        return false;
      if (!soLocal && soPuk == PinValueOperation::Random) globalFile = true;

      // Every token line needs a usable file, generated values above all.
      if (checkOutputFiles) {
        const char* raw = tokentemplate::LookupString(m_list, i, "OutputPinFile", false);
        if (!outputFile(raw, i, label, label.c_str(), "Can't open file for writing generated pins", true))
          return false;
        if (globalFile) {
          const char* format = tokentemplate::LookupString(m_list, i, "OutputPinFormat", false);
          if (tokentemplate::IsDefaultValue(format)) format = tokentemplate::kDefaultTokenLineFormat;
          bool namesPin = SCardManager::IsEnvVarPresent("SoPin", format, true) ||
                          SCardManager::IsEnvVarPresent("__SET_SoPin", format, true);
          bool namesPuk = SCardManager::IsEnvVarPresent("SoPuk", format, true) ||
                          SCardManager::IsEnvVarPresent("__SET_SoPuk", format, true);
          globalFile = !(namesPin && namesPuk);
        }
      }
    }
    if (globalFile) {
      const char* raw = tokentemplate::LookupString(m_list, -1, "OutputPinFile", true);
      if (!outputFile(raw, -1, std::string(), "Global optins",
                      "Can't open file for writing generated global admin pin", false))
        return false;
    }
    return true;
  }

private:
  SCReaderInfo* m_info;
  CfgSectionList* m_list;
  Limits m_pin, m_puk;
  std::int32_t m_cardType;
};

}  // namespace

void SCardManager::SetErrorDescriptionInConfigAllAppsOnCard(SCReaderInfo* info, const char* message,
                                                            const char* value, int tokenIndex,
                                                            const char* tokenLabel)
{
  if (!info) return;
  std::string text = message ? message : "";
  if (value) text += std::string(": ") + value;
  if (tokenIndex >= 0) {
    if (tokenLabel && *tokenLabel)
      text += std::string(", on token ") + tokenLabel + " (number " + std::to_string(tokenIndex + 1) + ")";
    else
      text += ", on token number " + std::to_string(tokenIndex + 1);
  }
  text += "\n";
  info->SetErrorDescription(text.c_str(), -1, true);
}

CK_RV SCardManager::CheckParametrizedTokenParams(SCReaderInfo* info, CfgSectionList* list, bool checkOutputFiles)
{
  if (!info) return CKR_FUNCTION_FAILED;
  SCCard* card = cardOf(info);
  if (!card) return CKR_TOKEN_NOT_RECOGNIZED;
  if (!info->GetPkcs15Card()) return CKR_FUNCTION_FAILED;
  if (!list) return CKR_ARGUMENTS_BAD;

  // A reader that lost its connection refuses the transaction by throwing.
  std::unique_ptr<SCTransactionGuard> guard;
  try {
    guard.reset(new SCTransactionGuard(*card, true));
  } catch (...) {
    return CKR_TOKEN_NOT_RECOGNIZED;
  }
  SCCardInfo_t ci;
  std::memset(&ci, 0, sizeof ci);
  card->GetCardInfo(&ci);
  // A bound of 0 means the card sets none on that side.
  Limits pin{ci.capabilities[0], ci.capabilities[1] ? ci.capabilities[1] : 255ul};
  Limits puk = ci.cardType == kCardTypeCosmopolic ? Limits{4, 16} : pin;
  Checker checker(info, list, pin, puk, ci.cardType);
  return checker.run(checkOutputFiles) ? CKR_OK : CKR_ARGUMENTS_BAD;
}
