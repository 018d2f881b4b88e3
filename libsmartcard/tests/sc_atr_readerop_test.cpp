// The reader-level helpers over the PC/SC back end and a scripted PC/SC
// library with two readers.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "fakepcsc.h"
#include "sc_atr_readerop.h"
#include "sc_card.h"
#include "sc_pcsc.h"
#include "sc_sim.h"

#ifndef SUITE_MODULE_BUILD

namespace {

// The tests run the helpers against a scripted PC/SC library that SetUp loads, with no card in
// reader 0 and a card in reader 1. They judge a helper by its return code, by the call log the
// fake keeps and by its counts of open contexts and handles. The loaded library, the card factory,
// the default card log flags and the back ends' logging switches outlive a single reader object,
// so SetUp installs them and TearDown puts them back. A test that changes the card or the service
// state does so through the fake before it calls a helper.
class ReaderOpTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    // Drops whatever library is loaded in this process, so that the load below starts from a clean
    // state.
    SCReaderPcsc::UnloadPcscFunctions();
    fake.reset(new FakePcsc(FAKEPCSC_PATH));
    ASSERT_EQ(SCReaderPcsc::LoadPcscFunctions(FAKEPCSC_PATH), SC_OK);
    // The order fixes the indexes used throughout: 0 is the empty reader and 1 the one whose card
    // the tests change with setCard.
    const char* names[] = {"Empty Reader", "Card Reader"};
    fake->setReaders(names, 2);
    fake->setCard(0, 0, 0);
    SCReader::SetDriverSubsystemList(nullptr);
    // The simulated card is no card operating system's: it gets the generic
    // card object, which is all these tests need.
    SCReader::SetCardFactory([](SCReader* r, SCReaderCardLink** c, bool genericOnly, bool) {
      return SCCard::CreateCard(r, c, genericOnly, true);
    });
    // Kept because InitscardSetLogOptions adds to the default flags without clearing them.
    // TearDown writes this value back, or one test's flags would carry over to the next.
    savedDefaults = SCCard::GetDefaultLogFlags();
  }
  void TearDown() override
  {
    SCCard::SetDefaultLogFlags(savedDefaults);
    SCReaderPcsc::EnableLogging(false);
    SCReaderNolbex::EnableLogging(false);
    SCReader::SetCardFactory(nullptr);
    SCReaderPcsc::UnloadPcscFunctions();
  }
  // Walks the fake's call log and keeps the last SCardConnect made on "Card Reader". It cuts seven
  // characters from "share=", which leaves room for a one-digit mode such as "share=1". The result
  // is empty when no such connect was logged.
  std::string connectShare()
  {
    std::istringstream in(fake->calls());
    std::string last;
    for (std::string l; std::getline(in, l);)
      if (l.rfind("SCardConnect reader=Card Reader", 0) == 0)
        last = l.substr(l.find("share="), 7);
    return last;
  }
  std::unique_ptr<FakePcsc> fake;
  std::uint16_t savedDefaults = 0;
};

TEST_F(ReaderOpTest, SelectByIndex)
{
  struct Case {
    int index;
    long result;
    const char* name;
  } cases[] = {{0, SC_OK, "Empty Reader"}, {1, SC_OK, "Card Reader"}, {2, SC_E_READER_NOT_FOUND, nullptr},
               {-1, SC_E_READER_NOT_FOUND, nullptr}};
  for (const Case& c : cases) {
    // A non-null start value shows that a failed selection really writes null to the output.
    SCReader* reader = reinterpret_cast<SCReader*>(1);
    EXPECT_EQ(SelectReaderByIndex(&reader, c.index), c.result);
    if (c.name == nullptr) {
      EXPECT_EQ(reader, nullptr);
      continue;
    }
    ASSERT_NE(reader, nullptr);
    EXPECT_STREQ(reader->GetName(), c.name);
    EXPECT_TRUE(reader->IsInited());
    // The caller owns a selected reader. Deleting it must also close its context, which the count
    // after the loop checks.
    delete reader;
  }
  EXPECT_EQ(fake->openContexts(), 0);
}

TEST_F(ReaderOpTest, SelectByName)
{
  SCReader* reader = nullptr;
  // No name: the first reader holding a card, initialised.
  ASSERT_EQ(SelectReaderByName(&reader, nullptr), SC_OK);
  ASSERT_NE(reader, nullptr);
  EXPECT_STREQ(reader->GetName(), "Card Reader");
  EXPECT_TRUE(reader->IsInited());
  delete reader;
  EXPECT_EQ(fake->openContexts(), 0);  // the empty reader was released
  // With the card gone from reader 1, neither reader holds one.
  fake->setCard(1, 0, 0);
  EXPECT_EQ(SelectReaderByName(&reader, nullptr), SC_E_NO_SMARTCARD);
  // The pointer still held the deleted reader before the call, so null here proves that the
  // failure cleared it.
  EXPECT_EQ(reader, nullptr);
  // By name, card or not.
  ASSERT_EQ(SelectReaderByName(&reader, "Empty Reader"), SC_OK);
  delete reader;
  EXPECT_EQ(SelectReaderByName(&reader, "Nowhere"), SC_E_READER_NOT_FOUND);
  fake->setServiceDown(1);
  EXPECT_EQ(SelectReaderByName(&reader, "Empty Reader"), SC_E_READER_NOT_FOUND);  // nobody lists it
  EXPECT_EQ(reader, nullptr);
}

TEST_F(ReaderOpTest, CheckAndConnectCard)
{
  struct Case {
    const char* what;
    bool card, mute;
    unsigned int flags;
    long result;
    // An empty string means that no SCardConnect may reach the reader: a missing or a mute card is
    // turned away before that.
    const char* share;
  } cases[] = {
    {"no card", false, false, 0, SC_E_NO_SMARTCARD, ""},
    {"mute card", true, true, 0, SC_E_CARD_UNSUPPORTED, ""},
    {"bit 30: exclusive", true, false, SC_CONNECT_EXCLUSIVE, SC_OK, "share=1"},
    {"bit 31: shared", true, false, SC_CONNECT_SHARED, SC_OK, "share=2"},
    {"both: exclusive wins", true, false, SC_CONNECT_SHARED | SC_CONNECT_EXCLUSIVE, SC_OK, "share=1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fake->setCard(1, c.card ? 1 : 0, c.mute ? 1 : 0);
    // On the heap because DisconnectCard gets true as its last argument below and then releases
    // the reader itself. Tests with a reader on the stack pass false.
    SCReaderPcsc* reader = new SCReaderPcsc("Card Reader");
    ASSERT_EQ(reader->Init(SC_RF_NO_PROBE), SC_OK);
    // Init has made its own calls by now; clearing them leaves those of CheckAndConnectCard.
    fake->clearCalls();
    EXPECT_EQ(CheckAndConnectCard(*reader, c.flags), c.result);
    EXPECT_EQ(connectShare(), c.share);
    EXPECT_EQ(reader->IsConnected(), c.result == SC_OK);
    EXPECT_EQ(DisconnectCard(*reader, 0, true), SC_OK);
  }
  EXPECT_EQ(fake->openContexts(), 0);
  EXPECT_EQ(fake->openHandles(), 0);
}

TEST_F(ReaderOpTest, ConnectedCardIsCheckedAndTheLogFlagsFollowTheOptions)
{
  fake->setCard(1, 1, 0);
  SCReaderPcsc reader("Card Reader");
  SCCard::SetDefaultLogFlags(SCCard::LOG_CONNECT);
  InitscardSetLogOptions(SCCard::LOG_APDU | SC_LOGOPT_NOLBEX, 0);
  ASSERT_EQ(CheckAndConnectCard(reader, 0), SC_OK);  // initialises it too
  EXPECT_TRUE(reader.IsInited());
  SCCard* card = dynamic_cast<SCCard*>(reader.GetCard());
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->GetLogFlags() & 0x3u, SCCard::LOG_APDU);
  EXPECT_TRUE(SCReaderNolbex::IsLoggingEnabled());
  EXPECT_FALSE(SCReaderPcsc::IsLoggingEnabled());
  // Connected already: the card is checked, and a reset card reconnected.
  fake->clearCalls();
  fake->force("SCardStatus", 0x80100068L, 1);
  EXPECT_EQ(CheckAndConnectCard(reader, 0), SC_OK);
  EXPECT_NE(std::string(fake->calls()).find("SCardReconnect"), std::string::npos);
  SCReaderNolbex::EnableLogging(false);
  EXPECT_EQ(DisconnectCard(reader, 0, false), SC_OK);
  // With false as the last argument the card is disconnected but the reader stays usable.
  EXPECT_TRUE(reader.IsInited());
}

TEST_F(ReaderOpTest, DisconnectResetsAnExclusiveCardUnlessBit29)
{
  struct Case {
    unsigned int connect;
    unsigned int flags;
    // In PC/SC, disposition 1 resets the card and 0 leaves it as it is.
    const char* disposition;
  } cases[] = {
    {SC_CONNECT_EXCLUSIVE, 0, "disposition=1"},
    {SC_CONNECT_EXCLUSIVE, SC_DISCONNECT_LEAVE, "disposition=0"},
    {SC_CONNECT_SHARED, 0, "disposition=0"},
  };
  fake->setCard(1, 1, 0);
  for (const Case& c : cases) {
    SCReaderPcsc reader("Card Reader");
    ASSERT_EQ(CheckAndConnectCard(reader, c.connect), SC_OK);
    fake->clearCalls();
    EXPECT_EQ(DisconnectCard(reader, c.flags, false), SC_OK);
    EXPECT_NE(std::string(fake->calls()).find(c.disposition), std::string::npos) << fake->calls();
  }
}

TEST_F(ReaderOpTest, LogOptions)
{
  SCCard::SetDefaultLogFlags(0x02);
  SCReaderPcsc::EnableLogging(true);
  SCReaderNolbex::EnableLogging(true);
  // With a mask of 0 both back ends follow the options, so the missing bits switch both off.
  InitscardSetLogOptions(0x01, 0);
  EXPECT_EQ(SCCard::GetDefaultLogFlags(), 0x03);  // flags are added, never cleared
  EXPECT_FALSE(SCReaderPcsc::IsLoggingEnabled());
  EXPECT_FALSE(SCReaderNolbex::IsLoggingEnabled());
  // A mask switches only the back ends it names.
  InitscardSetLogOptions(SC_LOGOPT_PCSC | SC_LOGOPT_NOLBEX, SC_LOGOPT_PCSC);
  EXPECT_TRUE(SCReaderPcsc::IsLoggingEnabled());
  // The options ask for this back end too, but the mask leaves it out, so it keeps its earlier
  // state.
  EXPECT_FALSE(SCReaderNolbex::IsLoggingEnabled());
  EXPECT_EQ(InitscardGetLogOptions(), SC_LOGOPT_PCSC | 0x03);
  InitscardSetLogOptions(0x100 | 0x40, 0);
  EXPECT_EQ(InitscardGetLogOptions() & SC_LOGOPT_CARD_MASK, 0x03u);  // bit 6 is no card log flag
}

}  // namespace

#endif
