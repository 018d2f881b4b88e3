// Initialisation of the card token's card: C_InitToken (the standard token
// or a reinitialisation) and the run over a token-initialisation template
// (deletion, every token, the output PIN file, activation).
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "StrUtils.h"
#include "cfgfile.h"
#include "libpkcs15/scpkcs15app.h"
#include "libsmartcard/sc_card.h"
#include "libsmartcard/sc_errors.h"
#include "libsmartcard/sc_reader.h"
#include "src/pkcs11/pkcs11impl/card/pkcs15token.h"
#include "src/pkcs11/pkcs11impl/card/scardmgr.h"
#include "section.h"
#include "src/pkcs11/pkcs11impl/card/tokentemplate.h"

namespace {

// The one card type for which InitTokenWithParams deletes without a PIN and activates the card at
// the end of the run.
constexpr int kCardTypeIasEcc = 7;
// Compared with the result of GetCardLifeCycleState, not with its type output.
constexpr long kStateNotActivated = 2;
// Longer PIN texts are refused before anything is copied.
constexpr CK_ULONG kMaxPinLength = 0xFFFF;

// The label is turned into a terminated name by buildAppName, which must stay within these 40
// bytes, terminator included.
std::string appName(const CK_UTF8CHAR* label)
{
  char name[40];
  buildAppName(name, label);
  return name;
}

// PIN and PUK values, given or recorded, are wiped before the template's
// memory is released.
class TemplateWiper {
public:
  // Keeps a reference and does not own the list, so the wiper must be destroyed before the list's
  // owner.
  explicit TemplateWiper(CfgSectionList& list) : m_list(list) {}
  ~TemplateWiper()
  {
    static const char* const kSecrets[] = {"UserPin", "UserPuk", "SoPin", "SoPuk"};
    // GetNext moves the position forward itself, which is why neither loop has a step expression.
    for (__ListPosition* p = m_list.GetHeadPosition(); p;) {
      CfgSection* section = CfgSectionList::GetNext(p);
      for (__ListPosition* q = section->GetHeadPosition(); q;) {
        CfgParamAndValue* o = CfgSection::GetNext(q);
        const char* name = o->GetName();
        // Values recorded during the run carry a prefix of six characters. Without it,
        // __SET_UserPin compares equal to UserPin and is wiped like the given value.
        if (strncasecmp(name, "__SET_", 6) == 0) name += 6;
        bool secret = false;
        for (const char* s : kSecrets) secret = secret || strcasecmp(name, s) == 0;
        const char* value = nullptr;
        if (!secret || o->GetType() != CfgString || !o->GetStringValue(value) || !value) continue;
        // The characters are overwritten in place before the value is replaced, since setting an
        // empty string does not by itself clear the old memory.
        ZeroizeMemory(const_cast<char*>(value), std::strlen(value));
        o->SetStringValue("");
      }
    }
  }
  TemplateWiper(const TemplateWiper&) = delete;
  TemplateWiper& operator=(const TemplateWiper&) = delete;

private:
  CfgSectionList& m_list;
};

// Writes two digits for each byte, high half first: 0x3A becomes "3A". A length of zero or less
// gives an empty string.
std::string hexUpper(const unsigned char* data, long n)
{
  static const char kHex[] = "0123456789ABCDEF";
  std::string s;
  for (long i = 0; i < n; ++i) {
    s += kHex[data[i] >> 4];
    s += kHex[data[i] & 0xF];
  }
  return s;
}

// The activation answers success whatever the card did: the card's own
// state tells whether it moved on.
bool activate(SCardManager& mgr, SCReaderInfo* info)
{
  // The configuration flag asks to skip the securing step, so its meaning is reversed here.
  const bool secure = !mgr.GetConfigFlag(SCardManager::CF_SKIP_CARDMANAGER_SECURING);
  if (mgr.ActivateCard(info, secure) < 0) return false;
  int type = 0;
  return mgr.GetCardLifeCycleState(info, &type) != kStateNotActivated;
}

}  // namespace

void CPkcs15Token::AfterInitialization(SCReaderInfo* info)
{
  // A return of 0 means that the personalisation agent is authenticated. The login state is taken
  // from the card session and not from the outcome of the run, so this can be called after a
  // failed initialisation too.
  if (!info || SCardManager::IsPersonalizationAgentAuthenticated(info) != 0) return;
  m_loggedInUser = CKU_KARVEN_PERSONALIZATION_AGENT;
  ClearReplacedMark();
}

// Refreshes the reader and chooses between two ways: a blank card gets the standard token, a card
// with an application is reinitialised under the given or its present label.
CK_RV CPkcs15Token::InitToken(CK_UTF8CHAR* soPin, CK_ULONG soPinLen, CK_UTF8CHAR* label)
{
  if (!IsInitialized()) return CKR_GENERAL_ERROR;
  SCardManager& mgr = SCardManager::GetInstance();
  SCReaderInfo* info = mgr.FindReaderInfoByName(m_readerName);
  if (!info) return CKR_TOKEN_NOT_PRESENT;
  // The limit also keeps the conversion to int below within range. A null PIN is passed on with
  // length 0, whatever length the caller gave.
  if (soPin && soPinLen > kMaxPinLength) return CKR_PIN_LEN_RANGE;
  const char* pin = reinterpret_cast<const char*>(soPin);
  const int pinLength = soPin ? static_cast<int>(soPinLen) : 0;

  const long r = mgr.RefreshReaderInfo(info, m_appIndex, false);
  // Set only for a card found to be uninitialised; every path that leaves it false needs an
  // existing, writable application further down.
  bool standard = false;
  if (r < 0) {
    SCPkcs15App* app = info->GetPkcs15App(m_appIndex);
    if (r == SC_E_PKCS15_CARD_NOT_INITIALIZED) {
      // An uninitialised card has no further applications, so only index 0 can stand for it.
      if (m_appIndex != 0) return CKR_TOKEN_NOT_PRESENT;
      standard = true;
    } else if (r == SC_E_PKCS15_CARD_NOT_ACTIVATED) {
      if (m_appIndex != 0) return CKR_TOKEN_NOT_PRESENT;
      if (!app) return CKR_TOKEN_WRITE_PROTECTED;
    } else {
      if (!app && m_appIndex != 0) return CKR_TOKEN_NOT_PRESENT;
      const CK_RV m = SCardManager::MapToPkcs11Error(r, true);
      if (m == CKR_TOKEN_NOT_RECOGNIZED) {
        // An unrecognised card is written to only if the reader has marked it as not initialised.
        // Otherwise it may hold foreign content, and the error goes back unchanged.
        if (!info->GetFlag(READER_FLAG_CARD_NOT_INITIALIZED)) return m;
        standard = true;
      } else if (m == CKR_INTERNAL_CARD_NOT_INITIALIZED) {
        standard = true;
      } else if (m != CKR_OK && m != CKR_INTERNAL_CARD_NOT_ACTIVATED) {
        return m;
      }
    }
  } else {
    applyAgentSession(info);
    if (!info->GetPkcs15App(m_appIndex)) return CKR_TOKEN_NOT_PRESENT;
  }

  CK_RV rv;
  if (standard) {
    rv = mgr.AddStandardToken(info, appName(label).c_str(), pin, pinLength);
  } else {
    SCPkcs15App* app = info->GetPkcs15App(m_appIndex);
    if (!app) return CKR_TOKEN_NOT_PRESENT;
    // Reinitialising replaces the application, so one that is not marked writable is refused
    // before anything is sent.
    if (!(app->GetFlags() & SCPkcs15App::FLAG_WRITABLE)) return CKR_TOKEN_WRITE_PROTECTED;
    std::string name;
    if (label) {
      name = appName(label);
    } else {
      // Without a label the present one is kept. One byte is held back for the terminator, and a
      // failed or empty read ends the string at position 0, giving an empty name.
      char current[256];
      const long n = app->GetApplicationLabel(current, sizeof current - 1);
      current[n > 0 ? n : 0] = '\0';
      name = current;
    }
    rv = mgr.ReinitToken(info, m_appIndex, name.c_str(), pin, pinLength);
  }
  // Runs after failure as well, and the result of the initialisation is returned unchanged.
  AfterInitialization(info);
  return rv;
}

// Works in phases: examine the card, read and check the template, finish a card that only lacks
// activation, delete old content, then add the tokens one by one and write the output lines.
// Nothing is deleted before the template has passed its check.
CK_RV CPkcs15Token::InitTokenWithParams(CK_UTF8CHAR* soPin, CK_ULONG soPinLen, const char* params, CK_UTF8CHAR* label)
{
  // Without a template this is an ordinary C_InitToken.
  if (!params || !*params) return InitToken(soPin, soPinLen, label);
  if (!IsInitialized()) return CKR_GENERAL_ERROR;
  SCardManager& mgr = SCardManager::GetInstance();
  SCReaderInfo* info = mgr.FindReaderInfoByName(m_readerName);
  if (!info) return CKR_TOKEN_NOT_PRESENT;
  if (soPin && soPinLen > kMaxPinLength) return CKR_PIN_LEN_RANGE;
  const char* pin = reinterpret_cast<const char*>(soPin);
  const int pinLength = soPin ? static_cast<int>(soPinLen) : 0;
  const bool logging = mgr.GetConfigFlag(SCardManager::CF_PKCS15_LOGGING);

  // ---- the card ----
  const CK_RV present = IsTokenPresent();
  if (present != CKR_OK && present != CKR_TOKEN_NOT_RECOGNIZED && present != CKR_INTERNAL_CARD_NOT_INITIALIZED &&
      present != CKR_INTERNAL_CARD_NOT_ACTIVATED)
    return present;
  SCCard* card = cardOf(info);
  std::string model;
  // Stays -1 if the card's record cannot be read, and the card is then handled as an ordinary one.
  int cardType = -1;
  if (card) {
    const char* name = card->GetCardName();
    model = name && *name ? name : "Generic Card";
    SCCardInfo_t ci;
    std::memset(&ci, 0, sizeof ci);
    if (card->GetCardInfo(&ci) >= 0) cardType = static_cast<int>(ci.cardType);
  }
  std::string serial;
  {
    unsigned char buffer[1024];
    // The reported length is limited to the buffer before conversion. A card without a serial
    // number is not an error: the string stays empty and is not entered in the template.
    const long n = mgr.GetPhysicalCardSerialNumber(info, buffer, sizeof buffer, false);
    if (n >= 0)
      serial = hexUpper(buffer, n > static_cast<long>(sizeof buffer) ? static_cast<long>(sizeof buffer) : n);
    else if (n != SC_E_NO_REFERENCED_DATA)
      return SCardManager::MapToPkcs11Error(n, true);
  }
  // An uninitialised card holds nothing to delete. The same is assumed of an unrecognised card,
  // but only when the reader has marked it as not initialised.
  bool deleteFirst = present != CKR_INTERNAL_CARD_NOT_INITIALIZED;
  if (present == CKR_TOKEN_NOT_RECOGNIZED) {
    if (!info->GetFlag(READER_FLAG_CARD_NOT_INITIALIZED)) return CKR_TOKEN_NOT_RECOGNIZED;
    deleteFirst = false;
  }

  // ---- the template ----
  CfgIniFile file(false);
  const bool read = file.InitializeConfig(params) && file.PrepareReading();
  CfgSectionList& list = file.GetSections();
  // Declared after file, so it is destroyed first and wipes the PINs while the sections still
  // exist. This covers every return below, the early ones included.
  TemplateWiper wiper(list);
  if (!read) {
    const std::string text = "Błąd odczytu pliku konfiguracyjnego: " + file.GetErrorList();
    info->SetErrorDescription(text.c_str(), -1, false);
    SCardManager::GetInstance().LogEntry(SC_E_PKCS15_BAD_CONFIG, "%s", file.GetErrorList().c_str());
    return CKR_ARGUMENTS_BAD;
  }
  if (logging && !file.GetErrorList().empty())
    mgr.LogEntry(0, "There were warnings during parsing config file:\n%s", file.GetErrorList().c_str());

  // Old error text is cleared first, so that a description found after the check comes from the
  // check.
  info->CleanLastGlobalError();
  CK_RV rv = SCardManager::CheckParametrizedTokenParams(info, &list, true);
  if (rv != CKR_OK) {
    const char* description = info->GetErrorDescription(-1);
    const bool has = description && *description;
    mgr.LogEntry(SC_E_PKCS15_BAD_CONFIG, "Invalid token initialization template file: %s%s%s", params,
                 has ? ": " : "", has ? description : "");
    return rv;
  }

  CfgSection* global = tokentemplate::GlobalSection(&list);
  // Later steps record values in the global section, so an empty one is added when the template
  // has none.
  if (!global) global = list.AddOrGetSection("", true);
  // TestSettingsOnly turns the deletion and activation steps below into log entries.
  const bool dryRun = SCardManager::GetOptionBoolValue(global, "TestSettingsOnly", false);
  const bool activateCard = SCardManager::GetOptionBoolValue(global, "ActivateCard", true);
  const bool ias = cardType == kCardTypeIasEcc;

  // ---- a card whose personalisation was not ended ----
  // Its application is written already; what the run has left to do is the
  // activation, where the card's rules allow it. A card that refuses it
  // fails the run with its own answer.
  if (ias && present == CKR_INTERNAL_CARD_NOT_ACTIVATED) {
    const char* reader = info->GetName() ? info->GetName() : "";
    if (dryRun) {
      mgr.LogEntry(0, "Test settings only - FAKE Activating card in reader %s...", reader);
      return CKR_OK;
    }
    if (!activateCard) return CKR_TOKEN_WRITE_PROTECTED;
    mgr.LogEntry(0, "Activating card in reader %s...", reader);
    long cardResult = 0;
    // This does the work of activate() directly, because the card's own result is needed for the
    // error text. Success is still judged by the life cycle state and not by that result.
    const bool secure = !mgr.GetConfigFlag(SCardManager::CF_SKIP_CARDMANAGER_SECURING);
    mgr.ActivateCard(info, secure, &cardResult);
    int type = 0;
    if (mgr.GetCardLifeCycleState(info, &type) == kStateNotActivated) {
      char description[256] = {};
      const char* why = cardResult < 0 ? SC_GetErrorDescription(cardResult, description, sizeof description) : nullptr;
      const std::string text = std::string("Aktywacja karty nie powiod\xC5\x82" "a si\xC4\x99") +
                               (why && *why ? std::string(": ") + why : std::string());
      // The refresh clears the description: it is set after it.
      mgr.RefreshReaderInfo(info, -1, true);
      info->SetErrorDescription(text.c_str(), -1, false);
      return CKR_FUNCTION_FAILED;
    }
    const CK_RV written = SCardManager::WriteParametrizedTokenGlobalSoPinIfNeeded(info, &list, nullptr);
    mgr.RefreshReaderInfo(info, -1, true);
    AfterInitialization(info);
    return written;
  }

  // ---- deleting what the card holds ----
  if (deleteFirst) {
    const char* reader = info->GetName() ? info->GetName() : "";
    if (ias) {
      if (dryRun) {
        mgr.LogEntry(0, "Test settings only - FAKE Deleting all card contents in reader %s...", reader);
      } else {
        mgr.LogEntry(0, "Deleting all card contents in reader %s...", reader);
        // For this card type the deletion is called without a PIN; the other branch passes on the
        // caller's.
        rv = mgr.DeleteToken(info, -1, nullptr, 0);
      }
    } else if (dryRun) {
      mgr.LogEntry(0, "Test settings only - FAKE Deleting all tokens from card in reader %s...", reader);
    } else {
      mgr.LogEntry(0, "Deleting all tokens from card in reader %s...", reader);
      rv = mgr.DeleteToken(info, -1, pin, pinLength);
      // The SO PIN from the template is tried only when the caller gave none, so a wrong PIN from
      // the caller is not followed by a second attempt. Length -1 goes with a terminated string.
      if (rv == CKR_USER_NOT_LOGGED_IN && (!pin || pinLength == 0)) {
        // Only a real value is tried: a keyword would cost the card a try.
        const char* templateSo = SCardManager::GetOptionStringValue(global, "SoPin", nullptr);
        if (templateSo && get_pin_operation_from_pin_value(templateSo) == PinValueOperation::Explicit)
          rv = mgr.DeleteToken(info, -1, templateSo, -1);
      }
    }
    // The mark is set only after a real, successful deletion, so a dry run does not claim that the
    // card was reinitialised.
    if (!dryRun && rv == CKR_OK) SCardManager::SetOptionBoolValue(global, "__SET_CardReinitalized", true);
    if (rv != CKR_OK) return rv;
  }

  // ---- the run ----
  if (label) SCardManager::SetOptionStringValue(global, "__ADD_DefaultTokenLabel", appName(label).c_str());
  const int count = tokentemplate::TokenCount(&list);
  SCardManager::SetOptionLongValue(global, "__SET_TokenCount", count);
  if (!model.empty()) SCardManager::SetOptionStringValue(global, "CardModel", model.c_str());
  if (!serial.empty()) SCardManager::SetOptionStringValue(global, "TokenSerialNumber", serial.c_str());

  // Two kinds of failure are kept apart: creation holds the error of adding a token, while
  // lineFailed says that an output line could not be written and result is already final.
  CK_RV creation = CKR_OK;
  bool lineFailed = false;
  CK_RV result = CKR_OK;
  for (int i = 0; i < count; ++i) {
    CfgSection* section = tokentemplate::TokenSection(&list, i);
    SCardManager::SetOptionLongValue(section, "TokenIndex", i);
    if (logging)
      mgr.LogEntry(0, "Adding token '%s' to card in reader %s...", section->GetName(),
                   info->GetName() ? info->GetName() : "");
    creation = mgr.AddParametrizedToken(info, i, &list, pin, pinLength);
    if (creation != CKR_OK) {
      // The line of the failed token is still written, but its own result is ignored so that the
      // creation error is the one returned.
      SCardManager::WriteParametrizedTokenParams(info, i, &list, nullptr);
      break;
    }
    const CK_RV line = SCardManager::WriteParametrizedTokenParams(info, i, &list, nullptr);
    if (line != CKR_OK) {
      SCardManager::WriteParametrizedTokenGlobalSoPinIfNeeded(info, &list, nullptr);
      result = line;
      lineFailed = true;
      break;
    }
  }
  // With a line failure the global line has been written in the loop, so this block is left out
  // and the line is not written twice.
  if (!lineFailed) {
    // Other cards need no activation, and a card with a failed token must not get it. In both
    // cases only the global line is written, and a creation error takes precedence over a write
    // error.
    if (!ias || creation != CKR_OK) {
      const CK_RV cardLine = SCardManager::WriteParametrizedTokenGlobalSoPinIfNeeded(info, &list, nullptr);
      result = creation != CKR_OK ? creation : cardLine;
    } else if (!dryRun && activateCard && !activate(mgr, info)) {
      SCardManager::WriteParametrizedTokenGlobalSoPinIfNeeded(info, &list, nullptr);
      result = CKR_FUNCTION_FAILED;
    } else {
      result = SCardManager::WriteParametrizedTokenGlobalSoPinIfNeeded(info, &list, nullptr);
    }
  }

  // The refresh covers all applications, as the run may have replaced them, and comes before the
  // session check so that this check sees the card's new state.
  mgr.RefreshReaderInfo(info, -1, true);
  AfterInitialization(info);
  return result;
}
