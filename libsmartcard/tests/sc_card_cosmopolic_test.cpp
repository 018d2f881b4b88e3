// The AuthentIC applet driver: recognition by ATR and applet SELECT, applet
// re-selection, exact APDUs of PIN blocks, chained deciphering and key
// components, PIN objects, card data, and RSA against a stateful card whose
// keys live in libcrypto, cross-checked with the openssl command line.
#include <gtest/gtest.h>
#include <openssl/pem.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <unistd.h>

#include "MemFile.h"
#include "ZirizException.h"
#include "cosmopolic_cardside.h"
#include "sc_fileheader_cosmopolic.h"
#include "sc_card_cosmopolic.h"
#include "scripted_reader.h"

namespace {

using scripted::Bytes;
using scripted::hex;
using scripted::script;
using scripted::Step;
using scripted::toHex;

// The ATR of recognition table row 0. It is recognised without a SELECT, so the fixture of the
// connected card can use it and script nothing for the recognition.
const char* const kAtrRow0 = "3B 7B 18 00 00 00 31 E8 54 27 E6 00 00 01 90 00";
const std::string kAid = "A0 00 00 00 77 01 03 03 00 00 00 F1 00 00 00 02";
// SELECT by name (P1 04) with Lc 10, the sixteen bytes of the AID. It carries no Le, so a card
// with data to return answers 61xx and the driver must fetch the data with GET RESPONSE.
const std::string kSelectApplet = "00 A4 04 00 10 " + kAid;

// Reserves a unique file name. mkstemp creates the file, which then stays there empty; the
// descriptor is closed at once because the callers and the openssl commands open the file by name.
std::string tempPath(const char* stem)
{
  std::string t = std::string("/tmp/") + stem + "_XXXXXX";
  // mkstemp overwrites the six X characters in place, so it needs a writable, zero-terminated copy
  // rather than the string's own constant text.
  std::vector<char> buf(t.begin(), t.end());
  buf.push_back('\0');
  int fd = mkstemp(buf.data());
  if (fd >= 0)
    close(fd);
  return buf.data();
}

void writeFile(const std::string& path, const Bytes& b)
{
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

Bytes readFile(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Returns what the command writes to standard output. The exit status is dropped and a command
// that can't be started gives an empty string, so the caller has to check the text it gets.
std::string run(const std::string& cmd)
{
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr)
    return out;
  char buf[512];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
    out.append(buf, n);
  pclose(p);
  return out;
}

// One labelled hex block of `openssl rsa -text`.
Bytes textComponent(const std::string& text, const std::string& label)
{
  std::istringstream in(text);
  std::string line;
  bool inside = false;
  Bytes out;
  while (std::getline(in, line)) {
    if (!inside) {
      // The label must stand at the start of the line. Its own line is never read for digits, so a
      // value printed behind the label, as openssl does with a small public exponent, is not found
      // here.
      inside = line.rfind(label + ":", 0) == 0;
      continue;
    }
    // The lines of a block are indented; the first one that is not belongs to the next label and
    // ends the block.
    if (line.empty() || line[0] != ' ')
      break;
    // Two hex digits side by side make one byte; colons and blanks are passed over.
    for (size_t i = 0; i + 1 < line.size(); ++i)
      if (std::isxdigit(static_cast<unsigned char>(line[i])) && std::isxdigit(static_cast<unsigned char>(line[i + 1]))) {
        out.push_back(static_cast<unsigned char>(std::stoi(line.substr(i, 2), nullptr, 16)));
        ++i;
      }
  }
  // openssl prints a 00 before a number whose top bit is set. Without this step a 1024-bit modulus
  // would have 129 bytes instead of 128. The last byte is kept even when it is zero.
  while (out.size() > 1 && out[0] == 0)
    out.erase(out.begin());
  return out;
}

// ---- recognition -----------------------------------------------------------------------

class CosmopolICRecognition : public scripted::ReaderFixture {};

// Runs the recognition over pairs of ATR and SELECT answer. A known ATR gives its row at once,
// except row 3, which needs the applet's consent and is then reported as row 4. For an unknown ATR
// the applet decides: 90 00, 61xx, 62 82 and 6Cxx count as present, 6A 82 and 90 01 do not. The
// second case changes the last three bytes of the row 0 ATR, which the mask ignores.
TEST_F(CosmopolICRecognition, AtrRowsAndAppletSelect)
{
  struct Case {
    const char* what;
    const char* atr;
    const char* selectAnswer;  // null: no SELECT is sent
    int row;                   // -1: not this card
  } cases[] = {
      {"row 0", kAtrRow0, nullptr, 0},
      {"row 0 under its mask", "3B 7B 18 00 00 00 31 E8 54 27 E6 00 00 8E 7F 55", nullptr, 0},
      {"row 1", "3B 7F 18 00 00 00 31 E8 53 27 E6 05 64 90 E3 11 00 0F 12 34", nullptr, 1},
      {"row 2", "3B 7F 18 00 00 00 31 E8 53 27 E6 00 64 77 E9 10 00 07 90 00", nullptr, 2},
      {"row 3 asks the applet: typed row 4", "3B 7B 18 00 00 00 31 C0 64 90 E3 11 00 82 90 00", "90 00", 4},
      {"row 4 with 6282", "3B 7B 18 00 00 00 31 C0 64 77 E9 10 00 01 90 00", "62 82", 4},
      {"unknown ATR holding 54 27 E6 00: row 0", "3B 7A 18 00 00 54 27 E6 00 01 90 00", "61 10", 0},
      {"unknown ATR, 6Cxx accepted", "3B 7A 18 00 00 00 31 C0 64 77 E9 10 00 01 90 01", "6C 20", 4},
      {"unknown ATR, applet absent", "3B 7A 18 00 00 00 31 C0 64 77 E9 10 00 01 90 01", "6A 82", -1},
      {"row 3 ATR, other status", "3B 7B 18 00 00 00 31 C0 64 90 E3 11 00 82 90 00", "90 01", -1},
      {"short ATR never holds the tag", "3B 54 27 E6 00 90 00", "90 00", 4},
  };
  // One connection serves all cases; only the ATR and the scripted answers change between them.
  connect(SC_RF_PROTO_T0, false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    script().atr = hex(c.atr);
    // 61 10 announces sixteen bytes, so a GET RESPONSE with Le 10 must follow the SELECT.
    if (c.selectAnswer != nullptr && c.selectAnswer[0] == '6' && c.selectAnswer[1] == '1')
      expect({{kSelectApplet, c.selectAnswer}, {"00 C0 00 00 10", "*16 90 00"}});
    else if (c.selectAnswer != nullptr)
      expect({{kSelectApplet, c.selectAnswer}});
    else
      expect({});
    // Reset for each case, so that the check for null below shows that a refused card leaves no
    // object behind.
    SCCard* card = nullptr;
    long r = SCCard_CosmopolIC::CreateClassIfRecognizedCard(m_reader, &card);
    allUsed();
    if (c.row < 0) {
      EXPECT_EQ(r, SC_E_CARD_UNSUPPORTED);
      EXPECT_EQ(card, nullptr);
      continue;
    }
    ASSERT_EQ(r, SC_OK);
    auto* k = dynamic_cast<SCCard_CosmopolIC*>(card);
    ASSERT_NE(k, nullptr);
    // The row tells the two outcomes of a successful SELECT apart: 0 if the unknown ATR holds 54
    // 27 E6 00, otherwise 4.
    EXPECT_EQ(k->CardTypeRow(), c.row);
    unsigned short n = 0;
    const unsigned char* aid = k->GetRecognizedAppletAID(&n);
    EXPECT_EQ(toHex(aid, n), kAid);
    // The recognition hands the new object to its caller. This differs from the fixture further
    // down, where the reader owns the card.
    delete card;
  }
  // A transport failure of the SELECT is "not this card".
  script().atr = hex("3B 7A 18 00 00 00 31 C0 64 77 E9 10 00 01 90 01");
  // The third value of a step is the result of the transmission itself, so here the driver gets an
  // error code and no status word.
  expect({{kSelectApplet, "", SC_E_TRANSMISSION_FAILED}});
  SCCard* card = nullptr;
  EXPECT_EQ(SCCard_CosmopolIC::CreateClassIfRecognizedCard(m_reader, &card), SC_E_CARD_UNSUPPORTED);
  // A missing output pointer is a programming error and throws, unlike an unsupported card, which
  // is reported by a return code.
  EXPECT_THROW(SCCard_CosmopolIC::CreateClassIfRecognizedCard(m_reader, nullptr), ZirizException);
}

TEST(CosmopolICIdentity, RowsAndCardInformation)
{
  // An object made without a reader has recognised no row. It must still answer questions about
  // itself: model -1, capabilities all zero, and a chip version that needs no card.
  SCCard_CosmopolIC unknown;
  EXPECT_STREQ(unknown.GetCardName(), "Unknown");
  SCCardInfo_t info;
  ASSERT_EQ(unknown.GetCardInfo(&info), SC_OK);
  EXPECT_EQ(info.cardType, 3);
  EXPECT_EQ(info.model, -1);
  EXPECT_EQ(toHex(info.capabilities, 16), toHex(Bytes(16, 0)));
  int model = 0;
  EXPECT_EQ(unknown.GetCardType(&model), 3);
  EXPECT_EQ(model, -1);
  EXPECT_EQ(unknown.GetChipVersion(), 0x050E1100);
  EXPECT_EQ(unknown.DeleteCard(), SC_E_UNSUPPORTED_FEATURE);
  EXPECT_EQ(unknown.TerminateCard(), SC_E_UNSUPPORTED_FEATURE);
  // Without a recognised card the import is refused whatever the arguments are. A similar call
  // without key values returns 248 on the connected card, as the import test shows.
  EXPECT_EQ(unknown.RsaImportPrivateKey(nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0,
                                        nullptr, 0, nullptr, 0, 0x4B01, 0xFF, 0, 0, nullptr),
            SC_E_UNSUPPORTED_FEATURE);
}

// ---- a connected card ------------------------------------------------------------------

class CosmopolIC : public scripted::ReaderFixture {
protected:
  // Brings up a recognised card with its applet selected. The ATR and the fallback must be in
  // place before connect and CreateCard, since these already talk to the scripted reader.
  void SetUp() override
  {
    ReaderFixture::SetUp();
    script().atr = hex(kAtrRow0);
    // Commands for which a test has scripted no step go to the simulated card, so a test can mix
    // exact APDUs with stateful behaviour.
    script().fallback = [this](const Bytes& c) { return sim.handle(c); };
    connect(SC_RF_PROTO_T0, false, SCCard::LOG_APDU);
    SCReaderCardLink* link = nullptr;
    ASSERT_EQ(SCCard::CreateCard(m_reader, &link, false, false), SC_OK);
    card = dynamic_cast<SCCard_CosmopolIC*>(link);
    ASSERT_NE(card, nullptr) << "the factory made the CosmopolIC driver";
    // Row 0 is recognised by its ATR alone, which leaves the applet unselected. The tests expect
    // it selected, so this is done here.
    ASSERT_EQ(card->SelectCosmopolICApplet(nullptr), SC_OK);
    // Started last, so that the log checks see the commands of the test and not those of the
    // setup.
    startLog();
  }
  // Removes the temporary files, some of which hold private keys. The card is not deleted here
  // because it belongs to the reader.
  void TearDown() override
  {
    for (const std::string& f : files)
      std::remove(f.c_str());
    ReaderFixture::TearDown();
  }
  // Notes the name for TearDown, so the file also goes away when an ASSERT leaves the test early.
  std::string temp(const char* stem)
  {
    files.push_back(tempPath(stem));
    return files.back();
  }
  // Fails if the secret appears in the card log. The hex digits of all log lines are joined in
  // upper case without anything between them, so a dump with blanks or one wrapped over two lines
  // is still found.
  void expectNotLogged(const Bytes& secret)
  {
    std::string all;
    for (const std::string& l : logLines())
      for (char ch : l)
        if (std::isxdigit(static_cast<unsigned char>(ch)))
          all.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(ch))));
    std::string h = toHex(secret);
    h.erase(std::remove(h.begin(), h.end(), ' '), h.end());
    EXPECT_EQ(all.find(h), std::string::npos) << "secret " << h << " in the card log";
  }
  // Writes the key in the public key form that openssl reads with -pubin, and returns the path of
  // the file.
  std::string publicPem(EVP_PKEY* key)
  {
    std::string path = temp("cosmo_pub");
    FILE* f = std::fopen(path.c_str(), "w");
    PEM_write_PUBKEY(f, key);
    std::fclose(f);
    return path;
  }

  // gtest builds a new fixture for each test, so every test starts with a fresh simulated card.
  cosmopolicsim::Card sim;
  SCCard_CosmopolIC* card = nullptr;  // owned by the reader
  std::vector<std::string> files;
};

TEST_F(CosmopolIC, CardDataAndIdentity)
{
  EXPECT_STREQ(card->GetCardName(), "CosmopolIC");
  // The three version bytes are packed by shifts: 0x300000, 0x20000 and 0x100 give 0x320100.
  EXPECT_EQ(card->GetCardVersion(), (0x03 << 20) | (0x20 << 12) | (0x01 << 8));
  EXPECT_EQ(card->GetCardFreeSpace(), 0x1234);
  // The driver keeps the first answer. A change on the card shows only after UpdateFreeCardSpace,
  // which is why later tests call it whenever they alter the free space.
  sim.freeSpace = 0x10;
  EXPECT_EQ(card->GetCardFreeSpace(), 0x1234) << "cached";
  EXPECT_EQ(card->UpdateFreeCardSpace(), 0x10);
  SCCardInfo_t info;
  ASSERT_EQ(card->GetCardInfo(&info), SC_OK);
  EXPECT_EQ(toHex(info.capabilities, 16), "04 40 FF 00 00 00 01 00 11 11 00 03 FF 00 03 00");
  EXPECT_EQ(info.model, 1);

  // CPLC serial: bytes 10-11, 16-17, 12-15.
  unsigned char serial[8];
  ASSERT_EQ(card->GetCardSerialNumber(serial, sizeof serial), 8);
  // In the simulated data each of these bytes is C0 plus its index, so the expected text shows the
  // order directly: CA CB are bytes 10 and 11, D0 D1 are 16 and 17, CC to CF are 12 to 15.
  EXPECT_EQ(toHex(serial, 8), "CA CB D0 D1 CC CD CE CF");
  // The production data is read after a SELECT with an empty name, which leaves the applet.
  // Without the second applet SELECT the next file command would fail.
  EXPECT_TRUE(sim.appletSelected) << "the applet is selected again";
  EXPECT_EQ(card->GetCardSerialNumber(serial, 7), SC_E_INSUFFICIENT_BUFFER);
  // Production data cut to 40 bytes is reported as absent data, although the bytes of the serial
  // number would still be there.
  sim.cplc.resize(40);
  EXPECT_EQ(card->GetCardSerialNumber(serial, sizeof serial), SC_E_NO_REFERENCED_DATA);

  // Production data not in one 9F7F object.
  expect({{"00 A4 04 00 00", "90 00"}, {"80 CA 9F 7F 00", "9F 7F 05 01 02 90 00"}, {kSelectApplet, "90 00"}});
  unsigned char buf[64];
  // The object claims five bytes but only two follow. Even after this failure the applet has to be
  // selected again, which the third scripted step demands.
  EXPECT_EQ(card->ReadCardIdData(buf, sizeof buf), SC_E_NO_REFERENCED_DATA);
  allUsed();
}

TEST_F(CosmopolIC, ReselectsALostApplet)
{
  sim.appletSelected = false;
  // A path from the MF means the same after the applet is selected again, so the driver may repeat
  // the command and the caller notices nothing.
  const unsigned short path[] = {0x3F00, 0x5015};
  EXPECT_EQ(card->SelectByPath(path, 2, nullptr), SC_OK);
  EXPECT_EQ(sim.current, 0x5015);

  sim.appletSelected = false;
  // A file identifier depends on the current DF, which the new applet SELECT has changed.
  // Repeating it could hit another file, so the caller is told to start over, with the applet
  // already selected.
  EXPECT_EQ(card->SelectById(0x5015, nullptr), SC_E_CARD_NEEDED_REINIT) << "a relative target is not repeated";
  EXPECT_TRUE(sim.appletSelected);
  EXPECT_EQ(card->SelectById(0xFFFF, nullptr), SC_E_UNSUPPORTED_FEATURE);

  // The path is sent without its leading 3F00, since P1 08 already means "from the MF". When the
  // applet can't be selected either, the path is not tried a second time.
  expect({{"00 A4 08 0C 02 50 15", "6A 86"}, {kSelectApplet, "6A 82"}});
  EXPECT_EQ(card->SelectByPath(path, 2, nullptr), SC_E_FILE_NOT_FOUND);
  allUsed();

  // The MF asked for directly: the applet is selected again once, and the MF after it.
  expect({{"00 A4 00 0C 02 3F 00", "6A 86"}, {"00 A4 00 0C", "6A 86"}, {kSelectApplet, "90 00"},
          {"00 A4 00 0C 02 3F 00", "90 00"}});
  // The MF is tried with its identifier and then with no data at all; only when both are refused
  // does the driver turn to the applet.
  EXPECT_EQ(card->ChangeDirToRoot(nullptr), SC_OK);
  allUsed();
  expect({{"00 A4 00 0C 02 3F 00", "6A 86"}, {"00 A4 00 0C", "6A 86"}, {kSelectApplet, "90 00"},
          {"00 A4 00 0C 02 3F 00", "6A 86"}, {"00 A4 00 0C", "6A 86"}});
  EXPECT_EQ(card->ChangeDirToRoot(nullptr), SC_CardStatus(0x6A86)) << "repaired once, not again";
  allUsed();

  // Confirmed without a header: an error for the access analysis, not an assertion.
  SCAccessInfo kinds[1];
  kinds[0].operation = SC_AK_READ;
  expect({{"00 A4 08 00 02 50 15", "90 00"}});
  // P2 00 asks for the file header, yet the card answers 90 00 with no data, and the caller has
  // passed no headers of its own to use instead.
  EXPECT_EQ(card->AnalyseAccessConditions(path, 2, kinds, 1, nullptr, 0, false, nullptr), SC_E_UNSUPPORTED_FEATURE);
  allUsed();
}

// The right to delete a file comes from the access conditions of its DF. The file here allows
// nothing and the DF everything, so the answer shows which header was consulted.
TEST_F(CosmopolIC, DeletingAFileIsTheParentsDecision)
{
  SCSecurityObjectInfo refs(0x01, 0x04, SC_REF_NONE);
  SCFileHeader_CosmopolIC* file = SCFileHeader_CosmopolIC::CreateNew(true);
  SCFileHeader_CosmopolIC* dir = SCFileHeader_CosmopolIC::CreateNew(true);
  ASSERT_TRUE(file->SetType(SC_FT_TRANSPARENT) && file->SetFid(0x5015) && file->SetSize(10));
  ASSERT_TRUE(dir->SetType(SC_FT_DF) && dir->SetFid(0x5000) && dir->SetDirCapacity(4));
  ASSERT_EQ(file->SetAccessConditionsForBinaryFile(0x0, refs), SC_OK);   // nothing allowed
  ASSERT_EQ(dir->SetAccessConditionsForDir(0xF, refs), SC_OK);           // everything allowed
  // The expected results are taken from the headers themselves, one question to each, before the
  // driver is asked.
  SCAccessInfo own, child;
  own.operation = SC_AK_DELETE;
  child.operation = SC_AK_DELETE_CHILD;
  ASSERT_EQ(file->AnalyseAccessConditions(own, &refs), SC_OK);
  ASSERT_EQ(dir->AnalyseAccessConditions(child, &refs), SC_OK);
  // If both headers gave the same answer, the checks below would pass whichever header the driver
  // used.
  ASSERT_NE(own.IsAnyAccessAllowed(), child.IsAnyAccessAllowed()) << "the fixture must tell the two apart";

  const unsigned short path[] = {0x3F00, 0x5000, 0x5015};
  // The headers run from the target upwards, file first and then its DF, while the path runs
  // downwards from the MF.
  SCFileHeader* headers[2] = {file, dir};
  SCAccessInfo asked[2];
  asked[0].operation = SC_AK_DELETE;
  asked[1].operation = SC_AK_READ;
  // With all headers supplied the analysis needs nothing from the card, which the check of the
  // sent commands at the end confirms.
  expect({});
  ASSERT_EQ(card->AnalyseAccessConditions(path, 3, asked, 2, headers, 2, true, &refs), SC_OK);
  // The driver rewrites the caller's entry: the question "delete" comes back as "delete child",
  // the one that was really put to the DF.
  EXPECT_EQ(asked[0].operation, static_cast<std::uint32_t>(SC_AK_DELETE_CHILD));
  EXPECT_EQ(asked[0].IsAnyAccessAllowed(), child.IsAnyAccessAllowed());
  // Reading is still decided by the file's own header, which allows nothing.
  EXPECT_FALSE(asked[1].IsAnyAccessAllowed());
  SCFileHeader* swapped[2] = {dir, file};
  // Headers in the wrong order don't fit the identifiers in the path and are refused instead of
  // giving a wrong answer.
  EXPECT_EQ(card->AnalyseAccessConditions(path, 3, asked, 2, swapped, 2, true, &refs), SC_E_MISMATCHED_HEADER);
  // The MF itself is never deleted.
  const unsigned short mf[] = {0x3F00};
  ASSERT_TRUE(dir->SetFid(0x3F00));
  SCFileHeader* root[1] = {dir};
  // Set again because the earlier call changed it to the child operation.
  asked[0].operation = SC_AK_DELETE;
  ASSERT_EQ(card->AnalyseAccessConditions(mf, 1, asked, 1, root, 1, true, &refs), SC_OK);
  // The header still allows everything, so the refusal comes from the rule for the MF and not from
  // its access conditions.
  EXPECT_FALSE(asked[0].IsAnyAccessAllowed());
  EXPECT_TRUE(script().sent.empty());
  // Headers from CreateNew belong to the test, and passing them to the analysis does not change
  // that.
  SCFileHeader::Destroy(file);
  SCFileHeader::Destroy(dir);
}

TEST_F(CosmopolIC, ReadsListsResizesDeletes)
{
  ASSERT_EQ(card->SelectFileById(0x5015, nullptr), SC_OK);
  Bytes buf(400);
  // The file has 300 bytes. Asking for 400 is no error; the result is the number of bytes really
  // read.
  EXPECT_EQ(card->ReadBinaryFile(buf.data(), 400), 300);
  EXPECT_EQ(toHex(buf.data(), 300), toHex(sim.files[0x5015].data));
  // Reads are cut into chunks of at most 256 bytes, with Le 00 standing for 256. From offset 10
  // the second chunk starts at 266, which is 01 0A, and asks for the remaining 44, which is 2C. 6B
  // 00 on the first chunk is an invalid offset, but on a later one it means the end of the file,
  // and the bytes read so far count.
  struct Case {
    const char* what;
    unsigned short offset, size;
    std::vector<Step> steps;
    long result;
  } cases[] = {
      {"two chunks", 10, 300, {{"00 B0 00 0A 00", "*256 90 00"}, {"00 B0 01 0A 2C", "*44 90 00"}}, 300},
      {"6B00 first", 500, 4, {{"00 B0 01 F4 04", "6B 00"}}, SC_E_INVALID_FILE_OFFSET},
      {"6B00 later", 0, 300, {{"00 B0 00 00 00", "*256 90 00"}, {"00 B0 01 00 2C", "6B 00"}}, 256},
      {"not transparent", 0, 4, {{"00 B0 00 00 04", "69 81"}}, SC_E_INVALID_FILE_TYPE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expect(c.steps);
    EXPECT_EQ(card->ReadBinaryFilePart(c.offset, buf.data(), c.size), c.result);
    allUsed();
  }
  expect({});
  // 0x7FF0 plus 0x11 is 0x8001, one more than the 15-bit offset of READ BINARY can cover. The
  // range is checked before anything is sent.
  EXPECT_EQ(card->ReadBinaryFilePart(0x7FF0, buf.data(), 0x11), SC_E_BAD_PARAMS);
  EXPECT_TRUE(script().sent.empty());

  unsigned short ids[4] = {};
  EXPECT_EQ(card->ListFiles(ids, 4), 1);
  EXPECT_EQ(ids[0], 0x5015);
  expect({{"80 34 00 00 00", "6A 82"}});
  // 6A 82 on listing means that there are no files, so the result is a count of zero and not an
  // error.
  EXPECT_EQ(card->ListFiles(nullptr, 0), 0);

  expect({{"00 A4 02 0C 02 50 15", "90 00"}, {"80 D4 00 40", "6A 84"}});
  // The file is selected first and the new size travels in P1 and P2. The card's 6A 84 becomes the
  // "no space" error.
  EXPECT_EQ(card->ResizeBinaryFile(0x5015, 0x40, nullptr), SC_E_NO_SPACE_ON_CARD);
  allUsed();
  // 0x7FFF is the largest size that passes this way; 0x8000 is refused by the driver itself.
  EXPECT_EQ(card->ResizeBinaryFile(0x5015, 0x8000, nullptr), SC_E_BAD_PARAMS);
  EXPECT_EQ(card->ResizeBinaryFile(0x5015, 0x40, nullptr), SC_OK);
  EXPECT_EQ(sim.files[0x5015].data.size(), 0x40u);

  // P1 tells the kinds apart: 02 deletes a file, 01 a directory. A status without a special
  // meaning, such as 69 85, is handed on as a card status.
  expect({{"00 E4 02 00 02 50 15", "90 00"}, {"00 E4 01 00 02 50 00", "69 85"}});
  EXPECT_EQ(card->DeleteFileById(0x5015), SC_OK);
  EXPECT_EQ(card->DeleteDir(0x5000), SC_CardStatus(0x6985));
  allUsed();
  EXPECT_EQ(card->DeleteFileById(0xFFFF), SC_E_UNSUPPORTED_FEATURE);
}

TEST_F(CosmopolIC, PinBlocksAndLengthRetries)
{
  // Five digits are filled up with FF to the shortest block of eight bytes.
  const std::string b5 = "31 32 33 34 35 FF FF FF";
  // For change and unblock, both values travel in one command. The longer text sets the block for
  // both in a change: nine characters need 16 bytes, so 1234 is filled to 16 as well and Lc is 20.
  // In an unblock the PUK always takes 16 bytes and the PIN its own block, so 16 and 8 give Lc 18.
  struct Case {
    const char* what;
    std::function<long(SCCard&)> call;
    // When the card answers 67 00 to a PIN check, the same text is sent again with other lengths:
    // 8, then 64, 16, 24, 32, 40, 48 and 56 bytes. The retries stop at the first other status.
    std::vector<Step> steps;
    // A PIN refused at all eight lengths counts as a failed check, the same result as a wrong PIN
    // with 63 C1. Missing and unset PINs keep errors of their own, 6A 86 and 6A 88.
    long result;
  } cases[] = {
      {"five digits as 8, then 64 and 16 after 6700",
       [](SCCard& c) { return c.VerifyPin(0x81, "12345", -1); },
       {{"00 20 00 81 08 " + b5, "67 00"},
        {"00 20 00 81 40 31 32 33 34 35 *59:FF", "67 00"},
        {"00 20 00 81 10 31 32 33 34 35 *11:FF", "90 00"}},
       SC_OK},
      {"6700 to every length",
       [](SCCard& c) { return c.VerifyPin(0x01, "12345678", -1); },
       {{"00 20 00 01 08 31 32 33 34 35 36 37 38", "67 00"},
        {"00 20 00 01 40 31 32 33 34 35 36 37 38 *56:FF", "67 00"},
        {"00 20 00 01 10 31 32 33 34 35 36 37 38 *8:FF", "67 00"},
        {"00 20 00 01 18 31 32 33 34 35 36 37 38 *16:FF", "67 00"},
        {"00 20 00 01 20 31 32 33 34 35 36 37 38 *24:FF", "67 00"},
        {"00 20 00 01 28 31 32 33 34 35 36 37 38 *32:FF", "67 00"},
        {"00 20 00 01 30 31 32 33 34 35 36 37 38 *40:FF", "67 00"},
        {"00 20 00 01 38 31 32 33 34 35 36 37 38 *48:FF", "67 00"}},
       SC_E_VERIFY_FAILED},
      {"wrong PIN", [](SCCard& c) { return c.VerifyPin(0x01, "1234", -1); }, {{"00 20 00 01 08 31 32 33 34 FF FF FF FF", "63 C1"}}, SC_E_VERIFY_FAILED},
      {"no such PIN", [](SCCard& c) { return c.VerifyPin(0x01, "1234", -1); }, {{"00 20 00 01 08 31 32 33 34 FF FF FF FF", "6A 86"}}, SC_E_NO_REFERENCED_DATA},
      {"PIN not set", [](SCCard& c) { return c.VerifyPin(0x01, "1234", -1); }, {{"00 20 00 01 08 31 32 33 34 FF FF FF FF", "6A 88"}}, SC_E_PIN_NOT_INITIALIZED},
      {"change: the longer text sets the block",
       [](SCCard& c) { return c.ChangePin(0x81, "1234", "123456789", -1, -1); },
       {{"00 24 00 01 20 31 32 33 34 *12:FF 31 32 33 34 35 36 37 38 39 *7:FF", "90 00"}}, SC_OK},
      {"unblock: a 20-character PUK is sent as 16",
       [](SCCard& c) { return c.UnblockPin(0x81, "ABCDEFGHIJKLMNOPQRST", "1234", -1, -1); },
       {{"00 2C 00 01 18 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 31 32 33 34 FF FF FF FF", "69 85"}},
       SC_E_PIN_NOT_BLOCKED},
      {"reset retry counter without a new PIN",
       [](SCCard& c) { return c.UnblockPin(0x01, "8765", nullptr, -1, -1); },
       {{"00 2C 01 01 10 38 37 36 35 *12:FF", "90 00"}}, SC_OK},
      {"unblock without a PUK", [](SCCard& c) { return c.UnblockPin(0x01, nullptr, "1234", -1, -1); }, {}, SC_E_UNSUPPORTED_FEATURE},
      {"forget", [](SCCard& c) { return c.ForgetPin(0x81); }, {{"80 2E 00 21", "90 00"}}, SC_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A case with no steps expects the driver to refuse by itself, as with the unblock that has no
    // PUK.
    expect(c.steps);
    EXPECT_EQ(c.call(*card), c.result);
    allUsed();
  }
  // The first four digits are enough, since the PINs checked above begin with them; a logged block
  // would contain them whatever its padding.
  expectNotLogged(hex("31 32 33 34"));
  expectNotLogged(hex("41 42 43 44 45 46 47 48"));
}

TEST_F(CosmopolIC, SecurityEnvironmentsAndChaining)
{
  const unsigned short path[] = {0x3F00, 0x4B01};
  const Bytes hash = hex("*20");
  const Bytes block = hex("*256@3");
  // A key path goes into tag 81 and a key reference into tag 84 of the command that sets the
  // environment. With neither, no environment is set and the operation starts at once. Signing
  // uses template B6; raw signing is done as deciphering and so uses B8.
  struct Case {
    const char* what;
    std::function<long(SCCard&)> call;
    std::vector<Step> steps;
    long result;
  } cases[] = {
      {"sign by path, SHA-1 DigestInfo",
       [&](SCCard& c) {
         // The output is not looked at in these cases; the commands sent and the return code are
         // what counts.
         unsigned char out[256];
         unsigned short n = sizeof out;
         // The driver puts the 15-byte SHA-1 prefix before the 20-byte hash, which makes Lc 23,
         // that is 35 bytes.
         return c.RsaSign(path, 2, 0, SC_RSA_SIGN_PKCS1_HASH, SC_HASH_ALGO_SHA1, 0, hash.data(), 20, out, &n);
       },
       {{"00 22 41 B6 09 80 01 11 81 04 3F 00 4B 01", "90 00"},
        {"00 2A 9E 9A 23 30 21 30 09 06 05 2B 0E 03 02 1A 05 00 04 14 " + toHex(hash), "*128 90 00"}},
       SC_OK},
      {"raw signing is a raw decipher by key reference",
       [&](SCCard& c) {
         unsigned char out[256];
         unsigned short n = sizeof out;
         return c.RsaSign(nullptr, 0, 0x05, static_cast<SCRsaSignType>(1), SC_HASH_ALGO_NONE, 0, block.data(), 16,
                          out, &n);
       },
       {{"00 22 41 B8 06 80 01 12 84 01 05", "90 00"}, {"00 2A 80 86 10 " + toHex(Bytes(block.begin(), block.begin() + 16)), "*16 90 00"}},
       SC_OK},
      {"256 bytes: 8 with CLA 10, then 248",
       [&](SCCard& c) {
         unsigned char out[256];
         unsigned short n = sizeof out;
         // 256 bytes exceed one short command. The first eight go out with the chaining class 10,
         // and the other 248 (F8) follow with class 00, which ends the chain and brings the
         // answer.
         return c.RsaDecrypt(nullptr, 0, 0, SC_RSA_DECRYPT_PKCS1, block.data(), 256, out, &n);
       },
       {{"10 2A 80 86 08 " + toHex(Bytes(block.begin(), block.begin() + 8)), "90 00"},
        {"00 2A 80 86 F8 " + toHex(Bytes(block.begin() + 8, block.end())), "*32 90 00"}},
       SC_OK},
      {"first part refused",
       [&](SCCard& c) {
         unsigned char out[256];
         unsigned short n = sizeof out;
         // Once the first part is refused, the second is not sent; the single scripted step shows
         // this.
         return c.RsaDecrypt(nullptr, 0, 0, SC_RSA_DECRYPT_PKCS1, block.data(), 256, out, &n);
       },
       {{"10 2A 80 86 08 " + toHex(Bytes(block.begin(), block.begin() + 8)), "68 84"}},
       SC_E_INVALID_DATA_LENGTH},
      {"6985 after setting the environment",
       [&](SCCard& c) {
         unsigned char out[256];
         unsigned short n = sizeof out;
         // The environment was accepted, so 69 85 to the cryptogram is blamed on its length and
         // not on the key.
         return c.RsaDecrypt(path, 2, 0, SC_RSA_DECRYPT_PKCS1, block.data(), 8, out, &n);
       },
       {{"00 22 41 B8 09 80 01 11 81 04 3F 00 4B 01", "90 00"}, {"00 2A 80 86 08 " + toHex(Bytes(block.begin(), block.begin() + 8)), "69 85"}},
       SC_E_INVALID_DATA_LENGTH},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expect(c.steps);
    EXPECT_EQ(c.call(*card), c.result);
    allUsed();
  }
  expect({});
  unsigned char out[256];
  // Too small on purpose for the last case of this test, where the card returns 16 bytes.
  unsigned short n = 4;
  // Neither call reaches the card: 255 bytes is not a cryptogram length the driver takes, and a
  // SHA-256 hash must have 32 bytes, not 20.
  EXPECT_EQ(card->RsaDecrypt(nullptr, 0, 0, SC_RSA_DECRYPT_PKCS1, block.data(), 255, out, &n), SC_E_INVALID_DATA_LENGTH);
  EXPECT_EQ(card->RsaSign(nullptr, 0, 0, SC_RSA_SIGN_PKCS1_HASH, SC_HASH_ALGO_SHA256, 0, hash.data(), 20, out, &n),
            SC_E_INVALID_DATA_LENGTH);
  EXPECT_TRUE(script().sent.empty());
  // A short output buffer learns the length needed.
  expect({{"00 2A 80 86 08 " + toHex(Bytes(block.begin(), block.begin() + 8)), "*16 90 00"}});
  EXPECT_EQ(card->RsaDecrypt(nullptr, 0, 0, SC_RSA_DECRYPT_PKCS1, block.data(), 8, out, &n), SC_E_INSUFFICIENT_BUFFER);
  // The length is written even though the call fails, so the caller can try again with a buffer
  // that fits.
  EXPECT_EQ(n, 16);
}

TEST_F(CosmopolIC, KeyComponentsAndSensitivity)
{
  const Bytes modulus = hex("*256@1");
  // The short piece goes first and the full one last: 32 and then 224 bytes. Each is framed by a
  // tag, a length and a closing 00, so Lc is three more than the data, 23 and E3. Class 90 marks
  // the part that is not the last.
  expect({{"90 D8 01 04 23 A1 20 " + toHex(Bytes(modulus.begin(), modulus.begin() + 32)) + " 00", "90 00"},
          {"80 D8 01 04 E3 A1 E0 " + toHex(Bytes(modulus.begin() + 32, modulus.end())) + " 00", "90 00"}});
  EXPECT_EQ(card->PutKeyComponent(112, 0x31, modulus.data(), 256), SC_OK);
  allUsed();
  expect({{"80 D8 01 04 05 A3 02 AA BB 00", "69 86"}});
  // The status 69 86 means that no key file is selected, and PutKeyComponent relies on its caller
  // to have done that.
  EXPECT_EQ(card->PutKeyComponent(111, 0x21, hex("AA BB").data(), 2), SC_E_NOT_FILE);
  allUsed();
  expect({});
  // A component that does not suit the file type and an empty component are both refused before
  // anything is sent.
  EXPECT_EQ(card->PutKeyComponent(114, 0x21, modulus.data(), 2), SC_E_INVALID_FILE_TYPE);
  EXPECT_EQ(card->PutKeyComponent(112, 0x31, modulus.data(), 0), SC_E_BAD_PARAMS);
  EXPECT_TRUE(script().sent.empty());
  // Sensitivity is judged from the four header bytes alone: key components in both classes,
  // changing and verifying a PIN. Reading card data is not among them.
  for (const char* h : {"80 D8 01 04", "90 D8 02 04", "00 24 01 01", "00 20 00 01"})
    EXPECT_TRUE(card->IsCommandSensitive(hex(h).data(), 4)) << h;
  EXPECT_FALSE(card->IsCommandSensitive(hex("80 CA DF 64").data(), 4));
  // These bytes lie in the second command. A modulus is public, but component commands are kept
  // out of the log as a whole.
  expectNotLogged(Bytes(modulus.begin() + 40, modulus.begin() + 60));
}

TEST_F(CosmopolIC, PinObjects)
{
  // The object holds the PIN's try limit, the block length and the padded PIN. If there is a PUK,
  // its try limit, the number of blocks and that many blocks of 16 bytes follow. In the first case
  // this is 2 + 8 + 2 + 16, or 28 bytes.
  struct Case {
    const char* what;
    std::function<void(SCCard::PinInitParams&)> setup;
    const char* pin;
    long result;
    const char* object;  // null: nothing sent
  } cases[] = {
      {"six digits, stored length 8, one PUK block",
       [](SCCard::PinInitParams& p) {
         p.pinMaxLength = 8;
         p.pukValue = "87654321";
         p.pukValueLength = -1;
         // The number of PUK blocks is the usage limit plus one, so 0 still gives one block.
         p.pukUsageLimit = 0;
       },
       "123456", SC_OK, "03 08 31 32 33 34 35 36 FF FF 03 01 38 37 36 35 34 33 32 31 *8:FF"},
      {"unblock limit 1 gives two blocks",
       [](SCCard::PinInitParams& p) {
         p.pinMaxLength = 8;
         p.pukValue = "8765";
         p.pukValueLength = 4;
         p.pukUsageLimit = 1;
         // The limit -2 ends up as 0F in the object.
         p.pukTryLimit = -2;
       },
       "1234", SC_OK, "03 08 31 32 33 34 FF FF FF FF 0F 02 38 37 36 35 *12:FF 38 37 36 35 *12:FF"},
      {"unblocking PIN 4 uses a 16-byte block",
       [](SCCard::PinInitParams& p) { p.pinFlags = 0x100; }, "12345678", SC_OK,
       "03 10 31 32 33 34 35 36 37 38 *8:FF"},
      {"three characters", [](SCCard::PinInitParams&) {}, "123", SC_E_PIN_TOO_SHORT, nullptr},
      {"short PUK with unblocking",
       [](SCCard::PinInitParams& p) {
         p.pukValue = "876";
         p.pukValueLength = -1;
         // A PUK of three characters is refused before the command is built, just like a PIN of
         // three.
         p.pukUsageLimit = 2;
       },
       "1234", SC_E_PUK_TOO_SHORT, nullptr},
      {"compute only", [](SCCard::PinInitParams& p) { p.pinFlags = 0x8000000; }, "1234", SC_OK, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SCCard::PinInitParams p;
    c.setup(p);
    // The flag 0x100 belongs to the unblocking PIN, which has reference 4 here; the other cases
    // use reference 1.
    const unsigned char ref = (p.pinFlags & 0x100) != 0 ? 4 : 1;
    if (c.object != nullptr) {
      const Bytes o = hex(c.object);
      char lc[4];
      // Lc is computed from the object, so a case has to state only the object itself.
      std::snprintf(lc, sizeof lc, "%02X", static_cast<unsigned int>(o.size()));
      expect({{std::string("00 24 01 0") + static_cast<char>('0' + ref) + " " + lc + " " + c.object, "90 00"}});
    } else {
      expect({});
    }
    EXPECT_EQ(card->InitializePin(ref, p, c.pin, -1, nullptr), c.result);
    allUsed();
    if (c.result == SC_OK) {
      // The parameters are also output. These flags are set on success even when the call only
      // computes and sends nothing, or when no PUK was given.
      EXPECT_EQ(p.pinFlags & 0x1008, 0x1008);
      EXPECT_EQ(p.pukFlags, 0x10B);
    }
  }
  // Written back, and the default block length of 64.
  SCCard::PinInitParams p;
  // With this flag nothing is sent, so the values filled in for the fields left unset can be
  // examined alone.
  p.pinFlags = 0x8000000;
  EXPECT_EQ(card->InitializePin(2, p, "1234", -1, nullptr), SC_OK);
  EXPECT_EQ(p.pinMaxLength, 64);
  EXPECT_EQ(p.pinTryLimit, 3);
  EXPECT_EQ(p.pinUsageLimit, 1);
  EXPECT_EQ(p.pukReference, 0xFF);
  EXPECT_EQ(p.pinFlags & 0x2002, 0x0002);

  // No PIN value: retry limit 1, then the single try is used up.
  SCCard::PinInitParams none;
  none.pinMaxLength = 8;
  // The object holds only padding, and the check that follows sends a value beginning with 00 that
  // can't match it. 63 C0 says that no try is left, which is the aim.
  expect({{"00 24 01 03 0A 01 08 *8:FF", "90 00"}, {"00 20 00 03 08 00 FF FF FF FF FF FF FF", "63 C0"}});
  EXPECT_EQ(card->InitializePin(3, none, nullptr, -1, nullptr), SC_OK);
  allUsed();
  SCCard::PinInitParams stubborn;
  stubborn.pinMaxLength = 8;
  // If the card accepts the deliberately wrong value, the PIN is not blocked. This has to be an
  // error, and the flag 0x20 must stay clear.
  expect({{"00 24 01 03 0A 01 08 *8:FF", "90 00"}, {"00 20 00 03 08 00 FF FF FF FF FF FF FF", "90 00"}});
  EXPECT_EQ(card->InitializePin(3, stubborn, nullptr, -1, nullptr), SC_E_PIN_NOT_BLOCKED);
  EXPECT_EQ(stubborn.pinFlags & 0x20, 0);
  allUsed();
  expectNotLogged(hex("31 32 33 34 35 36"));
  expectNotLogged(hex("38 37 36 35 34 33 32 31"));
}

TEST_F(CosmopolIC, FilesAndInitialisationCheck)
{
  SCSecurityObjectInfo info(0x01, 0x04, SC_REF_NONE);
  expect({});
  // Capacity, short identifier and file type are checked by the driver. 31 lies just above the
  // highest short file identifier, 30, while 0xFF means that there is none.
  EXPECT_EQ(card->CreateDir(128, 0x5000, nullptr, 0, SC_FLS_ACTIVATED, 0, info, nullptr), SC_E_NO_MEMORY);
  EXPECT_EQ(card->CreateKeyFile(111, 1024, 0, 0x4B01, SC_FLS_ACTIVATED, 0, 0, info, 31, nullptr), SC_E_BAD_PARAMS);
  EXPECT_EQ(card->CreateKeyFile(111, 1024, 0, 0x4B01, SC_FLS_ACTIVATED, 0x100, 0, info, 0xFF, nullptr),
            SC_E_INVALID_FILE_TYPE);
  EXPECT_EQ(card->CreateKeyFile(2, 1024, 0, 0x4B01, SC_FLS_ACTIVATED, 0, 0, info, 0xFF, nullptr),
            SC_E_INVALID_FILE_TYPE);
  EXPECT_TRUE(script().sent.empty());

  // EF.DIR absent: nothing to do; present: already initialised.
  EXPECT_EQ(card->InitializeCard(0, info, SC_FLS_ACTIVATED, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr,
                                 nullptr, nullptr, 0),
            SC_OK);
  // Naming the entry also creates it in the simulated card, so from here on EF.DIR exists with ten
  // bytes.
  sim.files[0x2F00].data = Bytes(10);
  EXPECT_EQ(card->InitializeCard(0, info, SC_FLS_ACTIVATED, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr,
                                 nullptr, nullptr, 0),
            SC_E_ALREADY_INITIALIZED);

  // One byte less than the file needs. The driver compares with its stored value, so that value
  // has to be refreshed first.
  sim.freeSpace = 0x20;
  card->UpdateFreeCardSpace();
  EXPECT_EQ(card->CreateBinaryFile(0x21, 0x5016, SC_FLS_ACTIVATED, 0, info, nullptr), SC_E_NO_SPACE_ON_CARD);
  sim.freeSpace = 0x200;
  card->UpdateFreeCardSpace();
  SCFileHeader* h = nullptr;
  ASSERT_EQ(card->CreateBinaryFile(0x21, 0x5016, SC_FLS_ACTIVATED, 0, info, &h), SC_OK);
  // A header returned through the last argument belongs to the caller.
  SCFileHeader::Destroy(h);
  ASSERT_EQ(sim.files.count(0x5016), 1u);
  EXPECT_EQ(sim.files[0x5016].data.size(), 0x21u);
  EXPECT_EQ(card->CreateBinaryFile(0x21, 0x5016, SC_FLS_ACTIVATED, 0, info, nullptr), SC_E_ALREADY_EXISTS);
  ASSERT_EQ(card->CreateKeyFile(112, 1024, 0, 0x4B02, SC_FLS_ACTIVATED, 0, 0, info, 0xFF, nullptr), SC_OK);
  // The last argument 0xFF must leave the object with tag 88 out altogether, not send it with a
  // dummy value.
  EXPECT_EQ(toHex(sim.created.back()).find(" 88 01 "), std::string::npos) << "no short file id object";
}

// A file made like another: beside it in its DF, with its access block and
// a size of its own, and left selected; what cannot be copied is refused
// before anything is made.
TEST_F(CosmopolIC, CreatesAFileLikeAnother)
{
  sim.tree = true;
  SCSecurityObjectInfo info(0x01, 0x04, SC_REF_NONE);
  // A DF with a file the user updates (and deletes) and anybody reads.
  const unsigned short dir[] = {0x3F00, 0x5000};
  // The DF has to be selected explicitly after it is made, since the files created next go into
  // the current one.
  ASSERT_EQ(card->CreateDir(8, 0x5000, nullptr, 0, SC_FLS_ACTIVATED, 0x80000020, info, nullptr), SC_OK);
  ASSERT_EQ(card->SelectFileByPath(dir, 2, nullptr), SC_OK);
  ASSERT_EQ(card->CreateBinaryFile(0x10, 0x5300, SC_FLS_ACTIVATED, 0x21, info, nullptr), SC_OK);
  // Parses the header that the card received for a file and returns its access block as hex, or
  // "none" if it can't be read. It thus shows what was sent, not what the driver believes.
  auto blockOf = [this](unsigned short fid) {
    SCFileHeader_CosmopolIC h(true);
    const Bytes& made = sim.files[fid].header;
    unsigned short n = 0;
    const unsigned char* v = h.Read(made.data(), static_cast<unsigned int>(made.size())) >= 0
                                 ? h.GetAccessConditions(&n)
                                 : nullptr;
    return v == nullptr ? std::string("none") : toHex(v, n);
  };
  // Fixes the starting point. Without this check, two unreadable headers would compare equal as
  // "none" further down.
  ASSERT_EQ(blockOf(0x5300), "21 21 00 21 FF FF FF FF");

  // Both identifiers are taken relative to the current DF, so it must be selected before the call.
  ASSERT_EQ(card->SelectFileByPath(dir, 2, nullptr), SC_OK);
  ASSERT_EQ(card->CreateBinaryFileLike(0x5300, 0x5380, 0x40), SC_OK);
  ASSERT_EQ(sim.files.count(0x5380), 1u);
  EXPECT_EQ(sim.files[0x5380].parent, 0x5000) << "made beside the old file";
  EXPECT_EQ(sim.files[0x5380].data.size(), 0x40u);
  EXPECT_EQ(blockOf(0x5380), blockOf(0x5300));
  EXPECT_EQ(sim.current, 0x5380) << "the new file is selected";
  const Bytes data(0x40, 0x5A);
  // Written without a SELECT in between, which works only because the new file was left selected.
  EXPECT_EQ(card->WriteBinaryFile(data.data(), static_cast<unsigned short>(data.size())), SC_OK);
  EXPECT_EQ(sim.files[0x5380].data, data);
  EXPECT_EQ(sim.files[0x5300].data, Bytes(0x10, 0x00)) << "the old file is untouched";

  ASSERT_EQ(card->SelectFileByPath(dir, 2, nullptr), SC_OK);
  // Serves as the key file in the third case below, which can't be copied as a binary file.
  ASSERT_EQ(card->CreateKeyFile(112, 1024, 0, 0x4B02, SC_FLS_ACTIVATED, 0, 0, info, 0xFF, nullptr), SC_OK);
  // The last four cases can be refused from the arguments alone and must send nothing. The others
  // need an answer from the card before the refusal.
  struct Case {
    const char* what;
    unsigned short fid, newFid;
    int size;
    long result;
    bool sends;
  } cases[] = {
      {"the old file is not there", 0x5301, 0x5381, 0x10, SC_E_FILE_NOT_FOUND, true},
      {"the new one is there already", 0x5300, 0x5380, 0x10, SC_E_ALREADY_EXISTS, true},
      {"the old one is a key file", 0x4B02, 0x4B82, 0x10, SC_E_INVALID_FILE_TYPE, true},
      {"no room", 0x5300, 0x5382, 0x2000, SC_E_NO_SPACE_ON_CARD, true},
      {"the same identifier", 0x5300, 0x5300, 0x10, SC_E_BAD_PARAMS, false},
      {"the MF", 0x5300, 0x3F00, 0x10, SC_E_BAD_PARAMS, false},
      {"a negative size", 0x5300, 0x5383, -1, SC_E_BAD_PARAMS, false},
      {"too large", 0x5300, 0x5384, 0x8000, SC_E_BAD_PARAMS, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A case may leave another file selected, so each starts again from the DF and with a fresh
    // value for the free space.
    ASSERT_EQ(card->SelectFileByPath(dir, 2, nullptr), SC_OK);
    card->UpdateFreeCardSpace();
    // Counted after the SELECT and the refresh, so that only commands of the call under test make
    // a difference.
    const size_t files = sim.files.size(), sent = script().sent.size();
    EXPECT_EQ(card->CreateBinaryFileLike(c.fid, c.newFid, c.size), c.result);
    EXPECT_EQ(sim.files.size(), files) << "nothing is made";
    EXPECT_EQ(script().sent.size() != sent, c.sends);
  }
}

TEST_F(CosmopolIC, GeneratedKeySignsForOpenssl)
{
  expect({});
  // Key length and exponent are checked first: 1000 bits is no supported length, and 01 00 is 256,
  // an even number, which no RSA key can use.
  EXPECT_EQ(card->RsaGeneratePublicKeyPair(1000, 0x4B01, 0x4B11, 0, 0, 0, nullptr, nullptr, nullptr),
            SC_E_UNSUPPORTED_KEY_LENGTH);
  EXPECT_EQ(card->RsaGeneratePublicKeyPair(1024, 0x4B01, 0x4B11, 0, 0, 16, hex("01 00").data(), nullptr, nullptr),
            SC_E_INVALID_EXPONENT);
  EXPECT_TRUE(script().sent.empty());
  // Both key files must exist before a pair is generated: type 111 takes the private part and 112
  // the public one.
  sim.files[0x4B01].type = 111;
  sim.files[0x4B11].type = 112;
  // The exponent 00 00 01 00 01 travels as 03 01 00 01.
  expect({{"00 A4 02 00 02 4B 01", "90 00"}, {"00 46 00 00 08 4B 11 4B 01 03 01 00 01", "90 00"}});
  // Takes the exponent as it was used. The five bytes are given as 40 bits and lose their leading
  // zeros. In the command the public file comes before the private one, followed by length 03.
  MemFile exponent;
  EXPECT_EQ(card->RsaGeneratePublicKeyPair(1024, 0x4B01, 0x4B11, 0, 0, 40, hex("00 00 01 00 01").data(), nullptr,
                                           &exponent),
            SC_OK);
  allUsed();
  EXPECT_EQ(toHex(exponent[0], static_cast<size_t>(exponent.length())), "01 00 01");

  MemFile modulus;
  // The scripted answer above made no key in the simulated card, so this call is the first to
  // generate one. No exponent is given here, and the key read back at the end has 01 00 01.
  ASSERT_EQ(card->RsaGeneratePublicKeyPair(1024, 0x4B01, 0x4B11, 0, 0, 0, nullptr, &modulus, nullptr), SC_OK);
  EVP_PKEY* key = sim.keyOf(0x4B01);
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(toHex(modulus[0], static_cast<size_t>(modulus.length())),
            toHex(setcos441sim::bnBytes(key, OSSL_PKEY_PARAM_RSA_N)))
      << "the leading zero byte of the card's answer is dropped";
  // A key file that already holds a key is not overwritten.
  EXPECT_EQ(card->RsaGeneratePublicKeyPair(1024, 0x4B01, 0x4B11, 0, 0, 0, nullptr, nullptr, nullptr),
            SC_E_KEY_ALREADY_INITIALIZED);

  const std::string pem = publicPem(key), in = temp("cosmo_in"), sig = temp("cosmo_sig");
  const Bytes hash = hex("*32@11");
  writeFile(in, hash);
  const unsigned short path[] = {0x3F00, 0x4B01};
  unsigned char out[256];
  unsigned short n = sizeof out;
  ASSERT_EQ(card->RsaSign(path, 2, 0, SC_RSA_SIGN_PKCS1_HASH, SC_HASH_ALGO_SHA256, 0, hash.data(), 32, out, &n), SC_OK);
  writeFile(sig, Bytes(out, out + n));
  // openssl gets the bare hash and is told the digest, so it checks padding and DigestInfo as well
  // as the number.
  EXPECT_EQ(std::system(("openssl pkeyutl -verify -pubin -inkey " + pem + " -in " + in + " -sigfile " + sig +
                         " -pkeyopt digest:sha256 > /dev/null 2>&1")
                            .c_str()),
            0);
  // The lengths go in as buffer sizes in bytes and come back as the sizes of the values.
  unsigned short modLen = 256, expLen = 8;
  unsigned char m[256], e[8];
  // Preset to a valid value, so that the -1 at the end proves the driver has written "unknown"
  // itself.
  SCRsaKeyOrigin origin = SC_RSA_KEY_ORIGIN_GENERATED;
  // RsaGetPublicKey reads from the selected file and takes no path.
  ASSERT_EQ(card->SelectFileById(0x4B11, nullptr), SC_OK);
  ASSERT_EQ(card->RsaGetPublicKey(&modLen, &expLen, m, e, &origin, 0), SC_OK);
  EXPECT_EQ(toHex(e, expLen), "01 00 01");
  EXPECT_EQ(modLen, 128);
  EXPECT_EQ(origin, static_cast<SCRsaKeyOrigin>(-1));
}

TEST_F(CosmopolIC, ImportedKeysMatchOpenssl)
{
  struct Case {
    const char* what;
    int bits;
    bool crt;
    unsigned short fid;
    unsigned short fileType;
  } cases[] = {
      {"CRT form, 1024 bits", 1024, true, 0x4B21, 111},
      {"modulus and exponent, 2048 bits: chained components and cryptogram", 2048, false, 0x4B22, 113},
  };
  SCSecurityObjectInfo info(0x01, 0x04, SC_REF_NONE);
  // A call without any key values makes no key and returns a positive number instead of an error.
  EXPECT_EQ(card->RsaImportPrivateKey(nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0,
                                      nullptr, 0, nullptr, 0, 0x4B21, 0xFF, 0, 0, &info),
            248);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string keyPem = temp("cosmo_key"), pub = temp("cosmo_pub2");
    ASSERT_EQ(std::system(("openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:" + std::to_string(c.bits) +
                           " -out " + keyPem + " 2>/dev/null && openssl pkey -in " + keyPem + " -pubout -out " + pub)
                              .c_str()),
              0);
    const std::string text = run("openssl rsa -in " + keyPem + " -text -noout 2>/dev/null");
    // The private parts come from the text output. The exponent is written out here because
    // openssl prints it behind its label, where textComponent does not look.
    const Bytes n = textComponent(text, "modulus"), d = textComponent(text, "privateExponent"),
                p = textComponent(text, "prime1"), q = textComponent(text, "prime2"),
                dp = textComponent(text, "exponent1"), dq = textComponent(text, "exponent2"),
                qi = textComponent(text, "coefficient"), e = hex("01 00 01");
    // Stops the test if openssl failed or its text could not be parsed, before empty values reach
    // the driver.
    ASSERT_EQ(n.size(), static_cast<size_t>(c.bits / 8));
    // The driver wants lengths in bits. The exponent is passed as 17 because 01 00 01 has 17
    // significant bits.
    auto bits = [](const Bytes& v) { return static_cast<int>(v.size() * 8); };
    long r;
    // Either the five CRT values or the private exponent is given, never both. This choice decides
    // the type of the key file that the import creates, 111 or 113.
    if (c.crt)
      r = card->RsaImportPrivateKey(n.data(), bits(n), nullptr, 0, e.data(), 17, p.data(), bits(p), q.data(), bits(q),
                                    dp.data(), bits(dp), dq.data(), bits(dq), qi.data(), bits(qi), c.fid, 0xFF, 0, 0,
                                    &info);
    else
      r = card->RsaImportPrivateKey(n.data(), bits(n), d.data(), bits(d), e.data(), 17, nullptr, 0, nullptr, 0,
                                    nullptr, 0, nullptr, 0, nullptr, 0, c.fid, 0xFF, 0, 0, &info);
    ASSERT_EQ(r, SC_OK);
    ASSERT_EQ(sim.files.count(c.fid), 1u) << "the key file was created";
    EXPECT_EQ(sim.files[c.fid].type, c.fileType);
    ASSERT_NE(sim.keyOf(c.fid), nullptr);

    const std::string in = temp("cosmo_hash"), theirs = temp("cosmo_theirs");
    const Bytes hash = hex("*32@50");
    writeFile(in, hash);
    // This signature padding has no random part, so the card's result must equal that of openssl
    // byte for byte.
    ASSERT_EQ(std::system(("openssl pkeyutl -sign -inkey " + keyPem + " -in " + in + " -out " + theirs +
                           " -pkeyopt digest:sha256")
                              .c_str()),
              0);
    const unsigned short path[] = {0x3F00, c.fid};
    unsigned char out[256];
    unsigned short outLen = sizeof out;
    ASSERT_EQ(card->RsaSign(path, 2, 0, SC_RSA_SIGN_PKCS1_HASH, SC_HASH_ALGO_SHA256, 0, hash.data(), 32, out,
                            &outLen),
              SC_OK);
    EXPECT_EQ(toHex(out, outLen), toHex(readFile(theirs)));

    const std::string msg = temp("cosmo_msg"), ct = temp("cosmo_ct");
    const Bytes secret = hex("*24@200");
    writeFile(msg, secret);
    // The padding for encryption is random, so cryptograms can't be compared; only the deciphered
    // text can.
    ASSERT_EQ(std::system(("openssl pkeyutl -encrypt -pubin -inkey " + pub + " -in " + msg + " -out " + ct).c_str()),
              0);
    const Bytes cryptogram = readFile(ct);
    // Signing has replaced the value with the length of the signature, so the buffer size must be
    // set again.
    outLen = sizeof out;
    ASSERT_EQ(card->RsaDecrypt(path, 2, 0, SC_RSA_DECRYPT_PKCS1, cryptogram.data(),
                               static_cast<unsigned short>(cryptogram.size()), out, &outLen),
              SC_OK);
    EXPECT_EQ(toHex(out, outLen), toHex(secret));
    // The public part reads back whole: a 2048-bit modulus fills the answer.
    ASSERT_EQ(card->SelectFileById(c.fid, nullptr), SC_OK);
    unsigned char m[256], ex[8];
    unsigned short mLen = sizeof m, eLen = sizeof ex;
    SCRsaKeyOrigin origin = SC_RSA_KEY_ORIGIN_GENERATED;
    ASSERT_EQ(card->RsaGetPublicKey(&mLen, &eLen, m, ex, &origin, 0), SC_OK);
    EXPECT_EQ(toHex(m, mLen), toHex(n));
    EXPECT_EQ(toHex(ex, eLen), "01 00 01");
    // All private values are looked for in both forms of the key. The first 24 bytes suffice to
    // find a value that was logged from its start.
    for (const Bytes* secretPart : {&p, &q, &dp, &dq, &qi, &d})
      expectNotLogged(Bytes(secretPart->begin(), secretPart->begin() + 24));
    expectNotLogged(secret);
  }

  // A public key imported and read back.
  const Bytes n = hex("C1 *127@5");
  SCSecurityObjectInfo refs(0x01, 0x04, SC_REF_NONE);
  // The first byte C1 has its top bit set, so 1 + 127 bytes make a modulus of exactly 1024 bits.
  ASSERT_EQ(card->RsaImportPublicKey(n.data(), 1024, hex("01 00 01").data(), 17, 0x4B31, 0xFF, 0, 0, &refs), SC_OK);
  EXPECT_EQ(sim.files[0x4B31].type, 112);
  // 136 bits are 17 bytes, longer than the driver takes for a public exponent.
  EXPECT_EQ(card->RsaImportPublicKey(n.data(), 1024, n.data(), 136, 0x4B31, 0xFF, 0, 0, &refs),
            SC_E_UNSUPPORTED_EXPONENT);
}

// A public component longer than a short answer can be (more than Le) is a
// bad card answer, not a short buffer of the caller's.
TEST_F(CosmopolIC, OverlongPublicComponentIsBadCardData)
{
  // Le 00 asks for at most 256 bytes, but the answer has 257 before its status.
  expect({{"80 B4 01 00 00", "00 *256@3 90 00"}});
  // Large enough for the whole answer, so the size of the caller's buffer can't be the reason for
  // the error.
  unsigned char m[1024];
  unsigned short mLen = sizeof m;
  EXPECT_EQ(card->ReadPublicComponent(0x31, &mLen, m), SC_E_INVALID_DATA_FORMAT);
  allUsed();
}

}  // namespace
