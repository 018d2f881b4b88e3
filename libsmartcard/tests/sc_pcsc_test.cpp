// The PC/SC back end against scripted PC/SC libraries (fakepcsc*): loading
// and binding, the error tables, the reader probe, connection, protocol and
// disposition choices, transmission, card state and waiting.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "ZirizException.h"
#include "cardsim_card.h"
#include "fakepcsc.h"
#include "logapi.h"
#include "sc_pcsc.h"

namespace {

// Exposes the flags word so that a test can put the reader in a state the
// service would never produce.
class TestReader : public SCReaderPcsc {
public:
  using SCReaderPcsc::SCReaderPcsc;
  // Replaces the whole flags word without going through Connect, so a caller has to merge in the
  // bits it wants kept, as TransmitWithAnUnknownProtocolThrows does with GetFlags().
  void ForceFlags(unsigned long f) { m_flags = f; }
};

// Splits the fake's call log into one string per recorded call, in the order the calls were made.
// An empty log gives an empty vector, because getline fails at once.
std::vector<std::string> callLines(FakePcsc& fake)
{
  std::vector<std::string> out;
  std::istringstream in(fake.calls());
  for (std::string line; std::getline(in, line);)
    out.push_back(line);
  return out;
}

// The calls whose line starts with `prefix`.
std::vector<std::string> callsOf(FakePcsc& fake, const std::string& prefix)
{
  std::vector<std::string> out;
  // The match is anchored at the start of the line, so "SCardConnect" does not also pick up
  // "SCardReconnect" lines. A line shorter than the prefix simply compares unequal.
  for (const std::string& l : callLines(fake))
    if (l.compare(0, prefix.size(), prefix) == 0)
      out.push_back(l);
  return out;
}

// The binding of the PC/SC library is process-wide static state, not part of a reader. The fixture
// therefore unbinds and binds again around each test, and a test that needs another library does
// its own unloading and loading inside.
class PcscTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    // Unloading comes first because a binding or a remembered load failure from an earlier test
    // would otherwise decide what the next load answers.
    SCReaderPcsc::UnloadPcscFunctions();
    // The control object and the back end are given the same path, so what a test scripts through
    // fake is what the bound functions answer.
    fake.reset(new FakePcsc(FAKEPCSC_PATH));
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test of this fixture
    // runs against an unbound library.
    ASSERT_EQ(SCReaderPcsc::LoadPcscFunctions(FAKEPCSC_PATH), SC_OK) << SCReaderPcsc::GetLoadErrorDescription();
  }
  void TearDown() override
  {
    // The log switch and the log file are process-wide too. They are turned off here as well as in
    // the tests, since a failed ASSERT leaves a test before its own cleanup.
    SCReaderPcsc::EnableLogging(false);
    logDelFileLog();
    SCReaderPcsc::UnloadPcscFunctions();
  }
  // Gives a reader that is initialised but not connected. The check of Init is an EXPECT because
  // GoogleTest's fatal assertions need a function returning void, so a failed Init is reported and
  // the reader is returned all the same.
  std::unique_ptr<TestReader> initedReader(unsigned long initFlags = 0)
  {
    std::unique_ptr<TestReader> r(new TestReader("Fake Reader 0"));
    EXPECT_EQ(r->Init(initFlags), SC_OK);
    // Init may probe the reader with a connection of its own. Clearing the log afterwards lets
    // callers count only the calls they cause, but it also drops whatever an earlier reader in the
    // same test had logged.
    fake->clearCalls();
    return r;
  }
  // Destroyed with the fixture object, after TearDown has unloaded the back end.
  std::unique_ptr<FakePcsc> fake;
};

// ---- loading ------------------------------------------------------------------------------

TEST(PcscLoad, MissingLibraryGivesTheLoaderTextAndNoSecondAttempt)
{
  SCReaderPcsc::UnloadPcscFunctions();
  EXPECT_EQ(SCReaderPcsc::LoadPcscFunctions("/nonexistent/libpcsclite.so.1"), SC_E_NO_READER_SUBSYSTEM);
  const std::string text = SCReaderPcsc::GetLoadErrorDescription();
  EXPECT_NE(text.find("/nonexistent/libpcsclite.so.1"), std::string::npos) << text;
  EXPECT_NE(text.find("No such file"), std::string::npos) << text;
  // Failed once: every later attempt fails at once, even for a good library,
  // and every operation that needs the library reports the missing subsystem.
  EXPECT_EQ(SCReaderPcsc::LoadPcscFunctions(FAKEPCSC_PATH), SC_E_NO_READER_SUBSYSTEM);
  unsigned int size = 100;
  char buf[100];
  EXPECT_EQ(SCReaderPcsc::GetReaderList(buf, &size, 0), SC_E_NO_READER_SUBSYSTEM);
  // Constructing a reader does not need the library. The missing subsystem shows only when Init is
  // called, and the reader then stays uninitialised.
  SCReaderPcsc reader("any");
  EXPECT_EQ(reader.Init(0), SC_E_NO_READER_SUBSYSTEM);
  EXPECT_FALSE(reader.IsInited());
  // Unloading clears the failure.
  SCReaderPcsc::UnloadPcscFunctions();
  EXPECT_STREQ(SCReaderPcsc::GetLoadErrorDescription(), "");
  EXPECT_EQ(SCReaderPcsc::LoadPcscFunctions(FAKEPCSC_PATH), SC_OK);
  SCReaderPcsc::UnloadPcscFunctions();
}

// Loads three builds of the fake library that export different symbols. The text function is
// optional and its absence only changes the error descriptions, while a missing raw protocol
// record fails the whole load and is named in the error text.
TEST(PcscLoad, SymbolSets)
{
  struct Case {
    const char* what;
    const char* path;
    long result;
    const char* textPart;     // in the load error text
    bool stringify;           // pcsc_stringify_error bound
  } cases[] = {
    {"full set", FAKEPCSC_PATH, SC_OK, "", true},
    {"only the A names, no text function", FAKEPCSC_A_PATH, SC_OK, "", false},
    {"no raw protocol record", FAKEPCSC_NORAW_PATH, SC_E_NO_READER_SUBSYSTEM, "g_rgSCardRawPci", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SCReaderPcsc::UnloadPcscFunctions();
    FakePcsc fake(c.path);
    EXPECT_EQ(SCReaderPcsc::LoadPcscFunctions(c.path), c.result);
    EXPECT_NE(std::string(SCReaderPcsc::GetLoadErrorDescription()).find(c.textPart), std::string::npos)
      << SCReaderPcsc::GetLoadErrorDescription();
    // A library that could be opened but lacks a required symbol counts as not loaded, so this
    // state follows the load result exactly.
    EXPECT_EQ(SCReaderPcsc::IsLibraryLoaded(), c.result == SC_OK);
    if (c.result == SC_OK) {
      EXPECT_EQ(pcscLibrary.stringifyError != nullptr, c.stringify);
      // A code missing from the table: the library's text when it has one,
      // else the system's description.
      const std::string d = SCReaderPcsc::GetErrorDescription(0x80100099u);
      // Compares two truth values: with the text function bound the description must be the
      // fake's, and without it any other text passes. The system's own wording is not checked.
      EXPECT_EQ(d == "fake text 80100099", c.stringify) << d;
    }
  }
  SCReaderPcsc::UnloadPcscFunctions();
}

TEST(PcscLoad, FirstBindingFromSeveralThreadsBindsOnce)
{
  SCReaderPcsc::UnloadPcscFunctions();
  FakePcsc fake(FAKEPCSC_PATH);
  // The vector has its full size before the threads start and each thread writes only its own
  // element, so the results need no lock. The initial -1 cannot pass for SC_OK if a thread stores
  // nothing.
  std::vector<long> results(8, -1);
  std::vector<std::thread> threads;
  // The index is captured by value because the loop variable changes while the threads are already
  // running.
  for (std::size_t i = 0; i < results.size(); ++i)
    threads.emplace_back([&results, i] { results[i] = SCReaderPcsc::LoadPcscFunctions(FAKEPCSC_PATH); });
  for (std::thread& t : threads)
    t.join();
  for (long r : results)
    EXPECT_EQ(r, SC_OK);
  EXPECT_TRUE(SCReaderPcsc::IsLibraryLoaded());
  // The binding table is read only after all the joins, when no loading thread can still be
  // writing to it.
  EXPECT_NE(pcscLibrary.handle, nullptr);
  EXPECT_NE(pcscLibrary.establishContext, nullptr);
  EXPECT_STREQ(SCReaderPcsc::GetLoadErrorDescription(), "");
  SCReaderPcsc::UnloadPcscFunctions();
  // Unloading empties the table and sets loadState back to -1, after which a load makes a fresh
  // attempt.
  EXPECT_EQ(pcscLibrary.handle, nullptr);
  EXPECT_EQ(pcscLibrary.loadState, -1);
}

// ---- error tables --------------------------------------------------------------------------

TEST(PcscErrors, NamesAndTexts)
{
  // The rows mix PC/SC codes with plain system error codes. For example 0x00000458 is decimal
  // 1112, which the Translation test expects to become SC_E_NO_SMARTCARD.
  struct Case {
    unsigned int code;
    const char* name;
    const char* text;
  } cases[] = {
    {0, "SCARD_S_SUCCESS", "OK"},  // the first of the two rows for 0
    {0xFFFFFFFFu, "ERR_NO_PCSC_LIBRARY", "Błąd ładowania biblioteki PC/SC"},
    {0x8010000Eu, "SCARD_E_CANT_DISPOSE",
     "System nie może wykorzystać karty w żądany sposób.\nByć może karta jest niesformatowana"},
    {0x80100019u, "SCARD_E_PCI_TOO_SMALL", "Bufor na dane powrotne jest zbyt mały"},
    {0x80100069u, "SCARD_W_REMOVED_CARD", "Brak karty w czytniku"},
    {0x00000458u, "ERROR_NO_MEDIA_IN_DRIVE", "No media in drive"},
    {0x00000006u, "ERROR_INVALID_HANDLE", "Nieprawidłowe dojście"},
    {0x8010001Fu, "SCARD_E_UNSUPPORTED_FEATURE", "Feature not supported"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(SCReaderPcsc::GetSymbolicErrorCode(c.code), c.name);
    EXPECT_STREQ(SCReaderPcsc::GetErrorDescription(c.code), c.text);
  }
  // A code without a row in the table is named by its number as eight hexadecimal digits padded
  // with zeros, so 0x5 gives 00000005.
  EXPECT_STREQ(SCReaderPcsc::GetSymbolicErrorCode(0x80100099u), "80100099");
  EXPECT_STREQ(SCReaderPcsc::GetSymbolicErrorCode(0x5u), "00000005");
}

TEST(PcscErrors, Translation)
{
  // Several service codes end in the same result, so the translation cannot be reversed:
  // 0x80100066 and 1785 both give SC_E_CARD_UNSUPPORTED. With a 64-bit long, 0x80100069 is the
  // positive number 2148532329, which is why its sign-extended form is another code.
  struct Case {
    long code;
    long result;
  } cases[] = {
    {0, SC_OK},
    {0x80100003L, SC_E_READER_SUBSYSTEM_RESTARTED},
    {6, SC_E_READER_SUBSYSTEM_RESTARTED},
    {0x80100008L, SC_E_INSUFFICIENT_BUFFER},
    {0x80100009L, SC_E_READER_NOT_FOUND},
    {0x8010000BL, SC_E_CARD_IS_USED},
    {1112, SC_E_NO_SMARTCARD},
    {0x80100066L, SC_E_CARD_UNSUPPORTED},
    {1785, SC_E_CARD_UNSUPPORTED},
    {0x8010000FL, SC_E_CARD_PROTO_MISMATCH},
    {50, SC_E_CARD_PROTO_MISMATCH},
    {0x8010002EL, SC_E_READER_NOT_AVAILABLE},
    {0x8010001DL, SC_E_READER_SUBSYSTEM_NOT_RUNNING},
    {0x80100013L, SC_E_TRANSMISSION_FAILED},
    {0x80100068L, SC_E_CARD_WAS_RESET},
    {0x80100069L, SC_E_CARD_REMOVED},
    {0x8010000AL, SC_E_COMM_FAILED},
    // Compared as 64-bit values: a sign-extended status is not the same code.
    {static_cast<long>(0xFFFFFFFF80100069UL), SC_E_COMM_FAILED},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SCReaderPcsc::TranslatePcscError(c.code), c.result) << std::hex << c.code;
}

// ---- listing through the registry ---------------------------------------------------------------

TEST_F(PcscTest, RegistryListsTheServiceReaders)
{
  // Ten names of 301 characters and ten of 302, each with its NUL, take 6050 bytes. The two short
  // names add 22 and the closing empty name one, 6073 in all, so a 4096-byte buffer cannot hold
  // the list.
  const std::string longName(300, 'x');
  std::vector<std::string> names{"Reader One", "Reader Two"};
  for (int i = 0; i < 20; ++i)
    names.push_back(longName + std::to_string(i));  // together past 4096 bytes
  // These pointers borrow from the strings in names, so names must not change between here and
  // setReaders.
  std::vector<const char*> ptrs;
  for (const std::string& n : names)
    ptrs.push_back(n.c_str());
  fake->setReaders(ptrs.data(), static_cast<int>(ptrs.size()));
  char* list = nullptr;
  ASSERT_EQ(SCReader::GetReaderList(&list, 0), SC_OK);
  std::vector<std::string> got;
  // The list is a run of NUL-terminated names closed by an empty one. Stepping by the length plus
  // one lands on the next name, and the loop ends on the empty name.
  for (const char* p = list; *p != '\0'; p += std::strlen(p) + 1)
    got.emplace_back(p);
  // The list is allocated for the caller, who gives it back through this function. The names in
  // got are copies and can still be compared afterwards.
  SCReader::FreeReaderList(list);
  EXPECT_EQ(got, names);
  EXPECT_EQ(fake->openContexts(), 0);  // every listing context released

  SCReader* reader = nullptr;
  ASSERT_EQ(SCReader::CreateReaderContext("Reader Two", &reader, 0), SC_OK);
  // Shows that the registry picked the PC/SC back end for the name. The reader belongs to the
  // caller, hence the delete below.
  ASSERT_NE(dynamic_cast<SCReaderPcsc*>(reader), nullptr);
  delete reader;
  // Names have to match in full: "Reader" is the beginning of two listed names and is still not
  // found.
  EXPECT_EQ(SCReader::CreateReaderContext("Reader", &reader, 0), SC_E_READER_NOT_FOUND);

  // Scope 3 lists without a context.
  fake->clearCalls();
  // Large enough for the 6073 bytes, so the scope 3 call needs only one attempt.
  char buf[8192];
  unsigned int size = sizeof buf;
  EXPECT_EQ(SCReaderPcsc::GetReaderList(buf, &size, 3), SC_OK);
  EXPECT_TRUE(callsOf(*fake, "SCardEstablishContext").empty());
  // A short buffer reports the size needed.
  size = 10;
  // size works both ways: 10 goes in as the room available, and the number of bytes the whole list
  // needs comes back with the error.
  EXPECT_EQ(SCReaderPcsc::GetReaderList(buf, &size, 0), SC_E_INSUFFICIENT_BUFFER);
  EXPECT_GT(size, 4096u);
}

// ---- initialisation and the reader probe ------------------------------------------------------

TEST_F(PcscTest, InitProbesTheReader)
{
  // The connects column is the path the probe took, one entry per SCardConnect call. It tries a
  // shared connection first, falls back to a direct one without a protocol when the reader is
  // empty, and repeats the shared one when the card was in use.
  struct Case {
    const char* what;
    bool card;
    unsigned long flags;
    long forcedConnect;          // 0: none
    long result;
    std::vector<std::string> connects;
    bool vendorRead;
    // Init keeps its service context when it succeeds and gives it back when it fails. A card that
    // does not respond is no failure of Init, so that row still keeps its context but has no
    // vendor data.
    int contextsLeft;
  } cases[] = {
    {"card present: shared probe", true, 0, 0, SC_OK, {"share=2 protocols=3"}, true, 1},
    {"no card: direct probe", false, 0, 0, SC_OK, {"share=2 protocols=3", "share=3 protocols=0"}, true, 1},
    {"system scope, no probe", true, SC_RF_NO_PROBE | SC_RF_SCOPE_SYSTEM, 0, SC_OK, {}, false, 1},
    {"card in use: probed again", true, 0, 0x8010000BL, SC_OK, {"share=2 protocols=3", "share=2 protocols=3"},
     true, 1},
    {"reader unusable: no context", true, 0, 0x80100017L, SC_E_READER_NOT_AVAILABLE, {"share=2 protocols=3"}, false,
     0},
    {"unresponsive card: initialised unprobed", true, 0, 0x80100066L, SC_OK, {"share=2 protocols=3"}, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fake->reset();
    // The second argument says whether a card is present and the third whether it is mute, as
    // StateWords shows.
    fake->setCard(0, c.card ? 1 : 0, 0);
    fake->setVendor("Probe Vendor", 0x0A0B0C0D);
    // The error is forced for one call only, so in the card-in-use row the repeated connection is
    // answered normally and the probe completes.
    if (c.forcedConnect != 0)
      fake->force("SCardConnect", c.forcedConnect, 1);
    SCReaderPcsc reader("Fake Reader 0");
    EXPECT_EQ(reader.Init(c.flags), c.result);
    std::vector<std::string> connects;
    // Keeps the text from "share=" to the end of the line. If that field were missing, npos plus
    // one wraps round to 0 and the whole line is kept, so the comparison below fails and prints
    // it.
    for (const std::string& l : callsOf(*fake, "SCardConnect"))
      connects.push_back(l.substr(l.find(" share=") + 1));
    EXPECT_EQ(connects, c.connects);
    EXPECT_EQ(reader.GetVendorName() != nullptr, c.vendorRead);
    if (c.vendorRead) {
      EXPECT_STREQ(reader.GetVendorName(), "Probe Vendor");
      EXPECT_EQ(reader.GetReaderVersion(), 0x0A0B0C0Du);
    }
    // Counted while the reader is still in scope, so the context it holds is included.
    EXPECT_EQ(fake->openContexts(), c.contextsLeft);
    EXPECT_EQ(fake->openHandles(), 0);  // the probe leaves no connection behind
    if (c.result == SC_OK) {
      // A request that names no scope ends up as user scope, value 1; asking for the system scope
      // gives 2.
      EXPECT_EQ(reader.GetFlags() & SC_RF_SCOPE_MASK, (c.flags & SC_RF_SCOPE_SYSTEM) ? 2u : 1u);
    }
  }
}

TEST_F(PcscTest, InitWithTheServiceStopped)
{
  fake->setServiceDown(1);
  SCReaderPcsc reader("Fake Reader 0");
  EXPECT_EQ(reader.Init(0), SC_E_READER_SUBSYSTEM_NOT_RUNNING);
  EXPECT_FALSE(reader.IsInited());
  // A failed Init leaves no context behind, shown as 0, and the same object can be initialised
  // once the service runs. A context that became invalid later reads -1 instead, see
  // AnInvalidContextStaysInvalidUntilReleased.
  EXPECT_EQ(reader.GetContextHandle(), 0);
  fake->setServiceDown(0);
  EXPECT_EQ(reader.Init(0), SC_OK);
}

// ---- connection ---------------------------------------------------------------------------------

TEST_F(PcscTest, ConnectProtocolsAndShare)
{
  // In the fake's log share=1 is exclusive and share=2 shared, and protocols is a bit set with 1
  // for T=0, 2 for T=1 and 4 for raw. Where both T=0 and T=1 are offered, as protocols=3, the fake
  // settles on T=1.
  struct Case {
    unsigned long request;
    const char* asked;     // in the SCardConnect call
    unsigned long active;  // protocol bit after the connect
    unsigned long share;
  } cases[] = {
    {0, "share=2 protocols=3", SC_RF_PROTO_T1, SC_RF_SHARED},
    {SC_RF_PROTO_T0, "share=2 protocols=1", SC_RF_PROTO_T0, SC_RF_SHARED},
    {SC_RF_PROTO_T1, "share=2 protocols=2", SC_RF_PROTO_T1, SC_RF_SHARED},
    {SC_RF_PROTO_T0 | SC_RF_PROTO_T1, "share=2 protocols=3", SC_RF_PROTO_T1, SC_RF_SHARED},
    {SC_RF_PROTO_RAW, "share=2 protocols=4", SC_RF_PROTO_RAW, SC_RF_SHARED},
    {SC_RF_EXCLUSIVE | SC_RF_PROTO_T0, "share=1 protocols=1", SC_RF_PROTO_T0, SC_RF_EXCLUSIVE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    auto reader = initedReader();
    // A request naming protocols gets the configured default protocols.
    reader->GetParams().flags |= static_cast<std::uint32_t>((c.request & SC_RF_PROTO_MASK) >> 12);
    ASSERT_EQ(reader->Connect(c.request | SC_RF_NO_CARD_OBJECT), SC_OK);
    auto connects = callsOf(*fake, "SCardConnect");
    ASSERT_EQ(connects.size(), 1u);
    EXPECT_NE(connects[0].find(c.asked), std::string::npos) << connects[0];
    EXPECT_EQ(reader->GetFlags() & SC_RF_PROTO_MASK, c.active);
    EXPECT_EQ(reader->GetFlags() & (SC_RF_SHARED | SC_RF_EXCLUSIVE), c.share);
  }
}

TEST_F(PcscTest, ConnectFailures)
{
  // Only a request open to any protocol is repeated with T=0; one for T=1 alone fails after a
  // single call. A card removed during the connect gives SC_E_NO_SMARTCARD here, although the
  // plain translation of 0x80100069 is SC_E_CARD_REMOVED.
  struct Case {
    const char* what;
    unsigned long request;
    long forced;
    int forcedTimes;
    long result;
    std::vector<std::string> asked;
  } cases[] = {
    // A card that does not answer T=0-or-T=1 is tried once more with T=0.
    {"unresponsive, any protocol", 0, 0x80100066L, 1, SC_OK, {"protocols=3", "protocols=1"}},
    {"unresponsive, T=1 alone", SC_RF_PROTO_T1, 0x80100066L, 1, SC_E_CARD_UNSUPPORTED, {"protocols=2"}},
    {"unresponsive twice", 0, 0x80100066L, 2, SC_E_CARD_UNSUPPORTED, {"protocols=3", "protocols=1"}},
    {"card removed during connect", 0, 0x80100069L, 1, SC_E_NO_SMARTCARD, {"protocols=3"}},
    {"no card", 0, 0x8010000CL, 1, SC_E_NO_SMARTCARD, {"protocols=3"}},
    {"held by another application", 0, 0x8010000BL, -1, SC_E_CARD_IS_USED, {"protocols=3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto reader = initedReader();
    reader->GetParams().flags |= static_cast<std::uint32_t>((c.request & SC_RF_PROTO_MASK) >> 12);
    // Forced only after the reader is initialised, since the connection made by the probe in Init
    // would otherwise use up the scripted answer.
    fake->force("SCardConnect", c.forced, c.forcedTimes);
    EXPECT_EQ(reader->Connect(c.request | SC_RF_NO_CARD_OBJECT), c.result);
    std::vector<std::string> asked;
    for (const std::string& l : callsOf(*fake, "SCardConnect"))
      asked.push_back(l.substr(l.find("protocols=")));
    EXPECT_EQ(asked, c.asked);
    EXPECT_EQ(reader->IsConnected(), c.result == SC_OK);
    // The reader is destroyed before the fake is reset, so that it gives back what it holds while
    // the state it was made in still exists.
    reader.reset();
    fake->reset();
  }
}

TEST_F(PcscTest, ExclusiveConnectionShutsOutASecondReader)
{
  auto first = initedReader();
  // Both readers are initialised before the exclusive connection exists, so the probe in Init does
  // not run into it.
  auto second = initedReader();
  ASSERT_EQ(first->Connect(SC_RF_EXCLUSIVE | SC_RF_NO_CARD_OBJECT), SC_OK);
  EXPECT_EQ(second->Connect(SC_RF_NO_CARD_OBJECT), SC_E_CARD_IS_USED);
  EXPECT_EQ(first->Disconnect(SC_RF_LEAVE_CARD), SC_OK);
  EXPECT_EQ(second->Connect(SC_RF_NO_CARD_OBJECT), SC_OK);
}

TEST_F(PcscTest, ReconnectOnUnrecognisedMediaConnectsAnew)
{
  auto reader = initedReader();
  ASSERT_EQ(reader->Connect(SC_RF_NO_CARD_OBJECT), SC_OK);
  fake->clearCalls();
  // Code 1785 normally translates to SC_E_CARD_UNSUPPORTED. Reconnect does not return it but
  // closes the connection and opens a new one, which then decides the result.
  fake->force("SCardReconnect", 1785, 1);
  EXPECT_EQ(reader->Reconnect(SC_RF_RESET_CARD), SC_OK);
  std::vector<std::string> seq;
  // rfind with position 0 tests for a prefix. Other calls in the log are left out, and each kept
  // line is cut down to the function name.
  for (const std::string& l : callLines(*fake))
    if (l.rfind("SCardReconnect", 0) == 0 || l.rfind("SCardDisconnect", 0) == 0 || l.rfind("SCardConnect", 0) == 0)
      seq.push_back(l.substr(0, l.find(' ')));
  EXPECT_EQ(seq, (std::vector<std::string>{"SCardReconnect", "SCardDisconnect", "SCardConnect"}));
  // One open handle means that the old one was closed and not just replaced.
  EXPECT_EQ(fake->openHandles(), 1);
  // The new handle works.
  const unsigned char select[] = {0x00, 0xA4, 0x00, 0x0C};
  unsigned char resp[8];
  unsigned int n = sizeof resp;
  EXPECT_EQ(reader->TransmitAPDU(select, sizeof select, resp, &n), SC_OK);
}

TEST_F(PcscTest, DispositionsOnDisconnectAndReconnect)
{
  // With both the reset and the unpower bit set the two calls choose differently: Disconnect
  // resets the card, Reconnect cuts its power. Without a disposition bit the card is left as it
  // is, unless the flags ask for exclusive mode.
  struct Case {
    unsigned long connect;
    unsigned long flags;
    int disconnect;  // SCARD_LEAVE 0, RESET 1, UNPOWER 2
    int reconnect;
  } cases[] = {
    {SC_RF_SHARED, 0, 0, 0},
    {SC_RF_SHARED, SC_RF_EXCLUSIVE, 1, 1},  // exclusive without a disposition bit resets
    {SC_RF_SHARED, SC_RF_EXCLUSIVE | SC_RF_LEAVE_CARD, 0, 0},
    {SC_RF_SHARED, SC_RF_RESET_CARD, 1, 1},
    {SC_RF_SHARED, SC_RF_UNPOWER_CARD, 2, 2},
    {SC_RF_SHARED, SC_RF_UNPOWER_CARD | SC_RF_RESET_CARD, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    auto reader = initedReader();
    ASSERT_EQ(reader->Connect(SC_RF_NO_CARD_OBJECT), SC_OK);
    fake->clearCalls();
    // Both calls are made on one connection, Reconnect first because Disconnect ends it. The log
    // is cleared in between so that each check sees a single call.
    ASSERT_EQ(reader->Reconnect(c.flags), SC_OK);
    auto rec = callsOf(*fake, "SCardReconnect");
    ASSERT_EQ(rec.size(), 1u);
    EXPECT_NE(rec[0].find("disposition=" + std::to_string(c.reconnect)), std::string::npos) << rec[0];
    fake->clearCalls();
    ASSERT_EQ(reader->Disconnect(c.flags), SC_OK);
    auto dis = callsOf(*fake, "SCardDisconnect");
    ASSERT_EQ(dis.size(), 1u);
    EXPECT_EQ(dis[0], "SCardDisconnect disposition=" + std::to_string(c.disconnect));
  }
}

// ---- transmission --------------------------------------------------------------------------------

TEST_F(PcscTest, TransmitUsesTheActiveProtocolRecord)
{
  // pcilen=16 is the size of the protocol record handed to SCardTransmit: two unsigned long fields
  // of eight bytes, the protocol and the length.
  struct Case {
    unsigned long request;
    const char* record;
  } cases[] = {
    {SC_RF_PROTO_T1, "protocol=2 pcilen=16"},
    {SC_RF_PROTO_T0, "protocol=1 pcilen=16"},
    {SC_RF_PROTO_RAW, "protocol=4 pcilen=16"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    auto reader = initedReader();
    reader->GetParams().flags |= static_cast<std::uint32_t>((c.request & SC_RF_PROTO_MASK) >> 12);
    ASSERT_EQ(reader->Connect(c.request | SC_RF_NO_CARD_OBJECT), SC_OK);
    fake->clearCalls();
    const unsigned char getData[] = {0x00, 0xCA, 0x9F, 0x7F, 0x00};
    unsigned char resp[300];
    // n goes in as the room in resp and comes back as the bytes received: 42 of card data and the
    // two status bytes 90 00, 44 together.
    unsigned int n = sizeof resp;
    ASSERT_EQ(reader->TransmitAPDU(getData, sizeof getData, resp, &n), SC_OK);
    ASSERT_EQ(n, 44u);
    cardsim::Bytes expected = cardsim::cplc();
    expected.push_back(0x90);
    expected.push_back(0x00);
    EXPECT_EQ(cardsim::Bytes(resp, resp + n), expected);
    auto tx = callsOf(*fake, "SCardTransmit");
    ASSERT_EQ(tx.size(), 1u);
    EXPECT_NE(tx[0].find(c.record), std::string::npos) << tx[0];
  }
}

TEST_F(PcscTest, TransmitWithAnUnknownProtocolThrows)
{
  auto reader = initedReader();
  ASSERT_EQ(reader->Connect(SC_RF_NO_CARD_OBJECT), SC_OK);
  // The granted protocol is cleared before T=15 is set, so exactly one protocol bit remains and it
  // is one for which the back end has no record. The other flags stay as Connect left them.
  reader->ForceFlags((reader->GetFlags() & ~SC_RF_PROTO_MASK) | SC_RF_PROTO_T15);
  const unsigned char cmd[] = {0x00, 0xA4, 0x00, 0x0C};
  unsigned char resp[8];
  unsigned int n = sizeof resp;
  try {
    reader->TransmitAPDU(cmd, sizeof cmd, resp, &n);
    FAIL() << "no exception";
  } catch (const ZirizException& e) {
    char expected[96];
    // The message ends in the current flags word as at least eight hexadecimal digits, so the
    // expected text is built from GetFlags() and does not depend on the other bits.
    std::snprintf(expected, sizeof expected, "PC/SC: Niepoprawny protokol komunikacji z karta, flagi: %08lx",
                  reader->GetFlags());
    EXPECT_STREQ(e.what(), expected);
  }
  // Puts back T=1, which the connect had granted, before the reader is destroyed.
  reader->ForceFlags((reader->GetFlags() & ~SC_RF_PROTO_MASK) | SC_RF_PROTO_T1);
}

TEST_F(PcscTest, ALibraryClaimingMoreThanTheBufferIsNotBelieved)
{
  auto reader = initedReader();
  ASSERT_EQ(reader->Connect(SC_RF_NO_CARD_OBJECT), SC_OK);
  // GET DATA answers 44 bytes; a 10-byte buffer is too small and the fake
  // says so; the back end passes on the error, never a length past the buffer.
  const unsigned char getData[] = {0x00, 0xCA, 0x9F, 0x7F, 0x00};
  unsigned char resp[10];
  unsigned int n = sizeof resp;
  EXPECT_EQ(reader->TransmitAPDU(getData, sizeof getData, resp, &n), SC_E_INSUFFICIENT_BUFFER);
  EXPECT_LE(n, sizeof resp);
}

TEST_F(PcscTest, LengthsPastTheBuffersAreNotBelieved)
{
  // Set before the reader exists, because Init is what reads the vendor name.
  fake->setBogusLengths(1);
  auto reader = initedReader();  // the vendor name came unterminated and too long
  ASSERT_NE(reader->GetVendorName(), nullptr);
  // The name is cut at 256 characters and terminated by the back end itself.
  EXPECT_EQ(std::string(reader->GetVendorName()), std::string(256, 'V'));
  ASSERT_EQ(reader->Connect(SC_RF_NO_CARD_OBJECT), SC_OK);
  unsigned char atr[64];
  unsigned int n = sizeof atr;
  // The same kind of false length gives different errors: a communication failure for the reset
  // data, a short buffer for a command's answer.
  EXPECT_EQ(reader->GetCardResetData(atr, &n), SC_E_COMM_FAILED);
  const unsigned char getData[] = {0x00, 0xCA, 0x9F, 0x7F, 0x00};
  unsigned char resp[64];
  n = sizeof resp;
  EXPECT_EQ(reader->TransmitAPDU(getData, sizeof getData, resp, &n), SC_E_INSUFFICIENT_BUFFER);
  EXPECT_LE(n, sizeof resp);
  // No bytes of a refused answer are taken as a status word, so the last one still reads 0.
  EXPECT_EQ(reader->GetLastSw(), 0);
}

// ---- card state, invalid contexts -------------------------------------------------------------------

TEST_F(PcscTest, CardStateAndResetData)
{
  auto reader = initedReader();
  ASSERT_EQ(reader->Connect(SC_RF_NO_CARD_OBJECT), SC_OK);
  // Logging is process-wide, so this asserts that no earlier test has left it on.
  ASSERT_FALSE(SCReaderPcsc::IsLoggingEnabled());
  unsigned char atr[40];
  unsigned int n = sizeof atr;
  ASSERT_EQ(reader->GetCardResetData(atr, &n), SC_OK);
  // A simulated card as constructed has the same reset data as the one the fake holds, which makes
  // it the reference for contents and length.
  cardsim::Card card;
  EXPECT_EQ(cardsim::Bytes(atr, atr + n), card.Atr());
  // Too small a buffer: the size needed, nothing copied.
  unsigned char small[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  n = sizeof small;
  EXPECT_EQ(reader->GetCardResetData(small, &n), SC_E_INSUFFICIENT_BUFFER);
  EXPECT_EQ(n, card.Atr().size());
  EXPECT_EQ(small[0], 0xEE);
  // Only the length when no buffer is given.
  n = 0;
  EXPECT_EQ(reader->GetCardResetData(nullptr, &n), SC_OK);
  EXPECT_EQ(n, card.Atr().size());
  EXPECT_EQ(reader->CheckCardState(), SC_OK);
  // The card disappears while the connection is still open, so the loss is found by asking the
  // service and not from the reader's own state.
  fake->setCard(0, 0, 0);
  EXPECT_EQ(reader->CheckCardState(), SC_E_CARD_REMOVED);
  fake->force("SCardStatus", 0x80100068L, 1);
  EXPECT_EQ(reader->CheckCardState(), SC_E_CARD_WAS_RESET);
}

TEST_F(PcscTest, AnInvalidContextStaysInvalidUntilReleased)
{
  auto reader = initedReader();
  ASSERT_EQ(reader->Connect(SC_RF_SHARED | SC_RF_NO_CARD_OBJECT), SC_OK);
  fake->setContextsValid(0);  // the service restarted
  EXPECT_EQ(reader->CheckCardState(), SC_E_READER_SUBSYSTEM_RESTARTED);
  // -1 marks a context known to be dead, as distinct from 0 for none. While the mark is set, Lock,
  // GetState and Disconnect below all give the restart error.
  EXPECT_EQ(reader->GetContextHandle(), -1);
  fake->setContextsValid(1);  // even when it would answer again
  EXPECT_EQ(reader->Lock(), SC_E_READER_SUBSYSTEM_RESTARTED);
  EXPECT_EQ(reader->GetState(false), SC_E_READER_SUBSYSTEM_RESTARTED);
  EXPECT_EQ(reader->Disconnect(0), SC_E_READER_SUBSYSTEM_RESTARTED);
  // Release succeeds even with a dead context and clears the mark, so it has to come before Init
  // can work again.
  EXPECT_EQ(reader->Release(), SC_OK);
  EXPECT_EQ(reader->Init(0), SC_OK);
  EXPECT_EQ(reader->Connect(SC_RF_NO_CARD_OBJECT), SC_OK);
}

// ---- state and waiting -------------------------------------------------------------------------

TEST_F(PcscTest, StateWords)
{
  auto reader = initedReader();
  // The mask keeps the four lowest state bits and leaves out SC_RS_CHANGED, which lies above them.
  EXPECT_EQ(reader->GetState(false) & 0xF, SC_RS_PRESENT);
  EXPECT_TRUE(reader->IsCardPresent());
  fake->setCard(0, 1, 1);
  EXPECT_EQ(reader->GetState(false) & 0xF, SC_RS_PRESENT | SC_RS_MUTE);
  // A mute card is in the reader but cannot be used, so it does not count as present.
  EXPECT_FALSE(reader->IsCardPresent());
  fake->setCard(0, 1, 0);
  auto other = initedReader();
  ASSERT_EQ(other->Connect(SC_RF_EXCLUSIVE | SC_RF_NO_CARD_OBJECT), SC_OK);
  EXPECT_EQ(reader->GetState(false) & 0xF, SC_RS_PRESENT | SC_RS_EXCLUSIVE);
  // The exclusive connection is ended before the card is taken out, so the next answer shows an
  // empty reader alone.
  other->Disconnect(SC_RF_LEAVE_CARD);
  fake->setCard(0, 0, 0);
  EXPECT_EQ(reader->GetState(false) & 0xF, 0);
  // A remembered state is a starting point, not an answer: the next look
  // still asks the service.
  EXPECT_EQ(reader->GetState(true) & 0xF, 0);
  fake->setCard(0, 1, 0);
  EXPECT_EQ(reader->GetState(true) & 0xF, SC_RS_PRESENT);
  fake->setCard(0, 0, 0);
  EXPECT_EQ(reader->GetState(true) & 0xF, 0);
}

TEST(PcscWindowsStyle, AnEmptyReaderIsLookedAtTwiceWithoutTheTextFunction)
{
  // The number of looks depends on whether the library has the text function: without it an empty
  // reader is queried a second time.
  struct Case {
    const char* path;
    std::size_t looks;
  } cases[] = {{FAKEPCSC_PATH, 1}, {FAKEPCSC_A_PATH, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    SCReaderPcsc::UnloadPcscFunctions();
    FakePcsc fake(c.path);
    ASSERT_EQ(SCReaderPcsc::LoadPcscFunctions(c.path), SC_OK);
    fake.setCard(0, 0, 0);
    SCReaderPcsc reader("Fake Reader 0");
    ASSERT_EQ(reader.Init(SC_RF_NO_PROBE), SC_OK);
    fake.clearCalls();
    unsigned long state = 0;
    EXPECT_EQ(reader.GetStatusChange(0, &state, 0), 0);
    auto looks = callsOf(fake, "SCardGetStatusChange");
    ASSERT_EQ(looks.size(), c.looks);
    // The second look starts at once from what the first reported (event
    // counter 2 after the removal, empty, changed).
    if (c.looks == 2) {
      // The expected number is 2 * 65536 + 18 = 131090: the event counter in the upper half of the
      // word, the state bits 0x12 in the lower.
      EXPECT_NE(looks[1].find("timeout=0 current=" + std::to_string((2ul << 16) | 0x12)), std::string::npos)
        << looks[1];
    }
    // The second look compares with a state that is already up to date, so the changed bit 0x02 is
    // gone and 0x10 remains. A single look still reports 0x12.
    EXPECT_EQ(state & 0xFFFF, c.looks == 2 ? 0x10u : 0x12u);
    // Released while its library is still bound; the next pass begins by unloading it.
    reader.Release();
  }
  SCReaderPcsc::UnloadPcscFunctions();
}

TEST_F(PcscTest, WaitingForInsertionAndRemoval)
{
  auto reader = initedReader();
  fake->setCard(0, 0, 0);
  EXPECT_EQ(reader->WaitForCardInsert(0), SC_E_TIMEOUT);
  EXPECT_EQ(reader->WaitForCardInsert(30), SC_E_TIMEOUT);  // bounded, no card comes
  fake->insertAfter(3);
  // The ten seconds are only an upper limit. The wait returns as soon as a look shows the scripted
  // card.
  EXPECT_EQ(reader->WaitForCardInsert(10000), SC_OK);
  EXPECT_TRUE(reader->IsCardPresent());
  fake->removeAfter(2);
  EXPECT_EQ(reader->WaitForCardRemove(10000), SC_OK);
  fake->clearCalls();
  // A card present already: no wait at all.
  fake->setCard(0, 1, 0);
  EXPECT_EQ(reader->WaitForCardInsert(10000), SC_OK);
  auto waits = callsOf(*fake, "SCardGetStatusChange");
  // The first look, made with timeout 0, already answers the question, so there is no second call.
  ASSERT_EQ(waits.size(), 1u);
  EXPECT_NE(waits[0].find("timeout=0 "), std::string::npos);
}

TEST_F(PcscTest, AnEventCounterChangeIsAChange)
{
  auto reader = initedReader();
  // Remember the state, then take the card out and put it back between two
  // looks: the state bits are the same, the service's counter is not.
  EXPECT_GE(reader->GetState(true), 0);
  fake->setCard(0, 0, 0);
  fake->setCard(0, 1, 0);
  long s = reader->WaitForCardChange(1000);
  EXPECT_EQ(s & SC_RS_CHANGED, SC_RS_CHANGED);
  EXPECT_EQ(s & 0xF, SC_RS_PRESENT);
  // Another application taking the card in shared mode changes only the
  // in-use bit: no change, whether state bits or the counter are compared.
  for (bool bits : {false, true}) {
    SCOPED_TRACE(bits);
    if (bits)
      reader->GetParams().flags |= SCReader::PF_STATE_BITS_COMPARE;
    // Must come before the other reader connects, or the in-use bit would already belong to the
    // remembered state.
    EXPECT_GE(reader->GetState(true), 0);
    auto other = initedReader();
    ASSERT_EQ(other->Connect(SC_RF_NO_CARD_OBJECT), SC_OK);
    // Nothing counts as a change, so the wait runs out its 20 ms and returns the current state, in
    // which the in-use bit can still be read.
    s = reader->WaitForCardChange(20);
    EXPECT_EQ(s & SC_RS_CHANGED, 0);
    EXPECT_EQ(s & SC_RS_IN_USE, SC_RS_IN_USE);
  }
}

// ---- the card log ----------------------------------------------------------------------------------

TEST_F(PcscTest, TraceLines)
{
  char path[] = "/tmp/sc_pcsc_logXXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  // mkstemp is needed only for a unique file; the log opens it again by name.
  close(fd);
  ASSERT_EQ(logAddFileLog(path), 0);
  SCReaderPcsc::EnableLogging(true);
  // The fixture has bound the library already, so it is unbound first to make the failing load a
  // real attempt. The second unload clears that failure for the load that follows.
  SCReaderPcsc::UnloadPcscFunctions();
  EXPECT_EQ(SCReaderPcsc::LoadPcscFunctions("/nonexistent/libx.so"), SC_E_NO_READER_SUBSYSTEM);
  SCReaderPcsc::UnloadPcscFunctions();
  ASSERT_EQ(SCReaderPcsc::LoadPcscFunctions(FAKEPCSC_PATH), SC_OK);
  const std::string longName(5000, 'n');
  const char* names[] = {longName.c_str()};
  fake->setReaders(names, 1);
  SCReaderPcsc reader(longName.c_str());
  EXPECT_EQ(reader.Init(SC_RF_NO_PROBE), SC_OK);
  // Logging is stopped and the log file detached before the file is read back.
  SCReaderPcsc::EnableLogging(false);
  logDelFileLog();

  std::ifstream in(path);
  std::vector<std::string> lines;
  // The first "]: " in a line ends the prefix. A later one, as in "[start   ]: ", belongs to the
  // message and is kept.
  for (std::string l; std::getline(in, l);)
    lines.push_back(l.substr(l.find("]: ") + 3));  // after the time, pid and thread
  std::remove(path);
  // Compares whole lines, so a longer line that merely contains the text does not count.
  auto has = [&lines](const std::string& text) {
    for (const std::string& l : lines)
      if (l == text)
        return true;
    return false;
  };
  EXPECT_TRUE(has("PC/SC: LoadPcscFunctions() [start   ]: Biblioteka: /nonexistent/libx.so"));
  EXPECT_TRUE(has("PC/SC: LoadPcscFunctions() [error   ]: ERR_NO_PCSC_LIBRARY (Błąd ładowania biblioteki PC/SC): "
                  "/nonexistent/libx.so: cannot open shared object file: No such file or directory"));
  EXPECT_TRUE(has("PC/SC: LoadPcscFunctions() [complete]: OK"));
  EXPECT_TRUE(has("PC/SC: SCardEstablishContext() [start   ]: _Init (" + longName + "): dwScope: SCARD_SCOPE_USER") ==
              false);
  // Too long for one line: the head alone, then the detail on its own.
  EXPECT_TRUE(has("PC/SC: SCardEstablishContext() [start   ]... \\"));
  EXPECT_TRUE(has("_Init (" + longName + "): dwScope: SCARD_SCOPE_USER"));
}

// A command's start entry names the room for the answer; with the log off
// nothing of the command is written.
TEST_F(PcscTest, TransmitLinesOnlyWithTheLogOn)
{
  char path[] = "/tmp/sc_pcsc_logXXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  ASSERT_EQ(logAddFileLog(path), 0);
  // The reader is set up with the log still off, so its calls leave nothing in the file.
  auto reader = initedReader();
  ASSERT_EQ(reader->Connect(SC_RF_NO_CARD_OBJECT), SC_OK);
  const unsigned char getData[] = {0x00, 0xCA, 0x9F, 0x7F, 0x00};
  unsigned char resp[300];
  // Off, on and off again shows that the switch takes effect both ways on a connected reader.
  for (bool on : {false, true, false}) {
    SCReaderPcsc::EnableLogging(on);
    // The logged call offers 299 bytes and the other two 298, so the entry found below can only
    // come from the middle pass.
    unsigned int n = on ? 299 : 298;
    ASSERT_EQ(reader->TransmitAPDU(getData, sizeof getData, resp, &n), SC_OK);
    EXPECT_EQ(n, 44u);
  }
  SCReaderPcsc::EnableLogging(false);
  logDelFileLog();
  std::ifstream in(path);
  std::vector<std::string> starts, received;
  for (std::string l; std::getline(in, l);) {
    if (l.find("SCardTransmit() [start") != std::string::npos) starts.push_back(l);
    if (l.find("SCardTransmit() [complete") != std::string::npos) received.push_back(l);
  }
  std::remove(path);
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_NE(starts[0].find("_TransmitAPDU(Fake Reader 0), hCard: "), std::string::npos) << starts[0];
  // cmdsize is the length of the command, five bytes, and expected is the room offered; the bytes
  // that really came, 44, are in the completion entry.
  EXPECT_NE(starts[0].find(", cmdsize: 5, expected: 299"), std::string::npos) << starts[0];
  ASSERT_EQ(received.size(), 1u);
  EXPECT_NE(received[0].find("received: 44"), std::string::npos) << received[0];
}

}  // namespace
