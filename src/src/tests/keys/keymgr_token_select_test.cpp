// Choosing the signing token and key of a PKCS#11 profile: a table of profile
// filters over two SoftHSM tokens (label, key identifier, KeyUsage masks,
// e-mail, reader, a key without certificate, certificates whose KeyUsage does
// not sign or does not decode, no match), and a card profile that initialises,
// logs in and signs.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "src/src/tests/keys/keymgr_token_support.h"
#include "suite_env.h"
#include "src/src/keys/titemman.h"

namespace {

using kmtest::ProfileSpec;
using Bytes = std::vector<unsigned char>;

// The same library serves the pkcs11-tool commands of the setup and, through loaded(), the profile
// under test, so both sides see the same tokens and objects.
const char* const kSoftHsm = "/usr/lib/softhsm/libsofthsm2.so";

// The two tokens are built once for the suite and shared by its tests, which read and sign but add
// or remove no objects. A test calls loaded() for a key manager on the SoftHSM module, sets
// filters through profile(), runs initCardProfile and compares the outcome with the certificate
// files that the setup left in dir_.
class KeyMgrTokenSelect : public kmtest::TokenTest {
protected:
  static void SetUpTestSuite()
  {
    dir_ = new suitetest::ScratchDir;
    ASSERT_EQ(0, mkdir(dir_->file("tokens").c_str(), 0700));
    suitetest::writeFile(dir_->file("softhsm2.conf"), "directories.tokendir = " + dir_->path() +
                                                          "/tokens\nobjectstore.backend = file\nlog.level = ERROR\n");
    // The variable has to be set before the first setup command: the tools started below inherit
    // it, and the module loaded into this process reads it too. It stays in force until
    // TearDownTestSuite deletes conf_.
    conf_ = new suitetest::EnvScope("SOFTHSM2_CONF", dir_->file("softhsm2.conf").c_str());
    const std::string mod = std::string("pkcs11-tool --module ") + kSoftHsm + " --login --pin 1234 ";
    const std::string sel = mod + "--token-label sel ";
    const std::string other = mod + "--token-label other ";
    // Certificate of key <id> on token <tok> with extensions <ext>.
    auto cert = [&](const std::string& tool, const std::string& id, const std::string& subj, const std::string& ext) {
      return tool + "--read-object --type pubkey --id " + id + " -o pub" + id + ".der && openssl pkey -pubin -inform "
             "DER -in pub" + id + ".der -out pub" + id + ".pem && printf '" + ext + "\\n' > ext" + id +
             ".cnf && openssl x509 -req -in t.csr -CA ca.crt -CAkey ca.key -days 30 -force_pubkey pub" + id +
             ".pem -subj '" + subj + "' -extfile ext" + id + ".cnf -outform DER -out cert" + id + ".der && " +
             tool + "--write-object cert" + id + ".der --type cert --id " + id;
    };
    // The order matters: tokens first, then the CA and the request, then the key pairs, and last
    // the certificates, which need all of these.
    const std::string setup[] = {
        "softhsm2-util --init-token --free --label sel --so-pin 12345678 --pin 1234",
        "softhsm2-util --init-token --free --label other --so-pin 12345678 --pin 1234",
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout ca.key -subj /CN=ca -days 30 "
        "-out ca.crt 2>/dev/null && openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout "
        "t.key -subj /CN=u -out t.csr 2>/dev/null",
        sel + "--keypairgen --key-type rsa:2048 --id 01 --label sig",
        sel + "--keypairgen --key-type rsa:1024 --id 02 --label certsign",
        sel + "--keypairgen --key-type rsa:1024 --id 03 --label nonrep",
        sel + "--keypairgen --key-type EC:prime256v1 --id 04 --label nocert",
        sel + "--keypairgen --key-type rsa:1024 --id 05 --label badku",
        other + "--keypairgen --key-type rsa:1024 --id 11 --label bob",
        cert(sel, "01", "/CN=alice", "keyUsage=digitalSignature\\nsubjectAltName=email:alice@example.org"),
        // keyCertSign alone: the key signs no data.
        cert(sel, "02", "/CN=cs", "keyUsage=keyCertSign"),
        cert(sel, "03", "/CN=nr", "keyUsage=digitalSignature,nonRepudiation"),
        // A KeyUsage value that is no BIT STRING.
        cert(sel, "05", "/CN=bad", "keyUsage=DER:05:00"),
        cert(other, "11", "/CN=bob", "keyUsage=digitalSignature\\nsubjectAltName=email:bob@example.org"),
    };
    for (const std::string& c : setup) {
      std::string out;
      ASSERT_TRUE(suitetest::run(*dir_, c, out)) << c << "\n" << out;
    }
    PKCS11Device::unloadHandles();
  }
  static void TearDownTestSuite()
  {
    // This comes before the deletions because the module's token store lies in the directory that
    // dir_ owns.
    PKCS11Device::unloadHandles();
    delete conf_;
    delete dir_;
  }

  // The returned reference points into the context that makeCtx built, so it is good only as long
  // as that context. Failures are reported with EXPECT because ASSERT cannot be used in a function
  // that returns a value.
  KeyManager& loaded()
  {
    ProfileSpec want;
    want.lib = kSoftHsm;
    KeyManager& km = makeCtx(want).keyManager;
    EXPECT_EQ(EKM_OK, km.deviceInit());
    return km;
  }
  MrvProfile& profile() { return *ctx->cfgManager.getProfile(); }
  static Bytes certDer(const std::string& id) { return suitetest::readFile(dir_->file("cert" + id + ".der")); }

  static inline suitetest::ScratchDir* dir_ = nullptr;
  static inline suitetest::EnvScope* conf_ = nullptr;
};

// The mask of the bits to look at goes into the upper 16 bits and their required values into the
// lower 16. With bit 1, usage(2, 2) packs 0x20002 and demands that the bit is set, while usage(2,
// 0) packs 0x20000 and demands that it is clear. A value above 0xFFFF would run into the mask.
std::string usage(unsigned select, unsigned value) { return proftest::le8((static_cast<int64_t>(select) << 16) | value); }

TEST_F(KeyMgrTokenSelect, ProfileFiltersChooseTokenKeyAndCertificate)
{
  constexpr unsigned kNonRep = 1u << 1;
  // Finding a key and finding its certificate are separate results: when the filters or the
  // KeyUsage rule out the certificate of a key that is found, the call still returns EKM_OK, with
  // KMF_SIGN_KEY alone and no signCert. The fields token and chosenId are null together, in the
  // rows that expect EKM_KEY_NOT_FOUND.
  struct Row {
    const char* name;
    const char* label;   // null: any token
    const char* keyId;   // null: any key
    std::string usage;   // empty: none
    const char* email;   // null: no filter
    int ret;
    const char* token;   // chosen token label, null when none
    const char* chosenId;
    const char* certId;  // the signing certificate, null when none
    std::uint64_t flags;
  } rows[] = {
      {"label and id", "sel", "01", "", nullptr, EKM_OK, "sel", "01", "01", KMF_SIGN_KEY | KMF_SIGN_CRT},
      {"id on the other token", nullptr, "11", "", nullptr, EKM_OK, "other", "11", "11", KMF_SIGN_KEY | KMF_SIGN_CRT},
      {"label filters the key out", "other", "01", "", nullptr, EKM_KEY_NOT_FOUND, nullptr, nullptr, nullptr, 0},
      {"nonRepudiation required", "sel", nullptr, usage(kNonRep, kNonRep), nullptr, EKM_OK, "sel", "03", "03",
       KMF_SIGN_KEY | KMF_SIGN_CRT},
      {"usage mask refuses", "sel", "03", usage(kNonRep, 0), nullptr, EKM_OK, "sel", "03", nullptr, KMF_SIGN_KEY},
      {"e-mail substring", nullptr, nullptr, "", "ob@exam", EKM_OK, "other", "11", "11", KMF_SIGN_KEY | KMF_SIGN_CRT},
      {"e-mail letter case", "other", nullptr, "", "BOB@", EKM_OK, "other", "11", nullptr, KMF_SIGN_KEY},
      {"key without certificate", nullptr, "04", "", nullptr, EKM_OK, "sel", "04", nullptr, KMF_SIGN_KEY},
      {"keyCertSign alone does not sign", nullptr, "02", "", nullptr, EKM_OK, "sel", "02", nullptr, KMF_SIGN_KEY},
      {"undecodable KeyUsage", nullptr, "05", "", nullptr, EKM_OK, "sel", "05", nullptr, KMF_SIGN_KEY},
      {"no such key", nullptr, "99", "", nullptr, EKM_KEY_NOT_FOUND, nullptr, nullptr, nullptr, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    KeyManager& km = loaded();
    MrvProfile& p = profile();
    if (r.label != nullptr) {
      ASSERT_EQ(0, p.setAttr(MRVPROFILE_ATTR_SKEY_TOKEN, std::string(r.label)));
    } else {
      // Any token has to be asked for explicitly, by an empty value with the default flag. A
      // profile where the test sets no token at all is refused, as ProfileWithoutKeysIsRefused
      // shows.
      ASSERT_EQ(0, p.setAttr(MRVPROFILE_ATTR_SKEY_TOKEN | MRVPROFILE_ATTR_FLAG_DEFAULT, std::string()));
    }
    if (r.keyId != nullptr) {
      // The profile takes the raw identifier, not its text: "11" is read as hexadecimal and
      // becomes the single byte 0x11, as pkcs11-tool stored it. This conversion handles one-byte
      // identifiers only.
      const Bytes id = {static_cast<unsigned char>(std::stoi(r.keyId, nullptr, 16))};
      ASSERT_EQ(0, p.setAttr(MRVPROFILE_ATTR_SKEY_ID, std::string(id.begin(), id.end())));
    }
    if (!r.usage.empty()) {
      ASSERT_EQ(0, p.setAttr(MRVPROFILE_ATTR_SKEY_USAGE, r.usage));
    }
    if (r.email != nullptr) {
      ASSERT_EQ(0, p.setAttr(MRVPROFILE_ATTR_CERT_FILTER_FIELD, proftest::le8(101)));
      ASSERT_EQ(0, p.setAttr(MRVPROFILE_ATTR_CERT_FILTER, std::string(r.email)));
    }
    bool found = false, loginSign = false, loginDecrypt = false;
    ASSERT_EQ(r.ret, km.initCardProfile(found, loginSign, loginDecrypt));
    EXPECT_FALSE(loginSign);  // no PIN in the context
    EXPECT_FALSE(loginDecrypt);
    EXPECT_EQ(r.token != nullptr, found);
    EXPECT_EQ(r.flags, km.keyFlags & 0xF);
    if (r.token == nullptr)
      continue;
    EXPECT_EQ(0, std::strncmp(km.sgnTokenDesc, r.token, std::strlen(r.token)));
    // Token labels are padded with blanks, so a blank right after the compared prefix proves that
    // the whole label matched and not just the start of a longer one.
    EXPECT_EQ(' ', km.sgnTokenDesc[std::strlen(r.token)]);
    EXPECT_EQ(1u, km.keyPresence);
    const Bytes want = {static_cast<unsigned char>(std::stoi(r.chosenId, nullptr, 16))};
    EXPECT_TRUE(km.isIdInKeyList(KT_SIG, want));
    if (r.certId != nullptr) {
      ASSERT_TRUE(km.signCert != nullptr);
      SignedCertificate expected;
      const Bytes der = certDer(r.certId);
      ASSERT_GT(expected.readFromVector(std::vector<char>(der.begin(), der.end()), 0), 0);
      EXPECT_TRUE(*km.signCert == expected);
    } else {
      EXPECT_TRUE(km.signCert == nullptr);
    }
    // Key 04 is the only EC key and has no certificate, so its scheme must have been learned from
    // the key object.
    if (std::strcmp(r.chosenId, "04") == 0) {
      EXPECT_EQ(KS_ECDSA, km.signKeyScheme);
    }
  }
}

TEST_F(KeyMgrTokenSelect, ReaderThatMatchesNoSlotFindsNoKey)
{
  KeyManager& km = loaded();
  // Only a decryption key is asked for here, on any token, and the reader name then excludes every
  // slot. Unlike a missing signing key this is no error: the call returns EKM_OK with found false,
  // and decSlotIdx stays at -1.
  ASSERT_EQ(0, profile().setAttr(MRVPROFILE_ATTR_DKEY_TOKEN | MRVPROFILE_ATTR_FLAG_DEFAULT, std::string()));
  ASSERT_EQ(0, profile().setAttr(MRVPROFILE_ATTR_READER_NAME, std::string("no such reader")));
  bool found = false, loginSign = false, loginDecrypt = false;
  EXPECT_EQ(EKM_OK, km.initCardProfile(found, loginSign, loginDecrypt));
  EXPECT_FALSE(found);
  EXPECT_EQ(0u, km.keyFlags & 0xF);
  EXPECT_EQ(-1, km.decSlotIdx);
}

TEST_F(KeyMgrTokenSelect, ProfileWithoutKeysIsRefused)
{
  KeyManager& km = loaded();
  bool found = false, loginSign = false, loginDecrypt = false;
  EXPECT_EQ(EKM_KEY_NOT_FOUND, km.initCardProfile(found, loginSign, loginDecrypt));
  EXPECT_FALSE(found);
}

TEST_F(KeyMgrTokenSelect, CardProfileInitialisesAndSigns)
{
  KeyManager& km = loaded();
  ASSERT_EQ(0, profile().setAttr(MRVPROFILE_ATTR_SKEY_TOKEN, std::string("sel")));
  ASSERT_EQ(0, profile().setAttr(MRVPROFILE_ATTR_SKEY_ID, std::string("\x01", 1)));
  // The PIN must be in the context before initCardProfile, since loginSign reports whether a login
  // for signing can follow. The table test stores none and gets false.
  ASSERT_TRUE(ctx->setPIN(1, "1234", 4));
  bool found = false, loginSign = false, loginDecrypt = false;
  ASSERT_EQ(EKM_OK, km.initCardProfile(found, loginSign, loginDecrypt));
  ASSERT_TRUE(found);
  ASSERT_TRUE(loginSign);
  EXPECT_FALSE(km.isSessionOpen());  // the search logs in nowhere
  // The length is in bytes: the 2048-bit key 01 gives 2048 / 8 = 256.
  EXPECT_EQ(256, km.signKeyLength);
  EXPECT_EQ(KS_RSA, km.signKeyScheme);
  ASSERT_EQ(EKM_OK, km.openSessionAndLogin(1));

  std::string out;
  suitetest::writeFile(dir_->file("msg"), std::string("signed through the card profile"));
  ASSERT_TRUE(suitetest::run(*dir_, "openssl dgst -sha256 -binary msg > msg.h", out)) << out;
  const Bytes digest = suitetest::readFile(dir_->file("msg.h"));
  ASSERT_EQ(32u, digest.size());
  Bytes sig(512);
  // On input len is the capacity, 512, and on output the length of the signature, 256.
  int len = static_cast<int>(sig.size());
  ASSERT_EQ(EKM_OK, km.pkcs11RSASignDigest(digest.data(), LV_HASH_DHF_ALGO_SHA256, sig.data(), len));
  ASSERT_EQ(256, len);
  // The unused half of the buffer must go before the file is written, or openssl would be given
  // 512 bytes and reject the signature.
  sig.resize(256);
  suitetest::writeFile(dir_->file("card.sig"), sig);
  // The key of the chosen certificate made the signature.
  EXPECT_TRUE(suitetest::run(*dir_, "openssl x509 -inform DER -in cert01.der -pubkey -noout > c01.pem && openssl "
                                    "pkeyutl -verify -pubin -inkey c01.pem -pkeyopt digest:sha256 -in msg.h -sigfile "
                                    "card.sig",
                             out))
      << out;
}

}  // namespace
