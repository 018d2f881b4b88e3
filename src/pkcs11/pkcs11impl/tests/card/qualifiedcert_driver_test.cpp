// The qualified certificate file and the qualified-part flags over the real
// SetCOS 4.4.1 driver: the SigG profile is made by the SigG application on a
// stateful card behind the scripted reader, and the card manager reads its
// headers, life states and key information through the driver's own
// commands.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "libpkcs15/scpkcs15app.h"
#include "libpkcs15/siggapp.h"
#include "libsmartcard/sc_card_setcos441.h"
#include "libsmartcard/sc_errors.h"
#include "libsmartcard/sc_fileheader_setcos441.h"
#include "libsmartcard/tests/scripted_reader.h"
#include "libsmartcard/tests/setcos441_cardside.h"
#include "pkcs11karven.h"
#include "src/pkcs11/pkcs11impl/card/scardmgr.h"

namespace {

using scripted::Bytes;
using scripted::hex;
using scripted::script;

using setcos441sim::kAtr;

// The card of the driver tests, with files that CREATE FILE and DELETE FILE
// (of a named or of the selected file) make and remove, and selections answered with the header as created.
struct ProfileCard {
  setcos441sim::Card sim;
  std::map<unsigned short, Bytes> headers;

  ProfileCard() { headers[0x3F00] = hex("6F 0E 82 01 38 83 02 3F 00 8A 01 05 86 02 01 01"); }

  static unsigned short fidOf(const Bytes& fci)
  {
    size_t i = 2;
    while (i + 2 <= fci.size()) {
      const unsigned char tag = fci[i], len = fci[i + 1];
      if (tag == 0x83 && len == 2 && i + 4 <= fci.size())
        return static_cast<unsigned short>(fci[i + 2] << 8 | fci[i + 3]);
      i += 2 + len;
    }
    return 0;
  }

  Bytes handle(const Bytes& c)
  {
    if (c.size() >= 5 && c[1] == 0xE0) {
      Bytes fci(c.begin() + 5, c.end());
      const unsigned short fid = fidOf(fci);
      if (fid == 0) return {0x6A, 0x80};
      if (headers.count(fid) != 0) return {0x6A, 0x89};
      headers[fid] = fci;
      SCFileHeader_SetCOS441 h;
      h.Read(fci.data(), static_cast<unsigned int>(fci.size()));
      sim.files[fid].data = Bytes(h.IsBinaryFile() ? h.GetSize() : 0);
      sim.files[fid].keyFile = h.IsKeyFile();
      return {0x90, 0x00};
    }
    if (c.size() >= 4 && c[1] == 0xE4) {
      // Without an identifier (or with FFFF): the selected file.
      unsigned short fid = c.size() >= 7 ? static_cast<unsigned short>(c[5] << 8 | c[6]) : 0xFFFF;
      if (fid == 0xFFFF) fid = sim.current;
      if (headers.erase(fid) == 0) return {0x6A, 0x82};
      sim.files.erase(fid);
      return {0x90, 0x00};
    }
    if (c.size() >= 7 && c[1] == 0xA4 && c[4] >= 2) {
      const unsigned short fid = static_cast<unsigned short>(c[5 + c[4] - 2] << 8 | c[5 + c[4] - 1]);
      auto it = headers.find(fid);
      if (fid != 0x3F00 && it == headers.end() && sim.files.count(fid) == 0) return {0x6A, 0x82};
      Bytes r = sim.handle(c);
      if (it != headers.end() && r.size() == 2 && r[0] == 0x90) {
        Bytes out = it->second;
        out.push_back(0x90);
        out.push_back(0x00);
        return out;
      }
      return r;
    }
    return sim.handle(c);
  }
};

class QualifiedOnDriver : public scripted::ReaderFixture {
protected:
  void SetUp() override
  {
    ReaderFixture::SetUp();
    card.sim.cardId = hex("63 AA BB CC 53 01 02 03 00 00 00 00 00 00 00 00");
    script().atr = hex(kAtr);
    script().fallback = [this](const Bytes& c) { return card.handle(c); };
    connect(SC_RF_PROTO_T1, false);
    SCReaderCardLink* link = nullptr;
    ASSERT_EQ(SCCard::CreateCard(m_reader, &link, false, false), SC_OK);
    driver = dynamic_cast<SCCard_SetCOS441*>(link);
    ASSERT_NE(driver, nullptr);
    const unsigned short path[] = {0x3F00, 0x5015};
    dir.build(path, 2, "App");
    app = std::make_unique<SCPkcs15App>(driver, &dir);
    app->SetDefaultUserPinReference(0x81);
    app->SetDefaultSysKeyReference(0x01);
  }

  ProfileCard card;
  SCCard_SetCOS441* driver = nullptr;  // owned by the reader
  ASNPkcs15DIRRecord dir;
  std::unique_ptr<SCPkcs15App> app;
};

TEST_F(QualifiedOnDriver, ProfileInItsInitialisationState)
{
  SiggApp sigg(driver);
  ASSERT_EQ(sigg.CreateProfile(0, 0x81), SC_OK);

  // Personalisation leaves directory and file in their initialisation state.
  const long word = SCardManager::AnalyzeQualifiedCertificateFileAccessConditions(app.get());
  ASSERT_GE(word, 0) << std::hex << word;
  EXPECT_EQ(word & 0xE000, 0xC000) << std::hex << word;

  // The file is blank until a certificate is in it.
  EXPECT_EQ(SCardManager::IsQualifiedCertificateInitialized(driver), 0);
  CK_ULONG flags = 0;
  ASSERT_EQ(SCardManager::GetQualifiedPartCharacteristics(app.get(), &flags, true), CKR_OK);
  // Files present, none initiated or activated, no objects: no qualified PIN,
  // so the directory is not visible either.
  EXPECT_EQ(flags, 0x1111u) << std::hex << flags;

  ASSERT_EQ(sigg.ChangeDirToSigg(), SC_OK);
  unsigned char cert[6] = {0x30, 0x82, 0x01, 0x00, 0x02, 0x01};
  ASSERT_EQ(sigg.UpdateUserCertificateFile(cert, sizeof cert), SC_OK);
  EXPECT_EQ(SCardManager::IsQualifiedCertificateInitialized(driver), 1);
  ASSERT_EQ(sigg.GenerateUserRsaPrivateKey(1024, nullptr, 0), SC_OK);
  ASSERT_EQ(SCardManager::GetQualifiedPartCharacteristics(app.get(), &flags, true), CKR_OK);
  EXPECT_EQ(flags, 0x1331u) << std::hex << flags;

  // The file gone: the word says so and nothing of the file is analysed.
  ASSERT_EQ(driver->ChangeDirByPath(SiggApp::GetSigGAppPath(nullptr), 2, nullptr), SC_OK);
  ASSERT_EQ(driver->DeleteFileById(0xC000), SC_OK);
  const long absent = SCardManager::AnalyzeQualifiedCertificateFileAccessConditions(app.get());
  ASSERT_GE(absent, 0) << std::hex << absent;
  EXPECT_EQ(absent & 0xE033, 0xA000) << std::hex << absent;
  EXPECT_EQ(SCardManager::IsQualifiedCertificateInitialized(driver), 0);
}

// The write by the access word through the driver: resizing re-creates the
// file at the certificate's length before it is written; in place the file
// keeps its size. This application has no profile it may write, so the
// registration that follows is refused: the file holds the certificate.
TEST_F(QualifiedOnDriver, WriteInPlaceAndResized)
{
  SiggApp sigg(driver);
  ASSERT_EQ(sigg.CreateProfile(0, 0x81), SC_OK);
  const Bytes cert = hex("30 82 01 2C *300:5A");
  for (const long word : {0x0010L, 0x0070L}) {
    SCPkcs15ObjectAttributeList list;
    list.AddBinaryAttribute(SC_ATTR_ANY_VALUE, cert.data(), static_cast<unsigned>(cert.size()));
    void* h = nullptr;
    card.sim.files[0xC000].data.assign(2048, 0x00);
    EXPECT_EQ(SCardManager::GetInstance().WriteQualifiedCertificate(app.get(), &list, &h, word),
              CKR_TOKEN_WRITE_PROTECTED)
        << word;
    const Bytes& file = card.sim.files[0xC000].data;
    EXPECT_EQ(file.size(), word == 0x70 ? cert.size() : 2048u) << word;
    ASSERT_GE(file.size(), cert.size()) << word;
    EXPECT_TRUE(std::equal(cert.begin(), cert.end(), file.begin())) << word;
    EXPECT_EQ(SCardManager::IsQualifiedCertificateInitialized(driver), 1) << word;
  }
}

TEST_F(QualifiedOnDriver, NoSigGDirectory)
{
  EXPECT_EQ(SCardManager::AnalyzeQualifiedCertificateFileAccessConditions(app.get()), 0x2000);
  EXPECT_EQ(SCardManager::IsQualifiedCertificateInitialized(driver), 0);
  CK_ULONG flags = 0xDEAD;
  EXPECT_EQ(SCardManager::GetQualifiedPartCharacteristics(app.get(), &flags, true), CKR_OK);
  EXPECT_EQ(flags, 0u);
}

}  // namespace
