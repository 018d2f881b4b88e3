// Card contents refresh: the card state check, the PKCS#15 view of the card
// and its applications, the classification of cards without applications,
// the personalisation agent's re-authentication, the requested
// application's profile and secure messaging for it.
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "libpkcs15/scpkcs15app.h"
#include "libpkcs15/scpkcs15card.h"
#include "libsmartcard/sc_card.h"
#include "libsmartcard/sc_card_ias.h"
#include "libsmartcard/sc_fileheader.h"
#include "libsmartcard/sc_smctx.h"
#include "src/pkcs11/pkcs11impl/front/pkcs11lock.h"
#include "src/pkcs11/pkcs11impl/card/scardmgr.h"
#include "src/pkcs11/pkcs11impl/card/smkeysets.h"
#include "src/pkcs11/pkcs11impl/card/tokeninfodump.h"

namespace {

const char* const kFn = "SCardManager::RefreshReaderInfo";

const char* tf(bool b) { return b ? "true" : "false"; }

// Both bits of the mask, 61 and 16, must be set in a negative code. 0xE000000000020008, logged
// further down for an unsupported profile, has bit 61 but not bit 16, so it does not match.
bool carriesStatusWord(long code)
{
  return code < 0 && (static_cast<unsigned long long>(code) & 0x2000000000010000ULL) == 0x2000000000010000ULL;
}

bool isGlobalPlatformMode(const SCSmCtx* ctx)
{
  // The range test relies on the GlobalPlatform modes having consecutive values from scp01 to
  // scp03.
  return ctx && ctx->GetMode() >= SCSmCtx::mode_gp_scp01 && ctx->GetMode() <= SCSmCtx::mode_gp_scp03;
}

// Stores a code in entry `i` only (nothing for the card as a whole).
void storeAt(SCReaderInfo* info, long code, int i)
{
  if (i >= 0) info->SetErrorCode(code, i);
}

std::uint32_t generalCaps(const SCCardInfo_t& ci)
{
  // Joins bytes 8 to 11 with the lowest byte first: 01 00 00 80 gives 0x80000001. Each byte is
  // widened before the shift, so the top one cannot run into the sign bit of an int.
  return static_cast<std::uint32_t>(ci.capabilities[8]) | (static_cast<std::uint32_t>(ci.capabilities[9]) << 8) |
         (static_cast<std::uint32_t>(ci.capabilities[10]) << 16) |
         (static_cast<std::uint32_t>(ci.capabilities[11]) << 24);
}

bool dirNameIs(const SCFileHeader* header, const unsigned char* name, unsigned length)
{
  // The marker is a real object, so it has to be ruled out before its name is read as if it came
  // from the card.
  if (!header || SCReaderInfo::IsMfHeaderAbsent(header)) return false;
  unsigned short n = 0;
  const unsigned char* aid = header->GetAid(&n);
  return aid && n == length && std::memcmp(aid, name, length) == 0;
}

// The last refresh of an application on this thread that found the card
// unchanged and the application ready (result 0), and what it found in place.
// Within the same PKCS#11 call a refresh of the same application, with the
// same card connection, card view, application entries and secure-messaging
// context, ends the same way: it is answered from here without asking the
// reader again. The next call checks the card afresh, so insertion, removal,
// reset and replacement are noticed as before.
struct CallRefresh {
  // Zero means that nothing is remembered; the pointers below are only compared, never followed.
  unsigned long long call = 0;
  const SCReaderInfo* info = nullptr;
  int appIndex = -1;
  const SCReader* reader = nullptr;
  const SCReaderCardLink* link = nullptr;
  const SCPkcs15Card* p15 = nullptr;
  const SCPkcs15App* app = nullptr;
  const SCSmCtx* sm = nullptr;
};

CallRefresh& callRefresh()
{
  // One slot per thread, so no lock is needed, and a refresh of another application simply
  // replaces what was remembered.
  thread_local CallRefresh r;
  return r;
}

// Moves at every ForgetCallRefresh: work that changed the card's state or
// a failed card operation. A stamp taken before it no longer holds.
std::atomic<std::uint64_t> g_forgotten{0};

bool sameAsCallRefresh(const CallRefresh& m, const SCReaderInfo* info, int appIndex)
{
  // The call number comes first: a memo left from an earlier PKCS#11 call fails here, before the
  // card objects are looked at.
  if (m.call == 0 || m.call != Pkcs11CallScope::Current() || m.info != info || m.appIndex != appIndex) return false;
  const SCReader* reader = info->GetReader();
  if (reader != m.reader || !reader || !reader->IsConnected() || reader->GetCard() != m.link) return false;
  const SCPkcs15Card* p15 = info->GetPkcs15Card();
  if (p15 != m.p15 || !(p15->GetFlags() & SCPkcs15Card::FLAG_LIST_COMPLETE) || p15->GetLastResult() != 0) return false;
  // The entries are compared with the view one by one, because a changed list means the rebuild in
  // the full refresh is still due.
  if (info->GetAppInfoCount() != p15->GetProfileCount()) return false;
  for (int i = 0; i < info->GetAppInfoCount(); ++i)
    if (info->GetPkcs15App(i) != p15->GetProfile(i)) return false;
  const SCPkcs15App* app = info->GetPkcs15App(appIndex);
  if (app != m.app || !app || !(app->GetFlags() & SCPkcs15App::FLAG_FILES_LOCATED)) return false;
  const SCCard* card = cardOf(info);
  // A different secure-messaging context, or one that has gone, sends the caller through the full
  // refresh, where the set-up is looked at again.
  return card && card->GetSMContext() == m.sm;
}

// Whether the record's stamp still describes the card: the state check found
// no change (same change counter, connection unchanged), and the record, the
// reader object and what it sent since are as they were when the stamp was
// taken. The card view, its applications and the secure-messaging context
// must be the ones the stamp saw, ready as then.
bool stampHolds(const SCReaderInfo* info, int appIndex)
{
  const SCCardStateStamp& s = info->GetStateStamp();
  // The generation covers changes to this record, while the forgotten counter is shared by the
  // process: one ForgetCallRefresh outdates the stamps of all records. The counter is only
  // compared for equality and publishes no other data, so relaxed ordering is enough.
  if (!s.valid || s.appIndex != appIndex || s.generation != info->GetGeneration() ||
      s.forgotten != g_forgotten.load(std::memory_order_relaxed))
    return false;
  const SCReader* reader = info->GetReader();
  // The epoch catches what pointer comparison cannot: the same reader object may have reconnected
  // or sent a command that may have changed the card.
  if (!reader || reader != s.reader || !reader->IsConnected() || reader->GetCardEpoch() != s.cardEpoch ||
      reader->GetCard() != s.link)
    return false;
  const SCPkcs15Card* p15 = info->GetPkcs15Card();
  if (!p15 || !(p15->GetFlags() & SCPkcs15Card::FLAG_LIST_COMPLETE) || p15->GetLastResult() != 0) return false;
  const SCPkcs15App* app = info->GetPkcs15App(appIndex);
  if (app != s.app || !app || !(app->GetFlags() & SCPkcs15App::FLAG_FILES_LOCATED)) return false;
  const SCCard* card = cardOf(info);
  return card && card->GetSMContext() == s.sm;
}

}  // namespace

void SCardManager::ForgetCallRefresh()
{
  // The memo is cleared for the calling thread only; the counter is what reaches the stamps,
  // whichever thread took them.
  callRefresh() = CallRefresh();
  g_forgotten.fetch_add(1, std::memory_order_relaxed);
}

// Leaves the stamps standing, so the next refresh checks the card state again but can still skip
// reading the card's contents.
void SCardManager::ForgetCallMemo() { callRefresh() = CallRefresh(); }

// Tries three levels in turn: the memo of this PKCS#11 call without a state check, the record's
// stamp after a state check, then the full refresh. A negative `appIndex` asks for the card only
// and skips both shortcuts; `force` skips them too and discards the view. Results are both
// returned and stored, in one entry or in all, depending on whether the finding concerns the
// application or the card.
long SCardManager::RefreshReaderInfo(SCReaderInfo* info, int appIndex, bool force)
{
  if (!info) return SC_E_BAD_USAGE;
  const char* name = info->GetName() ? info->GetName() : "<unknown reader>";
  // These two flags describe the present run and are set again below where they apply; without the
  // reset an earlier finding would stick.
  info->SetFlag(false, READER_FLAG_WRITE_PROTECTED | READER_FLAG_CARD_UNUSABLE);

  // Already refreshed in this call: what a refresh of the unchanged card
  // would change again on the record.
  if (!force && appIndex >= 0 && sameAsCallRefresh(callRefresh(), info, appIndex)) {
    SCPkcs15Card* p15 = info->GetPkcs15Card();
    // Bit 0 follows the configuration on every path that ends well, so a changed setting also
    // reaches a view that already exists.
    p15->SetFlags((p15->GetFlags() & ~1u) | (GetConfigFlag(CF_PROFILE_LIST_FLAG) ? 1u : 0u));
    info->SetFlag(false, READER_FLAG_CARD_NOT_INITIALIZED | READER_FLAG_NOT_ACTIVATED);
    // Only refreshes that ended with 0 are remembered, so 0 is the right answer to restore, for
    // the card and all entries.
    info->SetErrorCode(0, -1);
    return 0;
  }

  // 2. The card state.
  const long state = CheckCardStateAndReconnectIfNeeded(info);
  // The card is as the last refresh of this application left it: what was
  // read from it then still holds, and nothing is read or set up again.
  if (state == 0 && !force && appIndex >= 0 && stampHolds(info, appIndex)) {
    SCPkcs15Card* p15 = info->GetPkcs15Card();
    p15->SetFlags((p15->GetFlags() & ~1u) | (GetConfigFlag(CF_PROFILE_LIST_FLAG) ? 1u : 0u));
    info->SetFlag(false, READER_FLAG_CARD_NOT_INITIALIZED | READER_FLAG_NOT_ACTIVATED);
    info->SetErrorCode(0, -1);
    // Fills the memo as well, so further refreshes in this call skip even the state check.
    rememberCallRefresh(info, appIndex);
    return 0;
  }
  // From here on the record carries no stamp until the very end stores a new one, so no early
  // return can leave an outdated one behind.
  info->ForgetStateStamp();
  bool reinserted = false;
  // Both positive states count as a reinsertion; 0 goes on with the card as it was.
  if (state == 1 || state == 2) {
    reinserted = true;
  } else if (state < 0) {
    switch (state) {
      // A shortage of memory says nothing about the card, so only the requested entry gets the
      // code and the card-wide one stays.
      case SC_E_NO_MEMORY: storeAt(info, state, appIndex); return state;
      case SC_E_CARD_INCORRECTLY_INITIALIZED:
      case SC_E_CARD_UNSUPPORTED:
      case SC_E_CARD_IS_USED:
      // These four concern a card that is present but cannot be used. They set the flag and then
      // share the handling of the absent card or reader, where the code goes to every entry.
      case SC_E_CARD_PROTO_MISMATCH: info->SetFlag(true, READER_FLAG_CARD_UNUSABLE); [[fallthrough]];
      case SC_E_NO_SMARTCARD:
      case SC_E_CARD_REMOVED:
      case SC_E_NO_READER_SUBSYSTEM:
      case SC_E_READER_SUBSYSTEM_NOT_RUNNING:
      case SC_E_READER_SUBSYSTEM_RESTARTED:
      case SC_E_READER_NOT_FOUND:
      case SC_E_READER_NOT_AVAILABLE:
        info->SetFlag(false, READER_FLAG_CARD_NOT_INITIALIZED);
        info->SetErrorCode(state, -1);
        LogEntry(state, "%s(%s), after check (set all)", kFn, name);
        return state;
      // Other errors stay with the requested application; with a negative index the code is
      // returned and logged but not stored.
      default:
        info->SetFlag(false, READER_FLAG_CARD_NOT_INITIALIZED);
        storeAt(info, state, appIndex);
        LogEntry(state, "%s(%s), after check", kFn, name);
        return state;
    }
  }

  // 3. A card the card layer does not know.
  SCCard* card = cardOf(info);
  // Null also when the reader has a card link that is not an SCCard, so a passed state check does
  // not make this test redundant.
  if (!card) {
    info->SetErrorCode(SC_E_CARD_UNSUPPORTED, -1);
    LogEntry(SC_E_CARD_UNSUPPORTED, "%s(%s), after check: pGenCard = NULL (set all)", kFn, name);
    info->SetFlag(true, READER_FLAG_CARD_UNUSABLE);
    info->SetFlag(false, READER_FLAG_CARD_NOT_INITIALIZED);
    return SC_E_CARD_UNSUPPORTED;
  }

  // 4. Card information; a forced refresh starts from nothing.
  SCCardInfo_t ci;
  // Zeroed because the result of GetCardInfo is not examined. A type left at 0 matches no case in
  // the classification and takes its default.
  std::memset(&ci, 0, sizeof ci);
  card->GetCardInfo(&ci);
  if (force) {
    info->SetErrorCode(0, -1);
    info->SetErrorDescription(nullptr, -1, false);
    // With false, the serial number and master-file header survive a forced refresh. Treating the
    // run as a reinsertion makes it go on even without a requested application and keeps it from
    // leaving a stamp.
    info->DiscardCardStateInfo(false);
    reinserted = true;
  }

  // 5. The PKCS#15 view of the card.
  if (!info->GetPkcs15Card()) {
    SCPkcs15Card* view = nullptr;
    try {
      view = new SCPkcs15Card(card);
    } catch (...) {
      storeAt(info, SC_E_NO_MEMORY, appIndex);
      return SC_E_NO_MEMORY;
    }
    // The record takes ownership and drops its entries, which is why the entry step below finds a
    // different count and rebuilds them.
    info->SetPkcs15Card(view);
  }
  SCPkcs15Card* p15 = info->GetPkcs15Card();
  p15->SetFlags((p15->GetFlags() & ~1u) | (GetConfigFlag(CF_PROFILE_LIST_FLAG) ? 1u : 0u));

  // 6.
  if (reinserted)
    info->SetFlag(true, READER_FLAG_CARD_REINSERTED);
  else if (appIndex < 0)
    return 0;

  // 7. The profile list.
  info->SetFlag(false, READER_FLAG_CARD_NOT_INITIALIZED | READER_FLAG_NOT_ACTIVATED);
  // Reached only for a requested application or a reinserted card; a plain card refresh has
  // already returned 0. A list that was completed or merely tried answers with its stored result,
  // so a failure is not retried on the same view.
  long result;
  if (p15->GetFlags() & SCPkcs15Card::FLAG_LIST_COMPLETE) {
    result = p15->GetLastResult();
    LogEntry(result, "%s(%s), profile list was already read, rv cached, wasReinserted: %s", kFn, name, tf(reinserted));
  } else if (p15->GetFlags() & SCPkcs15Card::FLAG_LIST_TRIED) {
    result = p15->GetLastResult();
    LogEntry(result, "%s(%s), Profile list not read - cached", kFn, name);
  } else {
    result = p15->ReadProfileList();
    LogEntry(result, "%s(%s), Reading profile list", kFn, name);
  }

  const int cardType = static_cast<int>(ci.cardType);
  // Receives the subtype, which together with the card type decides below whether a card without
  // applications counts as blank.
  int subtype = 0;
  card->GetCardType(&subtype);
  bool blank = false;
  bool classified = false;

  // 8. The personalisation agent stands in the way of a not yet activated card.
  SCCard_IAS* ias = nullptr;
  // The tests run from cheap to specific: the cast is made only for type 7, and the life status is
  // asked only if the cast succeeded. On success `ias` is therefore set for the branch.
  if ((result == SC_E_ACCESS_DENIED || result == SC_E_PKCS15_CARD_NOT_ACTIVATED) && cardType == 7 &&
      (ias = dynamic_cast<SCCard_IAS*>(card)) != nullptr && card->GetCardLifeStatus() == 2 &&
      isGlobalPlatformMode(card->GetSMContext())) {
    LogEntry(result, "%s(%s), re-authenticating as personalisation agent", kFn, name);
    const long a = card->ReSetupSM(SCSmCtx::level_keep, SCSmCtx::mode_default, SCSmCtx::impl_default, nullptr, 0);
    if (a >= 0) {
      LogEntry(a, "%s(%s), OK, authentication success", kFn, name);
      ias->SetAutoAuthenticatePersonalizationAgent(true);
      // The context is fetched anew after the set-up and switched to inactive before the list is
      // read again.
      if (SCSmCtx* ctx = card->GetSMContext()) ctx->SetActive(false);
      result = p15->ReadProfileList();
      LogEntry(result, "%s(%s), Rereading profile again after authentication", kFn, name);
    } else {
      char text[256];
      if (a == SC_E_AUTH_FAILED || a == SC_E_VERIFY_FAILED)
        LogEntry(a, "%s(%s), invalid authentication authentication data; marking card as not activated", kFn, name);
      else
        LogEntry(a, "%s(%s), authentication failed: %s; marking card as not activated", kFn, name,
                 GetErrorDescription(a, text, sizeof text));
      info->SetFlag(true, READER_FLAG_NOT_ACTIVATED);
      // The original refusal is replaced, so SC_E_ACCESS_DENIED reaches callers as a card not yet
      // activated. `classified` then keeps the steps below from judging the result a second time.
      result = SC_E_PKCS15_CARD_NOT_ACTIVATED;
      LogEntry(result, "%s(%s), read profile, wasReinserted: %s (set all)", kFn, name, tf(reinserted));
      classified = true;
    }
  }

  // 9./10. Classification of the result.
  if (!classified) {
    // Only these two results lead to the question whether the card is blank; any other, 0
    // included, passes through unchanged.
    bool noProfiles = result == SC_E_PKCS15_NO_PROFILES || result == SC_E_CARD_UNSUPPORTED;
    // A card in use, or an error carrying a status word, is folded into SC_E_CARD_UNSUPPORTED and
    // then classified by type like a card without applications.
    if (result == SC_E_CARD_IS_USED || carriesStatusWord(result)) {
      LogEntry(result, "%s(%s), read profile - card err", kFn, name);
      info->SetFlag(true, READER_FLAG_CARD_UNUSABLE);
      result = SC_E_CARD_UNSUPPORTED;
      noProfiles = true;
    }
    if (!noProfiles) {
      blank = result == SC_E_PKCS15_CARD_NOT_INITIALIZED;
      LogEntry(result, "%s(%s), read profile, wasReinserted: %s (set all)", kFn, name, tf(reinserted));
    } else {
      // Capability bit 0 is the lowest bit of byte 8: 0x06 there marks the card write-protected,
      // 0x07 does not.
      if (!(generalCaps(ci) & 0x1u)) info->SetFlag(true, READER_FLAG_WRITE_PROTECTED);
      const bool others = GetConfigFlag(CF_RECOGNIZE_OTHER_CARDS);
      // B ends as not initialized, A as not activated, and F keeps the result it came with.
      enum { B, F, A } kind = F;
      switch (cardType) {
        case 1: {
          // An unreadable header gives F. Otherwise the directory name decides, and the two
          // settings lean opposite ways: a header without a name is B when other cards are
          // recognised, but F when they are not.
          if (ReadMasterFileHeader(info, false) < 0) {
            kind = F;
          } else {
            const SCFileHeader* h = info->GetMfHeader();
            if (others)
              kind = dirNameIs(h, karvenMasterMFDirName, karvenMasterMFDirNameLength) ? F : B;
            else
              kind = dirNameIs(h, karvenMFDirName, karvenMFDirNameLength) ? B : F;
          }
          break;
        }
        // Subtypes 0 and 1 count as blank; 2 and above only when other cards are recognised.
        case 3: kind = (others || subtype <= 1) ? B : F; break;
        // With other cards not recognised, subtype 0 and no profiles gives B without asking the
        // life status. The same card with SC_E_CARD_UNSUPPORTED gives F if its life status is 3,
        // and B otherwise.
        case 4:
          if (others)
            kind = B;
          else if (result == SC_E_PKCS15_NO_PROFILES)
            kind = subtype != 0 ? F : B;
          else
            kind = (card->GetCardLifeStatus() == 3 || subtype != 0) ? F : B;
          break;
        case 7:
          if (result == SC_E_PKCS15_NO_PROFILES) {
            kind = (!others && subtype > 1) ? F : B;
          } else {
            const long life = card->GetCardLifeStatus();
            // Life status 2 or 3 settles the matter whatever the configuration; only other values
            // fall back to the subtype rule used for a missing profile.
            if (life == 2)
              kind = A;
            else if (life == 3)
              kind = F;
            else
              kind = (!others && subtype > 1) ? F : B;
          }
          break;
        default: kind = F; break;
      }
      if (kind == B) {
        result = SC_E_PKCS15_CARD_NOT_INITIALIZED;
        blank = true;
      } else if (kind == A) {
        info->SetFlag(true, READER_FLAG_NOT_ACTIVATED);
        result = SC_E_PKCS15_CARD_NOT_ACTIVATED;
      } else if (result == SC_E_CARD_UNSUPPORTED) {
        info->SetFlag(true, READER_FLAG_CARD_UNUSABLE);
      }
      LogEntry(result, "%s(%s), read profile, no profiles, card %sinitialized, wasReinserted: %s (set all)", kFn, name,
               kind == B ? "not " : "", tf(reinserted));
    }
  }

  // 11.
  info->SetFlag(blank, READER_FLAG_CARD_NOT_INITIALIZED);

  // 12. The application entries follow the card's applications.
  bool rebuild = blank || info->GetAppInfoCount() != p15->GetProfileCount();
  // Equal counts do not prove equal contents, so each entry's application pointer is compared too;
  // a single difference replaces the whole list.
  if (!rebuild) {
    for (int i = 0; i < info->GetAppInfoCount(); ++i) {
      SCPkcs15App* app = p15->GetProfile(i);
      if (info->GetPkcs15App(i) != app) {
        rebuild = true;
        break;
      }
      // Marks an application whose entry already pointed to it before this run, so that the
      // reinsertion is visible on the application itself.
      if (reinserted && app) {
        app->SetOptionFlags(0x100u, 0x100u);
        LogEntry(0, "%s(%s, idx %d), CARD REINSERTED - SET !!!", kFn, name, i);
      }
    }
  }
  if (rebuild) {
    // Clearing and each addition advance the generation, which is why the stamp is taken only
    // after this step. A blank card is left with no entries.
    info->CleanAppInfoList();
    if (!blank)
      for (int i = 0; i < p15->GetProfileCount(); ++i)
        if (!info->AddAppInfo(p15->GetProfile(i))) {
          storeAt(info, SC_E_NO_MEMORY, appIndex);
          return SC_E_NO_MEMORY;
        }
  }

  // 13.
  info->SetErrorCode(result, -1);
  // The code now stands in the card-wide field and in every entry. A blank card has no entry to
  // look up, so it ends here even if an application was requested.
  if (appIndex < 0 || blank) return result;

  // 14. The requested application.
  SCCardAppInfo* entry = info->GetAppInfoByIndex(appIndex);
  SCPkcs15App* app = entry ? entry->m_app : nullptr;
  if (!app) {
    // A successful list without the requested entry becomes an error: index 0 reports that there
    // are no profiles, index 2 that this application is missing. An earlier error is kept as it
    // is.
    if (result == 0) result = appIndex > 0 ? SC_E_PKCS15_NO_APPLICATION : SC_E_PKCS15_NO_PROFILES;
    LogEntry(result, "%s(%s, idx %d), !m_pAppTable[slotID]", kFn, name, appIndex);
    storeAt(info, result, appIndex);
    return result;
  }
  // Nothing to store here, as the card-wide step has already put this result into the entry.
  if (result != 0) return result;

  // 15.
  if (!GetConfigFlag(CF_RECOGNIZE_OTHER_CARDS) && !IsNovariApp(app)) {
    result = SC_E_PKCS15_UNSUPPORTED_PROFILE;
    LogEntry(result, "%s(%s, idx %d), not novari app", kFn, name, appIndex);
    storeAt(info, result, appIndex);
    return result;
  }

  // 16. The profile, read once per connection.
  if (app->GetFlags() & SCPkcs15App::FLAG_FILES_LOCATED) {
    // The card-wide step has just written its result to every entry, and only 0 gets this far, so
    // a located profile continues to the secure-messaging step.
    result = entry->m_error;
    LogEntry(result, "%s(%s idx %d), read profile - cached, return", kFn, name, appIndex);
    if (result != 0) return result;
  } else {
    const long r = app->ReadProfile(false);
    // Kept apart from the other failures, which are all reported as an unsupported profile with
    // the real code going only to the log.
    if (r == SC_E_NO_MEMORY) {
      storeAt(info, r, appIndex);
      return r;
    }
    if (r < 0) {
      LogEntry(r, "%s(%s, idx %d), read profile err, rv = SC_E_PKCS15_UNSUPPORTED_PROFILE(%08lx), return", kFn, name,
               appIndex, 0xE000000000020008ul);
      storeAt(info, SC_E_PKCS15_UNSUPPORTED_PROFILE, appIndex);
      return SC_E_PKCS15_UNSUPPORTED_PROFILE;
    }
    if (GetConfigFlag(CF_PKCS15_LOGGING)) {
      char label[256];
      const long n = app->GetApplicationLabel(label, sizeof label - 1);
      // Ends the text inside the buffer whatever length comes back: 10 puts the terminator at 10,
      // 300 at 255, and zero or an error gives an empty label.
      label[n > 0 ? (n < 255 ? n : 255) : 0] = '\0';
      LogEntry(0, "%s(%s, idx %d), Profile read OK, token '%s'", kFn, name, appIndex, label);
      const std::string dump = TokenInfoDump(app->GetTokenInfoFile().Record());
      LogEntry(0, "%s(%s, idx %d), TokenInfo:\n%s\n", kFn, name, appIndex, dump.c_str());
    }
  }

  // 17./18.
  result = setupSecureMessaging(info, appIndex, app, 0);
  storeAt(info, result, appIndex);
  // A reinserted or forced run leaves no stamp, so the next refresh goes through the full path
  // once more and can then take one.
  if (result == 0 && !reinserted) {
    SCCardStateStamp stamp;
    stamp.valid = true;
    stamp.appIndex = appIndex;
    // Read after all the work, so the generation includes rebuilt entries and the epoch includes
    // the commands this refresh sent. Values taken at the start could already be outdated by the
    // refresh itself.
    stamp.generation = info->GetGeneration();
    stamp.forgotten = g_forgotten.load(std::memory_order_relaxed);
    stamp.reader = info->GetReader();
    stamp.cardEpoch = stamp.reader ? stamp.reader->GetCardEpoch() : 0;
    stamp.link = stamp.reader ? stamp.reader->GetCard() : nullptr;
    stamp.app = app;
    // The context as it stands after the set-up, possibly null; later checks expect exactly this
    // pointer.
    stamp.sm = card->GetSMContext();
    info->SetStateStamp(stamp);
    rememberCallRefresh(info, appIndex);
  }
  return result;
}

void SCardManager::rememberCallRefresh(SCReaderInfo* info, int appIndex)
{
  // Outside a PKCS#11 call the number is 0, which also marks an empty memo, so there is nothing to
  // tie the result to.
  if (Pkcs11CallScope::Current() == 0) return;
  CallRefresh& m = callRefresh();
  m.call = Pkcs11CallScope::Current();
  m.info = info;
  m.appIndex = appIndex;
  m.reader = info->GetReader();
  m.link = m.reader ? m.reader->GetCard() : nullptr;
  m.p15 = info->GetPkcs15Card();
  m.app = info->GetPkcs15App(appIndex);
  const SCCard* card = cardOf(info);
  m.sm = card ? card->GetSMContext() : nullptr;
}

// Tries the static key named by the application first, then Diffie-Hellman, and finally checks
// whether secure messaging was required. `result` is the caller's code, handed back when there is
// nothing to do. A failed set-up is normally no error: the reference is cleared in the
// application's security data and the refresh goes on without it.
long SCardManager::setupSecureMessaging(SCReaderInfo* info, int appIndex, SCPkcs15App* app, long result)
{
  const char* name = info->GetName() ? info->GetName() : "<unknown reader>";
  const unsigned mode = GetSmConfigFlags(0xF00);
  // This mode leaves before anything is looked up, so an existing context is not touched.
  if (mode == 0x200) return 0;
  SCCard* card = cardOf(info);
  if (!card) return result;
  SCSecurityObjectInfo& sec = app->GetSecurityInfo();
  // Noted before any set-up, because the final check asks whether a context was there when the
  // method began.
  const bool hadContext = card->GetSMContext() != nullptr;
  const unsigned char k = sec.getSmKeyRef();
  // Only the static-key set-up and the required mode ask for the card's kind.
  SCCard_IAS* ias = (k != SC_REF_NONE || mode == 0x300) ? dynamic_cast<SCCard_IAS*>(card) : nullptr;
  const unsigned char d = sec.getSmDhParamsRef();
  // References of 0x80 and above mean no group; the 255 stored after a failed set-up falls in that
  // range.
  const bool dhValid = d < 0x80;
  // The two differ when a set-up succeeds but leaves no context: `setUp` stays false, yet
  // Diffie-Hellman is not tried.
  bool setUp = false;
  bool runDh = true;

  // c. Static-key secure messaging with the module's own key sets.
  if (k != SC_REF_NONE && ias && card->GetCardType(nullptr) == 7) {
    SCSmCtx* ctx = card->GetSMContext();
    if (isGlobalPlatformMode(ctx)) {
      LogEntry(0, "%s(%s, idx %d), found info about SM keys, but GlobalPlatform SM is active, skipping now", kFn, name,
               appIndex);
      // Without a usable group the method ends here; otherwise the Diffie-Hellman step makes the
      // same mode test again before it does anything.
      if (!dhValid) return 0;
      result = 0;
    } else if (ctx && ctx->GetStaticAuthKeyRef() == k) {
      return 0;
    } else {
      LogEntry(0, "%s(%s, idx %d), found info about SM params - checking Secure Messaging setting using key %d", kFn,
               name, appIndex, static_cast<int>(k));
      const std::vector<SCSecurityObjectInfo::SmKeyDescriptor> keys = sec.getSmKeyDescriptors();
      bool found = false;
      for (std::size_t i = 0; i < keys.size() && !setUp; ++i) {
        const std::uint32_t id = keys[i].keyId;
        // A descriptor without a length is taken as 16 bytes, that is a 128-bit key.
        const std::uint32_t length = keys[i].keyLength ? keys[i].keyLength : 16;
        // The low seven bits carry the reference: 0xBF8A03 and 0xBF8B03 both match key 3. The id
        // 255 is excluded explicitly, as its low bits would otherwise match reference 0x7F.
        if (id == 255 || (id & 0x7Fu) != k) {
          LogEntry(0, "%s(%s, idx %d), SM key reference doesn't match, ignoring %d-bit key 0x%06x", kFn, name,
                   appIndex, static_cast<int>(length * 8), static_cast<unsigned>(id));
          continue;
        }
        SCBcAlgo cipher = SC_BC_ALGO_NONE;
        bool disabled = false;
        // The id range selects the family and the length the variant: 0xBF8A03 with 16 bytes is
        // two-key triple DES, 0xBF8B03 with 16 bytes is AES, and 0xBF8B03 with 8 bytes is passed
        // over.
        if (id >= 0xBF8A00u && id <= 0xBF8A7Fu) {
          cipher = length == 8 ? SC_BC_ALGO_DES : length == 16 ? SC_BC_ALGO_3DES112 : length == 24 ? SC_BC_ALGO_3DES
                                                                                                    : SC_BC_ALGO_NONE;
          disabled = GetSmConfigFlags(0x4000000) != 0;
        } else if (id >= 0xBF8B00u && id <= 0xBF8B7Fu) {
          cipher = length == 16 ? SC_BC_ALGO_AES : length == 24 ? SC_BC_ALGO_AES192 : length == 32 ? SC_BC_ALGO_AES256
                                                                                                    : SC_BC_ALGO_NONE;
          disabled = GetSmConfigFlags(0x8000000) != 0;
        }
        // Other objects, other lengths and the families the configuration
        // turned off are passed over.
        if (cipher == SC_BC_ALGO_NONE || disabled) continue;
        const SCSymKeySet* set = karvenGetLibrarySmKeyset(cipher, nullptr);
        if (!set) {
          LogEntry(0, "%s(%s, idx %d), Couldn't find builtin %d-bit %s key for object 0x%06x, ignoring key", kFn, name,
                   appIndex, static_cast<int>(length * 8), scGetBcAlgoName(cipher), static_cast<unsigned>(id));
          continue;
        }
        // Set before the attempt, so the check after the loop fires only when no key could be
        // tried at all.
        found = true;
        LogEntry(0, "%s(%s, idx %d), found info about SM params - setting up Secure Messaging using %s key %d", kFn,
                 name, appIndex, scGetBcAlgoName(cipher), static_cast<int>(k));
        const long r = card->SetupIso7816SM(
            k, cipher, nullptr, 0, set->keyValues[0].getData(), static_cast<unsigned int>(set->keyValues[0].getSize()),
            SCSmCtx::level_default, SCSmCtx::mode_default, static_cast<SCSmCtx::SMModeImpl>(4),
            static_cast<SCMacAlgo>(-1), static_cast<SCBcAlgo>(-1), static_cast<SCPadAlgo>(-1),
            static_cast<SCEncAlgo>(-1), static_cast<SCBcAlgo>(-1), static_cast<SCPadAlgo>(-1));
        if (r >= 0) {
          LogEntry(r, "%s(%s, idx %d), Secure messaging setup success, setting to automatic re-setup:", kFn, name,
                   appIndex);
          // Fetched after the set-up, because the pointer taken earlier describes the state before
          // it.
          if (SCSmCtx* now = card->GetSMContext()) {
            now->SetAutoSmEnabled(true);
            setUp = true;
          }
          // A set-up that leaves no context has set nothing up.
          runDh = false;
          result = 0;
        } else if (i + 1 < keys.size()) {
          LogEntry(r, "%s(%s, idx %d), Secure messaging setup failed, trying next key:", kFn, name, appIndex);
        } else {
          LogEntry(r, "%s(%s, idx %d), Secure messaging setup failed, disabling it:", kFn, name, appIndex);
          // Clearing the reference stops later refreshes of this application object from trying
          // the static keys again; `k` is a local copy and keeps its value for this run.
          sec.setSmKeyRef(SC_REF_NONE);
        }
      }
      if (!found) {
        LogEntry(0, "%s(%s, idx %d), Couldn't find matching builtin Secure Messaging key, disabling symmetric-based SM:",
                 kFn, name, appIndex);
        sec.setSmKeyRef(SC_REF_NONE);
      }
    }
  }

  // e. Diffie-Hellman secure messaging.
  if (runDh && dhValid && !sec.getSmDhParams().P.isZero() && !sec.getSmDhParams().G.isZero() &&
      !GetSmConfigFlags(0x2000000)) {
    // Also reached when all static keys failed, which makes this the fallback for them.
    SCSmCtx* ctx = card->GetSMContext();
    if (isGlobalPlatformMode(ctx)) {
      LogEntry(0, "%s(%s, idx %d), found info about DH SM params, but GlobalPlatform SM is active, skipping now", kFn,
               name, appIndex);
      return result;
    }
    // An active context for the same group reference is kept, so repeated refreshes do not run the
    // key agreement again.
    if (ctx && ctx->GetDhContext() && ctx->GetDhContext()->reference == d) return result;
    LogEntry(0, "%s(%s, idx %d), found info about DH SM params - setting up Secure Messaging using %u dhgroup", kFn,
             name, appIndex, static_cast<unsigned>(d));
    const long r = card->SetupDhIso7816SM(sec.getSmDhParams(), d, static_cast<SCHashAlgo>(-1), nullptr,
                                          SCSmCtx::level_default, SCSmCtx::mode_default, SCSmCtx::impl_default,
                                          static_cast<SCMacAlgo>(-1), static_cast<SCBcAlgo>(-1),
                                          static_cast<SCPadAlgo>(-1), static_cast<SCEncAlgo>(-1),
                                          static_cast<SCBcAlgo>(-1), static_cast<SCPadAlgo>(-1), nullptr, 0);
    if (r >= 0) {
      LogEntry(r, "%s(%s, idx %d), Secure messaging setup success, setting to automatic re-setup:", kFn, name,
               appIndex);
      if (SCSmCtx* now = card->GetSMContext()) now->SetAutoSmEnabled(true);
      // Returns ahead of the check for required secure messaging, which a successful agreement has
      // met.
      return result;
    }
    LogEntry(r, "%s(%s, idx %d), Secure messaging setup failed, disabling it:", kFn, name, appIndex);
    // Not below 0x80, so the next refresh treats the group as missing and does not repeat the
    // failed set-up.
    sec.setSmDhParamsRef(255);
  }

  // f. Required secure messaging.
  if (mode == 0x300 && !setUp && !hadContext && ias && result == 0) {
    result = SC_E_PKCS15_UNSUPPORTED_PROFILE;
    LogEntry(result, "%s(%s, idx %d), Failed to setup required (if supported by card) SM:", kFn, name, appIndex);
  }
  return result;
}

// Returns the length of the serial number, or an error. With a null buffer it only reports the
// length, so a caller can ask for the size first.
long SCardManager::GetPhysicalCardSerialNumber(SCReaderInfo* info, unsigned char* buffer, unsigned size, bool refresh)
{
  if (!info) return SC_E_BAD_USAGE;
  if (refresh || !info->GetSerialNumber()) {
    const long r = RefreshReaderInfo(info, -1, false);
    // An unsupported card is let through, since its serial number may be readable even though its
    // applications are not.
    if (r < 0 && r != SC_E_CARD_UNSUPPORTED) return r;
  }
  // The marker is not null, so a card already known to give no number is not asked again.
  if (!info->GetSerialNumber()) {
    SCCard* card = cardOf(info);
    if (!card) return SC_E_CARD_UNSUPPORTED;
    unsigned char sn[256];
    const long n = card->GetCardSerialNumber(sn, sizeof sn);
    if (n <= 0) {
      // Remembers the missing number, so later calls that find the marker answer
      // SC_E_CARD_UNSUPPORTED without another card request.
      info->SetSerialNumber(SCSerialNumber::NotPresent());
      return n == SC_E_UNSUPPORTED_FEATURE ? SC_E_CARD_UNSUPPORTED : n;
    }
    // Capped at the size of `sn`, so a larger reported length cannot make the copy read past the
    // array.
    info->SetSerialNumber(sn, static_cast<std::uint32_t>(n > 256 ? 256 : n));
  }
  const SCSerialNumber* s = info->GetSerialNumber();
  if (SCSerialNumber::IsNotPresent(s) || !s || s->Length() == 0) return SC_E_CARD_UNSUPPORTED;
  if (buffer) {
    // Nothing is copied in part: an 8-byte number with a 4-byte buffer gives the error and leaves
    // the buffer untouched.
    if (size < s->Length()) return SC_E_INSUFFICIENT_BUFFER;
    std::memcpy(buffer, s->Data(), s->Length());
  }
  return s->Length();
}
