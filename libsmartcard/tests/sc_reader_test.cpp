// The reader abstraction over a scripted in-process back end: the registry of
// back ends, reader listing, the state machine with its preconditions, protocol
// choice and negotiation, transaction nesting, card objects, and back ends that
// fail.
#include "sc_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ZirizException.h"

namespace {

// ---- scripted back end -------------------------------------------------------

struct Script {
  // Results for the hooks of TestReader. A negative value makes the hook return it in place of its
  // scripted work. They are all plain long members so that BackEndFailuresComeBackAsTheirCodes can
  // pick one through a member pointer.
  long init = SC_OK, release = SC_OK, connect = SC_OK, disconnect = SC_OK, cardState = SC_OK, lock = SC_OK;
  long unlock = SC_OK, transmit = SC_OK;
  // The value 1 is a marker and not a result. Any other value is handed back by _Reconnect as it
  // stands, with the flags untouched.
  long reconnect = 1;            // 1: the base behaviour (disconnect, then connect)
  // Looked at only when a request names protocols. A request open to any protocol gets preferred
  // without a check against this set.
  unsigned long accepts = SC_RF_PROTO_MASK;  // protocols the card takes
  unsigned long preferred = SC_RF_PROTO_T1;  // granted when any protocol will do
  unsigned long initScope = 0;   // 0: grant the scope asked for
  // One answer is taken from the front per call until a single one is left, and that one then
  // repeats. With no answers at all the state is 0, an empty reader.
  std::vector<long> states{SC_RS_PRESENT};   // successive answers of _WaitForChange
  std::vector<std::string> calls;
};

// Shared by the readers, the card objects and the factory, so calls shows how their hooks
// interleave. Assigning a new Script() restores the defaults and empties the log.
Script g_script;

// Writes the protocol bits the way the expected call strings do: "*" when none is named, otherwise
// the names joined by a bar, so raw and T=15 together give "RAW|T15".
std::string protoText(unsigned long f)
{
  unsigned long p = f & SC_RF_PROTO_MASK;
  if (p == 0)
    return "*";
  std::string s;
  // The names follow the order of the bits, which lie next to each other from T=0 upwards; the
  // loop below finds each by shifting.
  const char* names[] = {"T0", "T1", "RAW", "T15"};
  for (int i = 0; i < 4; ++i)
    if (p & (SC_RF_PROTO_T0 << i))
      s += (s.empty() ? "" : "|") + std::string(names[i]);
  return s;
}

// Only a single disposition bit is named. A word with none, or with several at once, falls to the
// default.
std::string dispText(unsigned long f)
{
  switch (f & SC_RF_DISPOSITION_MASK) {
  case SC_RF_LEAVE_CARD: return ",leave";
  case SC_RF_RESET_CARD: return ",reset";
  case SC_RF_UNPOWER_CARD: return ",unpower";
  default: return "";
  }
}

// A back end driven by g_script. The hooks log themselves in calls, except for _TransmitAPDU, and
// answer from the script, so a test can read back which hooks the base class called, in what order
// and with which flags.
class TestReader : public SCReader {
public:
  explicit TestReader(const char* name) : SCReader(name) {}
  using SCReader::m_flags;

protected:
  // Reports the granted scope by writing it into *flags, where Init reads it back. A scripted
  // error returns before the flags are touched.
  long _Init(unsigned long* flags) override
  {
    g_script.calls.push_back("init");
    if (g_script.init < 0)
      return g_script.init;
    if (g_script.initScope != 0)
      *flags = (*flags & ~SC_RF_SCOPE_MASK) | g_script.initScope;
    return SC_OK;
  }
  long _Release() override
  {
    g_script.calls.push_back("release");
    return g_script.release;
  }
  // Does not wait: the timeout is only logged. The entry reads "change" when the base class asks
  // for the state to be remembered and "state" for a plain look.
  long _WaitForChange(unsigned int timeoutMs, bool remember) override
  {
    g_script.calls.push_back(std::string(remember ? "change(" : "state(") + std::to_string(timeoutMs) + ")");
    if (g_script.states.empty())
      return 0;
    long s = g_script.states.front();
    // The last answer stays in the list, so a test can script a final state without knowing how
    // many more looks will follow.
    if (g_script.states.size() > 1)
      g_script.states.erase(g_script.states.begin());
    return s;
  }
  // *flags carries the request in and the granted share mode and protocol out. On an error it is
  // left as it came.
  long _Connect(unsigned long* flags) override
  {
    g_script.calls.push_back("connect(" + protoText(*flags) + ")");
    if (g_script.connect < 0)
      return g_script.connect;
    unsigned long asked = *flags & SC_RF_PROTO_MASK;
    unsigned long granted = 0;
    if (asked == 0) {
      granted = g_script.preferred;
    } else {
      unsigned long ok = asked & g_script.accepts;
      if (ok == 0)
        return SC_E_CARD_PROTO_MISMATCH;
      // Adding one to the complement gives the two's complement negative, and the AND keeps only
      // the lowest set bit. If both sides take T=0 and T=1, the result is T=0.
      granted = ok & (~ok + 1);  // lowest protocol both sides take
    }
    // Anything not asked for as exclusive is granted as shared. The next line clears the share and
    // protocol bits before setting the granted ones, and passes all other bits of the request
    // through.
    unsigned long share = (*flags & SC_RF_EXCLUSIVE) ? SC_RF_EXCLUSIVE : SC_RF_SHARED;
    *flags = (*flags & ~(0x30ul | SC_RF_PROTO_MASK)) | share | granted;
    return SC_OK;
  }
  long _Disconnect(unsigned long* flags) override
  {
    g_script.calls.push_back("disconnect(" + dispText(*flags) + ")");
    return g_script.disconnect;
  }
  long _Reconnect(unsigned long* flags) override
  {
    // Grants protocols by the same rules as a connect, so the negotiation tables can use one set
    // of accepted protocols for both calls.
    if (g_script.reconnect == 1) {
      g_script.calls.push_back("reconnect(" + protoText(*flags) + dispText(*flags) + ")");
      unsigned long saved = *flags;
      long r = _Connect(flags);
      // _Connect adds exactly one entry, before any of its returns, so this removes that entry and
      // nothing else.
      g_script.calls.pop_back();  // the connect inside is part of the reconnect
      if (r < 0)
        *flags = saved;
      return r;
    }
    g_script.calls.push_back("reconnect(" + protoText(*flags) + dispText(*flags) + ")");
    return g_script.reconnect;
  }
  long _CardState(unsigned char* atr, unsigned int* atrLen) override
  {
    g_script.calls.push_back("cardstate");
    if (g_script.cardState < 0)
      return g_script.cardState;
    // The two-byte reset data is written only when the caller gave a buffer with room for it.
    // Otherwise the length is left alone and the call still succeeds, which is enough for a plain
    // state check.
    if (atr != nullptr && atrLen != nullptr && *atrLen >= 2) {
      atr[0] = 0x3B;
      atr[1] = 0x00;
      *atrLen = 2;
    }
    return SC_OK;
  }
  long _Lock() override
  {
    g_script.calls.push_back("lock");
    return g_script.lock;
  }
  long _Unlock() override
  {
    g_script.calls.push_back("unlock");
    return g_script.unlock;
  }
  long _TransmitAPDU(unsigned char const*, unsigned int, unsigned char*, unsigned int*) override
  {
    return g_script.transmit;
  }
};

// ---- scripted reader lists -----------------------------------------------------

struct Lister {
  std::vector<std::string> names;
  // Only a negative value counts. It is returned before the buffer or the size is touched.
  long fail = SC_OK;         // an error answered instead of the list
  bool unterminated = false; // writes names without the closing empty name
  bool lieAboutSize = false; // asks for more while claiming less than it was given
  bool alwaysMore = false;   // asks for more however much it is given
  int calls = 0;
  // The room is noted on entry, before size is overwritten with the answer, so it shows how the
  // base class divides and enlarges its buffer.
  std::vector<unsigned int> offered;  // the room each call was given
  int unloads = 0;
  bool createNull = false;
  bool createWrongName = false;
};

// One script for each of the two scripted back ends, so that a test can spoil one and check that
// the other still works.
Lister g_listA, g_listB;

// Behaves like the listing function of a back end: size holds the room on entry and the bytes used
// or needed on return. The faults are tried before the honest answer, so the first one that is set
// decides.
long listInto(Lister& l, char* buffer, unsigned int* size)
{
  ++l.calls;
  l.offered.push_back(*size);
  if (l.fail < 0)
    return l.fail;
  // Builds the list as it goes into the buffer: each name with its NUL, then one more NUL, so the
  // single name "A" takes three bytes.
  std::string multi;
  for (const std::string& n : l.names)
    multi.append(n).push_back('\0');
  if (!l.unterminated)
    multi.push_back('\0');
  if (l.lieAboutSize) {
    *size = 1;
    return SC_E_INSUFFICIENT_BUFFER;
  }
  if (l.alwaysMore) {
    *size = *size + 100;
    return SC_E_INSUFFICIENT_BUFFER;
  }
  // Nothing is written when the list does not fit. The caller learns the size and has to call
  // again.
  if (multi.size() > *size) {
    *size = static_cast<unsigned int>(multi.size());
    return SC_E_INSUFFICIENT_BUFFER;
  }
  std::memcpy(buffer, multi.data(), multi.size());
  *size = static_cast<unsigned int>(multi.size());
  return SC_OK;
}

// The new reader belongs to the caller. The two switches stand for a back end that cannot create
// the reader and one that returns a reader with another name.
SCReader* createFrom(Lister& l, const char* name)
{
  if (l.createNull)
    return nullptr;
  return new TestReader(l.createWrongName ? "somebody else" : name);
}

// The registry takes plain functions without a context argument, so each back end needs its own
// set, tied to its own Lister. The last parameter, the flags, is ignored.
long listA(char* b, unsigned int* s, unsigned int) { return listInto(g_listA, b, s); }
long listB(char* b, unsigned int* s, unsigned int) { return listInto(g_listB, b, s); }
SCReader* createA(const char* n) { return createFrom(g_listA, n); }
SCReader* createB(const char* n) { return createFrom(g_listB, n); }
void unloadA() { ++g_listA.unloads; }
void unloadB() { ++g_listB.unloads; }

// ---- scripted card objects ----------------------------------------------------

int g_cardsAlive = 0;

// A card object that logs the calls the reader makes on it, in the same list as the back end's
// hooks. The three result members are filled in by testFactory, or later by a test through
// g_factory.made.
class TestCard : public SCReaderCardLink {
public:
  long onConnect = SC_OK, onLock = SC_OK, attach = SC_OK;
  SCReader* reader = nullptr;
  TestCard() { ++g_cardsAlive; }
  ~TestCard() override { --g_cardsAlive; }
  SCReader* GetAttachedReader() const override { return reader; }
  // The reader is stored only when the attachment succeeds, and whether the card is owned goes
  // into the log entry.
  long AttachToReader(SCReader* r, bool owned) override
  {
    g_script.calls.push_back(owned ? "attach(owned)" : "attach(not owned)");
    if (attach < 0)
      return attach;
    reader = r;
    return SC_OK;
  }
  void DetachFromReader() override
  {
    g_script.calls.push_back("detach");
    reader = nullptr;
  }
  long OnConnect(unsigned long) override
  {
    g_script.calls.push_back("onconnect");
    return onConnect;
  }
  long OnReconnect(unsigned long) override
  {
    g_script.calls.push_back("onreconnect");
    return SC_OK;
  }
  long OnDisconnect(unsigned long) override
  {
    g_script.calls.push_back("ondisconnect");
    return SC_E_COMM_FAILED;  // ignored by the reader
  }
  long OnLock(unsigned int) override
  {
    g_script.calls.push_back("onlock");
    return onLock;
  }
  long OnUnlock(unsigned int) override
  {
    g_script.calls.push_back("onunlock");
    return SC_E_COMM_FAILED;  // ignored by the reader
  }
};

struct Factory {
  long result = SC_OK;
  bool returnNull = false;
  long onConnect = SC_OK, onLock = SC_OK, attach = SC_OK;
  // The arguments of the last factory call, kept so that a test can check how Connect translated
  // its flags.
  bool lastGenericOnly = false, lastFallback = false;
  // A borrowed pointer to the last card made. It dangles once the reader, or the test, has deleted
  // that card.
  TestCard* made = nullptr;
};
Factory g_factory;

// On an error *card is left untouched; with returnNull it reports success without a card, which
// Connect has to treat as a broken contract.
long testFactory(SCReader*, SCReaderCardLink** card, bool genericOnly, bool fallback)
{
  g_script.calls.push_back("factory");
  g_factory.lastGenericOnly = genericOnly;
  g_factory.lastFallback = fallback;
  if (g_factory.result < 0)
    return g_factory.result;
  if (g_factory.returnNull) {
    *card = nullptr;
    return SC_OK;
  }
  TestCard* c = new TestCard;
  // The scripted results are copied into the card, so changing g_factory later does not affect a
  // card that exists already.
  c->onConnect = g_factory.onConnect;
  c->onLock = g_factory.onLock;
  c->attach = g_factory.attach;
  g_factory.made = c;
  *card = c;
  return SC_OK;
}

// Returns the text of a ZirizException thrown by f, and an empty string when f returns. Other
// exception types pass through and fail the test.
std::string throwText(const std::function<void()>& f)
{
  try {
    f();
  } catch (const ZirizException& e) {
    return e.what();
  }
  return "";
}

std::string joined(const std::vector<std::string>& v)
{
  std::string s;
  for (const std::string& x : v)
    s += (s.empty() ? "" : " ") + x;
  return s;
}

// Splits a list of NUL-terminated names that is closed by an empty name. A list without that
// closing name would be read past its end.
std::vector<std::string> multiString(const char* list)
{
  std::vector<std::string> out;
  for (const char* p = list; *p != '\0'; p += std::strlen(p) + 1)
    out.emplace_back(p);
  return out;
}

// The registry, the card factory and the scripts are all global, so the fixture sets them back
// before each test. Some table tests call SetUp and TearDown themselves for every row, and both
// can be repeated.
class ReaderTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    // Has to come before the scripts are replaced: dropping the scripted back ends runs their
    // unload functions, which would otherwise count into the new Lister objects.
    SCReader::SetDriverSubsystemList(nullptr);
    g_script = Script();
    g_listA = Lister();
    g_listB = Lister();
    g_factory = Factory();
    g_cardsAlive = 0;
    SCReader::SetCardFactory(testFactory);
  }
  void TearDown() override
  {
    SCReader::SetDriverSubsystemList(nullptr);
    SCReader::SetCardFactory(nullptr);
    // Readers declared in a test body are gone by the time GoogleTest calls this, so each card a
    // reader owned must have been deleted with it.
    EXPECT_EQ(g_cardsAlive, 0);
  }
  // Drops the built-in back end and enables the two scripted ones.
  static void useScriptedBackEnds()
  {
    // The built-in back end is taken out so that listings hold scripted names alone and do not
    // depend on the readers of the machine.
    ASSERT_TRUE(SCReader::DeleteDriverSubsystem("PC/SC"));
    ASSERT_TRUE(SCReader::AddExternalDriverSubsystem("TB-A", listA, createA, unloadA));
    ASSERT_TRUE(SCReader::AddExternalDriverSubsystem("TB-B", listB, createB, unloadB));
  }
  static std::string enabled()
  {
    char buf[256];
    // A negative result means that the text did not fit into the 256 bytes, which is reported as
    // "?" because the buffer then holds nothing useful.
    int n = SCReader::GetDriverSubsystemList(buf, sizeof buf);
    return n >= 0 ? std::string(buf) : "?";
  }
};

// ---- registry ---------------------------------------------------------------------

TEST_F(ReaderTest, DefaultRegistryNamesAndBufferSizes)
{
  char buf[32];
  std::memset(buf, 'x', sizeof buf);
  // The required size comes back negated when the buffer is too small. "PC/SC" needs five
  // characters and a NUL, so 5 bytes give -6 and 6 bytes succeed with 6.
  EXPECT_EQ(SCReader::GetDriverSubsystemList(buf, 5), -6);
  EXPECT_EQ(buf[0], 'x');  // nothing written when too small
  EXPECT_EQ(SCReader::GetDriverSubsystemList(buf, 6), 6);
  EXPECT_STREQ(buf, "PC/SC");
  // The same rule for all known back ends: "PC/SC,VORTA-SECK" has 16 characters and needs 17
  // bytes.
  EXPECT_EQ(SCReader::GetAllAvailableDriverSubsystemList(buf, 16), -17);
  EXPECT_EQ(SCReader::GetAllAvailableDriverSubsystemList(buf, 17), 17);
  EXPECT_STREQ(buf, "PC/SC,VORTA-SECK");
  EXPECT_TRUE(SCReader::IsDriverSubsystemEnabled("PC/SC"));
  EXPECT_FALSE(SCReader::IsDriverSubsystemEnabled("VORTA-SECK"));
}

TEST_F(ReaderTest, SetDriverSubsystemListTable)
{
  // Blanks around a name are dropped and empty items skipped, but the case must match and a
  // repeated name is kept twice. A list with only empty items gives the default, and one unknown
  // name refuses the list as a whole.
  struct Case {
    const char* list;
    bool ok;
    const char* enabledAfter;
  } cases[] = {
    {" PC/SC , VORTA-SECK ", true, "PC/SC,VORTA-SECK"},
    {"VORTA-SECK,PC/SC", true, "VORTA-SECK,PC/SC"},
    {"PC/SC,NO-SUCH", false, "PC/SC"},
    {"pc/sc", false, "PC/SC"},
    {"PC/SC ,, ", true, "PC/SC"},
    {",,", true, "PC/SC"},
    {"VORTA-SECK,VORTA-SECK", true, "VORTA-SECK,VORTA-SECK"},
    {"PC/SC-AND-A-NAME-FAR-LONGER-THAN-THIRTY-ONE", false, "PC/SC"},
    {"", true, "PC/SC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    // Each row starts from the default registry, so "PC/SC" after a refused list means that
    // nothing was changed.
    SCReader::SetDriverSubsystemList(nullptr);
    EXPECT_EQ(SCReader::SetDriverSubsystemList(c.list), c.ok);
    EXPECT_EQ(enabled(), c.enabledAfter);
  }
  // An empty list restores the default from any state.
  ASSERT_TRUE(SCReader::SetDriverSubsystemList("VORTA-SECK"));
  EXPECT_TRUE(SCReader::SetDriverSubsystemList(""));
  EXPECT_EQ(enabled(), "PC/SC");
}

TEST_F(ReaderTest, AddAndDeleteBackEnds)
{
  EXPECT_FALSE(SCReader::AddDriverSubsystem("PC/SC"));  // already enabled
  EXPECT_FALSE(SCReader::AddDriverSubsystem("NO-SUCH"));
  EXPECT_TRUE(SCReader::AddDriverSubsystem("VORTA-SECK"));
  EXPECT_EQ(enabled(), "PC/SC,VORTA-SECK");
  EXPECT_TRUE(SCReader::AddExternalDriverSubsystem("TB-A", listA, createA, unloadA));
  // The name alone decides: a second registration is refused even though it brings other
  // functions.
  EXPECT_FALSE(SCReader::AddExternalDriverSubsystem("TB-A", listB, createB, unloadB));
  EXPECT_EQ(enabled(), "PC/SC,VORTA-SECK,TB-A");

  // The first entry of the name goes; the others keep their order.
  EXPECT_TRUE(SCReader::DeleteDriverSubsystem("VORTA-SECK"));
  EXPECT_EQ(enabled(), "PC/SC,TB-A");
  EXPECT_FALSE(SCReader::DeleteDriverSubsystem("VORTA-SECK"));
  EXPECT_TRUE(SCReader::DeleteDriverSubsystem("TB-A"));
  // Deleting an external back end runs its unload function once.
  EXPECT_EQ(g_listA.unloads, 1);

  // Removing the last entry leaves an empty registry.
  EXPECT_TRUE(SCReader::DeleteDriverSubsystem("PC/SC"));
  char buf[8] = "zzz";
  // An empty registry answers 0, where a registry with entries answers the length of the text plus
  // one.
  EXPECT_EQ(SCReader::GetDriverSubsystemList(buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "");
  char* list = nullptr;
  EXPECT_EQ(SCReader::GetReaderList(&list, 0), SC_OK);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list[0], '\0');
  SCReader::FreeReaderList(list);
  // The pointer starts out non-null, so the check at the end proves that a failed
  // CreateReaderContext clears it.
  TestReader dummy("x");
  SCReader* reader = &dummy;
  EXPECT_EQ(SCReader::CreateReaderContext("anything", &reader, 0), SC_E_READER_NOT_FOUND);
  EXPECT_EQ(reader, nullptr);
}

TEST_F(ReaderTest, LongExternalNameIsCutToThirtyOneCharacters)
{
  // Forty characters are cut to 31. The entry is still found under a longer name that shares those
  // 31, and the cut name itself counts as a duplicate.
  const std::string longName(40, 'N');
  ASSERT_TRUE(SCReader::AddExternalDriverSubsystem(longName.c_str(), listA, createA, nullptr));
  EXPECT_EQ(enabled(), "PC/SC," + longName.substr(0, 31));
  // Names compare on their first 31 characters.
  EXPECT_TRUE(SCReader::IsDriverSubsystemEnabled((longName + "tail").c_str()));
  EXPECT_FALSE(SCReader::AddExternalDriverSubsystem(longName.substr(0, 31).c_str(), listB, createB, nullptr));
}

TEST_F(ReaderTest, UnloadFunctionsRunForDroppedAndReleasedBackEnds)
{
  useScriptedBackEnds();
  // Runs the unload functions but keeps the entries, so the back ends can be used again without
  // being registered anew.
  SCReader::ReleaseDriverSubsystems();
  EXPECT_EQ(g_listA.unloads, 1);
  EXPECT_EQ(g_listB.unloads, 1);
  EXPECT_EQ(enabled(), "TB-A,TB-B");  // the list itself stays
  // A new list unloads every enabled back end it does not name.
  ASSERT_TRUE(SCReader::SetDriverSubsystemList("PC/SC"));
  // The count rises to 2 although both were already released: leaving the registry runs the unload
  // function whatever happened before.
  EXPECT_EQ(g_listA.unloads, 2);
  EXPECT_EQ(g_listB.unloads, 2);
  // A refused list changes nothing and unloads nothing.
  ASSERT_TRUE(SCReader::AddExternalDriverSubsystem("TB-A", listA, createA, unloadA));
  // The list is checked as a whole before anything is dropped, so the unknown second name also
  // keeps TB-A loaded and enabled.
  EXPECT_FALSE(SCReader::SetDriverSubsystemList("PC/SC,bogus"));
  EXPECT_EQ(g_listA.unloads, 2);
  EXPECT_EQ(enabled(), "PC/SC,TB-A");
}

// ---- listing and creating readers ---------------------------------------------------

TEST_F(ReaderTest, ListsJoinBackEndsInRegistryOrder)
{
  useScriptedBackEnds();
  // Each of these two names takes ten bytes with its NUL. That makes 20 bytes used, so the second
  // back end is offered 4075.
  g_listA.names = {"Reader A1", "Reader A2"};
  g_listB.names = {"Reader B"};
  char* list = nullptr;
  ASSERT_EQ(SCReader::GetReaderList(&list, 0), SC_OK);
  EXPECT_EQ(multiString(list), (std::vector<std::string>{"Reader A1", "Reader A2", "Reader B"}));
  SCReader::FreeReaderList(list);
  // One 4096-byte buffer, one byte kept for the closing NUL; B writes over A's
  // closing empty name.
  EXPECT_EQ(g_listA.offered, std::vector<unsigned int>{4095});
  EXPECT_EQ(g_listB.offered, std::vector<unsigned int>{4095 - 20});
  EXPECT_EQ(SCReader::GetReaderCount(0), 3);
}

TEST_F(ReaderTest, MisbehavingListerContributesNothing)
{
  // Each row spoils one lister in one way. The listing as a whole must still succeed and hold just
  // the names of the other back end.
  struct Case {
    const char* what;
    std::function<void(Lister&)> spoil;
  } cases[] = {
    {"fails", [](Lister& l) { l.fail = SC_E_NO_READER_SUBSYSTEM; }},
    {"unterminated", [](Lister& l) { l.unterminated = true; }},
    {"asks for less than it had", [](Lister& l) { l.lieAboutSize = true; }},
    {"always asks for more", [](Lister& l) { l.alwaysMore = true; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The bad lister is tried in both places, since the first writes into an empty buffer and the
    // second behind names that must be kept.
    for (bool firstSpoiled : {true, false}) {
      // Called by hand so that each pass starts with fresh scripts and the default registry, which
      // useScriptedBackEnds needs in order to delete PC/SC.
      SetUp();
      useScriptedBackEnds();
      g_listA.names = {"A"};
      g_listB.names = {"B"};
      c.spoil(firstSpoiled ? g_listA : g_listB);
      char* list = nullptr;
      ASSERT_EQ(SCReader::GetReaderList(&list, 0), SC_OK);
      EXPECT_EQ(multiString(list), std::vector<std::string>{firstSpoiled ? "B" : "A"});
      SCReader::FreeReaderList(list);
      // Limits the retries: a lister that keeps asking for more has to be given up on after a few
      // calls. It is checked here because CreateReaderContext lists the readers again and adds
      // calls.
      EXPECT_LE(g_listA.calls + g_listB.calls, 8);
      // Creating a reader of the good back end still works.
      SCReader* reader = nullptr;
      EXPECT_EQ(SCReader::CreateReaderContext(firstSpoiled ? "B" : "A", &reader, 0), SC_OK);
      delete reader;
      TearDown();
    }
  }
}

TEST_F(ReaderTest, ListGrowsWhenBackEndAsksForMore)
{
  useScriptedBackEnds();
  // Together far more than the 4096 bytes a list starts with.
  for (int i = 0; i < 40; ++i)
    g_listA.names.push_back("A" + std::to_string(i) + std::string(100, 'a'));
  for (int i = 0; i < 40; ++i)
    g_listB.names.push_back("B" + std::to_string(i) + std::string(100, 'b'));
  char* list = nullptr;
  ASSERT_EQ(SCReader::GetReaderList(&list, 0), SC_OK);
  std::vector<std::string> want = g_listA.names;
  want.insert(want.end(), g_listB.names.begin(), g_listB.names.end());
  EXPECT_EQ(multiString(list), want);
  SCReader::FreeReaderList(list);
  ASSERT_EQ(g_listB.offered.size(), 2u);  // asked again once, with the room it wanted
  // Starts at 1 for the closing empty name; the loop adds each name with its NUL. The second offer
  // has to match this exactly.
  unsigned int needB = 1;
  for (const std::string& n : g_listB.names)
    needB += static_cast<unsigned int>(n.size()) + 1;
  EXPECT_EQ(g_listB.offered[1], needB);

  SCReader* reader = nullptr;
  // The last name of the second back end lies in the enlarged part of the list, so finding it
  // shows that creation uses the grown list too.
  ASSERT_EQ(SCReader::CreateReaderContext(g_listB.names.back().c_str(), &reader, 0), SC_OK);
  EXPECT_EQ(reader->GetName(), g_listB.names.back());
  delete reader;
}

TEST_F(ReaderTest, CreateReaderContextOutcomes)
{
  useScriptedBackEnds();
  g_listA.names = {"Shared name", "Only A"};
  g_listB.names = {"Only B"};
  SCReader* reader = nullptr;
  ASSERT_EQ(SCReader::CreateReaderContext("Only B", &reader, 0), SC_OK);
  EXPECT_STREQ(reader->GetName(), "Only B");
  // The reader is only constructed. Calling Init is left to the caller, who also owns the object.
  EXPECT_FALSE(reader->IsInited());
  delete reader;

  EXPECT_EQ(SCReader::CreateReaderContext("Only", &reader, 0), SC_E_READER_NOT_FOUND);  // exact names only
  EXPECT_EQ(reader, nullptr);

  g_listA.createNull = true;
  // A back end that lists a reader but returns no object for it is reported as out of memory and
  // not as an unknown reader.
  EXPECT_EQ(SCReader::CreateReaderContext("Only A", &reader, 0), SC_E_NO_MEMORY);
  g_listA.createNull = false;

  // A reader whose name differs from the one asked for breaks the contract of the back end, so it
  // raises an assertion, and the caller's pointer is null afterwards.
  g_listA.createWrongName = true;
  std::string text = throwText([&] { SCReader::CreateReaderContext("Only A", &reader, 0); });
  // rfind with position 0 compares the beginning only, since the text goes on with the place of
  // the assertion.
  EXPECT_EQ(text.rfind("Assertion strcmp((*ppNewReader)->GetName(), readerName) == 0 failed in ", 0), 0u) << text;
  EXPECT_NE(text.find("libsmartcard/sc_reader"), std::string::npos);
  EXPECT_EQ(reader, nullptr);

  EXPECT_EQ(throwText([&] { SCReader::CreateReaderContext("", &reader, 0); }).rfind("Assertion readerName && *readerName", 0), 0u);
  EXPECT_EQ(throwText([&] { SCReader::CreateReaderContext(nullptr, &reader, 0); }).rfind("Assertion readerName", 0), 0u);
  EXPECT_EQ(throwText([&] { SCReader::CreateReaderContext("Only A", nullptr, 0); }).rfind("Assertion ppNewReader", 0), 0u);
  EXPECT_EQ(throwText([&] { SCReader::GetReaderList(nullptr, 0); }).rfind("Assertion ppReaderList", 0), 0u);
}

// ---- the state machine ------------------------------------------------------------------

enum class St { Created, Inited, Connected, Locked };

// Runs the calls leading up to the wanted state, each state building on the one before. An ASSERT
// here ends only this helper, and the calling test goes on. No card object is requested, so the
// factory stays out of it.
void bringTo(TestReader& r, St st)
{
  if (st == St::Created)
    return;
  ASSERT_EQ(r.Init(0), SC_OK);
  if (st == St::Inited)
    return;
  ASSERT_EQ(r.Connect(SC_RF_SHARED | SC_RF_NO_CARD_OBJECT), SC_OK);
  if (st == St::Connected)
    return;
  ASSERT_EQ(r.Lock(), SC_OK);
}

TEST_F(ReaderTest, StateMachineTable)
{
  const std::string notInited = kSCReaderNotInited;
  const std::string notConnected = kSCCardNotConnected;
  const std::string twice = kSCCardConnectedTwice;
  const std::string reinit = "Assertion !m_bInited failed in ";
  // Used by the GetCardResetData entry below, which captures both by reference and sets the length
  // again on each call because the call overwrites it.
  unsigned char atr[8];
  unsigned int atrLen = sizeof atr;

  struct Call {
    const char* name;
    std::function<long(TestReader&)> run;
  };
  // The position in this array is the column in both tables below, so an entry added or moved here
  // must be added or moved in every row of them.
  const Call calls[] = {
    {"Init", [](TestReader& r) { return r.Init(0); }},
    {"Connect", [](TestReader& r) { return r.Connect(SC_RF_SHARED | SC_RF_NO_CARD_OBJECT); }},
    {"Reconnect", [](TestReader& r) { return r.Reconnect(SC_RF_SHARED); }},
    {"Lock", [](TestReader& r) { return r.Lock(); }},
    {"Unlock", [](TestReader& r) { return r.Unlock(false); }},
    {"Disconnect", [](TestReader& r) { return r.Disconnect(0); }},
    {"Release", [](TestReader& r) { return r.Release(); }},
    {"GetState", [](TestReader& r) { return r.GetState(false); }},
    {"WaitForCardChange", [](TestReader& r) { return r.WaitForCardChange(0); }},
    {"CheckCardState", [](TestReader& r) { return r.CheckCardState(); }},
    {"GetCardResetData", [&](TestReader& r) { atrLen = sizeof atr; return r.GetCardResetData(atr, &atrLen); }},
    {"WaitForCardInsert", [](TestReader& r) { return r.WaitForCardInsert(0); }},
  };
  // What each call gives in each state: a result code, or the text it throws.
  struct Want {
    // A non-empty thrown text means that the call must throw a text beginning with it. Otherwise
    // the call must return code.
    long code;
    std::string thrown;
  };
  auto ok = Want{SC_OK, ""};
  auto present = Want{SC_RS_PRESENT, ""};
  auto th = [](const std::string& t) { return Want{0, t}; };
  // One row per value of St, in the order of the enum. Unlock, Disconnect and Release succeed in
  // every state, also when there is nothing to undo, while the calls that need a connection throw
  // without one.
  const std::vector<Want> table[] = {
    // Created
    {ok, th(notInited), th(notConnected), th(notConnected), ok, ok, ok, th(notInited), th(notInited),
     th(notConnected), th(notConnected), th(notInited)},
    // Inited
    {th(reinit), ok, th(notConnected), th(notConnected), ok, ok, ok, present, present, th(notConnected),
     th(notConnected), ok},
    // Connected
    {th(reinit), th(twice), ok, ok, ok, ok, ok, present, present, ok, ok, ok},
    // Locked
    {th(reinit), th(twice), ok, ok, ok, ok, ok, present, present, ok, ok, ok},
  };
  // State after the call (inited, connected, lock count).
  struct After {
    bool inited, connected;
    unsigned int locks;
  };
  // Same rows and columns. In the Locked row Lock goes to level 2, Unlock back to 0, Reconnect
  // keeps the level, and Disconnect and Release end both lock and connection.
  const std::vector<After> after[] = {
    {{1, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0},
     {0, 0, 0}, {0, 0, 0}},
    {{1, 0, 0}, {1, 1, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0},
     {1, 0, 0}, {1, 0, 0}},
    {{1, 1, 0}, {1, 1, 0}, {1, 1, 0}, {1, 1, 1}, {1, 1, 0}, {1, 0, 0}, {0, 0, 0}, {1, 1, 0}, {1, 1, 0}, {1, 1, 0},
     {1, 1, 0}, {1, 1, 0}},
    {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 2}, {1, 1, 0}, {1, 0, 0}, {0, 0, 0}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1},
     {1, 1, 1}, {1, 1, 1}},
  };
  const char* stateNames[] = {"Created", "Inited", "Connected", "Locked"};
  for (int s = 0; s < 4; ++s) {
    for (std::size_t c = 0; c < sizeof calls / sizeof calls[0]; ++c) {
      SCOPED_TRACE(std::string(stateNames[s]) + " + " + calls[c].name);
      // A new script for every cell, since the calls use up scripted states and fill the log.
      g_script = Script();
      TestReader r("R");
      bringTo(r, static_cast<St>(s));
      const Want& w = table[s][c];
      long got = 0;
      // got keeps its 0 when the call throws; the branch below then looks only at the text.
      std::string text = throwText([&] { got = calls[c].run(r); });
      if (w.thrown.empty()) {
        EXPECT_EQ(text, "");
        EXPECT_EQ(got, w.code);
      } else {
        EXPECT_EQ(text.substr(0, w.thrown.size()), w.thrown);
      }
      const After& a = after[s][c];
      // Checked after a throw as well: a refused call must leave the reader in the state it was
      // in.
      EXPECT_EQ(r.IsInited(), a.inited);
      EXPECT_EQ(r.IsConnected(), a.connected);
      EXPECT_EQ(r.GetLockCount(), a.locks);
      EXPECT_EQ(r.IsLocked(), a.locks != 0);
    }
  }
}

TEST_F(ReaderTest, InitTakesTheScopeTheBackEndReports)
{
  // With granted at 0 the request decides, and a value that is not a known scope, such as 5,
  // becomes user scope. Otherwise the scope reported by the back end replaces the one asked for.
  struct Case {
    unsigned long asked, granted, want;
  } cases[] = {
    {0, 0, SC_RF_SCOPE_USER}, {2, 0, SC_RF_SCOPE_SYSTEM}, {5, 0, SC_RF_SCOPE_USER}, {2, 1, SC_RF_SCOPE_USER},
    {0, 2, SC_RF_SCOPE_SYSTEM},
  };
  for (const Case& c : cases) {
    g_script = Script();
    g_script.initScope = c.granted;
    TestReader r("R");
    ASSERT_EQ(r.Init(c.asked), SC_OK);
    EXPECT_EQ(r.GetFlags() & SC_RF_SCOPE_MASK, c.want) << c.asked << "/" << c.granted;
  }
}

TEST_F(ReaderTest, ReleaseDisconnectsAndAllowsInitAgain)
{
  TestReader r("R");
  bringTo(r, St::Locked);
  g_script.calls.clear();
  EXPECT_EQ(r.Release(), SC_OK);
  // The order matters: the transaction ends before the connection, and the connection before the
  // context it was made in.
  EXPECT_EQ(joined(g_script.calls), "unlock disconnect() release");
  EXPECT_EQ(r.Init(0), SC_OK);
}

// ---- protocol choice --------------------------------------------------------------------

TEST_F(ReaderTest, ConnectProtocolChoiceTable)
{
  // In the parameters 0x10 and 0x20 make T=0 and T=1 defaults, 0x8 applies the defaults without a
  // request, and 0x100 to 0x800 disable one protocol each. Any disabled protocol turns the request
  // into all the others: with 0x218 the default T=0 is not used alone, but T=0, raw and T=15 are
  // asked for.
  struct Case {
    const char* what;
    std::uint32_t params;
    unsigned long request;
    long result;
    const char* calls;
  } cases[] = {
    {"no protocol, no default", 0, 0, SC_OK, "connect(*)"},
    {"asked protocols give way to no defaults", 0, SC_RF_PROTO_T0, SC_OK, "connect(*)"},
    {"defaults replace the asked ones", 0x20, SC_RF_PROTO_T0, SC_OK, "connect(T1)"},
    {"defaults only when asked", 0x30, 0, SC_OK, "connect(*)"},
    {"forced defaults", 0x8 | 0x30, 0, SC_OK, "connect(T0|T1)"},
    {"disabled T=0 and T=1", 0x300, SC_RF_PROTO_T0, SC_OK, "connect(RAW|T15)"},
    {"disabling wins over defaults", 0x8 | 0x10 | 0x200, 0, SC_OK, "connect(T0|RAW|T15)"},
    {"every protocol disabled", 0xF00, SC_RF_PROTO_T1, SC_E_CARD_PROTO_MISMATCH, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_script = Script();
    TestReader r("R");
    r.GetParams().flags = c.params;
    ASSERT_EQ(r.Init(0), SC_OK);
    g_script.calls.clear();
    EXPECT_EQ(r.Connect(c.request | SC_RF_NO_CARD_OBJECT), c.result);
    EXPECT_EQ(joined(g_script.calls), c.calls);
    EXPECT_EQ(r.IsConnected(), c.result == SC_OK);
  }
  // As the last case but for Reconnect: nothing reaches the back end.
  g_script = Script();
  TestReader r("R");
  ASSERT_EQ(r.Init(0), SC_OK);
  ASSERT_EQ(r.Connect(SC_RF_NO_CARD_OBJECT), SC_OK);
  // Set only after connecting, since Connect itself would be refused with every protocol disabled.
  r.GetParams().flags = 0xF00;
  g_script.calls.clear();
  EXPECT_EQ(r.Reconnect(SC_RF_PROTO_T1), SC_E_CARD_PROTO_MISMATCH);
  EXPECT_EQ(joined(g_script.calls), "");
  EXPECT_TRUE(r.IsConnected());
}

TEST_F(ReaderTest, ConnectProtocolNegotiationTable)
{
  // The card takes T=1 only; the caller asks for T=0 (through the defaults).
  struct Case {
    // 0x1000 and 0x4000 allow a detour: connect with any protocol, then reconnect with the wanted
    // one, leaving or resetting the card. 0x10000 accepts any protocol at the end. With 0x14010
    // the four steps are T=0 refused, any granted, T=0 refused after the reset, any accepted.
    // Without that last bit the detour ends in a disconnect.
    const char* what;
    std::uint32_t params;
    long result;
    const char* calls;
    unsigned long protoAfter;
  } cases[] = {
    {"nothing to try", 0x10, SC_E_CARD_PROTO_MISMATCH, "connect(T0)", 0},
    {"any protocol as last resort", 0x10 | 0x10000, SC_OK, "connect(T0) connect(*)", SC_RF_PROTO_T1},
    {"reconnect leaving the card, still refused", 0x10 | 0x1000, SC_E_CARD_PROTO_MISMATCH,
     "connect(T0) connect(*) reconnect(T0,leave) disconnect(,leave)", 0},
    {"reset, still refused, then any", 0x10 | 0x4000 | 0x10000, SC_OK,
     "connect(T0) connect(*) reconnect(T0,reset) reconnect(*)", SC_RF_PROTO_T1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_script = Script();
    g_script.accepts = SC_RF_PROTO_T1;
    TestReader r("R");
    r.GetParams().flags = c.params;
    ASSERT_EQ(r.Init(0), SC_OK);
    g_script.calls.clear();
    // T=0 is named in the request because the default 0x10 is applied only to a request that names
    // a protocol.
    EXPECT_EQ(r.Connect(SC_RF_PROTO_T0 | SC_RF_NO_CARD_OBJECT), c.result);
    EXPECT_EQ(joined(g_script.calls), c.calls);
    EXPECT_EQ(r.IsConnected(), c.result == SC_OK);
    if (c.result == SC_OK) {
      EXPECT_EQ(r.GetFlags() & SC_RF_PROTO_MASK, c.protoAfter);
    }
    r.Release();
  }
}

TEST_F(ReaderTest, CardHeldElsewhereIsReportedAsInUse)
{
  g_script.connect = SC_E_CARD_IS_USED;
  TestReader r("R");
  ASSERT_EQ(r.Init(0), SC_OK);
  // The flags must be the same after the refused connect, so the exclusive bit of the request may
  // not stay behind.
  unsigned long before = r.GetFlags();
  EXPECT_EQ(r.Connect(SC_RF_EXCLUSIVE | SC_RF_NO_CARD_OBJECT), SC_E_CARD_IS_USED);
  EXPECT_FALSE(r.IsConnected());
  EXPECT_EQ(r.GetFlags(), before);
}

TEST_F(ReaderTest, ReconnectNegotiatesAndKeepsFlags)
{
  g_script.accepts = SC_RF_PROTO_T1;
  TestReader r("R");
  ASSERT_EQ(r.Init(0), SC_OK);
  ASSERT_EQ(r.Connect(SC_RF_SHARED | SC_RF_NO_CARD_OBJECT), SC_OK);
  EXPECT_EQ(r.GetFlags() & SC_RF_PROTO_MASK, SC_RF_PROTO_T1);

  // Refused without negotiation; the reader stays connected with its flags.
  unsigned long before = r.GetFlags();
  // Reconnect passes on the protocols asked for as they are, whereas Connect replaces them by the
  // defaults. That is why T=0 reaches the back end here although no default is set.
  EXPECT_EQ(r.Reconnect(SC_RF_SHARED | SC_RF_PROTO_T0), SC_E_CARD_PROTO_MISMATCH);
  EXPECT_TRUE(r.IsConnected());
  EXPECT_EQ(r.GetFlags(), before);

  // With the last resort it reconnects with any protocol.
  r.GetParams().flags = 0x10000;
  g_script.calls.clear();
  EXPECT_EQ(r.Reconnect(SC_RF_SHARED | SC_RF_PROTO_T0), SC_OK);
  EXPECT_EQ(joined(g_script.calls), "reconnect(T0) reconnect(*)");

  // Another error is returned as it is.
  g_script.reconnect = SC_E_COMM_FAILED;
  // Only a protocol mismatch leads to another attempt; this error ends the call at once.
  EXPECT_EQ(r.Reconnect(SC_RF_SHARED), SC_E_COMM_FAILED);

  // A successful reconnect takes the share mode and protocol the back end reports.
  g_script.reconnect = 1;
  g_script.accepts = SC_RF_PROTO_T0 | SC_RF_PROTO_T1;
  ASSERT_EQ(r.Reconnect(SC_RF_EXCLUSIVE | SC_RF_PROTO_T0), SC_OK);
  // 0x30 covers the share-mode bits, so this also proves that the shared bit is gone and not
  // merely joined by the exclusive one.
  EXPECT_EQ(r.GetFlags() & (0x30ul | SC_RF_PROTO_MASK), SC_RF_EXCLUSIVE | SC_RF_PROTO_T0);
}

// ---- transactions -------------------------------------------------------------------------

TEST_F(ReaderTest, LocksNestAndReachTheBackEndOnce)
{
  TestReader r("R");
  bringTo(r, St::Connected);
  g_script.calls.clear();
  // The lock count goes 1, 2, 1, 0. The back end is called only on the steps from 0 to 1 and from
  // 1 to 0.
  EXPECT_EQ(r.Lock(), SC_OK);
  EXPECT_EQ(r.Lock(), SC_OK);
  EXPECT_EQ(r.Unlock(false), SC_OK);
  EXPECT_TRUE(r.IsLocked());
  EXPECT_EQ(r.Unlock(false), SC_OK);
  EXPECT_FALSE(r.IsLocked());
  EXPECT_EQ(r.Unlock(false), SC_OK);  // nothing held
  EXPECT_EQ(joined(g_script.calls), "lock unlock");

  // Release-all ends three levels at once.
  g_script.calls.clear();
  for (int i = 0; i < 3; ++i)
    ASSERT_EQ(r.Lock(), SC_OK);
  EXPECT_EQ(r.GetLockCount(), 3u);
  EXPECT_EQ(r.Unlock(true), SC_OK);
  EXPECT_EQ(r.GetLockCount(), 0u);
  EXPECT_EQ(joined(g_script.calls), "lock unlock");

  // Disconnect releases a held lock.
  ASSERT_EQ(r.Lock(), SC_OK);
  // Two levels are held, yet Disconnect sends a single unlock, since the back end knows of only
  // one transaction.
  ASSERT_EQ(r.Lock(), SC_OK);
  g_script.calls.clear();
  EXPECT_EQ(r.Disconnect(0), SC_OK);
  EXPECT_EQ(joined(g_script.calls), "unlock disconnect()");
  EXPECT_EQ(r.GetLockCount(), 0u);
}

TEST_F(ReaderTest, ExclusiveModeTakesNoTransactions)
{
  TestReader r("R");
  ASSERT_EQ(r.Init(0), SC_OK);
  ASSERT_EQ(r.Connect(SC_RF_EXCLUSIVE | SC_RF_NO_CARD_OBJECT), SC_OK);
  g_script.calls.clear();
  EXPECT_EQ(r.Lock(), SC_OK);
  // Lock reports success without taking anything, because an exclusive connection already shuts
  // others out. Its result therefore does not imply IsLocked().
  EXPECT_FALSE(r.IsLocked());
  EXPECT_EQ(r.Unlock(true), SC_OK);
  EXPECT_EQ(joined(g_script.calls), "");
}

TEST_F(ReaderTest, FailedUnlockAtLastLevelKeepsTheLock)
{
  TestReader r("R");
  bringTo(r, St::Locked);
  g_script.unlock = SC_E_COMM_FAILED;
  EXPECT_EQ(r.Unlock(false), SC_E_COMM_FAILED);
  // The count stays at 1 after the failure, so the caller can try again, as happens next.
  EXPECT_EQ(r.GetLockCount(), 1u);
  g_script.unlock = SC_OK;
  EXPECT_EQ(r.Unlock(false), SC_OK);
  EXPECT_EQ(r.GetLockCount(), 0u);
  // Release-all drops the count even when the back end fails.
  ASSERT_EQ(r.Lock(), SC_OK);
  g_script.unlock = SC_E_COMM_FAILED;
  EXPECT_EQ(r.Unlock(true), SC_E_COMM_FAILED);
  // With release-all the error is still returned, but the count is 0 and a further Unlock would
  // not reach the back end.
  EXPECT_EQ(r.GetLockCount(), 0u);
}

// ---- card objects -------------------------------------------------------------------------

TEST_F(ReaderTest, ConnectMakesAndDisposesOfCardObjects)
{
  // The generic flag overrules SC_RF_CARD_NOT_OWNED: a generic card is attached as owned and
  // deleted with the connection. Only a recognised card can be left to another owner.
  struct Case {
    const char* what;
    unsigned long request;
    bool deletedOnDisconnect;
    bool genericOnly;
    const char* calls;
  } cases[] = {
    {"recognised, owned", SC_RF_SHARED, true, false, "connect(*) factory attach(owned) onconnect"},
    {"generic", SC_RF_SHARED | SC_RF_GENERIC_CARD | SC_RF_CARD_NOT_OWNED, true, true,
     "connect(*) factory attach(owned) onconnect"},
    {"left to its owner", SC_RF_SHARED | SC_RF_CARD_NOT_OWNED, false, false,
     "connect(*) factory attach(not owned) onconnect"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_script = Script();
    g_cardsAlive = 0;
    {
      TestReader r("R");
      ASSERT_EQ(r.Init(0), SC_OK);
      g_script.calls.clear();
      ASSERT_EQ(r.Connect(c.request), SC_OK);
      EXPECT_EQ(joined(g_script.calls), c.calls);
      EXPECT_EQ(g_factory.lastGenericOnly, c.genericOnly);
      // Read before Disconnect, which empties the reader's own pointer. A card that is not owned
      // can be deleted later only through this one.
      TestCard* card = g_factory.made;
      ASSERT_EQ(r.GetCard(), card);
      EXPECT_EQ(card->reader, &r);
      g_script.calls.clear();
      EXPECT_EQ(r.Disconnect(0), SC_OK);
      // The card is told and detached while the connection is still open, and its error from
      // OnDisconnect does not stop the rest.
      EXPECT_EQ(joined(g_script.calls), "ondisconnect detach disconnect()");
      EXPECT_EQ(r.GetCard(), nullptr);
      EXPECT_EQ(g_cardsAlive, c.deletedOnDisconnect ? 0 : 1);
      // Cleared with the connection, so ownership does not carry over to the card object of the
      // next one.
      EXPECT_EQ(r.GetFlags() & SC_RF_CARD_NOT_OWNED, 0u);
      if (!c.deletedOnDisconnect)
        delete card;
    }
    EXPECT_EQ(g_cardsAlive, 0);
  }
}

TEST_F(ReaderTest, CardObjectFailuresLeaveAConsistentReader)
{
  // In each row the connection to the card is made first and stays open when the card object
  // fails, so the caller still has to disconnect. Only a card that refuses in OnConnect remains
  // attached; one that fails to attach is deleted at once.
  struct Case {
    const char* what;
    std::function<void()> arrange;
    long result;
    bool connected;
    bool hasCard;
  } cases[] = {
    {"factory fails", [] { g_factory.result = SC_E_CARD_UNSUPPORTED; }, SC_E_CARD_UNSUPPORTED, true, false},
    {"attach fails", [] { g_factory.attach = SC_E_NO_MEMORY; }, SC_E_NO_MEMORY, true, false},
    {"card refuses the connection", [] { g_factory.onConnect = SC_E_CARD_NEEDED_REINIT; },
     SC_E_CARD_NEEDED_REINIT, true, true},
    {"no factory installed", [] { SCReader::SetCardFactory(nullptr); }, SC_E_UNIMPLEMENTED_FEATURE, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Installs the factory again, which the last row removes, and resets its results. arrange()
    // has to run after it or its setting would be lost.
    SetUp();
    TestReader r("R");
    ASSERT_EQ(r.Init(0), SC_OK);
    c.arrange();
    EXPECT_EQ(r.Connect(SC_RF_SHARED), c.result);
    EXPECT_EQ(r.IsConnected(), c.connected);
    EXPECT_EQ(r.GetCard() != nullptr, c.hasCard);
    // Counts cards and not just the reader's pointer, so a card dropped without being deleted
    // would show.
    EXPECT_EQ(g_cardsAlive, c.hasCard ? 1 : 0);
    EXPECT_EQ(r.Disconnect(0), SC_OK);
    EXPECT_EQ(g_cardsAlive, 0);
    TearDown();
  }

  // A factory that answers success without a card object is a fault of the code.
  SetUp();
  TestReader r("R");
  ASSERT_EQ(r.Init(0), SC_OK);
  g_factory.returnNull = true;
  EXPECT_EQ(throwText([&] { r.Connect(SC_RF_SHARED); }).rfind("Assertion pNewCard failed in ", 0), 0u);
  r.Disconnect(0);
}

TEST_F(ReaderTest, CardHooksOnLockAndReconnect)
{
  TestReader r("R");
  ASSERT_EQ(r.Init(0), SC_OK);
  ASSERT_EQ(r.Connect(SC_RF_SHARED), SC_OK);
  g_script.calls.clear();
  EXPECT_EQ(r.Lock(), SC_OK);
  EXPECT_EQ(r.Unlock(false), SC_OK);  // the hook's error is ignored
  // The card's hooks run inside the back end's transaction: after it has been opened and before it
  // is closed.
  EXPECT_EQ(joined(g_script.calls), "lock onlock onunlock unlock");

  // A failing lock hook undoes the back end's transaction.
  g_factory.made->onLock = SC_E_SECURE_CHANNEL_CLOSED;
  g_script.calls.clear();
  EXPECT_EQ(r.Lock(), SC_E_SECURE_CHANNEL_CLOSED);
  EXPECT_EQ(joined(g_script.calls), "lock onlock unlock");
  EXPECT_FALSE(r.IsLocked());

  g_script.calls.clear();
  EXPECT_EQ(r.Reconnect(SC_RF_SHARED | SC_RF_RESET_CARD), SC_OK);
  EXPECT_EQ(joined(g_script.calls), "reconnect(*,reset) onreconnect");
  // The reader deletes the card it owns with itself.
}

// ---- a back end that fails ------------------------------------------------------------------

TEST_F(ReaderTest, BackEndFailuresComeBackAsTheirCodes)
{
  // slot names the result to spoil. Failures differ in what they leave: a failed reconnect or lock
  // keeps the connection, but a failed disconnect or release still counts as done, so the reader
  // does not cling to a broken link.
  struct Case {
    const char* what;
    St from;
    long Script::*slot;
    std::function<long(TestReader&)> run;
    bool inited, connected;
  } cases[] = {
    {"init", St::Created, &Script::init, [](TestReader& r) { return r.Init(0); }, false, false},
    {"connect", St::Inited, &Script::connect, [](TestReader& r) { return r.Connect(SC_RF_NO_CARD_OBJECT); }, true,
     false},
    {"reconnect", St::Connected, &Script::reconnect, [](TestReader& r) { return r.Reconnect(0); }, true, true},
    {"disconnect", St::Connected, &Script::disconnect, [](TestReader& r) { return r.Disconnect(0); }, true, false},
    {"lock", St::Connected, &Script::lock, [](TestReader& r) { return r.Lock(); }, true, true},
    {"card state", St::Connected, &Script::cardState, [](TestReader& r) { return r.CheckCardState(); }, true, true},
    {"release", St::Inited, &Script::release, [](TestReader& r) { return r.Release(); }, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_script = Script();
    TestReader r("R");
    bringTo(r, c.from);
    unsigned long flagsBefore = r.GetFlags();
    // Set after bringTo, so the calls that lead up to the starting state succeed and only the call
    // under test fails.
    g_script.*c.slot = SC_E_COMM_FAILED;
    EXPECT_EQ(c.run(r), SC_E_COMM_FAILED);
    EXPECT_EQ(r.IsInited(), c.inited);
    EXPECT_EQ(r.IsConnected(), c.connected);
    EXPECT_FALSE(r.IsLocked());
    // The flags are compared only where the call should leave them alone. A disconnect, for one,
    // is left out although it returns the same error.
    if (c.connected || c.from == St::Inited) {
      EXPECT_EQ(r.GetFlags(), flagsBefore);
    }
  }
  // A state error answers through GetState, IsCardPresent and the waits.
  g_script = Script();
  TestReader r("R");
  ASSERT_EQ(r.Init(0), SC_OK);
  g_script.states = {SC_E_READER_NOT_AVAILABLE};
  EXPECT_EQ(r.GetState(false), SC_E_READER_NOT_AVAILABLE);
  EXPECT_FALSE(r.IsCardPresent());
  EXPECT_EQ(r.WaitForCardInsert(100), SC_E_READER_NOT_AVAILABLE);
  EXPECT_EQ(r.WaitForCardRemove(100), SC_E_READER_NOT_AVAILABLE);
}

// ---- card state and waiting ----------------------------------------------------------------

TEST_F(ReaderTest, PresenceAndResetData)
{
  TestReader r("R");
  ASSERT_EQ(r.Init(0), SC_OK);
  struct Case {
    long state;
    bool present;
  } cases[] = {{0, false}, {SC_RS_PRESENT, true}, {SC_RS_PRESENT | SC_RS_MUTE, false},
               {SC_RS_PRESENT | SC_RS_IN_USE | SC_RS_CHANGED, true}};
  for (const Case& c : cases) {
    // A single scripted state repeats, so it does not matter how many looks IsCardPresent takes.
    g_script.states = {c.state};
    EXPECT_EQ(r.IsCardPresent(), c.present) << c.state;
  }
  ASSERT_EQ(r.Connect(SC_RF_NO_CARD_OBJECT), SC_OK);
  unsigned char atr[4] = {};
  unsigned int atrLen = sizeof atr;
  EXPECT_EQ(r.GetCardResetData(atr, &atrLen), SC_OK);
  EXPECT_EQ(atrLen, 2u);
  EXPECT_EQ(atr[0], 0x3B);
  EXPECT_EQ(throwText([&] { r.GetCardResetData(atr, nullptr); }).rfind("Assertion dataLen failed in ", 0), 0u);
}

TEST_F(ReaderTest, WaitingForACard)
{
  TestReader r("R");
  ASSERT_EQ(r.Init(0), SC_OK);
  // Each wait begins with a look at timeout 0 and ends there if the answer already fits. Otherwise
  // it goes on with remembered looks that get the caller's timeout. For a removal it is enough
  // that the present bit is gone, whatever other bits are set.
  struct Case {
    const char* what;
    bool insert;
    unsigned int timeout;
    std::vector<long> states;
    long result;
    const char* calls;
  } cases[] = {
    {"present at once", true, 0, {SC_RS_PRESENT}, SC_OK, "state(0)"},
    {"no card, no wait", true, 0, {0}, SC_E_TIMEOUT, "state(0) change(0)"},
    {"mute card is not inserted", true, 0, {SC_RS_PRESENT | SC_RS_MUTE}, SC_E_TIMEOUT, "state(0) change(0)"},
    {"arrives on the third change", true, 0xFFFFFFFFu, {0, 0, 0, SC_RS_PRESENT}, SC_OK,
     "state(0) change(4294967295) change(4294967295) change(4294967295)"},
    {"gone at once", false, 0, {0}, SC_OK, "state(0)"},
    {"still there", false, 0, {SC_RS_PRESENT}, SC_E_TIMEOUT, "state(0) change(0)"},
    {"removed on the second change", false, 0xFFFFFFFFu, {SC_RS_PRESENT, SC_RS_PRESENT, SC_RS_CHANGED}, SC_OK,
     "state(0) change(4294967295) change(4294967295)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The reader is kept from row to row, so only the answers and the log are replaced.
    g_script.states = c.states;
    g_script.calls.clear();
    EXPECT_EQ(c.insert ? r.WaitForCardInsert(c.timeout) : r.WaitForCardRemove(c.timeout), c.result);
    EXPECT_EQ(joined(g_script.calls), c.calls);
  }
  // A finite wait that never sees a card ends with a timeout.
  g_script.states = {0};
  // The scripted hook returns at once whatever the timeout, so the end of this wait has to come
  // from the base class.
  EXPECT_EQ(r.WaitForCardInsert(20), SC_E_TIMEOUT);
}

TEST_F(ReaderTest, PinpadDefaults)
{
  TestReader r("R");
  r.GetParams().flags = SCReader::PF_PINPAD_FOUND;
  // The base class knows no pinpad: it answers that the feature is unsupported and also clears the
  // found flag set above.
  EXPECT_EQ(r.CheckForPinpadPresent(), SC_E_UNSUPPORTED_FEATURE);
  EXPECT_EQ(r.GetParams().flags, 0u);
  r.SetForceRecognizePinpadPresent();
  EXPECT_EQ(r.GetParams().flags & SCReader::PF_PINPAD_MASK, 2u);
  r.SetForceRecognizePinpadAbsent();
  // The setting replaces the previous one within the mask: 2 becomes 1 and not 3.
  EXPECT_EQ(r.GetParams().flags & SCReader::PF_PINPAD_MASK, 1u);
  r.SetAutoRecognizePinpadPresent();
  EXPECT_EQ(r.GetParams().flags & SCReader::PF_PINPAD_MASK, 0u);
  // A reader may be without a name. GetName() then returns a null pointer, which callers have to
  // expect.
  EXPECT_TRUE(r.SetName(nullptr));
  EXPECT_EQ(r.GetName(), nullptr);
  EXPECT_TRUE(r.SetName("other"));
  EXPECT_STREQ(r.GetName(), "other");
}

}  // namespace
