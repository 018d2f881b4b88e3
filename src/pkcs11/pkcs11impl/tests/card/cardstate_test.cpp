// Reader-list refresh and card-state tracking of the card manager, against
// a simulated back end whose readers and cards the tests plug, pull, reset
// and swap between calls.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "src/pkcs11/pkcs11impl/card/cardrecord.h"
#include "libsmartcard/logapi.h"
#include "libsmartcard/sc_reader.h"
#include "src/pkcs11/pkcs11impl/card/scardmgr.h"
#include "src/pkcs11/pkcs11impl/tests/card/simreaders.h"

namespace {

// What one simulated reader holds.
struct SimSlot {
  bool plugged = true;     // listed by the back end
  bool present = false;    // a card in it
  bool mute = false;       // the card does not answer
  bool changed = false;    // state changed since the last remembered query
  long stateError = 0;     // GetState answers this instead
  long initResult = 0;
  long cardState = 0;      // what the open connection reports
  long connectResult = 0;  // an error of the connection itself
  bool recognised = true;  // the card factory makes a card object
  int inits = 0, releases = 0, connects = 0, disconnects = 0, reconnects = 0;
  unsigned long lastConnectFlags = 0;
};

// Slots are keyed by reader name and outlive the reader objects, so a test can still read the
// counters after a reader was released. Looking up an unknown name creates a default slot: plugged
// in, no card, no errors. References into the map stay valid while other readers are added, but
// not across `clear()`.
std::map<std::string, SimSlot>& world()
{
  static std::map<std::string, SimSlot> w;
  return w;
}
// Names in the order they were plugged. The map sorts by name and would list "Other Reader" before
// "Sim Reader 0"; the checks on reader index 0 need the plug order.
std::vector<std::string>& order()
{
  static std::vector<std::string> o;
  return o;
}

// Holds nothing but its key and looks the slot up on every call. A test can therefore change the
// world between two calls, and even clear it, without leaving the reader a dangling reference.
class SimReader : public SCReader {
public:
  explicit SimReader(const char* name) : SCReader(name), m_key(name) {}

private:
  SimSlot& s() { return world()[m_key]; }
  long _Init(unsigned long*) override
  {
    ++s().inits;
    return s().initResult;
  }
  long _Release() override
  {
    ++s().releases;
    return SC_OK;
  }
  // An injected `stateError` hides the state bits and leaves `changed` pending. Otherwise a
  // remembered query consumes the change: a new card first reads as present and changed, the next
  // time as present only. A query that does not remember leaves the change for a later one.
  long _WaitForChange(unsigned int, bool remember) override
  {
    SimSlot& x = s();
    if (x.stateError) return x.stateError;
    long st = (x.present ? SC_RS_PRESENT : 0) | (x.mute ? SC_RS_MUTE : 0) | (x.changed ? SC_RS_CHANGED : 0);
    if (remember) x.changed = false;
    return st;
  }
  // The attempt is counted and its flags recorded before anything can fail, so `connects` includes
  // refused connections. A missing card takes precedence over `connectResult`. Success clears
  // `cardState`: a reset or lost connection is healed by connecting again, while a failed attempt
  // leaves the error standing.
  long _Connect(unsigned long* flags) override
  {
    SimSlot& x = s();
    ++x.connects;
    x.lastConnectFlags = *flags;
    if (!x.present) return SC_E_NO_SMARTCARD;
    if (x.connectResult) return x.connectResult;
    x.cardState = 0;
    return SC_OK;
  }
  long _Disconnect(unsigned long*) override
  {
    ++s().disconnects;
    return SC_OK;
  }
  long _Reconnect(unsigned long*) override
  {
    SimSlot& x = s();
    ++x.reconnects;
    if (!x.present) return SC_E_NO_SMARTCARD;
    x.cardState = 0;
    return SC_OK;
  }
  long _CardState(unsigned char*, unsigned int*) override { return s().cardState; }
  long _Lock() override { return SC_OK; }
  long _Unlock() override { return SC_OK; }
  // No command ever succeeds, so what these tests expect has to come from reader state and
  // connection results alone, not from data read off a card.
  long _TransmitAPDU(const unsigned char*, unsigned int, unsigned char*, unsigned int*) override
  {
    return SC_E_TRANSMISSION_FAILED;
  }
  std::string m_key;
};

// Fills a list of names, each ended by a NUL, with one more NUL closing the list. "Sim Reader 0"
// alone takes 12 + 1 + 1 = 14 bytes, and no readers at all gives a single NUL. When the buffer is
// too small it is left untouched and `size` receives the length needed, so the caller can retry.
long listSim(char* buffer, unsigned int* size, unsigned int)
{
  std::string all;
  for (const std::string& n : order())
    if (world()[n].plugged) all += n + '\0';
  all += '\0';
  if (*size < all.size()) {
    *size = static_cast<unsigned int>(all.size());
    return SC_E_INSUFFICIENT_BUFFER;
  }
  std::memcpy(buffer, all.data(), all.size());
  *size = static_cast<unsigned int>(all.size());
  return SC_OK;
}

SCReader* createSim(const char* name) { return new SimReader(name); }

// The smallest card object the manager can attach: it only remembers its reader, which it does not
// own, and forgets it on detach.
struct SimCard : SCReaderCardLink {
  SCReader* reader = nullptr;
  SCReader* GetAttachedReader() const override { return reader; }
  long AttachToReader(SCReader* r, bool) override
  {
    reader = r;
    return SC_OK;
  }
  void DetachFromReader() override { reader = nullptr; }
};

// On refusal `*card` is left unset and only the error code tells. On success the caller receives a
// new object that has no reader until `AttachToReader` is called.
long simFactory(SCReader* reader, SCReaderCardLink** card, bool, bool)
{
  if (!world()[reader->GetName()].recognised) return SC_E_CARD_UNSUPPORTED;
  *card = new SimCard();
  return SC_OK;
}

class CardStateTest : public ::testing::Test {
protected:
  // The world is static and survives from one test to the next, so it is emptied before the back
  // end is attached.
  void SetUp() override
  {
    world().clear();
    order().clear();
    ASSERT_TRUE(readers.Attach("CardStateSim", listSim, createSim, simFactory, SCardManager::CF_PKCS15_LOGGING));
    // `mkstemp` reserves a unique file; its descriptor is closed at once because the logger is
    // given the path, not the descriptor.
    char tmpl[] = "/tmp/cardstate_log_XXXXXX";
    const int fd = mkstemp(tmpl);
    ASSERT_GE(fd, 0);
    close(fd);
    logPath = tmpl;
    ASSERT_EQ(logAddFileLog(logPath.c_str()), 0);
  }
  // The readers go first, while the log still has its file; the file is removed only after logging
  // to it was stopped.
  void TearDown() override
  {
    readers.Detach();
    logDelFileLog();
    std::remove(logPath.c_str());
  }
  static SCardManager& mgr() { return SCardManager::GetInstance(); }
  // A card present from the start also counts as a change, like a fresh insertion. Call it before
  // `RefreshReaderList`, which lists the names from `order()`.
  static void plug(const std::string& name, bool card)
  {
    order().push_back(name);
    world()[name].present = card;
    world()[name].changed = card;
  }
  std::string readLog() const
  {
    std::ifstream in(logPath);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  simreaders::ManagerOnSimReaders readers;
  std::string logPath;
};

// A card state worth dropping: the checks below see whether it was.
void markCardState(SCReaderInfo* info) { info->SetSerialNumber(SCSerialNumber::NotPresent()); }
// The serial number serves as a marker: if the manager drops the card state, the "not present"
// value set by `markCardState` is gone.
bool cardStateKept(SCReaderInfo* info) { return SCSerialNumber::IsNotPresent(info->GetSerialNumber()); }

// The results the table expects: 1 for a first connection, 0 for nothing new, 2 for a connection
// made again after the card was reset, swapped or lost, and a negative code for failure.
TEST_F(CardStateTest, CardEventsTable)
{
  struct Row {
    const char* name;
    bool cardAtStart;
    long first;  // result of the first check
    std::function<void(SimSlot&)> event;
    long second;            // result of the check after the event
    bool keptState;         // cached card state survives the second check
    int connectsAfter;      // connections made in all
  };
  // Worked row, "swapped": the first check connects and returns 1; the event raises `changed`; the
  // second check drops the marker, connects again and returns 2, so `connects` ends at 2. Where
  // the reader state already rules a card out, as for a removed or mute one, no further connection
  // is tried and the count stays put.
  const Row rows[] = {
      {"inserted", false, SC_E_NO_SMARTCARD,
       [](SimSlot& s) {
         s.present = true;
         s.changed = true;
       },
       1, true, 1},
      {"unchanged", true, 1, [](SimSlot&) {}, 0, true, 1},
      {"reset by another application", true, 1, [](SimSlot& s) { s.cardState = SC_E_CARD_WAS_RESET; }, 2, false, 2},
      {"swapped", true, 1, [](SimSlot& s) { s.changed = true; }, 2, false, 2},
      {"removed, the state shows it", true, 1,
       [](SimSlot& s) {
         s.present = false;
         s.changed = true;
       },
       SC_E_NO_SMARTCARD, false, 1},
      // Only the open connection notices; connecting again fails with the
      // removal, which keeps its code.
      {"removed, only the connection notices", true, 1,
       [](SimSlot& s) {
         s.cardState = SC_E_CARD_REMOVED;
         s.connectResult = SC_E_CARD_REMOVED;
       },
       SC_E_CARD_REMOVED, false, 2},
      {"connection ended mid-command", true, 1, [](SimSlot& s) { s.cardState = SC_E_COMM_FAILED; }, 2, false, 2},
      {"mute card", false, SC_E_NO_SMARTCARD,
       [](SimSlot& s) {
         s.present = true;
         s.mute = true;
         s.changed = true;
       },
       SC_E_CARD_UNSUPPORTED, true, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // The manager lets go of the previous row's readers before their slots are erased. Fresh slots
    // also restart the counters, which makes `connectsAfter` a count per row.
    mgr().Release();
    world().clear();
    order().clear();
    plug("Sim Reader 0", r.cardAtStart);
    ASSERT_EQ(mgr().RefreshReaderList(), 0);
    SCReaderInfo* info = mgr().FindReaderInfoByName("Sim Reader 0");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(mgr().CheckCardStateAndReconnectIfNeeded(info), r.first);
    // Marked after the first check, so that only the second one can be what clears it.
    markCardState(info);
    r.event(world()["Sim Reader 0"]);
    const long second = mgr().CheckCardStateAndReconnectIfNeeded(info);
    EXPECT_EQ(second, r.second);
    EXPECT_EQ(cardStateKept(info), r.keptState);
    EXPECT_EQ(world()["Sim Reader 0"].connects, r.connectsAfter);
    if (second < 0) {
      // A token that is gone is never an unrecognised one.
      if (r.second != SC_E_CARD_UNSUPPORTED) {
        const CK_RV rv = SCardManager::MapToPkcs11Error(second, false);
        EXPECT_TRUE(rv == CKR_DEVICE_REMOVED || rv == CKR_TOKEN_NOT_PRESENT) << rv;
      }
      EXPECT_FALSE(info->GetReader()->IsConnected());
    } else {
      EXPECT_TRUE(info->GetReader()->IsConnected());
      EXPECT_NE(info->GetReader()->GetCard(), nullptr);
    }
  }
}

TEST_F(CardStateTest, UnrecognisedCardStaysUnsupported)
{
  plug("Sim Reader 0", true);
  // The connection itself succeeds here; it is the card factory that refuses.
  world()["Sim Reader 0"].recognised = false;
  ASSERT_EQ(mgr().RefreshReaderList(), 0);
  SCReaderInfo* info = mgr().FindReaderInfoByName("Sim Reader 0");
  EXPECT_EQ(mgr().CheckCardStateAndReconnectIfNeeded(info), SC_E_CARD_UNSUPPORTED);
  // The failed connection is not left open: the next check does not take
  // the card for a working one.
  EXPECT_FALSE(info->GetReader()->IsConnected());
  EXPECT_EQ(mgr().CheckCardStateAndReconnectIfNeeded(info), SC_E_CARD_UNSUPPORTED);
  EXPECT_EQ(SCardManager::MapToPkcs11Error(SC_E_CARD_UNSUPPORTED, true), CKR_TOKEN_NOT_RECOGNIZED);
}

TEST_F(CardStateTest, ReaderSubsystemErrorReleasesAndReinitialises)
{
  plug("Sim Reader 0", true);
  ASSERT_EQ(mgr().RefreshReaderList(), 0);
  SCReaderInfo* info = mgr().FindReaderInfoByName("Sim Reader 0");
  EXPECT_EQ(mgr().CheckCardStateAndReconnectIfNeeded(info), 1);
  markCardState(info);
  SimSlot& s = world()["Sim Reader 0"];
  // Both errors are needed: the state query fails, and initialising the reader again fails too, so
  // it stays uninitialised after its one release.
  s.stateError = SC_E_READER_NOT_AVAILABLE;
  s.initResult = SC_E_READER_NOT_AVAILABLE;
  EXPECT_EQ(mgr().CheckCardStateAndReconnectIfNeeded(info), SC_E_READER_NOT_AVAILABLE);
  EXPECT_FALSE(cardStateKept(info));
  EXPECT_EQ(s.releases, 1);
  EXPECT_FALSE(info->GetReader()->IsInited());
  // The reader comes back: the next check initialises it and connects.
  s.stateError = 0;
  s.initResult = 0;
  s.changed = true;
  // The result is 1 and not 2, as for a first connection: the old one went with the release.
  EXPECT_EQ(mgr().CheckCardStateAndReconnectIfNeeded(info), 1);
  EXPECT_TRUE(info->GetReader()->IsConnected());
}

TEST_F(CardStateTest, ConnectionMode)
{
  struct Row {
    unsigned flags;
    unsigned long wantShare;
  };
  // With both flags set, exclusive wins; with neither, no share mode is requested. The fallback
  // flag is expected in every row, since each adds `CF_CONNECT_UNKNOWN_CARDS`.
  const Row rows[] = {{0, 0},
                      {SCardManager::CF_FORCE_CONNECT_SHARED, SC_RF_SHARED},
                      {SCardManager::CF_FORCE_CONNECT_EXCLUSIVE, SC_RF_EXCLUSIVE},
                      {SCardManager::CF_FORCE_CONNECT_SHARED | SCardManager::CF_FORCE_CONNECT_EXCLUSIVE, SC_RF_EXCLUSIVE}};
  for (const Row& r : rows) {
    mgr().Release();
    world().clear();
    order().clear();
    plug("Sim Reader 0", true);
    mgr().SetAllPkcs15ConfigFlags(r.flags | SCardManager::CF_CONNECT_UNKNOWN_CARDS);
    ASSERT_EQ(mgr().RefreshReaderList(), 0);
    EXPECT_EQ(mgr().CheckCardStateAndReconnectIfNeeded(mgr().FindReaderInfoByName("Sim Reader 0")), 1);
    const unsigned long f = world()["Sim Reader 0"].lastConnectFlags;
    EXPECT_EQ(f & (SC_RF_SHARED | SC_RF_EXCLUSIVE), r.wantShare) << std::hex << r.flags;
    EXPECT_NE(f & SC_RF_FALLBACK_GENERIC, 0u);
  }
}

TEST_F(CardStateTest, NoReadersTriesEveryConnectionKind)
{
  EXPECT_EQ(mgr().RefreshReaderList(), 0);
  const std::string log = readLog();
  const std::size_t d = log.find("No readers for default connection");
  const std::size_t s = log.find("No readers for system connection");
  const std::size_t u = log.find("No readers found for user connection.");
  EXPECT_NE(d, std::string::npos) << log;
  EXPECT_NE(s, std::string::npos) << log;
  EXPECT_NE(u, std::string::npos) << log;
  // The positions in the log prove the order of the attempts: default, then system, then user.
  EXPECT_LT(d, s);
  EXPECT_LT(s, u);
  EXPECT_EQ(mgr().GetReaders().GetCount(), 0);
}

TEST_F(CardStateTest, ReadersComeGoAndAreIgnored)
{
  plug("Sim Reader 0", false);
  plug("Sim Reader 1", true);
  plug("Other Reader", false);
  // The option has to be in place before the refresh, because an ignored reader must not even be
  // initialised. It still gets a record, hence three readers below.
  mgr().AddReaderOptions("Other*", false)->flags2 = 1;  // Disabled
  ASSERT_EQ(mgr().RefreshReaderList(), 0);
  ASSERT_EQ(mgr().GetReaders().GetCount(), 3);
  SCReaderInfo* r0 = mgr().FindReaderInfoByName("Sim Reader 0");
  SCReaderInfo* r1 = mgr().FindReaderInfoByName("Sim Reader 1");
  SCReaderInfo* other = mgr().FindReaderInfoByName("Other Reader");
  EXPECT_EQ(r0->GetFlags(), 0u);
  EXPECT_TRUE(r0->GetReader()->IsInited());
  EXPECT_TRUE(other->GetFlag(READER_FLAG_IGNORED));
  EXPECT_FALSE(other->GetReader()->IsInited());
  EXPECT_EQ(mgr().CheckCardStateAndReconnectIfNeeded(r1), 1);

  // Reader 1 is unplugged: its record stays, disabled.
  world()["Sim Reader 1"].plugged = false;
  ASSERT_EQ(mgr().RefreshReaderList(), 0);
  EXPECT_EQ(mgr().GetReaders().GetCount(), 3);
  EXPECT_TRUE(r1->GetFlag(READER_FLAG_DISABLED));
  EXPECT_NE(readLog().find("Reader Sim Reader 1 not found in system - disabling it"), std::string::npos);

  // Back again: the same record, enabled, and still ignored for the other.
  world()["Sim Reader 1"].plugged = true;
  ASSERT_EQ(mgr().RefreshReaderList(), 0);
  // Compares pointers: the record is reused rather than replaced, so `r1` stays usable through
  // unplugging and return.
  EXPECT_EQ(mgr().FindReaderInfoByName("Sim Reader 1"), r1);
  EXPECT_FALSE(r1->GetFlag(READER_FLAG_DISABLED));
  EXPECT_TRUE(other->GetFlag(READER_FLAG_IGNORED));
  EXPECT_EQ(mgr().GetReaderInfoByIndex(0), r0);

  // A reader whose initialisation finds it gone is disabled, one that fails
  // otherwise is kept for the card-state check to initialise later.
  plug("Gone Reader", false);
  world()["Gone Reader"].initResult = SC_E_READER_NOT_FOUND;
  plug("Flaky Reader", true);
  world()["Flaky Reader"].initResult = SC_E_TIMEOUT;
  ASSERT_EQ(mgr().RefreshReaderList(), 0);
  EXPECT_TRUE(mgr().FindReaderInfoByName("Gone Reader")->GetFlag(READER_FLAG_DISABLED));
  SCReaderInfo* flaky = mgr().FindReaderInfoByName("Flaky Reader");
  EXPECT_EQ(flaky->GetFlags(), 0u);
  EXPECT_FALSE(flaky->GetReader()->IsInited());
  world()["Flaky Reader"].initResult = 0;
  // The check initialises the reader itself before connecting, so no further list refresh is
  // needed.
  EXPECT_EQ(mgr().CheckCardStateAndReconnectIfNeeded(flaky), 1);
}

TEST_F(CardStateTest, NullRecordOrReader)
{
  EXPECT_EQ(mgr().CheckCardStateAndReconnectIfNeeded(nullptr), SC_E_READER_NOT_AVAILABLE);
  // A record made from a name alone has no reader; it must give the same error as a null record.
  SCReaderInfo bare("nothing");
  EXPECT_EQ(mgr().CheckCardStateAndReconnectIfNeeded(&bare), SC_E_READER_NOT_AVAILABLE);
}

}  // namespace
