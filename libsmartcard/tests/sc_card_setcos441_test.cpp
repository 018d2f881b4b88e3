// The SetCOS 4.4.1 driver: recognition, exact APDUs of file I/O, security
// environments, PINs and records, and RSA against a stateful card whose keys
// live in libcrypto; signatures and cryptograms are cross-checked with the
// openssl command line in both directions.
#include <gtest/gtest.h>
#include <openssl/pem.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <unistd.h>

#include "MemFile.h"
#include "ZirizException.h"
#include "sc_card_setcos441.h"
#include "sc_fileheader_setcos441.h"
#include "scripted_reader.h"
#include "setcos441_cardside.h"

namespace {

using scripted::Bytes;
using scripted::hex;
using scripted::script;
using scripted::Step;
using scripted::toHex;

// Matches row 0 of the driver's table. It is 22 bytes long, and the variants in the recognition
// test change single bytes of it or its length.
const char* const kAtrA = "3B 9F 00 80 1F C3 00 68 10 44 05 01 46 49 53 45 31 C8 00 90 00 00";
// Access rule template for the directory in the deletion test. It has to give a delete-child rule
// that differs from the file's own rule, which an assertion there checks.
constexpr unsigned long long kDirTemplate = 0x80000011;
// Shared with the simulator, so the card that the SetCOS441 fixture connects is the 4.4.1b row,
// type 1.
const char* const kAtrB = setcos441sim::kAtr;

// Creates an empty file and returns its name. The file stays on disk until someone removes it,
// which is why the fixture's temp() wraps this function and keeps a list.
std::string tempPath(const char* stem)
{
  std::string t = std::string("/tmp/") + stem + "_XXXXXX";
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

// Returns what the command prints. The exit status is dropped and a failed start gives an empty
// string, so a caller has to check that the text holds what it needs.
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

// One labelled hex block of `openssl rsa -text` ("prime1:" then "    00:ab:..." lines).
Bytes textComponent(const std::string& text, const std::string& label)
{
  std::istringstream in(text);
  std::string line;
  bool inside = false;
  Bytes out;
  while (std::getline(in, line)) {
    if (!inside) {
      // True only if the line starts with the label and a colon, so a label in the middle of a
      // line doesn't open the block. The label line itself adds no bytes.
      inside = line.rfind(label + ":", 0) == 0;
      continue;
    }
    // The hex lines are indented, so the first line without a leading space ends the block.
    if (line.empty() || line[0] != ' ')
      break;
    for (size_t i = 0; i + 1 < line.size(); ++i)
      if (std::isxdigit(static_cast<unsigned char>(line[i])) && std::isxdigit(static_cast<unsigned char>(line[i + 1]))) {
        // Two neighbouring hex digits make one byte, and the extra step of i passes the second
        // digit. In "00:ab" the colon fails the test, so the pairs stay aligned.
        out.push_back(static_cast<unsigned char>(std::stoi(line.substr(i, 2), nullptr, 16)));
        ++i;
      }
  }
  // openssl prints a leading 00 when the top bit of a number is set. Dropping it makes a 512-bit
  // prime exactly 64 bytes. One byte is kept, so a zero value wouldn't become empty.
  while (out.size() > 1 && out[0] == 0)
    out.erase(out.begin());
  return out;
}

// ---- recognition ---------------------------------------------------------------------

class SetCOS441Recognition : public scripted::ReaderFixture {};

// An ATR must have exactly 22 bytes and match a row under that row's mask. Row 0 ignores bytes 2,
// 18 and 21, counted from 0, so 95, 7F and 41 there still give type 0. The E rows do look at byte
// 18: E0 contains the bits 60 and matches, 00 doesn't.
TEST_F(SetCOS441Recognition, AtrTableUnderMasksAndLength)
{
  struct Case {
    const char* what;
    const char* atr;
    int type;  // -1: not this card
  } cases[] = {
      {"4.4.1a", kAtrA, 0},
      {"4.4.1a, masked bytes 2, 18 and 21 differ",
       "3B 9F 95 80 1F C3 00 68 10 44 05 01 46 49 53 45 31 C8 7F 90 00 41", 0},
      {"4.4.1b", kAtrB, 1},
      {"BAD: byte 19 is 60", "3B 9F 00 80 1F C3 00 68 10 44 05 01 46 49 53 45 31 C8 00 60 00 00", 2},
      {"BAD: low nibbles of 8 and 19 are free", "3B 9F 00 80 1F C3 00 68 13 44 05 01 46 49 53 45 31 C8 00 6A 05 00", 2},
      {"a E", "3B 9F 00 80 1F C3 00 68 10 44 05 01 4E 4F 56 52 31 C8 60 90 00 00", 3},
      {"a E with other bits of byte 18", "3B 9F 00 80 1F C3 00 68 10 44 05 01 4E 4F 56 52 31 C8 E0 90 00 00", 3},
      {"b E", "3B 9F 00 80 1F C3 00 68 11 44 05 01 4E 4F 56 52 31 C8 60 90 00 00", 4},
      {"BADE", "3B 9F 00 80 1F C3 00 68 10 44 05 01 4E 4F 56 52 31 C8 60 60 00 00", 5},
      {"E row needs bits 60 of byte 18", "3B 9F 00 80 1F C3 00 68 10 44 05 01 4E 4F 56 52 31 C8 00 90 00 00", -1},
      {"21 bytes", "3B 9F 00 80 1F C3 00 68 10 44 05 01 46 49 53 45 31 C8 00 90 00", -1},
      {"23 bytes", "3B 9F 00 80 1F C3 00 68 10 44 05 01 46 49 53 45 31 C8 00 90 00 00 00", -1},
      {"other tag", "3B 9F 00 80 1F C3 00 68 10 44 05 01 46 49 53 45 32 C8 00 90 00 00", -1},
  };
  connect(SC_RF_PROTO_T0, false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // One connection serves the whole table; the ATR is replaced before each recognition.
    script().atr = hex(c.atr);
    SCCard* card = nullptr;
    long r = SCCard_SetCOS441::CreateClassIfRecognizedCard(m_reader, &card);
    if (c.type < 0) {
      EXPECT_EQ(r, SC_E_CARD_UNSUPPORTED);
      // A refused ATR must leave the caller's pointer null, so that there is nothing to release.
      EXPECT_EQ(card, nullptr);
      continue;
    }
    ASSERT_EQ(r, SC_OK);
    auto* s = dynamic_cast<SCCard_SetCOS441*>(card);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->CardType(), c.type);
    // The type number is also the index of the row in the driver's table.
    EXPECT_STREQ(s->GetCardName(), SCCard_SetCOS441::rows[c.type].name);
    // This card was made by the class itself and not attached through CreateCard, so the test has
    // to delete it.
    delete card;
  }
  EXPECT_TRUE(script().sent.empty()) << "recognition sends no APDU";
  EXPECT_THROW(SCCard_SetCOS441::CreateClassIfRecognizedCard(m_reader, nullptr), ZirizException);
}

// Builds drivers by type number without a reader, so the answers come from the row alone. The last
// bytes of the card version tell the variants apart, A2 for types 0, 2 and 5 and B1 for 1 and 4.
// The BAD types lack the lowest bit of word 2, and type 6, which has no row, gets the name
// "Unknown" and zero versions.
TEST(SetCOS441Identity, RowsAndCardInformation)
{
  struct Case {
    int type;
    const char* name;
    long cardVersion, chipVersion;
    std::uint32_t word2, word3;
  } cases[] = {
      {0, "SetCOS 4.4.1a", 0x040401A2, 0x01050000, 0x00012311, 0x00038051},
      {1, "SetCOS 4.4.1b", 0x040401B1, 0x01050000, 0x00012311, 0x00038055},
      {2, "SetCOS 4.4.1BAD", 0x040401A2, 0x01050000, 0x00012310, 0x00038051},
      {4, "SetCOS 4.4.1b E", 0x040401B1, 0x01050000, 0x00012311, 0x00038055},
      {5, "SetCOS 4.4.1BADE", 0x040401A2, 0x01050000, 0x00012310, 0x00038051},
      {6, "Unknown", 0, 0, 0x00012311, 0x00038051},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SCCard_SetCOS441 card(c.type);
    EXPECT_STREQ(card.GetCardName(), c.name);
    EXPECT_EQ(card.GetCardVersion(), c.cardVersion);
    EXPECT_EQ(card.GetChipVersion(), c.chipVersion);
    SCCardInfo_t info;
    ASSERT_EQ(card.GetCardInfo(&info), SC_OK);
    // Joins four capability bytes into a number, low byte first, so 04 08 00 00 would read as
    // 0x804. The highest byte is cast to unsigned before the shift by 24, because a value from 80
    // up would otherwise reach the sign bit of an int.
    auto word = [&](int i) {
      return static_cast<std::uint32_t>(info.capabilities[4 * i] | info.capabilities[4 * i + 1] << 8 |
                                        info.capabilities[4 * i + 2] << 16 |
                                        static_cast<std::uint32_t>(info.capabilities[4 * i + 3]) << 24);
    };
    EXPECT_EQ(toHex(info.capabilities, 4), "04 08 00 00");
    EXPECT_EQ(word(1), 0x8000u);
    EXPECT_EQ(word(2), c.word2);
    EXPECT_EQ(word(3), c.word3);
    EXPECT_EQ(word(4), 0x200u);
    EXPECT_EQ(word(7), 0x80u);
    EXPECT_EQ(info.cardType, 1);
    EXPECT_EQ(info.model, c.type);
    int model = -5;
    EXPECT_EQ(card.GetCardType(&model), 1);
    EXPECT_EQ(model, c.type);
  }
  SCCard_SetCOS441 card(0);
  EXPECT_EQ(card.UpgradeCardATR(), SC_E_ALREADY_INITIALIZED);
  unsigned short k = 0, ch = 0;
  EXPECT_EQ(card.GetAuthParams(&k, &ch), SC_OK);
  // This is the 16 bytes that InitializeAuthKey() demands of a key further down.
  EXPECT_EQ(k, 16);
  EXPECT_EQ(ch, 8);
}

// ---- a connected card -------------------------------------------------------------------

class SetCOS441 : public scripted::ReaderFixture {
protected:
  void SetUp() override
  {
    ReaderFixture::SetUp();
    script().atr = hex(kAtrB);
    // Commands that no scripted step takes go to the stateful simulator. A test can thus script
    // exact APDUs, rely on the simulated card, or do both in turn.
    script().fallback = [this](const Bytes& c) { return sim.handle(c); };
    // APDU logging is switched on for the whole fixture because expectNotLogged() searches that
    // log.
    connect(SC_RF_PROTO_T0, false, SCCard::LOG_APDU);
    SCReaderCardLink* link = nullptr;
    ASSERT_EQ(SCCard::CreateCard(m_reader, &link, false, false), SC_OK);
    card = dynamic_cast<SCCard_SetCOS441*>(link);
    ASSERT_NE(card, nullptr) << "the factory made the SetCOS 4.4.1 driver";
    startLog();
  }
  void TearDown() override
  {
    // Runs even when a fatal assertion ends a test early, so files handed out by temp() don't pile
    // up.
    for (const std::string& f : files)
      std::remove(f.c_str());
    ReaderFixture::TearDown();
  }
  std::string temp(const char* stem)
  {
    files.push_back(tempPath(stem));
    return files.back();
  }
  // The card log, in hex without separators, for searching secrets.
  std::string logText() const
  {
    // Joins the hex digits of the log lines in upper case, the form toHex() uses. Separators and
    // line ends disappear, so a secret is found even when the log breaks it across lines.
    std::string all;
    for (const std::string& l : logLines())
      for (char ch : l)
        if (std::isxdigit(static_cast<unsigned char>(ch)))
          all.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(ch))));
    return all;
  }
  void expectNotLogged(const Bytes& secret)
  {
    std::string h = toHex(secret);
    // toHex() puts spaces between bytes; the log text has none, so they are taken out before the
    // search.
    h.erase(std::remove(h.begin(), h.end(), ' '), h.end());
    EXPECT_EQ(logText().find(h), std::string::npos) << "secret " << h << " in the card log";
  }
  std::string publicPem(EVP_PKEY* key)
  {
    std::string path = temp("s441_pub");
    FILE* f = std::fopen(path.c_str(), "w");
    PEM_write_PUBKEY(f, key);
    std::fclose(f);
    return path;
  }

  // Keeps files, keys and PINs between commands, and starts afresh for each test with the fixture
  // object.
  setcos441sim::Card sim;
  SCCard_SetCOS441* card = nullptr;  // owned by the reader
  std::vector<std::string> files;
};

// 300 bytes don't fit one command, whose data is limited to 255. The upper 255 go first, at offset
// 10 + 45 = 0x37, then the lower 45 (2D) at 0A. Because the far end is written first, a file that
// is too small is noticed while its contents are still untouched.
TEST_F(SetCOS441, WritesHighestChunkFirst)
{
  Bytes data = hex("*300");
  expect({{"00 D6 00 37 FF " + toHex(Bytes(data.begin() + 45, data.end())), "90 00"},
          {"00 D6 00 0A 2D " + toHex(Bytes(data.begin(), data.begin() + 45)), "90 00"}});
  EXPECT_EQ(card->WriteBinaryFilePart(10, data.data(), 300), SC_OK);
  allUsed();

  // A file too small fails on the first (highest) chunk: nothing is written.
  expect({{"00 D6 00 37 FF " + toHex(Bytes(data.begin() + 45, data.end())), "67 00"}});
  EXPECT_EQ(card->WriteBinaryFilePart(10, data.data(), 300), SC_E_FILE_TOO_SMALL);
  allUsed();
}

TEST_F(SetCOS441, ChunksLeaveRoomForSecureMessaging)
{
  // With a secure messaging context the chunks shrink to 223 bytes for writing and 224 for
  // reading. The write of 300 bytes therefore splits into DF at 10 + 77 = 0x57 and 4D at 0A, the
  // read into E0 and 4C. The scripted commands are still plain, so the context alone changes the
  // sizes.
  ASSERT_TRUE(card->CreateSMContext(SCSmCtx::mode_default, SCSmCtx::impl_default));
  Bytes data = hex("*300");
  expect({{"00 D6 00 57 DF " + toHex(Bytes(data.begin() + 77, data.end())), "90 00"},
          {"00 D6 00 0A 4D " + toHex(Bytes(data.begin(), data.begin() + 77)), "90 00"}});
  EXPECT_EQ(card->WriteBinaryFilePart(10, data.data(), 300), SC_OK);
  allUsed();
  expect({{"00 B0 00 00 E0", "*224 90 00"}, {"00 B0 00 E0 4C", "*76 90 00"}});
  Bytes buf(300);
  EXPECT_EQ(card->ReadBinaryFilePart(0, buf.data(), 300), 300);
  allUsed();
  card->DestroySMContext();
}

// Le 00 asks for 256 bytes, so 300 from offset 10 become 256 at 000A and 44 (2C) at 010A. An
// answer shorter than requested ends the read and the count so far is returned. Status 6B 00 is an
// error on the first command, but after a full chunk it just marks the end of the file, hence 256.
TEST_F(SetCOS441, ReadsInChunksAndStopsAtTheEnd)
{
  struct Case {
    const char* what;
    unsigned short offset, size;
    std::vector<Step> steps;
    long result;
  } cases[] = {
      {"two chunks", 10, 300, {{"00 B0 00 0A 00", "*256 90 00"}, {"00 B0 01 0A 2C", "*44 90 00"}}, 300},
      {"across the end", 200, 200, {{"00 B0 00 C8 C8", "*100 90 00"}}, 100},
      {"6B00 first", 400, 10, {{"00 B0 01 90 0A", "6B 00"}}, SC_E_INVALID_FILE_OFFSET},
      {"6B00 later", 0, 300, {{"00 B0 00 00 00", "*256 90 00"}, {"00 B0 01 00 2C", "6B 00"}}, 256},
      {"other status", 0, 8, {{"00 B0 00 00 08", "69 82"}}, SC_E_ACCESS_DENIED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expect(c.steps);
    Bytes buf(c.size);
    EXPECT_EQ(card->ReadBinaryFilePart(c.offset, buf.data(), c.size), c.result);
    allUsed();
  }
  // A null buffer is refused when bytes are wanted, while a size of 0 gives 0.
  EXPECT_EQ(card->ReadBinaryFilePart(0, nullptr, 4), SC_E_BAD_USAGE);
  unsigned char b[4];
  EXPECT_EQ(card->ReadBinaryFilePart(0, b, 0), 0);
}

// In these commands the top bit of P1 marks a short file identifier, so plain offsets end at
// 0x7FFF. The end of the range counts too: 0x7FF8 + 9 and 0x7FFF + 2 both reach 0x8001 and are
// refused, although their start is valid.
TEST_F(SetCOS441, OffsetsBeyondTheShortFileBoundaryAreRefused)
{
  unsigned char b[16] = {};
  expect({});
  EXPECT_EQ(card->EraseBinaryFilePart(0x8000, 0), SC_E_BAD_PARAMS);
  EXPECT_EQ(card->ReadBinaryFilePart(0x7FF8, b, 9), SC_E_BAD_PARAMS);
  EXPECT_EQ(card->WriteBinaryFilePart(0x7FFF, b, 2), SC_E_BAD_PARAMS);
  EXPECT_TRUE(script().sent.empty());

  // A card that always answers in full is read no further than 0x8000.
  script().fallback = [](const Bytes& c) {
    // Follows the Le coding, where 00 means 256 bytes, so the driver never sees a short answer and
    // has to stop at the boundary by itself.
    Bytes a(c.back() == 0 ? 256 : c.back(), 0x5A);
    a.push_back(0x90);
    a.push_back(0x00);
    return a;
  };
  Bytes all(0x8000);
  EXPECT_EQ(card->ReadBinaryFile(all.data(), 0x8000), 0x8000);
  // 0x8000 / 256 is 128 commands, the last at 7F00. One more to look for the end of the file would
  // need offset 0x8000.
  EXPECT_EQ(script().sent.size(), 0x8000u / 256);
  EXPECT_EQ(toHex(script().sent.back()), "00 B0 7F 00 00");
}

TEST_F(SetCOS441, WholeFileAndErase)
{
  // Selects the simulated file directly; its 300 bytes are the pattern compared below.
  sim.current = 0x5015;
  Bytes buf(300);
  EXPECT_EQ(card->ReadBinaryFile(buf.data(), 300), 300);
  EXPECT_EQ(toHex(buf), toHex(hex("*300")));
  Bytes small(100);
  // A buffer smaller than the file gives an error, yet it has been filled with the first 100
  // bytes, as the next line checks.
  EXPECT_EQ(card->ReadBinaryFile(small.data(), 100), SC_E_INSUFFICIENT_BUFFER);
  EXPECT_EQ(toHex(small), toHex(hex("*100")));

  expect({{"00 0E 00 20", "90 00"}});
  // Size 0 means from the offset to the end of the file and uses ERASE BINARY. A given size is
  // done by writing zeros instead: three of them at offset 5.
  EXPECT_EQ(card->EraseBinaryFilePart(0x20, 0), SC_OK);
  allUsed();
  expect({{"00 D6 00 05 03 00 00 00", "90 00"}});
  EXPECT_EQ(card->EraseBinaryFilePart(5, 3), SC_OK);
  allUsed();
}

TEST_F(SetCOS441, ResizeDeletesAndCreatesAgain)
{
  // Header of the old file: tag 81 gives the size 0x40 and tag 83 the identifier 5015.
  const char* const fci = "62 08 81 02 00 40 83 02 50 15 90 00";
  // Too big for the free space: nothing is deleted.
  expect({{"00 A4 09 00 00", "62 04 81 02 00 00 90 00"}, {"00 A4 02 00 02 50 15", fci}});
  // With no free space, even the 0x40 bytes that deleting the old file would give back don't reach
  // 0x1000. The refusal has to come before DELETE FILE, or the contents would be lost for nothing.
  EXPECT_EQ(card->ResizeBinaryFile(0x5015, 0x1000, nullptr), SC_E_NO_SPACE_ON_CARD);
  allUsed();
  EXPECT_EQ(card->ResizeBinaryFile(0x5015, 0x8001, nullptr), SC_E_NO_SPACE_ON_CARD);

  // A deactivated file cannot be deleted.
  card->UpdateFreeCardSpace();
  expect({{"00 A4 09 00 00", "62 04 81 02 10 00 90 00"}, {"00 A4 02 00 02 50 15", fci}, {"00 E4 00 00", "64 00"}});
  EXPECT_EQ(card->ResizeBinaryFile(0x5015, 0x100, nullptr), SC_E_FILE_DEACTIVATED);
  allUsed();

  // Deleted, then created again with the new size in the old header.
  expect({{"00 A4 09 00 00", "62 04 81 02 10 00 90 00"}, {"00 A4 02 00 02 50 15", fci}, {"00 E4 00 00", "90 00"}});
  Bytes create;
  // Keeps the CREATE FILE command for inspection and refuses it with 6A 84. The bytes can't be
  // scripted as simply as the others, because the driver composes them from the old header.
  script().fallback = [&create](const Bytes& c) {
    create = c;
    return hex("6A 84");
  };
  // By now the old file has been deleted, so the error of the failed creation must reach the
  // caller.
  EXPECT_EQ(card->ResizeBinaryFile(0x5015, 0x100, nullptr), sc_detail::code(0xE000000000000027ULL));
  allUsed();
  // Guards the iterator arithmetic below if no CREATE FILE was sent.
  ASSERT_GT(create.size(), 5u);
  EXPECT_EQ(toHex(Bytes(create.begin(), create.begin() + 4)), "00 E0 00 00");
  // The size field holds the new 0x100, while the next line checks that the identifier is still
  // the old one.
  EXPECT_NE(toHex(create).find("81 02 01 00"), std::string::npos) << toHex(create);
  EXPECT_NE(toHex(create).find("83 02 50 15"), std::string::npos) << toHex(create);
}

TEST_F(SetCOS441, SelectionsAnsweredWithoutAHeader)
{
  // A card that confirms a selection but sends no FCI gets an error, not an assertion.
  expect({{"00 A4 09 00 00", "90 00"}, {"00 A4 02 00 02 50 15", "90 00"}});
  EXPECT_EQ(card->ResizeBinaryFile(0x5015, 100, nullptr), SC_E_UNSUPPORTED_FEATURE);
  allUsed();
  // An absolute path starts with 3F00. The root is left out of the command, so just 50 15 is sent
  // in the selection by path.
  const unsigned short path[] = {0x3F00, 0x5015};
  SCAccessInfo kinds[1];
  kinds[0].operation = SC_AK_READ;
  expect({{"00 A4 08 00 02 50 15", "90 00"}});
  // No headers are passed in, so the driver has to select the file to learn its rules. A bare 90
  // 00 leaves it without any.
  EXPECT_EQ(card->AnalyseAccessConditions(path, 2, kinds, 1, nullptr, 0, false, nullptr), SC_E_UNSUPPORTED_FEATURE);
  allUsed();
  const unsigned short relative[] = {0x5000, 0x5015};
  // A path that doesn't start at 3F00 is refused as bad usage.
  EXPECT_EQ(card->AnalyseAccessConditions(relative, 2, kinds, 1, nullptr, 0, false, nullptr), SC_E_BAD_USAGE);
}

// Deleting a file needs the file's own delete right and the directory's right to delete a child.
// The test works out both parts and their intersection with the header classes, then expects the
// driver to reach the same list when it is given the headers.
TEST_F(SetCOS441, DeletingAFileNeedsTheDirectoryToo)
{
  SCSecurityObjectInfo refs(0x01, 0x02, SC_REF_NONE);
  refs.extAuthKeyRef = 0x03;
  SCFileHeader_SetCOS441* file = SCFileHeader_SetCOS441::CreateNew(false);
  SCFileHeader_SetCOS441* dir = SCFileHeader_SetCOS441::CreateNew(false);
  ASSERT_TRUE(file->SetType(SC_FT_TRANSPARENT) && file->SetFid(0x5015) && file->SetSize(10));
  ASSERT_TRUE(dir->SetType(SC_FT_DF) && dir->SetFid(0x5000));
  ASSERT_EQ(file->SetAccessConditionsForBinaryFile(0xF, refs), SC_OK);
  ASSERT_TRUE(file->SetLifeStatus(SC_FLS_CREATION));  // its own rules allow everything
  ASSERT_EQ(dir->SetAccessConditionsForDir(kDirTemplate, refs), SC_OK);
  SCAccessInfo own, dirDelete;
  own.operation = SC_AK_DELETE;
  dirDelete.operation = SC_AK_DELETE_CHILD;
  ASSERT_EQ(file->AnalyseAccessConditions(own, &refs), SC_OK);
  ASSERT_EQ(dir->AnalyseAccessConditions(dirDelete, &refs), SC_OK);
  SCAccessInfo both;
  // This is the expected value: both conditions have to be met, not just one of them.
  ASSERT_TRUE(both.Intersection2(dirDelete, own));
  // Only the first count entries of the array are meaningful, so the comparison is limited to
  // them.
  auto list = [](const SCAccessInfo& a) { return std::vector<std::uint16_t>(a.conditions, a.conditions + a.count); };
  ASSERT_NE(list(both), list(own)) << "the fixture must tell the directory's part apart";

  const unsigned short path[] = {0x3F00, 0x5000, 0x5015};
  // The order goes upwards from the file to its directory. The swapped array below no longer fits
  // the path and is refused as mismatched.
  SCFileHeader* headers[2] = {file, dir};
  SCAccessInfo asked[1];
  asked[0].operation = SC_AK_DELETE;
  expect({});
  ASSERT_EQ(card->AnalyseAccessConditions(path, 3, asked, 1, headers, 2, true, &refs), SC_OK);
  EXPECT_EQ(list(asked[0]), list(both));
  SCFileHeader* swapped[2] = {dir, file};
  EXPECT_EQ(card->AnalyseAccessConditions(path, 3, asked, 1, swapped, 2, true, &refs), SC_E_MISMATCHED_HEADER);
  // With headers supplied the whole analysis runs without the card.
  EXPECT_TRUE(script().sent.empty());
  // The driver doesn't take over headers it is handed, so the test releases what CreateNew() made.
  SCFileHeader::Destroy(file);
  SCFileHeader::Destroy(dir);
}

TEST_F(SetCOS441, ListAndSelectByName)
{
  unsigned short ids[3] = {};
  // Le is two bytes for each of the three entries. With no array it becomes 00, and 6A 82 counts
  // as an empty list.
  expect({{"80 AA 00 00 06", "50 15 4B 01 2F 00 90 00"}});
  EXPECT_EQ(card->ListFiles(ids, 3), 3);
  EXPECT_EQ(ids[1], 0x4B01);
  expect({{"80 AA 00 00 00", "6A 82"}});
  EXPECT_EQ(card->ListFiles(nullptr, 0), 0);
  allUsed();

  const unsigned char aid[] = {0xA0, 0x00, 0x00, 0x00, 0x63};
  expect({{"00 A4 04 0D 05 A0 00 00 00 63", "90 00"}});
  // P2 combines the caller's 01 with 0C, which asks for no header, because the last argument is
  // null. With a header pointer, as in the next call, P2 is the bare 02.
  EXPECT_EQ(card->ChangeDirByName(aid, 5, 0x01, nullptr), SC_OK);
  expect({{"00 A4 04 02 05 A0 00 00 00 63", "6A 82"}});
  SCFileHeader* h = nullptr;
  EXPECT_EQ(card->ChangeDirByName(aid, 5, 0x02, &h), SC_E_FILE_NOT_FOUND);
  // A failed selection leaves the header pointer null, so nothing has to be destroyed.
  EXPECT_EQ(h, nullptr);
  allUsed();
}

// Checks which commands prepare a key before use. A path selects the directory and names the key
// file under tag 81, a key reference goes under tag 84, and with neither the current environment
// is used unchanged. Template B6 belongs to signing and B8 to deciphering. The table calls go
// through the SCCard base class.
TEST_F(SetCOS441, SecurityEnvironmentData)
{
  const unsigned short path[] = {0x3F00, 0x5000, 0x4B01};
  const Bytes hash = hex("*32");
  struct Case {
    const char* what;
    std::function<long(SCCard&)> call;
    std::vector<Step> steps;
    long result;
  } cases[] = {
      {"sign by path, SHA-256 DigestInfo built here",
       [&](SCCard& c) {
         // The driver puts the 19-byte SHA-256 prefix before the hash, so 19 + 32 = 51 bytes (33)
         // are sent.
         unsigned char out[128];
         unsigned short n = sizeof out;
         return c.RsaSign(path, 3, 0, SC_RSA_SIGN_PKCS1_HASH, SC_HASH_ALGO_SHA256, 0, hash.data(), 32, out, &n);
       },
       {{"00 A4 08 0C 02 50 00", "90 00"},
        {"00 22 41 B6 07 80 01 02 81 02 4B 01", "90 00"},
        {"00 2A 9E 9A 33 30 31 30 0D 06 09 60 86 48 01 65 03 04 02 01 05 00 04 20 " + toHex(hash), "*128 90 00"}},
       SC_OK},
      {"sign SHA-1 by key reference: the card builds the DigestInfo",
       [&](SCCard& c) {
         // For SHA-1 the algorithm byte is 12 instead of 02 and just the 20 bytes of the hash (14)
         // are sent.
         unsigned char out[128];
         unsigned short n = sizeof out;
         return c.RsaSign(nullptr, 0, 0x03, SC_RSA_SIGN_PKCS1_HASH, SC_HASH_ALGO_SHA1, 0, hash.data(), 20, out, &n);
       },
       {{"00 22 41 B6 06 80 01 12 84 01 03", "90 00"}, {"00 2A 9E 9A 14 " + toHex(Bytes(hash.begin(), hash.begin() + 20)), "*128 90 00"}},
       SC_OK},
      {"decipher by key reference, raw",
       [&](SCCard& c) {
         // The command data begins with an extra 00 before the cryptogram, so four bytes are sent
         // with Lc 05.
         unsigned char out[128];
         unsigned short n = sizeof out;
         return c.RsaDecrypt(nullptr, 0, 0x02, static_cast<SCRsaDecryptType>(1), hash.data(), 4, out, &n);
       },
       {{"00 22 41 B8 06 80 01 00 84 01 02", "90 00"}, {"00 2A 80 86 05 00 00 01 02 03", "*4 90 00"}},
       SC_OK},
      {"decipher under the current environment",
       [&](SCCard& c) {
         unsigned char out[128];
         unsigned short n = sizeof out;
         return c.RsaDecrypt(nullptr, 0, 0, SC_RSA_DECRYPT_PKCS1, hash.data(), 2, out, &n);
       },
       {{"00 2A 80 86 03 00 00 01", "6A 80"}},
       SC_E_CRYPT_ERROR},
      {"sign with a wrong length",
       [&](SCCard& c) {
         // The path holds nothing but the key file, so no directory is selected first.
         unsigned char out[128];
         unsigned short n = sizeof out;
         return c.RsaSign(path + 2, 1, 0, SC_RSA_SIGN_PKCS1, SC_HASH_ALGO_NONE, 0, hash.data(), 3, out, &n);
       },
       {{"00 22 41 B6 07 80 01 02 81 02 4B 01", "90 00"}, {"00 2A 9E 9A 03 00 01 02", "67 00"}},
       SC_E_INVALID_DATA_LENGTH},
      {"not a key file",
       [&](SCCard& c) {
         // A null output with length 0 does no harm in this case: the card refuses the command, so
         // there is no signature to store.
         unsigned short n = 0;
         return c.RsaSign(nullptr, 0, 0, SC_RSA_SIGN_PKCS1, SC_HASH_ALGO_NONE, 0, hash.data(), 3, nullptr, &n);
       },
       {{"00 2A 9E 9A 03 00 01 02", "69 81"}},
       SC_E_INVALID_FILE_TYPE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expect(c.steps);
    EXPECT_EQ(c.call(*card), c.result);
    allUsed();
  }
  // Refusals before any APDU.
  expect({});
  unsigned char out[200];
  unsigned short n = sizeof out;
  // One byte more than the 128 of a 1024-bit key.
  Bytes big(129);
  EXPECT_EQ(card->RsaDecrypt(nullptr, 0, 1, SC_RSA_DECRYPT_PKCS1, big.data(), 129, out, &n),
            SC_E_UNSUPPORTED_KEY_LENGTH);
  EXPECT_EQ(card->RsaDecrypt(nullptr, 0, 1, static_cast<SCRsaDecryptType>(3), big.data(), 16, out, &n),
            SC_E_UNSUPPORTED_RSA_ALGO);
  EXPECT_EQ(card->RsaSign(nullptr, 0, 1, static_cast<SCRsaSignType>(3), SC_HASH_ALGO_NONE, 0, big.data(), 16, out,
                          &n),
            SC_E_UNSUPPORTED_RSA_ALGO);
  EXPECT_EQ(card->RsaSign(nullptr, 0, 1, SC_RSA_SIGN_PKCS1_HASH, static_cast<SCHashAlgo>(77), 0, big.data(), 16,
                          out, &n),
            SC_E_UNSUPPORTED_HASH_ALGO);
  // A key reference was given in each call, yet no environment command went out: the arguments are
  // checked before the card is touched.
  EXPECT_TRUE(script().sent.empty());
}

// The six-byte answer holds a state byte, then the modulus and exponent lengths in bits from the
// third byte on. 04 00 is 1024 bits or 128 bytes, and 00 11 is 17 bits, rounded up to 3 bytes.
// State 00 means no key data, 9A an imported key and 92 a generated one.
TEST_F(SetCOS441, PublicKeyInformation)
{
  unsigned short modLen = 0, expLen = 0;
  SCRsaKeyOrigin origin = SC_RSA_KEY_ORIGIN_GENERATED;
  expect({{"00 CA 01 00 06", "00 00 04 00 00 00 90 00"}});
  EXPECT_EQ(card->RsaGetPublicKey(&modLen, &expLen, nullptr, nullptr, &origin, 0), SC_E_KEY_CONTAINS_NO_DATA);
  // The modulus length is reported although the key is still empty, so a caller can learn the size
  // of the key file.
  EXPECT_EQ(modLen, 128);
  EXPECT_EQ(expLen, 0);
  EXPECT_EQ(origin, SC_RSA_KEY_ORIGIN_UNKNOWN);

  unsigned char e[4], m[128];
  modLen = sizeof m;
  // One byte too few. The call fails but replaces the length by the 3 bytes needed, and the origin
  // is filled in as well.
  expLen = 2;
  expect({{"00 CA 01 00 06", "9A 00 04 00 00 11 90 00"}});
  EXPECT_EQ(card->RsaGetPublicKey(&modLen, &expLen, m, e, &origin, 0), SC_E_INSUFFICIENT_BUFFER);
  EXPECT_EQ(expLen, 3);
  EXPECT_EQ(modLen, 128);
  EXPECT_EQ(origin, SC_RSA_KEY_ORIGIN_IMPORTED);

  expLen = 4;
  expect({{"00 CA 01 00 06", "92 00 04 00 00 11 90 00"},
          {"00 CA 01 02 05", "82 03 01 00 01 90 00"},
          {"00 CA 01 01 82", "81 80 *128 90 00"}});
  // The exponent is read first, with Le 05 for tag, length and three bytes, then the modulus with
  // 82 for 2 + 128. The tags and lengths don't reach the caller's buffers.
  EXPECT_EQ(card->RsaGetPublicKey(&modLen, &expLen, m, e, &origin, 0), SC_OK);
  EXPECT_EQ(toHex(e, 3), "01 00 01");
  EXPECT_EQ(toHex(m, 128), toHex(hex("*128")));
  EXPECT_EQ(origin, SC_RSA_KEY_ORIGIN_GENERATED);
  expect({{"00 CA 01 00 06", "6A 88"}});
  EXPECT_EQ(card->RsaGetPublicKey(&modLen, &expLen, nullptr, nullptr, nullptr, 0), SC_E_INVALID_FILE_TYPE);
  allUsed();
}

// PINs are sent here in their own length, without padding: "12345" has Lc 05. The same status can
// mean different things: 67 00 is a failed verification on VERIFY but a new PIN that is too short
// on CHANGE. ChangePin() verifies the old PIN first and sends the change only after success, so a
// wrong old PIN gives a single command.
TEST_F(SetCOS441, PinStatusTranslations)
{
  struct Case {
    const char* what;
    std::function<long(SCCard&)> call;
    std::vector<Step> steps;
    long result;
  } cases[] = {
      {"verify", [](SCCard& c) { return c.VerifyPin(1, "12345", -1); }, {{"00 20 00 01 05 31 32 33 34 35", "90 00"}}, SC_OK},
      {"verify 6700", [](SCCard& c) { return c.VerifyPin(1, "12345", -1); }, {{"00 20 00 01 05 31 32 33 34 35", "67 00"}}, SC_E_VERIFY_FAILED},
      {"verify 6A80", [](SCCard& c) { return c.VerifyPin(1, "12345", -1); }, {{"00 20 00 01 05 31 32 33 34 35", "6A 80"}}, SC_E_VERIFY_FAILED},
      {"verify 6A88", [](SCCard& c) { return c.VerifyPin(1, "12345", -1); }, {{"00 20 00 01 05 31 32 33 34 35", "6A 88"}}, SC_E_PIN_NOT_INITIALIZED},
      {"verify 63C2", [](SCCard& c) { return c.VerifyPin(1, "12345", -1); }, {{"00 20 00 01 05 31 32 33 34 35", "63 C2"}}, SC_E_VERIFY_FAILED},
      {"change with a wrong old PIN sends no change",
       [](SCCard& c) { return c.ChangePin(1, "1111", "2222", -1, -1); }, {{"00 20 00 01 04 31 31 31 31", "63 C1"}}, SC_E_VERIFY_FAILED},
      {"change too short",
       [](SCCard& c) { return c.ChangePin(1, "1111", "22", -1, -1); },
       {{"00 20 00 01 04 31 31 31 31", "90 00"}, {"00 24 00 01 06 31 31 31 31 32 32", "67 00"}}, SC_E_PIN_TOO_SHORT},
      {"change on a missing PIN",
       [](SCCard& c) { return c.ChangePin(1, "1111", "2222", -1, -1); },
       {{"00 20 00 01 04 31 31 31 31", "90 00"}, {"00 24 00 01 08 31 31 31 31 32 32 32 32", "6A 88"}}, SC_E_PIN_NOT_INITIALIZED},
      {"unblock with a short new PIN sends nothing", [](SCCard& c) { return c.UnblockPin(1, "87654321", "123", -1, -1); }, {}, SC_E_PIN_TOO_SHORT},
      {"unblock of a PIN that is not blocked",
       [](SCCard& c) { return c.UnblockPin(1, "8765", "1234", -1, -1); }, {{"00 2C 00 01 08 38 37 36 35 31 32 33 34", "69 85"}}, SC_E_PIN_NOT_BLOCKED},
      {"unblock with a wrong PUK",
       [](SCCard& c) { return c.UnblockPin(1, "8765", "1234", -1, -1); }, {{"00 2C 00 01 08 38 37 36 35 31 32 33 34", "6A 80"}}, SC_E_VERIFY_FAILED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expect(c.steps);
    EXPECT_EQ(c.call(*card), c.result);
    allUsed();
  }
  expectNotLogged(hex("31 32 33 34 35"));
  // These four digits begin both PUKs used in the table, so one search covers them.
  expectNotLogged(hex("38 37 36 35"));
}

TEST_F(SetCOS441, CardIdentificationAndSerial)
{
  unsigned char buf[128];
  expect({{"00 CA 01 81 10", "*16:00 90 00"}});
  // Sixteen zero bytes count as data never written, not as an identification.
  EXPECT_EQ(card->ReadCardIdData(buf, sizeof buf), SC_E_NO_REFERENCED_DATA);
  // A null buffer asks for the size needed.
  EXPECT_EQ(card->ReadCardIdData(nullptr, 0), 16);
  EXPECT_EQ(card->ReadCardIdData(buf, 15), SC_E_INSUFFICIENT_BUFFER);

  struct Case {
    const char* what;
    const char* id;
    const char* serial;
  } cases[] = {
      {"issuer data first: tag 12 from the second byte on", "52 11 22 C4 01 02 03 04 00 00 00 00 00 00 00 00", "01 02 03 04"},
      {"pre-issuing data", "63 AA BB CC 53 01 02 03 00 00 00 00 00 00 00 00", "AA BB CC"},
      {"issuer data, not first", "42 0A 0B 52 0C 0D 00 00 00 00 00 00 00 00 00 00", "0C 0D"},
      {"no object: the whole data", "01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10", "01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expect({{"00 CA 01 81 10", std::string(c.id) + " 90 00"}});
    long n = card->GetCardSerialNumber(buf, sizeof buf);
    // Must be positive before the cast to size_t below.
    ASSERT_GT(n, 0);
    // The data is a row of compact objects whose first byte holds the tag in the high and the
    // length in the low half. In 63 AA BB CC the tag is 6 and the length 3, so the serial number
    // is AA BB CC.
    EXPECT_EQ(toHex(buf, static_cast<size_t>(n)), c.serial);
    allUsed();
  }
  expect({{"00 DA 01 11 10 41 42 43 00 00 00 00 00 00 00 00 00 00 00 00 00", "69 85"}});
  // Three characters are filled up with zeros to the fixed 16 bytes. Status 69 85 means that the
  // data was written before.
  EXPECT_EQ(card->WriteCardIdData(reinterpret_cast<const unsigned char*>("ABC"), 3), SC_E_ALREADY_INITIALIZED);
  allUsed();
  EXPECT_EQ(card->WriteCardIdData(buf, 17), SC_E_TOO_MUCH_DATA);
  EXPECT_THROW(card->WriteCardIdData(nullptr, 0), ZirizException);
}

// The decision needs just the four header bytes. PIN and key records (P2 01, 02 and 09) and VERIFY
// count as sensitive, while the card identification, P2 11, and reading a file don't.
TEST_F(SetCOS441, SensitiveCommands)
{
  struct Case {
    const char* header;
    bool sensitive;
  } cases[] = {
      {"00 DA 01 01", true}, {"00 DA 01 02", true}, {"00 DA 01 09", true}, {"00 DA 01 0A", true},
      {"00 DA 01 11", false}, {"00 46 00 00", true}, {"00 20 00 01", true}, {"00 B0 00 00", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    EXPECT_EQ(card->IsCommandSensitive(hex(c.header).data(), 4), c.sensitive);
  }
}

// ---- personalisation ---------------------------------------------------------------------

TEST_F(SetCOS441, PinRecords)
{
  // A record has 24 bytes (18): the PIN reference, eight bytes of PIN, eight of PUK, then seven of
  // limits and flags. Without a PUK its field is filled with 20. The PIN is cut to eight
  // characters, as "123456789ABC" shows.
  struct Case {
    const char* what;
    std::function<void(SCCard::PinInitParams&)> setup;
    const char* pin;
    long result;
    const char* record;  // null: nothing sent
  } cases[] = {
      {"defaults, no PUK", [](SCCard::PinInitParams&) {}, "1234", SC_OK,
       "01 31 32 33 34 00 00 00 00 20 20 20 20 20 20 20 20 03 03 00 00 00 00 00"},
      {"twelve characters keep eight", [](SCCard::PinInitParams& p) { p.pinTryLimit = 5; }, "123456789ABC", SC_OK,
       "01 31 32 33 34 35 36 37 38 20 20 20 20 20 20 20 20 05 05 00 00 00 00 00"},
      {"padded to six with FF, a PUK, unblock limit",
       [](SCCard::PinInitParams& p) {
         // The padding byte reaches just to the maximum length and zeros fill the rest of the
         // field: 31 32 33 34 FF FF 00 00 for a maximum of six.
         p.pinPadding = 0xFF;
         p.pinMaxLength = 6;
         p.pinFlags = 0x08 | 0x10;
         p.pukValue = "87654321";
         p.pukValueLength = -1;
         p.pukTryLimit = -2;
         // Together with a PUK try limit of -2 this gives the byte 4F, while the default limits
         // give F3 in the record further down.
         p.pukUsageLimit = 4;
         p.pinUsageLimit = -2;
       },
       "1234", SC_OK, "01 31 32 33 34 FF FF 00 00 38 37 36 35 34 33 32 31 03 03 4F 01 80 00 00"},
      {"no PIN value", [](SCCard::PinInitParams& p) { p.pinFlags = 0x20; }, nullptr, SC_OK,
       "01 20 20 20 20 00 00 00 00 20 20 20 20 20 20 20 20 00 00 00 00 00 00 00"},
      {"three characters", [](SCCard::PinInitParams&) {}, "123", SC_E_PIN_TOO_SHORT, nullptr},
      {"short PUK",
       [](SCCard::PinInitParams& p) {
         p.pukValue = "876";
         p.pukValueLength = -1;
       },
       "1234", SC_E_PUK_TOO_SHORT, nullptr},
      {"minimum above the card's maximum", [](SCCard::PinInitParams& p) { p.pinMinLength = 9; }, "1234",
       SC_E_BAD_PARAMS, nullptr},
      {"compute only", [](SCCard::PinInitParams& p) { p.pinFlags = 0x8000000; }, "1234", SC_OK, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new structure for each case, because InitializePin() writes effective values back into it.
    SCCard::PinInitParams p;
    c.setup(p);
    if (c.record != nullptr)
      expect({{std::string("00 DA 01 01 18 ") + c.record, "90 00"}});
    else
      expect({});
    EXPECT_EQ(card->InitializePin(0x01, p, c.pin, -1, nullptr), c.result);
    allUsed();
    if (c.record == nullptr) {
      // Needed for the case with flag 0x8000000, which returns success: the result alone wouldn't
      // show whether a command was sent.
      EXPECT_TRUE(script().sent.empty());
    }
  }
  // Written back: effective limits, the PUK reference and the flags.
  SCCard::PinInitParams p;
  p.pukValue = "87654321";
  p.pukValueLength = -1;
  // Creation with P2 01 is answered by 69 85, as the PIN exists already. The driver then sends the
  // same record with P2 09 to overwrite it.
  expect({{"00 DA 01 01 18 02 31 32 33 34 35 00 00 00 38 37 36 35 34 33 32 31 03 03 F3 00 00 00 00", "69 85"},
          {"00 DA 01 09 18 02 31 32 33 34 35 00 00 00 38 37 36 35 34 33 32 31 03 03 F3 00 00 00 00", "90 00"}});
  EXPECT_EQ(card->InitializePin(0x02, p, "12345", -1, nullptr), SC_OK);
  allUsed();
  EXPECT_EQ(p.pinTryLimit, 3);
  EXPECT_EQ(p.pinMinLength, 4);
  EXPECT_EQ(p.pinMaxLength, 8);
  EXPECT_EQ(p.pinReserved1, 5);
  EXPECT_EQ(p.pukReference, 2);
  // The -1 passed in has been replaced by the real length of the PUK.
  EXPECT_EQ(p.pukValueLength, 8);
  EXPECT_EQ(p.pukFlags & 0x103, 0x103);
  EXPECT_EQ(p.pinFlags & 0x3003, 0x3000);
  // An existing PIN with "create only".
  SCCard::PinInitParams once;
  // With this flag the driver must not fall back to overwriting, so 69 85 is final and becomes an
  // error.
  once.pinFlags = 0x10000;
  expect({{"00 DA 01 01 18 01 31 32 33 34 00 00 00 00 20 20 20 20 20 20 20 20 03 03 00 00 00 00 00", "69 85"}});
  EXPECT_EQ(card->InitializePin(0x01, once, "1234", -1, nullptr), SC_E_PIN_ALREADY_INITIALIZED);
  allUsed();
  expectNotLogged(hex("31 32 33 34"));
  expectNotLogged(hex("38 37 36 35 34 33 32 31"));
}

TEST_F(SetCOS441, InitializeCardAndAuthKey)
{
  const Bytes key = hex("*16@200");
  // The first reference is the user PIN, the second the SO PIN; the external authentication key is
  // set separately.
  SCSecurityObjectInfo info(0x01, 0x02, SC_REF_NONE);
  info.extAuthKeyRef = 0x03;
  // A key of a length other than 16 is refused, not skipped.
  expect({});
  EXPECT_EQ(card->InitializeCard(0x80000020, info, SC_FLS_ACTIVATED, nullptr, -1, key.data(), 15, "87654321",
                                 nullptr, "1234", nullptr, nullptr, 0),
            SC_E_INVALID_KEY_LENGTH);
  EXPECT_TRUE(script().sent.empty());

  // Already initialised: the root answers, no CREATE FILE.
  expect({{"00 A4 00 0C 02 3F 00", "90 00"}});
  // The driver probes for the root before creating anything. If 3F00 can be selected, the card is
  // left as it is.
  EXPECT_EQ(card->InitializeCard(0x80000020, info, SC_FLS_ACTIVATED, nullptr, -1, key.data(), 16, "87654321",
                                 nullptr, "1234", nullptr, nullptr, 0),
            SC_E_ALREADY_INITIALIZED);
  allUsed();

  // A blank card: MF "KARVEN" of capacity 10, its ISF, the key, SO PIN, user PIN.
  sim.mfCreated = false;
  expect({});
  EXPECT_EQ(card->InitializeCard(0x80000020, info, SC_FLS_ACTIVATED, nullptr, -1, key.data(), 16, "87654321",
                                 nullptr, "1234", nullptr, nullptr, 0),
            SC_OK);
  ASSERT_EQ(sim.created.size(), 2u);
  const std::string mf = toHex(sim.created[0]);
  // Tag 84 carries the name in ASCII: 4B 41 52 56 45 4E is "KARVEN".
  EXPECT_NE(mf.find("84 06 4B 41 52 56 45 4E"), std::string::npos) << mf;
  EXPECT_NE(mf.find("83 02 3F 00"), std::string::npos) << mf;
  EXPECT_NE(toHex(sim.created[1]).find("82 05 0A 41 00 1C 02"), std::string::npos) << toHex(sim.created[1]);
  // The key is stored under the reference given in info.extAuthKeyRef, and the two PINs under 2
  // and 1 from the same structure.
  ASSERT_EQ(sim.authKeys.count(3), 1u);
  EXPECT_EQ(toHex(sim.authKeys[3]), toHex(key));
  ASSERT_EQ(sim.pins.count(2), 1u);
  EXPECT_EQ(sim.pins[2].tries, 10);
  EXPECT_EQ(sim.pins.count(1), 1u);
  expectNotLogged(key);

  // Reference, 16 key bytes and seven more make the 24 bytes (18) of the record.
  expect({{"00 DA 01 02 18 03 " + toHex(key) + " 30 00 00 00 00 00 00", "69 85"}});
  EXPECT_EQ(card->InitializeAuthKey(3, key.data(), 16, 1), SC_E_KEY_ALREADY_INITIALIZED);
  allUsed();
  EXPECT_EQ(card->InitializeAuthKey(3, key.data(), 8, 0), SC_E_INVALID_KEY_LENGTH);
}

TEST_F(SetCOS441, DirectoriesAndFiles)
{
  SCSecurityObjectInfo info(0x01, 0x02, SC_REF_NONE);
  SCFileHeader* h = nullptr;
  // An unknown template is refused when the header is composed.
  expect({});
  EXPECT_EQ(card->CreateDir(4, 0x5000, nullptr, 0, SC_FLS_ACTIVATED, 0x80000025, info, &h), SC_E_UNKNOWN_AC_TEMPLATE);
  EXPECT_TRUE(script().sent.empty());

  // A capacity of 0 is replaced by a default, which appears as size 0x100 in the directory header.
  // The returned header belongs to the caller; passing null, as the next call does, means it isn't
  // wanted.
  EXPECT_EQ(card->CreateDir(0, 0x5000, nullptr, 0, SC_FLS_ACTIVATED, 0x80000020, info, &h), SC_OK);
  SCFileHeader::Destroy(h);
  ASSERT_EQ(sim.created.size(), 2u);
  EXPECT_NE(toHex(sim.created[0]).find("81 02 01 00"), std::string::npos) << toHex(sim.created[0]);
  EXPECT_EQ(card->CreateDir(10, 0x5001, nullptr, 0, SC_FLS_ACTIVATED, 0x80000020, info, nullptr), SC_OK);
  // Each CreateDir() sends two CREATE FILE commands, so the header of the second directory is at
  // index 2.
  ASSERT_EQ(sim.created.size(), 4u);
  EXPECT_NE(toHex(sim.created[2]).find("81 02 00 16"), std::string::npos) << toHex(sim.created[2]);

  // A transparent file beyond the free space; free space is the directory's size.
  expect({{"00 A4 09 00 00", "62 04 81 02 00 40 90 00"}});
  // 0x41 is one byte more than the 0x40 the card reports, so the file is refused without a CREATE
  // FILE.
  EXPECT_EQ(card->CreateBinaryFile(0x41, 0x5016, SC_FLS_ACTIVATED, 0, info, nullptr), SC_E_NO_SPACE_ON_CARD);
  allUsed();
  EXPECT_EQ(card->GetCardFreeSpace(), 0x40);

  // RSA key file sizes and limits.
  EXPECT_EQ(card->CreateRsaKeyFile(1032, 17, 0x4B02, SC_FLS_ACTIVATED, 0, info, 0xFF, 0, nullptr),
            SC_E_UNSUPPORTED_KEY_LENGTH);
  EXPECT_EQ(card->CreateRsaKeyFile(1024, 17, 0x4B02, SC_FLS_ACTIVATED, 0, info, 32, 0, nullptr), SC_E_BAD_PARAMS);
  EXPECT_EQ(card->CreateKeyFile(112, 1024, 17, 0x4B02, SC_FLS_ACTIVATED, 0, 0, info, 0xFF, nullptr),
            SC_E_INVALID_FILE_TYPE);

  // A rule naming the user PIN while the application has none raises
  // before anything is created; the header being composed is released
  // (the leak checker of the test run sees it otherwise).
  const SCSecurityObjectInfo noUser(SC_REF_NONE, 0x02, SC_REF_NONE);
  EXPECT_THROW(card->CreateBinaryFile(0x10, 0x5016, SC_FLS_ACTIVATED, 0x10, noUser, &h), ZirizException);
  EXPECT_THROW(card->CreateRsaKeyFile(1024, 17, 0x4B02, SC_FLS_ACTIVATED, 0x40, noUser, 0xFF, 0, &h), ZirizException);
  allUsed();
  // The count is the same as after the two directories, so none of the refused or throwing calls
  // created a file.
  EXPECT_EQ(sim.created.size(), 4u);

  // The rows of the SO PIN and the system key, which this application does
  // not name, are left out of the rules; with the references they stay.
  SCSecurityObjectInfo withKey(0x01, 0x02, SC_REF_NONE);
  withKey.extAuthKeyRef = 0x03;
  // Names nothing but the user PIN. Each rule row in question takes three bytes, so the lengths
  // under tag 86 fall from 0B with all references to 08 without the system key and 05 without the
  // SO PIN as well.
  const SCSecurityObjectInfo userOnly(0x01, SC_REF_NONE, SC_REF_NONE);
  struct Case {
    const char* what;
    bool keyFile;
    const SCSecurityObjectInfo* refs;
    const char* rules;
  } cases[] = {
      {"public file, no system key", false, &info, "86 08 01 01 02 43 01 02 40 02"},
      {"public file, user PIN only", false, &userOnly, "86 05 01 01 02 43 01"},
      {"public file, all references", false, &withKey, "86 0B 01 01 02 43 01 02 40 02 22 40 23"},
      {"key file, no system key", true, &info, "86 0F 02 45 01 02 40 02 88 32"},
  };
  sim.answersFreeMemory = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t before = sim.created.size();
    // The number of files created so far goes into the identifier, so each case gets a new one,
    // starting at 0x5016 + 4 = 0x501A.
    const unsigned short fid = static_cast<unsigned short>(0x5016 + before);
    // Stays -1 if the call throws, so the result check below fails too.
    long r = -1;
    EXPECT_NO_THROW(r = c.keyFile ? card->CreateRsaKeyFile(1024, 17, fid, SC_FLS_ACTIVATED, 0x88F0, *c.refs, 0xFF, 0,
                                                           nullptr)
                                  : card->CreateBinaryFile(0x10, fid, SC_FLS_ACTIVATED, 0x88F1, *c.refs, nullptr));
    EXPECT_EQ(r, SC_OK);
    ASSERT_EQ(sim.created.size(), before + 1);
    EXPECT_NE(toHex(sim.created[before]).find(c.rules), std::string::npos) << toHex(sim.created[before]);
  }
}

// ---- RSA against the card ----------------------------------------------------------------

TEST_F(SetCOS441, GeneratedKeySignsForOpenssl)
{
  // Gives the simulator an empty key file of 1024 bits, the target of the generation.
  sim.files[0x4B01].modulusBits = 1024;
  expect({});
  // The exponent 01 00 is even and can't belong to an RSA key; it is refused before any command.
  EXPECT_EQ(card->RsaGeneratePublicKeyPair(1024, 0x4B01, 0, 0, 0, 16, hex("01 00").data(), nullptr, nullptr),
            SC_E_INVALID_EXPONENT);
  EXPECT_EQ(card->RsaGeneratePublicKeyPair(1020, 0x4B01, 0, 0, 0, 0, nullptr, nullptr, nullptr),
            SC_E_UNSUPPORTED_KEY_LENGTH);
  EXPECT_TRUE(script().sent.empty());

  MemFile modulus, exponent;
  // No exponent is passed, so the default 01 00 01 is used, as the exponent check below shows.
  // Both public parts come back through the memory files.
  ASSERT_EQ(card->RsaGeneratePublicKeyPair(1024, 0x4B01, 0, 0, 0, 0, nullptr, &modulus, &exponent), SC_OK);
  EVP_PKEY* key = sim.keyOf(0x4B01);
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(toHex(modulus[0], static_cast<size_t>(modulus.length())),
            toHex(setcos441sim::bnBytes(key, OSSL_PKEY_PARAM_RSA_N)));
  EXPECT_EQ(toHex(exponent[0], static_cast<size_t>(exponent.length())), "01 00 01");
  // A second run must not replace a key that is already there.
  EXPECT_EQ(card->RsaGeneratePublicKeyPair(1024, 0x4B01, 0, 0, 0, 0, nullptr, nullptr, nullptr),
            SC_E_KEY_ALREADY_INITIALIZED);

  const std::string pem = publicPem(key), in = temp("s441_in"), sig = temp("s441_sig");
  const Bytes hash = hex("*32@7");
  writeFile(in, hash);
  const unsigned short path[] = {0x3F00, 0x4B01};
  unsigned char out[128];
  unsigned short n = sizeof out;
  ASSERT_EQ(card->RsaSign(path, 2, 0, SC_RSA_SIGN_PKCS1_HASH, SC_HASH_ALGO_SHA256, 0, hash.data(), 32, out, &n), SC_OK);
  ASSERT_EQ(n, 128);
  writeFile(sig, Bytes(out, out + n));
  // openssl checks the signature with the public key taken from the simulator, independently of
  // the driver's own DigestInfo and padding choice.
  EXPECT_EQ(std::system(("openssl pkeyutl -verify -pubin -inkey " + pem + " -in " + in + " -sigfile " + sig +
                         " -pkeyopt digest:sha256 > /dev/null 2>&1")
                            .c_str()),
            0);
}

TEST_F(SetCOS441, ImportedKeyMatchesOpenssl)
{
  const std::string keyPem = temp("s441_key"), pub = temp("s441_pub2");
  ASSERT_EQ(std::system(("openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 -out " + keyPem +
                         " 2>/dev/null && openssl pkey -in " + keyPem + " -pubout -out " + pub)
                            .c_str()),
            0);
  // The components come from openssl's text output, so the values handed to the driver don't
  // depend on any code under test.
  const std::string text = run("openssl rsa -in " + keyPem + " -text -noout 2>/dev/null");
  const Bytes p = textComponent(text, "prime1"), q = textComponent(text, "prime2"),
              n = textComponent(text, "modulus");
  // Also catches a failed openssl call, which would leave the components empty.
  ASSERT_EQ(p.size(), 64u);
  ASSERT_EQ(q.size(), 64u);
  const Bytes e = hex("01 00 01");

  SCSecurityObjectInfo info(0x01, 0x02, SC_REF_NONE);
  // Refusals, each before any APDU.
  Bytes p520(65, 0xFF);
  expect({});
  // With no component at all the result is the plain number 0x1C and not one of the named error
  // codes.
  EXPECT_EQ(card->RsaImportPrivateKey(nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0,
                                      nullptr, 0, nullptr, 0, 0x4B01, 0xFF, 0, 0, &info),
            0x1C);
  EXPECT_EQ(card->RsaImportPrivateKey(nullptr, 0, nullptr, 0, e.data(), 17, p520.data(), 520, q.data(), 512, nullptr,
                                      0, nullptr, 0, nullptr, 0, 0x4B01, 0xFF, 0, 0, &info),
            SC_E_UNSUPPORTED_KEY_LENGTH);
  // Two primes of 512 bits make a modulus of 1024, so a stated length of 1016 contradicts them.
  EXPECT_EQ(card->RsaImportPrivateKey(n.data(), 1016, nullptr, 0, e.data(), 17, p.data(), 512, q.data(), 512,
                                      nullptr, 0, nullptr, 0, nullptr, 0, 0x4B01, 0xFF, 0, 0, &info),
            SC_E_INCONSISTENT_DATA);
  // 01 00 02 is even, so it is refused like the exponent in the generation test.
  EXPECT_EQ(card->RsaImportPrivateKey(nullptr, 0, nullptr, 0, hex("01 00 02").data(), 17, p.data(), 512, q.data(),
                                      512, nullptr, 0, nullptr, 0, nullptr, 0, 0x4B01, 0xFF, 0, 0, &info),
            SC_E_INVALID_EXPONENT);
  // One prime without the other, and without a modulus, doesn't determine the key.
  EXPECT_EQ(card->RsaImportPrivateKey(nullptr, 0, nullptr, 0, e.data(), 17, p.data(), 512, nullptr, 0, nullptr, 0,
                                      nullptr, 0, nullptr, 0, 0x4B01, 0xFF, 0, 0, &info),
            SC_E_INSUFFICIENT_DATA);
  EXPECT_TRUE(script().sent.empty());

  // Modulus, exponent and both primes are passed and the remaining components left null, which is
  // enough for a key that can sign and decipher below.
  ASSERT_EQ(card->RsaImportPrivateKey(n.data(), 1024, nullptr, 0, e.data(), 17, p.data(), 512, q.data(), 512,
                                      nullptr, 0, nullptr, 0, nullptr, 0, 0x4B01, 0xFF, 0, 0, &info),
            SC_OK);
  ASSERT_NE(sim.keyOf(0x4B01), nullptr);
  EXPECT_EQ(card->RsaImportPrivateKey(n.data(), 1024, nullptr, 0, e.data(), 17, p.data(), 512, q.data(), 512,
                                      nullptr, 0, nullptr, 0, nullptr, 0, 0x4B01, 0xFF, 0, 0, &info),
            SC_E_KEY_ALREADY_INITIALIZED);

  // Signature byte-equal to openssl's.
  const std::string in = temp("s441_hash"), theirs = temp("s441_theirs");
  const Bytes hash = hex("*32@90");
  writeFile(in, hash);
  // PKCS#1 v1.5 signatures have no random part, so the card and openssl must agree byte for byte.
  ASSERT_EQ(std::system(("openssl pkeyutl -sign -inkey " + keyPem + " -in " + in + " -out " + theirs +
                         " -pkeyopt digest:sha256")
                            .c_str()),
            0);
  const unsigned short path[] = {0x3F00, 0x4B01};
  unsigned char out[128];
  unsigned short outLen = sizeof out;
  ASSERT_EQ(card->RsaSign(path, 2, 0, SC_RSA_SIGN_PKCS1_HASH, SC_HASH_ALGO_SHA256, 0, hash.data(), 32, out, &outLen),
            SC_OK);
  EXPECT_EQ(toHex(out, outLen), toHex(readFile(theirs)));

  // Deciphering openssl's cryptogram.
  const std::string msg = temp("s441_msg"), ct = temp("s441_ct");
  const Bytes secret = hex("*24@170");
  writeFile(msg, secret);
  // Encryption padding is random, so the cryptograms can't be compared. Instead openssl encrypts,
  // the card deciphers, and the message has to come back.
  ASSERT_EQ(std::system(("openssl pkeyutl -encrypt -pubin -inkey " + pub + " -in " + msg + " -out " + ct).c_str()), 0);
  const Bytes cryptogram = readFile(ct);
  ASSERT_EQ(cryptogram.size(), 128u);
  // The signature call used this variable for its output length, so the room is set again.
  outLen = sizeof out;
  ASSERT_EQ(card->RsaDecrypt(path, 2, 0, SC_RSA_DECRYPT_PKCS1, cryptogram.data(), 128, out, &outLen), SC_OK);
  EXPECT_EQ(toHex(out, outLen), toHex(secret));

  // The primes and the deciphered text are what the log must not show; the modulus is public and
  // isn't searched for.
  expectNotLogged(p);
  expectNotLogged(q);
  expectNotLogged(secret);
}

// Type 0 has no key import, unlike the type 1 card of the fixture. The call passes no primes
// either, yet the answer is the unsupported feature, so that check comes before the one for
// missing components.
TEST_F(SetCOS441, ImportNeedsTheCapability)
{
  SCCard_SetCOS441 plain(0);
  const Bytes e = hex("01 00 01");
  EXPECT_EQ(plain.RsaImportPrivateKey(nullptr, 0, nullptr, 0, e.data(), 17, nullptr, 0, nullptr, 0, nullptr, 0,
                                      nullptr, 0, nullptr, 0, 0x4B01, 0xFF, 0, 0, nullptr),
            SC_E_UNSUPPORTED_FEATURE);
}

// Runs against the simulator's memory, so the order matters: each step needs the PIN left by the
// one before. It goes from 1234 to 5678 by a change and to 4321 by the PUK. Reference 7 was never
// set up and must be reported as not initialised, not as a wrong PIN.
TEST_F(SetCOS441, PinLifecycleOnTheCard)
{
  SCCard::PinInitParams p;
  p.pukValue = "87654321";
  p.pukValueLength = -1;
  ASSERT_EQ(card->InitializePin(0x01, p, "1234", -1, nullptr), SC_OK);
  EXPECT_EQ(card->VerifyPin(0x01, "1234", -1), SC_OK);
  EXPECT_EQ(card->VerifyPin(0x01, "9999", -1), SC_E_VERIFY_FAILED);
  EXPECT_EQ(card->ChangePin(0x01, "1234", "5678", -1, -1), SC_OK);
  EXPECT_EQ(card->VerifyPin(0x01, "5678", -1), SC_OK);
  EXPECT_EQ(card->UnblockPin(0x01, "87654321", "4321", -1, -1), SC_OK);
  EXPECT_EQ(card->VerifyPin(0x01, "4321", -1), SC_OK);
  EXPECT_EQ(card->VerifyPin(0x07, "4321", -1), SC_E_PIN_NOT_INITIALIZED);
  // Covers the three successive PINs and the PUK in ASCII, each of which was sent to the card at
  // least once.
  for (const char* secret : {"31 32 33 34", "35 36 37 38", "38 37 36 35 34 33 32 31", "34 33 32 31"})
    expectNotLogged(hex(secret));
}

}  // namespace
