// ClassIC directory objects, directories, key objects, key generation and
// import, applet installation and the default MF objects, behind the
// scripted reader: commands byte for byte where the layout matters, a small
// card model where the sequence matters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "MemFile.h"
#include "sc_card_classic.h"
#include "sc_fileheader_classic.h"
#include "scripted_reader.h"

namespace {

using scripted::Bytes;
using scripted::hex;
using scripted::script;
using scripted::Step;
using scripted::toHex;

bool is(const Bytes& c, const char* head)
{
  const Bytes h = hex(head);
  return c.size() >= h.size() && std::equal(h.begin(), h.end(), c.begin());
}

class ClassICSetup : public scripted::ReaderFixture {
protected:
  void SetUp() override
  {
    ReaderFixture::SetUp();
    script().atr = hex("3B 7B 18 00 00 00 31 E8 54 27 E6 01 00 01 90 00");
    connect(SC_RF_PROTO_T1, false);
    SCCard* made = nullptr;
    ASSERT_EQ(SCCard_ClassIC::CreateClassIfRecognizedCard(m_reader, &made), SC_OK);
    card.reset(dynamic_cast<SCCard_ClassIC*>(made));
    ASSERT_NE(card, nullptr);
    ASSERT_EQ(card->AttachToReader(m_reader, false), SC_OK);
  }
  void TearDown() override
  {
    card.reset();
    ReaderFixture::TearDown();
  }
  // Every command goes to `answer`; the commands sent are in script().sent.
  void model(std::function<Bytes(const Bytes&)> answer)
  {
    expect({});
    script().fallback = std::move(answer);
  }
  std::vector<std::string> sentHeads(size_t n = 4) const
  {
    std::vector<std::string> out;
    for (const Bytes& c : script().sent)
      out.push_back(toHex(c.data(), std::min(n, c.size())));
    return out;
  }
  std::unique_ptr<SCCard_ClassIC> card;
};

const Bytes kOk = hex("90 00");

// ---- directory objects ---------------------------------------------------------------

TEST_F(ClassICSetup, AuthKeyObject)
{
  expect({{"00 DA 01 6E 29 83 02 00 05 85 08 83 00 87 00 FF FF FF 00 86 07 00 05 FF FF FF 05 FF 8F 10 *16@1",
           "90 00"}});
  const Bytes key = hex("*16@1");
  EXPECT_EQ(card->InitializeAuthKey(0x05, key.data(), 16, 2), SC_OK);
  allUsed();
  expect({});
  EXPECT_EQ(card->InitializeAuthKey(0x05, key.data(), 16, 1), SC_E_UNSUPPORTED_FEATURE);
}

TEST_F(ClassICSetup, DeleteKeyByIdFallsBackToPlainForm)
{
  struct Case {
    const char* first;
    const char* second;  // null: not sent
    long result;
  } cases[] = {{"90 00", nullptr, SC_OK}, {"69 84", "90 00", SC_OK}, {"69 84", "69 84", SC_E_NO_REFERENCED_DATA},
               {"69 82", nullptr, SC_E_ACCESS_DENIED}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    std::vector<Step> steps{{"80 E4 01 6E 02 30 07", c.first}};
    if (c.second != nullptr)
      steps.push_back({"80 E4 01 6E 02 20 07", c.second});
    expect(steps);
    EXPECT_EQ(card->DeleteKeyById(0x07, 111), c.result);
    allUsed();
  }
}

TEST_F(ClassICSetup, ProfileDirObjects)
{
  SCSecurityObjectInfo info;
  info.userPinRef = 0x01;  // global: nothing to do
  model([](const Bytes&) { return kOk; });
  EXPECT_EQ(card->CreateProfileDfBSObjects(info, nullptr, "12345678", -1, nullptr, 0x80000021), SC_OK);
  EXPECT_TRUE(script().sent.empty());

  info.userPinRef = 0x81;
  info.admObjectRef = 0x04;
  info.userOrAdmObjectRef = 0x86;
  info.otpPinRef = 0x83;
  info.userPinAndOtpPinObjectRef = 0x87;
  info.soPinRef = 0x02;
  info.userOrSoPinRef = 0x88;
  info.userPukRef = 0x09;
  info.soPinOrUserPukObjectRef = 0x8A;
  model([](const Bytes& c) { return is(c, "00 20 00 81") ? hex("6F 80") : kOk; });
  // The state query fails: the PIN step ends the operation before any object.
  EXPECT_EQ(card->CreateProfileDfBSObjects(info, nullptr, "12345678", -1, nullptr, 0x80000021),
            SC_CardStatus(0x6F80));
  EXPECT_EQ(script().sent.size(), 1u);

  model([](const Bytes& c) { return is(c, "00 20 00 81") ? hex("6A 86") : kOk; });
  SCCard::PinInitParams params;
  EXPECT_EQ(card->CreateProfileDfBSObjects(info, nullptr, "12345678", -1, &params, 0x80000021), SC_OK);
  EXPECT_EQ(params.pinMaxLength, 127) << "the caller's record is updated";
  // PIN object, then four combination objects: identifier and value.
  std::vector<std::string> combos;
  for (const Bytes& c : script().sent)
    if (is(c, "00 DA 01 6E") && c[7] == 0x00 && c.size() >= 3 && c[c.size() - 5] == 0x8F)
      combos.push_back(toHex(Bytes{c[8]}) + ":" + toHex(c.data() + c.size() - 3, 3));
  EXPECT_EQ(combos, (std::vector<std::string>{"06:01 04 FF", "07:01 03 00", "08:02 01 FF", "0A:02 09 FF"}));
  unsigned char ac[7];
  ASSERT_EQ(SCCard_ClassIC::BuildAccessConditionsForBSO(ac, 0x1000, 0x8800, info), SC_OK);
  const Bytes& last = script().sent.back();
  EXPECT_EQ(toHex(last.data() + 21, 7), toHex(ac, 7)) << "combination conditions from the default mask";
}

TEST_F(ClassICSetup, UserDirObjectsOnlyForLocalOtpPin)
{
  SCSecurityObjectInfo info;
  info.otpPinRef = 0x03;
  model([](const Bytes& c) { return is(c, "00 20") ? hex("6A 86") : kOk; });
  EXPECT_EQ(card->CreateUserDfBSObjects(info, nullptr, "1234", -1, nullptr, 0x80000025), SC_OK);
  EXPECT_TRUE(script().sent.empty());
  info.otpPinRef = 0x83;
  EXPECT_EQ(card->CreateUserDfBSObjects(info, nullptr, nullptr, 0, nullptr, 0x80000025), SC_OK);
  EXPECT_TRUE(script().sent.empty());
  EXPECT_EQ(card->CreateUserDfBSObjects(info, nullptr, "1234", -1, nullptr, 0x80000025), SC_OK);
  EXPECT_EQ(sentHeads(), (std::vector<std::string>{"00 20 00 83", "00 DA 01 6E"}));
}

TEST_F(ClassICSetup, ObjectWriteFillsHeader)
{
  model([](const Bytes&) { return kOk; });
  std::unique_ptr<SCFileHeader_ClassIC> h(SCFileHeader_ClassIC::CreateNew(true));
  const unsigned char ac[7] = {0, 1, 2, 3, 4, 5, 6};
  ASSERT_EQ(card->PutBsoComponent(0x03, 0x4030, nullptr, 64, ac, 0x0D, 0xFF, 0x00, 0xFF, nullptr, h.get(),
                                  SCCard_ClassIC::SM_MODE_DEFAULT),
            SC_OK);
  unsigned char out[64];
  const long n = h->Write(out, sizeof out);
  ASSERT_EQ(n, 23);
  EXPECT_EQ(toHex(out, 23), "83 02 30 03 85 08 22 00 0D FF FF FF FF 00 86 07 00 01 02 03 04 05 06");
}

// ---- directories -------------------------------------------------------------------

// A directory tree with security objects: DELETE of a directory holding
// files or objects answers 6985, SELECT enters a child or the parent (P1 03),
// an object deletion removes the object from the current directory or
// answers 6984.
struct Tree {
  std::map<unsigned short, unsigned short> parent;  // fid -> parent fid
  std::set<std::pair<unsigned short, unsigned short>> objects;  // (directory, object id)
  std::set<unsigned short> dirs;
  unsigned short current = 0x3F00;
  std::vector<unsigned short> deleted;
  Bytes operator()(const Bytes& c)
  {
    if (is(c, "80 E4 01 6E")) {
      const unsigned short id = static_cast<unsigned short>(c[5] << 8 | c[6]);
      return objects.erase({current, id}) != 0 ? kOk : hex("69 84");
    }
    if (c.size() >= 7 && c[1] == 0xE4) {
      const unsigned short fid = static_cast<unsigned short>(c[5] << 8 | c[6]);
      if (!parent.count(fid) || parent[fid] != current)
        return hex("6A 82");
      for (const auto& e : parent)
        if (e.second == fid)
          return hex("69 85");
      for (const auto& o : objects)
        if (o.first == fid)
          return hex("69 85");
      parent.erase(fid);
      deleted.push_back(fid);
      return kOk;
    }
    if (c.size() >= 4 && c[1] == 0xA4 && c[2] == 0x03) {
      current = parent.count(current) ? parent[current] : 0x3F00;
      return kOk;
    }
    if (c.size() >= 7 && c[1] == 0xA4) {
      const unsigned short fid = static_cast<unsigned short>(c[5] << 8 | c[6]);
      if (!parent.count(fid))
        return hex("6A 82");
      if (dirs.count(fid) != 0)
        current = fid;
      return kOk;
    }
    return hex("6D 00");
  }
};

TEST_F(ClassICSetup, RecursiveDeletion)
{
  auto tree = std::make_shared<Tree>();
  tree->parent = {{0x5000, 0x3F00}, {0x5001, 0x5000}, {0x5100, 0x5000}};
  tree->dirs = {0x5000, 0x5100};
  // The sub-directory holds a key and a PIN; the directory its OTP PIN.
  tree->objects = {{0x5100, 0x3002}, {0x5100, 0x0004}, {0x5000, 0x0083}};
  model([tree](const Bytes& c) { return (*tree)(c); });
  SCSecurityObjectInfo info;
  info.otpPinRef = 0x83;
  const unsigned short children[] = {0x5001, 0x5100, 0x5002};
  EXPECT_EQ(card->DeleteDirWithContents(0x5000, info, children, 3, 0x80000025), SC_OK);
  EXPECT_TRUE(tree->parent.empty());
  EXPECT_TRUE(tree->objects.empty());
  EXPECT_EQ(tree->deleted, (std::vector<unsigned short>{0x5001, 0x5100, 0x5000}));
  EXPECT_EQ(tree->current, 0x3F00);
}

TEST_F(ClassICSetup, RecursiveDeletionStopsAtAnError)
{
  auto tree = std::make_shared<Tree>();
  tree->parent = {{0x5000, 0x3F00}, {0x5001, 0x5000}};
  tree->dirs = {0x5000};
  model([tree](const Bytes& c) {
    if (is(c, "00 E4 00 00 02 50 01"))
      return hex("69 82");
    return (*tree)(c);
  });
  SCSecurityObjectInfo info;
  const unsigned short children[] = {0x5001};
  EXPECT_EQ(card->DeleteDirWithContents(0x5000, info, children, 1, 0x80000025), SC_E_ACCESS_DENIED);
  EXPECT_EQ(tree->current, 0x3F00) << "back in the parent after the failure";
  EXPECT_EQ(tree->parent.count(0x5000), 1u);
}

TEST_F(ClassICSetup, MfContentsDeletionOrder)
{
  SCSecurityObjectInfo info;
  info.userPinRef = 0x01;
  info.soPinRef = 0x02;
  info.extAuthKeyRef = 0x03;
  info.extAuthMacKeyRef = 0x04;
  info.extAuthEncKeyRef = 0x05;
  std::vector<unsigned short> ids;
  model([&ids](const Bytes& c) {
    ids.push_back(static_cast<unsigned short>(c[5] << 8 | c[6]));
    return hex("69 84");
  });
  EXPECT_EQ(card->DeleteDirContents(info, nullptr, 0, 0xFFFFFFFFull, 0x0001), SC_OK);
  auto has = [&ids](unsigned short id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); };
  EXPECT_EQ(ids[0], 0x2001);
  EXPECT_EQ(ids[1], 0x3001);
  EXPECT_TRUE(has(0x1001) && !has(0x1004) && !has(0x1005)) << "the MF's own SM keys stay";
  EXPECT_TRUE(has(0x0006) && has(0x0106) && !has(0x0103)) << "named references are not swept";
  EXPECT_TRUE(has(0x0001) && has(0x0002));
  EXPECT_FALSE(has(0x0003)) << "keep flag 0x0001 keeps the system key";
}

TEST_F(ClassICSetup, NamedDirectory)
{
  SCSecurityObjectInfo info;
  info.userPinRef = 0x81;
  info.userOrAdmObjectRef = 0x86;
  struct Case {
    const char* what;
    const char* attributeAnswer;
    long result;
    std::vector<std::string> heads;
  } cases[] = {
      {"attributes set", "90 00", SC_OK, {"00 E0 00 00", "00 DA 01 6F", "00 DA 01 6E"}},
      {"attributes refused: the directory keeps its creation conditions", "69 82", SC_OK,
       {"00 E0 00 00", "00 DA 01 6F", "00 DA 01 6E"}},
      {"name refused: conditions alone", "69 85", SC_OK, {"00 E0 00 00", "00 DA 01 6F", "00 DA 01 6F", "00 DA 01 6E"}},
      {"other failure: the directory is removed", "6A 80", SC_CardStatus(0x6A80),
       {"00 E0 00 00", "00 DA 01 6F", "00 A4 03 00", "00 E4 00 00"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bool first = true;
    model([&](const Bytes& cmd) {
      if (is(cmd, "00 DA 01 6F") && first) {
        first = false;
        return hex(c.attributeAnswer);
      }
      return kOk;
    });
    EXPECT_EQ(card->CreateDir(0, 0x5000, reinterpret_cast<const unsigned char*>("PROFILE"), 7, SC_FLS_UNKNOWN,
                              0x80000022, info, nullptr),
              c.result);
    EXPECT_EQ(sentHeads(), c.heads);
    const Bytes& create = script().sent.at(0);
    const Bytes& attrs = script().sent.at(1);
    // The directory is created with its delete and create-DF conditions open,
    // and the name update carries the final ones.
    const Bytes tag = hex("86 09");
    const auto ac = std::search(create.begin(), create.end(), tag.begin(), tag.end());
    ASSERT_NE(ac, create.end());
    EXPECT_EQ(ac[2 + 5], 0x00);
    EXPECT_EQ(ac[2 + 6], 0x00);
    EXPECT_EQ(toHex(attrs.data() + 5, 9), "84 07 50 52 4F 46 49 4C 45");
    if (c.heads.size() > 3 && c.heads[2] == "00 DA 01 6F") {
      EXPECT_EQ(toHex(script().sent[2].data() + 5, 2), "86 09");
    }
  }
}

TEST_F(ClassICSetup, ModifyDirAttributesSendsOnlyChanges)
{
  std::unique_ptr<SCFileHeader_ClassIC> mf(SCFileHeader_ClassIC::CreateNew(true));
  const unsigned char ac[9] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_TRUE(mf->SetAccessConditions(ac, 9));
  ASSERT_TRUE(mf->SetAid(reinterpret_cast<const unsigned char*>("MF"), 2));
  model([](const Bytes&) { return kOk; });
  EXPECT_EQ(card->ModifyDirAttributes(reinterpret_cast<const unsigned char*>("MF"), 2, ac, nullptr, mf.get(), 0),
            SC_E_BAD_PARAMS);
  EXPECT_TRUE(script().sent.empty());
  unsigned char sm[24];
  std::memset(sm, 0x11, sizeof sm);
  EXPECT_EQ(card->ModifyDirAttributes(reinterpret_cast<const unsigned char*>("MF"), 2, ac, sm, mf.get(), 0), SC_OK);
  ASSERT_EQ(script().sent.size(), 1u);
  EXPECT_EQ(toHex(script().sent[0].data(), 7), "00 DA 01 6F 1A CB 18");
  unsigned short n = 0;
  ASSERT_NE(mf->GetDataObject(0xCB, &n), nullptr);
  EXPECT_EQ(n, 24) << "the header takes the new conditions";

  std::unique_ptr<SCFileHeader_ClassIC> bad(SCFileHeader_ClassIC::CreateNew(true));
  EXPECT_EQ(card->ModifyDirAttributes(nullptr, 0, ac, nullptr, bad.get(), 0), SC_E_CARD_UNSUPPORTED);
}

TEST_F(ClassICSetup, ReadBinaryInParts)
{
  struct Case {
    const char* what;
    unsigned short offset, length;
    std::vector<Step> steps;
    long result;
  } cases[] = {
      {"two parts, the second short", 0x10, 300,
       {{"00 B0 00 10 00", "*256 90 00"}, {"00 B0 01 10 2C", "*20@1 90 00"}}, 276},
      {"an exact length", 0, 4, {{"00 B0 00 00 04", "01 02 03 04 90 00"}}, 4},
      {"offset beyond the file", 0x200, 8, {{"00 B0 02 00 08", "6B 00"}}, SC_E_INVALID_FILE_OFFSET},
      {"end reached after a part", 0, 300, {{"00 B0 00 00 00", "*256 90 00"}, {"00 B0 01 00 2C", "6B 00"}}, 256},
      {"not a binary file", 0, 8, {{"00 B0 00 00 08", "69 81"}}, SC_E_INVALID_FILE_TYPE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expect(c.steps);
    Bytes buffer(c.length + 8, 0xEE);
    EXPECT_EQ(card->ReadBinaryFilePart(c.offset, buffer.data(), c.length), c.result);
    allUsed();
    if (c.result == 276) {
      EXPECT_EQ(toHex(buffer.data() + 256, 21), toHex(hex("*20@1 EE")));
    }
  }
  expect({});
  EXPECT_EQ(card->ReadBinaryFilePart(0, nullptr, 4), SC_E_BAD_USAGE);
  unsigned char one;
  EXPECT_EQ(card->ReadBinaryFilePart(0, &one, 0), 0);
}

TEST_F(ClassICSetup, AccessAnalysis)
{
  SCSecurityObjectInfo info;
  info.userPinRef = 0x01;
  const unsigned short notRooted[] = {0x5000};
  SCAccessInfo entry;
  entry.operation = SC_AK_READ;
  EXPECT_EQ(card->AnalyseAccessConditions(notRooted, 1, &entry, 1, nullptr, 0, false, &info), SC_E_BAD_USAGE);

  const unsigned short path[] = {0x3F00, 0x5000};
  std::unique_ptr<SCFileHeader_ClassIC> other(SCFileHeader_ClassIC::CreateNew(true));
  ASSERT_TRUE(other->SetFid(0x5001));
  SCFileHeader* headers[1] = {other.get()};
  EXPECT_EQ(card->AnalyseAccessConditions(path, 2, &entry, 1, headers, 1, false, &info), SC_E_MISMATCHED_HEADER);

  std::unique_ptr<SCFileHeader_ClassIC> mf(SCFileHeader_ClassIC::CreateNew(true));
  const unsigned char ac[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
  ASSERT_TRUE(mf->SetFid(0x3F00) && mf->SetType(SC_FT_DF) && mf->SetAccessConditions(ac, 9));
  headers[0] = mf.get();
  SCAccessInfo entries[2];
  entries[0].operation = SC_AK_DELETE;
  entries[1].operation = SC_AK_CREATE_DF;
  EXPECT_EQ(card->AnalyseAccessConditions(path, 1, entries, 2, headers, 1, false, &info), SC_OK);
  EXPECT_EQ(entries[0].count, 0) << "the MF is never deleted";
  EXPECT_TRUE(entries[1].IsAnyAccessAllowed());

  // An empty slot: the path is selected and the header handed back.
  expect({{"00 A4 08 00 02 50 00 00", "62 14 83 02 50 00 82 03 38 00 00 86 09 00 00 00 00 00 00 00 00 00 90 00"}});
  headers[0] = nullptr;
  SCAccessInfo read;
  read.operation = SC_AK_READ;
  EXPECT_EQ(card->AnalyseAccessConditions(path, 2, &read, 1, headers, 1, true, &info), SC_OK);
  allUsed();
  ASSERT_NE(headers[0], nullptr);
  EXPECT_EQ(headers[0]->GetFid(), 0x5000);
  SCFileHeader::Destroy(headers[0]);
}

// ---- applet installation and default MF objects ------------------------------------

TEST_F(ClassICSetup, InstallDescriptionShapes)
{
  const std::string aid = "10 *16@160";
  const std::string params = "17 C9 15 40 40 01 01 02 *16@1";
  struct Case {
    const char* what;
    std::string data;
    long result;
  } cases[] = {
      {"well formed", aid + " " + aid + " " + aid + " 01 04 " + params + " 00", SC_OK},
      {"short AIDs", "05 *5 05 *5 05 *5 01 04 " + params + " 00", SC_OK},
      {"too short", "05 *5 05 *5 05 *5 01 04 16 C9 14 *20 00", SC_CardStatus(0x6700)},
      {"an AID of four bytes", "04 *4 10 *16 10 *16 01 04 " + params + " 00", SC_E_INVALID_DATA_VALUE},
      {"privileges of two bytes", aid + " " + aid + " " + aid + " 02 04 " + params + " 00", SC_E_INVALID_DATA_VALUE},
      {"no C9 element", aid + " " + aid + " " + aid + " 01 04 17 C8 15 *21 00", SC_E_INVALID_DATA_VALUE},
      {"C9 of another length", aid + " " + aid + " " + aid + " 01 04 17 C9 14 *20 00 00", SC_E_INVALID_DATA_VALUE},
      {"no closing zero", aid + " " + aid + " " + aid + " 01 04 " + params + " 01", SC_E_INVALID_DATA_VALUE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    model([](const Bytes&) { return kOk; });
    const Bytes d = hex(c.data);
    EXPECT_EQ(card->InitializeCard(d.data(), static_cast<unsigned int>(d.size())), c.result);
    EXPECT_EQ(script().sent.size(), c.result == SC_OK ? 1u : 0u);
    if (c.result == SC_OK) {
      EXPECT_EQ(toHex(script().sent[0].data(), 3), "80 E6 0C");
    }
  }
  model([](const Bytes&) { return hex("6D 00"); });
  const Bytes d = hex(cases[0].data);
  EXPECT_EQ(card->InitializeCard(d.data(), static_cast<unsigned int>(d.size())), SC_E_ALREADY_INITIALIZED);
}

TEST_F(ClassICSetup, DefaultMfObjectsRefuseBadHeadersBeforeAnyCommand)
{
  SCSecurityObjectInfo info;
  info.extAuthKeyRef = 0x01;
  info.soPinRef = 0x02;
  auto header = [](const char* ac, const char* sm) {
    std::unique_ptr<SCFileHeader_ClassIC> h(SCFileHeader_ClassIC::CreateNew(true));
    if (ac != nullptr) {
      const Bytes a = hex(ac);
      h->SetAccessConditions(a.data(), static_cast<unsigned short>(a.size()));
    }
    if (sm != nullptr) {
      const Bytes b = hex(sm);
      h->SetDataObject(0xCB, b.data(), static_cast<unsigned short>(b.size()));
    }
    return h;
  };
  struct Case {
    const char* what;
    const char* ac;
    const char* sm;
    long result;
  } cases[] = {
      {"no conditions", nullptr, nullptr, SC_E_BAD_PARAMS},
      {"eight condition bytes", "*8:00", nullptr, SC_E_BAD_PARAMS},
      {"short SM conditions", "*9:00", "*23:FF", SC_E_BAD_PARAMS},
      {"MAC key references differ", "*9:00", "FF FF 05 06 *8:FF 05 06 06 06 *8:FF", SC_E_CARD_INCORRECTLY_INITIALIZED},
      {"no encryption key", "*9:00", "FF FF 05 FF *8:FF 05 FF 05 FF *8:FF", SC_E_CARD_INCORRECTLY_INITIALIZED},
      {"deletion keys half set", "*9:00", "*10:FF 07 FF *12:FF", SC_E_CARD_INCORRECTLY_INITIALIZED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    model([](const Bytes&) { return kOk; });
    auto h = header(c.ac, c.sm);
    EXPECT_EQ(card->CreateDefaultMfBSObjects(info, h.get(), nullptr, 0, nullptr, 0, nullptr, "12345678", -1, nullptr,
                                             0x80000010, nullptr, 0, 0),
              c.result);
    EXPECT_TRUE(script().sent.empty());
  }
}

TEST_F(ClassICSetup, DefaultEnvironment)
{
  SCSecurityObjectInfo info;
  info.extAuthKeyRef = 0x01;
  info.defaultSecurityEnvironment = 0x03;
  std::unique_ptr<SCFileHeader_ClassIC> mf(SCFileHeader_ClassIC::CreateNew(true));
  const Bytes ac = hex("*9:00");
  ASSERT_TRUE(mf->SetAccessConditions(ac.data(), 9));
  const std::string create = "00 DA 01 6D 0F 83 01 03 86 02 00 00 8F 06 00 00 00 00 00 00";
  struct Case {
    const char* what;
    unsigned int flags;
    std::vector<Step> steps;
    long result;
  } cases[] = {
      {"create only", 0x0001, {{create, "90 00"}}, SC_OK},
      {"restored", 0, {{"00 22 F3 03 00", "90 00"}}, SC_OK},
      {"missing: created", 0, {{"00 22 F3 03 00", "6A 88"}, {create, "90 00"}}, SC_OK},
      {"refused: deleted and created", 0,
       {{"00 22 F3 03 00", "69 82"}, {"80 E4 01 6D 01 03", "90 00"}, {create, "90 00"}}, SC_OK},
      {"refused twice", 0,
       {{"00 22 F3 03 00", "69 82"}, {"80 E4 01 6D 01 03", "69 82"}, {create, "69 82"}},
       SC_E_CARD_INCORRECTLY_INITIALIZED},
      {"creation refused", 0x0001, {{create, "69 82"}}, SC_E_ACCESS_DENIED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expect(c.steps);
    EXPECT_EQ(card->CreateDefaultMfBSObjects(info, mf.get(), nullptr, 0, nullptr, 0, nullptr, nullptr, 0, nullptr,
                                             0x80000010, nullptr, 0, c.flags),
              c.result);
    allUsed();
  }
}

TEST_F(ClassICSetup, AppletDeletion)
{
  struct Case {
    const char* answer;
    long result;
  } cases[] = {{"90 00", SC_OK}, {"69 85", SC_E_UNSUPPORTED_FEATURE}, {"6A 88", SC_CardStatus(0x6A88)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    model([&c](const Bytes& cmd) { return is(cmd, "80 E4") ? hex(c.answer) : hex("6F 00 90 00"); });
    EXPECT_EQ(card->DeleteCard(), c.result);
    ASSERT_FALSE(script().sent.empty());
    const Bytes& del = script().sent.back();
    EXPECT_EQ(toHex(del.data(), 2), "80 E4");
    EXPECT_NE(toHex(del).find(toHex(SCCard_ClassIC::appletId, 16)), std::string::npos);
  }
  EXPECT_EQ(card->TerminateCard(), SC_E_UNSUPPORTED_FEATURE);
}

}  // namespace
