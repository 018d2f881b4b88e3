// The configuration manager of a context: options and algorithms from the
// session, the signed record or the defaults; binding profiles of every type;
// PIN information; the database check; lock names; the copy; and the context's
// database manager following the bound profile's database.
#include "src/src/config/cfgmgr.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ZirizException.h"
#include "asnoids.h"
#include "db_mrv.h"
#include "src/src/profiles/mrvprofile_int.h"
#include "src/src/tests/profiles/mrvprofile_testutil.h"
#include "src/api/core/MrvApiException.h"
#include "src/api/core/mrvctx.h"
#include "src/misc/algnames.h"
#include "src/misc/pathutils.h"
#include "src/src/tests/profiles/srv_testutil.h"
#include "src/src/tsl/tslmanager.h"

namespace {

using proftest::le8;

// Creates a named profile that the caller owns; tests pass it on with release(), because setup
// takes ownership. The checks are EXPECT and not ASSERT since ASSERT macros need a function that
// returns void.
std::unique_ptr<MrvProfile> makeProfile(long type, const std::string& name = "CFGMGR_TEST")
{
  std::unique_ptr<MrvProfile> p(createProfileOfType(type));
  EXPECT_TRUE(p);
  if (p) {
    EXPECT_EQ(0, p->setAttr(MRVPROFILE_ATTR_NAME, name));
  }
  return p;
}

// Numeric attributes are handed over as the bytes that le8 makes of the value. A failed ASSERT
// leaves just this helper, not the test that called it.
void setFlag(MrvProfile& p, long id, int64_t v) { ASSERT_EQ(0, p.setAttr(id, le8(v))); }

// Sets a token attribute in one of its three forms: nullptr marks it as having no token, "*"
// selects the default token, and any other text names a token.
void setToken(MrvProfile& p, long id, const char* value)
{
  long flag = 0;
  if (value == nullptr)
    flag = MRVPROFILE_ATTR_FLAG_NONE;
  else if (std::string(value) == "*")
    flag = MRVPROFILE_ATTR_FLAG_DEFAULT;
  // The first two forms are flags combined with the attribute id and carry no value; a named token
  // uses the bare id.
  ASSERT_EQ(0, flag ? p.setAttr(id | flag, nullptr, 0) : p.setAttr(id, std::string(value)));
}

// A scratch HOME and lock directory for every test; the trusted-list proxy is
// put back afterwards.
class CfgMgrTest : public proftest::ScratchHome {
protected:
  // The base class goes first because m_dir is used below. The runtime directory is then pointed
  // into the scratch directory, so lock files of the tests do not land in the user's own one.
  void SetUp() override
  {
    ScratchHome::SetUp();
    // The value is copied before setenv can invalidate the pointer, and a separate flag records
    // whether the variable was set at all, so TearDown can tell unset from empty.
    const char* run = std::getenv("XDG_RUNTIME_DIR");
    m_hadRuntime = run != nullptr;
    if (run)
      m_oldRuntime = run;
    ::setenv("XDG_RUNTIME_DIR", m_dir.file("run").c_str(), 1);
    // TSLManager is one shared instance and binding a profile can change its proxy, so the
    // settings in force are saved here to keep tests independent of their order.
    TSLManager::getInstance()->getProxy(m_proxy[0], m_proxyPort, m_proxy[1], m_proxy[2]);
  }
  // Undoes SetUp in reverse, with the base class last.
  void TearDown() override
  {
    TSLManager::getInstance()->setProxy(m_proxy[0].c_str(), m_proxyPort, m_proxy[1].c_str(), m_proxy[2].c_str());
    if (m_hadRuntime)
      ::setenv("XDG_RUNTIME_DIR", m_oldRuntime.c_str(), 1);
    else
      ::unsetenv("XDG_RUNTIME_DIR");
    ScratchHome::TearDown();
  }

  bool m_hadRuntime = false;
  std::string m_oldRuntime;
  // Address, user name and password, in that order; the port is kept apart in m_proxyPort.
  std::string m_proxy[3];
  int m_proxyPort = 0;
};

// The PKCS#1 v1.5 signature identifier for the given hash, used as a start value and as an
// expected value in the tests below.
AlgorithmIdentifier rsaWith(LvHashAlgo h)
{
  AlgorithmIdentifier id;
  EXPECT_TRUE(id.buildRsaPkcsV15SignAlgoId(h));
  return id;
}

// ------------------------------------------------------------------ options

TEST_F(CfgMgrTest, IntegerOptionSessionOverRecordOverDefault)
{
  // The default, record and session values of a row differ wherever one has to win over the next,
  // so each read shows which layer answered.
  struct Row {
    int id;
    int tableDefault;
    int record;
    int session;
  };
  // Ids 40 and 4 have a session value of 0, which must still win over the record's 60 and 1: an
  // override counts because it was set, not because it is non-zero. Id 2 does the same for a
  // record value of 0 over the default 1.
  const Row rows[] = {{17, 30, 9, 5}, {39, 7, 1, 14}, {40, 300, 60, 0}, {2, 1, 0, 3}, {51, 86400, 10, 20}, {4, 0, 1, 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    ConfigurationManager m;
    EXPECT_EQ(m.getIntOpt(r.id), r.tableDefault);
    // The last argument picks the layer: false writes the record, true the session override.
    EXPECT_EQ(m.setIntOpt(r.id, r.record, false), 1);
    EXPECT_EQ(m.getIntOpt(r.id), r.record);
    EXPECT_EQ(m.setIntOpt(r.id, r.session, true), 1);
    EXPECT_EQ(m.getIntOpt(r.id), r.session);
    // A record write later leaves the override in force.
    EXPECT_EQ(m.setIntOpt(r.id, r.record + 1, false), 1);
    EXPECT_EQ(m.getIntOpt(r.id), r.session);
    // Read from the record itself, the later write is there: for id 17 the record holds 10 while
    // the manager still answers 5.
    EXPECT_EQ(m.getCfgFile().getIntOpt(r.id), r.record + 1);
  }
  ConfigurationManager m;
  // An id without a default is an error for integer options, whereas the string options below
  // answer an unknown id with a null pointer.
  EXPECT_THROW(m.getIntOpt(21), ZirizException);
}

TEST_F(CfgMgrTest, StringOptionsAreOnlyTheirThreeIds)
{
  ConfigurationManager m;
  for (int id : {36, 42, 43}) {
    SCOPED_TRACE(id);
    EXPECT_TRUE(ConfigurationManager::isSuchStringOpt(id));
    EXPECT_EQ(m.getStringOpt(id), nullptr);
    EXPECT_EQ(m.setStringOpt(id, "1.2.840.113549.1.7.1"), 1);
    ASSERT_NE(m.getStringOpt(id), nullptr);
    EXPECT_STREQ(m.getStringOpt(id), "1.2.840.113549.1.7.1");
    // Setting a null pointer clears the option and still reports success.
    EXPECT_EQ(m.setStringOpt(id, nullptr), 1);
    EXPECT_EQ(m.getStringOpt(id), nullptr);
  }
  for (int id : {0, 35, 37, 41, 44}) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(ConfigurationManager::isSuchStringOpt(id));
    EXPECT_EQ(m.setStringOpt(id, "x"), 0);
    EXPECT_EQ(m.getStringOpt(id), nullptr);
  }
}

TEST_F(CfgMgrTest, DefaultSettingsGoToTheRecordOnly)
{
  struct Row {
    long type;
    const ASNobjectId* sym;
  };
  // The default symmetric algorithm depends on the type of the bound profile, so the profile is
  // bound before the defaults are written.
  for (const Row& r : {Row{MRVPROFILE_TYPE_VORTA23, &OID_DES_EDE3_CBC}, Row{MRVPROFILE_TYPE_PKCS12, &OID_AES256_CBC}}) {
    ConfigurationManager m;
    ASSERT_EQ(0, m.setup(makeProfile(r.type).release(), false));
    // An override that must survive: the record goes back to 30, yet the manager still answers 5
    // at the end.
    m.setIntOpt(17, 5, true);
    // Fills the record with a value that is none of the defaults, so the checks below can pass
    // only if setDefaultSettings really writes each of these options.
    for (int id : {17, 39, 40, 51})
      m.getCfgFile().setIntOpt(id, 1234);
    EXPECT_EQ(m.setDefaultSettings(), 1);
    EXPECT_TRUE(m.getCfgFile().getSymAlgo(false) == *r.sym);
    EXPECT_EQ(m.getCfgFile().getIntOpt(17), 30);
    EXPECT_EQ(m.getCfgFile().getIntOpt(39), 7);
    EXPECT_EQ(m.getCfgFile().getIntOpt(40), 300);
    EXPECT_EQ(m.getCfgFile().getIntOpt(51), 86400);
    EXPECT_EQ(m.getCfgFile().getHashAlgo(false, false), LV_HASH_DHF_ALGO_SHA256);
    EXPECT_EQ(m.getIntOpt(17), 5);
  }
}

// --------------------------------------------------------------- algorithms

TEST_F(CfgMgrTest, HashForSigningAndSealing)
{
  AlgorithmIdentifier ecdsa512;
  ASSERT_TRUE(ecdsa512.buildEcdsaSignAlgoId(LV_HASH_DHF_ALGO_SHA512));
  // Each row prepares a new manager and gives the hash expected for signing and for sealing. The
  // two are separate settings: a session hash set for one leaves the other at SHA-256.
  struct Row {
    const char* name;
    std::function<void(ConfigurationManager&)> prepare;
    LvHashAlgo sign;
    LvHashAlgo seal;
  };
  const Row rows[] = {
      {"fresh manager: session default", [](ConfigurationManager&) {}, LV_HASH_DHF_ALGO_SHA256, LV_HASH_DHF_ALGO_SHA256},
      {"record hash hidden by the session",
       [](ConfigurationManager& m) { m.getCfgFile().setHashAlgo(LV_HASH_DHF_ALGO_SHA512, false); },
       LV_HASH_DHF_ALGO_SHA256, LV_HASH_DHF_ALGO_SHA256},
      {"record hash once the session flag is cleared",
       [](ConfigurationManager& m) {
         // A new manager already has a session hash of SHA-256, which hides the record. Clearing
         // with true removes just the session value, and the SHA-512 of the record becomes
         // visible.
         m.getCfgFile().setHashAlgo(LV_HASH_DHF_ALGO_SHA512, false);
         m.clearHashAlgo(true);
       },
       LV_HASH_DHF_ALGO_SHA512, LV_HASH_DHF_ALGO_SHA256},
      {"record default without any field",
       [](ConfigurationManager& m) { m.clearHashAlgo(false); }, LV_HASH_DHF_ALGO_SHA256, LV_HASH_DHF_ALGO_SHA256},
      {"session signing hash",
       [](ConfigurationManager& m) { EXPECT_EQ(m.setHashAlgo(LV_HASH_DHF_ALGO_SHA384, true, false), 1); },
       LV_HASH_DHF_ALGO_SHA384, LV_HASH_DHF_ALGO_SHA256},
      {"session seal hash",
       [](ConfigurationManager& m) { EXPECT_EQ(m.setHashAlgo(LV_HASH_DHF_ALGO_SHA512, true, true), 1); },
       LV_HASH_DHF_ALGO_SHA256, LV_HASH_DHF_ALGO_SHA512},
      {"record signature algorithm",
       [](ConfigurationManager& m) {
         // The two record fields disagree on purpose: the hash named by the signature algorithm,
         // SHA-384, wins over the SHA-1 of the separate hash field.
         m.getCfgFile().setSignaturaAlgorithmIdentifier(rsaWith(LV_HASH_DHF_ALGO_SHA384));
         m.getCfgFile().setHashAlgo(LV_HASH_DHF_ALGO_SHA1, false);
         m.clearHashAlgo(true);
       },
       LV_HASH_DHF_ALGO_SHA384, LV_HASH_DHF_ALGO_SHA256},
      {"session signature algorithm over the record's",
       [&](ConfigurationManager& m) {
         m.getCfgFile().setSignaturaAlgorithmIdentifier(rsaWith(LV_HASH_DHF_ALGO_SHA384));
         // The algorithm goes into the session without its hash, as the false says. Once the
         // session hash is cleared, SHA-512 can come only from the algorithm, which therefore
         // takes precedence over the SHA-384 in the record.
         EXPECT_EQ(m.setSignatureAlgorithmIdentifier(ecdsa512, false, true), 1);
         m.clearHashAlgo(true);
       },
       LV_HASH_DHF_ALGO_SHA512, LV_HASH_DHF_ALGO_SHA256},
      {"session signature algorithm with its hash",
       [&](ConfigurationManager& m) { EXPECT_EQ(m.setSignatureAlgorithmIdentifier(ecdsa512, true, true), 1); },
       LV_HASH_DHF_ALGO_SHA512, LV_HASH_DHF_ALGO_SHA256},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ConfigurationManager m;
    r.prepare(m);
    // The first argument limits the search to the record, the second allows the built-in default
    // when nothing is set, and the third asks for the seal hash.
    EXPECT_EQ(m.getHashAlgo(false, true, false), r.sign);
    EXPECT_EQ(m.getHashAlgo(false, true, true), r.seal);
  }

  ConfigurationManager m;
  m.clearHashAlgo(false);
  // Clearing with false empties both the session and the record. With the default not allowed
  // either, the answer is 0, meaning no hash.
  EXPECT_EQ(m.getHashAlgo(false, false, false), 0);
  m.getCfgFile().setHashAlgo(LV_HASH_DHF_ALGO_SHA512, false);
  m.clearHashAlgo(true);
  EXPECT_EQ(m.getHashAlgo(false, true, false), LV_HASH_DHF_ALGO_SHA512);
  EXPECT_EQ(m.getCfgFile().getHashAlgo(true, false), LV_HASH_DHF_ALGO_SHA512);
  m.clearHashAlgo(false);
  EXPECT_EQ(m.getCfgFile().findField(OID_MRV_CONFIG_HASH_ALGO), nullptr);
}

TEST_F(CfgMgrTest, SessionHashRewritesTheRecordAlgorithmOnlyInTheSession)
{
  // A signature algorithm names its hash, so choosing another hash has to rewrite the algorithm as
  // well, or the two would contradict each other. The test follows that rewrite in the session and
  // then in the record.
  ConfigurationManager m;
  ASSERT_EQ(m.getCfgFile().setSignaturaAlgorithmIdentifier(rsaWith(LV_HASH_DHF_ALGO_SHA256)), 1);
  EXPECT_EQ(m.setHashAlgo(LV_HASH_DHF_ALGO_SHA384, true, false), 1);
  AlgorithmIdentifier out;
  ASSERT_TRUE(m.getSignatureAlgorithmIdentifier(out, false));
  EXPECT_TRUE(out == rsaWith(LV_HASH_DHF_ALGO_SHA384));
  // With true the record is read past the session, and it still has the original SHA-256.
  ASSERT_TRUE(m.getSignatureAlgorithmIdentifier(out, true));
  EXPECT_TRUE(out == rsaWith(LV_HASH_DHF_ALGO_SHA256));

  // Persistently: the record's algorithm and hash field both change.
  EXPECT_EQ(m.setHashAlgo(LV_HASH_DHF_ALGO_SHA512, false, false), 1);
  ASSERT_TRUE(m.getSignatureAlgorithmIdentifier(out, true));
  EXPECT_TRUE(out == rsaWith(LV_HASH_DHF_ALGO_SHA512));
  EXPECT_EQ(m.getCfgFile().getHashAlgo(false, false), LV_HASH_DHF_ALGO_SHA512);
  EXPECT_EQ(m.getHashAlgo(true, true, false), LV_HASH_DHF_ALGO_SHA512);

  // Stored with its hash, then cleared everywhere.
  ConfigurationManager r;
  EXPECT_FALSE(r.getSignatureAlgorithmIdentifier(out, false));
  // Here the algorithm goes to the record, and the true in the middle also stores its hash,
  // SHA-384, in the record's hash field. Clearing with the same flags removes both again.
  EXPECT_EQ(r.setSignatureAlgorithmIdentifier(rsaWith(LV_HASH_DHF_ALGO_SHA384), true, false), 1);
  EXPECT_EQ(r.getCfgFile().getHashAlgo(false, false), LV_HASH_DHF_ALGO_SHA384);
  r.clearSignatureAlgorithmIdentifier(true, false);
  EXPECT_FALSE(r.getSignatureAlgorithmIdentifier(out, true));
  EXPECT_EQ(r.getCfgFile().findField(OID_MRV_CONFIG_HASH_ALGO), nullptr);
  EXPECT_EQ(r.getHashAlgo(false, false, false), 0);
}

// The DER of the signatureAlgorithm of a certificate: the second element of
// the outer SEQUENCE.
std::string tlv(const std::string& der, std::size_t& pos)
{
  const std::size_t start = pos;
  if (pos + 2 > der.size())
    return {};
  pos += 1;
  std::size_t len = static_cast<unsigned char>(der[pos++]);
  // In the long form the low seven bits tell how many length bytes follow, the highest first. For
  // 30 82 01 0A that is two bytes and a length of 0x010A, 266, so the returned element has 4 + 266
  // = 270 bytes.
  if (len & 0x80) {
    const std::size_t n = len & 0x7F;
    len = 0;
    for (std::size_t i = 0; i < n && pos < der.size(); ++i)
      len = (len << 8) | static_cast<unsigned char>(der[pos++]);
  }
  pos += len;
  return pos <= der.size() ? der.substr(start, pos - start) : std::string();
}

// Enters the outer SEQUENCE by skipping its tag and length, without using the length itself. With
// a header of 30 82 and two length bytes, pos goes from 1 to 2 and then to 4, where the first
// inner element starts.
std::string certSignatureAlgorithm(const std::string& der)
{
  if (der.size() < 2 || der[0] != 0x30)
    return {};
  std::size_t pos = 1;
  const std::size_t len = static_cast<unsigned char>(der[pos++]);
  if (len & 0x80)
    pos += len & 0x7F;
  // Called only to move pos; the returned element is not needed.
  tlv(der, pos);  // tbsCertificate
  return tlv(der, pos);
}

std::string toString(const AlgorithmIdentifier& id)
{
  std::vector<char> v;
  id.writeToVector(v);
  return std::string(v.begin(), v.end());
}

TEST_F(CfgMgrTest, RewrittenAlgorithmEqualsWhatOpensslSignsWith)
{
  const std::string dir = m_dir.path();
  int status = 0;
  // The parameters are made once up front, because the DSA row below has openssl create its key
  // from this file.
  srvtest::run("openssl genpkey -genparam -algorithm DSA -pkeyopt dsa_paramgen_bits:2048 -out " + dir +
                   "/dsa.pem 2>/dev/null",
               &status);
  ASSERT_EQ(status, 0);
  // Each row starts from an identifier for one hash, rewrites it to the target hash and compares
  // the bytes with those in a certificate that openssl signs with matching arguments.
  struct Row {
    const char* name;
    std::function<bool(AlgorithmIdentifier&)> start;
    LvHashAlgo target;
    std::string opensslArgs;
  };
  // For RSA-PSS the salt has the length of the digest, 64 bytes for SHA-512 and 32 for SHA-256, so
  // the rewrite has to change the salt length as well as the hash identifiers. The two rows check
  // both directions.
  const Row rows[] = {
      {"RSA-PSS SHA-256 to SHA-512",
       [](AlgorithmIdentifier& id) { return buildRsaPssSignatureAlgorithmIdentifier(id, LV_HASH_DHF_ALGO_SHA256) == 1; },
       LV_HASH_DHF_ALGO_SHA512,
       "-newkey rsa:2048 -sha512 -sigopt rsa_padding_mode:pss -sigopt rsa_pss_saltlen:64"},
      {"RSA-PSS SHA-512 to SHA-256",
       [](AlgorithmIdentifier& id) { return buildRsaPssSignatureAlgorithmIdentifier(id, LV_HASH_DHF_ALGO_SHA512) == 1; },
       LV_HASH_DHF_ALGO_SHA256,
       "-newkey rsa:2048 -sha256 -sigopt rsa_padding_mode:pss -sigopt rsa_pss_saltlen:32"},
      {"RSA PKCS#1 v1.5", [](AlgorithmIdentifier& id) { return id.buildRsaPkcsV15SignAlgoId(LV_HASH_DHF_ALGO_SHA256); },
       LV_HASH_DHF_ALGO_SHA384, "-newkey rsa:2048 -sha384"},
      {"ECDSA", [](AlgorithmIdentifier& id) { return id.buildEcdsaSignAlgoId(LV_HASH_DHF_ALGO_SHA256); },
       LV_HASH_DHF_ALGO_SHA512, "-newkey ec -pkeyopt ec_paramgen_curve:P-256 -sha512"},
      // The DSA identifiers known here are those of SHA-1 and RIPEMD-160.
      {"DSA", [](AlgorithmIdentifier& id) { return id.buildDsaSignAlgoId(LV_HASH_DHF_ALGO_RIPEMD160); },
       LV_HASH_DHF_ALGO_SHA1, "-newkey dsa:" + dir + "/dsa.pem -sha1"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string cert = dir + "/cert.der";
    srvtest::run("openssl req -x509 -nodes -subj /CN=t -days 1 -keyout " + dir + "/key.pem -outform DER -out " + cert +
                     " " + r.opensslArgs + " 2>/dev/null",
                 &status);
    ASSERT_EQ(status, 0);
    const std::string expected = certSignatureAlgorithm(srvtest::readBytes(cert));
    ASSERT_FALSE(expected.empty());

    AlgorithmIdentifier id;
    ASSERT_TRUE(r.start(id));
    // Makes sure the start differs from the goal; otherwise a rewrite that does nothing would
    // pass.
    EXPECT_NE(toString(id), expected);
    ASSERT_TRUE(ConfigurationManager::updateAlgorithmId(id, r.target));
    // Both sides are turned into hex so that a failure prints readable bytes.
    EXPECT_EQ(srvtest::hex(toString(id)), srvtest::hex(expected));
    // The same hash again leaves it as it is.
    ASSERT_TRUE(ConfigurationManager::updateAlgorithmId(id, r.target));
    EXPECT_EQ(srvtest::hex(toString(id)), srvtest::hex(expected));
  }

  // An identifier of a bare RSA key names no hash, so there is nothing to rewrite and the call has
  // to throw.
  AlgorithmIdentifier keyOnly;
  ASSERT_TRUE(keyOnly.buildRsaPublicKeyAlgoId());
  try {
    ConfigurationManager::updateAlgorithmId(keyOnly, LV_HASH_DHF_ALGO_SHA512);
    ADD_FAILURE() << "no exception";
  } catch (const ZirizException& e) {
    // rfind with position 0 is a test for a prefix: the message must begin with this text, and
    // what follows "failed in " is left open.
    EXPECT_EQ(std::string(e.what()).rfind("Assertion signatureAlgoIdToDigestParameters( algoId, &hashAlgo, NULL ) "
                                          "failed in ",
                                          0),
              0u)
        << e.what();
  }
}

// ---------------------------------------------------------------- profiles

TEST_F(CfgMgrTest, SetupDerivesTheSettingsOfEveryProfileType)
{
  // For each type, prepare sets the attributes of the profile, and check reads the settings that
  // the manager derived from them after setup.
  struct Row {
    const char* name;
    long type;
    std::function<void(MrvProfile&)> prepare;
    int devType;
    std::function<void(const ConfigurationManager&)> check;
  };
  const Row rows[] = {
      {"PKCS#12 key file", MRVPROFILE_TYPE_PKCS12,
       [](MrvProfile& p) { ASSERT_EQ(0, p.setAttr(MRVPROFILE_ATTR_PKCS12_FILE, std::string("/k/key.p12"))); },
       KDEV_SFT, [](const ConfigurationManager& m) { EXPECT_FALSE(m.isKeyInMemory()); }},
      {"PKCS#12 key in memory", MRVPROFILE_TYPE_PKCS12,
       [](MrvProfile& p) { ASSERT_EQ(0, p.setAttr(MRVPROFILE_ATTR_PKCS12_DATA, std::string("\x30\x00", 2))); },
       KDEV_SFT, [](const ConfigurationManager& m) { EXPECT_TRUE(m.isKeyInMemory()); }},
      {"Vorta", MRVPROFILE_TYPE_VORTA23,
       [](MrvProfile& p) { ASSERT_EQ(0, p.setAttr(MRVPROFILE_ATTR_VORTA_LIB, std::string("/lib/vorta.so"))); },
       KDEV_VORTA, [](const ConfigurationManager& m) { EXPECT_EQ(m.getVortaLib(), "/lib/vorta.so"); }},
      {"PKCS#11", MRVPROFILE_TYPE_PKCS11,
       [](MrvProfile& p) {
         ASSERT_EQ(0, p.setAttr(MRVPROFILE_ATTR_PKCS11_LIB, std::string("/lib/p11.so")));
         ASSERT_EQ(0, p.setAttr(MRVPROFILE_ATTR_PKCS11_LIB_LIST, std::string("/lib/a.so;/lib/b.so")));
         setFlag(p, MRVPROFILE_ATTR_PKCS11_SYNC_BY_LIB, 0);
         setFlag(p, MRVPROFILE_ATTR_KEEP_SESSION_OPEN, 1);
         // One token is the default and the other is absent, so the check shows that hasSignToken
         // accepts a default token and that hasDecryptToken reports a missing one.
         setToken(p, MRVPROFILE_ATTR_SKEY_TOKEN, "*");
         setToken(p, MRVPROFILE_ATTR_DKEY_TOKEN, nullptr);
       },
       KDEV_PKCS11,
       [](const ConfigurationManager& m) {
         EXPECT_EQ(m.getPkcs11Lib(), "/lib/p11.so");
         EXPECT_EQ(m.getPkcs11LibList(), "/lib/a.so;/lib/b.so");
         EXPECT_FALSE(m.getSyncByLib());
         EXPECT_TRUE(m.getKeepSessionOpen());
         EXPECT_TRUE(m.hasSignToken());
         EXPECT_FALSE(m.hasDecryptToken());
       }},
      {"CSP", MRVPROFILE_TYPE_CSP,
       [](MrvProfile& p) {
         ASSERT_EQ(0, p.setAttr(MRVPROFILE_ATTR_CSP_PROVIDER, std::string("Provider")));
         ASSERT_EQ(0, p.setAttr(MRVPROFILE_ATTR_CSP_CONTAINER, std::string("Container")));
         setFlag(p, MRVPROFILE_ATTR_CSP_PROV_TYPE, 24);
         setFlag(p, MRVPROFILE_ATTR_CSP_KEY_SPEC, 2);
         ASSERT_EQ(0, p.setAttr(MRVPROFILE_ATTR_CSP_OPTION, "\x05", 1));
       },
       KDEV_CSP,
       [](const ConfigurationManager& m) {
         EXPECT_EQ(m.getCspProvider(), "Provider");
         EXPECT_EQ(m.getCspContainer(), "Container");
         EXPECT_EQ(m.getCspProvType(), 24);
         EXPECT_EQ(m.getCspKeySpec(), 2);
         EXPECT_EQ(m.getCspOption(), 5);
       }},
      {"memory", MRVPROFILE_TYPE_MEMORY, [](MrvProfile&) {}, KDEV_MEMORY, [](const ConfigurationManager&) {}},
      {"remote signing", MRVPROFILE_TYPE_TOLVO, [](MrvProfile&) {}, KDEV_TOLVO, [](const ConfigurationManager&) {}},
      {"remote seal", MRVPROFILE_TYPE_VARDO, [](MrvProfile&) {}, KDEV_VARDO, [](const ConfigurationManager&) {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    auto p = makeProfile(r.type, "NAME_" + std::to_string(r.type));
    // Every type gets a roots file, so the roots settings are checked as independent of the kind
    // of key.
    ASSERT_EQ(0, p->setAttr(MRVPROFILE_ATTR_ROOTS_FILE, std::string("/r/roots.p7b")));
    r.prepare(*p);
    MRVctx ctx;
    // Ties the manager to the context before a profile is bound; setup then also updates
    // ctx.profile.
    ctx.cfgManager.init(&ctx);
    ConfigurationManager& m = ctx.cfgManager;
    EXPECT_EQ(m.getDevType(), KDEV_NOT_DEF);
    // Kept because release() empties the unique_ptr, while the checks need the address to show
    // that the manager took this very object and not a copy.
    MrvProfile* raw = p.get();
    ASSERT_EQ(0, m.setup(p.release(), false));
    EXPECT_EQ(m.getProfile(), raw);
    EXPECT_EQ(ctx.profile, raw);
    EXPECT_EQ(m.getDbConfig(), &raw->getDbConfig());
    EXPECT_EQ(m.getDevType(), r.devType);
    EXPECT_EQ(m.getProfileType(), r.type);
    EXPECT_EQ(m.getProfileName(), "NAME_" + std::to_string(r.type));
    EXPECT_TRUE(m.isRootsFile());
    EXPECT_FALSE(m.isRootsReg());
    EXPECT_EQ(m.getRootsFile(), "/r/roots.p7b");
    r.check(m);
  }
}

TEST_F(CfgMgrTest, SetupFailuresLeaveNoProfileBound)
{
  ConfigurationManager m;
  ASSERT_EQ(0, m.setup(makeProfile(MRVPROFILE_TYPE_VORTA23).release(), false));
  MrvProfile* first = m.getProfile();
  // A null profile is refused with 33 before anything changes, so the earlier profile stays bound.
  EXPECT_EQ(m.setup(nullptr, false), 33);
  EXPECT_EQ(m.getProfile(), first);
  // Binding the bound profile again keeps it.
  EXPECT_EQ(m.setup(first, true), 0);
  EXPECT_EQ(m.getProfile(), first);

  // Settings of the database directory that cannot be read.
  const std::string db = m_dir.file("db");
  ASSERT_EQ(0, ::mkdir(db.c_str(), 0700));
  // A directory with the name of the settings file makes reading the settings fail, without
  // depending on file permissions.
  ASSERT_EQ(0, ::mkdir((db + "/mrvprofiles.conf").c_str(), 0700));
  auto bad = makeProfile(MRVPROFILE_TYPE_PKCS12);
  bad->getDbConfig().setAttr("db", db.c_str());
  // Passed with get() because setup fails here and the test still owns the profile, which is bound
  // again further down. Unlike the null case, this failure comes after the earlier profile was let
  // go, so none is bound afterwards.
  EXPECT_EQ(m.setup(bad.get(), true), 40);
  EXPECT_EQ(m.getProfile(), nullptr);
  EXPECT_EQ(m.getDevType(), KDEV_VORTA);  // derived values keep what they had
  // The same profile without reading them binds.
  EXPECT_EQ(m.setup(bad.release(), false), 0);
  EXPECT_EQ(m.getDevType(), KDEV_SFT);
}

TEST_F(CfgMgrTest, SetupHandsTheProfileProxyToTheTrustedLists)
{
  struct Row {
    const char* address;
    int port;
    bool handedOver;
  };
  // Port 0 means there is no proxy to hand over, even when an address is given; the settings
  // already in force then stay untouched.
  for (const Row& r : {Row{"proxy.local", 3128, true}, Row{"proxy.local", 0, false}, Row{"", 0, false}}) {
    SCOPED_TRACE(r.port);
    auto p = makeProfile(MRVPROFILE_TYPE_MEMORY);
    p->insertProxy(r.address, r.port, "user", "secret");
    // Something else is in force when the profile is bound.
    TSLManager::getInstance()->setProxy("before.local", 8080, "", "");
    ConfigurationManager m;
    ASSERT_EQ(0, m.setup(p.release(), false));
    std::string address, user, password;
    int port = 0;
    TSLManager::getInstance()->getProxy(address, port, user, password);
    EXPECT_EQ(address, r.handedOver ? "proxy.local" : "before.local");
    EXPECT_EQ(port, r.handedOver ? 3128 : 8080);
    EXPECT_EQ(user, r.handedOver ? "user" : "");
  }
}

TEST_F(CfgMgrTest, PinInfoPerProfile)
{
  // The PIN types asked for are 2 for signing, 4 for decryption and 8 for the roots file. The row
  // holds the return value and the two numbers that getPINInfo writes.
  struct Row {
    const char* name;
    long type;
    std::function<void(MrvProfile&)> prepare;
    int pinType;
    int result;
    long flags;
    long second;
  };
  // Builds a prepare step for two tokens. The inner lambda captures by value because it runs after
  // this call has returned.
  auto tokens = [](const char* sign, const char* decrypt) {
    return [=](MrvProfile& p) {
      setToken(p, MRVPROFILE_ATTR_SKEY_TOKEN, sign);
      setToken(p, MRVPROFILE_ATTR_DKEY_TOKEN, decrypt);
    };
  };
  auto nothing = [](MrvProfile&) {};
  auto roots = [](int64_t emptyPassword) {
    return [=](MrvProfile& p) {
      ASSERT_EQ(0, p.setAttr(MRVPROFILE_ATTR_ROOTS_FILE, std::string("/r/roots.p7b")));
      setFlag(p, MRVPROFILE_ATTR_ROOTS_EMPTY_PASSWORD, emptyPassword);
    };
  };
  // Among the PKCS#11 rows, a decryption token with a name gives 0 when asked for signing, but the
  // default decryption token gives 1. For the roots file the flag is 8 only when the file exists
  // and its password is not empty.
  const Row rows[] = {
      {"key file, signing", MRVPROFILE_TYPE_PKCS12, nothing, 2, 0, 1, 1},
      {"key file, decryption", MRVPROFILE_TYPE_PKCS12, nothing, 4, 0, 1, 1},
      {"PKCS#11 default signing, no decryption: signing", MRVPROFILE_TYPE_PKCS11, tokens("*", nullptr), 2, 0, 1, 0},
      {"PKCS#11 default signing, no decryption: decryption", MRVPROFILE_TYPE_PKCS11, tokens("*", nullptr), 4, 0, 2, 0},
      {"PKCS#11 decryption only: signing", MRVPROFILE_TYPE_PKCS11, tokens(nullptr, "DEC"), 2, 0, 0, 0},
      {"PKCS#11 decryption only: decryption", MRVPROFILE_TYPE_PKCS11, tokens(nullptr, "DEC"), 4, 0, 2, 0},
      {"PKCS#11 default decryption: signing", MRVPROFILE_TYPE_PKCS11, tokens(nullptr, "*"), 2, 0, 1, 0},
      {"PKCS#11 no tokens", MRVPROFILE_TYPE_PKCS11, tokens(nullptr, nullptr), 2, 0, 0, 0},
      {"Vorta", MRVPROFILE_TYPE_VORTA23, nothing, 2, 0, 0, 0},
      {"CSP", MRVPROFILE_TYPE_CSP, nothing, 4, 33, 0, 0},
      {"roots with a password", MRVPROFILE_TYPE_CSP, roots(0), 8, 0, 8, 0},
      {"roots with an empty password", MRVPROFILE_TYPE_PKCS12, roots(1), 8, 0, 0, 0},
      {"no roots", MRVPROFILE_TYPE_PKCS12, nothing, 8, 0, 0, 0},
      {"type 16", MRVPROFILE_TYPE_PKCS11, roots(0), 16, 0, 0x40, 0},
      {"unknown PIN type", MRVPROFILE_TYPE_PKCS12, nothing, 3, 33, -1, -1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    auto p = makeProfile(r.type);
    r.prepare(*p);
    ConfigurationManager m;
    ASSERT_EQ(0, m.setup(p.release(), false));
    // Starting at -1 shows whether the outputs were written: the CSP row fails with 33 but sets
    // both to 0, while an unknown PIN type fails with the same code and leaves them alone.
    long flags = -1, second = -1;
    EXPECT_EQ(m.getPINInfo(r.pinType, &flags, &second), r.result);
    EXPECT_EQ(flags, r.flags);
    EXPECT_EQ(second, r.second);
  }

  ConfigurationManager unbound;
  long flags = 0, second = 0;
  // Without a profile the code is 39, which keeps this case apart from the 33 for bad arguments. A
  // memory profile throws instead of returning a code.
  EXPECT_EQ(unbound.getPINInfo(2, &flags, &second), 39);
  ConfigurationManager m;
  ASSERT_EQ(0, m.setup(makeProfile(MRVPROFILE_TYPE_PKCS12).release(), false));
  EXPECT_EQ(m.getPINInfo(2, nullptr, &second), 33);
  EXPECT_EQ(m.getPINInfo(2, &flags, nullptr), 33);
  ConfigurationManager memory;
  ASSERT_EQ(0, memory.setup(makeProfile(MRVPROFILE_TYPE_MEMORY).release(), false));
  EXPECT_THROW(memory.getPINInfo(2, &flags, &second), ZirizException);
}

TEST_F(CfgMgrTest, KeyTypesOfAPkcs11Profile)
{
  // Key type 0 asks for signing, 1 for decryption and 2 for one token that does both. Type 2 needs
  // equal tokens: TOKEN with OTHER supports each use but not the pair, while two defaults count as
  // equal.
  struct Row {
    const char* sign;
    const char* decrypt;
    bool signing, decryption, both;
  };
  const Row rows[] = {
      {"TOKEN", "TOKEN", true, true, true},
      {"TOKEN", "OTHER", true, true, false},
      {"*", "*", true, true, true},
      {"*", nullptr, true, false, false},
      {nullptr, nullptr, false, false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.sign ? r.sign : "-") + "/" + (r.decrypt ? r.decrypt : "-"));
    auto p = makeProfile(MRVPROFILE_TYPE_PKCS11);
    setToken(*p, MRVPROFILE_ATTR_SKEY_TOKEN, r.sign);
    setToken(*p, MRVPROFILE_ATTR_DKEY_TOKEN, r.decrypt);
    ConfigurationManager m;
    ASSERT_EQ(0, m.setup(p.release(), false));
    EXPECT_EQ(m.isKeyTypeSupported(0), r.signing);
    EXPECT_EQ(m.isKeyTypeSupported(1), r.decryption);
    EXPECT_EQ(m.isKeyTypeSupported(2), r.both);
    EXPECT_FALSE(m.isKeyTypeSupported(-1));
  }
}

// ---------------------------------------------------------------- database

TEST_F(CfgMgrTest, MissingDatabaseIsCreatedEmpty)
{
  // No installation directory here: an empty database is made.
  std::string inst;
  // A precondition: the expected results hold only where no installation directory is found.
  ASSERT_FALSE(getInstDir(inst));
  // A plain file used as the parent directory, so creating the database below it has to fail.
  const std::string underFile = m_dir.file("plain");
  srvtest::writeBytes(underFile, "x");
  struct Row {
    const char* name;
    std::string dir;
    bool throughContext;
    int result;
    int stateAfter;
  };
  const Row rows[] = {
      {"missing, own manager", m_dir.file("db1"), false, 0, 0},
      {"missing, the context's manager", m_dir.file("db2"), true, 0, 0},
      {"cannot be created", underFile + "/db", false, 2, 47},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    auto p = makeProfile(MRVPROFILE_TYPE_PKCS12);
    p->getDbConfig().setAttr("db", r.dir.c_str());
    MRVctx ctx;
    ctx.cfgManager.init(&ctx);
    ctx.dbManager.init(&ctx);
    ASSERT_EQ(0, ctx.cfgManager.setup(p.release(), false));
    DbConfig* cfg = ctx.cfgManager.getDbConfig();
    // State 47 stands for a database that does not exist yet. The failing row must still be in
    // that state afterwards.
    ASSERT_EQ(ctx.dbManager.isDbCreated(), 47);
    // Starts at a value that is not expected, so the check for 0 proves that the call wrote it.
    int created = 7;
    // A null configuration makes the call use the one of the context; otherwise the given
    // configuration is used.
    EXPECT_EQ(ctx.cfgManager.testAndCopyDB(created, r.throughContext ? nullptr : cfg), r.result);
    EXPECT_EQ(created, 0);
    EXPECT_EQ(ctx.dbManager.isDbCreated(), r.stateAfter);
    // An existing database is left as it is.
    if (r.stateAfter == 0) {
      EXPECT_EQ(ctx.cfgManager.testAndCopyDB(created, cfg), 0);
    }
  }

  // A database in another state answers that state.
  const std::string partial = m_dir.file("partial");
  ASSERT_EQ(0, ::mkdir(partial.c_str(), 0700));
  // Just one of the database files exists, so the database is neither missing nor complete.
  // testAndCopyDB has to return that state and must not create anything over it.
  srvtest::writeBytes(partial + "/" + DbMrv::m_dbFileNames[0], "x");
  DbConfig cfg;
  cfg.setAttr("db", partial.c_str());
  DbManager probe;
  probe.init(&cfg);
  const int state = probe.isDbCreated();
  ASSERT_NE(state, 47);
  ConfigurationManager m;
  int created = 1;
  EXPECT_EQ(m.testAndCopyDB(created, &cfg), state);
  EXPECT_EQ(probe.isDbCreated(), state);
}

TEST_F(CfgMgrTest, ContextDatabaseFollowsTheBoundProfile)
{
  // Databases in memory are found by name, so names have to be new on each run of the test within
  // one process, or values from an earlier run would show up.
  static std::atomic<int> serial{0};
  auto memoryProfile = [](const std::string& name) {
    auto p = makeProfile(MRVPROFILE_TYPE_MEMORY);
    p->getDbConfig().setAttr("dbtype", "w pamieci");
    p->getDbConfig().setAttr("dbname", name.c_str());
    return p;
  };
  // The first initialiser is complete before the second starts, so both names get the same number,
  // such as CfgMgrA1 and CfgMgrB1.
  const std::string a = "CfgMgrA" + std::to_string(++serial), b = "CfgMgrB" + std::to_string(serial);
  MRVctx ctx;
  ctx.cfgManager.init(&ctx);
  ctx.dbManager.init(&ctx);
  EXPECT_EQ(ctx.dbManager.openIfNeeded(), 0);  // no profile yet

  ASSERT_EQ(0, ctx.cfgManager.setup(memoryProfile(a).release(), false));
  ASSERT_EQ(ctx.dbManager.setLastImportNr(SU_CRT, "srv", 11), 1);
  int n = 0;
  ASSERT_EQ(ctx.dbManager.getLastImportNr(SU_CRT, "srv", n), 1);
  EXPECT_EQ(n, 11);

  ASSERT_EQ(0, ctx.cfgManager.setup(memoryProfile(b).release(), false));
  EXPECT_EQ(ctx.dbManager.getLastImportNr(SU_CRT, "srv", n), 0);  // unknown in the new database
  ASSERT_EQ(ctx.dbManager.setLastImportNr(SU_CRT, "srv", 22), 1);

  // The bound profile's database changed in place.
  ctx.cfgManager.getDbConfig()->setAttr("dbname", a.c_str());
  ASSERT_EQ(ctx.dbManager.getLastImportNr(SU_CRT, "srv", n), 1);
  EXPECT_EQ(n, 11);
}

// -------------------------------------------------------------- lock names

TEST_F(CfgMgrTest, LockNames)
{
  const std::string runDir = m_dir.file("run");
  struct Row {
    const char* name;
    long type;
    std::function<void(MrvProfile&)> prepare;
    std::string expected;
  };
  // A key file is locked next to itself with .lck added. A key held in memory has no path, so its
  // lock goes to the runtime directory under a name with a Global_ prefix, and the Vorta and
  // PKCS#11 rows share one fixed name there.
  const Row rows[] = {
      {"key file", MRVPROFILE_TYPE_PKCS12,
       [](MrvProfile& p) { ASSERT_EQ(0, p.setAttr(MRVPROFILE_ATTR_PKCS12_FILE, std::string("/home/u/key.p12"))); },
       "/home/u/key.p12.lck"},
      {"key in memory", MRVPROFILE_TYPE_PKCS12,
       [](MrvProfile& p) { ASSERT_EQ(0, p.setAttr(MRVPROFILE_ATTR_PKCS12_DATA, std::string("abc"))); },
       runDir + "/Global_A9993E364706816ABA3E25717850C26C9CD0D89D"},
      {"longest key file path", MRVPROFILE_TYPE_PKCS12,
       [](MrvProfile& p) { ASSERT_EQ(0, p.setAttr(MRVPROFILE_ATTR_PKCS12_FILE, "/" + std::string(249, 'k'))); },
       "/" + std::string(249, 'k') + ".lck"},
      {"Vorta", MRVPROFILE_TYPE_VORTA23, [](MrvProfile&) {}, runDir + "/MRV_CORE_AUTHENTICATION_LOCK"},
      {"PKCS#11", MRVPROFILE_TYPE_PKCS11, [](MrvProfile&) {}, runDir + "/MRV_CORE_AUTHENTICATION_LOCK"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    auto p = makeProfile(r.type);
    r.prepare(*p);
    ConfigurationManager m;
    ASSERT_EQ(0, m.setup(p.release(), false));
    EXPECT_EQ(m.getName(0), r.expected);
  }
  struct stat st {};
  ASSERT_EQ(0, ::stat(runDir.c_str(), &st));
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // The lock directory must be open to its owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // One character more than a lock path may have.
  auto p = makeProfile(MRVPROFILE_TYPE_PKCS12);
  // The slash, 250 characters and .lck make 255 characters, one over the 254 of the longest path
  // accepted above. The call has to throw and not shorten the name, since a cut name could match
  // the lock of another key.
  ASSERT_EQ(0, p->setAttr(MRVPROFILE_ATTR_PKCS12_FILE, "/" + std::string(250, 'k')));
  ConfigurationManager m;
  ASSERT_EQ(0, m.setup(p.release(), false));
  try {
    m.getName(0);
    ADD_FAILURE() << "no exception";
  } catch (const MrvApiException& e) {
    EXPECT_EQ(e.getCode(), 99);
  }
  EXPECT_THROW(m.getName(1), ZirizException);

  // Without a runtime directory the lock files go below HOME.
  ::unsetenv("XDG_RUNTIME_DIR");
  ConfigurationManager v;
  ASSERT_EQ(0, v.setup(makeProfile(MRVPROFILE_TYPE_VORTA23).release(), false));
  EXPECT_EQ(v.getName(0), home() + "/.cache/MRV_CORE_AUTHENTICATION_LOCK");
  ASSERT_EQ(0, ::stat((home() + "/.cache").c_str(), &st));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// ------------------------------------------------------------ policies, copy

TEST_F(CfgMgrTest, UserPoliciesFromTheRecordElseAnyPolicy)
{
  ConfigurationManager m;
  CertificatePolicies out;
  // An entry left over from before; the count of 1 below shows that the list is replaced and not
  // extended.
  out.add("1.2.3.4");
  // The result is true when the record has no policies and the any-policy identifier stands in for
  // them, and false when the policies come from the record.
  EXPECT_TRUE(m.getUserPolicies(out));
  ASSERT_EQ(out.GetCount(), 1);
  EXPECT_NE(out.findPolicy("2.5.29.32.0"), nullptr);

  ASNsequenceList<PolicyIdAndNote> stored;
  for (const char* oid : {"1.3.6.1.4.1.32473.1.1", "1.3.6.1.4.1.32473.1.2"})
    ASSERT_EQ(asnAddNewElement(stored)->build(oid, "note"), 1);
  ASSERT_EQ(m.getCfgFile().setPolicies(stored), 1);
  EXPECT_FALSE(m.getUserPolicies(out));
  ASSERT_EQ(out.GetCount(), 2);
  EXPECT_NE(out.findPolicy("1.3.6.1.4.1.32473.1.1"), nullptr);
  EXPECT_NE(out.findPolicy("1.3.6.1.4.1.32473.1.2"), nullptr);
  EXPECT_EQ(out.findPolicy("2.5.29.32.0"), nullptr);
}

TEST_F(CfgMgrTest, CopyTakesSessionAndProfileButNotStringOptions)
{
  // The source gets a value in each layer: a session option, a record option, a session hash, a
  // string option, a signature policy and critical policies. The checks after the assignment sort
  // out which of them are copied.
  MRVctx from;
  from.cfgManager.init(&from);
  auto p = makeProfile(MRVPROFILE_TYPE_CSP, "COPIED");
  ASSERT_EQ(0, p->setAttr(MRVPROFILE_ATTR_CSP_PROVIDER, std::string("Provider")));
  ASSERT_EQ(0, from.cfgManager.setup(p.release(), false));
  ConfigurationManager& src = from.cfgManager;
  src.setIntOpt(17, 5, true);
  src.getCfgFile().setIntOpt(39, 3);
  src.setHashAlgo(LV_HASH_DHF_ALGO_SHA512, true, false);
  src.setStringOpt(36, "1.2.3");
  src.setSigPolicy("1.2.4", LV_HASH_DHF_ALGO_SHA1, "AAAA", nullptr);
  CertificatePolicies critical;
  critical.add("1.3.6.1.4.1.32473.9");
  src.setCriticalPolicies(critical);

  MRVctx to;
  to.cfgManager.init(&to);
  // The target starts with a profile of another type, so the assignment has to replace a bound
  // profile and not just fill an empty manager.
  ASSERT_EQ(0, to.cfgManager.setup(makeProfile(MRVPROFILE_TYPE_VORTA23).release(), false));
  to.cfgManager = src;
  const ConfigurationManager& dst = to.cfgManager;
  ASSERT_NE(dst.getProfile(), nullptr);
  EXPECT_NE(dst.getProfile(), src.getProfile());
  // Each context must point to the profile of its own manager; a shared pointer would dangle once
  // one of the contexts is gone.
  EXPECT_EQ(to.profile, dst.getProfile());
  EXPECT_EQ(from.profile, src.getProfile());
  EXPECT_EQ(dst.getProfile()->getType(), MRVPROFILE_TYPE_CSP);
  EXPECT_EQ(dst.getProfile()->getName(), "COPIED");
  EXPECT_EQ(dst.getDevType(), KDEV_CSP);
  EXPECT_EQ(dst.getCspProvider(), "Provider");
  EXPECT_EQ(dst.getIntOpt(17), 5);
  EXPECT_EQ(dst.getIntOpt(39), 3);
  EXPECT_EQ(dst.getHashAlgo(false, true, false), LV_HASH_DHF_ALGO_SHA512);
  EXPECT_EQ(dst.getStringOpt(36), nullptr);
  // Like the string option, the signature policy stays behind, while the critical policies are
  // copied.
  EXPECT_EQ(dst.getSigPolicyOid(), "");
  CertificatePolicies out;
  dst.getCriticalPolicies(out);
  EXPECT_EQ(out.GetCount(), 1);

  MrvProfile* copy = nullptr;
  EXPECT_THROW(src.copyProfile(&copy), ZirizException);  // a CSP profile is not copied alone
  ConfigurationManager unbound;
  // Assigning a manager without a profile unbinds the target, and the context must not keep a
  // pointer to the old profile.
  to.cfgManager = unbound;
  EXPECT_EQ(to.cfgManager.getProfile(), nullptr);
  EXPECT_EQ(to.profile, nullptr);
}

// Every way a bound profile is copied (copyProfile alone, or with the whole
// configuration) keeps the remote-seal service, the proxy's use-system flag
// and the texts of ids 43 to 52, for every type that can be copied; the copy
// and the source change apart afterwards.
TEST_F(CfgMgrTest, ProfileCopiesKeepTheRemoteSealService)
{
  // Joins the three texts of the service into one string, so a single comparison covers them all
  // and a failure shows which part differs.
  auto seal = [](const MrvProfile& p) {
    std::string a, s, u;
    p.getVardoConfiguration(a, s, u);
    return a + "|" + s + "|" + u;
  };
  auto text = [](const MrvProfile& p, long id) {
    std::string v;
    EXPECT_EQ(0, p.getAttr(id, v)) << id;
    return v;
  };
  auto systemProxy = [](const MrvProfile& p) {
    std::string a, u, pw;
    int port = 0;
    bool system = false;
    p.getProxy(a, port, u, pw, system);
    return system;
  };
  const long types[] = {MRVPROFILE_TYPE_PKCS12, MRVPROFILE_TYPE_VORTA23, MRVPROFILE_TYPE_PKCS11,
                        MRVPROFILE_TYPE_MEMORY};
  enum Path { kCopyProfile, kAssignment };
  for (long type : types) {
    for (Path path : {kCopyProfile, kAssignment}) {
      SCOPED_TRACE("type " + std::to_string(type) + (path == kCopyProfile ? ", copyProfile" : ", assignment"));
      MRVctx from;
      from.cfgManager.init(&from);
      auto p = makeProfile(type, "SEALED");
      p->setVardoConfiguration("https://seal.example/", "PIECZEC", "jan");
      p->setUseProxyFromSystemSettings(true);
      ASSERT_EQ(0, p->setAttr(43, std::string("uzytkownik")));
      ASSERT_EQ(0, p->setAttr(51, std::string("przedostatni")));
      ASSERT_EQ(0, from.cfgManager.setup(p.release(), false));
      const MrvProfile& source = *from.cfgManager.getProfile();

      // copyProfile leaves the copy to its caller, so own deletes it. After an assignment the copy
      // belongs to the target manager, and own stays empty to avoid deleting it twice.
      std::unique_ptr<MrvProfile> own;
      MRVctx to;
      to.cfgManager.init(&to);
      MrvProfile* copy = nullptr;
      if (path == kCopyProfile) {
        ASSERT_EQ(0, from.cfgManager.copyProfile(&copy));
        own.reset(copy);
      } else {
        to.cfgManager = from.cfgManager;
        copy = to.cfgManager.getProfile();
      }
      ASSERT_NE(nullptr, copy);
      ASSERT_NE(&source, copy);
      EXPECT_EQ(type, copy->getType());
      EXPECT_EQ("https://seal.example/|PIECZEC|jan", seal(*copy));
      EXPECT_TRUE(systemProxy(*copy));
      EXPECT_EQ("uzytkownik", text(*copy, 43));
      EXPECT_EQ("przedostatni", text(*copy, 51));

      // Changes first the copy and then the source, checking the other side each time, so shared
      // data would show in either direction.
      copy->setVardoConfiguration("https://other.example/", "INNA", "ewa");
      EXPECT_EQ("https://seal.example/|PIECZEC|jan", seal(source));
      from.cfgManager.getProfile()->deleteVardoConfiguration();
      EXPECT_EQ("https://other.example/|INNA|ewa", seal(*copy));
    }
  }
}

}  // namespace
