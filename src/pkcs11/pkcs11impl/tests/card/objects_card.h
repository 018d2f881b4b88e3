// A card with a written PKCS#15 application in a reader record of the card
// manager, for the card token's object calls: the file-system driver double
// of the PKCS#15 tests carries a default profile, and the application's own
// creation calls put certificates and data objects on it before the token
// sees the card. A private RSA key record is written into the private-key
// directory as the card would hold it. `reread` reads the card again through
// a fresh PKCS#15 view, so that tests see what really landed on the card.
#ifndef PKCS11IMPL_TESTS_OBJECTS_CARD_H
#define PKCS11IMPL_TESTS_OBJECTS_CARD_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "src/pkcs11/pkcs11impl/card/cardrecord.h"
#include "libpkcs15/asnpkcs15tokeninfo.h"
#include "libpkcs15/scpkcs15app.h"
#include "libpkcs15/scpkcs15card.h"
#include "libpkcs15/tests/pkcs15_profilecard.h"
#include "libsmartcard/sc_reader.h"
#include "src/pkcs11/pkcs11impl/card/scardmgr.h"
#include "src/pkcs11/pkcs11impl/tests/card/slotmgr_sim.h"
#include "suite_asn.h"
#include "suite_cli.h"

namespace objcard {

using Bytes = std::vector<unsigned char>;

constexpr const char* kReader = "Objects Reader";

// The reader of the record: a card is always present and never changes.
class PresentReader : public SCReader {
public:
  explicit PresentReader(const char* name) : SCReader(name) {}

private:
  long _Init(unsigned long*) override { return SC_OK; }
  long _Release() override { return SC_OK; }
  long _WaitForChange(unsigned int, bool) override { return SC_RS_PRESENT; }
  long _Connect(unsigned long*) override { return SC_OK; }
  long _Disconnect(unsigned long*) override { return SC_OK; }
  long _CardState(unsigned char*, unsigned int*) override { return SC_OK; }
  long _Lock() override { return SC_OK; }
  long _Unlock() override { return SC_OK; }
  long _TransmitAPDU(const unsigned char*, unsigned int, unsigned char*, unsigned int*) override
  {
    return SC_E_TRANSMISSION_FAILED;
  }
};

inline Bytes tlv(unsigned char tag, const Bytes& body)
{
  Bytes out{tag};
  if (body.size() < 0x80) {
    out.push_back(static_cast<unsigned char>(body.size()));
  } else {
    out.push_back(0x81);
    out.push_back(static_cast<unsigned char>(body.size()));
  }
  out.insert(out.end(), body.begin(), body.end());
  return out;
}
inline Bytes cat(std::initializer_list<Bytes> parts)
{
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
inline Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The driver double with RSA key import in the card's own format: what the
// card received is kept, and the key's public part is what it reveals.
class ObjectsCard : public p15test::ProfileCard {
public:
  // Word 3 of the capabilities: RSA import and use.
  std::uint32_t rsaCaps = 0x54;
  struct Imported {
    Bytes n, e, d, p, q;
  };
  std::vector<Imported> imported;

  long GetCardInfo(SCCardInfo_t* info) const override
  {
    ProfileCard::GetCardInfo(info);
    for (int b = 0; b < 4; ++b) info->capabilities[12 + b] = static_cast<unsigned char>(rsaCaps >> (8 * b));
    return 0;
  }
  long RsaImportPrivateKey(const unsigned char* n, int nBits, const unsigned char* d, int dBits,
                           const unsigned char* e, int eBits, const unsigned char* p, int pBits, const unsigned char* q,
                           int qBits, const unsigned char*, int, const unsigned char*, int, const unsigned char*, int,
                           unsigned short fid, unsigned char ref, unsigned short, unsigned long long,
                           const SCSecurityObjectInfo*) override
  {
    commands.push_back("IMPORT " + hex4(fid) + " " + std::to_string(ref));
    auto bytes = [](const unsigned char* v, int bits) { return v ? Bytes(v, v + (bits + 7) / 8) : Bytes(); };
    imported.push_back({bytes(n, nBits), bytes(e, eBits), bytes(d, dBits), bytes(p, pBits), bytes(q, qBits)});
    Path at = cwd;
    at.push_back(fid);
    fs[at].dir = false;
    fs[at].type = 111;
    return 0;
  }
  long RsaGetPublicKey(unsigned short* nLen, unsigned short* eLen, unsigned char* n, unsigned char* e,
                       SCRsaKeyOrigin* origin, unsigned char) override
  {
    if (imported.empty()) return SC_E_FILE_NOT_FOUND;
    const Imported& k = imported.back();
    if (*nLen < k.n.size() || *eLen < k.e.size()) return SC_E_INSUFFICIENT_BUFFER;
    std::memcpy(n, k.n.data(), k.n.size());
    std::memcpy(e, k.e.data(), k.e.size());
    *nLen = static_cast<unsigned short>(k.n.size());
    *eLen = static_cast<unsigned short>(k.e.size());
    *origin = SC_RSA_KEY_ORIGIN_IMPORTED;
    return 0;
  }
};

// A private RSA key record: private and modifiable, usage sign, key file 4B01.
inline Bytes privateKeyRecord(const std::string& label, unsigned char id, unsigned char authId)
{
  const Bytes common = cat({tlv(0x0C, text(label)), Bytes{0x03, 0x02, 0x06, 0xC0}, tlv(0x04, Bytes{authId})});
  const Bytes key = cat({tlv(0x04, Bytes{id}), Bytes{0x03, 0x02, 0x05, 0x20}, Bytes{0x02, 0x01, 0x01}});
  const Bytes type = cat({tlv(0x30, tlv(0x04, Bytes{0x3F, 0x00, 0x50, 0x15, 0x4B, 0x01})), Bytes{0x02, 0x02, 0x04, 0x00}});
  return tlv(0x30, cat({tlv(0x30, common), tlv(0x30, key), tlv(0xA1, tlv(0x30, type))}));
}

// A public, modifiable certificate record whose value lies at `path`.
inline Bytes certificateRecord(const std::string& label, unsigned char id, const Bytes& path)
{
  const Bytes common = cat({tlv(0x0C, text(label)), Bytes{0x03, 0x02, 0x06, 0x40}});
  return tlv(0x30, cat({tlv(0x30, common), tlv(0x30, tlv(0x04, Bytes{id})),
                        tlv(0xA1, tlv(0x30, tlv(0x30, tlv(0x04, path))))}));
}

// A self-signed certificate from the openssl command line, made once.
inline const Bytes& certificateDer()
{
  static const Bytes der = [] {
    suitetest::ScratchDir dir;
    std::string out;
    const bool ok = suitetest::run(dir,
                                   "openssl req -x509 -newkey rsa:1024 -nodes -subj /CN=Objects -days 2 "
                                   "-keyout k.pem -outform DER -out c.der",
                                   out);
    return ok ? suitetest::readFile(dir.file("c.der")) : Bytes();
  }();
  return der;
}

// The identifier of "Public Cert": 20 bytes, as a key hash would be.
inline Bytes publicCertificateId()
{
  Bytes id(20);
  for (std::size_t i = 0; i < id.size(); ++i) id[i] = static_cast<unsigned char>(0xC0 + i);
  return id;
}

// What the card carries before a test starts.
struct Contents {
  bool publicCertificate = true;   // "Public Cert", a 20-byte id, modifiable
  bool fixedCertificate = true;    // "Fixed Cert", id 12, not modifiable
  bool publicData = true;          // "Public Note"
  bool privateData = true;         // "Private Note", private
  bool privateKey = true;          // "Sign Key", id 11, private
  // The certificate of the qualified part of this card type (its value in
  // 3F00 DF01 C000), as "Qualified Cert".
  bool qualifiedCertificate = false;
};

class Fixture : public slotsim::Fixture {
protected:
  void SetUp() override
  {
    slotsim::Fixture::SetUp();
    ASSERT_FALSE(certificateDer().empty());
  }

  // Writes the profile and the contents, then hands the card to a reader
  // record of the card manager.
  void insert(const Contents& contents = Contents())
  {
    card = new ObjectsCard();
    card->cardType = 1;
    // The driver reports the first identifier no file of the card has.
    ObjectsCard* c = card;
    card->freeId = [c](unsigned short start) {
      for (unsigned id = start; id <= 0xFFFE; ++id) {
        bool used = false;
        for (const auto& f : c->fs) used = used || f.first.back() == id;
        if (!used) return static_cast<long>(id);
      }
      return static_cast<long>(SC_E_FILE_NOT_FOUND);
    };
    {
      SCPkcs15Card p15(card);
      SCPkcs15App* app = nullptr;
      SCSecurityObjectInfo info;
      info.soPinRef = 0x02;
      info.userPinRef = 0x01;
      ASSERT_EQ(p15.CreateNewDefaultPkcs15Profile(&app, info, "Objects"), 0);
      ASSERT_EQ(p15.WriteAllProfiles(), 0) << card->log();
      if (contents.publicCertificate) certificate(app, "Public Cert", publicCertificateId(), true);
      if (contents.fixedCertificate) certificate(app, "Fixed Cert", Bytes{12}, false);
      if (contents.publicData) data(app, "Public Note", false, "public text");
      if (contents.privateData) data(app, "Private Note", true, "private text");
    }
    if (contents.privateKey) appendRecord(0xA0, privateKeyRecord("Sign Key", 11, 0x01));
    if (contents.qualifiedCertificate) {
      card->addDir({0x3F00, 0xDF01});
      card->addFile({0x3F00, 0xDF01, 0xC000}, certificateDer());
      appendRecord(0xA4, certificateRecord("Qualified Cert", 13, {0x3F, 0x00, 0xDF, 0x01, 0xC0, 0x00}));
    }
    card->clearLog();

    SCReaderInfo* rec = SCardManager::GetInstance().GetReaders().AddCardInfo(kReader);
    ASSERT_NE(rec, nullptr);
    auto* reader = new PresentReader(kReader);
    rec->SetReader(reader);
    reader->Init(0);
    reader->Connect(SC_RF_NO_CARD_OBJECT);
    card->AttachToReader(reader, true);
  }

  // The directory file of a kind on the card (0xA0 private keys, 0xA4
  // certificates, 0xA7 data objects), from the ODF the profile wrote.
  std::vector<unsigned short> directoryPath(unsigned char kind)
  {
    SCPkcs15Card p15(card);
    EXPECT_EQ(p15.ReadProfileList(), 0);
    SCPkcs15App* app = p15.GetProfile(0);
    EXPECT_EQ(app->ReadProfile(true), 0);
    TypedPointerList<SCPkcs15PathObjectInfo>* files = app->GetDirectoryList(kind);
    EXPECT_TRUE(files && !files->IsEmpty());
    if (!files || files->IsEmpty()) return {};
    SCPath path;
    EXPECT_TRUE(files->GetAt(files->GetHeadPosition())->GetAbsolutePath(path));
    return std::vector<unsigned short>(path.GetIds(), path.GetIds() + path.GetLength());
  }

  // A fresh view of the card: the objects of a type with their labels.
  struct Reread {
    SCPkcs15Card p15;
    SCPkcs15App* app = nullptr;
    explicit Reread(SCCard* card) : p15(card)
    {
      EXPECT_EQ(p15.ReadProfileList(), 0);
      app = p15.GetProfile(0);
      EXPECT_NE(app, nullptr);
      if (app) {
        EXPECT_EQ(app->ReadProfile(true), 0);
      }
    }
    std::vector<void*> find(std::uint32_t type)
    {
      SCPkcs15ObjectAttributeList criteria;
      criteria.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, type);
      PointerList found(8);
      std::vector<void*> out;
      if (app->FindObjects(&criteria, found, false) < 0) return out;
      for (__ListPosition* p = found.GetHeadPosition(); p;) out.push_back(PointerList::GetNext(p));
      return out;
    }
    Bytes attribute(void* object, SCPkcs15AttributeType type)
    {
      SCPkcs15ObjectAttribute a(type);
      if (app->GetObjectAttribute(object, &a) != 0) return Bytes();
      return Bytes(a.GetData(), a.GetData() + a.GetLength());
    }
    std::string label(void* object)
    {
      const Bytes b = attribute(object, SC_ATTR_LABEL);
      return std::string(b.begin(), b.end());
    }
    std::vector<std::string> labels(std::uint32_t type)
    {
      std::vector<std::string> out;
      for (void* o : find(type)) out.push_back(label(o));
      return out;
    }
  };
  std::unique_ptr<Reread> reread() { return std::unique_ptr<Reread>(new Reread(card)); }

  ObjectsCard* card = nullptr;

  // A certificate record in `app` with the test certificate as its value.
  void certificate(SCPkcs15App* app, const char* label, const Bytes& id, bool modifiable)
  {
    SCPkcs15ObjectAttributeList attrs;
    attrs.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, 0x1000200);
    attrs.AddStringAttribute(SC_ATTR_LABEL, label, static_cast<unsigned>(std::strlen(label)));
    attrs.AddBinaryAttribute(SC_ATTR_CERT_ID, id.data(), static_cast<unsigned>(id.size()));
    attrs.AddFlagsAttribute(SC_ATTR_OBJECT_FLAGS, modifiable ? 2 : 0, 3);
    ASNany any(TAG_ANY);
    ASSERT_EQ(suitetest::readAll(any, certificateDer()), static_cast<long>(certificateDer().size()));
    ASSERT_NE(attrs.AddAsnDerAttribute(SC_ATTR_X509_VALUE, any), nullptr);
    void* handle = nullptr;
    ASSERT_EQ(app->CreateObject(&attrs, &handle, 0), 0) << card->log();
  }

private:
  void data(SCPkcs15App* app, const char* label, bool isPrivate, const std::string& value)
  {
    SCPkcs15ObjectAttributeList attrs;
    attrs.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, 0x600);
    attrs.AddStringAttribute(SC_ATTR_LABEL, label, static_cast<unsigned>(std::strlen(label)));
    attrs.AddFlagsAttribute(SC_ATTR_OBJECT_FLAGS, isPrivate ? 3 : 2, 3);
    attrs.AddBinaryAttribute(SC_ATTR_DATA_VALUE, reinterpret_cast<const unsigned char*>(value.data()),
                             static_cast<unsigned>(value.size()));
    void* handle = nullptr;
    ASSERT_EQ(app->CreateObject(&attrs, &handle, 0), 0) << card->log();
  }
  // Appends a record to the first directory file of a kind.
  void appendRecord(unsigned char kind, const Bytes& record)
  {
    const std::vector<unsigned short> file = directoryPath(kind);
    ASSERT_FALSE(file.empty());
    Bytes& bytes = card->fs[file].data;
    // The records come first; a zero octet where a record would start is
    // the free room of the directory file.
    std::size_t used = 0;
    while (used + 2 <= bytes.size() && bytes[used] != 0) {
      std::size_t length = bytes[used + 1], header = 2;
      if (length == 0x81) {
        length = bytes[used + 2];
        header = 3;
      } else if (length == 0x82) {
        length = (static_cast<std::size_t>(bytes[used + 2]) << 8) | bytes[used + 3];
        header = 4;
      }
      used += header + length;
    }
    ASSERT_LE(used, bytes.size());
    bytes.resize(used);
    bytes.insert(bytes.end(), record.begin(), record.end());
  }
};

}  // namespace objcard

#endif
