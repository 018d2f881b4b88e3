// The IDPrime card kind over a real pcscd with the virtual reader driver and
// cardsim's IDPrime card behind it: both kinds, the cards that must not be
// recognised, a reader without a card and a name no reader has, and the slot
// name's suffix. After every call the card is free again: another program
// (opensc-tool) reads its ATR and this process can hold it exclusively.
#include <gtest/gtest.h>

#include <QString>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "cards/Pkcs11Utils.h"
#include "sc_atr_readerop.h"
#include "sc_card.h"
#include "sc_reader.h"
#include "smoke_harness.h"

namespace {

const char* const kEmptyReader = "Virtual PCD 00 01";  // the driver's second reader, no card in it
const char* const kOpenscTool = "/usr/bin/opensc-tool";

// The commands the recognition sends, as cardsim's command log writes them
// (header, then the data length), in order.
const std::vector<std::string> kCommands = {"00 A4 04 00 12", "00 CA 9F 7F 0", "00 CA 7F 30 0", "00 A6 00 00 0",
                                            "00 CA 01 03 0"};

class CardKindPcscd : public smoke::PcscdCardSuite<CardKindPcscd> {
protected:
  static void SetUpTestSuite() { StartSuite("card_kind", {}, {kOpenscTool}); }

  void TearDown() override { vicc.Stop(); }

  // Puts cardsim's IDPrime card of `variant` into the first reader, its
  // commands logged to `cmdLog`; true once the reader sees it.
  bool insert(const std::string& variant, const std::string& cmdLog)
  {
    std::remove(cmdLog.c_str());
    if (!StartCardOrLack(vicc, smoke::kViccPort, {"idprime", variant, "cmdlog=" + cmdLog}, "vicc_" + variant + ".log"))
      return false;
    return smoke::waitUntil([] { return present(smoke::kReader); }, 15000);
  }

  // The reader's state word, negative when the reader cannot be opened.
  static long state(const char* name)
  {
    SCReader* reader = nullptr;
    long r = SelectReaderByName(&reader, name);
    if (r < 0 || reader == nullptr)
      return r < 0 ? r : -1;
    r = reader->GetState(false);
    DisconnectCard(*reader, 0, true);
    return r;
  }
  static bool present(const char* name)
  {
    const long s = state(name);
    return s >= 0 && (s & SC_RS_PRESENT) != 0;
  }

  // The card in the first reader held exclusively by this process, then let
  // go; its ATR as opensc-tool prints it (lower case, colons). The result of
  // the connection.
  static long exclusive(std::string* atr)
  {
    SCReader* reader = nullptr;
    long r = SelectReaderByName(&reader, smoke::kReader);
    if (r < 0 || reader == nullptr)
      return r < 0 ? r : -1;
    r = CheckAndConnectCard(*reader, SC_CONNECT_EXCLUSIVE);
    const bool ok = r >= 0;
    unsigned char bytes[64];
    unsigned int len = sizeof bytes;
    if (ok && reader->GetCardResetData(bytes, &len) >= 0) {
      atr->clear();
      for (unsigned int i = 0; i < len; ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, i == 0 ? "%02x" : ":%02x", bytes[i]);
        *atr += hex;
      }
    }
    DisconnectCard(*reader, SC_DISCONNECT_LEAVE, true);
    return r;
  }

  // opensc-tool's ATR of the card in the first reader; empty when it cannot
  // connect.
  static std::string openscAtr()
  {
    smoke::Proc tool;
    if (!tool.Start({kOpenscTool, "-r", "0", "-a"}, {}, h.dir + "/opensc.log") || !tool.Wait(20000))
      return "";
    std::string out = tool.Output();
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
      out.pop_back();
    return out;
  }

  // The recognition's commands among those of the command log, in order
  // (the card drivers' probes while connecting are left out), from `from` on.
  static std::vector<std::string> recognitionCommands(const std::string& log, std::size_t from)
  {
    std::vector<std::string> out;
    const std::string all = smoke::readFile(log);
    const std::string text = all.size() > from ? all.substr(from) : std::string();
    for (std::size_t at = 0; at < text.size();) {
      std::size_t end = text.find('\n', at);
      if (end == std::string::npos)
        end = text.size();
      const std::string line = text.substr(at, end - at);
      if (std::find(kCommands.begin(), kCommands.end(), line) != kCommands.end())
        out.push_back(line);
      at = end + 1;
    }
    return out;
  }

  // Whether the first `n` of kCommands were sent in order and none after them.
  static ::testing::AssertionResult sentUpTo(const std::vector<std::string>& sent, std::size_t n)
  {
    std::size_t next = 0;
    for (const std::string& l : sent)
      if (next < n && l == kCommands[next])
        ++next;
    if (next != n)
      return ::testing::AssertionFailure() << "command " << kCommands[next] << " missing or out of order";
    for (std::size_t i = n; i < kCommands.size(); ++i)
      if (std::find(sent.begin(), sent.end(), kCommands[i]) != sent.end())
        return ::testing::AssertionFailure() << "command " << kCommands[i] << " sent after the recognition failed";
    return ::testing::AssertionSuccess();
  }
};

// The card kinds and the cards that are not either, each through the reader
// name and the slot name with its suffix; the commands sent, in order, as
// far as the card's answers let the recognition go.
TEST_F(CardKindPcscd, KindOfEachCard)
{
  struct Case {
    const char* variant;
    const char* kind;
    std::size_t commands;  // how many of kCommands the card sees
  } const cases[] = {
      {"a", "A", 5},
      {"b", "B", 5},
      {"b2", "B", 5},
      // Life cycle of kind B, card identifier of kind A: not in the table.
      {"mismatch", "", 5},
      // The application name without the version 4.4.2.A: ends after 7F30.
      {"noversion", "", 3},
      // No known life-cycle identifier: ends after 9F7F.
      {"nolifecycle", "", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variant);
    const std::string cmdLog = h.dir + "/cmd_" + c.variant + ".log";
    ASSERT_TRUE(insert(c.variant, cmdLog)) << h.PcscdLogTail();
    for (const QString& name :
         {QString::fromLatin1(smoke::kReader), QString::fromLatin1(smoke::kReader) + " (Digital Signature Pin)"}) {
      SCOPED_TRACE(name.toStdString());
      // cardsim keeps the log open: what this call sent follows what is there.
      const std::size_t before = smoke::readFile(cmdLog).size();
      EXPECT_EQ(QString::fromLatin1(c.kind), Pkcs11Utils::getCardTypeForThales(name));
      EXPECT_TRUE(sentUpTo(recognitionCommands(cmdLog, before), c.commands));

      std::string atr;
      EXPECT_GE(exclusive(&atr), 0) << "the card is still held";
      EXPECT_FALSE(atr.empty());
      EXPECT_EQ(atr, openscAtr()) << "opensc-tool cannot connect to the card";
    }
    vicc.Stop();
    ASSERT_TRUE(smoke::waitUntil([] { return !present(smoke::kReader); }, 15000));
  }
}

// Readers that give no card: one without a card, a name no reader has, and
// the slot suffix on it; each returns the empty text, and afterwards a card
// put into the first reader is recognised and free for others.
TEST_F(CardKindPcscd, NoCardOrNoReader)
{
  ASSERT_TRUE(smoke::readerOffered(kEmptyReader)) << h.PcscdLogTail();
  for (const char* name : {kEmptyReader, smoke::kReader, "No Such Reader 00 00",
                           "No Such Reader 00 00 (Digital Signature Pin)"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(QString(), Pkcs11Utils::getCardTypeForThales(QString::fromLatin1(name)));
  }
  const std::string cmdLog = h.dir + "/cmd_after.log";
  ASSERT_TRUE(insert("a", cmdLog)) << h.PcscdLogTail();
  EXPECT_EQ(QStringLiteral("A"), Pkcs11Utils::getCardTypeForThales(QString::fromLatin1(smoke::kReader)));
  EXPECT_EQ(QString(), Pkcs11Utils::getCardTypeForThales(QString::fromLatin1(kEmptyReader)));
  std::string atr;
  EXPECT_GE(exclusive(&atr), 0);
  EXPECT_EQ(atr, openscAtr());
}

}  // namespace
