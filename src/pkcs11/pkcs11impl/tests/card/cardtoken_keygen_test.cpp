// The card token's key-pair generation over a card with a written PKCS#15
// application in a reader record of the card manager: the refusals of the
// templates before the card is touched, the mechanism check on the RSA word
// whatever the mechanism, qualified keys, the handles recorded for the new
// objects, a public key that is no token object, and the public key made
// from a new private key (with the private key destroyed again when that
// fails). The card double "generates" a key that openssl made.
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "src/pkcs11/pkcs11impl/card/cardrecord.h"
#include "libpkcs15/scpkcs15app.h"
#include "libpkcs15/scpkcs15card.h"
#include "libpkcs15/tests/pkcs15_profilecard.h"
#include "libsmartcard/logapi.h"
#include "libsmartcard/sc_reader.h"
#include "pkcs11karven.h"
#include "src/pkcs11/pkcs11impl/card/pkcs15token.h"
#include "src/pkcs11/pkcs11impl/card/scardmgr.h"
#include "src/pkcs11/pkcs11impl/tests/card/slotmgr_sim.h"
#include "suite_cli.h"

namespace {

using Bytes = std::vector<unsigned char>;

// insert() files the reader record under this name and then binds the token by the same name, so
// the token finds the card only while both use one string.
constexpr const char* kReader = "Keygen Reader";

// The modulus of a 1024-bit key made by openssl, once.
const Bytes& opensslModulus()
{
  // The static is filled on the first call and kept for the whole process, so every generation
  // hands back the same modulus. An empty vector stands for failure in any step, and SetUp() turns
  // that into a failed test.
  static const Bytes n = [] {
    suitetest::ScratchDir dir;
    Bytes out;
    if (!suitetest::run(dir, "openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 -out k.pem")) return out;
    FILE* f = std::fopen(dir.file("k.pem").c_str(), "r");
    if (!f) return out;
    EVP_PKEY* pkey = PEM_read_PrivateKey(f, nullptr, nullptr, nullptr);
    std::fclose(f);
    BIGNUM* bn = nullptr;
    // With bn null, EVP_PKEY_get_bn_param allocates the number, so it is freed here. Both free
    // calls below accept null, which lets the failure path share the same cleanup.
    if (pkey && EVP_PKEY_get_bn_param(pkey, "n", &bn) == 1) {
      // BN_num_bytes leaves out leading zeros, so a 1024-bit modulus gives exactly 128 bytes. The
      // comparison in PublicKeyFromTheNewPrivateKey relies on this form.
      out.resize(static_cast<size_t>(BN_num_bytes(bn)));
      BN_bn2bin(bn, out.data());
    }
    BN_free(bn);
    EVP_PKEY_free(pkey);
    return out;
  }();
  return n;
}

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
  // No APDU gets an answer through this reader. The card double serves its commands from memory,
  // and one that fell through to the reader would show up as a transmission failure.
  long _TransmitAPDU(const unsigned char*, unsigned int, unsigned char*, unsigned int*) override
  {
    return SC_E_TRANSMISSION_FAILED;
  }
};

// A card of the PKCS#15 file-system double that generates RSA key pairs
// into key files, handing back openssl's modulus and 65537.
class KeygenCard : public p15test::ProfileCard {
public:
  std::uint32_t rsaCaps = 0x51;  // generate, sign, decrypt
  int generations = 0;
  // Writes into files below this path are refused with the code given.
  Path refuseWritesIn;
  long writeRefusal = 0;

  long GetCardInfo(SCCardInfo_t* info) const override
  {
    // The base class fills the whole structure first, and the RSA words are written over it
    // afterwards. In the other order the base could undo them.
    ProfileCard::GetCardInfo(info);
    const std::uint32_t words[3] = {rsaCaps, 1024, 2048};
    // Each word goes in with its low byte first, starting at offset 12. For w = 1 the value 1024
    // (0x400) lands in bytes 16 to 19 as 00 04 00 00.
    for (int w = 0; w < 3; ++w)
      for (int b = 0; b < 4; ++b) info->capabilities[12 + 4 * w + b] = static_cast<unsigned char>(words[w] >> (8 * b));
    return 0;
  }
  long FindUnusedFileIdentifier(const unsigned short*, unsigned short, unsigned short start) override
  {
    // The search covers only direct children of the current directory and ignores the path passed
    // in. It begins at start itself, so a free start is returned unchanged, and 0xFFFF is never
    // handed out.
    for (unsigned int id = start; id < 0xFFFF; ++id) {
      Path p = cwd;
      p.push_back(static_cast<unsigned short>(id));
      if (fs.count(p) == 0) return static_cast<long>(id);
    }
    return SC_E_FILE_NOT_FOUND;
  }
  long CreateKeyFile(unsigned short type, int, int, unsigned short fid, SCFileLifeStatus, unsigned short,
                     unsigned long long, const SCSecurityObjectInfo&, unsigned char, SCFileHeader**) override
  {
    // The command is logged before the duplicate check, so a refused creation also appears in the
    // log that the tests print on failure.
    commands.push_back("CREATE_KEY " + hex4(fid));
    Path p = cwd;
    p.push_back(fid);
    if (fs.count(p) != 0) return SC_E_ALREADY_EXISTS;
    fs[p].dir = false;
    // keyFiles() recognises key files by this stored type, so it has to be kept with the entry.
    fs[p].type = type;
    return 0;
  }
  long RsaGeneratePublicKeyPair(int, unsigned short, unsigned short, unsigned char, unsigned char, int,
                                const unsigned char*, MemFile* n, MemFile* e) override
  {
    commands.push_back("GENERATE");
    // The counter rises before the buffer sizes are checked, so an attempt that fails still
    // counts. A count of 0 therefore means that the generation command never arrived.
    ++generations;
    const Bytes& modulus = opensslModulus();
    if (modulus.size() > static_cast<size_t>(n->length()) || e->length() < 3) return SC_E_BAD_PARAMS;
    // Both numbers are big-endian and right-aligned, with zeros in front. A 128-byte modulus in a
    // 130-byte buffer would start at offset 2, and the exponent takes the last three bytes of its
    // buffer.
    std::memset((*n)[0], 0, static_cast<size_t>(n->length()));
    std::memset((*e)[0], 0, static_cast<size_t>(e->length()));
    std::memcpy((*n)[0] + (n->length() - static_cast<long>(modulus.size())), modulus.data(), modulus.size());
    const unsigned char f4[3] = {0x01, 0x00, 0x01};
    std::memcpy((*e)[0] + (e->length() - 3), f4, 3);
    return 0;
  }
  long WriteBinaryFile(const unsigned char* data, unsigned short size) override
  {
    // This is a prefix match on the selected path, so the directory itself and everything below it
    // are refused. The size comparison must come before std::equal, which would otherwise read
    // past the end of a shorter selection. With writeRefusal at 0 every write goes through.
    if (writeRefusal != 0 && !refuseWritesIn.empty() && sel.size() >= refuseWritesIn.size() &&
        std::equal(refuseWritesIn.begin(), refuseWritesIn.end(), sel.begin())) {
      commands.push_back("WRITE refused");
      return writeRefusal;
    }
    return ProfileCard::WriteBinaryFile(data, size);
  }
  size_t keyFiles() const
  {
    size_t n = 0;
    // The conditional operator binds looser than &&, so the whole range test picks the 1 or 0. An
    // entry of type 110 or 113 counts, one of type 114 does not.
    for (const auto& f : fs) n += f.second.type >= 110 && f.second.type <= 113 ? 1 : 0;
    return n;
  }
};

class CardTokenKeygenTest : public slotsim::Fixture {
protected:
  void SetUp() override
  {
    slotsim::Fixture::SetUp();
    ASSERT_FALSE(opensslModulus().empty());
  }
  // Puts a fresh card with a written application into the reader and binds the token to it. The
  // application is written straight to the card object, before any reader is attached, since
  // PresentReader could not carry the commands.
  void insert(std::uint32_t rsaCaps)
  {
    card = new KeygenCard();
    card->cardType = 4;
    card->rsaCaps = rsaCaps;
    {
      SCPkcs15Card p15(card);
      SCPkcs15App* app = nullptr;
      SCSecurityObjectInfo info;
      info.soPinRef = 0x02;
      info.userPinRef = 0x01;
      ASSERT_EQ(p15.CreateNewDefaultPkcs15Profile(&app, info, "Keygen"), 0);
      ASSERT_EQ(p15.WriteAllProfiles(), 0) << card->log();
    }
    // Writing the profile filled the command log. It is emptied here so that a test can take an
    // empty log as proof that the token sent nothing.
    card->clearLog();
    SCReaderInfo* rec = SCardManager::GetInstance().GetReaders().AddCardInfo(kReader);
    ASSERT_NE(rec, nullptr);
    auto* reader = new PresentReader(kReader);
    rec->SetReader(reader);
    reader->Init(0);
    reader->Connect(SC_RF_NO_CARD_OBJECT);
    card->AttachToReader(reader, true);
    ASSERT_EQ(token.Setup(kReader, 0), 0);
  }
  // The objects of a type a fresh reader of the card finds.
  long countOnCard(std::uint32_t type)
  {
    // A new PKCS#15 view is built over the same card and its profile is read again, so the count
    // reflects what is stored in the card's files and not the objects the token holds in memory.
    SCPkcs15Card p15(card);
    EXPECT_EQ(p15.ReadProfileList(), 0);
    SCPkcs15App* app = p15.GetProfile(0);
    EXPECT_EQ(app->ReadProfile(true), 0);
    SCPkcs15ObjectAttributeList criteria;
    criteria.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, type);
    PointerList found(4);
    return app->FindObjects(&criteria, found, false);
  }

  KeygenCard* card = nullptr;
  CPkcs15Token token;
  CK_BBOOL yes = CK_TRUE, no = CK_FALSE;
  // The templates store pointers to these members, not their values, so they have to outlive each
  // GenerateKeyPair call. The type is CK_ULONG because the attribute length is given as sizeof
  // bits.
  CK_ULONG bits = 1024;
};

TEST_F(CardTokenKeygenTest, PrivateTokenAttributeIsCheckedBeforeTheCard)
{
  insert(0x51);
  suitetest::ScratchDir dir;
  const std::string logPath = dir.file("card.log");
  ASSERT_EQ(logAddFileLog(logPath.c_str()), 0);
  // Both bytes are nonzero, so the row is refused for its length of 2 and not for a false value.
  CK_BYTE two[2] = {1, 1};
  struct Case {
    const char* name;
    std::vector<CK_ATTRIBUTE> priv;
    CK_RV rv;
  };
  const Case cases[] = {
      {"CKA_TOKEN absent", {{CKA_SIGN, &yes, 1}}, CKR_TEMPLATE_INCOMPLETE},
      {"CKA_TOKEN of two bytes", {{CKA_TOKEN, two, 2}}, CKR_ATTRIBUTE_VALUE_INVALID},
      {"CKA_TOKEN false", {{CKA_TOKEN, &no, 1}}, CKR_TEMPLATE_INCONSISTENT},
  };
  CK_ATTRIBUTE pub[] = {{CKA_TOKEN, &yes, 1}, {CKA_MODULUS_BITS, &bits, sizeof bits}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The table is const, while the call takes a pointer to attributes it may modify, so each row
    // works on its own copy.
    std::vector<CK_ATTRIBUTE> priv = c.priv;
    CK_BBOOL onToken = CK_TRUE;
    EXPECT_EQ(token.GenerateKeyPair(CKM_RSA_PKCS_KEY_PAIR_GEN, priv.data(), priv.size(), pub, 2, 5, 6, &onToken),
              c.rv);
    // An empty command log shows that the refusal came from the template alone. The lookup after
    // it shows that a refused call leaves no handle behind.
    EXPECT_TRUE(card->commands.empty()) << card->log();
    EXPECT_EQ(token.GetPointerByHandle(5), nullptr);
  }
  // The file log is detached before its file is read back, so the text searched below is complete
  // and no later test writes to it.
  logDelFileLog();
  const Bytes log = suitetest::readFile(logPath);
  const std::string text(log.begin(), log.end());
  EXPECT_NE(text.find("CPkcs15Token::GenerateKeyPair(): atrybut CKA_TOKEN nieustawiony dla prvKey"),
            std::string::npos)
      << text;
  EXPECT_EQ(card->generations, 0);
}

TEST_F(CardTokenKeygenTest, CardAndTemplateRefusals)
{
  Bytes p256 = {0x06, 0x08, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x07};
  struct Case {
    const char* name;
    std::uint32_t rsaCaps;
    CK_MECHANISM_TYPE mech;
    bool qualified;
    CK_RV rv;
  };
  // 0x50 is 0x51 with bit 0 cleared, and that bit stands for generation. The last row keeps the
  // bit, so its refusal can come only from the qualified attribute.
  const Case cases[] = {
      {"RSA word without generation, RSA", 0x50, CKM_RSA_PKCS_KEY_PAIR_GEN, false, CKR_MECHANISM_INVALID},
      {"RSA word without generation, EC", 0x50, CKM_EC_KEY_PAIR_GEN, false, CKR_MECHANISM_INVALID},
      {"qualified key asked for", 0x51, CKM_RSA_PKCS_KEY_PAIR_GEN, true, CKR_ATTRIBUTE_VALUE_INVALID},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows share one reader name and one token, so the card manager is released before
    // insert() makes the next record.
    SCardManager::GetInstance().Release();
    insert(c.rsaCaps);
    const bool ec = c.mech == CKM_EC_KEY_PAIR_GEN;
    std::vector<CK_ATTRIBUTE> priv = {{CKA_TOKEN, &yes, 1}};
    if (c.qualified) priv.push_back({CKA_KARVEN_QUALIFIED_OBJECT, &yes, 1});
    std::vector<CK_ATTRIBUTE> pub = {{CKA_TOKEN, &yes, 1}};
    if (ec)
      pub.push_back({CKA_EC_PARAMS, p256.data(), p256.size()});
    else
      pub.push_back({CKA_MODULUS_BITS, &bits, sizeof bits});
    EXPECT_EQ(token.GenerateKeyPair(c.mech, priv.data(), priv.size(), pub.data(), pub.size(), 5, 6, nullptr), c.rv);
    EXPECT_EQ(card->generations, 0);
    EXPECT_EQ(countOnCard(SC_OBJ_PRIVATE_RSA_KEY), 0);
    EXPECT_EQ(token.GetPointerByHandle(5), nullptr);
  }
}

TEST_F(CardTokenKeygenTest, HandlesAreRecordedAndNotReused)
{
  struct Case {
    const char* name;
    std::uint32_t rsaCaps;
    CK_BBOOL pubToken;
    bool publicMade;
  };
  // 0x53 is 0x51 with bit 1 added. In the last row that bit alone leads to a public key object
  // although the template asks for none.
  const Case cases[] = {
      {"public key as a token object", 0x51, CK_TRUE, true},
      {"public key no token object, no public key files", 0x51, CK_FALSE, false},
      {"public key no token object, the card keeps public key files", 0x53, CK_FALSE, true},
  };
  CK_OBJECT_HANDLE hPriv = 5, hPub = 6;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The token lives through all rows, and a handle its map still holds is refused. The rows
    // therefore use 15 and 16, then 25 and 26, then 35 and 36.
    hPriv += 10;
    hPub += 10;
    SCardManager::GetInstance().Release();
    insert(c.rsaCaps);
    CK_BBOOL pubToken = c.pubToken;
    CK_ATTRIBUTE priv[] = {{CKA_TOKEN, &yes, 1}, {CKA_SIGN, &yes, 1}};
    CK_ATTRIBUTE pub[] = {{CKA_TOKEN, &pubToken, 1}, {CKA_MODULUS_BITS, &bits, sizeof bits}};
    // The flag starts as the opposite of the expected answer, so the check below passes only if
    // the call really writes it. In the second row it starts as CK_TRUE and must come back as
    // CK_FALSE.
    CK_BBOOL onToken = c.publicMade ? CK_FALSE : CK_TRUE;
    ASSERT_EQ(token.GenerateKeyPair(CKM_RSA_PKCS_KEY_PAIR_GEN, priv, 2, pub, 2, hPriv, hPub, &onToken), CKR_OK)
        << card->log();
    EXPECT_EQ(card->generations, 1);
    EXPECT_EQ(onToken, c.publicMade ? CK_TRUE : CK_FALSE);
    void* prv = token.GetPointerByHandle(hPriv);
    ASSERT_NE(prv, nullptr);
    SCPkcs15App* app = token.GetPkcs15App();
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(app->GetObjectType(prv), static_cast<long>(SC_OBJ_PRIVATE_RSA_KEY));
    void* pubObj = token.GetPointerByHandle(hPub);
    EXPECT_EQ(pubObj != nullptr, c.publicMade);
    if (pubObj) {
      EXPECT_EQ(app->GetObjectType(pubObj), static_cast<long>(SC_OBJ_PUBLIC_RSA_KEY));
    }
    EXPECT_EQ(countOnCard(SC_OBJ_PRIVATE_RSA_KEY), 1);
    EXPECT_EQ(countOnCard(SC_OBJ_PUBLIC_RSA_KEY), c.publicMade ? 1 : 0);
    // A handle the map holds already is refused before the card.
    EXPECT_EQ(token.GenerateKeyPair(CKM_RSA_PKCS_KEY_PAIR_GEN, priv, 2, pub, 2, hPriv, 0, nullptr),
              CKR_OBJECT_HANDLE_INVALID);
    // Without a public key hPub never entered the map, so there is no clash to test. Here the
    // private handle is 0, which leaves hPub as the cause of the refusal.
    if (c.publicMade) {
      EXPECT_EQ(token.GenerateKeyPair(CKM_RSA_PKCS_KEY_PAIR_GEN, priv, 2, pub, 2, 0, hPub, nullptr),
                CKR_OBJECT_HANDLE_INVALID);
    }
    // The count still stands at 1, so the refused calls above did not reach the card's generation
    // command.
    EXPECT_EQ(card->generations, 1);
  }
}

TEST_F(CardTokenKeygenTest, PublicKeyFromTheNewPrivateKey)
{
  struct Case {
    const char* name;
    bool refusePublicDirectory;
    CK_RV rv;
  };
  const Case cases[] = {
      {"created from the modulus and exponent", false, CKR_OK},
      {"a refused public directory destroys the private key", true, CKR_DEVICE_ERROR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SCardManager::GetInstance().Release();
    insert(0x51);
    SCPkcs15App* app = nullptr;
    ASSERT_EQ(token.IsTokenPresent(&app, nullptr), CKR_OK);
    // A private key generated without a public key.
    SCPkcs15ObjectAttributeList prv;
    prv.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, SC_OBJ_PRIVATE_RSA_KEY);
    prv.AddIntegerAttribute(SC_ATTR_RSA_PRKEY_MODULUS_LENGTH, 1024);
    void* prvObj = nullptr;
    void* none = nullptr;
    // The null list in second place means that no public key is described, which leaves only a
    // private key object for the call under test to work from.
    ASSERT_EQ(app->RsaGeneratePublicKeyPair(&prv, nullptr, &prvObj, &none, 0), 0) << card->log();
    ASSERT_EQ(countOnCard(SC_OBJ_PRIVATE_RSA_KEY), 1);
    if (c.refusePublicDirectory) {
      // The refusal is armed only after the private key exists, so its own generation succeeds and
      // just the later writes for the public key fail.
      card->refuseWritesIn = {0x3F00, 0x5015, 0x5000, 0x5400};
      card->writeRefusal = SC_CardStatus(0x6581);
    }
    SCPkcs15ObjectAttributeList pub;
    pub.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, SC_OBJ_PUBLIC_RSA_KEY);
    // The length 12 counts the characters of the label without the terminating zero.
    pub.AddStringAttribute(SC_ATTR_LABEL, "From private", 12);
    // A modulus already in the list is replaced by the private key's.
    const unsigned char stale[] = {0x01, 0x02};
    pub.AddIntegerAttribute(SC_ATTR_RSA_PUBKEY_MODULUS, stale, sizeof stale);
    // A non-null start value lets the failing row prove that the call resets the pointer.
    void* pubObj = reinterpret_cast<void*>(1);
    const CK_RV rv = CPkcs15Token::CreatePublicKeyFromPrivateKey(app, prvObj, &pub, &pubObj);
    if (c.rv == CKR_OK) {
      ASSERT_EQ(rv, CKR_OK) << card->log();
      ASSERT_NE(pubObj, nullptr);
      SCPkcs15ObjectAttribute n(SC_ATTR_RSA_PUBKEY_MODULUS);
      ASSERT_EQ(app->GetObjectAttribute(pubObj, &n), 0);
      // An encoded integer whose top bit is set carries a leading zero byte, so 128 bytes may come
      // back as 129. The zeros are removed before comparing with openssl's bare modulus.
      Bytes got(n.GetData(), n.GetData() + n.GetLength());
      while (!got.empty() && got[0] == 0) got.erase(got.begin());
      EXPECT_EQ(got, opensslModulus());
      EXPECT_EQ(countOnCard(SC_OBJ_PUBLIC_RSA_KEY), 1);
      EXPECT_EQ(countOnCard(SC_OBJ_PRIVATE_RSA_KEY), 1);
    } else {
      EXPECT_NE(rv, CKR_OK);
      EXPECT_EQ(pubObj, nullptr);
      EXPECT_EQ(app->FindListWithObject(prvObj), nullptr) << "the private key is destroyed";
      card->writeRefusal = 0;
      EXPECT_EQ(countOnCard(SC_OBJ_PUBLIC_RSA_KEY), 0);
      // The profile no longer listing the key is not enough. The key file created during
      // generation must be gone from the card as well.
      EXPECT_EQ(card->keyFiles(), 0u) << card->log();
    }
  }
}

}  // namespace
