// Secure messaging set up by the card contents refresh on a personalised
// IAS-ECC card: the card simulator's application names its static key in
// TokenInfo, the refresh finds the module's key set of that cipher (built in
// or from the key-set file) and authenticates with it; later commands travel
// protected. Failing, disabled and required set-ups, and the set-up again
// after the card was reset.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "src/pkcs11/pkcs11impl/card/cardrecord.h"
#include "cardsim_ias.h"
#include "libpkcs15/scpkcs15app.h"
#include "libpkcs15/scpkcs15err.h"
#include "libsmartcard/logapi.h"
#include "libsmartcard/sc_card.h"
#include "libsmartcard/sc_reader.h"
#include "libsmartcard/sc_smctx.h"
#include "src/pkcs11/pkcs11impl/card/scardmgr.h"
#include "src/pkcs11/pkcs11impl/card/smkeysets.h"
#include "src/pkcs11/pkcs11impl/tests/card/simreaders.h"

namespace {

using cardsim::IasCard;
using Bytes = IasCard::Bytes;

const char* const kReaderName = "IAS Sim 0";

struct World {
  std::unique_ptr<IasCard> card;
  bool changed = false;  // the card was reset since the last remembered query
  unsigned long commands = 0;
  unsigned long mseForAuthentication = 0;  // MSE SET AT for mutual authentication seen
  std::vector<Bytes> mseKeyAgreement;      // CLA INS P1 P2 Lc of each MSE SET KAT (22 41 A6)
};

World& world()
{
  static World w;
  return w;
}

// One reader whose card is the simulator, in this process.
class SimReader : public SCReader {
public:
  explicit SimReader(const char* name) : SCReader(name) {}

private:
  long _Init(unsigned long*) override { return SC_OK; }
  long _Release() override { return SC_OK; }
  long _WaitForChange(unsigned int, bool remember) override
  {
    World& w = world();
    const long st = (w.card ? SC_RS_PRESENT : 0) | (w.changed ? SC_RS_CHANGED : 0);
    if (remember) w.changed = false;
    return st;
  }
  long _Connect(unsigned long* flags) override
  {
    if (!world().card) return SC_E_NO_SMARTCARD;
    *flags = (*flags & ~(0x30ul | SC_RF_PROTO_MASK)) | SC_RF_SHARED | SC_RF_PROTO_T1;
    world().card->Reset();
    return SC_OK;
  }
  long _Disconnect(unsigned long*) override { return SC_OK; }
  long _Reconnect(unsigned long* flags) override { return _Connect(flags); }
  long _CardState(unsigned char* atr, unsigned int* atrLen) override
  {
    if (!world().card) return SC_E_CARD_REMOVED;
    if (atr && atrLen) {
      const Bytes& a = world().card->Atr();
      const unsigned int n = a.size() < *atrLen ? static_cast<unsigned int>(a.size()) : *atrLen;
      std::memcpy(atr, a.data(), n);
      *atrLen = n;
    }
    return SC_OK;
  }
  long _Lock() override { return SC_OK; }
  long _Unlock() override { return SC_OK; }
  long _TransmitAPDU(const unsigned char* cmd, unsigned int cmdLen, unsigned char* resp,
                     unsigned int* respLen) override
  {
    World& w = world();
    if (!w.card) return SC_E_CARD_REMOVED;
    ++w.commands;
    if (cmdLen >= 4 && cmd[1] == 0x22 && cmd[2] == 0xC1 && cmd[3] == 0xA4) ++w.mseForAuthentication;
    if (cmdLen >= 5 && cmd[1] == 0x22 && cmd[2] == 0x41 && cmd[3] == 0xA6) w.mseKeyAgreement.emplace_back(cmd, cmd + 5);
    const Bytes answer = w.card->Process(Bytes(cmd, cmd + cmdLen));
    if (answer.size() > *respLen) return SC_E_INSUFFICIENT_BUFFER;
    std::memcpy(resp, answer.data(), answer.size());
    *respLen = static_cast<unsigned int>(answer.size());
    return SC_OK;
  }
};

long listReaders(char* buffer, unsigned int* size, unsigned int)
{
  const std::string all = std::string(kReaderName) + '\0' + '\0';
  if (*size < all.size()) {
    *size = static_cast<unsigned int>(all.size());
    return SC_E_INSUFFICIENT_BUFFER;
  }
  std::memcpy(buffer, all.data(), all.size());
  *size = static_cast<unsigned int>(all.size());
  return SC_OK;
}

SCReader* createReader(const char* name) { return new SimReader(name); }

Bytes unhex(const std::string& s)
{
  Bytes out;
  for (std::size_t i = 0; i + 1 < s.size(); i += 2) out.push_back(static_cast<unsigned char>(std::stoul(s.substr(i, 2), nullptr, 16)));
  return out;
}

// The module's default sets (what a card personalised for them holds).
const char* const kDefault3Des = "404142434445464748494A4B4C4D4E4F";
const char* const kDefaultAes = "707172737475767778797A7B7C7D7E7F";
const char* const kDefaultAes256 = "A0A1A2A3A4A5A6A7A8A9AAABACADAEAFB0B1B2B3B4B5B6B7B8B9BABBBCBDBEBF";
// Keys no default set holds.
const char* const kOtherAes = "00112233445566778899AABBCCDDEEFF";
const char* const kOther3Des = "0123456789ABCDEFFEDCBA9876543210";

class RefreshSecureMessaging : public ::testing::Test {
protected:
  void SetUp() override
  {
    SCardManager& m = SCardManager::GetInstance();
    ASSERT_TRUE(readers.Attach("IasSim", listReaders, createReader, SCCard::CreateCard, 0x10000000u));
    savedSm = m.GetSmConfigFlags();
    m.SetSmConfigFlags(0, 0);
    world() = World();
    dir = "/tmp/cardsm_" + std::to_string(getpid());
    ::mkdir(dir.c_str(), 0700);
  }
  void TearDown() override
  {
    readers.Detach();
    SCardManager::GetInstance().SetSmConfigFlags(savedSm, 0);
    loadSmKeySetFile(nullptr, nullptr);
    world() = World();
    std::remove((dir + "/sets").c_str());
    ::rmdir(dir.c_str());
  }
  // Puts the personalised card with this static key in the reader.
  void insert(const char* cipher, const char* keyHex)
  {
    world() = World();
    world().card.reset(new IasCard(IasCard::kModelPersonalised));
    ASSERT_TRUE(world().card->SetSmKey(cipher, unhex(keyHex)));
    world().changed = true;
  }
  SCReaderInfo* reader()
  {
    SCardManager& m = SCardManager::GetInstance();
    if (m.RefreshReaderList() != 0) return nullptr;
    return m.FindReaderInfoByName(kReaderName);
  }
  static SCCard* cardOf(SCReaderInfo* info) { return dynamic_cast<SCCard*>(info->GetReader()->GetCard()); }
  static const SCSmCtx* context(SCReaderInfo* info)
  {
    SCCard* c = cardOf(info);
    return c ? c->GetSMContext() : nullptr;
  }
  // A command after the refresh: answered, and protected when a session stands.
  static long selectApplication(SCReaderInfo* info)
  {
    const unsigned char aid[] = {0xA0, 0x00, 0x00, 0x00, 0x63, 0x50, 0x4B, 0x43, 0x53, 0x2D, 0x31, 0x35};
    unsigned char resp[258];
    unsigned short n = sizeof resp;
    const long r = cardOf(info)->SendCommand(0x00, 0xA4, 0x04, 0x0C, aid, sizeof aid, resp, &n);
    return r < 0 ? r : static_cast<long>(cardOf(info)->GetLastSW());
  }
  std::string writeSets(const std::string& text)
  {
    const std::string path = dir + "/sets";
    std::ofstream(path) << text;
    ::chmod(path.c_str(), 0600);
    return path;
  }
  simreaders::ManagerOnSimReaders readers;
  unsigned savedSm = 0;
  std::string dir;
};

TEST_F(RefreshSecureMessaging, StaticKeyOfEveryBuiltInSet)
{
  struct Case {
    const char* what;
    const char* cipher;
    const char* key;
  } cases[] = {
      {"two-key triple DES", "3DES_112", kDefault3Des},
      {"AES-128", "AES", kDefaultAes},
      {"AES-256", "AES256", kDefaultAes256},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SCardManager& m = SCardManager::GetInstance();
    m.Release();
    insert(c.cipher, c.key);
    SCReaderInfo* info = reader();
    ASSERT_NE(info, nullptr);
    ASSERT_EQ(m.RefreshReaderInfo(info, 0, false), 0);
    EXPECT_EQ(world().card->MutualAuthentications(), 1u);
    const SCSmCtx* ctx = context(info);
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(ctx->GetStaticAuthKeyRef(), IasCard::kSmKeyRef);
    EXPECT_TRUE(ctx->IsActive());
    SCPkcs15App* app = info->GetPkcs15App(0);
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(app->GetSecurityInfo().getSmKeyRef(), IasCard::kSmKeyRef);
    ASSERT_EQ(app->GetSecurityInfo().getSmKeyDescriptors().size(), 1u);
    // Later commands are protected and the card accepts them.
    EXPECT_EQ(selectApplication(info), 0x9000);
    EXPECT_TRUE(world().card->SmActive());
    // The unchanged card keeps its session: no second authentication.
    EXPECT_EQ(m.RefreshReaderInfo(info, 0, false), 0);
    EXPECT_EQ(world().card->MutualAuthentications(), 1u);
  }
}

TEST_F(RefreshSecureMessaging, SetUpOutcomes)
{
  struct Case {
    const char* what;
    const char* cipher;
    const char* key;
    unsigned smFlags;      // into the secure-messaging configuration word
    const char* setsFile;  // key-set file contents, or null for the built-in sets
    long result;
    bool session;
    unsigned long mse;     // MSE SET AT for authentication sent
    unsigned char keyRefAfter;
  } cases[] = {
      {"a key no set holds: tried, disabled, not fatal", "AES", kOtherAes, 0, nullptr, 0, false, 1, 0xFF},
      {"the key-set file holds the card's key", "AES", kOtherAes, 0, "AES 7 00112233445566778899AABBCCDDEEFF "
       "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F\n", 0, true, 1, IasCard::kSmKeyRef},
      {"the key-set file replaces the built-in sets", "AES", kDefaultAes, 0, "3DES_112 1 "
       "0123456789ABCDEFFEDCBA9876543210 000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F\n", 0,
       false, 0, 0xFF},
      {"triple DES from the key-set file", "3DES_112", kOther3Des, 0, "3DES_112 1 "
       "0123456789ABCDEFFEDCBA9876543210 000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F\n", 0,
       true, 1, IasCard::kSmKeyRef},
      {"secure messaging off", "AES", kDefaultAes, 0x200, nullptr, 0, false, 0, IasCard::kSmKeyRef},
      {"required, and the card's key is unknown", "AES", kOtherAes, 0x300, nullptr,
       static_cast<long>(SC_E_PKCS15_UNSUPPORTED_PROFILE), false, 1, 0xFF},
      {"required, and set up", "AES", kDefaultAes, 0x300, nullptr, 0, true, 1, IasCard::kSmKeyRef},
      {"DES-based secure messaging turned off", "3DES_112", kDefault3Des, 0x4000000, nullptr, 0, false, 0, 0xFF},
      {"AES-based secure messaging turned off", "AES256", kDefaultAes256, 0x8000000, nullptr, 0, false, 0, 0xFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SCardManager& m = SCardManager::GetInstance();
    m.Release();
    m.SetSmConfigFlags(c.smFlags, 0);
    std::string why;
    ASSERT_TRUE(loadSmKeySetFile(c.setsFile ? writeSets(c.setsFile).c_str() : nullptr, &why)) << why;
    insert(c.cipher, c.key);
    SCReaderInfo* info = reader();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(m.RefreshReaderInfo(info, 0, false), c.result);
    EXPECT_EQ(world().card->SmActive(), c.session);
    const SCSmCtx* ctx = context(info);
    EXPECT_EQ(ctx != nullptr && ctx->IsActive(), c.session);
    EXPECT_EQ(world().mseForAuthentication, c.mse);
    SCPkcs15App* app = info->GetPkcs15App(0);
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(app->GetSecurityInfo().getSmKeyRef(), c.keyRefAfter);
    // A disabled set-up is not tried again on the next refresh.
    m.RefreshReaderInfo(info, 0, false);
    EXPECT_EQ(world().mseForAuthentication, c.mse);
    if (c.result == 0) {
      EXPECT_EQ(selectApplication(info), 0x9000);
    }
  }
}

TEST_F(RefreshSecureMessaging, ResetCardIsAuthenticatedAgain)
{
  SCardManager& m = SCardManager::GetInstance();
  insert("AES", kDefaultAes);
  SCReaderInfo* info = reader();
  ASSERT_NE(info, nullptr);
  ASSERT_EQ(m.RefreshReaderInfo(info, 0, false), 0);
  ASSERT_EQ(world().card->MutualAuthentications(), 1u);
  // Another application resets the card: its session is gone.
  world().card->Reset();
  world().changed = true;
  EXPECT_FALSE(world().card->SmActive());
  EXPECT_EQ(m.RefreshReaderInfo(info, 0, false), 0);
  EXPECT_EQ(world().card->MutualAuthentications(), 2u);
  EXPECT_TRUE(world().card->SmActive());
  EXPECT_EQ(selectApplication(info), 0x9000);
}

TEST_F(RefreshSecureMessaging, CardWithoutKeyObjectNamesNoKey)
{
  // TokenInfo names the key, the card has no key object for it: the
  // application has no static secure-messaging key and nothing is tried.
  SCardManager& m = SCardManager::GetInstance();
  world().card.reset(new IasCard(IasCard::kModelPersonalised));
  ASSERT_TRUE(world().card->SetSmKey("AES", unhex(kDefaultAes)));
  // An empty object deletes it (PUT DATA 70 { BF8B05 00 }).
  const Bytes del = {0x00, 0xDB, 0x3F, 0xFF, 0x06, 0x70, 0x04, 0xBF, 0x8B, IasCard::kSmKeyRef, 0x00};
  world().card->Process({0x00, 0xA4, 0x04, 0x00, 0x10, 0xA0, 0x00, 0x00, 0x00, 0x77, 0x01, 0x08, 0x00, 0x07, 0x00,
                         0x00, 0xFE, 0x00, 0x00, 0x01, 0x00});
  ASSERT_EQ(world().card->Process(del), (Bytes{0x90, 0x00}));
  world().changed = true;
  SCReaderInfo* info = reader();
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(m.RefreshReaderInfo(info, 0, false), 0);
  EXPECT_EQ(world().mseForAuthentication, 0u);
  SCPkcs15App* app = info->GetPkcs15App(0);
  ASSERT_NE(app, nullptr);
  EXPECT_EQ(app->GetSecurityInfo().getSmKeyRef(), 0xFF);
  EXPECT_TRUE(app->GetSecurityInfo().getSmKeyDescriptors().empty());
}

// The refresh's lines in the card log: only with the logging flag, and then
// the TokenInfo of the card as text, seInfo and supported algorithms included,
// and the secure-messaging set-up without its key.
TEST_F(RefreshSecureMessaging, TokenInfoDumpOnlyWithTheLoggingFlag)
{
  const std::string logPath = dir + "/card.log";
  const std::string dump =
      "PKCS#15: SCardManager::RefreshReaderInfo(IAS Sim 0, idx 0), TokenInfo:\n"
      "Token info version: 00\n"
      "Serial number:   0A0B0C0D0E0F1011\n"
      "Manufacturer ID: NOVARI TRELK Sp. z o.o.\n"
      "Token label:     <empty>\n"
      "Token flags:     Flags: 01\n"
      "Security Environment Info List:\n"
      "  se: 5 (0x05), owner: 1.3.6.1.4.1.32473.9.2.9.3.4\n"
      "Supported Algorithm List:\n"
      "  Algo 1:\n"
      "    mechanism: CKM_RSA_PKCS\n"
      "    parameters: 05 00\n"
      "    operations: Flags: 1\n";
  for (unsigned flags : {0u, static_cast<unsigned>(SCardManager::CF_PKCS15_LOGGING)}) {
    SCOPED_TRACE(flags);
    SCardManager& m = SCardManager::GetInstance();
    m.Release();
    m.SetAllPkcs15ConfigFlags(0x10000000u | flags);
    std::remove(logPath.c_str());
    ASSERT_EQ(logAddFileLog(logPath.c_str()), 0);
    insert("AES", kDefaultAes);
    SCReaderInfo* info = reader();
    ASSERT_NE(info, nullptr);
    const long r = m.RefreshReaderInfo(info, 0, false);
    logDelFileLog();
    ASSERT_EQ(r, 0);
    std::ifstream in(logPath);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string log = ss.str();
    std::remove(logPath.c_str());
    if (!flags) {
      // The card manager writes nothing (the PKCS#15 layer's own notes about
      // key objects the card lacks are not its lines).
      EXPECT_EQ(log.find("PKCS#15: SCardManager::"), std::string::npos) << log;
      EXPECT_EQ(log.find("TokenInfo:"), std::string::npos) << log;
      continue;
    }
    const std::size_t at = log.find("PKCS#15: SCardManager::RefreshReaderInfo(IAS Sim 0, idx 0), TokenInfo:");
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.substr(at, dump.size()), dump);
    EXPECT_NE(log.find("PKCS#15: SCardManager::RefreshReaderInfo(IAS Sim 0, idx 0), found info about SM params - "
                       "setting up Secure Messaging using AES key 5"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Secure messaging setup success, setting to automatic re-setup:"), std::string::npos) << log;
    // The key bytes never reach the log.
    EXPECT_EQ(log.find("707172737475767778797A7B7C7D7E7F"), std::string::npos);
    EXPECT_EQ(log.find("70 71 72 73 74 75 76 77"), std::string::npos);
  }
}

// A card whose personalisation was never ended refuses to have its files
// read: the refresh marks it not activated (not blank, not foreign) and sets
// nothing up.
TEST_F(RefreshSecureMessaging, CardNotYetActivated)
{
  SCardManager& m = SCardManager::GetInstance();
  world().card.reset(new IasCard(IasCard::kModelNotActivated));
  world().changed = true;
  SCReaderInfo* info = reader();
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(m.RefreshReaderInfo(info, 0, false), static_cast<long>(SC_E_PKCS15_CARD_NOT_ACTIVATED));
  EXPECT_NE(info->GetFlags(READER_FLAG_NOT_ACTIVATED), 0u);
  EXPECT_EQ(info->GetFlags(READER_FLAG_CARD_NOT_INITIALIZED), 0u);
  EXPECT_EQ(world().mseForAuthentication, 0u);
  EXPECT_EQ(SCardManager::MapToPkcs11Error(SC_E_PKCS15_CARD_NOT_ACTIVATED, false),
            static_cast<CK_RV>(CKR_INTERNAL_CARD_NOT_ACTIVATED));
}

// X9.42 domain parameters of the 1024-bit MODP group with the 160-bit
// prime-order subgroup of RFC 5114 (section 2.1), DER.
Bytes rfc5114Group1()
{
  return unhex(
      "3082011F"
      "028181"
      "00B10B8F96A080E01DDE92DE5EAE5D54EC52C99FBCFB06A3C69A6A9DCA52D23B616073E28675A23D189838EF1E2EE652C013ECB4AEA9"
      "06112324975C3CD49B83BFACCBDD7D90C4BD7098488E9C219A73724EFFD6FAE5644738FAA31A4FF55BCCC0A151AF5F0DC8B4BD45BF37"
      "DF365C1A65E68CFDA76D4DA708DF1FB2BC2E4A4371"
      "028181"
      "00A4D1CBD5C3FD34126765A442EFB99905F8104DD258AC507FD6406CFF14266D31266FEA1E5C41564B777E690F5504F213160217B4B0"
      "1B886A5E91547F9E2749F4D7FBD7D3B9A92EE1909D0D2263F80A76A6A24C087A091F531DBF0A0169B6A28AD662A4D18E73AFA32D779D"
      "5918D08BC8858F4DCEF97C2A24855E6EEB22B3B2E5"
      "0215"
      "00F518AA8781A8DF278ABA4E7D64B7CB9D49462353");
}

// Diffie-Hellman parameters in TokenInfo: the set-up is tried on a card that
// offers none, fails without failing the refresh (unless secure messaging is
// required) and is not tried again; a static-key session makes it needless,
// and the configuration can turn it off.
TEST_F(RefreshSecureMessaging, DiffieHellmanParameters)
{
  struct Case {
    const char* what;
    bool staticKey;
    unsigned smFlags;
    long result;
    bool tried;           // the DH set-up was attempted
    unsigned char dhRefAfter;
  } cases[] = {
      {"the card offers no DH set-up", false, 0, 0, true, 0xFF},
      {"required secure messaging", false, 0x300, static_cast<long>(SC_E_PKCS15_UNSUPPORTED_PROFILE), true, 0xFF},
      {"DH-based secure messaging turned off", false, 0x2000000, 0, false, 0x02},
      {"a static-key session stands", true, 0, 0, false, 0x02},
      {"secure messaging off", true, 0x200, 0, false, 0x02},
  };
  const std::string logPath = dir + "/dh.log";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SCardManager& m = SCardManager::GetInstance();
    m.Release();
    m.SetAllPkcs15ConfigFlags(0x10000000u | SCardManager::CF_PKCS15_LOGGING);
    m.SetSmConfigFlags(c.smFlags, 0);
    insert("AES", kDefaultAes);
    world().card->SetDhParameters(rfc5114Group1(), 0x02, c.staticKey);
    std::remove(logPath.c_str());
    ASSERT_EQ(logAddFileLog(logPath.c_str()), 0);
    SCReaderInfo* info = reader();
    ASSERT_NE(info, nullptr);
    const long r = m.RefreshReaderInfo(info, 0, false);
    const unsigned long commands = world().commands;
    // The unchanged card refreshed again: nothing disabled is tried anew.
    m.RefreshReaderInfo(info, 0, false);
    logDelFileLog();
    EXPECT_EQ(r, c.result);
    std::ifstream in(logPath);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string log = ss.str();
    const bool tried = log.find("found info about DH SM params - setting up Secure Messaging using 2 dhgroup") !=
                       std::string::npos;
    EXPECT_EQ(tried, c.tried) << log;
    if (c.tried) {
      EXPECT_NE(log.find("Secure messaging setup failed, disabling it:"), std::string::npos) << log;
      EXPECT_EQ(world().commands, commands);
    }
    EXPECT_EQ(world().card->SmActive(), c.staticKey && c.smFlags != 0x200);
    SCPkcs15App* app = info->GetPkcs15App(0);
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(app->GetSecurityInfo().getSmDhParamsRef(), c.dhRefAfter);
    EXPECT_FALSE(app->GetSecurityInfo().getSmDhParams().P.isZero());
  }
  std::remove(logPath.c_str());
}

// A card that agrees keys under the group TokenInfo names: the refresh sets
// up a Diffie-Hellman session, later commands travel protected and the card
// accepts them, and an unchanged card keeps its session. The host's value of
// a 2048-bit group does not fit one command: it goes in a chain of two MSE
// SET commands. A card that answers
// a value outside the group, an empty value or refuses the host's value gets
// no session, and the refresh goes on in the clear (unless required).
TEST_F(RefreshSecureMessaging, DiffieHellmanAgreement)
{
  struct Case {
    const char* what;
    IasCard::DhFault fault;
    bool otherGroupOnCard;  // the card agrees under another reference
    unsigned smFlags;
    long result;
    bool session;
    const char* logLine;  // a line the set-up logs
    const Bytes& (*group)() = IasCard::Rfc5114Group1;
    size_t mseCommands = 1;  // MSE SET KAT commands that carry the host's value
  } cases[] = {
      {"the card agrees", IasCard::DhFault::kNone, false, 0, 0, true,
       "found info about DH SM params - setting up Secure Messaging using 2 dhgroup"},
      {"2048-bit group, 224-bit subgroup", IasCard::DhFault::kNone, false, 0, 0, true,
       "found info about DH SM params - setting up Secure Messaging using 2 dhgroup", IasCard::Rfc5114Group2048_224, 2},
      {"2048-bit group, 256-bit subgroup, secure messaging required", IasCard::DhFault::kNone, false, 0x300, 0, true,
       "Secure messaging setup success, setting to automatic re-setup:", IasCard::Rfc5114Group2048_256, 2},
      {"the card agrees, secure messaging required", IasCard::DhFault::kNone, false, 0x300, 0, true,
       "Secure messaging setup success, setting to automatic re-setup:"},
      {"the card answers p - 1", IasCard::DhFault::kUnitValue, false, 0, 0, false,
       "Secure messaging setup failed, disabling it:"},
      {"the card answers an empty value", IasCard::DhFault::kEmptyValue, false, 0, 0, false,
       "Secure messaging setup failed, disabling it:"},
      {"the card refuses the group reference", IasCard::DhFault::kNone, true, 0, 0, false,
       "Secure messaging setup failed, disabling it:"},
      {"the card answers p - 1, secure messaging required", IasCard::DhFault::kUnitValue, false, 0x300,
       static_cast<long>(SC_E_PKCS15_UNSUPPORTED_PROFILE), false, "Failed to setup required"},
  };
  const std::string logPath = dir + "/dhok.log";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SCardManager& m = SCardManager::GetInstance();
    m.Release();
    m.SetAllPkcs15ConfigFlags(0x10000000u | SCardManager::CF_PKCS15_LOGGING);
    m.SetSmConfigFlags(c.smFlags, 0);
    insert("AES", kDefaultAes);
    const Bytes& group = c.group();
    ASSERT_FALSE(group.empty());
    world().card->SetDhParameters(group, 0x02, false);
    world().card->SetDhAgreement(group, c.otherGroupOnCard ? 0x03 : 0x02, c.fault);
    std::remove(logPath.c_str());
    ASSERT_EQ(logAddFileLog(logPath.c_str()), 0);
    SCReaderInfo* info = reader();
    ASSERT_NE(info, nullptr);
    const long r = m.RefreshReaderInfo(info, 0, false);
    logDelFileLog();
    EXPECT_EQ(r, c.result);
    std::ifstream in(logPath);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string log = ss.str();
    EXPECT_NE(log.find(c.logLine), std::string::npos) << log;
    EXPECT_EQ(world().mseForAuthentication, 0u);
    const SCSmCtx* ctx = context(info);
    EXPECT_EQ(ctx != nullptr && ctx->IsActive(), c.session);
    SCPkcs15App* app = info->GetPkcs15App(0);
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(app->GetSecurityInfo().getSmDhParamsRef(), c.session ? 0x02 : 0xFF);
    if (c.session) {
      ASSERT_NE(ctx, nullptr);
      ASSERT_NE(ctx->GetDhContext(), nullptr);
      EXPECT_EQ(ctx->GetDhContext()->reference, 0x02);
      EXPECT_EQ(world().card->DhAgreements(), 1u);
      // Chained: full parts of 255 bytes with CLA 10, the rest with CLA 00.
      const std::vector<Bytes>& mse = world().mseKeyAgreement;
      ASSERT_EQ(mse.size(), c.mseCommands);
      for (size_t i = 0; i + 1 < mse.size(); ++i) EXPECT_EQ(mse[i], (Bytes{0x10, 0x22, 0x41, 0xA6, 0xFF})) << i;
      EXPECT_EQ(mse.back()[0], 0x00);
      EXPECT_GT(mse.back()[4], 0);
      EXPECT_TRUE(world().card->SmActive());
      // Protected commands: the card checks their MAC, the module the answers'.
      const unsigned long before = world().commands;
      EXPECT_EQ(selectApplication(info), 0x9000);
      EXPECT_EQ(selectApplication(info), 0x9000);
      EXPECT_EQ(world().commands, before + 2);
      EXPECT_TRUE(world().card->SmActive());
      // The unchanged card keeps its session.
      EXPECT_EQ(m.RefreshReaderInfo(info, 0, false), 0);
      EXPECT_EQ(world().card->DhAgreements(), 1u);
    } else if (r == 0) {
      // In the clear, and the set-up is not tried again.
      const unsigned agreements = world().card->DhAgreements();
      EXPECT_EQ(selectApplication(info), 0x9000);
      EXPECT_EQ(m.RefreshReaderInfo(info, 0, false), 0);
      EXPECT_EQ(world().card->DhAgreements(), agreements);
    }
    // The session's keys never reach the log.
    EXPECT_EQ(log.find("KENC"), std::string::npos);
  }
  std::remove(logPath.c_str());
}

// A card that derives other session keys than the module: the set-up has no
// key confirmation, so it stands, but the first protected command is refused
// by the card (6988) and the module reports an error instead of an answer,
// without hanging in endless re-set-ups.
// The key-agreement data (algorithm, key reference and the host's value) may
// fill the driver's 1024-byte buffer: it goes in chained parts of 255 bytes;
// one byte more is refused before any command.
TEST_F(RefreshSecureMessaging, DiffieHellmanValueUpToTheBuffer)
{
  SCardManager& m = SCardManager::GetInstance();
  insert("AES", kOtherAes);  // no session: the commands go in the clear
  world().card->SetDhAgreement(IasCard::Rfc5114Group1(), 0x02);
  SCReaderInfo* info = reader();
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(m.RefreshReaderInfo(info, 0, false), 0);
  ASSERT_FALSE(world().card->SmActive());
  SCCard* card = cardOf(info);
  ASSERT_NE(card, nullptr);
  // 80 01 1B 83 01 02 91 82 03 F6 and 1014 bytes: 1024 in all. The card
  // gets the whole value and refuses it (zero is no public value).
  const Bytes value(1015, 0x00);
  world().mseKeyAgreement.clear();
  EXPECT_EQ(card->DhSetPublicKey(value.data(), 1014, 0x02, static_cast<SCHashAlgo>(-1)), SC_CardStatus(0x6A80));
  const std::vector<Bytes> want = {Bytes{0x10, 0x22, 0x41, 0xA6, 0xFF}, Bytes{0x10, 0x22, 0x41, 0xA6, 0xFF},
                                   Bytes{0x10, 0x22, 0x41, 0xA6, 0xFF}, Bytes{0x10, 0x22, 0x41, 0xA6, 0xFF},
                                   Bytes{0x00, 0x22, 0x41, 0xA6, 0x04}};
  EXPECT_EQ(world().mseKeyAgreement, want);
  const unsigned long before = world().commands;
  EXPECT_EQ(card->DhSetPublicKey(value.data(), 1015, 0x02, static_cast<SCHashAlgo>(-1)), SC_E_INVALID_DATA_LENGTH);
  EXPECT_EQ(world().commands, before);
}

TEST_F(RefreshSecureMessaging, DiffieHellmanWrongCardKeys)
{
  SCardManager& m = SCardManager::GetInstance();
  insert("AES", kDefaultAes);
  world().card->SetDhParameters(IasCard::Rfc5114Group1(), 0x02, false);
  world().card->SetDhAgreement(IasCard::Rfc5114Group1(), 0x02, IasCard::DhFault::kWrongKeys);
  SCReaderInfo* info = reader();
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(m.RefreshReaderInfo(info, 0, false), 0);
  const unsigned long before = world().commands;
  const long r = selectApplication(info);
  EXPECT_EQ(r, 0x6988);
  // At most one new agreement before the error is reported.
  EXPECT_LE(world().card->DhAgreements(), 2u);
  EXPECT_LT(world().commands - before, 10u);
  EXPECT_FALSE(world().card->SmActive());
}

}  // namespace
