// Plain PKCS#11 token management on a card: the standard token on a card
// without one, reinitialisation under the SO PIN, deletion of one or all
// applications, and the end of a card's use.
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "MemFile.h"
#include "StrUtils.h"
#include "libpkcs15/asnpkcs15pinattributes.h"
#include "libpkcs15/scpkcs15app.h"
#include "libpkcs15/scpkcs15card.h"
#include "libpkcs15/scpkcs15err.h"
#include "libpkcs15/scpkcs15objectlist.h"
#include "libsmartcard/sc_buffer.h"
#include "libsmartcard/sc_card.h"
#include "libsmartcard/sc_card_classic.h"
#include "libsmartcard/sc_reader.h"
#include "src/pkcs11/pkcs11impl/card/scardmgr.h"

namespace {

// Values compared with SCCardInfo_t::cardType. They decide which of the operations below a card
// may take part in and which way each one goes.
constexpr int kCardTypeSetcos441 = 1;
constexpr int kCardTypeCosmopolic = 3;
constexpr int kCardTypeClassic = 4;
constexpr int kCardTypeIasEcc = 7;

// Gives -1 for a null card or one whose info can't be read. That equals none of the constants
// above, so an unknown card falls into the branch for other types instead of needing its own
// check.
int cardTypeOf(const SCCard* card)
{
  SCCardInfo_t ci;
  std::memset(&ci, 0, sizeof ci);
  if (!card || card->GetCardInfo(&ci) < 0) return -1;
  return static_cast<int>(ci.cardType);
}

// The result is never null, so it can go straight into a %s of a log line.
const char* cardName(const SCCard* card)
{
  const char* n = card ? card->GetCardName() : nullptr;
  return n ? n : "";
}

// A PIN handed in, as a zero-terminated copy wiped when it goes.
class PinCopy {
public:
  // A negative length means the PIN is zero-terminated and gets measured here; otherwise exactly
  // that many characters are taken. A null pin leaves the object not present, which differs from a
  // present but empty PIN: callers test present() to learn whether a PIN was handed in at all.
  PinCopy(const char* pin, int length)
  {
    if (!pin) return;
    const std::size_t n = length < 0 ? std::strlen(pin) : static_cast<std::size_t>(length);
    m_value.assign(pin, n);
    m_present = true;
  }
  // The wipe has to happen here, before the string member gives its buffer back. The size check is
  // needed because an empty string has no first character to overwrite.
  ~PinCopy()
  {
    if (!m_value.empty()) ZeroizeMemory(&m_value[0], m_value.size());
  }
  // Copying is barred so that the PIN stays in one buffer with one wipe. With the copy operations
  // deleted there is no move either, so functions take a PinCopy by reference.
  PinCopy(const PinCopy&) = delete;
  PinCopy& operator=(const PinCopy&) = delete;
  const char* get() const { return m_present ? m_value.c_str() : nullptr; }
  bool present() const { return m_present; }

private:
  std::string m_value;
  bool m_present = false;
};

// The label, or the first "label N" (N from 2) that no application other
// than `except` carries.
std::string uniqueLabel(SCPkcs15Card* card, const char* base, const SCPkcs15App* except)
{
  // With "Card" and "Card 2" both taken, the loop tries "Card 2", then "Card 3", and returns the
  // latter. Each try starts from the base text, so suffixes don't pile up. A null base counts as
  // an empty label.
  std::string label = base ? base : "";
  for (int counter = 2; SCardManager::IsAppNameUsed(card, label.c_str(), except) && counter < 100000; ++counter) {
    char buffer[400];
    // The cut at 360 characters leaves room in the 400 bytes for the space, the number and the
    // terminator, so the suffix that makes the label differ is not what gets truncated.
    std::snprintf(buffer, sizeof buffer, "%.360s %d", base ? base : "", counter);
    label = buffer;
  }
  return label;
}

CK_RV mapped(long r) { return SCardManager::MapToPkcs11Error(r, false); }

// The status word sits in the low 16 bits of a negative result, so the bits above it are masked
// off before comparing. A result of zero or more is a success and is not looked at.
bool isSw6A81(long r) { return r < 0 && (static_cast<unsigned long long>(r) & 0xFFFFu) == 0x6A81u; }

// A deep copy of a PIN record through its encoding.
SCPkcs15AuthObject* clonePin(const SCPkcs15AuthObject& pin)
{
  // The record is written into one memory file and parsed back from those bytes, so the copy
  // outlives the profile it came from. Null comes back when encoding, allocation or parsing fails.
  // The caller owns the result.
  MemFile out;
  if (pin.write(&out) <= 0 || out.length() <= 0) return nullptr;
  const long n = static_cast<long>(out.length());
  MemFile in(out[0], n, 0, 0);
  SCPkcs15AuthObject* copy = new (std::nothrow) SCPkcs15AuthObject(0x30);
  if (copy && copy->read(&in, n, 0) <= 0) {
    delete copy;
    copy = nullptr;
  }
  return copy;
}

// What a reinitialisation works on: the application at the index with its
// profile read, its card and its SO PIN object.
struct ReinitTarget {
  // The pointers are borrowed from the reader info and the application; nobody deletes them
  // through this struct.
  SCPkcs15App* app = nullptr;
  SCCard* card = nullptr;
  SCPkcs15AuthObject* so = nullptr;
};

// CKR_OK with `t` filled, or the answer that ends the reinitialisation;
// with `onlyType` not negative, another card type is write-protected.
CK_RV findReinitTarget(SCReaderInfo* info, int tokenIndex, const PinCopy& so, ReinitTarget* t, int onlyType = -1)
{
  // The order of the checks fixes the answer the caller sees: a missing SO PIN is reported before
  // the card is looked at, and a wrong card type before the profile is read. FindAuthObject comes
  // after ReadProfile, as the PIN object is looked up in the profile just read. An application
  // without an SO PIN object can't be reinitialised and counts as write-protected.
  if (!so.present()) return CKR_PIN_INCORRECT;
  if (!info || !info->GetPkcs15Card()) return CKR_FUNCTION_FAILED;
  t->app = info->GetPkcs15App(tokenIndex);
  t->card = cardOf(info);
  if (!t->app || !t->card) return CKR_TOKEN_NOT_RECOGNIZED;
  if (onlyType >= 0 && cardTypeOf(t->card) != onlyType) return CKR_TOKEN_WRITE_PROTECTED;
  const long r = t->app->ReadProfile(false);
  if (r < 0) return mapped(r);
  if (t->app->FindAuthObject(1, &t->so) < 0 || !t->so) return CKR_TOKEN_WRITE_PROTECTED;
  return CKR_OK;
}

std::string applicationLabel(SCPkcs15App* app)
{
  char text[256];
  // The string is built from the returned length, so the buffer needs no terminator. A negative
  // result gives an empty label rather than an error.
  const long n = app->GetApplicationLabel(text, sizeof text - 1);
  return std::string(text, n > 0 ? static_cast<std::size_t>(n) : 0);
}

}  // namespace

// ---- the standard token ----

CK_RV SCardManager::AddStandardToken(SCReaderInfo* info, const char* label, const char* soPin, int soPinLength)
{
  PinCopy so(soPin, soPinLength);
  if (!info || !info->GetPkcs15Card()) return CKR_FUNCTION_FAILED;
  SCCard* card = cardOf(info);
  if (!card) return CKR_TOKEN_NOT_RECOGNIZED;
  SCPkcs15Card* p15 = info->GetPkcs15Card();
  const int type = cardTypeOf(card);
  // These two types need their applet selected before anything is created. A card of such a type
  // that is not an SCCard_ClassIC object is refused, since the selection call exists on that
  // class. Removal and an unsupported card keep their own answers; other failures count as
  // write-protected.
  if (type == kCardTypeClassic || type == kCardTypeIasEcc) {
    SCCard_ClassIC* classic = dynamic_cast<SCCard_ClassIC*>(card);
    if (!classic) return CKR_TOKEN_WRITE_PROTECTED;
    const long r = classic->SelectClassICApplet(nullptr);
    if (r == SC_E_CARD_REMOVED || r == SC_E_NO_SMARTCARD) return CKR_DEVICE_REMOVED;
    if (r == SC_E_CARD_UNSUPPORTED) return CKR_TOKEN_NOT_RECOGNIZED;
    if (r < 0) return CKR_TOKEN_WRITE_PROTECTED;
  }
  const std::string name = uniqueLabel(p15, label, nullptr);

  long r = 0;
  {
    // The inner block ends the transaction before RefreshReaderInfo reads the reader again. The
    // steps inside form a chain on r: each later one runs only while r is not negative, and the
    // first error is the one mapped at the end.
    SCTransactionGuard transaction(*card, true);
    SCSecurityObjectInfo security;
    SCPkcs15App::BuildDefaultSecurityInfo(type, security, -1);
    // The SO PIN and the user PIN get the same administrative reference, taken from the default
    // layout for this card type. The limit of 10 tries is set for the SO PIN alone.
    SCCard::PinInitParams soParams, userParams;
    soParams.pinTryLimit = 10;
    soParams.adminReference = security.getAdmObjectRef();
    userParams.adminReference = security.getAdmObjectRef();

    SCPkcs15App* app = nullptr;
    r = p15->CreateNewDefaultPkcs15Profile(&app, security, name.c_str());
    // Without an SO PIN this part is skipped and the profile is written with a null PIN. With one,
    // the status is asked first: an unset PIN is initialised to the given value and then verified,
    // while one already set is only verified, so a wrong value fails here before the profile is
    // written.
    if (r >= 0 && so.present()) {
      SCPkcs15AuthObject* soObject = nullptr;
      r = app->FindAuthObject(1, &soObject);
      if (r >= 0) {
        const long state = app->GetPinStatus(soObject);
        // A card that has no SO PIN object yet ("no referenced data", as
        // the ClassIC applet answers) has no SO PIN set either.
        if (state == SC_E_PIN_NOT_INITIALIZED || state == SC_E_NO_REFERENCED_DATA) {
          r = app->InitPin(soObject, nullptr, so.get(), soParams, nullptr);
          if (r >= 0) r = app->VerifyPin(soObject, so.get(), true, nullptr);
        } else if (state >= 0) {
          r = app->VerifyPin(soObject, so.get(), true, nullptr);
        } else {
          r = state;
        }
      }
    }
    if (r >= 0) r = p15->WriteCardDir();
    if (r >= 0) r = app->WriteProfile(nullptr, &userParams, so.get(), &soParams);
    // A failure in any step above must not leave a half-built token, so the profiles are removed
    // while the transaction is still open. The result of the removal is not kept; r still holds
    // the original error.
    if (r < 0) p15->DeleteAllProfiles();
  }
  // Done after failure as well as success, because the card may have changed in both cases and the
  // cached reader contents must follow it.
  RefreshReaderInfo(info, -1, true);
  if (r >= 0) return CKR_OK;
  if (r == SC_E_PKCS15_UNSUPPORTED_PROFILE || r == SC_E_PKCS15_PIN_NOT_FOUND) return CKR_TOKEN_NOT_RECOGNIZED;
  return mapped(r);
}

// ---- reinitialisation ----

CK_RV SCardManager::ReinitToken(SCReaderInfo* info, int tokenIndex, const char* label, const char* soPin,
                                int soPinLength)
{
  PinCopy so(soPin, soPinLength);
  ReinitTarget target;
  const CK_RV found = findReinitTarget(info, tokenIndex, so, &target);
  if (found != CKR_OK) return found;
  SCPkcs15App* app = target.app;
  SCCard* card = target.card;
  SCPkcs15Card* p15 = info->GetPkcs15Card();
  SCPkcs15AuthObject* userPin = nullptr;
  app->FindAuthObject(0, &userPin);

  // Held until the function returns, so that verifying the SO PIN, deleting, rebuilding and
  // resetting the user PIN run as one sequence. The PIN is checked before anything is changed: a
  // wrong one ends the call here.
  SCTransactionGuard transaction(*card, true);
  long r = app->VerifyPin(target.so, so.get(), true, nullptr);
  if (r < 0) return mapped(r);

  const std::string oldLabel = applicationLabel(app);
  // The application itself is left out of the search, so keeping its own label does not turn "A"
  // into "A 2". If another application carries "B", relabelling this one to "B" gives "B 2". A
  // null label keeps the old one.
  const std::string name = uniqueLabel(p15, label ? label : oldLabel.c_str(), app);
  const int type = cardTypeOf(card);

  bool rebuild = false;
  // Two ways lead on from here. An IAS ECC card or a qualified token keeps its profile and loses
  // only its user objects; other tokens are deleted and built anew, with the first way as the
  // fallback.
  if (type == kCardTypeIasEcc) {
    LogEntry(0, "%s: reinit standard token %s - deleting all user objects...", cardName(card), name.c_str());
  } else {
    CK_ULONG qualified = 0;
    const CK_RV q = GetQualifiedPartCharacteristics(app, &qualified, false);
    if (q != CKR_OK) return q;
    if (qualified != 0)
      LogEntry(0, "%s: reinit qualified token %s - can't delete qualified profile, deleting all user objects...",
               cardName(card), name.c_str());
    else
      rebuild = true;
  }

  CK_RV result = CKR_OK;
  bool deleteUserObjects = !rebuild;
  if (rebuild) {
    // The security layout and the PIN records are taken out first, because DeleteProfile below
    // removes the files they come from. Until the transfer into the new list, the clones belong to
    // this vector.
    SCSecurityObjectInfo security = app->GetSecurityInfo();
    std::vector<SCPkcs15AuthObject*> clones;
    auto dropClones = [&clones]() {
      for (SCPkcs15AuthObject* c : clones) delete c;
      clones.clear();
    };
    TypedPointerList<SCPkcs15PathObjectInfo>* pinFiles = app->GetDirectoryList(0xA8);
    for (__ListPosition* p = pinFiles ? pinFiles->GetHeadPosition() : nullptr; p;) {
      SCPkcs15PathObjectInfo* file = TypedPointerList<SCPkcs15PathObjectInfo>::GetNext(p);
      if (!app->IsSystemDirectoryFile(file, nullptr, nullptr)) continue;
      file->ReadFromFile(false);
      PointerList* records = file->GetObjectList();
      for (__ListPosition* q = records ? records->GetHeadPosition() : nullptr; q; q = q->pNodeNext) {
        SCPkcs15AuthObject* pin = static_cast<SCPkcs15AuthObject*>(q->pElement);
        SCPkcs15AuthObject* copy = pin ? clonePin(*pin) : nullptr;
        if (!copy) continue;
        // Only a local user PIN loses its initialised mark, since it goes away with the old
        // profile. A global one lives outside the application and keeps its flags. If no user PIN
        // was found, userPin is null and matches no record.
        if (pin == userPin) {
          unsigned long flags = static_cast<unsigned long>(copy->typeAttributes.pinFlags.getBitFlags());
          if (flags & ASNPkcs15PinAttributes::PIN_LOCAL) {
            flags &= ~static_cast<unsigned long>(ASNPkcs15PinAttributes::PIN_INITIALIZED);
            copy->typeAttributes.pinFlags.clean();
            copy->typeAttributes.pinFlags.build(flags);
          }
        }
        clones.push_back(copy);
      }
    }
    // A layout without references is rebuilt from what the application
    // itself records (its PIN objects and TokenInfo).
    if (!security.isValid()) app->ReadSecurityInfo(security);
    // The last exit before the card is changed: without a single PIN record the new profile would
    // have nothing to put in its PIN list. The vector is empty here, so nothing has to be
    // released.
    if (clones.empty()) return CKR_TOKEN_NOT_RECOGNIZED;

    r = app->DeleteProfile();
    if (r >= 0) r = app->CleanProfile(false);
    if (r >= 0) r = app->CreateDefaultProfile(name.c_str(), security);
    if (r >= 0) r = app->SetApplicationLabel(name.c_str(), static_cast<int>(name.size()));
    if (r >= 0) {
      TypedPointerList<SCPkcs15PathObjectInfo>* newFiles = app->GetDirectoryList(0xA8);
      SCPkcs15PathObjectInfo* file = newFiles && newFiles->GetHeadPosition()
                                         ? newFiles->GetAt(newFiles->GetHeadPosition())
                                         : nullptr;
      PointerList* records = file ? file->GetObjectList() : nullptr;
      if (!records) {
        r = SC_E_PKCS15_PIN_NOT_FOUND;
      } else {
        // The PIN objects of the default profile give way to the saved ones. An added clone
        // belongs to the list and its slot in the vector becomes null, so dropClones deletes only
        // those that were not handed over, for example the rest after a failed AddTail.
        file->ClearObjects();
        for (SCPkcs15AuthObject*& c : clones) {
          if (!records->AddTail(c)) {
            r = SC_E_NO_MEMORY;
            break;
          }
          c = nullptr;
        }
      }
    }
    dropClones();
    if (r >= 0) r = p15->WriteCardDir();
    if (r >= 0) r = app->WriteProfile(nullptr, nullptr, so.get(), nullptr);
    // A card that refuses the deletion or rebuild is no failure: the error is cleared and the user
    // objects are deleted instead. Other errors end up in result, which blocks the remaining
    // steps.
    if (r == SC_E_ACCESS_DENIED || isSw6A81(r)) {
      LogEntry(r, "%s: reinit standard '%s' - can't delete profile '%s', deleting all user objects instead...",
               cardName(card), name.c_str(), oldLabel.c_str());
      deleteUserObjects = true;
      r = 0;
    } else if (r < 0) {
      result = mapped(r);
    }
  }

  if (result == CKR_OK && deleteUserObjects) {
    // The SO PIN object again: a rebuild that gave up replaced the PIN list.
    SCPkcs15AuthObject* soNow = nullptr;
    if (app->FindAuthObject(1, &soNow) < 0) soNow = nullptr;
    r = app->DeleteAllUserObjects(soNow, false, false);
    // Relabelling happens only when a label was passed and differs within its first 32 characters.
    // Two labels that part at character 33 count as equal and cause no write. The token info file
    // is updated before the card directory.
    if (r >= 0 && label && std::strncmp(name.c_str(), oldLabel.c_str(), 32) != 0) {
      r = app->SetApplicationLabel(name.c_str(), static_cast<int>(name.size()));
      if (r >= 0) r = app->GetTokenInfoFile().UpdateFile(nullptr, 0, nullptr);
      if (r >= 0) r = p15->WriteCardDir();
    }
    if (r < 0) result = mapped(r);
  }

  // The user PIN again, under the SO PIN, with an empty value.
  if (result == CKR_OK) {
    // Looked up again because a rebuild replaces the PIN objects, which would leave the earlier
    // pointer dangling.
    userPin = nullptr;
    if (app->FindAuthObject(0, &userPin) >= 0 && userPin) {
      const long state = app->GetPinStatus(userPin);
      // A blocked or uninitialised user PIN is left as it is and does not spoil the result. Any
      // other negative status does. Only a PIN with a readable status is reset, with the SO PIN
      // passed as the authorising one.
      if (state >= 0) {
        SCCard::PinInitParams params;
        params.pinFlags = 0x20;
        r = app->InitPin(userPin, so.get(), "", params, nullptr);
        if (r < 0) result = mapped(r);
      } else if (state != SC_E_PIN_BLOCKED && state != SC_E_PIN_NOT_INITIALIZED) {
        result = mapped(state);
      }
    }
  }
  app->ForgetAllPins(true);
  return result;
}

// ---- deletion ----

CK_RV SCardManager::DeleteToken(SCReaderInfo* info, int tokenIndex, const char* soPin, int soPinLength)
{
  PinCopy so(soPin, soPinLength);
  if (!info) return CKR_TOKEN_NOT_PRESENT;
  SCPkcs15Card* p15 = info->GetPkcs15Card();
  SCCard* card = cardOf(info);
  if (!p15 || !card) return CKR_TOKEN_NOT_PRESENT;
  SCPkcs15App* app = nullptr;
  // A negative index leaves app null, which selects deletion of all applications. An index that
  // names no application is an error and must not slip into that branch.
  if (tokenIndex >= 0) {
    app = info->GetPkcs15App(tokenIndex);
    if (!app) return CKR_FUNCTION_FAILED;
  }
  long r = 0;
  {
    SCTransactionGuard transaction(*card, true);
    if (app) {
      // The SO PIN is optional. Without it nothing is verified and the card itself decides whether
      // the deletion is allowed; with it, a failed verification keeps r negative and DeleteProfile
      // is not called.
      if (so.present()) {
        r = app->ReadProfile(false);
        if (r < 0) return mapped(r);
        SCPkcs15AuthObject* soObject = nullptr;
        if (app->FindAuthObject(1, &soObject) < 0 || !soObject) return CKR_TOKEN_WRITE_PROTECTED;
        r = app->VerifyPin(soObject, so.get(), true, nullptr);
      }
      if (r >= 0) r = p15->DeleteProfile(app);
    } else {
      const int type = cardTypeOf(card);
      if (type == kCardTypeIasEcc) return CKR_TOKEN_WRITE_PROTECTED;
      if (so.present()) {
        // Deleting everything isn't tied to one application, so the PIN is addressed by its card
        // reference instead of through a PIN object. The reference is 4 on Cosmopolic and searched
        // for on Setcos 4.4.1; other types keep -1 and are refused when a PIN was given.
        int reference = -1;
        if (type == kCardTypeCosmopolic)
          reference = 4;
        else if (type == kCardTypeSetcos441)
          reference = FindSoPinReference(info, false);
        if (reference < 0) return CKR_TOKEN_NOT_RECOGNIZED;
        // The directory is changed to the root first, so that the reference is resolved there and
        // not in whichever application directory was last selected.
        r = card->ChangeDirToRoot(nullptr);
        if (r >= 0)
          r = card->VerifyPin(static_cast<unsigned char>(reference), so.get(), static_cast<int>(std::strlen(so.get())));
      }
      if (r >= 0) r = p15->DeleteAllProfiles();
    }
    // Once the last application is gone, the card directory file goes too. A file that is already
    // missing is fine; another error replaces the success in r.
    if (r >= 0 && p15->GetCardDir().IsEmpty()) {
      const long d = p15->GetCardDir().RemoveFile();
      if (d < 0 && d != SC_E_FILE_NOT_FOUND) r = d;
    }
  }
  RefreshReaderInfo(info, tokenIndex, true);
  if (r >= 0) return CKR_OK;
  // The raw card error is stored on the reader info as well, since the PKCS#11 code returned to
  // the caller is coarser.
  info->SetErrorCode(r, -1);
  char text[512];
  const char* description = GetErrorDescription(r, text, sizeof text);
  // The description replaces those of every application and of the reader.
  if (description) info->SetErrorDescription(description, -1, false);
  return mapped(r);
}

// ---- card-level initialisation ----

CK_RV SCardManager::InitCard(SCReaderInfo* info, CfgSectionList*, const SCSecurityObjectInfo*, const char*, int)
{
  if (!info || !info->GetPkcs15Card()) return CKR_FUNCTION_FAILED;
  SCCard* card = cardOf(info);
  if (!card) return CKR_TOKEN_NOT_RECOGNIZED;
  cardTypeOf(card);
  // No card is initialised by this method: one that passes the checks is answered as
  // write-protected, and the unnamed parameters play no part.
  return CKR_TOKEN_WRITE_PROTECTED;
}

// ---- termination ----

CK_RV SCardManager::TerminateCardUsage(SCReaderInfo* info, int tokenIndex, const char* pin)
{
  // The checks run from cheap to costly: first what is in memory, then the profile, then the
  // master file header. Nothing is changed on the card until the access rule has shown that the
  // user PIN may authorise termination.
  if (!info || !info->GetPkcs15Card()) return CKR_FUNCTION_FAILED;
  SCPkcs15App* app = info->GetPkcs15App(tokenIndex);
  if (!app) return CKR_TOKEN_NOT_RECOGNIZED;
  if (!IsNovariApp(app)) return CKR_FUNCTION_NOT_SUPPORTED;
  if (!(app->GetFlags() & SCPkcs15App::FLAG_WRITABLE)) return CKR_TOKEN_WRITE_PROTECTED;
  SCCard* card = cardOf(info);
  if (!card) return CKR_TOKEN_NOT_RECOGNIZED;
  if (cardTypeOf(card) != kCardTypeSetcos441) return CKR_FUNCTION_NOT_SUPPORTED;

  long r = app->ReadProfile(false);
  if (r < 0) return CKR_DEVICE_ERROR;
  SCPkcs15AuthObject* userPin = nullptr;
  r = app->FindAuthObject(0, &userPin);
  if (r == SC_E_PKCS15_PIN_NOT_FOUND) return CKR_TOKEN_WRITE_PROTECTED;
  if (r < 0 || !userPin) return CKR_DEVICE_ERROR;
  const long reference = SCPkcs15App::GetObjectReference(userPin->typeAttributes.pinReference, 0xFF);
  if (reference < 0) return CKR_TOKEN_WRITE_PROTECTED;

  // The right to terminate is a rule of the master file, not of the application, so its header is
  // needed. A header marked absent is treated like a read error.
  r = ReadMasterFileHeader(info, false);
  if (r == SC_E_NO_MEMORY) return CKR_HOST_MEMORY;
  SCFileHeader* mf = info->GetMfHeader();
  if (r < 0 || !mf || SCReaderInfo::IsMfHeaderAbsent(mf)) return CKR_DEVICE_ERROR;
  SCAccessInfo access;
  access.operation = SC_AK_TERMINATE;
  r = mf->AnalyseAccessConditions(access, nullptr);
  if (r == SC_E_NO_MEMORY) return CKR_HOST_MEMORY;
  if (r < 0) return CKR_DEVICE_ERROR;
  // The user PIN must be among the conditions for termination, in either of two forms. A reference
  // of 0x81 gives low = 1, so the rule has to contain 0xC001 or 0xC081.
  const unsigned low = static_cast<unsigned>(reference) & 0x1Fu;
  if (!access.IsConditionPresent(static_cast<std::uint16_t>(0xC000u | low)) &&
      !access.IsConditionPresent(static_cast<std::uint16_t>(0xC080u | low)))
    return CKR_TOKEN_WRITE_PROTECTED;

  // A null pin turns the call into a query: CKR_OK means that termination is possible, and the
  // card is left untouched. An empty string goes on to terminate without verifying, relying on a
  // PIN presented earlier; if there was none, the card's refusal becomes CKR_USER_NOT_LOGGED_IN.
  if (!pin) return CKR_OK;
  if (*pin) {
    r = app->VerifyPin(userPin, pin, false, nullptr);
    if (r < 0) {
      if (r == SC_E_PIN_NOT_INITIALIZED) return CKR_USER_PIN_NOT_INITIALIZED;
      if (r == SC_E_NO_MEMORY) return CKR_HOST_MEMORY;
      if ((static_cast<unsigned long long>(r) & 0xFFFFu) == 0x6300u || r == SC_E_VERIFY_FAILED)
        return CKR_PIN_INCORRECT;
      if (r == SC_E_PIN_BLOCKED) return CKR_PIN_LOCKED;
      return CKR_DEVICE_ERROR;
    }
  }
  r = card->TerminateCard();
  if (r == SC_E_ACCESS_DENIED) return CKR_USER_NOT_LOGGED_IN;
  return r < 0 ? CKR_DEVICE_ERROR : CKR_OK;
}

// ---- reinitialisation of a ClassIC standard token ----

CK_RV SCardManager::ReinitStandardToken(SCReaderInfo* info, int tokenIndex, const char* label, const char* soPin,
                                        int soPinLength)
{
  // PIN type, case sensitivity, locality, change and unblock rules, padding,
  // disabling and reference exchange: what a PIN set on the card keeps.
  constexpr unsigned long kKeptFlags = 0x92F;
  PinCopy so(soPin, soPinLength);
  ReinitTarget target;
  const CK_RV found = findReinitTarget(info, tokenIndex, so, &target, kCardTypeClassic);
  if (found != CKR_OK) return found;
  SCPkcs15App* app = target.app;
  SCPkcs15Card* p15 = info->GetPkcs15Card();

  SCTransactionGuard transaction(*target.card, true);
  long r = app->VerifyPin(target.so, so.get(), true, nullptr);
  if (r < 0) return mapped(r);

  // The temporary label lives until the end of this full expression, so its c_str() stays valid
  // during the call.
  const std::string name = uniqueLabel(p15, label ? label : applicationLabel(app).c_str(), app);

  // The global PIN objects of the old profile, before its files go.
  std::vector<std::unique_ptr<SCPkcs15AuthObject>> global;
  TypedPointerList<SCPkcs15PathObjectInfo>* pinFiles = app->GetDirectoryList(0xA8);
  // Local PINs are skipped because they go with the old profile and the new one brings its own.
  // Global ones exist on the card beyond it, so their recorded attributes must survive the
  // rebuild. A record that can't be cloned is left out.
  for (__ListPosition* p = pinFiles ? pinFiles->GetHeadPosition() : nullptr; p;) {
    SCPkcs15PathObjectInfo* file = TypedPointerList<SCPkcs15PathObjectInfo>::GetNext(p);
    file->ReadFromFile(false);
    PointerList* records = file->GetObjectList();
    for (__ListPosition* q = records ? records->GetHeadPosition() : nullptr; q; q = q->pNodeNext) {
      const SCPkcs15AuthObject* pin = static_cast<const SCPkcs15AuthObject*>(q->pElement);
      if (!pin) continue;
      const unsigned long flags = static_cast<unsigned long>(pin->typeAttributes.pinFlags.getBitFlags());
      if (flags & ASNPkcs15PinAttributes::PIN_LOCAL) continue;
      std::unique_ptr<SCPkcs15AuthObject> copy(clonePin(*pin));
      if (copy) global.push_back(std::move(copy));
    }
  }

  SCSecurityObjectInfo security = app->GetSecurityInfo();
  if (!security.isValid()) app->ReadSecurityInfo(security);
  // Everything needed from the old profile has been read by now. From here each step depends on
  // the one before, and the first error stops the chain.
  r = app->DeleteProfile();
  if (r >= 0) r = app->CleanProfile(false);
  if (r >= 0) r = app->CreateDefaultProfile(name.c_str(), security);
  if (r >= 0) r = app->SetApplicationLabel(name.c_str(), static_cast<int>(name.size()));
  // Runs for the user PIN (0) and the SO PIN (1). A kind the new profile lacks is skipped, and one
  // without a matching global record keeps its default attributes.
  for (int kind = 0; r >= 0 && kind <= 1; ++kind) {
    SCPkcs15AuthObject* fresh = nullptr;
    if (app->FindAuthObject(kind, &fresh) < 0 || !fresh) continue;
    for (const auto& owned : global) {
      const SCPkcs15AuthObject* old = owned.get();
      // The same kind of PIN (SO, user, unblocking) on the same path.
      if (SCPkcs15App::GetAuthObjectType(old) != SCPkcs15App::GetAuthObjectType(fresh) ||
          !ComparePinPaths(fresh->typeAttributes, old->typeAttributes))
        continue;
      const unsigned long freshFlags = static_cast<unsigned long>(fresh->typeAttributes.pinFlags.getBitFlags());
      try {
        // The assignment overwrites the flags too, which is why the fresh ones were saved above.
        // They are put back first, and then CopyPinFlags brings over the old ones under the kept
        // mask. Type, lengths and reference thus describe the PIN really on the card.
        fresh->typeAttributes = old->typeAttributes;  // type, lengths, reference, padding
        fresh->typeAttributes.pinFlags.clean();
        if (fresh->typeAttributes.pinFlags.build(freshFlags) != 1 ||
            !CopyPinFlags(&fresh->typeAttributes, &old->typeAttributes, kKeptFlags))
          r = SC_E_NO_MEMORY;
      } catch (const std::bad_alloc&) {
        r = SC_E_NO_MEMORY;
      }
      break;
    }
  }
  global.clear();
  if (r >= 0) r = p15->WriteCardDir();
  if (r >= 0) r = app->WriteProfile(nullptr, nullptr, so.get(), nullptr);
  app->ForgetAllPins(true);
  return r < 0 ? mapped(r) : CKR_OK;
}
