// A card read that fails because the connection no longer reaches the card,
// while the reader and the open connection report nothing wrong (a card
// swapped faster than the reader noticed): the failure is not kept as the
// card's answer, the next refresh connects again and reads the card.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "src/pkcs11/pkcs11impl/tests/card/caps_card.h"
#include "src/pkcs11/pkcs11impl/card/cardrecord.h"
#include "libsmartcard/sc_errors.h"
#include "libsmartcard/sc_reader.h"
#include "src/pkcs11/pkcs11impl/card/scardmgr.h"
#include "src/pkcs11/pkcs11impl/tests/card/simreaders.h"

namespace {

const char* const kName = "Lost Read Reader";

// The one reader of this back end: a card always present and never reported
// changed; its first `lostReads` commands fail with `lostCode`, every later
// one finds no file (a card without PKCS#15 application).
struct LostReadSlot {
  int lostReads = 0;
  long lostCode = SC_E_COMM_FAILED;
  int transmits = 0;
  int connects = 0;
};

LostReadSlot& slot()
{
  static LostReadSlot s;
  return s;
}

class LostReadReader : public SCReader {
public:
  explicit LostReadReader(const char* name) : SCReader(name) {}

private:
  long _Init(unsigned long*) override { return SC_OK; }
  long _Release() override { return SC_OK; }
  long _WaitForChange(unsigned int, bool) override { return SC_RS_PRESENT; }
  long _Connect(unsigned long*) override
  {
    ++slot().connects;
    return SC_OK;
  }
  long _Disconnect(unsigned long*) override { return SC_OK; }
  long _CardState(unsigned char*, unsigned int*) override { return SC_OK; }
  long _Lock() override { return SC_OK; }
  long _Unlock() override { return SC_OK; }
  long _TransmitAPDU(const unsigned char*, unsigned int, unsigned char* out, unsigned int* outLen) override
  {
    LostReadSlot& s = slot();
    ++s.transmits;
    if (s.lostReads > 0) {
      --s.lostReads;
      return s.lostCode;
    }
    if (!out || !outLen || *outLen < 2) return SC_E_TRANSMISSION_FAILED;
    out[0] = 0x6A;
    out[1] = 0x82;
    *outLen = 2;
    return SC_OK;
  }
};

long listOne(char* buffer, unsigned int* size, unsigned int)
{
  const std::string all = std::string(kName) + '\0' + '\0';
  if (*size < all.size()) {
    *size = static_cast<unsigned int>(all.size());
    return SC_E_INSUFFICIENT_BUFFER;
  }
  std::memcpy(buffer, all.data(), all.size());
  *size = static_cast<unsigned int>(all.size());
  return SC_OK;
}

SCReader* createOne(const char* name) { return new LostReadReader(name); }

// Every connection gets a blank card of a known type.
long blankCardFactory(SCReader* reader, SCReaderCardLink** card, bool, bool)
{
  *card = new capscard::CapsCard(reader, 0x1, 0, 0, 0, 0);
  return SC_OK;
}

class LostReadTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    slot() = LostReadSlot();
    ASSERT_TRUE(
        readers.Attach("LostReadSim", listOne, createOne, blankCardFactory, SCardManager::CF_PROFILE_LIST_FLAG));
    ASSERT_EQ(mgr().RefreshReaderList(), 0);
    info = mgr().FindReaderInfoByName(kName);
    ASSERT_NE(info, nullptr);
  }
  void TearDown() override { readers.Detach(); }
  static SCardManager& mgr() { return SCardManager::GetInstance(); }
  simreaders::ManagerOnSimReaders readers;
  SCReaderInfo* info = nullptr;
};

// One refresh of the card's first application: its result, and in
// `transmits` the commands it sent.
long readBlankCard(SCReaderInfo* info, int* transmits)
{
  const int before = slot().transmits;
  const long r = SCardManager::GetInstance().RefreshReaderInfo(info, 0, false);
  *transmits = slot().transmits - before;
  return r;
}

TEST_F(LostReadTest, ReadFailedOnALostConnectionIsReadAgain)
{
  struct Row {
    const char* name;
    long code;
  };
  const Row rows[] = {
      {"communication failed", SC_E_COMM_FAILED},
      {"transmission failed", SC_E_TRANSMISSION_FAILED},
      {"card removed", SC_E_CARD_REMOVED},
      {"card was reset", SC_E_CARD_WAS_RESET},
  };
  // The answer of the card when nothing fails.
  int cost = 0;
  const long blank = readBlankCard(info, &cost);
  ASSERT_GT(cost, 0);
  ASSERT_NE(blank, SC_E_COMM_FAILED);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // A fresh connection whose first command is lost.
    mgr().Release();
    slot() = LostReadSlot();
    slot().lostReads = 1;
    slot().lostCode = r.code;
    ASSERT_EQ(mgr().RefreshReaderList(), 0);
    info = mgr().FindReaderInfoByName(kName);
    ASSERT_NE(info, nullptr);
    int sent = 0;
    EXPECT_EQ(readBlankCard(info, &sent), r.code);
    EXPECT_EQ(sent, 1);
    EXPECT_EQ(slot().connects, 1);
    // The next refresh does not answer the failure from the cache: it
    // connects again and the card is read.
    EXPECT_EQ(readBlankCard(info, &sent), blank);
    EXPECT_GT(sent, 0);
    EXPECT_EQ(slot().connects, 2);
    EXPECT_TRUE(info->GetReader()->IsConnected());
    // The card's own answer is kept: no new connection, nothing read again.
    EXPECT_EQ(readBlankCard(info, &sent), blank);
    EXPECT_EQ(sent, 0);
    EXPECT_EQ(slot().connects, 2);
  }
}

// A connection that keeps failing is tried again at each refresh, one
// connection each, and its failure is reported every time; once the card
// answers, it is served.
TEST_F(LostReadTest, LostConnectionEveryTimeUntilTheCardAnswers)
{
  int cost = 0;
  const long blank = readBlankCard(info, &cost);
  mgr().Release();
  slot() = LostReadSlot();
  slot().lostReads = 3;
  ASSERT_EQ(mgr().RefreshReaderList(), 0);
  info = mgr().FindReaderInfoByName(kName);
  int sent = 0;
  for (int i = 1; i <= 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(readBlankCard(info, &sent), SC_E_COMM_FAILED);
    EXPECT_EQ(sent, 1);
    EXPECT_EQ(slot().connects, i);
  }
  EXPECT_EQ(readBlankCard(info, &sent), blank);
  EXPECT_EQ(slot().connects, 4);
  EXPECT_EQ(SCardManager::MapToPkcs11Error(SC_E_COMM_FAILED, false), CKR_DEVICE_ERROR);
}

}  // namespace
