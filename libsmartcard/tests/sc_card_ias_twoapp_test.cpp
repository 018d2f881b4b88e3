// The simulated IAS-ECC card with two PKCS#15 applications, driven by the
// IAS-ECC driver: EF.DIR names both, each directory keeps its own files
// under the same identifiers (TokenInfo 5032, the directory files 4401...),
// the second application's user PIN lives beside the first one's and the
// card's one PUK unblocks it. The one-application card stays as it was, and
// a directory deeper than the card's file keys reach takes no files.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "cardsim_ias.h"
#include "sc_card_ias.h"
#include "scripted_ias.h"
#include "scripted_reader.h"

namespace {

using cardsim::IasCard;
using Bytes = std::vector<unsigned char>;
using scripted::hex;
using scripted::script;
using scripted::toHex;

// One EF.DIR record as the test reads it: DF name, label and path.
struct DirRecord {
  Bytes aid;
  std::string label;
  Bytes path;
};

// The records of an EF.DIR (61 templates of one-byte lengths, as the card
// writes them); an unreadable one fails the test.
std::vector<DirRecord> dirRecords(const Bytes& dir)
{
  std::vector<DirRecord> out;
  size_t i = 0;
  while (i + 2 <= dir.size() && dir[i] == 0x61) {
    const size_t end = i + 2 + dir[i + 1];
    if (dir[i + 1] >= 0x80 || end > dir.size()) {
      ADD_FAILURE() << "record at " << i << " does not read";
      return out;
    }
    DirRecord r;
    for (size_t j = i + 2; j + 2 <= end;) {
      const unsigned char tag = dir[j], len = dir[j + 1];
      if (len >= 0x80 || j + 2 + len > end) {
        ADD_FAILURE() << "object at " << j << " does not read";
        return out;
      }
      const Bytes value(dir.begin() + static_cast<long>(j + 2), dir.begin() + static_cast<long>(j + 2 + len));
      if (tag == 0x4F)
        r.aid = value;
      else if (tag == 0x50)
        r.label.assign(value.begin(), value.end());
      else if (tag == 0x51)
        r.path = value;
      j += 2 + len;
    }
    out.push_back(r);
    i = end;
  }
  EXPECT_EQ(i, dir.size()) << "bytes after the records";
  return out;
}

class IasTwoApplications : public scripted::IasSimFixture {
protected:
  void SetUp() override
  {
    ReaderFixture::SetUp();
    sim.reset(new IasCard(IasCard::kModelPersonalised));
    sim->AddSecondApplication();
    InsertIas();
  }
  // The whole content of the file at `path` (from the MF), read through the
  // driver; empty when it cannot be selected.
  Bytes read(std::vector<unsigned short> path)
  {
    SCFileHeader* h = nullptr;
    if (card->SelectByPath(path.data(), static_cast<unsigned short>(path.size()), &h) != SC_OK)
      return {};
    const unsigned short size = h != nullptr ? h->GetSize() : 0;
    SCFileHeader::Destroy(h);
    Bytes out(size);
    const long n = size == 0 ? 0 : card->ReadBinaryFilePart(0, out.data(), size);
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return out;
  }
  // A new file `fid` with `content` in the application directory `df`.
  long write(unsigned short df, unsigned short fid, const Bytes& content)
  {
    const unsigned short app[2] = {0x3F00, df};
    long rc = card->ChangeDirByPath(app, 2, nullptr);
    if (rc != SC_OK)
      return rc;
    SCSecurityObjectInfo info;
    rc = card->CreateBinaryFile(static_cast<int>(content.size()), fid, SCFileLifeStatus(3), 0, info, nullptr);
    if (rc != SC_OK)
      return rc;
    rc = card->SelectFileById(fid, nullptr);
    return rc != SC_OK ? rc : card->WriteBinaryFile(content.data(), static_cast<unsigned short>(content.size()));
  }
};

TEST_F(IasTwoApplications, DirectoryNamesBothApplications)
{
  const std::vector<DirRecord> records = dirRecords(read({0x3F00, 0x2F00}));
  ASSERT_EQ(records.size(), 2u);
  struct Want {
    std::string aid, label, path;
  };
  const Want want[] = {
      {"A0 00 00 00 63 50 4B 43 53 2D 31 35", "KARVEN", "3F 00 50 15"},
      {toHex(IasCard::SecondApplicationAid()), "KARVEN 2", "3F 00 50 16"},
  };
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(want[i].label);
    EXPECT_EQ(toHex(records[i].aid), want[i].aid);
    EXPECT_EQ(records[i].label, want[i].label);
    EXPECT_EQ(toHex(records[i].path), want[i].path);
  }
  // Each application has its TokenInfo, the card's serial in both.
  const Bytes first = read({0x3F00, 0x5015, 0x5032});
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(toHex(read({0x3F00, 0x5016, 0x5032})), toHex(first));
  EXPECT_NE(toHex(first).find("04 08 0A 0B 0C 0D 0E 0F 10 11"), std::string::npos);
}

// The fault this card needed: a second directory's file of the same
// identifier took the place of the first one's.
TEST_F(IasTwoApplications, SameIdentifierUnderEachDirectoryStaysApart)
{
  const Bytes a = hex("30 03 02 01 01"), b = hex("30 04 02 02 01 03");
  ASSERT_EQ(write(0x5015, 0x4401, a), SC_OK);
  ASSERT_EQ(write(0x5016, 0x4401, b), SC_OK);
  ASSERT_EQ(write(0x5015, 0x4701, hex("01 02 03")), SC_OK);
  EXPECT_EQ(toHex(read({0x3F00, 0x5015, 0x4401})), toHex(a));
  EXPECT_EQ(toHex(read({0x3F00, 0x5016, 0x4401})), toHex(b));
  EXPECT_EQ(toHex(sim->FileAt({0x3F00, 0x5015, 0x4401})), toHex(a));
  EXPECT_EQ(toHex(sim->FileAt({0x3F00, 0x5016, 0x4401})), toHex(b));

  // Within one directory an identifier is taken once.
  const unsigned short second[2] = {0x3F00, 0x5016};
  ASSERT_EQ(card->ChangeDirByPath(second, 2, nullptr), SC_OK);
  SCSecurityObjectInfo info;
  EXPECT_EQ(card->CreateBinaryFile(8, 0x4401, SCFileLifeStatus(3), 0, info, nullptr), SC_E_ALREADY_EXISTS);
  // The first directory's file is not the second one's, by identifier nor by path.
  EXPECT_EQ(card->SelectFileById(0x4701, nullptr), SC_E_FILE_NOT_FOUND);
  const unsigned short other[3] = {0x3F00, 0x5016, 0x4701};
  EXPECT_NE(card->SelectByPath(other, 3, nullptr), SC_OK);

  const std::vector<std::string> contents = sim->Contents();
  for (const char* line : {"F 5015/4401", "F 5016/4401", "F 5015/5032", "F 5016/5032", "F 3F00/5016"}) {
    EXPECT_NE(std::find(contents.begin(), contents.end(), line), contents.end()) << line;
  }
}

TEST_F(IasTwoApplications, SecondUserPinIsItsOwnAndThePukUnblocksIt)
{
  const char* const initial = IasCard::UserPin().c_str();
  ASSERT_EQ(card->VerifyPin(IasCard::kSecondUserPin, initial, -1), SC_OK);
  ASSERT_EQ(card->ChangePin(IasCard::kSecondUserPin, initial, "5678", -1, -1), SC_OK);
  EXPECT_EQ(card->VerifyPin(IasCard::kSecondUserPin, initial, -1), SC_E_VERIFY_FAILED);
  EXPECT_EQ(card->VerifyPin(IasCard::kSecondUserPin, "5678", -1), SC_OK);
  // The first application's PIN neither changed nor counted the failure.
  EXPECT_EQ(sim->PinTries(IasCard::kUserPin), 3u);
  EXPECT_EQ(card->VerifyPin(IasCard::kUserPin, initial, -1), SC_OK);

  // Without the PUK verified the card refuses; with it, the one PUK serves.
  EXPECT_NE(card->UnblockPin(IasCard::kSecondUserPin, IasCard::PukValue().c_str(), "97531", -1, -1), SC_OK);
  ASSERT_EQ(card->VerifyPin(IasCard::kPuk, IasCard::PukValue().c_str(), -1), SC_OK);
  ASSERT_EQ(card->UnblockPin(IasCard::kSecondUserPin, IasCard::PukValue().c_str(), "97531", -1, -1), SC_OK);
  EXPECT_EQ(card->VerifyPin(IasCard::kSecondUserPin, "97531", -1), SC_OK);
  EXPECT_EQ(card->VerifyPin(IasCard::kUserPin, initial, -1), SC_OK);
}

// The card without the second application, and the cases where adding it
// does nothing: a card without EF.DIR, and adding it twice.
TEST(IasApplicationsAdded, OnlyWhereThereIsADirectory)
{
  struct Row {
    const char* what;
    int model;
    int adds;
    size_t records;  // EF.DIR records
    bool pin3;
  };
  const Row rows[] = {
      {"personalised, one application", IasCard::kModelPersonalised, 0, 1, false},
      {"not activated, one application", IasCard::kModelNotActivated, 0, 1, false},
      {"not activated, two applications", IasCard::kModelNotActivated, 1, 2, true},
      {"added twice", IasCard::kModelPersonalised, 2, 2, true},
      {"no EF.DIR to name it", 0, 1, 0, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    IasCard sim(row.model);
    const std::vector<std::string> before = sim.Contents();
    for (int i = 0; i < row.adds; ++i)
      sim.AddSecondApplication();
    EXPECT_EQ(dirRecords(sim.FileAt({0x3F00, 0x2F00})).size(), row.records);
    EXPECT_EQ(sim.FileAt({0x3F00, 0x5016}) == IasCard::SecondApplicationAid(), row.pin3);
    EXPECT_EQ(sim.PinTries(IasCard::kSecondUserPin), row.pin3 ? 3u : 0u);
    if (row.records < 2) {
      EXPECT_EQ(sim.Contents(), before);
    }
  }
}

// Four levels of directories fit the card's file keys: the fourth takes no
// files, rather than a key that wraps onto another file's.
TEST(IasDirectoryDepth, TheFourthLevelTakesNoFiles)
{
  IasCard sim(0);
  auto send = [&sim](const std::string& apdu) { return toHex(sim.Process(hex(apdu))); };
  ASSERT_EQ(send("00 A4 04 00 10 A0 00 00 00 77 01 08 00 07 00 00 FE 00 00 01 00 00").substr(0, 2), "6F");
  for (const char* fid : {"50 00", "50 01", "50 02"}) {
    SCOPED_TRACE(fid);
    EXPECT_EQ(send(std::string("00 E0 00 00 09 62 07 82 01 38 83 02 ") + fid), "90 00");
    EXPECT_EQ(send(std::string("00 A4 00 0C 02 ") + fid), "90 00");
  }
  EXPECT_EQ(send("00 E0 00 00 0D 62 0B 82 01 01 83 02 50 03 80 02 00 10"), "6A 84");
  EXPECT_EQ(send("00 A4 08 0C 06 50 00 50 01 50 02"), "90 00");
  // A directory's own identifier is not one of its files'.
  EXPECT_EQ(send("00 A4 08 0C 04 50 00 50 01"), "90 00");
  EXPECT_EQ(send("00 E0 00 00 0D 62 0B 82 01 01 83 02 50 01 80 02 00 10"), "6A 89");
}

}  // namespace
